// The simulated server's locked state, per-thread placement and register answers.
#include "platform/simulated/SimulatedServer.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "platform/simulated/SimulatedConstants.h"

namespace calyra {

namespace {

// The affinity of the calling thread on one server: a mask over its processors, empty for
// unrestricted. Servers are told apart by a number never reused, so an entry left behind by a
// destroyed server cannot leak into a later one.
struct Placement {
  // This is the id of the server the mask belongs to.
  uint64_t server;
  std::vector<uint64_t> mask;
};
// Each thread has its own list, with at most one entry per server it has placed itself on,
// searched linearly.
thread_local std::vector<Placement> threadPlacements;

// The counter starts at 1 and only grows. It is atomic so that servers constructed on different
// threads still get distinct ids.
std::atomic<uint64_t> nextServerId{1};

Placement* FindPlacement(uint64_t server) {
  for (Placement& placement : threadPlacements) {
    if (placement.server == server) return &placement;
  }
  return nullptr;
}

void SetPlacement(uint64_t server, std::vector<uint64_t> mask) {
  if (Placement* placement = FindPlacement(server)) {
    placement->mask = std::move(mask);
    return;
  }
  threadPlacements.push_back({server, std::move(mask)});
}

// Counts the 64-bit words needed to cover the processors, rounded up, so 65 processors need 2
// words.
size_t MaskWords(uint32_t processors) { return (processors + 63) / 64; }

}  // namespace

// Members initialize in declaration order: topology_ comes before cpuid_, registers_, state_ and
// configSpace_, which use it, and registers_ comes before state_. clockAtStart_ is the host clock
// reading that elapsed time is measured from.
SimulatedServer::SimulatedServer(const SimulatedServerConfig& config, Clock& clock,
                                 const LoadSource& load)
    : id_(nextServerId.fetch_add(1)),
      config_(config),
      clock_(clock),
      topology_(config.shape),
      cpuid_(topology_, config.signature),
      registers_(config, topology_),
      state_(config, topology_, registers_, load),
      configSpace_(config, topology_, state_),
      mailboxes_(config.shape.packages),
      clockAtStart_(clock.NowMicroseconds()),
      lastNow_(sim::kUptimeMicroseconds) {}

// Adds the host time elapsed since construction to the power-on uptime, treats a clock reading
// before the start as zero elapsed, and keeps the maximum so far. For example, if the clock is 5
// µs past the start the result is uptime + 5, and a later reading of 3 µs still returns uptime +
// 5.
uint64_t SimulatedServer::NowLocked() {
  const uint64_t clockNow = clock_.NowMicroseconds();
  const uint64_t elapsed = clockNow > clockAtStart_ ? clockNow - clockAtStart_ : 0;
  lastNow_ = std::max(lastNow_, sim::kUptimeMicroseconds + elapsed);
  return lastNow_;
}

// Returns the lowest set bit of the thread's mask; no entry or an empty, unrestricted mask yields
// 0. For example, word 1 equal to 0b100 gives processor 66.
uint32_t SimulatedServer::CurrentProcessor() const {
  const Placement* placement = FindPlacement(id_);
  if (!placement) return 0;
  for (size_t word = 0; word < placement->mask.size(); ++word) {
    if (placement->mask[word] != 0)
      return static_cast<uint32_t>(word * 64 + std::countr_zero(placement->mask[word]));
  }
  return 0;
}

// Replaces the thread's mask with a single bit, so processor 70 sets bit 6 of word 1.
bool SimulatedServer::PinCurrentThread(uint32_t processor) {
  if (processor >= topology_.ProcessorCount()) return false;
  std::vector<uint64_t> mask(MaskWords(topology_.ProcessorCount()));
  mask[processor / 64] = uint64_t{1} << (processor % 64);
  SetPlacement(id_, std::move(mask));
  return true;
}

// An empty mask means unrestricted, so it is returned expanded to every processor with the bits
// past the count cleared. With 72 processors, word 0 is all ones and word 1 keeps only its low 8
// bits.
SavedAffinity SimulatedServer::SaveAffinity() const {
  const Placement* placement = FindPlacement(id_);
  if (placement && !placement->mask.empty()) return {placement->mask};
  const uint32_t count = topology_.ProcessorCount();
  std::vector<uint64_t> all(MaskWords(count), ~uint64_t{0});
  if (count % 64 != 0) all.back() = (uint64_t{1} << (count % 64)) - 1;
  return {all};
}

// Bits past the topology, or past the saved words, are dropped.
void SimulatedServer::RestoreAffinity(const SavedAffinity& saved) {
  const uint32_t count = topology_.ProcessorCount();
  std::vector<uint64_t> mask(MaskWords(count));
  uint32_t allowed = 0;
  for (uint32_t processor = 0; processor < count; ++processor) {
    if (processor / 64 < saved.words.size() &&
        (saved.words[processor / 64] >> (processor % 64)) & 1) {
      mask[processor / 64] |= uint64_t{1} << (processor % 64);
      ++allowed;
    }
  }
  // An affinity naming no processor of this machine is refused, as the system would.
  if (allowed == 0) return;
  // A mask that allows every processor is stored empty, which means unrestricted, matching what
  // SaveAffinity expands.
  if (allowed == count) mask.clear();
  SetPlacement(id_, std::move(mask));
}

CpuidRegisters SimulatedServer::Cpuid(uint32_t leaf, uint32_t subleaf) const {
  return cpuid_.Query(CurrentProcessor(), leaf, subleaf);
}

// The address and the processor are checked before the lock is taken. Dynamic registers are
// computed from the machine state at the current time.
bool SimulatedServer::ReadMsr(uint32_t processor, uint32_t address, uint64_t& value) {
  value = 0;
  const RegisterDescriptor* reg = FindRegister(address);
  if (!reg || processor >= topology_.ProcessorCount()) return false;
  const VirtualProcessor& self = topology_.Processor(processor);
  std::lock_guard lock(mutex_);
  switch (reg->source) {
    case RegisterSource::kStored:
      value = registers_.Read(*reg, RegisterInstance(reg->scope, self, processor));
      break;
    case RegisterSource::kDynamic:
      value = state_.Read(address, processor, NowLocked());
      break;
    case RegisterSource::kMailbox:
      value = mailboxes_[self.package].Read();
      break;
  }
  return true;
}

// A mailbox write reports success even when the mailbox does not accept it; only an accepted write
// passes the voltage offset on to the state. For other registers the value is stored before the
// state is notified, so the state sees the new value.
bool SimulatedServer::WriteMsr(uint32_t processor, uint32_t address, uint64_t value) {
  const RegisterDescriptor* reg = FindRegister(address);
  if (!reg || !reg->writable || processor >= topology_.ProcessorCount()) return false;
  const VirtualProcessor& self = topology_.Processor(processor);
  std::lock_guard lock(mutex_);
  if (reg->source == RegisterSource::kMailbox) {
    SimulatedMailbox& mailbox = mailboxes_[self.package];
    if (mailbox.Write(value))
      state_.VoltageOffsetWritten(self.package, mailbox.VoltageOffsetVolts(), NowLocked());
    return true;
  }
  registers_.Write(*reg, RegisterInstance(reg->scope, self, processor), value);
  state_.RegisterWritten(address, processor, NowLocked());
  return true;
}

// DIMM temperatures live in configuration space, so the machine is brought up to date first.
bool SimulatedServer::ReadPciConfig(const PciConfigAddress& address, uint32_t& value) {
  std::lock_guard lock(mutex_);
  state_.Advance(NowLocked());
  return configSpace_.ReadDword(address, value);
}

bool SimulatedServer::ReadPhysical(uint64_t address, uint32_t width, uint64_t& value) {
  // As with configuration reads, the machine is advanced to now before the read is answered.
  std::lock_guard lock(mutex_);
  state_.Advance(NowLocked());
  return configSpace_.ReadPhysical(address, width, value);
}

double SimulatedServer::TotalMemoryMB() const {
  // The installed DIMM count times the DIMM size gives one package's memory, which is then
  // multiplied by the number of packages.
  return static_cast<double>(config_.dimms.size()) * config_.dimmSizeMB * config_.shape.packages;
}

double SimulatedServer::FreeNodeMemoryMB(uint32_t node) const {
  if (node >= config_.shape.packages) return 0.0;
  // Node 0 has its own free share, applied to one package's installed memory; nodes past the
  // package count have none.
  const double share = node == 0 ? sim::kFreeMemoryShareFirstNode : sim::kFreeMemoryShareOtherNodes;
  return static_cast<double>(config_.dimms.size()) * config_.dimmSizeMB * share;
}

}  // namespace calyra
