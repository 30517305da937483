// The register-access driver's device-control requests: codes, byte layouts and success rules.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/IMSR.h"

// The register-access driver's device-control requests: their codes, byte layouts and success
// rules. Everything is little-endian; the Windows backend sends these through DeviceIoControl.
namespace calyra::driver {

inline constexpr uint32_t kDeviceType = 0x22;
inline constexpr uint32_t kMethodBuffered = 0;
inline constexpr uint32_t kAnyAccess = 0;

constexpr uint32_t ControlCode(uint32_t function) {
  return (kDeviceType << 16) | (kAnyAccess << 14) | (function << 2) | kMethodBuffered;
}

enum class Request : uint32_t {
  kReadMsr = ControlCode(0x905),
  kWriteMsr = ControlCode(0x906),
  kReadPciConfig = ControlCode(0x910),
  kWritePciConfig = ControlCode(0x911),
  kReadPhysical4 = ControlCode(0x970),
  kWritePhysical4 = ControlCode(0x971),
  kReadPhysical8 = ControlCode(0x972),
  kWritePhysical8 = ControlCode(0x973),
  kReadPhysical2 = ControlCode(0x974),
  kWritePhysical2 = ControlCode(0x975),
  kReadPhysical1 = ControlCode(0x976),
  kWritePhysical1 = ControlCode(0x977),
};

// What a request needs to be sent and judged: its code, its input bytes, the output size it
// expects, and whether it succeeds only when exactly that many bytes come back.
struct EncodedRequest {
  Request code{};
  std::vector<uint8_t> input;
  uint32_t outputSize = 0;
  bool requiresOutputSize = true;
};

EncodedRequest EncodeReadMsr(uint32_t index);
EncodedRequest EncodeWriteMsr(uint32_t index, uint64_t value);
EncodedRequest EncodeReadPciConfig(const PciConfigAddress& address);
EncodedRequest EncodeWritePciConfig(const PciConfigWrite& request);
// False, with nothing encoded, for a width other than 1, 2, 4 or 8.
bool EncodeReadPhysical(uint64_t address, uint32_t width, EncodedRequest& request);
bool EncodeWritePhysical(uint64_t address, uint32_t width, uint64_t value, EncodedRequest& request);

// Applies the request's success rule to what the driver answered. On success a read's value is
// taken from the output bytes; on failure it is zero.
bool Succeeded(const EncodedRequest& request, bool callSucceeded, uint32_t bytesReturned);
bool DecodeRead(const EncodedRequest& request, bool callSucceeded, const uint8_t* output,
                uint32_t bytesReturned, uint64_t* value);

}  // namespace calyra::driver
