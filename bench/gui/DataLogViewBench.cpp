// Benchmark of the Data Log's tick on the largest simulated server.
// The Data Log's tick on the largest simulated server (4 packages, 48 logical processors each)
// at the detailed level with a full list of 10,000 rows: sampling, rows, list update and repaint,
// beside the naive form (a QStandardItemModel taking each row at the top and giving up its
// bottom row, one at a time); and the heap the full list's model holds in either form.
// Ticks are timed in processor time: the benchmark shares its machine with builds, and waiting
// for a processor is not the tick's cost.
#include <malloc.h>

#include <QApplication>
#include <QComboBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "views/datalog/CDataLogDlg.h"
#include "views/datalog/CDataLogForm.h"
#include "views/datalog/DataLogModel.h"
#include "views/datalog/DataLogSources.h"

namespace calyra::bench {
namespace {

constexpr int kFullList = 10000;
constexpr int kIntervalIndex50Ms = 14;
constexpr int kDetailedLevel = 1;
constexpr double kIntervalSeconds = 0.050;
constexpr double kTickGoalMs = 5.0;
constexpr double kModelGoalMiB = 12.0;
constexpr int kRuns = 5;
constexpr int kTicksPerRun = 20;
// The naive tick takes hundreds of milliseconds; a few per run show it well enough.
constexpr int kNaiveTicksPerRun = 3;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// Time that moves one interval per tick, so every tick measures a 50 ms interval.
class TickClock final : public Clock {
 public:
  uint64_t NowMicroseconds() override { return now_.load(); }
  void Advance() { now_ += static_cast<uint64_t>(kIntervalSeconds * 1e6); }

 private:
  std::atomic<uint64_t> now_{1'000'000};
};

size_t HeapInUse() { return mallinfo2().uordblks; }

// Median over five runs of the mean tick, each tick followed by the repaint it causes.
template <typename Tick>
double MedianTickMs(TickClock& clock, int ticksPerRun, Tick tick) {
  std::vector<double> runs;
  for (int run = 0; run < kRuns; ++run) {
    const double start = ProcessCpuMs();
    for (int t = 0; t < ticksPerRun; ++t) {
      clock.Advance();
      tick();
      QApplication::processEvents();
    }
    runs.push_back((ProcessCpuMs() - start) / ticksPerRun);
  }
  return Median(runs);
}

// The naive list: one QStandardItem per cell, each row inserted at the top and the bottom row
// removed whenever the list holds more than the maximum.
struct NaiveLog {
  explicit NaiveLog(SystemModel& systemModel)
      : model(systemModel), cpuSource(systemModel), memSource(systemModel) {
    for (uint32_t p = 0; p < model.packageCount(); ++p) {
      cpuSource.Sample(p);
      memSource.Sample(p);
    }
  }

  // The list is filled before it is shown, which spares the fill the view's work per row.
  void Show() {
    window.resize(1280, 700);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(&list);
    list.setModel(&cpu);
    window.show();
  }

  static void Add(QStandardItemModel& target, const std::vector<LogRow>& rows) {
    for (const LogRow& row : rows) {
      QList<QStandardItem*> items;
      for (const std::string& cell : row)
        items.append(new QStandardItem(QString::fromStdString(cell)));
      target.insertRow(0, items);
      while (target.rowCount() > kFullList) target.removeRow(target.rowCount() - 1);
    }
  }

  void Tick() {
    std::vector<LogRow> cpuRows;
    std::vector<LogRow> memRows;
    for (uint32_t p = 0; p < model.packageCount(); ++p) {
      cpuSource.Log(p, "20260101_120000", true, cpuRows);
      memSource.Log(p, "20260101_120000", true, memRows);
    }
    Add(cpu, cpuRows);
    Add(mem, memRows);
  }

  SystemModel& model;
  CpuLogSource cpuSource;
  MemLogSource memSource;
  QStandardItemModel cpu;
  QStandardItemModel mem;
  QWidget window;
  QTableView list;
};

// The heap a list of kFullList copies of `rows` takes in our model and in the naive one.
void MeasureModels(const LogTable& rows, double& oursMiB, double& naiveMiB) {
  std::vector<LogRow> full;
  for (size_t i = 0; full.size() < kFullList; ++i) full.push_back(rows.rows[i % rows.rows.size()]);
  malloc_trim(0);
  size_t before = HeapInUse();
  {
    DataLogModel ours(kCpuLogKind);
    ours.SetMaxRecords(kFullList);
    ours.AddRows(std::vector<LogRow>(full));
    oursMiB = static_cast<double>(HeapInUse() - before) / kBytesPerMiB;
  }
  malloc_trim(0);
  before = HeapInUse();
  {
    QStandardItemModel naive;
    NaiveLog::Add(naive, full);
    naiveMiB = static_cast<double>(HeapInUse() - before) / kBytesPerMiB;
  }
}

}  // namespace
}  // namespace calyra::bench

int main(int argc, char** argv) {
  using namespace calyra;
  using namespace calyra::bench;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  TickClock clock;
  BusyServer server(&clock);
  if (!server.Started()) {
    std::fprintf(stderr, "data_log_view_bench: the simulated server did not start\n");
    return 1;
  }
  SilentPrompt prompt;
  CDataLogDlg view(server.Model(), prompt);
  view.resize(1280, 700);
  view.show();
  view.CompletePriming();
  view.IntervalBox()->setCurrentIndex(kIntervalIndex50Ms);
  view.LevelBox()->setCurrentIndex(kDetailedLevel);
  DataLogModel& cpuList = view.Page(kCpuLogKind).Model();
  while (cpuList.rowCount() < kFullList) {
    clock.Advance();
    view.OnTimer();
  }
  view.FitAllColumns();
  QApplication::processEvents();
  const double oursMs = MedianTickMs(clock, kTicksPerRun, [&] { view.OnTimer(); });

  NaiveLog naive(server.Model());
  while (naive.cpu.rowCount() < kFullList) {
    clock.Advance();
    naive.Tick();
  }
  naive.Show();
  QApplication::processEvents();
  const double naiveMs = MedianTickMs(clock, kNaiveTicksPerRun, [&] { naive.Tick(); });

  double oursMiB = 0.0;
  double naiveMiB = 0.0;
  MeasureModels(cpuList.Table(), oursMiB, naiveMiB);

  std::printf(
      "Data Log tick at the detailed level, 10,000 rows, 4x24x2 at 50 ms: %.2f ms (naive: %.2f ms) "
      "%s\n",
      oursMs, naiveMs, Verdict(oursMs <= kTickGoalMs));
  std::printf("Data Log list model at 10,000 rows: %.1f MiB (naive: %.1f MiB) %s\n", oursMiB,
              naiveMiB, Verdict(oursMiB <= kModelGoalMiB));
  return 0;
}
