#include "orchestration/CProcessMgrCLY.h"

#include <mutex>
#include <string>

#include "orchestration/TestConfiguration.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

constexpr const char* kLabelFormat = "CPU:%02d CORE:%02d LP:%02d Process - %s";

}  // namespace

CProcessMgrCLY::CProcessMgrCLY(uint32_t cpu, uint32_t core, ProcessLauncher& launcher)
    : CProcessMgr(cpu, core, launcher) {}

CProcessMgrCLY::~CProcessMgrCLY() { Close(); }

void CProcessMgrCLY::OnOutput(std::string_view text) { Post(text, LogColor::kDefault); }

void CProcessMgrCLY::OnErrorOutput(std::string_view text) { Post(text, LogColor::kRed); }

void CProcessMgrCLY::Post(std::string_view text, LogColor color) {
  if (logTarget == nullptr || !outputEnabled) return;
  // A log that stays busy must not hold up the readers: the piece is dropped instead.
  std::unique_lock<std::timed_mutex> lock(TestConfiguration::instance().outputMutex, std::defer_lock);
  if (!lock.try_lock_for(kOutputMutexWait)) return;
  logTarget->AddLine(FormatText(kLabelFormat, static_cast<int>(cpu), static_cast<int>(core),
                                static_cast<int>(lp), std::string(text).c_str()),
                     color);
}

}  // namespace calyra
