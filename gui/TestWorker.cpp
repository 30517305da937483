// The test sequence's own thread, running posted jobs in order.
#include "gui/TestWorker.h"

namespace calyra {

TestWorker::TestWorker(QObject* parent) : QObject(parent) {
  thread_.setObjectName(QStringLiteral("test sequence"));
  context_.moveToThread(&thread_);
  thread_.start();
}

TestWorker::~TestWorker() {
  // The quit is queued behind the posted jobs, so they all run first.
  QMetaObject::invokeMethod(
      &context_, [this] { thread_.quit(); }, Qt::QueuedConnection);
  thread_.wait();
}

void TestWorker::Post(std::function<void()> job) {
  ++pending_;
  QMetaObject::invokeMethod(
      &context_,
      [this, job = std::move(job)] {
        job();
        if (--pending_ == 0) emit Idle();
      },
      Qt::QueuedConnection);
}

}  // namespace calyra
