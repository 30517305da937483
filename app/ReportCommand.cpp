// The report command: its arguments read, the writer called, its path or its error printed.
#include "app/ReportCommand.h"

#include <ostream>

#include "app/Startup.h"

namespace calyra {

namespace {

constexpr const char* kReportOption = "-report";
constexpr const char* kOutputOption = "-o";

int Refuse(std::ostream& out, const std::string& why) {
  out << "Error: -report: " << why << ".\n" << std::flush;
  return kExitUsageError;
}

}  // namespace

bool IsReportCommand(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.front() == kReportOption;
}

int RunReportCommand(const std::vector<std::string>& arguments, const ReportWriter& write,
                     std::ostream& out) {
  ReportRequest request;
  bool outputGiven = false;
  // Starts at 1 to skip the "-report" that IsReportCommand found at the front. Any other argument
  // except -o counts as a log file, even one that begins with '-'.
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] != kOutputOption) {
      request.files.push_back(arguments[i]);
      continue;
    }
    // "-report a.csv -o" ends on -o with nothing after it, and "-o x -o y" gives a second -o: both
    // are refused with status 2.
    if (outputGiven || i + 1 == arguments.size()) {
      return Refuse(out, "-o takes one report file, once");
    }
    outputGiven = true;
    // The `++i` consumes the path, so the loop does not also take it as a log file.
    request.output = arguments[++i];
  }
  if (request.files.empty()) {
    return Refuse(out, "give a CPU log, a memory log or both: calyra -report FILE... [-o FILE]");
  }
  std::string written;
  std::string error;
  // The writer's one-sentence error goes out through Refuse, so a failed write also exits with 2.
  if (!write(request, written, error)) return Refuse(out, error);
  out << "Report: " << written << "\n" << std::flush;
  return kExitSuccess;
}

}  // namespace calyra
