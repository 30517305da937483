// The windowed program as start-up sees it: its message boxes and its main window.
#pragma once

#include <memory>
#include <string>

namespace calyra {

class ProcessTable;
class Prompt;
class SystemModel;

// The windowed program as start-up sees it: its message boxes and its main window. Made before
// start-up runs, so that even the first error of a windowed start is a message box.
class WindowedFrontEnd {
 public:
  virtual ~WindowedFrontEnd() = default;
  virtual Prompt& Prompts() = 0;
  // Runs the main window until it closes; the result is the exit status.
  virtual int Run(SystemModel& model, ProcessTable& processes) = 0;
};

// Null, with one line that says why, when the windowed program cannot run here: it is not part
// of the build, or there is no display.
std::unique_ptr<WindowedFrontEnd> CreateWindowedFrontEnd(int& argc, char** argv,
                                                         std::string& whyNot);

}  // namespace calyra
