#pragma once

#include <memory>
#include <string>
#include <vector>

namespace calyra {

struct ProcessEntry {
  int pid = 0;
  std::string executableName;  // base name of the executable file, as the system reports it
  int parentPid = 0;           // 0 when the process has no parent in view
};

// The host's running processes.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Running processes; those whose executable cannot be read, and those that have ended but are
  // not yet collected, are left out.
  virtual std::vector<ProcessEntry> List() = 0;
  virtual bool Terminate(int pid) = 0;
  // The process that asks.
  virtual int OwnPid() = 0;
};

std::unique_ptr<ProcessTable> CreateHostProcessTable();

}  // namespace calyra
