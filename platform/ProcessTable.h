// The host's running processes, as the leftover-workload sweep and the tests see them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace calyra {

struct ProcessEntry {
  int pid = 0;
  std::string executableName;  // base name of the executable file, as the system reports it
  int parentPid = 0;           // 0 when the process has no parent in view
  uint32_t userId = 0;         // the real user
  uint64_t startTime = 0;      // when it started (system units); with the pid, names the process
  uint64_t deathWatch = 0;     // the pipe at its death-watch descriptor; 0 when there is none
};

// The host's running processes.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // Running processes; those whose executable cannot be read, and those that have ended but are
  // not yet collected, are left out.
  virtual std::vector<ProcessEntry> List() = 0;
  // Kills the listed process, and only it: a process that has meanwhile ended, its pid taken by
  // another, is left alone. False when nothing was signalled.
  virtual bool Terminate(const ProcessEntry& process) = 0;
  // The pipes `pid` holds open, as ProcessEntry::deathWatch names them; false when its
  // descriptors cannot be read.
  virtual bool OpenPipes(int pid, std::vector<uint64_t>& pipes) = 0;
  // The process that asks, and its real user.
  virtual int OwnPid() = 0;
  virtual uint32_t OwnUserId() = 0;
};

std::unique_ptr<ProcessTable> CreateHostProcessTable();

}  // namespace calyra
