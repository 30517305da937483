// Reading the simulated server's shape, signature and DIMMs from the environment.
#include "platform/simulated/SimulatedServerConfig.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

namespace {

// A whole unsigned number in `text`, nothing before or after it.
bool ParseNumber(std::string_view text, uint32_t& value, int base = 10) {
  // An empty field, as between the two separators of "2xx2", fails here; from_chars also refuses a
  // leading sign, leading spaces and values too large for 32 bits, since each of these reports an
  // error status.
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value, base);
  // Requiring stop == end rejects trailing text, so "8c" or "16.5" fail instead of being read as 8
  // or 16.
  return status == std::errc() && stop == end;
}

// Splits `text` at every `separator`.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Each search restarts just past the previous separator, and the piece after the last one is
  // always added. So "2x8x2" gives three parts, text with no separator gives one part, and empty
  // text gives a single empty part.
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string Rejection(const char* variable, std::string_view value, const char* accepted) {
  // The value is quoted exactly as read, so a stray space or an empty value shows up in the
  // message.
  return std::string(variable) + "=\"" + std::string(value) + "\" is not valid; " + accepted;
}

bool ParseShape(std::string_view text, SimulatedShape& shape) {
  const std::vector<std::string_view> parts = Split(text, 'x');
  if (parts.size() != 3) return false;
  // The fields are parsed into a local shape, so `shape` keeps its earlier value whenever a part
  // or a range check fails.
  SimulatedShape parsed;
  if (!ParseNumber(parts[0], parsed.packages) || !ParseNumber(parts[1], parsed.coresPerPackage) ||
      !ParseNumber(parts[2], parsed.threadsPerCore))
    return false;
  // Each count must be from 1 up to its sim limit, so a zero count is refused along with an
  // oversized one.
  if (parsed.packages < 1 || parsed.packages > sim::kMaxPackages) return false;
  if (parsed.coresPerPackage < 1 || parsed.coresPerPackage > sim::kMaxCoresPerPackage) return false;
  if (parsed.threadsPerCore < 1 || parsed.threadsPerCore > sim::kMaxThreadsPerCore) return false;
  shape = parsed;
  return true;
}

bool ParseSignature(std::string_view text, uint32_t& signature) {
  // "0x406F1" is parsed as "406F1" in base 16. Without the prefix the text is read as decimal, so
  // a bare "406F1" fails, and "0x" alone leaves empty text, which also fails.
  if (text.starts_with("0x") || text.starts_with("0X"))
    return ParseNumber(text.substr(2), signature, 16);
  return ParseNumber(text, signature);
}

bool ParseSamplePart(std::string_view text, bool& samplePart) {
  // Only the exact texts "0" and "1" pass; "true", "yes" and " 1" are all refused.
  if (text != "0" && text != "1") return false;
  samplePart = text == "1";
  return true;
}

bool ParseDimms(std::string_view text, std::vector<SimulatedDimm>& dimms) {
  std::vector<SimulatedDimm> parsed;
  // "none" gives an empty population. An empty string does not match it: its single empty item has
  // one field and fails below.
  if (text != "none") {
    for (std::string_view item : Split(text, ',')) {
      const std::vector<std::string_view> fields = Split(item, '.');
      SimulatedDimm dimm;
      // Each item needs exactly three dot-separated numbers, as in "1.3.2" for controller 1,
      // channel 3, slot 2.
      if (fields.size() != 3 || !ParseNumber(fields[0], dimm.controller) ||
          !ParseNumber(fields[1], dimm.channel) || !ParseNumber(fields[2], dimm.slot))
        return false;
      if (dimm.controller >= sim::kControllers || dimm.channel >= sim::kChannelsPerController ||
          dimm.slot >= sim::kSlotsPerChannel)
        return false;
      // Compared with every earlier item, so a slot listed twice, as in "0.0.0,0.0.0", fails the
      // whole list.
      for (const SimulatedDimm& other : parsed) {
        if (other.controller == dimm.controller && other.channel == dimm.channel &&
            other.slot == dimm.slot)
          return false;
      }
      parsed.push_back(dimm);
    }
  }
  // The caller's list is replaced only after every item has passed, so a failure leaves it
  // untouched.
  dimms = std::move(parsed);
  return true;
}

bool ParseDimmSize(std::string_view text, uint32_t& sizeMB) {
  uint32_t parsed = 0;
  if (!ParseNumber(text, parsed) || parsed < sim::kMinDimmSizeMB || parsed > sim::kMaxDimmSizeMB)
    return false;
  sizeMB = parsed;
  return true;
}

bool ParseAmbient(std::string_view text, double& celsius) {
  uint32_t parsed = 0;
  // Only whole numbers pass, so "28.5" fails on its '.'. There is no lower check because the
  // unsigned parse already refuses negatives.
  if (!ParseNumber(text, parsed) || parsed > sim::kMaxAmbientCelsius) return false;
  celsius = parsed;
  return true;
}

}  // namespace

SimulatedServerConfig::SimulatedServerConfig()
    : signature(sim::kDefaultSignature),
      dimms(DefaultDimms()),
      dimmSizeMB(sim::kDefaultDimmSizeMB),
      ambientCelsius(sim::kDefaultAmbientCelsius) {}

// Slot 0 of each channel, listed controller by controller and channel by channel within each
// controller.
std::vector<SimulatedDimm> SimulatedServerConfig::DefaultDimms() {
  std::vector<SimulatedDimm> dimms;
  for (uint32_t controller = 0; controller < sim::kControllers; ++controller) {
    for (uint32_t channel = 0; channel < sim::kChannelsPerController; ++channel)
      dimms.push_back({controller, channel, 0});
  }
  return dimms;
}

bool SimulatedServerConfig::FromEnvironment(SimulatedServerConfig& config, std::string& error) {
  // Every setting is parsed into a copy that starts from the caller's values. Unset variables keep
  // those values, and `config` changes only when every variable that is set is valid.
  SimulatedServerConfig read = config;
  // The variables are checked in a fixed order, and the first invalid one ends the call with its
  // error; the variables after it are not examined.
  if (const char* value = std::getenv(kSimShapeVariable); value && !ParseShape(value, read.shape)) {
    error = Rejection(kSimShapeVariable, value,
                      "use PxCxT with 1 to 4 packages, 1 to 24 cores per package and 1 or 2 "
                      "threads per core, for example 2x8x2.");
    return false;
  }
  if (const char* value = std::getenv(kSimSignatureVariable);
      value && !ParseSignature(value, read.signature)) {
    error = Rejection(kSimSignatureVariable, value,
                      "use a 32-bit processor signature, hexadecimal with 0x (for example "
                      "0x406F1) or decimal.");
    return false;
  }
  if (const char* value = std::getenv(kSimSamplePartVariable);
      value && !ParseSamplePart(value, read.samplePart)) {
    error = Rejection(kSimSamplePartVariable, value,
                      "use 1 for a sample part or 0 for a production part.");
    return false;
  }
  if (const char* value = std::getenv(kSimDimmsVariable); value && !ParseDimms(value, read.dimms)) {
    error = Rejection(kSimDimmsVariable, value,
                      "use \"none\" or a comma-separated list of distinct controller.channel.slot "
                      "entries with controller 0 to 1, channel 0 to 3 and slot 0 to 2, for "
                      "example 0.0.0,0.1.0.");
    return false;
  }
  if (const char* value = std::getenv(kSimDimmSizeVariable);
      value && !ParseDimmSize(value, read.dimmSizeMB)) {
    error = Rejection(kSimDimmSizeVariable, value, "use a DIMM size in MiB from 1024 to 262144.");
    return false;
  }
  if (const char* value = std::getenv(kSimAmbientVariable);
      value && !ParseAmbient(value, read.ambientCelsius)) {
    error = Rejection(kSimAmbientVariable, value,
                      "use an ambient temperature in whole degrees Celsius from 0 to 60.");
    return false;
  }
  config = std::move(read);
  return true;
}

}  // namespace calyra
