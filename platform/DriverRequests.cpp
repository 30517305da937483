// Byte layouts and success rules of the register-access driver's requests.
#include "platform/DriverRequests.h"

#include "platform/MMConfig.h"

namespace calyra::driver {

namespace {

// The sizes a successful read must return exactly: 8 bytes for an MSR, 4 for a PCI configuration
// dword, and 8 for every physical read, whatever its width.
constexpr uint32_t kMsrValueBytes = 8;
constexpr uint32_t kPciValueBytes = 4;
constexpr uint32_t kPhysicalValueBytes = 8;

// Little-endian, low byte first; for example 0x12345678 is appended as 78 56 34 12.
void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Low half first, so a 64-bit value takes 8 bytes in little-endian order overall.
void Append64(std::vector<uint8_t>& bytes, uint64_t value) {
  Append32(bytes, static_cast<uint32_t>(value));
  Append32(bytes, static_cast<uint32_t>(value >> 32));
}

// Reads always demand exactly `outputSize` bytes back from the driver.
EncodedRequest ReadRequest(Request code, uint32_t outputSize) {
  return EncodedRequest{code, {}, outputSize, true};
}

// Writes return no data; they succeed when the call does and, for all but the register write,
// when the driver also reports zero bytes.
EncodedRequest WriteRequest(Request code, bool requiresNoOutput) {
  return EncodedRequest{code, {}, 0, requiresNoOutput};
}

// The 16-byte address layout, four dwords in the order bus, device, function, offset. PCI read and
// write requests both use it.
void AppendPciAddress(std::vector<uint8_t>& bytes, const PciConfigAddress& address) {
  Append32(bytes, address.bus);
  Append32(bytes, address.device);
  Append32(bytes, address.function);
  Append32(bytes, address.offset);
}

}  // namespace

EncodedRequest EncodeReadMsr(uint32_t index) {
  EncodedRequest request = ReadRequest(Request::kReadMsr, kMsrValueBytes);
  Append32(request.input, index);
  return request;
}

// The input is 12 bytes: the index, then the value. Passing false lets the register write succeed
// on the call's result alone, whatever byte count the driver reports.
EncodedRequest EncodeWriteMsr(uint32_t index, uint64_t value) {
  EncodedRequest request = WriteRequest(Request::kWriteMsr, false);
  Append32(request.input, index);
  Append64(request.input, value);
  return request;
}

EncodedRequest EncodeReadPciConfig(const PciConfigAddress& address) {
  EncodedRequest request = ReadRequest(Request::kReadPciConfig, kPciValueBytes);
  AppendPciAddress(request.input, address);
  return request;
}

// The input is 20 bytes: the 16-byte address, then the dword.
EncodedRequest EncodeWritePciConfig(const PciConfigWrite& write) {
  EncodedRequest request = WriteRequest(Request::kWritePciConfig, true);
  AppendPciAddress(request.input, write.address);
  Append32(request.input, write.value);
  return request;
}

bool EncodeReadPhysical(uint64_t address, uint32_t width, EncodedRequest& request) {
  if (!IsPhysicalAccessWidth(width)) return false;
  // The width was checked above, so the last branch can only be width 1.
  const Request code = width == 8   ? Request::kReadPhysical8
                       : width == 4 ? Request::kReadPhysical4
                       : width == 2 ? Request::kReadPhysical2
                                    : Request::kReadPhysical1;
  // The expected output is 8 bytes even for a 1-, 2- or 4-byte read, so the driver must answer
  // with 8 bytes for it to count as success.
  request = ReadRequest(code, kPhysicalValueBytes);
  Append64(request.input, address);
  return true;
}

bool EncodeWritePhysical(uint64_t address, uint32_t width, uint64_t value,
                         EncodedRequest& request) {
  if (!IsPhysicalAccessWidth(width)) return false;
  const Request code = width == 8   ? Request::kWritePhysical8
                       : width == 4 ? Request::kWritePhysical4
                       : width == 2 ? Request::kWritePhysical2
                                    : Request::kWritePhysical1;
  request = WriteRequest(code, true);
  Append64(request.input, address);
  // Width 8 sends 16 bytes of input. Other widths send 12, keeping only the value's low 32 bits;
  // for example, 0x1000ABCD12 becomes 0x000ABCD12.
  if (width == 8) {
    Append64(request.input, value);
  } else {
    Append32(request.input, static_cast<uint32_t>(value));
  }
  return true;
}

// With the call succeeded, a request that demands its size fails on any other count. For example,
// an MSR read that returns 4 bytes fails.
bool Succeeded(const EncodedRequest& request, bool callSucceeded, uint32_t bytesReturned) {
  if (!callSucceeded) return false;
  return !request.requiresOutputSize || bytesReturned == request.outputSize;
}

bool DecodeRead(const EncodedRequest& request, bool callSucceeded, const uint8_t* output,
                uint32_t bytesReturned, uint64_t* value) {
  *value = 0;
  if (!Succeeded(request, callSucceeded, bytesReturned)) return false;
  // The bytes are assembled low first over `outputSize` bytes; for example, output 34 12 followed
  // by zeros gives 0x1234.
  for (uint32_t i = 0; i < request.outputSize; ++i) *value |= uint64_t{output[i]} << (8 * i);
  return true;
}

}  // namespace calyra::driver
