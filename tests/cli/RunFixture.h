// A console run on a simulated server whose launches are only recorded.
#pragma once

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ConsoleTool.h"
#include "cli/CommandLineRun.h"
#include "orchestration/TestConfiguration.h"
#include "support/FakePlatform.h"
#include "support/SimulatedModel.h"

namespace calyra::test {

// A console run on a simulated server whose launches are only recorded. The run loop's own
// pauses (on the test's thread) pass at once and are recorded; the log thread's pauses are real,
// so it behaves as in a run.
struct RunFixture {
  explicit RunFixture(SimulatedShape shape = {1, 2, 2}, bool samplePart = false)
      : simulated(shape, samplePart) {
    settings.Reset(simulated.model.packageCount());
    config.initPackages(simulated.model.CoresPerPackage());
  }

  std::unique_ptr<CommandLineSession> Session() {
    CommandLineServices services{.machine = ConsoleMachineOf(simulated.model),
                                 .settings = settings,
                                 .config = config,
                                 .processes = processes,
                                 .console = out};
    services.localTime = [this] { return now; };
    services.pause = [this](StopFlag& stop, std::chrono::milliseconds duration) {
      if (std::this_thread::get_id() != testThread) return stop.WaitFor(duration);
      pauses.push_back(static_cast<int>(duration.count()));
      if (onPause) onPause(pauses.size());
      return stop.Raised();
    };
    services.sleep = [this](int milliseconds) {
      const std::lock_guard<std::mutex> lock(mutex);
      sleeps.push_back(milliseconds);
      if (onSleep) onSleep(sleeps.size());
    };
    services.startProcess = [this](WorkloadList&, uint32_t, uint32_t, const std::string& line,
                                   LogTarget*, bool, bool) {
      const std::lock_guard<std::mutex> lock(mutex);
      launched.push_back(line);
      if (fails && fails(line)) {
        errno = EAGAIN;
        return false;
      }
      if (listLaunches) {
        processes.Start({.pid = 5000 + static_cast<int>(launched.size()),
                         .executableName = line.substr(0, line.find(' ')),
                         .parentPid = processes.ownPid});
      }
      return true;
    };
    if (startPmax) services.startPmaxProcess = startPmax;
    services.metrics = metrics;
    return std::make_unique<CommandLineSession>(std::move(services));
  }

  std::vector<std::string> Launches() {
    const std::lock_guard<std::mutex> lock(mutex);
    return launched;
  }

  SimulatedModel simulated;
  FakeProcessTable processes;
  CommandLineSettings settings;
  TestConfiguration config;
  std::ostringstream out;
  LocalTime now{2016, 7, 4, 12, 30, 5};
  std::vector<int> pauses;
  // Called after each recorded pause with the number of pauses so far.
  std::function<void(size_t)> onPause;
  // The sleeps that must really pass (settle times), recorded; onSleep is called after each with
  // the number so far.
  std::vector<int> sleeps;
  std::function<void(size_t)> onSleep;
  std::thread::id testThread = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::string> launched;
  // The maximum-power launches, when a test stands in its own.
  PmaxProcessStarter startPmax;
  // Launches whose command line this accepts fail as at the process limit.
  std::function<bool(const std::string&)> fails;
  // The metrics endpoint's feed, when the run is to serve one.
  MetricsFeed* metrics = nullptr;
  // Each launched workload shows in the process table as this process's child.
  bool listLaunches = false;
};

}  // namespace calyra::test
