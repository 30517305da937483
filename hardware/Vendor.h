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

inline constexpr std::string_view kKavexVendorText = "GenuineKavex";

// The 12-character vendor text of CPUID leaf 0 (EBX, EDX, ECX).
std::string VendorString(const CpuidRegisters& leaf0);
// The base family field of CPUID leaf 1's EAX.
uint32_t BaseFamily(const CpuidRegisters& leaf1);
// Processors are classed by what they report: the other vendor's texts are theirs, and any other
// processor of family 6 follows the supported generations' leaves and registers, whatever its
// text, so a real server is not mistaken for a machine of single-thread packages.
int ClassifyVendor(std::string_view vendor, uint32_t baseFamily);
// The vendor of the processor the calling thread runs on.
int DetectVendor(ProcessorControl& processors);

}  // namespace calyra
