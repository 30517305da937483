// The simulated server's settings, read from the environment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace calyra {

struct SimulatedShape {
  uint32_t packages = 2;
  uint32_t coresPerPackage = 8;
  uint32_t threadsPerCore = 2;
};

// A populated DIMM slot: memory controller 0 or 1, channel 0 to 3, slot 0 to 2.
struct SimulatedDimm {
  uint32_t controller = 0;
  uint32_t channel = 0;
  uint32_t slot = 0;
};

// The simulated server's settings, read from the environment so that tests and demonstrations
// can ask for another machine without any command-line option:
//
//   CALYRA_SIM_SHAPE        PxCxT: packages (1 to 4), cores per package (1 to 24), threads per
//                           core (1 or 2). Default 2x8x2.
//   CALYRA_SIM_SIGNATURE    CPUID leaf-1 signature, hexadecimal with 0x or decimal.
//                           Default 0x406F1.
//   CALYRA_SIM_SAMPLE_PART  1 marks the processors as samples (platform information bit 27),
//                           0 as production parts. Default 0.
//   CALYRA_SIM_DIMMS        Populated slots of every package as a comma-separated list of
//                           controller.channel.slot (controller 0..1, channel 0..3, slot 0..2),
//                           or "none". Default: slot 0 of every channel of both controllers.
//   CALYRA_SIM_DIMM_MB      Size of each DIMM in MiB, 1024 to 262144. Default 16384.
//   CALYRA_SIM_AMBIENT      Inlet air temperature in whole degrees Celsius, 0 to 60. Default
//                           28.8, at which the idle package reads 40 C.
inline constexpr const char* kSimShapeVariable = "CALYRA_SIM_SHAPE";
inline constexpr const char* kSimSignatureVariable = "CALYRA_SIM_SIGNATURE";
inline constexpr const char* kSimSamplePartVariable = "CALYRA_SIM_SAMPLE_PART";
inline constexpr const char* kSimDimmsVariable = "CALYRA_SIM_DIMMS";
inline constexpr const char* kSimDimmSizeVariable = "CALYRA_SIM_DIMM_MB";
inline constexpr const char* kSimAmbientVariable = "CALYRA_SIM_AMBIENT";

struct SimulatedServerConfig {
  SimulatedShape shape;
  uint32_t signature = 0x406F1;
  bool samplePart = false;
  // The same population on every package.
  std::vector<SimulatedDimm> dimms;  // filled by DefaultDimms()
  uint32_t dimmSizeMB = 16384;
  double ambientCelsius = 0.0;  // set by the constructor

  SimulatedServerConfig();
  static std::vector<SimulatedDimm> DefaultDimms();

  // Reads CALYRA_SIM_* settings over the defaults; false with an error text naming the bad
  // setting and what it accepts.
  static bool FromEnvironment(SimulatedServerConfig& config, std::string& error);
};

}  // namespace calyra
