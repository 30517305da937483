#pragma once

#include <memory>
#include <string>
#include <vector>

namespace calyra {

struct ProcessEntry {
  int pid = 0;
  std::string executableName;  // base name of the executable file, as the system reports it
};

// The host's running processes.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Processes whose executable cannot be read are left out.
  virtual std::vector<ProcessEntry> List() = 0;
  virtual bool Terminate(int pid) = 0;
};

std::unique_ptr<ProcessTable> CreateHostProcessTable();

}  // namespace calyra
