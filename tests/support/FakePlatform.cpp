#include "support/FakePlatform.h"

#include <algorithm>

namespace calyra::test {

std::unique_ptr<IMSR> FakePlatform::CreateMSR() {
  auto msr = std::make_unique<FakeMSR>();
  msr->openSucceeds = openSucceeds;
  registers = msr.get();
  return msr;
}

bool FakeProcessTable::Terminate(int pid) {
  terminated.push_back(pid);
  std::erase_if(running, [pid](const ProcessEntry& process) { return process.pid == pid; });
  return true;
}

}  // namespace calyra::test
