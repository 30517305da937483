// The console tool's option parser: masks, power levels, ranged numbers and the log path.
#include "cli/CommandLineOptions.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <span>

#include "cli/OptionNumbers.h"
#include "metrics/MetricsAddress.h"
#include "orchestration/TestConfiguration.h"
#include "orchestration/TextFormat.h"

namespace calyra {

namespace {

constexpr char kOptionMark = '-';
constexpr char kBlank = ' ';
constexpr size_t kMaxOptions = 20;
// An option holds at most 259 characters and the log path at most 254; longer input is refused
// rather than cut short.
constexpr size_t kMaxOptionChars = 259;
constexpr size_t kMaxLogPathChars = 254;
// Only -cpucore[0] to -cpucore[3] and -memcore[0] to -memcore[3] exist.
constexpr uint32_t kCoreMaskOptionCount = 4;

constexpr const char* kNoOptions = "Error: Invalid parameters.\n";
constexpr const char* kTooManyOptions = "Error: Too many options specified.\n";
constexpr const char* kOptionTooLong = "Error: Option too long '%s'.\n";
constexpr const char* kUnknownOption = "Error: Invalid option specified '%s'.\n";
constexpr const char* kCommandLineModeMissing =
    "You must specify -c to run in command line mode.\n";
constexpr const char* kRunTimeInvalid = "Error: Invalid option -t.\n";
constexpr const char* kNearTdpInvalid = "Error: Invalid option -en.\n";
constexpr const char* kLogPathInvalid = "Error: Invalid option -log.\n";

constexpr std::string_view kCommandLineModeName = "c";
constexpr std::string_view kRunTimeName = "t";
constexpr std::string_view kNearTdpName = "en";
constexpr std::string_view kLogPathName = "log";
constexpr std::string_view kMetricsName = "metrics";
constexpr const char* kMetricsInvalid = "Error: Invalid option -metrics: %s.\n";
constexpr std::string_view kReportName = "report";
constexpr const char* kReportWithoutLog =
    "Error: Invalid option -report: the report is written beside the logs; give -log too.\n";
constexpr std::string_view kHelpNames[] = {"h", "help"};

struct PackageMaskOption {
  std::string_view name;
  uint64_t CommandLineSettings::*mask;
  const char* invalidText;
};

constexpr PackageMaskOption kPackageMaskOptions[] = {
    {"cpu", &CommandLineSettings::cpuPackageMask, "Error: Invalid option -cpu.\n"},
    {"mem", &CommandLineSettings::memPackageMask, "Error: Invalid option -mem.\n"},
};

// "-cpucore[#]": the masks are per package, and the error texts end in ");n" as the tool has
// always printed them.
struct CoreMaskOption {
  std::string_view namePrefix;
  std::vector<uint64_t> CommandLineSettings::*masks;
  const char* invalidFormat;
};

constexpr std::string_view kCoreMaskNameSuffix = "]";
constexpr CoreMaskOption kCoreMaskOptions[] = {
    {"cpucore[", &CommandLineSettings::cpuThreadMasks,
     "Error: Invalid option -cpucore[#] (max. cpu# is %d);n"},
    {"memcore[", &CommandLineSettings::memCoreMasks,
     "Error: Invalid option -memcore[#] (max. cpu# is %d);n"},
};

// A bad power level is reported and kept, and the remaining options are still read.
struct PowerLevelOption {
  std::string_view name;
  uint32_t CommandLineSettings::*level;
  std::span<const uint32_t> accepted;
  const char* missingText;
  const char* badFormat;
};

// The core power-level test also runs at 95 percent.
constexpr uint32_t kCorePowerLevels[] = {100, 95, 90, 80, 70, 60, 50};

constexpr PowerLevelOption kPowerLevelOptions[] = {
    {"cp", &CommandLineSettings::corePowerLevel, kCorePowerLevels, "Error: Invalid option -cp.\n",
     "Error: Invalid core power level '-cp %d' specified.\n"},
    // The missing "I" is part of the tool's own text.
    {"mp", &CommandLineSettings::memPowerLevel, kPowerLevels, "Error: nvalid option -mp.\n",
     "Error: Invalid memory power level '-mp %d' specified.\n"},
};

// Numbers with a range of their own, compared as unsigned so that a negative value is refused.
struct RangedOption {
  std::string_view name;
  uint32_t CommandLineSettings::*field;
  uint32_t first;
  uint32_t last;
  const char* missingText;
  const char* badFormat;
};

constexpr uint32_t kLastReadWriteType = 2;  // read/write 20/80
constexpr uint32_t kLastDataType = 2;       // random data
constexpr uint32_t kFirstLogLevel = 1;      // package rows only
constexpr uint32_t kLastLogLevel = 2;       // also thread and channel rows

constexpr RangedOption kRangedOptions[] = {
    {"ct", &CommandLineSettings::cpuTest, cpu_test::kNone, cpu_test::kPmaxApp,
     "Error: Invalid option -ct.\n", "Error: Invalid CPU test number '-ct %d' specified.\n"},
    {"mt", &CommandLineSettings::memTest, mem_test::kNone, mem_test::kReadWrite,
     "Error: Invalid option -mt.\n", "Error: Invalid MEM test number '-mt %d' specified.\n"},
    {"mr", &CommandLineSettings::memReadWriteType, 0, kLastReadWriteType,
     "Error: Invalid option -mr.\n", "Error: Invalid MEM read/write type '-mr %d' specified.\n"},
    {"md", &CommandLineSettings::memDataType, 0, kLastDataType, "Error: Invalid option -md.\n",
     "Error: Invalid MEM data type '-md %d' specified.\n"},
    {"loglvl", &CommandLineSettings::logLevel, kFirstLogLevel, kLastLogLevel,
     "Error: Invalid option -loglvl.\n",
     "Error: Invalid log level number '-loglvl %d' specified.\n"},
};

// What reading one option leads to.
enum class Step { kNext, kNextAfterError, kStopOnError, kStopForHelp };

struct Reader {
  CommandLineSettings& settings;
  std::ostream& out;
  uint32_t packageCount;
  bool samplePart;
};

// The command line as one text, and which of its characters separate words: every blank of a
// text that arrives in one piece, but only the blanks between the arguments of an argument list,
// whose own blanks belong to their word.
struct CommandLineWords {
  std::string text;
  std::vector<bool> separates;
};

CommandLineWords WordsOfText(std::string_view text) {
  CommandLineWords words{std::string(text), std::vector<bool>(text.size())};
  for (size_t position = 0; position < text.size(); ++position)
    words.separates[position] = text[position] == kBlank;
  return words;
}

CommandLineWords WordsOfArguments(const std::vector<std::string>& arguments) {
  CommandLineWords words;
  for (size_t index = 0; index < arguments.size(); ++index) {
    if (index > 0) {
      words.text += kBlank;
      words.separates.push_back(true);
    }
    words.text += arguments[index];
    words.separates.resize(words.text.size(), false);
  }
  return words;
}

// One option: the characters from after its "-" up to the next option.
struct OptionSpan {
  size_t begin;
  size_t end;
};

// An option's name and value: its first two words; further words are ignored.
struct OptionWords {
  std::string_view name;
  std::optional<std::string_view> value;
};

std::optional<std::string_view> NextWord(const CommandLineWords& words, size_t& position,
                                         size_t end) {
  while (position < end && words.separates[position]) ++position;
  if (position == end) return std::nullopt;
  const size_t begin = position;
  while (position < end && !words.separates[position]) ++position;
  return std::string_view(words.text).substr(begin, position - begin);
}

OptionWords SplitWords(const CommandLineWords& words, const OptionSpan& option) {
  size_t position = option.begin;
  OptionWords split;
  split.name = NextWord(words, position, option.end).value_or(std::string_view());
  split.value = NextWord(words, position, option.end);
  return split;
}

// A "-" starts an option at position 0 or 1 or after a separator; any other "-" belongs to the
// word it stands in, as in "-log /tmp/my-logs/". An option ends before the separator that
// precedes the next option start.
std::vector<OptionSpan> SplitOptions(const CommandLineWords& words) {
  const std::string& text = words.text;
  std::vector<size_t> starts;
  for (size_t position = 0; position < text.size(); ++position) {
    if (text[position] == kOptionMark && (position <= 1 || words.separates[position - 1])) {
      starts.push_back(position);
    }
  }
  std::vector<OptionSpan> options;
  for (size_t index = 0; index < starts.size(); ++index) {
    const size_t begin = starts[index] + 1;
    size_t end = text.size();
    if (index + 1 < starts.size()) {
      end = starts[index + 1];
      // Only the start at position 1 may follow no separator, and then this option is empty.
      if (words.separates[end - 1]) --end;
    }
    options.push_back({begin, end});
  }
  return options;
}

Step Fail(std::ostream& out, const std::string& text) {
  out << text;
  return Step::kStopOnError;
}

Step ReadPackageMask(const Reader& reader, const PackageMaskOption& option,
                     const OptionWords& words) {
  const std::optional<uint64_t> mask = words.value ? ReadHexValue(*words.value) : std::nullopt;
  if (!mask) return Fail(reader.out, option.invalidText);
  reader.settings.*option.mask = *mask;
  return Step::kNext;
}

Step ReadCoreMask(const Reader& reader, const CoreMaskOption& option, uint32_t index,
                  const OptionWords& words) {
  const int lastPackage = static_cast<int>(reader.packageCount) - 1;
  const std::optional<uint64_t> mask = words.value ? ReadHexValue(*words.value) : std::nullopt;
  if (!mask || index >= reader.packageCount) {
    return Fail(reader.out, FormatText(option.invalidFormat, lastPackage));
  }
  (reader.settings.*option.masks)[index] = *mask;
  return Step::kNext;
}

Step ReadPowerLevel(const Reader& reader, const PowerLevelOption& option,
                    const OptionWords& words) {
  const std::optional<int32_t> read = words.value ? ReadDecimalValue(*words.value) : std::nullopt;
  if (!read) return Fail(reader.out, option.missingText);
  const int32_t level = *read;
  reader.settings.*option.level = static_cast<uint32_t>(level);
  const bool accepted =
      std::ranges::find(option.accepted, static_cast<uint32_t>(level)) != option.accepted.end();
  if (accepted) return Step::kNext;
  reader.out << FormatText(option.badFormat, level);
  return Step::kNextAfterError;
}

Step ReadRanged(const Reader& reader, const RangedOption& option, const OptionWords& words) {
  const std::optional<int32_t> read = words.value ? ReadDecimalValue(*words.value) : std::nullopt;
  if (!read) return Fail(reader.out, option.missingText);
  const int32_t number = *read;
  const uint32_t value = static_cast<uint32_t>(number);
  if (value < option.first || value > option.last) {
    return Fail(reader.out, FormatText(option.badFormat, number));
  }
  reader.settings.*option.field = value;
  return Step::kNext;
}

Step ReadLogPath(const Reader& reader, const OptionWords& words) {
  if (!words.value || words.value->size() > kMaxLogPathChars) {
    return Fail(reader.out, kLogPathInvalid);
  }
  reader.settings.logPath = std::string(*words.value);
  reader.out << reader.settings.logPath << "\n";
  return Step::kNext;
}

// The address is only checked here; the endpoint starts with the run.
Step ReadMetricsAddress(const Reader& reader, const OptionWords& words) {
  if (!words.value) return Fail(reader.out, FormatText(kMetricsInvalid, "no [address:]port given"));
  MetricsAddress address;
  std::string reason;
  if (!ParseMetricsAddress(*words.value, address, reason)) {
    return Fail(reader.out, FormatText(kMetricsInvalid, reason.c_str()));
  }
  reader.settings.metricsAddress = std::string(*words.value);
  return Step::kNext;
}

// The index of "-cpucore[#]" or "-memcore[#]" when the name is one of the four of the option.
std::optional<uint32_t> CoreMaskIndex(const CoreMaskOption& option, std::string_view name) {
  const size_t digitPosition = option.namePrefix.size();
  if (name.size() != digitPosition + 1 + kCoreMaskNameSuffix.size() ||
      !name.starts_with(option.namePrefix) || !name.ends_with(kCoreMaskNameSuffix)) {
    return std::nullopt;
  }
  const char digit = name[digitPosition];
  if (digit < '0' || digit >= static_cast<char>('0' + kCoreMaskOptionCount)) return std::nullopt;
  return static_cast<uint32_t>(digit - '0');
}

Step ReadOption(const Reader& reader, const CommandLineWords& commandLine,
                const OptionSpan& option) {
  const OptionWords words = SplitWords(commandLine, option);
  const std::string name(words.name);
  if (option.end - option.begin > kMaxOptionChars) {
    // A path too long for the log field is the -log option's own error.
    const bool logPathTooLong =
        words.name == kLogPathName && words.value && words.value->size() > kMaxLogPathChars;
    return Fail(reader.out, logPathTooLong ? std::string(kLogPathInvalid)
                                           : FormatText(kOptionTooLong, name.c_str()));
  }
  if (words.name == kCommandLineModeName) {
    reader.settings.commandLineMode = true;
    return Step::kNext;
  }
  for (const PackageMaskOption& mask : kPackageMaskOptions) {
    if (words.name == mask.name) return ReadPackageMask(reader, mask, words);
  }
  for (const CoreMaskOption& mask : kCoreMaskOptions) {
    if (const std::optional<uint32_t> index = CoreMaskIndex(mask, words.name)) {
      return ReadCoreMask(reader, mask, *index, words);
    }
  }
  for (const PowerLevelOption& level : kPowerLevelOptions) {
    if (words.name == level.name) return ReadPowerLevel(reader, level, words);
  }
  for (const RangedOption& ranged : kRangedOptions) {
    if (words.name == ranged.name) return ReadRanged(reader, ranged, words);
  }
  if (words.name == kRunTimeName) {
    const std::optional<int32_t> seconds =
        words.value ? ReadDecimalValue(*words.value) : std::nullopt;
    if (!seconds) return Fail(reader.out, kRunTimeInvalid);
    reader.settings.runTimeSec = *seconds;
    return Step::kNext;
  }
  if (words.name == kNearTdpName) {
    if (!reader.samplePart) return Fail(reader.out, kNearTdpInvalid);
    reader.settings.nearTdp = true;
    return Step::kNext;
  }
  if (words.name == kLogPathName) return ReadLogPath(reader, words);
  if (words.name == kMetricsName) return ReadMetricsAddress(reader, words);
  if (words.name == kReportName && !words.value) {
    reader.settings.report = true;
    return Step::kNext;
  }
  if (std::ranges::find(kHelpNames, words.name) != std::end(kHelpNames)) {
    return Step::kStopForHelp;
  }
  return Fail(reader.out, FormatText(kUnknownOption, name.c_str()));
}

CommandLineOutcome ReadOptions(const Reader& reader, const CommandLineWords& commandLine) {
  const std::vector<OptionSpan> options = SplitOptions(commandLine);
  if (options.empty()) {
    reader.out << kNoOptions;
    return CommandLineOutcome::kInvalid;
  }
  if (options.size() > kMaxOptions) {
    reader.out << kTooManyOptions;
    return CommandLineOutcome::kInvalid;
  }
  bool errorPrinted = false;
  for (const OptionSpan& option : options) {
    switch (ReadOption(reader, commandLine, option)) {
      case Step::kNext:
        break;
      case Step::kNextAfterError:
        errorPrinted = true;
        break;
      case Step::kStopOnError:
        return CommandLineOutcome::kInvalid;
      case Step::kStopForHelp:
        return errorPrinted ? CommandLineOutcome::kInvalid : CommandLineOutcome::kUsageRequested;
    }
  }
  if (errorPrinted) return CommandLineOutcome::kInvalid;
  if (!reader.settings.commandLineMode) {
    reader.out << kCommandLineModeMissing;
    return CommandLineOutcome::kInvalid;
  }
  if (reader.settings.report && reader.settings.logPath.empty()) {
    reader.out << kReportWithoutLog;
    return CommandLineOutcome::kInvalid;
  }
  return CommandLineOutcome::kRun;
}

CommandLineOutcome ReadWords(const CommandLineWords& commandLine, uint32_t packageCount,
                             bool samplePart, CommandLineSettings& settings, std::ostream& out) {
  settings.Reset(packageCount);
  const CommandLineOutcome outcome =
      ReadOptions({settings, out, packageCount, samplePart}, commandLine);
  out.flush();
  return outcome;
}

}  // namespace

CommandLineOutcome ReadCommandLineOptions(std::string_view text, uint32_t packageCount,
                                          bool samplePart, CommandLineSettings& settings,
                                          std::ostream& out) {
  return ReadWords(WordsOfText(text), packageCount, samplePart, settings, out);
}

CommandLineOutcome ReadCommandLineOptions(const std::vector<std::string>& arguments,
                                          uint32_t packageCount, bool samplePart,
                                          CommandLineSettings& settings, std::ostream& out) {
  return ReadWords(WordsOfArguments(arguments), packageCount, samplePart, settings, out);
}

bool AsksOnlyForHelp(const std::vector<std::string>& arguments) {
  const CommandLineWords commandLine = WordsOfArguments(arguments);
  const std::vector<OptionSpan> options = SplitOptions(commandLine);
  if (options.size() > kMaxOptions) return false;
  // The parser stops at the help option; only -c, which cannot fail, may come before it.
  for (const OptionSpan& option : options) {
    if (option.end - option.begin > kMaxOptionChars) return false;
    const std::string_view name = SplitWords(commandLine, option).name;
    if (name == kCommandLineModeName) continue;
    return std::ranges::find(kHelpNames, name) != std::end(kHelpNames);
  }
  return false;
}

bool ParseCommandLine(std::string_view text, uint32_t packageCount, bool samplePart,
                      CommandLineSettings& settings, std::ostream& out) {
  return ReadCommandLineOptions(text, packageCount, samplePart, settings, out) ==
         CommandLineOutcome::kRun;
}

}  // namespace calyra
