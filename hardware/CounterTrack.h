// A free-running counter seen at two moments, and the clock that times it.
#pragma once

#include <cstdint>

namespace calyra {

class Clock;

// Microseconds from the platform's clock, the time base of every counter track.
uint64_t SampleTime(Clock& clock);

// One free-running 64-bit counter seen at two moments. All zero when created, so the first
// update measures from time zero and value zero.
struct CounterTrack {
  uint64_t prevTime = 0;
  uint64_t curTime = 0;
  uint64_t prevValue = 0;
  uint64_t curValue = 0;
  double rate = 0.0;   // delta per second
  double delta = 0.0;  // last counter difference
};

// Takes a new value read at `nowMicroseconds`. A counter below its previous value wrapped at 2^64.
void UpdateCounterTrack(CounterTrack& track, uint64_t value, uint64_t nowMicroseconds);

// An energy-status register's 32-bit count, widened: the track counts the units since its first
// reading, each reading adding its difference modulo 2^32, so it only grows across the register's
// wraps (one every few minutes at server power). The first reading counts 0.
struct EnergyTrack : CounterTrack {
  bool started = false;
  uint32_t lastRaw = 0;  // the register's own count at the last reading
};

void UpdateEnergyTrack(EnergyTrack& track, uint64_t raw, uint64_t nowMicroseconds);

}  // namespace calyra
