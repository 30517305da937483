// Tests of the console tool's usage text, with and without the near-TDP option.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Usage.h"

namespace calyra {
namespace {

// The usage text as the tool's users know it, piece by piece in printing order.
std::string ExpectedUsage(bool samplePart) {
  // The synopsis comes first: four fixed lines, then the optional -en line, then the line for this
  // tool's own options. The first piece starts with a blank line.
  std::vector<std::string> pieces = {
      "\nCalyra.exe -h | [-c] [-cpu bitmask] [-cpucore[#] bitmask] \n",
      "\t[-mem bitmask] [-memcore[#] bitmask] [-cp power] [-mp power]\n",
      "\t[-ct cpu_test] [-mt mem_test] [-mr mem_rd] [-md mem_data]\n",
      "\t[-t time] [-log log_path] [-loglvl log_level]\n",
  };
  // On a sample part, -en gets its own synopsis line between the logging options and -metrics.
  // Without it the line is absent rather than empty.
  if (samplePart) pieces.push_back("\t[-en]\n");
  pieces.push_back("\t[-metrics [address:]port] [-report]\n");
  // The descriptions from -c through -t print the same in both cases. Every block, including the
  // last, ends with a lone newline piece, which is the blank line between blocks.
  const std::vector<std::string> beforeNearTdp = {
      "\n",
      "\t-c : Command line mode\n",
      "\t\tSpecifies this option to run command line mode version.\n",
      "\n",
      "\t-cpu : CPU bitmask (in hex)\n",
      "\t\tSpecifies the cpu(s) in bitmask for the CPU test.\n",
      "\t\tThe default value is all 1's (64-bit).\n",
      "\n",
      "\t-cpucore[#] : Core bitmask of this CPU# (in hex)\n",
      "\t\tSpecifies the core(s) in bitmask for the CPU test.\n",
      "\t\tThe default value is all 1's (64-bit).\n",
      "\n",
      "\t-mem : MEM bitmask (in hex)\n",
      "\t\tSpecifies the cpu(s) in bitmask for the memory test.\n",
      "\t\tThe default value is all 1's (64-bit).\n",
      "\n",
      "\t-memcore[#] : Core bitmask of this CPU# (in hex)\n",
      "\t\tSpecifies the core(s) in bitmask for the memory test.\n",
      "\t\tThe default value is all 1's (64-bit).\n",
      "\n",
      "\t-cp : CPU power level <100, 90, 80, 70, 60, 50>\n",
      "\t\tSpecifies the power level to stress the CPU.\n",
      "\t\tThe default value is 100.\n",
      "\t\tNOTE: this option is for Core power level test only.\n",
      "\n",
      "\t-mp : Memory power level <100, 90, 80, 70, 60, 50>\n",
      "\t\tSpecifies the power level to stress the memory.\n",
      "\t\tThe default value is 100.\n",
      "\n",
      "\t-ct : CPU test selection\n",
      "\t\t0 = none.\n",
      "\t\t1 = TDP test.\n",
      "\t\t2 = Core power level test.\n",
      "\t\t3 = Core AVX test.\n",
      "\t\t4 = PMAX test.\n",
      "\t\t5 = PMAX.App test.\n",
      "\t\tThe default value is 1.\n",
      "\n",
      "\t-mt : Memory test selection\n",
      "\t\t0 = none.\n",
      "\t\t1 = Read only test.\n",
      "\t\t2 = Write only test.\n",
      "\t\t3 = Read/Write test.\n",
      "\t\tThe default value is 0.\n",
      "\n",
      "\t-mr : Memory read/write type\n",
      "\t\t0 = Read only.\n",
      "\t\t1 = Write only.\n",
      "\t\t2 = Read/Write (20/80).\n",
      "\t\tThe default value is 2.\n",
      "\n",
      "\t-md : Memory data type\n",
      "\t\t0 = All 0's.\n",
      "\t\t1 = All 1's.\n",
      "\t\t2 = Random data.\n",
      "\t\tThe default value is 2.\n",
      "\n",
      "\t-t : Run time\n",
      "\t\tSpecifies the time in seconds to run the test.\n",
      "\t\tRun time = 0 means test will run forever.\n",
      "\t\tThe default value is 0.\n",
      "\n",
  };
  // These are appended after the synopsis pieces, which already end with the -metrics line.
  pieces.insert(pieces.end(), beforeNearTdp.begin(), beforeNearTdp.end());
  // The -en block sits between -t and -log, so its placement is checked as well as its presence.
  // It brings its own trailing blank line.
  if (samplePart) {
    for (const char* piece :
         {"\t-en : Near-TDP feature\n", "\t\tSpecifies this option to enable near-TDP feature.\n",
          "\t\tNear-TDP feature is only applicable for TDP test.\n", "\n"}) {
      pieces.push_back(piece);
    }
  }
  // The -log, -loglvl and -h blocks follow in both cases.
  for (const char* piece :
       {"\t-log : Enable logging\n", "\t\tSpecifies the log path to store the log files.\n", "\n",
        "\t-loglvl : Log Level\n",
        "\t\tSpecifies \"1\" for general log details and \"2\" for further core/thread "
        "breakdown.\n",
        "\t\tThe default value is 1.\n", "\n", "\t-h : Help\n",
        "\t\tShows the version and usage.\n", "\n"}) {
    pieces.push_back(piece);
  }
  // Ours, after the specified texts.
  for (const char* piece :
       {"\t-metrics : Prometheus metrics endpoint\n",
        "\t\tServes the run's live values at http://address:port/metrics\n",
        "\t\tfor a Prometheus scrape job. The address defaults to 127.0.0.1;\n",
        "\t\tany other (0.0.0.0, a host's own address) must be written out.\n",
        "\t\tThe default is no endpoint.\n", "\n", "\t-report : Run report\n",
        "\t\tWrites <log files' prefix>_CLY-report.html beside the logs when\n",
        "\t\tthe test ends: plots and verdicts of the run. Needs -log.\n",
        "\t\tCalyra.exe -report log_file... [-o report_file] builds one from\n",
        "\t\texisting CPU and memory logs without touching the machine.\n", "\n",
        "\tExit status :\n", "\t\t0 = the test ran with its full load, or the usage was shown.\n",
        "\t\t1 = start-up failure, or the test ran without its full load:\n",
        "\t\t    no workload started, or some failed to start or ended;\n",
        "\t\t    or the test ended before the first row of its log.\n",
        "\t\t2 = command line error.\n", "\n"}) {
    // The last piece comes after the exit status list, so the text ends in "2 = command line
    // error." and a blank line. That is the ending the process tests compare against.
    pieces.push_back(piece);
  }
  // The pieces are joined in order into one string, so a single misplaced or missing character in
  // any piece fails the whole comparison.
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

// Besides the full comparison, the second check looks for "-en" anywhere in the printed text. A
// stray -en therefore fails even if it were also written into the expected text.
TEST(Usage, TextWithoutTheNearTdpOption) {
  std::ostringstream out;
  // PrintUsage takes the stream to write to, so an ostringstream captures the text without
  // touching the console.
  PrintUsage(false, out);
  EXPECT_EQ(out.str(), ExpectedUsage(false));
  EXPECT_EQ(out.str().find("-en"), std::string::npos);
}

// With the flag, -en must appear twice: once as a synopsis line and once as a description block
// before -log.
TEST(Usage, SamplePartAddsTheNearTdpOption) {
  std::ostringstream out;
  PrintUsage(true, out);
  EXPECT_EQ(out.str(), ExpectedUsage(true));
}

}  // namespace
}  // namespace calyra
