// The real calyra console run serving its metrics endpoint, and the endpoint's option errors.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "RunningProgram.h"
#include "support/HttpClient.h"
#include "support/ProgramRun.h"

namespace calyra {
namespace {

using test::RunningProgram;
using test::ScrapeValue;

constexpr std::chrono::seconds kStartTimeout{30};
const std::string kUsageEnd = "\t\t2 = command line error.\n\n";

std::string Calyra() { return test::BinaryDirectory() + "/calyra"; }

std::map<std::string, std::string> Simulated() {
  return {{"CALYRA_PLATFORM", "simulated"}, {"CALYRA_SIM_SHAPE", "2x2x2"}};
}

// Polls the endpoint until `series` has `value`, for up to five seconds.
bool ServesValue(uint16_t port, const std::string& series, double value) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (ScrapeValue(test::Request(port, "GET", "/metrics").body, series) == value) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The endpoint serves the run from its start, and nothing listens once calyra has ended, on
// every way a run ends.
TEST(ConsoleMetricsRun, TheEndpointServesTheRunAndEndsWithItOnEveryExitPath) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::function<void(RunningProgram&)> end;
    int status;
  };
  const auto signal = [](int number) {
    return [number](RunningProgram& calyra) { calyra.SignalWithItsWorkloads(number); };
  };
  const Case cases[] = {
      {"run time over", {"-t", "3"}, [](RunningProgram&) {}, 0},
      {"Ctrl-C", {"-t", "0"}, signal(SIGINT), 0},
      {"termination", {"-t", "0"}, [](RunningProgram& c) { c.Signal(SIGTERM); }, 0},
      {"hang-up", {"-t", "0"}, [](RunningProgram& c) { c.Signal(SIGHUP); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t port = test::FreeLoopbackPort();
    std::vector<std::string> arguments = {"-c", "-metrics", std::to_string(port)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    RunningProgram calyra(Calyra(), arguments, Simulated());
    ASSERT_TRUE(calyra.Started());
    ASSERT_TRUE(calyra.WaitForOutput("Press <Ctrl-C> to stop test", kStartTimeout));
    EXPECT_TRUE(ServesValue(port, "calyra_test_running", 1.0)) << calyra.Output();
    ASSERT_TRUE(calyra.WaitForOutput("Time Elapsed: 0:00:01", kStartTimeout));
    // TDP on every logical processor of 2 packages of 2 cores with 2 threads.
    EXPECT_TRUE(ServesValue(port, R"(calyra_workloads_running{kind="corewl1"})", 8.0));
    const std::string scrape = test::Request(port, "GET", "/metrics").body;
    EXPECT_TRUE(ScrapeValue(scrape, R"(calyra_package_power_watts{package="1"})").has_value())
        << scrape;
    c.end(calyra);
    EXPECT_EQ(calyra.Wait(), c.status) << calyra.Output();
    EXPECT_FALSE(test::PortAccepts(port)) << "the endpoint outlived calyra";
  }
}

TEST(ConsoleMetricsRun, ARunWithoutWorkloadsStillEndsItsEndpoint) {
  const uint16_t port = test::FreeLoopbackPort();
  const test::ProgramResult run = test::RunProgram(
      Calyra(), {"-c", "-cpu", "0", "-t", "5", "-metrics", std::to_string(port)}, Simulated());
  EXPECT_EQ(run.exitStatus, 1) << run.out;
  EXPECT_NE(run.out.find("No workload started. Exited!\n"), std::string::npos) << run.out;
  EXPECT_FALSE(test::PortAccepts(port));
}

// A bad value is an option error like any other; a place nothing can listen on is found only
// when the endpoint starts, and then nothing else starts: no settings block, no usage.
TEST(ConsoleMetricsRun, ErrorsAreOneLineAndStatusTwoAndStartNothing) {
  const test::PortHolder taken;
  ASSERT_NE(taken.Port(), 0);
  const std::string port = std::to_string(taken.Port());
  struct Case {
    std::string value;
    std::string line;
    bool usage;
  };
  const Case cases[] = {
      {"70000", "Error: Invalid option -metrics: port 70000 is out of range 1-65535.\n", true},
      {"localhost:9464", "Error: Invalid option -metrics: ", true},
      {port,
       "Error: Cannot serve -metrics: cannot listen on 127.0.0.1:" + port +
           ": Address already in use.\n",
       false},
      {"192.0.2.1:" + port, "Error: Cannot serve -metrics: cannot listen on 192.0.2.1:" + port,
       false},
      {"[::1]:" + port, "Error: Cannot serve -metrics: this build's HTTP server has no IPv6.\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const test::ProgramResult run =
        test::RunProgram(Calyra(), {"-c", "-t", "5", "-metrics", c.value}, Simulated());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Current settings"), std::string::npos) << "nothing started";
    EXPECT_EQ(run.out.ends_with(kUsageEnd), c.usage) << run.out;
  }
}

}  // namespace
}  // namespace calyra
