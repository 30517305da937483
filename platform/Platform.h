// One backend, the machine the program sees, and choosing it by name or environment.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/IMSR.h"
#include "platform/MemoryFacts.h"
#include "platform/ProcessorControl.h"

namespace calyra {

// One backend: the machine whose registers, processors and memory the program sees. Chosen once
// at start-up; everything above this layer reaches the machine only through it.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::string_view Name() const = 0;
  virtual std::unique_ptr<IMSR> CreateMSR() = 0;
  virtual ProcessorControl& Processors() = 0;
  virtual MemoryFacts& Memory() = 0;
  virtual Clock& Time() = 0;
  // Deletes what register access registered with the system, after a failed start-up. Backends
  // that register nothing (the Linux msr module is shared with other tools and stays loaded)
  // have nothing to delete.
  virtual void RemoveDriverServiceKeys() {}
};

inline constexpr const char* kPlatformVariable = "CALYRA_PLATFORM";

// `name` is "linux" or "simulated"; empty selects the default, the host's own backend. Any other
// name, or a simulated server that cannot be configured, gives null and an error text.
std::unique_ptr<Platform> CreatePlatform(std::string_view name, std::string& error);

// The backend named by CALYRA_PLATFORM.
std::unique_ptr<Platform> CreatePlatformFromEnvironment(std::string& error);

}  // namespace calyra
