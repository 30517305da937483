// Fake backend, memory facts, process table and prompt for tests.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/ProcessTable.h"
#include "platform/Prompt.h"
#include "support/FakeMSR.h"
#include "support/ScriptedMachine.h"

namespace calyra::test {

// Memory facts that answer fixed figures; the free memory names its node.
class FixedMemoryFacts final : public MemoryFacts {
 public:
  double TotalSystemMemoryMB() override { return 262144.0; }
  double FreeNodeMemoryMB(uint32_t node) override { return 1000.0 + node; }
};

// A backend made of a scripted machine and a register-file fake. The register file handed out by
// CreateMSR stays reachable through `registers` for as long as the platform's owner keeps it.
class FakePlatform final : public Platform {
 public:
  explicit FakePlatform(const ScriptedMachine& machine, bool smt = true)
      : processors_(machine.Processors(smt)) {}

  std::string_view Name() const override { return "fake"; }
  std::unique_ptr<IMSR> CreateMSR() override;
  ProcessorControl& Processors() override { return processors_; }
  MemoryFacts& Memory() override { return memory_; }
  Clock& Time() override { return clock_; }
  void RemoveDriverServiceKeys() override { ++driverKeysRemoved; }

  FakeMSR* registers = nullptr;
  bool openSucceeds = true;
  int driverKeysRemoved = 0;

 private:
  FakeProcessors processors_;
  FixedMemoryFacts memory_;
  SteadyClock clock_;
};

// Processes by name; Terminate removes them and remembers whom it ended. A process holds the
// pipes `pipesOf` lists for it; one missing there cannot be examined.
class FakeProcessTable final : public ProcessTable {
 public:
  // Safe beside List and Terminate on other threads, for processes started during a run.
  void Start(ProcessEntry process);
  std::vector<ProcessEntry> List() override;
  bool Terminate(const ProcessEntry& process) override;
  bool OpenPipes(int pid, std::vector<uint64_t>& pipes) override;
  int OwnPid() override { return ownPid; }
  uint32_t OwnUserId() override { return ownUserId; }

  std::vector<ProcessEntry> running;
  std::map<int, std::vector<uint64_t>> pipesOf;
  std::vector<int> terminated;
  int ownPid = 1000;
  uint32_t ownUserId = 0;

 private:
  std::mutex mutex_;  // guards `running` once a run has begun
};

// Message boxes as they would have been shown, in order, errors prefixed with "error: ".
class RecordingPrompt final : public Prompt {
 public:
  void ShowError(std::string_view text) override { shown.push_back("error: " + std::string(text)); }
  void ShowMessage(std::string_view text) override { shown.push_back(std::string(text)); }

  std::vector<std::string> shown;
};

}  // namespace calyra::test
