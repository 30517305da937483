// Reading and classifying the processor vendor from CPUID leaves 0 and 1.
#include "hardware/Vendor.h"

#include <cstring>

#include "platform/ProcessorControl.h"

namespace calyra {

namespace {

constexpr uint32_t kSupportedFamily = 6;

}  // namespace

// The text is the bytes of EBX, then EDX, then ECX; the 12 bytes carry no terminator, so the
// string is built with an explicit length.
std::string VendorString(const CpuidRegisters& leaf0) {
  char text[12];
  std::memcpy(text, &leaf0.ebx, 4);
  std::memcpy(text + 4, &leaf0.edx, 4);
  std::memcpy(text + 8, &leaf0.ecx, 4);
  return std::string(text, sizeof text);
}

// Bits 8 to 11 of EAX: an EAX of 0x000906EA gives (0x906EA >> 8) & 0xF = 6.
uint32_t BaseFamily(const CpuidRegisters& leaf1) { return (leaf1.eax >> 8) & 0xF; }

int ClassifyVendor(std::string_view vendor, uint32_t baseFamily) {
  if (vendor == kKavexVendorText) return kVendorKavex;
  if (vendor == "AuthenticAMD" || vendor == "AMDisbetter!") return kVendorOther;
  // An unrecognised text of a family other than 6 is left unknown.
  return baseFamily == kSupportedFamily ? kVendorKavex : kVendorUnknown;
}

int DetectVendor(ProcessorControl& processors) {
  return ClassifyVendor(VendorString(processors.Cpuid(cpuid_leaf::kVendor, 0)),
                        BaseFamily(processors.Cpuid(cpuid_leaf::kFeatures, 0)));
}

}  // namespace calyra
