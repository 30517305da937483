#include "workloads/throttle.hpp"

namespace calyra::workloads {
namespace {

constexpr double kReadUnits = 280.0;
constexpr double kWriteUnits = 280.0;
constexpr double kReadWriteUnits = 220.0;

double unitsFor(MemOperation operation) {
  switch (operation) {
    case MemOperation::read: return kReadUnits;
    case MemOperation::write: return kWriteUnits;
    case MemOperation::readWrite: return kReadWriteUnits;
  }
  return kReadUnits;
}

}  // namespace

Throttle::Throttle(int delay, MemOperation operation) : factor_(delay / unitsFor(operation)) {}

void Throttle::afterChunk(Clock::duration chunkTime) {
  if (factor_ == 0.0) return;
  owed_ += std::chrono::duration_cast<Clock::duration>(chunkTime * factor_);
  // Spinning, not sleeping: the pauses are microseconds long, far below the sleep granularity.
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  while (now - start < owed_) {
    __builtin_ia32_pause();
    now = Clock::now();
  }
  owed_ -= now - start;  // an overshoot is credited to the next chunk
}

}  // namespace calyra::workloads
