// The report command: its arguments, its one-line errors, and that it touches no hardware.
#include "app/ReportCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/ProgramRun.h"

namespace calyra {
namespace {

// One command line, the exit status it must give, and the exact text it must print to the stream.
struct CommandCase {
  std::vector<std::string> arguments;
  int status;
  std::string printed;
};

TEST(ReportCommand, ArgumentsReachTheWriterAndErrorsAreOneLine) {
  std::vector<ReportRequest> requests;
  // The fake writer records every request it receives and fails only for bad.csv. It reports
  // beside.html when no -o is given, so the printed Report line shows which path reached the
  // command.
  const ReportWriter writer = [&requests](const ReportRequest& request, std::string& written,
                                          std::string& error) {
    requests.push_back(request);
    if (request.files.front() == "bad.csv") {
      error = "bad.csv: not a CPU or memory log of calyra -c";
      return false;
    }
    written = request.output.empty() ? "beside.html" : request.output;
    return true;
  };
  // Every refusal exits with 2. A writer error is printed after "Error: -report: " with a period
  // added. Only the first three cases pass the argument checks and reach the writer.
  const std::vector<CommandCase> cases = {
      {{"-report", "a.csv", "b.csv"}, 0, "Report: beside.html\n"},
      {{"-report", "a.csv", "-o", "out.html"}, 0, "Report: out.html\n"},
      {{"-report", "bad.csv"},
       2,
       "Error: -report: bad.csv: not a CPU or memory log of calyra -c.\n"},
      {{"-report"},
       2,
       "Error: -report: give a CPU log, a memory log or both: calyra -report FILE... [-o FILE].\n"},
      {{"-report", "-o", "out.html"},
       2,
       "Error: -report: give a CPU log, a memory log or both: calyra -report FILE... [-o FILE].\n"},
      {{"-report", "a.csv", "-o"}, 2, "Error: -report: -o takes one report file, once.\n"},
      {{"-report", "a.csv", "-o", "x", "-o", "y"},
       2,
       "Error: -report: -o takes one report file, once.\n"},
  };
  for (const CommandCase& command : cases) {
    std::ostringstream out;
    // Each case starts with -report, so each counts as a report command even when its later
    // arguments are bad.
    EXPECT_TRUE(IsReportCommand(command.arguments));
    EXPECT_EQ(RunReportCommand(command.arguments, writer, out), command.status);
    EXPECT_EQ(out.str(), command.printed);
  }
  // Three requests arrived, so the argument errors of the last four cases stopped before the
  // writer was called.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].files, (std::vector<std::string>{"a.csv", "b.csv"}));
  EXPECT_EQ(requests[0].output, "");
  EXPECT_EQ(requests[1].output, "out.html");
  EXPECT_FALSE(requests[0].facts.live);
  // -report counts only as the first argument; after -c it is left to the console tool's own
  // parser.
  EXPECT_FALSE(IsReportCommand({"-c", "-report"}));
}

// With a backend that cannot even be made, the command still answers: it never reaches it.
TEST(ReportCommand, TheExecutableTouchesNoHardware) {
  // A windows platform makes start-up fail in CalyraExecutableTest. Here the run still exits 2
  // with the file's own error, so the report command is handled before any backend is made.
  const test::ProgramResult run =
      test::RunProgram(test::BinaryDirectory() + "/calyra", {"-report", "/nonexistent/x.csv"},
                       {{"CALYRA_PLATFORM", "windows"}});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "Error: -report: /nonexistent/x.csv: No such file or directory.\n");
}

}  // namespace
}  // namespace calyra
