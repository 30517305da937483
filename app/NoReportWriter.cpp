// The run report of a build without the window's libraries: none, with the reason why.
#include "app/RunReportWriter.h"

namespace calyra {

// Builds without Qt (-DCALYRA_GUI=OFF) link this in place of the report library's writer.
bool WriteRunReport(const ReportRequest&, std::string&, std::string& error) {
  error = "reports need the window's libraries (Qt, QCustomPlot), which this build is without";
  return false;
}

}  // namespace calyra
