#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardware/CPU.h"
#include "hardware/ProcessorTopology.h"
#include "platform/IMSR.h"

namespace calyra {

class Platform;

// The hardware model: the backend, register access, topology and the per-package objects, built once at
// start-up. Members are released in reverse order, so the per-package objects go before the
// topology and the register access they use.
class SystemModel {
 public:
  static SystemModel& instance();

  SystemModel() = default;
  SystemModel(const SystemModel&) = delete;
  SystemModel& operator=(const SystemModel&) = delete;

  // Takes the backend for the life of the model. False, with errorText set, when register
  // access or a package could not be built.
  bool initialize(std::unique_ptr<Platform> backend);

  const std::string& errorText() const { return error; }
  uint32_t packageCount() const;
  CPU& cpu(uint32_t package) const { return *cpus[package]; }
  IMSR& msr() const { return *registerAccess; }
  ProcessorTopology& topology() const { return *processorTopology; }
  Platform& platform() const { return *backendPlatform; }

 private:
  std::string error;
  std::unique_ptr<Platform> backendPlatform;
  std::unique_ptr<IMSR> registerAccess;
  std::unique_ptr<ProcessorTopology> processorTopology;
  std::vector<std::unique_ptr<CPU>> cpus;
};

}  // namespace calyra
