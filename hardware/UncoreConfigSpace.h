// The memory-mapped configuration window shared by all packages' uncore devices.
#pragma once

#include <cstdint>

#include "platform/IMSR.h"

namespace calyra {

class CPU;

// The memory-mapped configuration window shared by all packages, found through package 0; each
// package reaches its own devices on its own uncore bus.
class UncoreConfigSpace {
 public:
  explicit UncoreConfigSpace(CPU& package0);

  MMConfigBase Window() const { return MMConfigBase{base, 0}; }

 private:
  uint32_t base = 0;
};

}  // namespace calyra
