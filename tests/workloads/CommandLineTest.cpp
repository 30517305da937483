// Tests of parsing the processor and memory workloads' command lines.
#include "workloads/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace calyra::workloads {
namespace {

// Splits on blanks as the process launcher does: empty words vanish.
std::vector<std::string> Split(const std::string& line) {
  // operator>> skips any run of blanks, so the empty words that MemLine leaves between double
  // spaces never reach the parser.
  std::vector<std::string> words;
  std::istringstream stream(line);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// The pointers borrow from words, which must outlive the returned vector. Both helpers below keep
// words alive across the parse.
std::vector<const char*> ArgvOf(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return argv;
}

bool ParseCore(const std::string& line, CoreArgs& args, std::string& error) {
  const std::vector<std::string> words = Split(line);
  return ParseCoreArgs(ArgvOf(words), args, error);
}

bool ParseMem(const std::string& line, MemArgs& args, std::string& error) {
  const std::vector<std::string> words = Split(line);
  return ParseMemArgs(ArgvOf(words), args, error);
}

// The memory command line exactly as the controller formats it, empty words included.
std::string MemLine(const std::string& middle, const char* data, const char* operation,
                    const char* readShare, const char* writeShare, int stride = 64) {
  // 512 bytes holds every line built here. snprintf would cut a longer one short.
  char line[512];
  // An empty data, operation or share string still leaves its surrounding blanks, so a line with
  // both shares empty ends in two blanks.
  std::snprintf(
      line, sizeof(line),
      "memwl.exe ZXQ_KORA_CLY -cpu 1 -core 5 -smt 1 -grp0 1 -msk0 10 -grp1 1 -msk1 11 %s -time 0 "
      "-delay 120 -stride %d %s %s %s %s",
      middle.c_str(), stride, data, operation, readShare, writeShare);
  return line;
}

// These are the four options between the affinity masks and -time, all valid, and most memory
// cases reuse them.
const std::string kMiddle = "-extreme 0 -bw 1 -bwint 5 -memsz 256";

TEST(CoreCommandLine, ParsesEveryField) {
  CoreArgs args;
  std::string error;
  // The positional fields after the token are mode, package, index, count, SMT flag, power level,
  // test, group and bit.
  ASSERT_TRUE(ParseCore("corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 2 0 40", args, error)) << error;
  EXPECT_EQ(args.mode, 0);
  EXPECT_EQ(args.package, 1);
  EXPECT_EQ(args.index, 4);
  EXPECT_EQ(args.count, 18);
  EXPECT_EQ(args.smt, 1);
  EXPECT_EQ(args.powerLevel, 70);
  EXPECT_EQ(args.test, 2);
  EXPECT_EQ(args.group, 0);
  EXPECT_EQ(args.bit, 40);

  ASSERT_TRUE(ParseCore("corewl2.exe ZXQ_KORA_CLY 1 3 35 18 1 100 4 2 63", args, error)) << error;
  EXPECT_EQ(args.mode, 1);
  EXPECT_EQ(args.package, 3);
  EXPECT_EQ(args.index, 35);
  EXPECT_EQ(args.test, 4);
  EXPECT_EQ(args.group, 2);
  EXPECT_EQ(args.bit, 63);
}

// The array goes straight to ParseCoreArgs without Split, so the parser itself must drop the empty
// strings, including the trailing one.
TEST(CoreCommandLine, SkipsEmptyArguments) {
  const char* argv[] = {"corewl1.exe", "",  "ZXQ_KORA_CLY", "0", "",  "1",  "4",
                        "18",          "1", "70",           "2", "0", "40", ""};
  CoreArgs args;
  std::string error;
  ASSERT_TRUE(ParseCoreArgs(argv, args, error)) << error;
  EXPECT_EQ(args.package, 1);
  EXPECT_EQ(args.bit, 40);
}

TEST(CoreCommandLine, RejectsMalformedLinesWithOneLineReason) {
  struct Case {
    const char* line;
    const char* reason;
  };
  // Ranges are mode 0 to 1, power level 50 to 100, test 1 to 5 and bit 0 to 63. A sign, a hex
  // prefix, a trailing letter or a 20-digit number is rejected naming its field. A short or long
  // line names the missing or extra word.
  const Case cases[] = {
      {"corewl1.exe", "missing the ZXQ_KORA_CLY token"},
      {"corewl1.exe ZXQ_KORA_CLX 0 1 4 18 1 70 2 0 40", "expected ZXQ_KORA_CLY"},
      {"corewl1.exe 0 1 4 18 1 70 2 0 40", "expected ZXQ_KORA_CLY"},
      {"corewl1.exe ZXQ_KORA_CLY 2 1 4 18 1 70 2 0 40",
       "mode must be a whole number from 0 to 1, found '2'"},
      {"corewl1.exe ZXQ_KORA_CLY 0 -1 4 18 1 70 2 0 40", "package"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4x 18 1 70 2 0 40", "logical-processor index"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 0 1 70 2 0 40", "processor count"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 2 70 2 0 40", "SMT flag"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 49 2 0 40",
       "power level must be a whole number from 50 to 100"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 101 2 0 40", "power level"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 0 0 40", "test must be a whole number from 1 to 5"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 6 0 40", "test"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 2 65536 40", "processor group"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 2 0 64", "bit must be a whole number from 0 to 63"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 2 0 +4", "bit"},
      {"corewl1.exe ZXQ_KORA_CLY 0 99999999999999999999 4 18 1 70 2 0 40", "package"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 2 0x10 40", "processor group"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 2 0", "missing bit"},
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 2 0 40 7", "unexpected argument '7'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CoreArgs args;
    std::string error;
    EXPECT_FALSE(ParseCore(c.line, args, error));
    // Only a substring must match, so a message may add context around the field name.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // The reason must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(MemCommandLine, ParsesEveryOptionOfAReadWriteLine) {
  MemArgs args;
  std::string error;
  // -d2 selects random data, and -rw requires -rp then -wp, which must add up to 100.
  ASSERT_TRUE(ParseMem(MemLine(kMiddle, "-d2", "-rw", "-rp 30", "-wp 70"), args, error)) << error;
  EXPECT_EQ(args.package, 1);
  EXPECT_EQ(args.core, 5);
  EXPECT_EQ(args.smt, 1);
  EXPECT_EQ(args.group0, 1);
  EXPECT_EQ(args.bit0, 10);
  EXPECT_EQ(args.group1, 1);
  EXPECT_EQ(args.bit1, 11);
  EXPECT_EQ(args.extreme, 0);
  EXPECT_EQ(args.bandwidth, 1);
  EXPECT_EQ(args.bandwidthInterval, 5);
  EXPECT_EQ(args.blockMiB, 256);
  EXPECT_EQ(args.seconds, 0);
  EXPECT_EQ(args.delay, 120);
  EXPECT_EQ(args.stride, 64);
  EXPECT_EQ(args.data, DataKind::kRandom);
  EXPECT_EQ(args.operation, MemOperation::kReadWrite);
  EXPECT_EQ(args.readPercent, 30);
  EXPECT_EQ(args.writePercent, 70);
}

TEST(MemCommandLine, EmptyWordsLeaveOptionalPartsOut) {
  // The data flag is optional and defaults to random data. -rd gives a 100 percent read share and
  // -wb gives 0.
  struct Case {
    const char* data;
    const char* operation;
    DataKind kind;
    MemOperation expected;
    int readPercent;
  };
  const Case cases[] = {
      {"-d0", "-rd", DataKind::kZeros, MemOperation::kRead, 100},
      {"-d1", "-wb", DataKind::kOnes, MemOperation::kWrite, 0},
      {"", "-rd", DataKind::kRandom, MemOperation::kRead, 100},
      {"", "-wb", DataKind::kRandom, MemOperation::kWrite, 0},
  };
  for (const Case& c : cases) {
    const std::string line = MemLine(kMiddle, c.data, c.operation, "", "");
    SCOPED_TRACE(line);
    // Confirms that MemLine produced the trailing empty words the parser must tolerate.
    ASSERT_EQ(line.substr(line.size() - 2), "  ");  // the controller's line ends in two blanks
    MemArgs args;
    std::string error;
    ASSERT_TRUE(ParseMem(line, args, error)) << error;
    EXPECT_EQ(args.data, c.kind);
    EXPECT_EQ(args.operation, c.expected);
    EXPECT_EQ(args.readPercent, c.readPercent);
    // The read and write shares add up to 100 even when the line carries neither.
    EXPECT_EQ(args.readPercent + args.writePercent, 100);
  }
}

TEST(MemCommandLine, AcceptsATimeLimitAndWideStride) {
  MemArgs args;
  std::string error;
  // This line has no data flag. A stride of 1048576 equals the 1 MiB block from -memsz 1 and is
  // accepted, while 2 << 20 against the same block is rejected below.
  const std::string line =
      "memwl.exe ZXQ_KORA_CLY -cpu 0 -core 0 -smt 0 -grp0 0 -msk0 0 -grp1 0 -msk1 0 -extreme 1 -bw "
      "0 -bwint 0 "
      "-memsz 1 -time 30 -delay 0 -stride 1048576 -wb";
  ASSERT_TRUE(ParseMem(line, args, error)) << error;
  EXPECT_EQ(args.seconds, 30);
  EXPECT_EQ(args.extreme, 1);
  EXPECT_EQ(args.stride, 1048576);
}

TEST(MemCommandLine, RejectsMalformedLinesWithOneLineReason) {
  struct Case {
    std::string line;
    const char* reason;
  };
  // Options must come in a fixed order. The stride must be at least 64 and a multiple of 64, so 32
  // and 96 fail. -d3 is not a data flag, so the parser reports it where it expects the operation.
  // -rp and -wp are allowed only after -rw.
  const Case cases[] = {
      {"memwl.exe", "missing the ZXQ_KORA_CLY token"},
      {"memwl.exe ZXQ_KORA_CLY", "missing -cpu"},
      {"memwl.exe ZXQ_KORA_CLY -core 5 -cpu 1", "expected -cpu, found '-core'"},
      {"memwl.exe ZXQ_KORA_CLY -cpu", "missing the value of -cpu"},
      {MemLine("-extreme 2 -bw 1 -bwint 5 -memsz 256", "-d2", "-rd", "", ""), "-extreme must be"},
      {MemLine("-extreme 0 -bw 2 -bwint 5 -memsz 256", "-d2", "-rd", "", ""), "-bw must be"},
      {MemLine("-extreme 0 -bw 1 -bwint -5 -memsz 256", "-d2", "-rd", "", ""), "-bwint must be"},
      {MemLine("-extreme 0 -bw 1 -bwint 5 -memsz 0", "-d2", "-rd", "", ""), "-memsz must be"},
      {MemLine("-extreme 0 -bw 1 -bwint 5 -memsz many", "-d2", "-rd", "", ""), "-memsz must be"},
      {MemLine(kMiddle, "-d2", "-rd", "", "", 32), "-stride must be a whole number from 64"},
      {MemLine(kMiddle, "-d2", "-rd", "", "", 96), "multiple of 64"},
      {MemLine("-extreme 0 -bw 1 -bwint 5 -memsz 1", "-d2", "-rd", "", "", 2 << 20),
       "larger than the 1 MB block"},
      {MemLine(kMiddle, "-d3", "-rd", "", ""), "expected -rd, -wb or -rw, found '-d3'"},
      {MemLine(kMiddle, "-d2", "", "", ""), "missing the operation"},
      {MemLine(kMiddle, "-d2", "-rd", "-rp 30", "-wp 70"), "unexpected argument '-rp'"},
      {MemLine(kMiddle, "-d2", "-rd -wb", "", ""), "unexpected argument '-wb'"},
      {MemLine(kMiddle, "-d2", "-rw", "", ""), "missing -rp"},
      {MemLine(kMiddle, "-d2", "-rw", "-wp 70", "-rp 30"), "expected -rp, found '-wp'"},
      {MemLine(kMiddle, "-d2", "-rw", "-rp 30", ""), "missing -wp"},
      {MemLine(kMiddle, "-d2", "-rw", "-rp 101", "-wp 0"), "-rp must be"},
      {MemLine(kMiddle, "-d2", "-rw", "-rp 30", "-wp 60"), "must add up to 100"},
      {MemLine(kMiddle, "-d2", "-rw", "-rp 30", "-wp 70 junk"), "unexpected argument 'junk'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemArgs args;
    std::string error;
    EXPECT_FALSE(ParseMem(c.line, args, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace calyra::workloads
