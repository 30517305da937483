// The main window as the test sequence sees it from its own thread.
#pragma once

#include <functional>
#include <string>
#include <type_traits>

#include "orchestration/TestWindow.h"

namespace calyra {

// What the test controls showed when the user pressed Start.
struct TestChoice {
  bool stressCpu = true;
  bool stressMemory = false;
  int cpuPosition = 0;
  int memPosition = 2;
};

// What the bridge asks of the main window; each call runs on the window's thread.
struct WindowActions {
  std::function<void(bool wait)> setWaitCursor;
  std::function<void(bool running)> setTestControls;
  std::function<void(const std::string& text)> showTestStatus;
  std::function<void(const std::string& text)> showMessage;
  std::function<void(bool run)> runTestTimer;
};

// The main window as the test sequence sees it from its own thread: the choices come from the
// snapshot taken at Start, and every change of the window is handed to the window's thread, in
// order, without waiting for it.
class WindowBridge final : public TestWindow {
 public:
  // `toWindow` runs a function on the window's thread, queued.
  WindowBridge(WindowActions actions, std::function<void(std::function<void()>)> toWindow);

  void SetChoice(const TestChoice& choice) { choice_ = choice; }
  // The clock runs from StartTestTimer to StopTestTimer; ticks that arrive after the stop are
  // dropped.
  bool TimerArmed() const { return timerArmed_; }

  bool StressCpuChecked() const override { return choice_.stressCpu; }
  bool StressMemoryChecked() const override { return choice_.stressMemory; }
  int CpuTestPosition() const override { return choice_.cpuPosition; }
  int MemTestPosition() const override { return choice_.memPosition; }
  void SetWaitCursor(bool wait) override;
  void SetTestControls(bool running) override;
  void ShowTestStatus(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void StartTestTimer() override;
  void StopTestTimer() override;

 private:
  // Hands `action(value)` to the window's thread.
  template <typename Value>
  void Queue(const std::function<void(Value)>& action, std::decay_t<Value> value) {
    toWindow_([action, value] { action(value); });
  }

  WindowActions actions_;
  std::function<void(std::function<void()>)> toWindow_;
  TestChoice choice_;
  bool timerArmed_ = false;
};

}  // namespace calyra
