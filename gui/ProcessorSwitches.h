// The Tools menu's processor switches, their start state and what Close gives back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orchestration/TestMachine.h"

namespace calyra {

// One item of the Tools menu as the window shows it.
struct SwitchItem {
  std::string text;
  bool checked = false;
  bool enabled = true;
};

// The Tools menu's three processor switches: turbo, uncore turbo and near-TDP, the state found at
// start and what Close gives back. Reads and writes the registers through the packages' CPU
// objects; no widgets.
class ProcessorSwitches {
 public:
  explicit ProcessorSwitches(const TestMachine& machine);

  // Flip the switch and write it to every package; the switch then holds what the registers
  // read back. Returns a line for each package whose register refused the write, or "".
  std::string ToggleTurbo();
  std::string ToggleUncoreTurbo();
  void ToggleNearTdp() { nearTdpEnabled = nearTdpEnabled ? 0 : 1; }

  // The items as the menu shows them now; a running test locks turbo and uncore turbo with their
  // last texts. Also forces near-TDP off when package 0 is not a sample part.
  void UpdateItems(bool testRunning);

  // Close: turbo back to package 0's start state on every package, and the uncore maximum ratio
  // back to what each package had at start, wherever the package controls it. Returns the lines
  // of refused writes, or "".
  std::string RestoreStartState();

  bool turboEnabled = true;
  int uncoreTurboEnabled = 1;
  int nearTdpEnabled = 0;
  bool initialTurbo = true;
  uint32_t initialUncoreRatio = 0;
  int packageCount = 0;

  SwitchItem turboItem{"Enable &Turbo (Enabled)"};
  SwitchItem uncoreItem{"Enable &Uncore Turbo (Enabled)"};
  SwitchItem nearTdpItem{"Enable &Near-TDP (Disabled)"};

 private:
  bool UncoreSwitchAvailable() const;
  // The switches as the registers hold them now.
  void ReadBack();

  const TestMachine& machine_;
  std::vector<uint32_t> startUncoreRatios_;
};

// The highest ratio without turbo, truncated.
uint32_t MaxNonTurboRatio(CPU& cpu);

}  // namespace calyra
