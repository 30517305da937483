// `calyra -report FILE... [-o FILE]`: a run report from existing logs, with no hardware touched.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/RunReportWriter.h"

namespace calyra {

// Whether the arguments ask for a report from logs rather than a start of the program.
bool IsReportCommand(const std::vector<std::string>& arguments);

// Writes the report and prints its path; 0 when written, else one line and 2.
int RunReportCommand(const std::vector<std::string>& arguments, const ReportWriter& write,
                     std::ostream& out);

}  // namespace calyra
