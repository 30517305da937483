// Posting a workload's labelled output under the shared output mutex, dropping it on timeout.
#include "orchestration/CProcessMgrCLY.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "orchestration/TestConfiguration.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

constexpr const char* kLabelFormat = "CPU:%02d CORE:%02d LP:%02d Process - %s";
constexpr auto kOutputMutexRetry = std::chrono::milliseconds(1);

// Takes the output mutex within kOutputMutexWait. It polls try_lock rather than calling
// try_lock_for, whose clock-based lock (pthread_mutex_clocklock) the thread sanitizer of our
// toolchain does not see: it would flag every unlock and miss the ordering the mutex gives.
bool LockOutputMutex(std::timed_mutex& mutex) {
  const auto deadline = std::chrono::steady_clock::now() + kOutputMutexWait;
  while (!mutex.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kOutputMutexRetry);
  }
  return true;
}

}  // namespace

CProcessMgrCLY::CProcessMgrCLY(uint32_t cpu, uint32_t core, ProcessLauncher& launcher)
    : CProcessMgr(cpu, core, launcher) {}

CProcessMgrCLY::~CProcessMgrCLY() { Close(); }

void CProcessMgrCLY::OnOutput(std::string_view text) { Post(text, LogColor::kDefault); }

void CProcessMgrCLY::OnErrorOutput(std::string_view text) { Post(text, LogColor::kRed); }

void CProcessMgrCLY::Post(std::string_view text, LogColor color) {
  if (logTarget == nullptr || !outputEnabled) return;
  // A log that stays busy must not hold up the readers: the piece is dropped instead.
  std::timed_mutex& mutex = TestConfiguration::instance().outputMutex;
  if (!LockOutputMutex(mutex)) return;
  const std::lock_guard<std::timed_mutex> lock(mutex, std::adopt_lock);
  logTarget->AddLine(FormatText(kLabelFormat, static_cast<int>(cpu), static_cast<int>(core),
                                static_cast<int>(lp), std::string(text).c_str()),
                     color);
}

}  // namespace calyra
