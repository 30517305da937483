#pragma once

#include <memory>
#include <string>
#include <vector>

namespace calyra {

// The command lines of the host's running processes, argv[0] first. Processes that end while
// being listed, or whose command line cannot be read, are left out.
class ProcessCommandLines {
 public:
  virtual ~ProcessCommandLines() = default;
  virtual std::vector<std::vector<std::string>> List() = 0;
};

// The host's process table; empty on a host without /proc.
std::unique_ptr<ProcessCommandLines> CreateHostProcessCommandLines();

}  // namespace calyra
