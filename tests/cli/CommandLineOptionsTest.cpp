// Tests of the console tool's option parser: masks, values, refusals and outcomes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLineOptions.h"
#include "orchestration/TestConfiguration.h"

namespace calyra {
namespace {

// The default for every package mask and per-package mask, as
// CAloneRunsTheDefaultsEvenOverAnEarlierParse shows.
constexpr uint64_t kAllOnes = ~uint64_t{0};
constexpr uint32_t kTwoPackages = 2;
constexpr uint32_t kOnePackage = 1;

using Outcome = CommandLineOutcome;

struct Parsed {
  Outcome outcome;
  std::string printed;
  CommandLineSettings settings;
};

// Reads the text form of the command line into fresh default settings and keeps what it printed.
Parsed Parse(const std::string& text, uint32_t packageCount = kTwoPackages,
             bool samplePart = false) {
  Parsed parsed;
  std::ostringstream out;
  parsed.outcome = ReadCommandLineOptions(text, packageCount, samplePart, parsed.settings, out);
  parsed.printed = out.str();
  return parsed;
}

std::string Repeated(const std::string& piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

struct Case {
  std::string text;
  Outcome outcome;
  std::string printed;
  uint32_t packageCount = kTwoPackages;
  bool samplePart = false;
};

// Each case is read twice. ReadCommandLineOptions gives the outcome and the printed text, then
// ParseCommandLine into new settings must return true exactly when that outcome is kRun. Its
// printed text is not checked.
void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.text, c.packageCount, c.samplePart);
    // The label is cut at 80 characters so the overlong cases stay readable in a failure message.
    const std::string label = "command line \"" + c.text.substr(0, 80) + "\"";
    EXPECT_EQ(parsed.outcome, c.outcome) << label;
    EXPECT_EQ(parsed.printed, c.printed) << label;
    CommandLineSettings settings;
    std::ostringstream out;
    EXPECT_EQ(ParseCommandLine(c.text, c.packageCount, c.samplePart, settings, out),
              c.outcome == Outcome::kRun)
        << label;
  }
}

TEST(CommandLineOptions, SplittingAndTheCommandLineModeCheck) {
  CheckCases({
      {"-c", Outcome::kRun, ""},
      {"foo", Outcome::kInvalid, "Error: Invalid parameters.\n"},
      {"", Outcome::kInvalid, "Error: Invalid parameters.\n"},
      {"-ct 1", Outcome::kInvalid, "You must specify -c to run in command line mode.\n"},
      // Text before the first option start is ignored; position 1 starts an option on its own.
      {"x-c", Outcome::kRun, ""},
      {"foo -c", Outcome::kRun, ""},
      {"-c  -t 5 and more words", Outcome::kRun, ""},
      // Option names are case-sensitive and exact.
      {"-C", Outcome::kInvalid, "Error: Invalid option specified 'C'.\n"},
      {"-c -cpux 1", Outcome::kInvalid, "Error: Invalid option specified 'cpux'.\n"},
      {"--c", Outcome::kInvalid, "Error: Invalid option specified ''.\n"},
      {"-c -", Outcome::kInvalid, "Error: Invalid option specified ''.\n"},
      // "-5" starts an option of its own, so -t has no value and reading stops there.
      {"-c -t -5", Outcome::kInvalid, "Error: Invalid option -t.\n"},
  });
}

// A missing value gives "Invalid option -name". A number out of range gives a message that names
// the option and the value as written. The cases show -ct taking 0 and 5 but not 7, -mt 0 to 3,
// -mr and -md up to 2, and -loglvl only 1 and 2.
TEST(CommandLineOptions, MissingAndBadValues) {
  CheckCases({
      {"-c -cpu", Outcome::kInvalid, "Error: Invalid option -cpu.\n"},
      {"-c -mem", Outcome::kInvalid, "Error: Invalid option -mem.\n"},
      {"-c -cpu 0x3 -mem 1", Outcome::kRun, ""},
      {"-c -cp", Outcome::kInvalid, "Error: Invalid option -cp.\n"},
      {"-c -mp", Outcome::kInvalid, "Error: nvalid option -mp.\n"},
      {"-c -ct", Outcome::kInvalid, "Error: Invalid option -ct.\n"},
      {"-c -mt", Outcome::kInvalid, "Error: Invalid option -mt.\n"},
      {"-c -mr", Outcome::kInvalid, "Error: Invalid option -mr.\n"},
      {"-c -md", Outcome::kInvalid, "Error: Invalid option -md.\n"},
      {"-c -t", Outcome::kInvalid, "Error: Invalid option -t.\n"},
      {"-c -log", Outcome::kInvalid, "Error: Invalid option -log.\n"},
      {"-c -loglvl", Outcome::kInvalid, "Error: Invalid option -loglvl.\n"},
      {"-c -ct 7", Outcome::kInvalid, "Error: Invalid CPU test number '-ct 7' specified.\n"},
      {"-c -ct 5 -mt 3 -mr 2 -md 2 -loglvl 2", Outcome::kRun, ""},
      {"-c -ct 0 -mt 0 -mr 0 -md 0 -loglvl 1", Outcome::kRun, ""},
      {"-c -mt 4", Outcome::kInvalid, "Error: Invalid MEM test number '-mt 4' specified.\n"},
      {"-c -mr 3", Outcome::kInvalid, "Error: Invalid MEM read/write type '-mr 3' specified.\n"},
      {"-c -md 3", Outcome::kInvalid, "Error: Invalid MEM data type '-md 3' specified.\n"},
      {"-c -loglvl 3", Outcome::kInvalid,
       "Error: Invalid log level number '-loglvl 3' specified.\n"},
      {"-c -loglvl 0", Outcome::kInvalid,
       "Error: Invalid log level number '-loglvl 0' specified.\n"},
      // A tab is no blank, so this "-" belongs to the value: negative numbers are refused.
      {"-c -ct \t-1", Outcome::kInvalid, "Error: Invalid CPU test number '-ct -1' specified.\n"},
  });
}

// The bracketed index must be below both the package count and four. With one package, [1] is out
// of range. With four packages, [3] runs, but [4] is an unknown option even with eight. A missing
// value and a leading zero in the index are refused as well.
TEST(CommandLineOptions, CoreMasksExistForFourPackagesAndTheMachinesOwn) {
  CheckCases({
      {"-c -cpucore[1] 0xF", Outcome::kInvalid,
       "Error: Invalid option -cpucore[#] (max. cpu# is 0);n", kOnePackage},
      {"-c -memcore[2] F", Outcome::kInvalid,
       "Error: Invalid option -memcore[#] (max. cpu# is 1);n"},
      {"-c -cpucore[1]", Outcome::kInvalid, "Error: Invalid option -cpucore[#] (max. cpu# is 1);n"},
      {"-c -memcore[0]", Outcome::kInvalid, "Error: Invalid option -memcore[#] (max. cpu# is 1);n"},
      {"-c -cpucore[3] 1 -memcore[3] 1", Outcome::kRun, "", 4},
      {"-c -cpucore[4] 1", Outcome::kInvalid, "Error: Invalid option specified 'cpucore[4]'.\n", 8},
      {"-c -memcore[01] 1", Outcome::kInvalid, "Error: Invalid option specified 'memcore[01]'.\n"},
  });
}

// A bad power level is printed and stored, and reading goes on, so later errors are printed too. A
// missing value still stops at once. The cases show 95 and 50 accepted, while 85 for -cp and 95
// for -mp are refused.
TEST(CommandLineOptions, PowerLevelErrorsLetLaterOptionsBeRead) {
  CheckCases({
      {"-c -cp 95 -mp 50", Outcome::kRun, ""},
      {"-ct 2 -cp 85 -c", Outcome::kInvalid,
       "Error: Invalid core power level '-cp 85' specified.\n"},
      {"-c -cp 85 -mp 95", Outcome::kInvalid,
       "Error: Invalid core power level '-cp 85' specified.\n"
       "Error: Invalid memory power level '-mp 95' specified.\n"},
      {"-c -cp 85 -ct 9 -mp 95", Outcome::kInvalid,
       "Error: Invalid core power level '-cp 85' specified.\n"
       "Error: Invalid CPU test number '-ct 9' specified.\n"},
      // A missing value still ends the reading.
      {"-c -cp -mp 95", Outcome::kInvalid, "Error: Invalid option -cp.\n"},
      // No "-c" message once an error is printed.
      {"-cp 85", Outcome::kInvalid, "Error: Invalid core power level '-cp 85' specified.\n"},
  });
}

// The same command line is refused unless the part is a sample part; only then is nearTdp set.
TEST(CommandLineOptions, NearTdpOnlyOnASamplePart) {
  CheckCases({
      {"-c -en", Outcome::kInvalid, "Error: Invalid option -en.\n"},
      {"-c -en", Outcome::kRun, "", kTwoPackages, true},
  });
  EXPECT_TRUE(Parse("-c -en", kTwoPackages, true).settings.nearTdp);
}

// -h wins over errors that come after it, such as -foo, but not over one printed before it.
TEST(CommandLineOptions, HelpAsksForTheUsageUnlessAnErrorCameFirst) {
  CheckCases({
      {"-h", Outcome::kUsageRequested, ""},
      {"-help", Outcome::kUsageRequested, ""},
      {"-c -h -foo", Outcome::kUsageRequested, ""},
      {"-cp 85 -h", Outcome::kInvalid, "Error: Invalid core power level '-cp 85' specified.\n"},
      {"-foo -h", Outcome::kInvalid, "Error: Invalid option specified 'foo'.\n"},
  });
}

// The path is printed as soon as it is read, so it comes before any later error.
TEST(CommandLineOptions, LogPathIsPrintedBack) {
  CheckCases({
      {"-c -log /var/log/calyra/", Outcome::kRun, "/var/log/calyra/\n"},
      {"-log /tmp/x -ct 9 -log /tmp/y", Outcome::kInvalid,
       "/tmp/x\nError: Invalid CPU test number '-ct 9' specified.\n"},
  });
}

// The endpoint's address is checked with the options, so a bad one stops before anything runs;
// the reasons come from the address parser, whose own tests cover every case.
TEST(CommandLineOptions, MetricsAddressIsCheckedAndKeptAsWritten) {
  // Only the parser's messages are pinned here, along with whether the address is accepted or not.
  CheckCases({
      {"-c -metrics 9464", Outcome::kRun, ""},
      {"-c -metrics 0.0.0.0:9464 -t 5", Outcome::kRun, ""},
      {"-c -metrics", Outcome::kInvalid,
       "Error: Invalid option -metrics: no [address:]port given.\n"},
      {"-c -metrics 70000", Outcome::kInvalid,
       "Error: Invalid option -metrics: port 70000 is out of range 1-65535.\n"},
  });
  // The address is stored as written, not normalised.
  EXPECT_EQ(Parse("-c -metrics 10.0.0.7:9100").settings.metricsAddress, "10.0.0.7:9100");
  EXPECT_EQ(Parse("-c").settings.metricsAddress, "") << "no endpoint unless asked";
}

// The report is written beside the logs, so it needs them.
TEST(CommandLineOptions, ReportNeedsALogPath) {
  // -report takes no value. A word after it makes the option text "report now", which no option
  // matches, so the error names 'report'.
  CheckCases({
      {"-c -report -log /tmp/", Outcome::kRun, "/tmp/\n"},
      {"-c -report", Outcome::kInvalid,
       "Error: Invalid option -report: the report is written beside the logs; give -log too.\n"},
      {"-c -log /tmp/ -report now", Outcome::kInvalid,
       "/tmp/\nError: Invalid option specified 'report'.\n"},
  });
  EXPECT_TRUE(Parse("-c -log /tmp/ -report").settings.report);
  EXPECT_FALSE(Parse("-c -log /tmp/").settings.report);
}

// A "-" inside a word used to end the whole parse with every default and no -c check.
TEST(CommandLineOptions, DashInsideAValueBelongsToTheValue) {
  // The dashes inside the path stay part of the value, and the options after it are still read.
  const Parsed withMode = Parse("-c -log /tmp/my-logs/run-1_ -t 30 -mt 3");
  EXPECT_EQ(withMode.outcome, Outcome::kRun);
  EXPECT_EQ(withMode.printed, "/tmp/my-logs/run-1_\n");
  EXPECT_EQ(withMode.settings.logPath, "/tmp/my-logs/run-1_");
  EXPECT_EQ(withMode.settings.runTimeSec, 30);
  EXPECT_EQ(withMode.settings.memTest, mem_test::kReadWrite);

  // Even without -c, the path is printed before the mode message.
  const Parsed withoutMode = Parse("-t 30 -log /tmp/my-logs/");
  EXPECT_EQ(withoutMode.outcome, Outcome::kInvalid);
  EXPECT_EQ(withoutMode.printed,
            "/tmp/my-logs/\nYou must specify -c to run in command line mode.\n");

  // "5-3" is not a number, so -t is refused.
  EXPECT_EQ(Parse("-c -t 5-3").printed, "Error: Invalid option -t.\n");
}

TEST(CommandLineOptions, OverlongInputIsRefusedNotCut) {
  // The limits the cases below work against: 20 options, 259 characters of option text and 254
  // characters of log path.
  const size_t maxOptions = 20;
  const size_t maxOptionChars = 259;
  const size_t maxLogPathChars = 254;
  const std::string cpuPrefix = "-c -cpu ";  // the option itself is "cpu " and its value
  // "cpu " is 4 characters and the mask is 254 zeros and an F, so the option text is exactly 259
  // characters. One more zero makes 260, which is refused.
  const std::string fittingMask = Repeated("0", maxOptionChars - 4 - 1) + "F";
  // A slash and 253 p's make a path of exactly 254 characters.
  const std::string fittingPath = "/" + Repeated("p", maxLogPathChars - 1);
  CheckCases({
      {Repeated("-c ", maxOptions), Outcome::kRun, ""},
      {Repeated("-c ", maxOptions + 1), Outcome::kInvalid, "Error: Too many options specified.\n"},
      {"-c -cp 85 " + Repeated("-c ", maxOptions), Outcome::kInvalid,
       "Error: Too many options specified.\n"},
      {cpuPrefix + fittingMask, Outcome::kRun, ""},
      {cpuPrefix + "0" + fittingMask, Outcome::kInvalid, "Error: Option too long 'cpu'.\n"},
      {"-c -" + Repeated("x", maxOptionChars + 1), Outcome::kInvalid,
       "Error: Option too long '" + Repeated("x", maxOptionChars + 1) + "'.\n"},
      {"-c -log " + fittingPath, Outcome::kRun, fittingPath + "\n"},
      {"-c -log " + fittingPath + "q", Outcome::kInvalid, "Error: Invalid option -log.\n"},
      {"-c -log " + fittingPath + Repeated("q", 10), Outcome::kInvalid,
       "Error: Invalid option -log.\n"},
      {"-c -log /tmp/a " + Repeated("q", maxOptionChars), Outcome::kInvalid,
       "Error: Option too long 'log'.\n"},
  });
  // The leading zeros do not change the mask's value.
  EXPECT_EQ(Parse(cpuPrefix + fittingMask).settings.cpuPackageMask, 0xFu);
}

TEST(CommandLineOptions, CAloneRunsTheDefaultsEvenOverAnEarlierParse) {
  // The first parse changes almost every setting. Parsing "-c" for three packages into the same
  // settings puts each one back to its default, and sizes the per-package masks to three.
  Parsed first =
      Parse("-c -cpu 1 -ct 3 -mt 1 -t 60 -log /tmp/a -loglvl 2 -cpucore[0] 3", kTwoPackages);
  ASSERT_EQ(first.outcome, Outcome::kRun);
  std::ostringstream out;
  ASSERT_TRUE(ParseCommandLine("-c", 3, false, first.settings, out));
  const CommandLineSettings& settings = first.settings;
  EXPECT_TRUE(settings.commandLineMode);
  EXPECT_EQ(settings.cpuPackageMask, kAllOnes);
  EXPECT_EQ(settings.memPackageMask, kAllOnes);
  EXPECT_EQ(settings.runTimeSec, 0);
  EXPECT_EQ(settings.corePowerLevel, 100u);
  EXPECT_EQ(settings.memPowerLevel, 100u);
  EXPECT_EQ(settings.cpuTest, cpu_test::kTdp);
  EXPECT_EQ(settings.memTest, mem_test::kNone);
  EXPECT_EQ(settings.memReadWriteType, 2u);
  EXPECT_EQ(settings.memDataType, 2u);
  EXPECT_FALSE(settings.nearTdp);
  EXPECT_EQ(settings.logPath, "");
  EXPECT_EQ(settings.logLevel, 1u);
  EXPECT_EQ(settings.cpuThreadMasks, std::vector<uint64_t>(3, kAllOnes));
  EXPECT_EQ(settings.memCoreMasks, std::vector<uint64_t>(3, kAllOnes));
}

TEST(CommandLineOptions, EveryOptionReachesItsSetting) {
  // The masks are read as hex with or without "0x" and with either case of X, and "+3600" is
  // accepted. The word after the log path is dropped, like the trailing words in
  // SplittingAndTheCommandLineModeCheck.
  const Parsed parsed = Parse(
      "-c -cpu 0x5 -mem a -cpucore[1] 0XfF -memcore[0] 3 -cp 95 -mp 50 -ct 5 -mt 3 -mr 0 "
      "-md 1 -t +3600 -loglvl 2 -en -log /tmp/calyra/cli- extra",
      kTwoPackages, true);
  ASSERT_EQ(parsed.outcome, Outcome::kRun) << parsed.printed;
  const CommandLineSettings& settings = parsed.settings;
  EXPECT_EQ(settings.cpuPackageMask, 0x5u);
  EXPECT_EQ(settings.memPackageMask, 0xAu);
  // -cpucore[1] sets only the second package's entry and -memcore[0] only the first; the others
  // stay all ones.
  EXPECT_EQ(settings.cpuThreadMasks, (std::vector<uint64_t>{kAllOnes, 0xFF}));
  EXPECT_EQ(settings.memCoreMasks, (std::vector<uint64_t>{0x3, kAllOnes}));
  EXPECT_EQ(settings.corePowerLevel, 95u);
  EXPECT_EQ(settings.memPowerLevel, 50u);
  EXPECT_EQ(settings.cpuTest, cpu_test::kPmaxApp);
  EXPECT_EQ(settings.memTest, mem_test::kReadWrite);
  EXPECT_EQ(settings.memReadWriteType, 0u);
  EXPECT_EQ(settings.memDataType, 1u);
  EXPECT_EQ(settings.runTimeSec, 3600);
  EXPECT_EQ(settings.logLevel, 2u);
  EXPECT_TRUE(settings.nearTdp);
  EXPECT_EQ(settings.logPath, "/tmp/calyra/cli-");
}

TEST(CommandLineOptions, BadPowerLevelsAreStored) {
  // Out-of-range power levels are still stored, and -ct 2 still selects its test, even though the
  // outcome is kInvalid.
  const Parsed parsed = Parse("-c -cp 85 -mp 95 -ct 2");
  EXPECT_EQ(parsed.outcome, Outcome::kInvalid);
  EXPECT_EQ(parsed.settings.corePowerLevel, 85u);
  EXPECT_EQ(parsed.settings.memPowerLevel, 95u);
  EXPECT_EQ(parsed.settings.cpuTest, cpu_test::kCorePowerLevel);
}

// A value that is not a number, or does not fit, used to be read as some other number: -t abc
// ran for ever, -ct abc ran nothing, -cpu 0x selected no package.
TEST(CommandLineOptions, ValuesThatAreNoNumberOrDoNotFitAreRefused) {
  // Each value that is not a whole number of the right base, or that overflows its type, is
  // refused: 99999999999 for -t, 4294967396 for -mp (over 32 bits) and seventeen hex digits for
  // -cpu. A bad per-package mask gives the index range message.
  CheckCases({
      {"-c -t abc", Outcome::kInvalid, "Error: Invalid option -t.\n"},
      {"-c -t 99999999999", Outcome::kInvalid, "Error: Invalid option -t.\n"},
      {"-c -t 10s", Outcome::kInvalid, "Error: Invalid option -t.\n"},
      {"-c -ct abc", Outcome::kInvalid, "Error: Invalid option -ct.\n"},
      {"-c -mt 99999999999", Outcome::kInvalid, "Error: Invalid option -mt.\n"},
      {"-c -mr 1x", Outcome::kInvalid, "Error: Invalid option -mr.\n"},
      {"-c -md +", Outcome::kInvalid, "Error: Invalid option -md.\n"},
      {"-c -loglvl two", Outcome::kInvalid, "Error: Invalid option -loglvl.\n"},
      {"-c -cpu 0x", Outcome::kInvalid, "Error: Invalid option -cpu.\n"},
      {"-c -mem 0x1g", Outcome::kInvalid, "Error: Invalid option -mem.\n"},
      {"-c -cpu 10000000000000000", Outcome::kInvalid, "Error: Invalid option -cpu.\n"},
      {"-c -cpucore[0] z", Outcome::kInvalid,
       "Error: Invalid option -cpucore[#] (max. cpu# is 1);n"},
      {"-c -memcore[1] 0x", Outcome::kInvalid,
       "Error: Invalid option -memcore[#] (max. cpu# is 1);n"},
      // A power level that is no number cannot be kept, so it ends the reading.
      {"-c -cp abc -mp 95", Outcome::kInvalid, "Error: Invalid option -cp.\n"},
      {"-c -mp 4294967396", Outcome::kInvalid, "Error: nvalid option -mp.\n"},
      // The largest values that fit are still numbers.
      {"-c -t 2147483647 -cpu 0xFFFFFFFFFFFFFFFF", Outcome::kRun, ""},
  });
}

// The shell has split the words already: an argument holding a blank stays one word.
TEST(CommandLineOptions, EachArgumentIsOneWord) {
  // The word-list form: each element is one word, whatever blanks it holds.
  CommandLineSettings settings;
  std::ostringstream out;
  ASSERT_EQ(
      ReadCommandLineOptions(std::vector<std::string>{"-c", "-log", "/tmp/my logs/", "-t", "5"},
                             kTwoPackages, false, settings, out),
      Outcome::kRun)
      << out.str();
  EXPECT_EQ(settings.logPath, "/tmp/my logs/");
  EXPECT_EQ(out.str(), "/tmp/my logs/\n");
  EXPECT_EQ(settings.runTimeSec, 5);

  struct Case {
    std::vector<std::string> arguments;
    Outcome outcome;
    std::string printed;
  };
  // "-c -t 5" given as one word becomes the option text 'c -t 5', which matches nothing. Empty
  // words are skipped, but an empty value for -log is refused. No words at all gives "Invalid
  // parameters".
  const Case cases[] = {
      // A "-" after a blank inside an argument starts no option.
      {{"-c", "-log", "/tmp/a -b/"}, Outcome::kRun, "/tmp/a -b/\n"},
      {{"-c", "-log", "/tmp/a", "-b"},
       Outcome::kInvalid,
       "/tmp/a\nError: Invalid option specified 'b'.\n"},
      // A number with a blank in it is no number.
      {{"-c", "-t", "5 6"}, Outcome::kInvalid, "Error: Invalid option -t.\n"},
      {{"-c -t 5"}, Outcome::kInvalid, "Error: Invalid option specified 'c -t 5'.\n"},
      // Empty arguments are no words, as blanks around words were none.
      {{"", "-c", "", "-t", "", "7"}, Outcome::kRun, ""},
      {{"-c", "-log", ""}, Outcome::kInvalid, "Error: Invalid option -log.\n"},
      {{"x-c"}, Outcome::kRun, ""},
      {{}, Outcome::kInvalid, "Error: Invalid parameters.\n"},
  };
  for (const Case& c : cases) {
    CommandLineSettings each;
    std::ostringstream printed;
    EXPECT_EQ(ReadCommandLineOptions(c.arguments, kTwoPackages, false, each, printed), c.outcome)
        << printed.str();
    EXPECT_EQ(printed.str(), c.printed);
  }
  // Without blanks inside arguments both forms read the same.
  CommandLineSettings fromArguments;
  CommandLineSettings fromText;
  std::ostringstream ignored;
  // Both forms read the same when no argument holds a blank, including a trailing dash in the
  // path.
  ReadCommandLineOptions(std::vector<std::string>{"-c", "-t", "7", "-log", "/tmp/x-"}, kTwoPackages,
                         false, fromArguments, ignored);
  ReadCommandLineOptions("-c -t 7 -log /tmp/x-", kTwoPackages, false, fromText, ignored);
  EXPECT_EQ(fromArguments.runTimeSec, 7);
  EXPECT_EQ(fromArguments.runTimeSec, fromText.runTimeSec);
  EXPECT_EQ(fromArguments.logPath, fromText.logPath);
}

}  // namespace
}  // namespace calyra
