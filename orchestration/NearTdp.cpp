// The near-TDP voltage ramp through the mailbox, its read-backs and its reset.
#include "orchestration/NearTdp.h"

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
constexpr uint32_t kResetStep = 1;

uint32_t OffsetData(uint32_t step) { return step << reg::kMailboxVoltageOffset.shift; }

// Reads the mailbox back until it has answered at least four times and is no longer busy, giving
// up after ten reads. Completion codes other than 0 are reported when `log` is given.
void ReadBack(CPU& cpu, uint32_t package, int minimumReads, LogTarget* log) {
  for (int reads = 1; reads <= kMaximumReads; ++reads) {
    const MailboxReading reading = cpu.readMailbox();
    if (log && reading.completionCode != 0) {
      log->AddLine(FormatText("CPU #%d: completion error %d\n", package, reading.completionCode));
    }
    if (reads >= minimumReads && !reading.busy) return;
  }
}

void WriteOffset(CPU& cpu, uint32_t package, uint32_t step, uint32_t command,
                 bool sleepBeforeReadBack, LogTarget* log, const Sleeper& sleep) {
  cpu.writeMailbox(OffsetData(step), command);
  if (sleepBeforeReadBack) sleep(kMailboxSettleMs);
  ReadBack(cpu, package, kMinimumReads, log);
  if (!sleepBeforeReadBack) sleep(kMailboxSettleMs);
}

}  // namespace

void NearTdpRamp(const TestMachine& machine, const std::vector<bool>& selected,
                 const NearTdpStyle& style, LogTarget& log, const Sleeper& sleep,
                 const StopRequested& stopRequested) {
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
    while (step <= kLastStep) {
      sleep(kSampleIntervalMs);
      // The stop usually arrives during the sleep, which then returns at once.
      if (stopRequested && stopRequested()) return;
      machine[p].sampler->samplePackagePower(record.powerTrack);
      power = record.powerTrack.rate;
      if (power >= threshold) break;
      const auto offset = static_cast<uint32_t>(step);
      WriteOffset(cpu, p, offset, reg::kMailboxReadVoltageOffset, style.sleepBeforeReadBack, &log,
                  sleep);
      WriteOffset(cpu, p, offset, reg::kMailboxWriteVoltageOffset, style.sleepBeforeReadBack, &log,
                  sleep);
      step += kStepIncrement;
    }
    log.AddLine(
        FormatText("CPU #%d: OC = %u (mv)\n", p, static_cast<uint32_t>(step - kStepIncrement)));
    log.AddLine(FormatText("CPU #%d: Power = %.2f (W)\n", p, power));
    if (style.blankLineAfterReport) log.AddLine("\n");
  }
}

void NearTdpReset(const TestMachine& machine, const Sleeper& sleep) {
  for (uint32_t p = 0; p < machine.size(); ++p) {
    CPU& cpu = *machine[p].cpu;
    ReadBack(cpu, p, 1, nullptr);
    WriteOffset(cpu, p, kResetStep, reg::kMailboxReadVoltageOffset, false, nullptr, sleep);
    WriteOffset(cpu, p, kResetStep, reg::kMailboxWriteVoltageOffset, false, nullptr, sleep);
  }
}

}  // namespace calyra
