// The windowed front end on Qt: application, main window, and stop signals that close it.
#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "app/Startup.h"
#include "app/WindowedFrontEnd.h"
#include "gui/CCalyraDlg.h"
#include "gui/GuiPrompt.h"
#include "gui/GuiText.h"
#include "gui/WindowMetrics.h"
#include "orchestration/LocalTime.h"
#include "orchestration/TestConfiguration.h"
#include "platform/Display.h"
#include "platform/SignalWatch.h"

namespace calyra {

namespace {

std::tm LocalCalendarTime() {
  const LocalTime now = CurrentLocalTime();
  std::tm local{};
  local.tm_year = now.year - 1900;
  local.tm_mon = now.month - 1;
  local.tm_mday = now.day;
  local.tm_hour = now.hour;
  local.tm_min = now.minute;
  local.tm_sec = now.second;
  return local;
}

// Termination, hang-up and interrupt close the window as its Close does, from the event loop:
// the test stops, the processor switches and counters are put back, the placement is saved and
// the program exits 0. The signals only wake a thread here, which queues the close.
class StopSignalsCloseWindow {
 public:
  explicit StopSignalsCloseWindow(CCalyraDlg& window) : watch_(WatchStopSignals()) {
    if (!watch_) return;
    watcher_ = std::thread([this, &window] {
      while (watch_->Wait() != 0) {
        QMetaObject::invokeMethod(&window, &CCalyraDlg::OnClose, Qt::QueuedConnection);
      }
    });
  }
  ~StopSignalsCloseWindow() {
    if (!watch_) return;
    watch_->Cancel();
    watcher_.join();
  }
  StopSignalsCloseWindow(const StopSignalsCloseWindow&) = delete;
  StopSignalsCloseWindow& operator=(const StopSignalsCloseWindow&) = delete;

 private:
  std::unique_ptr<SignalWatch> watch_;
  std::thread watcher_;
};

class QtWindowedFrontEnd final : public WindowedFrontEnd {
 public:
  QtWindowedFrontEnd(int& argc, char** argv) : application_(argc, argv) {
    QApplication::setApplicationName(kApplicationName);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/calyra/calyra.png")));
  }

  Prompt& Prompts() override { return prompt_; }

  int Run(SystemModel& model, ProcessTable& processes) override {
    // Before the window, so a bad setting starts nothing, and the endpoint outlives its test.
    std::string metricsError;
    const std::unique_ptr<WindowMetrics> metrics =
        WindowMetrics::FromEnvironment(model, processes, metricsError);
    if (!metricsError.empty()) {
      std::cerr << metricsError << '\n';
      QMessageBox::critical(nullptr, kApplicationName, QString::fromStdString(metricsError));
      return kExitUsageError;
    }
    CCalyraDlg window(MainWindowServices{
        .model = model,
        .processes = processes,
        .config = TestConfiguration::instance(),
        .prompt = prompt_,
        .sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
        .localTime = LocalCalendarTime,
    });
    window.show();
    if (metrics) metrics->Follow(window);
    const StopSignalsCloseWindow stopSignals(window);
    return QApplication::exec();
  }

 private:
  QApplication application_;
  GuiPrompt prompt_;
};

}  // namespace

std::unique_ptr<WindowedFrontEnd> CreateWindowedFrontEnd(int& argc, char** argv,
                                                         std::string& whyNot) {
  const std::string missing = MissingDisplayReason();
  if (!missing.empty()) {
    whyNot = "calyra: the windowed program needs a display, but " + missing +
             "; start the console tool with calyra -c [options]";
    return nullptr;
  }
  return std::make_unique<QtWindowedFrontEnd>(argc, argv);
}

}  // namespace calyra
