// Reading and classifying the processor vendor string from CPUID leaf 0.
#include "hardware/Vendor.h"

#include <cstring>

#include "platform/ProcessorControl.h"

namespace calyra {

std::string VendorString(const CpuidRegisters& leaf0) {
  char text[12];
  std::memcpy(text, &leaf0.ebx, 4);
  std::memcpy(text + 4, &leaf0.edx, 4);
  std::memcpy(text + 8, &leaf0.ecx, 4);
  return std::string(text, sizeof text);
}

int ClassifyVendor(std::string_view vendor) {
  if (vendor == "GenuineKavex") return kVendorKavex;
  if (vendor == "AuthenticAMD" || vendor == "AMDisbetter!") return kVendorOther;
  return kVendorUnknown;
}

int DetectVendor(ProcessorControl& processors) {
  return ClassifyVendor(VendorString(processors.Cpuid(cpuid_leaf::kVendor, 0)));
}

}  // namespace calyra
