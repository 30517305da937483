// What the main window shows and enables for a test run, as the runner drives it.
#pragma once

#include <string>

namespace calyra {

// What the main window shows and enables for a test run; the windowed program implements it,
// tests record it.
class TestWindow {
 public:
  virtual ~TestWindow() = default;
  virtual bool StressCpuChecked() const = 0;
  virtual bool StressMemoryChecked() const = 0;
  // Positions in the CPU-test and memory-test lists, from 0.
  virtual int CpuTestPosition() const = 0;
  virtual int MemTestPosition() const = 0;
  virtual void SetWaitCursor(bool wait) = 0;
  // Running: Start off, Stop on, the stress checkboxes and test lists locked; idle: the reverse.
  virtual void SetTestControls(bool running) = 0;
  virtual void ShowTestStatus(const std::string& text) = 0;
  // A message box with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // The one-second test clock.
  virtual void StartTestTimer() = 0;
  virtual void StopTestTimer() = 0;
};

}  // namespace calyra
