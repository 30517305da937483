// The command lines of the host's running processes, for the simulated server's load.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace calyra {

// The command lines of the host's running processes, argv[0] first. Processes that have ended
// (collected or not), that end while being listed, or whose command line cannot be read, are
// left out.
class ProcessCommandLines {
 public:
  virtual ~ProcessCommandLines() = default;
  virtual std::vector<std::vector<std::string>> List() = 0;
};

// Which command lines a listing is about (argv, argv[0] first).
using CommandLineFilter = std::function<bool(const std::vector<std::string>& argv)>;

// The host's processes whose command line `wanted` accepts; empty on a host without /proc.
std::unique_ptr<ProcessCommandLines> CreateHostProcessCommandLines(CommandLineFilter wanted);

}  // namespace calyra
