// The run's state as the front end publishes it, and the build's identity.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace calyra {

struct RunStatus {
  bool running = false;
  std::vector<std::pair<std::string, std::string>> testInfo;  // label name -> value
  double elapsedSeconds = 0;
  std::map<std::string, int> workloadsRunning;  // kind ("corewl1", "corewl2", "memwl") -> count
  uint64_t workloadsLost = 0;                   // workloads reported as ended unexpectedly
};

struct BuildInfo {
  std::string version;  // the project version, "1.3"
  std::string platform;
};

}  // namespace calyra
