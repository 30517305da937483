// libFuzzer target for the console tool's option parser.
// Feeds arbitrary command-line text to the option parser. The first byte chooses the machine:
// its low three bits the package count (0 to 7), bit 3 whether package 0 is a sample part.
// Besides memory and undefined-behaviour faults it stops on results that break the parser's
// promises. The same bytes, cut at every blank into arguments, must read as the text does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLineOptions.h"
#include "orchestration/TestConfiguration.h"

namespace {

constexpr uint8_t kPackageCountBits = 0x07;
constexpr uint8_t kSamplePartBit = 0x08;
constexpr size_t kMaxLogPathChars = 254;
constexpr char kBlank = ' ';

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t packageCount = data[0] & kPackageCountBits;
  const bool samplePart = (data[0] & kSamplePartBit) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  calyra::CommandLineSettings settings;
  std::ostringstream out;
  const calyra::CommandLineOutcome outcome =
      calyra::ReadCommandLineOptions(text, packageCount, samplePart, settings, out);

  Require(settings.cpuThreadMasks.size() == packageCount);
  Require(settings.memCoreMasks.size() == packageCount);
  Require(settings.logPath.size() <= kMaxLogPathChars);
  if (outcome == calyra::CommandLineOutcome::kRun) {
    Require(settings.commandLineMode);
    Require(settings.cpuTest <= calyra::cpu_test::kPmaxApp);
    Require(settings.memTest <= calyra::mem_test::kReadWrite);
    Require(samplePart || !settings.nearTdp);
    // A run prints nothing but the log paths it was given, the one kept last.
    if (settings.logPath.empty()) {
      Require(out.str().empty());
    } else {
      Require(out.str().ends_with(settings.logPath + "\n"));
    }
  }
  // Every refusal says why.
  if (outcome == calyra::CommandLineOutcome::kInvalid) Require(!out.str().empty());

  std::vector<std::string> arguments(1);
  for (const char c : text) {
    if (c == kBlank) {
      arguments.emplace_back();
    } else {
      arguments.back() += c;
    }
  }
  calyra::CommandLineSettings fromArguments;
  std::ostringstream argumentsOut;
  Require(calyra::ReadCommandLineOptions(arguments, packageCount, samplePart, fromArguments,
                                         argumentsOut) == outcome);
  Require(argumentsOut.str() == out.str());

  calyra::CommandLineSettings again;
  std::ostringstream discarded;
  Require(calyra::ParseCommandLine(text, packageCount, samplePart, again, discarded) ==
          (outcome == calyra::CommandLineOutcome::kRun));
  return 0;
}
