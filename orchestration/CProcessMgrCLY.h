// A workload process whose output is posted to the message log with its package and processor.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "orchestration/CProcessMgr.h"
#include "orchestration/LogTarget.h"

namespace calyra {

// How long a reader waits for the shared output mutex before it drops its piece.
inline constexpr auto kOutputMutexWait = std::chrono::milliseconds(100);

// A workload process whose output appears in the message log, each piece labelled with the
// package, the second label number and the logical processor.
class CProcessMgrCLY : public CProcessMgr {
 public:
  CProcessMgrCLY(uint32_t cpu, uint32_t core, ProcessLauncher& launcher = HostProcessLauncher());
  // Ends the reader before this part of the object goes, so it never calls into a half-destroyed
  // object.
  ~CProcessMgrCLY() override;

  void OnOutput(std::string_view text) override;
  void OnErrorOutput(std::string_view text) override;

  uint32_t lp = 0;
  bool outputEnabled = false;  // false drops all output
  bool endReported = false;    // its unexpected end has been reported

 private:
  void Post(std::string_view text, LogColor color);
};

}  // namespace calyra
