// The main window on a simulated server, its launches recorded, for the window's tests.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTest>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/CCLYLog.h"
#include "gui/CCalyraDlg.h"
#include "gui/CXRichEditCtrl.h"
#include "gui/Profile.h"
#include "orchestration/TestConfiguration.h"
#include "support/FakePlatform.h"
#include "support/SimulatedModel.h"

namespace calyra {

inline void ClearProfile() { QSettings(ProfileFile(), QSettings::IniFormat).clear(); }

// The main window on a simulated 2x4x2 server whose workload launches are recorded, not run.
struct MainWindowFixture : ::testing::Test {
  explicit MainWindowFixture(bool samplePart = false) : simulated({2, 4, 2}, samplePart) {
    config.initPackages(simulated.model.CoresPerPackage());
    ClearProfile();
    window = std::make_unique<CCalyraDlg>(MainWindowServices{
        .model = simulated.model,
        .processes = processes,
        .config = config,
        .prompt = prompt,
        .startProcess =
            [this](WorkloadList&, uint32_t, uint32_t, const std::string& commandLine, LogTarget*,
                   bool, bool) {
              const std::lock_guard<std::mutex> lock(launchMutex);
              launches.push_back(commandLine);
              return true;
            },
        .sleep = [](int) {},
        .localTime = [] { return std::tm{}; },
    });
    window->show();
  }

  // Lets the test sequence finish its steps and the window take what they handed back.
  void Settle() {
    for (int pass = 0; pass < 1000 && window->PendingTestSteps() > 0; ++pass) {
      QTest::qWait(5);
    }
    QCoreApplication::processEvents();
  }

  size_t Launches() {
    const std::lock_guard<std::mutex> lock(launchMutex);
    return launches.size();
  }

  QString LogText() { return window->ActivityWindow().Control().toPlainText().trimmed(); }

  CPU& Cpu(uint32_t p) { return simulated.model.cpu(p); }

  test::SimulatedModel simulated;
  TestConfiguration config;
  test::FakeProcessTable processes;
  test::RecordingPrompt prompt;
  std::mutex launchMutex;
  std::vector<std::string> launches;
  std::unique_ptr<CCalyraDlg> window;
};

}  // namespace calyra
