// The run report as start-up and the console tool see it: what a live run knows, and the writer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace calyra {

// RunFacts::ending of a run that ran its full time.
inline constexpr const char* kRunCompleted = "completed";

// What a live run adds to its logs; a report from logs alone leaves it empty.
struct RunFacts {
  bool live = false;
  std::string processor;  // brand string
  uint32_t packages = 0;
  uint32_t cores = 0;
  uint32_t threads = 0;
  uint64_t memoryBytes = 0;
  std::string settings;  // the console's settings block: test kinds and power levels
  std::string commandLine;
  std::string ending;  // how the run ended, one sentence
  std::optional<uint32_t> workloadsLost;
  std::map<uint32_t, double> powerLimits;  // PL1 in W per package
};

// The logs to read (a CPU log, a memory log or both) and the page to write: `output`, or when
// empty the logs' common prefix followed by "_CLY-report.html".
struct ReportRequest {
  std::vector<std::string> files;
  std::string output;
  RunFacts facts;
};

// Writes the report; false, with one sentence in `error` and no file written, when a log is
// missing, unreadable, not a log or empty, or the page cannot be written.
using ReportWriter =
    std::function<bool(const ReportRequest& request, std::string& writtenPath, std::string& error)>;

// The build's writer: the report library's, or in a build without the window's libraries one
// that only says so.
bool WriteRunReport(const ReportRequest& request, std::string& writtenPath, std::string& error);

}  // namespace calyra
