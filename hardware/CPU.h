// One processor package: identity, register front-end, overclocking mailbox, generation constants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hardware/ProcessorTopology.h"
#include "platform/Cpuid.h"

namespace calyra {

class IMSR;
class ProcessorTopology;

// What one read of the overclocking mailbox returns.
struct MailboxReading {
  // The mailbox completion field of the register.
  uint32_t completionCode = 0;
  bool busy = false;
  uint32_t data = 0;
  // The mailbox command field of the register as read back.
  uint32_t highWord = 0;
};

// One processor package: its identity, read once at construction on one of its own logical
// processors, and the front-end to its registers. Generation classes differ only in the
// constants their constructors set.
class CPU {
 public:
  // The constructor pins the calling thread to the package for its CPUID reads and then restores
  // the saved affinity. Both references are kept as pointers and must outlive the object.
  CPU(uint32_t package, IMSR& msr, ProcessorTopology& topology);
  // The destructor is virtual so a generation object can be destroyed through
  // std::unique_ptr<CPU>.
  virtual ~CPU();

  // Each of these four returns the raw counter, not divided by any unit.
  virtual double packageEnergyRaw();
  virtual double coreEnergyRaw();
  virtual double pp1EnergyRaw();
  virtual double dramEnergyRaw();
  virtual double thermalDesignPower();
  virtual double coreVoltage();
  virtual double currentRatio();
  virtual double packageReadout();
  // This refreshes lastReadout through packageReadout before subtracting.
  virtual int packageTemperature();
  virtual uint32_t coreReadout(uint32_t core);
  virtual uint32_t coreThermalStatus(uint32_t core);
  virtual bool setTurbo(uint32_t core, bool enable);
  virtual bool isTurboEnabled(uint32_t core);
  virtual uint32_t uncoreBusNumber();
  virtual uint32_t uncoreRatio();
  virtual uint32_t uncoreMinRatio();
  virtual uint32_t uncoreMaxRatio();
  virtual bool setUncoreMaxRatio(uint32_t ratio);
  virtual double powerLimit1();
  virtual double powerLimit2();
  // This and the other counter methods take a package-local logical processor index.
  virtual uint64_t aperf(uint32_t index);
  virtual uint64_t mperf(uint32_t index);
  virtual uint64_t timeStampCounter(uint32_t index);
  virtual uint64_t fixedCounter(uint32_t index, uint32_t counter);
  virtual uint64_t instructionsRetired(uint32_t index);
  virtual uint64_t unhaltedCoreCycles(uint32_t index);

  // Register reads that no generation changes.
  double maxTurboFrequency();
  // group must be 0 to 2 and activeCores 1 to 24; anything else returns 0.
  uint32_t turboRatio(uint32_t group, uint32_t activeCores);
  double baseFrequency();
  double minFrequency();
  bool isSamplePart();
  uint32_t prochotTemperature();
  uint32_t tccOffset();
  uint32_t tControl();
  uint32_t platformId();
  uint32_t microcodeRevision();
  double thermalMarginRaw();
  MailboxReading readMailbox();
  bool writeMailbox(uint32_t data, uint32_t command);
  // On success the calling thread stays pinned to the package's first logical processor.
  bool pinToPackage();
  uint32_t packageProcessor(uint32_t index) const;

  // This is leaf 1 as read during construction.
  const CpuidRegisters& CpuidLeaf1() const { return *cpuid1; }
  const std::string& BrandString() const { return brand; }
  uint32_t UncoreBus() const { return busNumber; }
  uint32_t ProcessorSignature() const { return signature; }
  uint32_t FamilyId() const { return family; }
  uint32_t ModelId() const { return model; }
  uint32_t SteppingId() const { return stepping; }
  uint32_t TypeId() const { return processorType; }
  uint32_t ExtendedModelId() const { return extendedModel; }
  uint32_t ExtendedFamilyId() const { return extendedFamily; }
  int Vendor() const { return vendorCode; }
  const std::string& VendorText() const { return vendorString; }
  const std::string& VendorLabel() const { return vendorName; }
  double BusClockHz() const { return busClock; }
  // Holds the value from the last packageReadout or packageTemperature call, or 0 before either is
  // called.
  double LastPackageReadout() const { return lastReadout; }
  // Read once at construction. prochotTemperature reads the same field live.
  uint32_t TargetTemperature() const { return temperatureTarget; }
  uint32_t L1InstructionCacheKB() const { return l1InstructionKB; }
  uint32_t L1DataCacheKB() const { return l1DataKB; }
  uint32_t L2CacheKB() const { return l2KB; }
  // Taken from the last unified cache at level 3 or above that the walk met.
  uint32_t L3CacheKB() const { return l3KB; }
  uint32_t PackageNumber() const { return packageIndex; }
  uint32_t FirstLogicalProcessor() const { return firstProcessor; }
  // Raw energy counts are divided by this to convert them.
  double EnergyUnitDivisor() const { return energyDivisor; }
  double DramEnergyUnitDivisor() const { return dramEnergyDivisor; }
  double PowerUnitDivisor() const { return powerDivisor; }
  uint32_t LogicalProcessorCount() const { return logicalCount; }
  uint32_t PackageCoreCount() const { return coreCount; }
  bool PackageEnergyAvailable() const { return hasPackageEnergy; }
  bool UncoreRatioControlAvailable() const { return hasUncoreRatioControl; }
  // True only when leaf 1 has the SMT bit and the package has more logical processors than cores.
  bool SmtIsActive() const { return smtActive; }
  // The core and thread of package-local logical processor `index`.
  ThreadPlace Place(uint32_t index) const;
  ProcessorTopology& Topology() const { return *topology; }
  IMSR& RegisterAccess() const { return *msr; }

 protected:
  // Only generation constructors call this. Until they do, busClock is 0 and both flags are false.
  void SetGenerationConstants(double busClockHz, bool packageEnergy, bool uncoreRatioControl);

 private:
  uint64_t ReadRegister(uint32_t processor, uint32_t index);
  bool WriteRegister(uint32_t processor, uint32_t index, uint64_t value);
  uint64_t ReadPackage(uint32_t index);
  uint64_t ReadCore(uint32_t core, uint32_t index);
  uint64_t ReadThread(uint32_t index, uint32_t registerIndex);
  uint32_t CoreProcessor(uint32_t core) const;
  void ReadIdentity();
  void ReadCaches();

  // Filled with leaf 1 during construction.
  std::unique_ptr<CpuidRegisters> cpuid1;
  std::string brand;
  uint32_t busNumber = 0;
  uint32_t signature = 0;
  uint32_t family = 0;
  uint32_t model = 0;
  uint32_t stepping = 0;
  uint32_t processorType = 0;
  uint32_t extendedModel = 0;
  uint32_t extendedFamily = 0;
  int vendorCode = 0;
  std::string vendorString;
  std::string vendorName;
  double busClock = 0.0;
  double lastReadout = 0.0;
  uint32_t temperatureTarget = 0;
  uint32_t l1InstructionKB = 0;
  uint32_t l1DataKB = 0;
  uint32_t l2KB = 0;
  uint32_t l3KB = 0;
  uint32_t packageIndex = 0;
  uint32_t firstProcessor = 0;
  // Not owned; the caller keeps the topology alive.
  ProcessorTopology* topology;
  // Not owned; the caller keeps the register interface alive.
  IMSR* msr;
  double energyDivisor = 1.0;
  double dramEnergyDivisor = 1.0;
  double powerDivisor = 1.0;
  // The package's thread count, from the topology at construction.
  uint32_t logicalCount = 0;
  uint32_t coreCount = 0;
  bool hasPackageEnergy = false;
  bool hasUncoreRatioControl = false;
  bool smtActive = false;
};

// Turns the 16-bit thermal-margin field into degrees.
double DecodeThermalMargin(uint32_t raw);

}  // namespace calyra
