/*
 * Builds the hardware model once and holds it for the program's life. The backend is kept and
 * register access is opened. The topology is enumerated, then for each package in turn a CPU, a
 * sampler, a MEM and a memory-info object are made. A failure stores its reason in `error` and
 * returns false, leaving the packages already built in place. The destructor restores each stored
 * sampler's counters. The accessors and `testMachine` index these per-package vectors by package
 * number.
 */
#include "app/SystemModel.h"

#include "hardware/CpuGenerations.h"
#include "platform/Platform.h"

namespace calyra {

SystemModel& SystemModel::instance() {
  static SystemModel model;
  return model;
}

SystemModel::~SystemModel() {
  // Only samplers whose `initialize` succeeded were stored, so each one restored here was set up.
  for (const std::unique_ptr<PackageSampler>& sampler : samplers) sampler->restoreCounters();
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
  Clock& clock = backendPlatform->Time();
  for (uint32_t package = 0; package < processorTopology->packageCount(); ++package) {
    CPU& packageCpu = *cpus.emplace_back(CreateCpu(package, *registerAccess, *processorTopology));

    auto sampler = std::make_unique<PackageSampler>(packageCpu, *registerAccess,
                                                    *processorTopology, clock);
    if (!sampler->initialize()) {
      error = sampler->errorText();
      return false;
    }
    samplers.push_back(std::move(sampler));

    // Built once from package 0's CPU and shared by every package's MEM, so it must exist before
    // package 0's CreateMem.
    if (package == 0) uncore = std::make_unique<UncoreConfigSpace>(packageCpu);
    MEM& packageMem = *mems.emplace_back(CreateMem(packageCpu, *uncore, *registerAccess));
    packageMem.discover();
    memoryInfos.push_back(std::make_unique<PackageMemoryInfo>(
        packageCpu, packageMem, backendPlatform->Memory(), clock));
  }
  return true;
}

uint32_t SystemModel::packageCount() const {
  // Zero before `initialize` has made the topology.
  return processorTopology ? processorTopology->packageCount() : 0;
}

std::vector<uint32_t> SystemModel::coresPerPackage() const {
  std::vector<uint32_t> cores;
  for (const std::unique_ptr<CPU>& cpu : cpus) cores.push_back(cpu->packageCoreCount());
  return cores;
}

TestMachine SystemModel::testMachine() const {
  TestMachine machine;
  for (uint32_t p = 0; p < cpus.size(); ++p) machine.push_back({cpus[p].get(), samplers[p].get()});
  return machine;
}

}  // namespace calyra
