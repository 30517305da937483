// Parsing the processor and memory workloads' command lines, strictly, with error texts.
#include "workloads/CommandLine.h"

#include <cstring>
#include <limits>
#include <vector>

#include "workloads/KernelTypes.h"
#include "workloads/Output.h"

namespace calyra::workloads {
namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kMaxGroup = 0xFFFF;  // processor groups are 16-bit
constexpr int kMaxBit = kProcessorsPerGroup - 1;
constexpr int kMinPowerLevel = 50;
constexpr int kMaxPowerLevel = 100;
constexpr int kMaxPercent = 100;
constexpr int kDecimalBase = 10;
// Converts -memsz to bytes in long long for the stride check.
constexpr long long kBytesPerMiB = 1LL << 20;

// The controller writes plain decimal digits: no sign, no blanks, no other base.
bool ParseNumber(const char* text, int min, int max, int& out) {
  // An empty word is no number; leading zeros are accepted, so "0050" reads as 50.
  if (*text == '\0') return false;
  long long value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * kDecimalBase + (*p - '0');
    // Checking against max after every digit keeps value at most max * 10 + 9, which fits in long
    // long for any int max; "101" as a power level fails at its third digit.
    if (value > max) return false;
  }
  // The minimum is checked only once all digits are read, since a prefix can be below it.
  if (value < min) return false;
  out = static_cast<int>(value);
  return true;
}

// The words after the executable name, without empty ones.
class Words {
 public:
  // Starts at 1 to pass over the executable name.
  explicit Words(std::span<const char* const> argv) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
      if (argv[i] != nullptr && argv[i][0] != '\0') words_.push_back(argv[i]);
    }
  }
  bool Done() const { return next_ == words_.size(); }
  bool NextIs(const char* word) const { return !Done() && std::strcmp(words_[next_], word) == 0; }
  // Returns nullptr once every word is used, which callers turn into a "missing" error.
  const char* Take() { return Done() ? nullptr : words_[next_++]; }

 private:
  std::vector<const char*> words_;
  std::size_t next_ = 0;
};

bool TakeToken(Words& words, std::string& error) {
  const char* word = words.Take();
  if (word == nullptr) {
    error = FormatText("missing the %s token", kCommandToken);
    return false;
  }
  if (std::strcmp(word, kCommandToken) != 0) {
    error = FormatText("expected %s as the first argument, found '%s'", kCommandToken, word);
    return false;
  }
  return true;
}

bool TakeNumber(Words& words, const char* name, int min, int max, int& out, std::string& error) {
  const char* word = words.Take();
  if (word == nullptr) {
    error = FormatText("missing %s", name);
    return false;
  }
  if (!ParseNumber(word, min, max, out)) {
    error = FormatText("%s must be a whole number from %d to %d, found '%s'", name, min, max, word);
    return false;
  }
  return true;
}

// Options must come in the table's fixed order; when the next word is not the expected flag it is
// consumed only to be quoted in the error.
bool TakeOption(Words& words, const char* flag, int min, int max, int& out, std::string& error) {
  if (!words.NextIs(flag)) {
    const char* word = words.Take();
    error = word == nullptr ? FormatText("missing %s", flag)
                            : FormatText("expected %s, found '%s'", flag, word);
    return false;
  }
  words.Take();
  // The flag's value goes through the same digit check as a positional number.
  return TakeNumber(words, FormatText("the value of %s", flag).c_str(), min, max, out, error);
}

bool RejectLeftover(Words& words, std::string& error) {
  if (words.Done()) return true;
  error = FormatText("unexpected argument '%s'", words.Take());
  return false;
}

struct CoreField {
  const char* name;
  int CoreArgs::*member;
  int min;
  int max;
};

// The table's order is the positional order of the command line, and every field is required; test
// accepts 1 to 5, bit 0 to 63 and group 0 to 65535.
constexpr CoreField kCoreFields[] = {
    {"mode", &CoreArgs::mode, 0, 1},
    {"package", &CoreArgs::package, 0, kIntMax},
    {"logical-processor index", &CoreArgs::index, 0, kIntMax},
    {"processor count", &CoreArgs::count, 1, kIntMax},
    {"SMT flag", &CoreArgs::smt, 0, 1},
    {"power level", &CoreArgs::powerLevel, kMinPowerLevel, kMaxPowerLevel},
    {"test", &CoreArgs::test, static_cast<int>(CpuTest::kTdp), static_cast<int>(CpuTest::kPmaxApp)},
    {"processor group", &CoreArgs::group, 0, kMaxGroup},
    {"bit", &CoreArgs::bit, 0, kMaxBit},
};

struct MemOption {
  const char* flag;
  int MemArgs::*member;
  int min;
  int max;
};

// Each flag and its value are required, in this order; -stride starts at kLineBytes.
constexpr MemOption kMemOptions[] = {
    {"-cpu", &MemArgs::package, 0, kIntMax},
    {"-core", &MemArgs::core, 0, kIntMax},
    {"-smt", &MemArgs::smt, 0, 1},
    {"-grp0", &MemArgs::group0, 0, kMaxGroup},
    {"-msk0", &MemArgs::bit0, 0, kMaxBit},
    {"-grp1", &MemArgs::group1, 0, kMaxGroup},
    {"-msk1", &MemArgs::bit1, 0, kMaxBit},
    {"-extreme", &MemArgs::extreme, 0, 1},
    {"-bw", &MemArgs::bandwidth, 0, 1},
    {"-bwint", &MemArgs::bandwidthInterval, 0, kIntMax},
    {"-memsz", &MemArgs::blockMiB, 1, kIntMax},
    {"-time", &MemArgs::seconds, 0, kIntMax},
    {"-delay", &MemArgs::delay, 0, kIntMax},
    {"-stride", &MemArgs::stride, static_cast<int>(kLineBytes), kIntMax},
};

struct Keyword {
  const char* word;
  int value;
};

constexpr Keyword kDataWords[] = {{"-d0", static_cast<int>(DataKind::kZeros)},
                                  {"-d1", static_cast<int>(DataKind::kOnes)},
                                  {"-d2", static_cast<int>(DataKind::kRandom)}};
constexpr Keyword kOperationWords[] = {{"-rd", static_cast<int>(MemOperation::kRead)},
                                       {"-wb", static_cast<int>(MemOperation::kWrite)},
                                       {"-rw", static_cast<int>(MemOperation::kReadWrite)}};

// Matches only the next word; the first table entry equal to it is taken and consumed, and the
// returned pointer points into a table of static storage.
const Keyword* TakeKeyword(Words& words, std::span<const Keyword> keywords) {
  for (const Keyword& keyword : keywords) {
    if (words.NextIs(keyword.word)) {
      words.Take();
      return &keyword;
    }
  }
  return nullptr;
}

}  // namespace

bool ParseCoreArgs(std::span<const char* const> argv, CoreArgs& out, std::string& error) {
  Words words(argv);
  // Fields fill a local copy so out is only written when the whole line parses.
  CoreArgs args;
  if (!TakeToken(words, error)) return false;
  for (const CoreField& field : kCoreFields) {
    if (!TakeNumber(words, field.name, field.min, field.max, args.*field.member, error))
      return false;
  }
  if (!RejectLeftover(words, error)) return false;
  out = args;
  return true;
}

bool ParseMemArgs(std::span<const char* const> argv, MemArgs& out, std::string& error) {
  Words words(argv);
  MemArgs args;
  if (!TakeToken(words, error)) return false;
  for (const MemOption& option : kMemOptions) {
    if (!TakeOption(words, option.flag, option.min, option.max, args.*option.member, error))
      return false;
  }
  // The stride checks run after all options because they need both -stride and -memsz.
  if (args.stride % static_cast<int>(kLineBytes) != 0) {
    error =
        FormatText("-stride must be a multiple of %zu bytes, found %d", kLineBytes, args.stride);
    return false;
  }
  // Comparing in long long keeps blockMiB * 2^20 from overflowing int: with -memsz 1 the block is
  // 1048576 bytes, so -stride 2097152 is rejected.
  if (args.stride > args.blockMiB * kBytesPerMiB) {
    error = FormatText("-stride %d is larger than the %d MB block", args.stride, args.blockMiB);
    return false;
  }
  // The data word is optional; without it data keeps the struct's default.
  if (const Keyword* data = TakeKeyword(words, kDataWords))
    args.data = static_cast<DataKind>(data->value);
  const Keyword* operation = TakeKeyword(words, kOperationWords);
  if (operation == nullptr) {
    const char* word = words.Take();
    error = word == nullptr ? std::string("missing the operation (-rd, -wb or -rw)")
                            : FormatText("expected -rd, -wb or -rw, found '%s'", word);
    return false;
  }
  args.operation = static_cast<MemOperation>(operation->value);
  // A read-only or write-only run gets a share of 100 for its side and leaves the other at 0; only
  // -rw reads -rp and -wp, which must then follow in that order.
  switch (args.operation) {
    case MemOperation::kRead:
      args.readPercent = kMaxPercent;
      break;
    case MemOperation::kWrite:
      args.writePercent = kMaxPercent;
      break;
    case MemOperation::kReadWrite:
      if (!TakeOption(words, "-rp", 0, kMaxPercent, args.readPercent, error) ||
          !TakeOption(words, "-wp", 0, kMaxPercent, args.writePercent, error)) {
        return false;
      }
      // -rp 70 -wp 30 passes; -rp 70 -wp 40 is rejected even though each value is in range.
      if (args.readPercent + args.writePercent != kMaxPercent) {
        error =
            FormatText("-rp %d and -wp %d must add up to 100", args.readPercent, args.writePercent);
        return false;
      }
      break;
  }
  // Anything after the last expected word, such as -rp after -rd, ends in an unexpected-argument
  // error.
  if (!RejectLeftover(words, error)) return false;
  out = args;
  return true;
}

const char* CpuTestName(int test) {
  switch (static_cast<CpuTest>(test)) {
    case CpuTest::kTdp:
      return "TDP";
    case CpuTest::kCorePowerLevel:
      return "core power level";
    case CpuTest::kCoreAvx:
      return "core AVX";
    case CpuTest::kPmax:
      return "PMAX";
    case CpuTest::kPmaxApp:
      return "PMAX.App";
  }
  // Reached for numbers outside 1 to 5, which the parser's range for test already rejects.
  return "unknown";
}

}  // namespace calyra::workloads
