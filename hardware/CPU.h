#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Cpuid.h"

namespace calyra {

class IMSR;
class ProcessorTopology;

// What one read of the overclocking mailbox returns.
struct MailboxReading {
  uint32_t completionCode = 0;
  bool busy = false;
  uint32_t data = 0;
  uint32_t highWord = 0;
};

// One processor package: its identity, read once at construction on one of its own logical
// processors, and the front-end to its registers. Generation classes differ only in the
// constants their constructors set.
class CPU {
 public:
  CPU(uint32_t package, IMSR& msr, ProcessorTopology& topology);
  virtual ~CPU();

  virtual double packageEnergyRaw();
  virtual double coreEnergyRaw();
  virtual double pp1EnergyRaw();
  virtual double dramEnergyRaw();
  virtual double thermalDesignPower();
  virtual double coreVoltage();
  virtual double currentRatio();
  virtual double packageReadout();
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
  virtual uint64_t aperf(uint32_t index);
  virtual uint64_t mperf(uint32_t index);
  virtual uint64_t timeStampCounter(uint32_t index);
  virtual uint64_t fixedCounter(uint32_t index, uint32_t counter);
  virtual uint64_t instructionsRetired(uint32_t index);
  virtual uint64_t unhaltedCoreCycles(uint32_t index);

  // Register reads that no generation changes.
  double maxTurboFrequency();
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
  bool pinToPackage();
  uint32_t packageProcessor(uint32_t index) const;

  const CpuidRegisters& cpuidLeaf1() const { return *cpuid1; }
  const std::string& brandString() const { return brand; }
  uint32_t uncoreBus() const { return busNumber; }
  uint32_t processorSignature() const { return signature; }
  uint32_t familyId() const { return family; }
  uint32_t modelId() const { return model; }
  uint32_t steppingId() const { return stepping; }
  uint32_t typeId() const { return processorType; }
  uint32_t extendedModelId() const { return extendedModel; }
  uint32_t extendedFamilyId() const { return extendedFamily; }
  int vendor() const { return vendorCode; }
  const std::string& vendorText() const { return vendorString; }
  const std::string& vendorLabel() const { return vendorName; }
  double busClockHz() const { return busClock; }
  double lastPackageReadout() const { return lastReadout; }
  uint32_t targetTemperature() const { return temperatureTarget; }
  uint32_t l1InstructionCacheKB() const { return l1InstructionKB; }
  uint32_t l1DataCacheKB() const { return l1DataKB; }
  uint32_t l2CacheKB() const { return l2KB; }
  uint32_t l3CacheKB() const { return l3KB; }
  uint32_t packageNumber() const { return packageIndex; }
  uint32_t firstLogicalProcessor() const { return firstProcessor; }
  double energyUnitDivisor() const { return energyDivisor; }
  double dramEnergyUnitDivisor() const { return dramEnergyDivisor; }
  double powerUnitDivisor() const { return powerDivisor; }
  uint32_t logicalProcessorCount() const { return logicalCount; }
  uint32_t packageCoreCount() const { return coreCount; }
  bool packageEnergyAvailable() const { return hasPackageEnergy; }
  bool uncoreRatioControlAvailable() const { return hasUncoreRatioControl; }
  bool smtIsActive() const { return smtActive; }
  ProcessorTopology& processorTopology() const { return *topology; }
  IMSR& registerAccess() const { return *msr; }

 protected:
  void setGenerationConstants(double busClockHz, bool packageEnergy, bool uncoreRatioControl);

 private:
  uint64_t readRegister(uint32_t processor, uint32_t index);
  bool writeRegister(uint32_t processor, uint32_t index, uint64_t value);
  uint64_t readPackage(uint32_t index);
  uint64_t readCore(uint32_t core, uint32_t index);
  uint64_t readThread(uint32_t index, uint32_t registerIndex);
  uint32_t coreProcessor(uint32_t core) const;
  void readIdentity();
  void readCaches();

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
  ProcessorTopology* topology;
  IMSR* msr;
  double energyDivisor = 1.0;
  double dramEnergyDivisor = 1.0;
  double powerDivisor = 1.0;
  uint32_t logicalCount = 0;
  uint32_t coreCount = 0;
  bool hasPackageEnergy = false;
  bool hasUncoreRatioControl = false;
  bool smtActive = false;
};

// Turns the 16-bit thermal-margin field into degrees.
double DecodeThermalMargin(uint32_t raw);

}  // namespace calyra
