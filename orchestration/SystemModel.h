// The hardware model: backend, register access, topology and per-package objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardware/CPU.h"
#include "hardware/MEM.h"
#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageSampler.h"
#include "hardware/ProcessorTopology.h"
#include "hardware/UncoreConfigSpace.h"
#include "orchestration/TestMachine.h"
#include "platform/IMSR.h"

namespace calyra {

class Platform;

// The hardware model: the backend, register access, topology and the per-package objects, built
// once at start-up. Teardown first gives the performance-counter controls back, then releases
// the members in reverse order, so the per-package objects go before what they use.
class SystemModel {
 public:
  static SystemModel& instance();

  SystemModel() = default;
  SystemModel(const SystemModel&) = delete;
  SystemModel& operator=(const SystemModel&) = delete;
  ~SystemModel();

  // Takes the backend for the life of the model. False, with errorText set, when register
  // access or a package could not be built.
  bool initialize(std::unique_ptr<Platform> backend);

  const std::string& errorText() const { return error_; }
  uint32_t packageCount() const;
  std::vector<uint32_t> CoresPerPackage() const;
  // The packages as the test runners see them.
  TestMachine Machine() const;
  CPU& cpu(uint32_t package) const { return *cpus[package]; }
  PackageSampler& sampler(uint32_t package) const { return *samplers[package]; }
  MEM& mem(uint32_t package) const { return *mems[package]; }
  PackageMemoryInfo& memoryInfo(uint32_t package) const { return *memoryInfos[package]; }
  IMSR& msr() const { return *registerAccess_; }
  ProcessorTopology& topology() const { return *processorTopology_; }
  Platform& Backend() const { return *backendPlatform_; }
  // What this machine cannot give, each said once at start with why and what would mend it.
  const std::vector<std::string>& StartupNotes() const { return notes_; }

 private:
  // Keeps a note once, however many packages give it.
  void AddNote(const std::string& note);

  std::string error_;
  std::unique_ptr<Platform> backendPlatform_;
  std::unique_ptr<IMSR> registerAccess_;
  std::unique_ptr<ProcessorTopology> processorTopology_;
  std::vector<std::unique_ptr<CPU>> cpus;
  std::vector<std::unique_ptr<PackageSampler>> samplers;
  std::unique_ptr<UncoreConfigSpace> uncore;
  std::vector<std::unique_ptr<MEM>> mems;
  std::vector<std::unique_ptr<PackageMemoryInfo>> memoryInfos;
  std::vector<std::string> notes_;
};

}  // namespace calyra
