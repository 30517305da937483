// Building the hardware model from the backend, and handing its packages to the runners.
#include "orchestration/SystemModel.h"

#include <algorithm>

#include "hardware/CpuGenerations.h"
#include "hardware/SensorProbe.h"
#include "platform/Platform.h"

namespace calyra {

// A function-local static, built on the first call and destroyed at program exit.
SystemModel& SystemModel::instance() {
  static SystemModel model;
  return model;
}

SystemModel::~SystemModel() {
  // Only samplers whose initialize succeeded are in the list, so only those restore their
  // counters.
  for (const std::unique_ptr<PackageSampler>& sampler : samplers) sampler->restoreCounters();
}

// On failure, error_ holds the reason and the packages built so far stay in the vectors.
bool SystemModel::initialize(std::unique_ptr<Platform> backend) {
  backendPlatform_ = std::move(backend);
  registerAccess_ = backendPlatform_->CreateMSR();
  processorTopology_ = std::make_unique<ProcessorTopology>(backendPlatform_->Processors());
  // A register-access failure returns before the topology is enumerated.
  if (!registerAccess_->Open()) {
    error_ = registerAccess_->ErrorText();
    return false;
  }
  processorTopology_->enumerate();
  Clock& clock = backendPlatform_->Time();
  for (uint32_t package = 0; package < processorTopology_->packageCount(); ++package) {
    // cpus and samplers gain one entry per package in the same order, which lets Machine pair them
    // by index.
    CPU& packageCpu = *cpus.emplace_back(CreateCpu(package, *registerAccess_, *processorTopology_));

    auto sampler =
        std::make_unique<PackageSampler>(packageCpu, *registerAccess_, *processorTopology_, clock);
    if (!sampler->initialize()) {
      error_ = sampler->errorText();
      return false;
    }
    samplers.push_back(std::move(sampler));

    // The uncore space is built from package 0 and shared by every package's memory model.
    if (package == 0) uncore = std::make_unique<UncoreConfigSpace>(packageCpu);
    MEM& packageMem = *mems.emplace_back(CreateMem(packageCpu, *uncore, *registerAccess_));
    packageMem.discover();
    // Repeated notes from several packages appear only once, because AddNote drops duplicates.
    for (const std::string& missing :
         ProbeMissingSensors(packageCpu, *registerAccess_, packageMem.hasDramPower)) {
      AddNote(missing);
    }
    AddNote(packageMem.dimmsUnavailable);
    memoryInfos.push_back(std::make_unique<PackageMemoryInfo>(packageCpu, packageMem,
                                                              backendPlatform_->Memory(), clock));
  }
  return true;
}

void SystemModel::AddNote(const std::string& note) {
  // Empty notes are dropped, so a package with nothing to report adds nothing.
  if (!note.empty() && std::find(notes_.begin(), notes_.end(), note) == notes_.end()) {
    notes_.push_back(note);
  }
}

uint32_t SystemModel::packageCount() const {
  // 0 before initialize has made the topology.
  return processorTopology_ ? processorTopology_->packageCount() : 0;
}

std::vector<uint32_t> SystemModel::CoresPerPackage() const {
  std::vector<uint32_t> cores;
  for (const std::unique_ptr<CPU>& cpu : cpus) cores.push_back(cpu->PackageCoreCount());
  return cores;
}

TestMachine SystemModel::Machine() const {
  TestMachine machine;
  for (uint32_t p = 0; p < cpus.size(); ++p) machine.push_back({cpus[p].get(), samplers[p].get()});
  return machine;
}

}  // namespace calyra
