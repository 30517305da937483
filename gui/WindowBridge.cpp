// The test sequence's calls to the main window, run on the window's thread.
#include "gui/WindowBridge.h"

namespace calyra {

WindowBridge::WindowBridge(WindowActions actions,
                           std::function<void(std::function<void()>)> toWindow)
    : actions_(std::move(actions)), toWindow_(std::move(toWindow)) {}

// Each call copies its value into a closure that toWindow_ queues, so the caller never waits and
// the window's thread runs the changes in the order they were made.
void WindowBridge::SetWaitCursor(bool wait) { Queue(actions_.setWaitCursor, wait); }

void WindowBridge::SetTestControls(bool running) { Queue(actions_.setTestControls, running); }

void WindowBridge::ShowTestStatus(const std::string& text) { Queue(actions_.showTestStatus, text); }

void WindowBridge::ShowMessage(const std::string& text) { Queue(actions_.showMessage, text); }

void WindowBridge::StartTestTimer() {
  timerArmed_ = true;
  Queue(actions_.runTestTimer, true);
}

void WindowBridge::StopTestTimer() {
  // Cleared here, on the sequence's thread, before the stop is queued, so TimerArmed is false at
  // once while the window's timer stops only when the queued call runs.
  timerArmed_ = false;
  Queue(actions_.runTestTimer, false);
}

}  // namespace calyra
