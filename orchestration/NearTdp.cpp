// The near-TDP voltage ramp through the mailbox, its read-backs and its reset.
#include "orchestration/NearTdp.h"

#include <optional>
#include <utility>

#include "hardware/CPU.h"
#include "hardware/PackageMetrics.h"
#include "hardware/PackageSampler.h"
#include "orchestration/LogTarget.h"
#include "orchestration/TextFormat.h"
#include "platform/Registers.h"

namespace calyra {

namespace {

constexpr double kThresholdShareOfTdp = 0.97;
constexpr int kLastStep = 200;
constexpr int kStepIncrement = 2;
constexpr int kSampleIntervalMs = 200;
constexpr int kMailboxSettleMs = 10;
constexpr int kMinimumReads = 4;
constexpr int kMaximumReads = 10;
// Where the offset found before the ramp cannot be read, the reset writes this step, the
// smallest offset the ramp knows.
constexpr uint32_t kFallbackResetStep = 1;

uint32_t OffsetData(uint32_t step) { return step << reg::kMailboxVoltageOffset.shift; }

// Reads the mailbox back until it has answered at least four times and is no longer busy, giving
// up after ten reads. Completion codes other than 0 are reported when `log` is given. Returns
// the last answer.
MailboxReading ReadBack(CPU& cpu, uint32_t package, int minimumReads, LogTarget* log) {
  MailboxReading reading;
  for (int reads = 1; reads <= kMaximumReads; ++reads) {
    reading = cpu.readMailbox();
    if (log && reading.completionCode != 0) {
      log->AddLine(FormatText("CPU #%d: completion error %d\n", package, reading.completionCode));
    }
    if (reads >= minimumReads && !reading.busy) break;
  }
  return reading;
}

// The mailbox's answer to one command; none when the register refused the write.
std::optional<MailboxReading> WriteOffset(CPU& cpu, uint32_t package, uint32_t step,
                                          uint32_t command, bool sleepBeforeReadBack,
                                          LogTarget* log, const Sleeper& sleep) {
  if (!cpu.writeMailbox(OffsetData(step), command)) return std::nullopt;
  if (sleepBeforeReadBack) sleep(kMailboxSettleMs);
  const MailboxReading reading = ReadBack(cpu, package, kMinimumReads, log);
  if (!sleepBeforeReadBack) sleep(kMailboxSettleMs);
  return reading;
}

// The offset the read command answered with, taken before the step's own write.
uint32_t OffsetBefore(const MailboxReading& answer) {
  if (answer.busy || answer.completionCode != 0) return kFallbackResetStep;
  return static_cast<uint32_t>(reg::kMailboxVoltageOffset.Extract(answer.data));
}

}  // namespace

void NearTdpOffsets::Wrote(uint32_t package, uint32_t before, uint32_t step) {
  const auto [entry, added] = packages_.try_emplace(package, Package{before, step});
  if (!added) entry->second.last = step;
}

std::map<uint32_t, NearTdpOffsets::Package> NearTdpOffsets::Take() {
  return std::exchange(packages_, {});
}

void NearTdpRamp(const TestMachine& machine, const std::vector<bool>& selected,
                 const NearTdpStyle& style, LogTarget& log, const Sleeper& sleep,
                 NearTdpOffsets& written, const NearTdpHooks& hooks) {
  if (machine.empty()) return;
  const double threshold = kThresholdShareOfTdp * machine[0].cpu->thermalDesignPower();
  for (uint32_t p = 0; p < machine.size(); ++p) {
    if (p >= selected.size() || !selected[p]) continue;
    CPU& cpu = *machine[p].cpu;
    PackageMetrics record(cpu.LogicalProcessorCount());
    // A fresh record measures its first sample from time zero; take that one before the ramp so
    // that every power it compares is a real one.
    machine[p].sampler->samplePackagePower(record.powerTrack);
    double power = 0.0;
    int step = style.firstStep;
    uint32_t lastWritten = 0;
    while (step <= kLastStep) {
      if (hooks.progress) hooks.progress(p, step);
      sleep(kSampleIntervalMs);
      // The stop usually arrives during the sleep, which then returns at once.
      if (hooks.stopRequested && hooks.stopRequested()) {
        log.AddLine(FormatText("CPU #%d: ramp stopped at OC = %u (mv)\n", p, lastWritten));
        return;
      }
      machine[p].sampler->samplePackagePower(record.powerTrack);
      power = record.powerTrack.rate;
      if (power >= threshold) break;
      const auto offset = static_cast<uint32_t>(step);
      const std::optional<MailboxReading> answer = WriteOffset(
          cpu, p, offset, reg::kMailboxReadVoltageOffset, style.sleepBeforeReadBack, &log, sleep);
      // Recorded before the write that changes the offset, so a reset always knows of it.
      if (answer) written.Wrote(p, OffsetBefore(*answer), offset);
      if (!answer || !WriteOffset(cpu, p, offset, reg::kMailboxWriteVoltageOffset,
                                  style.sleepBeforeReadBack, &log, sleep)) {
        // A refused write ends the whole ramp: what it wrote so far is taken back at once.
        log.AddLine(FormatText("CPU #%d: the write of register 0x%X was refused; the ramp stops "
                               "at OC = %u (mv)\n",
                               p, reg::kOverclockingMailbox, lastWritten),
                    LogColor::kRed);
        NearTdpReset(machine, written, sleep, log);
        return;
      }
      lastWritten = offset;
      step += kStepIncrement;
    }
    log.AddLine(
        FormatText("CPU #%d: OC = %u (mv)\n", p, static_cast<uint32_t>(step - kStepIncrement)));
    log.AddLine(FormatText("CPU #%d: Power = %.2f (W)\n", p, power));
    if (style.blankLineAfterReport) log.AddLine("\n");
  }
}

void NearTdpReset(const TestMachine& machine, NearTdpOffsets& written, const Sleeper& sleep,
                  LogTarget& log) {
  for (const auto& [p, offsets] : written.Take()) {
    if (p >= machine.size()) continue;
    CPU& cpu = *machine[p].cpu;
    ReadBack(cpu, p, 1, nullptr);
    const bool reset =
        WriteOffset(cpu, p, offsets.before, reg::kMailboxReadVoltageOffset, false, nullptr,
                    sleep) &&
        WriteOffset(cpu, p, offsets.before, reg::kMailboxWriteVoltageOffset, false, nullptr, sleep);
    if (reset) {
      log.AddLine(
          FormatText("CPU #%d: OC = %u (mv) reset to %u (mv)\n", p, offsets.last, offsets.before));
    } else {
      log.AddLine(FormatText("CPU #%d: the write of register 0x%X was refused; OC = %u (mv) could "
                             "not be reset to %u (mv)\n",
                             p, reg::kOverclockingMailbox, offsets.last, offsets.before),
                  LogColor::kRed);
    }
  }
}

}  // namespace calyra
