#include "app/SystemModel.h"

#include "hardware/CpuGenerations.h"
#include "platform/Platform.h"

namespace calyra {

SystemModel& SystemModel::instance() {
  static SystemModel model;
  return model;
}

bool SystemModel::initialize(std::unique_ptr<Platform> backend) {
  backendPlatform = std::move(backend);
  registerAccess = backendPlatform->CreateMSR();
  processorTopology = std::make_unique<ProcessorTopology>(backendPlatform->Processors());
  if (!registerAccess->Open()) {
    error = registerAccess->ErrorText();
    return false;
  }
  processorTopology->enumerate();
  for (uint32_t package = 0; package < processorTopology->packageCount(); ++package) {
    cpus.push_back(CreateCpu(package, *registerAccess, *processorTopology));
  }
  return true;
}

uint32_t SystemModel::packageCount() const {
  return processorTopology ? processorTopology->packageCount() : 0;
}

}  // namespace calyra
