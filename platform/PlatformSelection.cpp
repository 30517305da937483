// Choosing the backend by name or from the environment.
#include <cstdlib>

#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/simulated/SimulatedPlatform.h"

namespace calyra {

std::unique_ptr<Platform> CreatePlatform(std::string_view name, std::string& error) {
  // An empty name and "linux" both give the Linux backend, which needs no configuration.
  if (name.empty() || name == "linux") return std::make_unique<LinuxPlatform>();
  if (name == "simulated") {
    SimulatedServerConfig config;
    // On a configuration failure, FromEnvironment has supplied the error text.
    if (!SimulatedServerConfig::FromEnvironment(config, error)) return nullptr;
    return std::make_unique<SimulatedPlatform>(config);
  }
  // The message names the variable even when `name` came from a caller rather than the
  // environment.
  error = std::string(kPlatformVariable) + "=" + std::string(name) +
          " is not a platform; use \"linux\" or \"simulated\".";
  return nullptr;
}

std::unique_ptr<Platform> CreatePlatformFromEnvironment(std::string& error) {
  const char* name = std::getenv(kPlatformVariable);
  // An unset variable becomes an empty view and so selects the default backend.
  return CreatePlatform(name ? std::string_view(name) : std::string_view(), error);
}

}  // namespace calyra
