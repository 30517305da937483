// The fake backend's register file and the fake process table's ends and pipes.
#include "support/FakePlatform.h"

#include <algorithm>

namespace calyra::test {

// Each call makes a new register-file fake that carries the current openSucceeds and points
// `registers` at it. The caller owns the returned object, so `registers` is valid only while that
// object lives, and after repeated calls it refers to the latest one.
std::unique_ptr<IMSR> FakePlatform::CreateMSR() {
  auto msr = std::make_unique<FakeMSR>();
  msr->openSucceeds = openSucceeds;
  registers = msr.get();
  return msr;
}

void FakeProcessTable::Start(ProcessEntry process) {
  const std::lock_guard<std::mutex> lock(mutex_);
  running.push_back(std::move(process));
}

std::vector<ProcessEntry> FakeProcessTable::List() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return running;
}

bool FakeProcessTable::Terminate(const ProcessEntry& ended) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The pid is recorded even when no running entry has it, and Terminate reports true in every
  // case.
  terminated.push_back(ended.pid);
  std::erase_if(running, [&](const ProcessEntry& process) { return process.pid == ended.pid; });
  return true;
}

bool FakeProcessTable::OpenPipes(int pid, std::vector<uint64_t>& pipes) {
  // An unknown pid gets an empty list and false; `pipes` is overwritten either way.
  const auto known = pipesOf.find(pid);
  pipes = known == pipesOf.end() ? std::vector<uint64_t>() : known->second;
  return known != pipesOf.end();
}

}  // namespace calyra::test
