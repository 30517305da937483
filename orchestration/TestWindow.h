#pragma once

#include <string>

namespace calyra {

// What the main window shows and enables for a test run; the windowed program implements it,
// tests record it.
class TestWindow {
 public:
  virtual ~TestWindow() = default;
  virtual bool stressCpuChecked() const = 0;
  virtual bool stressMemoryChecked() const = 0;
  // Positions in the CPU-test and memory-test lists, from 0.
  virtual int cpuTestPosition() const = 0;
  virtual int memTestPosition() const = 0;
  virtual void setWaitCursor(bool wait) = 0;
  // Running: Start off, Stop on, the stress checkboxes and test lists locked; idle: the reverse.
  virtual void setTestControls(bool running) = 0;
  virtual void showTestStatus(const std::string& text) = 0;
  // A message box with an OK button.
  virtual void showMessage(const std::string& text) = 0;
  // The one-second test clock.
  virtual void startTestTimer() = 0;
  virtual void stopTestTimer() = 0;
};

}  // namespace calyra
