// Benchmark of the Activity Window's batched appends under many writer threads.
// The Activity Window: 1,000 lines queued and shown in one pass against the same lines appended
// and shown one by one, the same into a full window that removes as many lines after its first
// ones, and the longest event-loop pass while 72 writer threads (as many as the workloads of a
// large test) add lines.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "gui/ActivityLog.h"
#include "gui/CXRichEditCtrl.h"

namespace calyra::bench {
namespace {

constexpr int kLines = 1000;
constexpr double kLinesGoalMs = 20.0;
constexpr int kWriters = 72;
constexpr int kWriterPeriodMs = 10;
constexpr int kWritingMs = 3000;
constexpr double kPassGoalMs = 50.0;
constexpr int kRuns = 5;

std::string Line(int n) {
  return "CPU:01 CORE:07 LP:01 Process - corewl1.exe: pass " + std::to_string(n) + " done\n";
}

// Fills the window up to its line limit.
void Fill(CXRichEditCtrl& control) {
  constexpr int kBatch = 1000;
  for (int n = 0; n < CXRichEditCtrl::kLineLimit; n += kBatch) {
    std::vector<LogLine> lines;
    for (int line = n; line < n + kBatch; ++line) {
      lines.push_back({QString::fromStdString(Line(line)), LogColor::kDefault});
    }
    control.AppendLines(lines);
  }
}

// From the first AddLine until the window has shown the last line; `full` starts at the limit.
double QueuedMs(SilentPrompt& prompt, bool full = false) {
  CXRichEditCtrl control(prompt);
  control.resize(800, 400);
  control.show();
  if (full) Fill(control);
  // The window shows what it holds before the clock starts.
  QCoreApplication::processEvents();
  ActivityLog log;
  log.Attach(control);
  QElapsedTimer clock;
  clock.start();
  for (int n = 0; n < kLines; ++n) log.AddLine(Line(n));
  QCoreApplication::processEvents();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double LineByLineMs(SilentPrompt& prompt) {
  CXRichEditCtrl control(prompt);
  control.resize(800, 400);
  control.show();
  QElapsedTimer clock;
  clock.start();
  for (int n = 0; n < kLines; ++n) {
    control.AppendText(QString::fromStdString(Line(n)));
    QCoreApplication::processEvents();
  }
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double LongestPassWithWriters(SilentPrompt& prompt) {
  CXRichEditCtrl control(prompt);
  control.resize(800, 400);
  control.show();
  ActivityLog log;
  log.Attach(control);
  std::atomic<bool> writing{true};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&log, &writing, w] {
      for (int n = 0; writing; ++n) {
        log.AddLine(Line(w * 100000 + n));
        std::this_thread::sleep_for(std::chrono::milliseconds(kWriterPeriodMs));
      }
    });
  }
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;
  while (clock.elapsed() < kWritingMs) {
    QCoreApplication::processEvents();
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  }
  writing = false;
  for (std::thread& writer : writers) writer.join();
  return static_cast<double>(longest);
}

}  // namespace
}  // namespace calyra::bench

int main(int argc, char** argv) {
  using namespace calyra::bench;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  SilentPrompt prompt;
  std::vector<double> queued;
  std::vector<double> lineByLine;
  std::vector<double> intoFull;
  for (int run = 0; run < kRuns; ++run) {
    queued.push_back(QueuedMs(prompt));
    lineByLine.push_back(LineByLineMs(prompt));
    intoFull.push_back(QueuedMs(prompt, true));
  }
  const double ours = Median(queued);
  std::printf(
      "Activity Window, 1,000 lines: %.1f ms (naive, line by line: %.1f ms) %s (goal %.0f ms)\n",
      ours, Median(lineByLine), Verdict(ours <= kLinesGoalMs), kLinesGoalMs);
  const double full = Median(intoFull);
  std::printf(
      "Activity Window, 1,000 lines into a full window of %d lines: %.1f ms (into an empty one: "
      "%.1f ms) %s (goal %.0f ms)\n",
      calyra::CXRichEditCtrl::kLineLimit, full, ours, Verdict(full <= kLinesGoalMs), kLinesGoalMs);
  const double pass = LongestPassWithWriters(prompt);
  std::printf(
      "Activity Window, %d writers every %d ms: longest event-loop pass %.0f ms %s (goal %.0f "
      "ms)\n",
      kWriters, kWriterPeriodMs, pass, Verdict(pass <= kPassGoalMs), kPassGoalMs);
  return 0;
}
