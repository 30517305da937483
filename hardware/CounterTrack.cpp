// Advancing a counter track: delta and rate since its previous reading, across a wrap.
#include "hardware/CounterTrack.h"

#include "platform/Clock.h"

namespace calyra {

namespace {
// 2^64 as a double, used to take a difference across a wrap.
constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr double kMicrosecondsPerMillisecond = 1000.0;
constexpr double kMillisecondsPerSecond = 1000.0;
}  // namespace

uint64_t SampleTime(Clock& clock) { return clock.NowMicroseconds(); }

// The current reading shifts into the previous slot before the new one is stored, so delta and
// rate compare consecutive calls.
void UpdateCounterTrack(CounterTrack& track, uint64_t value, uint64_t nowMicroseconds) {
  track.prevTime = track.curTime;
  track.prevValue = track.curValue;
  track.curTime = nowMicroseconds;
  track.curValue = value;
  const double difference =
      value >= track.prevValue
          ? static_cast<double>(value - track.prevValue)
          : kTwoTo64 + static_cast<double>(value) - static_cast<double>(track.prevValue) - 1.0;
  // Unsigned subtraction already wraps a clock that went past 2^64.
  const double elapsed = static_cast<double>(track.curTime - track.prevTime);
  // The difference per elapsed millisecond, times 1000, gives a per-second rate. Two updates with
  // the same time divide by zero.
  track.rate = difference / (elapsed / kMicrosecondsPerMillisecond) * kMillisecondsPerSecond;
  track.delta = difference;
}

void UpdateEnergyTrack(EnergyTrack& track, uint64_t raw, uint64_t nowMicroseconds) {
  // Only the register's low 32 bits count.
  const auto count = static_cast<uint32_t>(raw);
  // The 32-bit subtraction wraps. For example, lastRaw 0xFFFFFFF0 and count 0x10 add 32. The first
  // reading gives 0.
  const uint64_t widened =
      track.started ? track.curValue + static_cast<uint32_t>(count - track.lastRaw) : 0;
  track.started = true;
  track.lastRaw = count;
  // On the first reading the widened value is 0, so delta is 0 and the track starts from there.
  UpdateCounterTrack(track, widened, nowMicroseconds);
}

}  // namespace calyra
