// The console's packages handed to the test runners as a test machine.
#include "cli/ConsoleMachine.h"

namespace calyra {

TestMachine RunnerMachine(const ConsoleMachine& machine) {
  TestMachine runners;
  for (const ConsolePackage& package : machine) runners.push_back({package.cpu, package.sampler});
  return runners;
}

}  // namespace calyra
