// The four registers a CPUID query returns, and the leaf numbers the program asks.
#pragma once

#include <cstdint>

namespace calyra {

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

namespace cpuid_leaf {
inline constexpr uint32_t kVendor = 0x0;
inline constexpr uint32_t kFeatures = 0x1;
inline constexpr uint32_t kCacheParameters = 0x4;
inline constexpr uint32_t kThermalPower = 0x6;
inline constexpr uint32_t kPerformanceMonitoring = 0xA;
inline constexpr uint32_t kExtendedTopology = 0xB;
inline constexpr uint32_t kHighestExtended = 0x80000000;
inline constexpr uint32_t kBrand0 = 0x80000002;
inline constexpr uint32_t kBrand2 = 0x80000004;
inline constexpr uint32_t kAdvancedPowerManagement = 0x80000007;
inline constexpr uint32_t kAddressSizes = 0x80000008;
}  // namespace cpuid_leaf

}  // namespace calyra
