// Turbo, uncore turbo and near-TDP switches: reading, toggling and restoring them.
#include "gui/ProcessorSwitches.h"

#include "hardware/CPU.h"
#include "orchestration/TextFormat.h"
#include "platform/Registers.h"

namespace calyra {

namespace {

// The turbo state of a package is that of its first core.
constexpr uint32_t kTurboCore = 0;
// Switching uncore turbo on when package 0's limit was found below its base ratio.
constexpr uint32_t kFallbackUncoreRatio = 30;

// Returns the base ratio as a double. MaxNonTurboRatio truncates it; for example, 2.2 GHz over a
// 100 MHz bus gives 22.0, and a ratio of 21.7 becomes 21.
double MaxNonTurboRatioExact(CPU& cpu) { return cpu.baseFrequency() / cpu.BusClockHz(); }

std::string RefusedWriteLine(const char* what, uint32_t index, size_t package) {
  return FormatText(
      "Error: %s could not be switched: the write of register 0x%X on package %u "
      "was refused.\n",
      what, index, static_cast<unsigned>(package));
}

// While a test runs, the item is disabled and keeps its old text. Only the check mark follows the
// state.
void UpdateLockedItem(SwitchItem& item, bool on, bool testRunning, const char* onText,
                      const char* offText) {
  item.checked = on;
  item.enabled = !testRunning;
  if (!testRunning) item.text = on ? onText : offText;
}

}  // namespace

uint32_t MaxNonTurboRatio(CPU& cpu) { return static_cast<uint32_t>(MaxNonTurboRatioExact(cpu)); }

ProcessorSwitches::ProcessorSwitches(const TestMachine& machine)
    : packageCount(static_cast<int>(machine.size())), machine_(machine) {
  // With no packages, the flags keep their defaults and no register is read.
  if (machine.empty()) return;
  CPU& first = *machine.front().cpu;
  // Package 0's first core gives the turbo state that RestoreStartState later writes back to every
  // package.
  initialTurbo = first.isTurboEnabled(kTurboCore);
  if (first.UncoreRatioControlAvailable()) {
    // This ratio is what ToggleUncoreTurbo writes to switch uncore turbo on. If package 0's limit
    // starts below its base ratio, for example 20 against 22.0, then kFallbackUncoreRatio is used
    // instead.
    initialUncoreRatio = first.uncoreMaxRatio();
    if (MaxNonTurboRatioExact(first) > initialUncoreRatio)
      initialUncoreRatio = kFallbackUncoreRatio;
  }
  for (const TestPackage& package : machine)
    startUncoreRatios_.push_back(package.cpu->uncoreMaxRatio());
  ReadBack();
}

void ProcessorSwitches::ReadBack() {
  // Both flags start on, and any package that is off clears them. Uncore turbo counts as on only
  // when a package's limit is above its truncated base ratio; for example, limit 23 over base 22
  // is on, and 22 is off.
  turboEnabled = true;
  uncoreTurboEnabled = 1;
  for (const TestPackage& package : machine_) {
    CPU& cpu = *package.cpu;
    if (!cpu.isTurboEnabled(kTurboCore)) turboEnabled = false;
    if (cpu.uncoreMaxRatio() <= MaxNonTurboRatio(cpu)) uncoreTurboEnabled = 0;
  }
}

std::string ProcessorSwitches::ToggleTurbo() {
  // The target is the opposite of the combined state, so if turbo is off on any package, a toggle
  // switches every package on. Only packages that differ are written, and each refused write adds
  // one line, so an empty result means every write was taken.
  const bool wanted = !turboEnabled;
  std::string refused;
  for (size_t p = 0; p < machine_.size(); ++p) {
    CPU& cpu = *machine_[p].cpu;
    if (cpu.isTurboEnabled(kTurboCore) != wanted && !cpu.setTurbo(kTurboCore, wanted)) {
      refused += RefusedWriteLine("Turbo", reg::kMiscEnable, p);
    }
  }
  ReadBack();
  return refused;
}

std::string ProcessorSwitches::ToggleUncoreTurbo() {
  if (!UncoreSwitchAvailable()) return {};
  const bool wanted = uncoreTurboEnabled == 0;
  std::string refused;
  for (size_t p = 0; p < machine_.size(); ++p) {
    CPU& cpu = *machine_[p].cpu;
    if (!cpu.UncoreRatioControlAvailable()) continue;
    // Switching on writes package 0's initialUncoreRatio to every package that has ratio control.
    // Switching off writes each package's own truncated base ratio, which ReadBack then counts as
    // off.
    if (!cpu.setUncoreMaxRatio(wanted ? initialUncoreRatio : MaxNonTurboRatio(cpu))) {
      refused += RefusedWriteLine("Uncore turbo", reg::kUncoreRatioLimit, p);
    }
  }
  // Reading back after the writes makes the flags show what the registers now hold, including
  // after refused writes.
  ReadBack();
  return refused;
}

void ProcessorSwitches::UpdateItems(bool testRunning) {
  UpdateLockedItem(turboItem, turboEnabled, testRunning, "Turbo Enabled", "Turbo Disabled");
  UpdateLockedItem(uncoreItem, uncoreTurboEnabled != 0, testRunning, "Uncore Turbo Enabled",
                   "Uncore Turbo Disabled");
  // Without uncore ratio control on package 0 there is no ratio to switch back to.
  if (!UncoreSwitchAvailable()) uncoreItem.enabled = false;

  // Near-TDP is offered only when package 0 is a sample part. Otherwise it is forced off and
  // disabled.
  const bool samplePart = !machine_.empty() && machine_.front().cpu->isSamplePart();
  if (!samplePart) {
    nearTdpEnabled = 0;
    nearTdpItem.checked = false;
    nearTdpItem.enabled = false;
    return;
  }
  nearTdpItem.enabled = true;
  nearTdpItem.checked = nearTdpEnabled != 0;
  nearTdpItem.text = nearTdpEnabled ? "Near-TDP Enabled" : "Near-TDP Disabled";
}

std::string ProcessorSwitches::RestoreStartState() {
  std::string refused;
  for (size_t p = 0; p < machine_.size(); ++p) {
    CPU& cpu = *machine_[p].cpu;
    // Only values that differ from the start state are written. Each refused write adds one line
    // to the result.
    if (cpu.isTurboEnabled(kTurboCore) != initialTurbo && !cpu.setTurbo(kTurboCore, initialTurbo)) {
      refused += RefusedWriteLine("Turbo", reg::kMiscEnable, p);
    }
    if (cpu.UncoreRatioControlAvailable() && cpu.uncoreMaxRatio() != startUncoreRatios_[p] &&
        !cpu.setUncoreMaxRatio(startUncoreRatios_[p])) {
      refused += RefusedWriteLine("Uncore turbo", reg::kUncoreRatioLimit, p);
    }
  }
  ReadBack();
  return refused;
}

bool ProcessorSwitches::UncoreSwitchAvailable() const {
  // Availability follows package 0, the same package that initialUncoreRatio was read from.
  return !machine_.empty() && machine_.front().cpu->UncoreRatioControlAvailable();
}

}  // namespace calyra
