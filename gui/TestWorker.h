// A thread of its own for the main window's test sequence, running jobs in order.
#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <functional>

namespace calyra {

// A thread of its own for the main window's test sequence. Jobs run one after the other in the
// order they were posted, so a start, the near-TDP ramp, a stop with its pause and the clock ticks
// keep their order while the window stays responsive.
class TestWorker final : public QObject {
  Q_OBJECT

 public:
  explicit TestWorker(QObject* parent = nullptr);
  // Runs the jobs already posted, then ends the thread.
  ~TestWorker() override;

  void Post(std::function<void()> job);
  // Jobs posted and not yet finished.
  int Pending() const { return pending_.load(); }

 signals:
  // Emitted on the worker thread when the last posted job has finished; receivers on the
  // window's thread get it queued.
  void Idle();

 private:
  QThread thread_;
  QObject context_;
  std::atomic<int> pending_{0};
};

}  // namespace calyra
