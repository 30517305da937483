// The processor vendor: its CPUID text, its class and detection on the calling thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/Cpuid.h"

namespace calyra {

class ProcessorControl;

inline constexpr int kVendorUnknown = 0;
inline constexpr int kVendorOther = 1;
inline constexpr int kVendorKavex = 2;

// The 12-character vendor text of CPUID leaf 0 (EBX, EDX, ECX).
std::string VendorString(const CpuidRegisters& leaf0);
int ClassifyVendor(std::string_view vendor);
// The vendor of the processor the calling thread runs on.
int DetectVendor(ProcessorControl& processors);

}  // namespace calyra
