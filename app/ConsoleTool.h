// Entry point of the console tool and the hardware model's packages as the console sees them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/RunReportWriter.h"
#include "cli/ConsoleMachine.h"

namespace calyra {

class ProcessTable;
class SystemModel;

// The hardware model's packages as the console tool uses them.
ConsoleMachine ConsoleMachineOf(const SystemModel& model);

// The console tool after the banner: watches the stop signals, reads the options, runs the test
// or prints the usage, and always shuts down. 0 for a run, a stop signal or -h; 1 for a run
// without its full load (no workload started, or some failed to start or ended) or whose log
// got no row; 2 for a command-line error. With -report, the run's report is written by
// `writeReport` once the run has ended, however it ended.
int RunConsoleTool(const std::vector<std::string>& arguments, SystemModel& model,
                   ProcessTable& processes, const ReportWriter& writeReport, std::ostream& console);

}  // namespace calyra
