// The Summary's groups and rows, built from the hardware model without widgets.
#pragma once

#include <string>
#include <vector>

namespace calyra {

class SystemModel;

// One caption and its value text; a group row has an empty value.
struct SummaryRow {
  std::string caption;
  std::string value;
};

// A group row ("CPU 0", "Memory") and its property rows.
struct SummaryGroup {
  std::string caption;
  std::vector<SummaryRow> rows;
};

// The Summary's table: one group per package in package order, then the memory group. Every
// value is read from the hardware model while the table is built.
std::vector<SummaryGroup> BuildSummary(SystemModel& model);

}  // namespace calyra
