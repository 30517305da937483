// Starting and running programs from the build's bin folder with extra environment.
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

// A started program with the read ends of its output pipes; pid 0 when it could not start.
struct SpawnedProgram {
  int pid = 0;
  int out = -1;
  int err = -1;  // -1 when standard error was not asked for
};

// Starts a program with extra environment settings (an empty value removes the variable); its
// standard output, and standard error when `separateError`, come back through pipes.
SpawnedProgram SpawnProgram(const std::string& path, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment,
                            bool separateError);

// Runs a program to its end with extra environment settings (an empty value removes the
// variable) and collects both output streams.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment);

}  // namespace calyra::test
