#pragma once

#include <map>
#include <string>
#include <vector>

namespace calyra::test {

struct ProgramResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The folder that holds the test executables, calyra and the workloads.
std::string BinaryDirectory();

// Runs a program to its end with extra environment settings (an empty value removes the
// variable) and collects both output streams.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment);

}  // namespace calyra::test
