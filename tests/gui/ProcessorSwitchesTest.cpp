// Tests of the turbo, uncore turbo and near-TDP switches on the simulated server.
#include "gui/ProcessorSwitches.h"

#include <gtest/gtest.h>

#include "orchestration/SystemModel.h"
#include "platform/Registers.h"
#include "support/FakeMSR.h"
#include "support/FakePlatform.h"
#include "support/ScriptedMachine.h"
#include "support/SimulatedModel.h"

namespace calyra {
namespace {

using test::SimulatedModel;

struct Server : SimulatedModel {
  explicit Server(bool samplePart = false) : SimulatedModel({2, 4, 2}, samplePart) {}
  CPU& Cpu(uint32_t p) { return model.cpu(p); }
  TestMachine machine = Machine();
};

TEST(ProcessorSwitches, StartStateComesFromEveryPackage) {
  Server server;
  const uint32_t base = MaxNonTurboRatio(server.Cpu(0));
  const uint32_t uncore = server.Cpu(0).uncoreMaxRatio();
  ASSERT_GT(uncore, base) << "the simulated server starts with uncore turbo on";
  {
    const ProcessorSwitches switches(server.machine);
    EXPECT_TRUE(switches.turboEnabled);
    EXPECT_TRUE(switches.initialTurbo);
    EXPECT_EQ(switches.uncoreTurboEnabled, 1);
    EXPECT_EQ(switches.initialUncoreRatio, uncore);
    EXPECT_EQ(switches.packageCount, 2);
  }
  // Package 1 alone without turbo, and its uncore limit at the base ratio.
  server.Cpu(1).setTurbo(0, false);
  server.Cpu(1).setUncoreMaxRatio(base);
  {
    const ProcessorSwitches switches(server.machine);
    EXPECT_FALSE(switches.turboEnabled);
    EXPECT_TRUE(switches.initialTurbo) << "the start state is package 0's";
    EXPECT_EQ(switches.uncoreTurboEnabled, 0);
  }
  // Package 0 below its base ratio: switching uncore turbo on later writes 30.
  server.Cpu(0).setUncoreMaxRatio(base - 1);
  EXPECT_EQ(ProcessorSwitches(server.machine).initialUncoreRatio, 30u);
}

TEST(ProcessorSwitches, TogglesWriteEveryPackageAndTheMenuFollows) {
  Server server;
  ProcessorSwitches switches(server.machine);
  const uint32_t uncore = switches.initialUncoreRatio;

  switches.ToggleTurbo();
  switches.ToggleUncoreTurbo();
  for (uint32_t p = 0; p < 2; ++p) {
    EXPECT_FALSE(server.Cpu(p).isTurboEnabled(0)) << p;
    EXPECT_EQ(server.Cpu(p).uncoreMaxRatio(), MaxNonTurboRatio(server.Cpu(p))) << p;
  }
  switches.UpdateItems(false);
  EXPECT_EQ(switches.turboItem.text, "Turbo Disabled");
  EXPECT_FALSE(switches.turboItem.checked);
  EXPECT_EQ(switches.uncoreItem.text, "Uncore Turbo Disabled");

  switches.ToggleTurbo();
  switches.ToggleUncoreTurbo();
  for (uint32_t p = 0; p < 2; ++p) {
    EXPECT_TRUE(server.Cpu(p).isTurboEnabled(0)) << p;
    EXPECT_EQ(server.Cpu(p).uncoreMaxRatio(), uncore) << p;
  }
  // While a test runs both items are locked and keep the texts they had.
  switches.UpdateItems(true);
  EXPECT_EQ(switches.turboItem.text, "Turbo Disabled");
  EXPECT_TRUE(switches.turboItem.checked);
  EXPECT_FALSE(switches.turboItem.enabled);
  EXPECT_FALSE(switches.uncoreItem.enabled);
  switches.UpdateItems(false);
  EXPECT_EQ(switches.turboItem.text, "Turbo Enabled");
  EXPECT_EQ(switches.uncoreItem.text, "Uncore Turbo Enabled");
  EXPECT_TRUE(switches.turboItem.enabled);
}

// With writes refused (the msr driver loaded with allow_writes=off), the switches used to show
// the state asked for, while the registers kept theirs.
TEST(ProcessorSwitches, RefusedWritesAreSaidAndTheSwitchesShowWhatTheRegistersHold) {
  test::ScriptedMachine shape;
  shape.apicIds = test::ApicIds(2, 2, 2, 6);
  auto platform = std::make_unique<test::FakePlatform>(shape);
  test::FakePlatform& fake = *platform;
  SystemModel model;
  ASSERT_TRUE(model.initialize(std::move(platform)));
  test::FakeMSR& registers = *fake.registers;
  for (const uint32_t first : {0u, 4u}) {
    registers.Set(first, reg::kPlatformInfo, reg::kMaxNonTurboRatio.Insert(0, 22));
    registers.Set(first, reg::kUncoreRatioLimit, reg::kUncoreMaxRatio.Insert(0, 30));
  }
  const TestMachine machine = model.Machine();
  ProcessorSwitches switches(machine);
  ASSERT_TRUE(switches.turboEnabled);
  ASSERT_EQ(switches.uncoreTurboEnabled, 1);
  registers.refusedWrites = {reg::kMiscEnable, reg::kUncoreRatioLimit};

  EXPECT_EQ(switches.ToggleTurbo(),
            "Error: Turbo could not be switched: the write of register 0x1A0 on package 0 was "
            "refused.\n"
            "Error: Turbo could not be switched: the write of register 0x1A0 on package 1 was "
            "refused.\n");
  EXPECT_NE(switches.ToggleUncoreTurbo().find("register 0x620 on package 1 was refused"),
            std::string::npos);
  switches.UpdateItems(false);
  EXPECT_EQ(switches.turboItem.text, "Turbo Enabled");
  EXPECT_TRUE(switches.turboItem.checked);
  EXPECT_EQ(switches.uncoreItem.text, "Uncore Turbo Enabled");

  // Taken writes switch as before, and Close gives the start state back without a word.
  registers.refusedWrites.clear();
  EXPECT_EQ(switches.ToggleTurbo(), "");
  EXPECT_FALSE(switches.turboEnabled);
  EXPECT_EQ(switches.RestoreStartState(), "");
  EXPECT_TRUE(switches.turboEnabled);
}

TEST(ProcessorSwitches, NearTdpOnlyOnASamplePartInEitherRunState) {
  for (const bool running : {false, true}) {
    Server production;
    ProcessorSwitches locked(production.machine);
    locked.ToggleNearTdp();
    locked.UpdateItems(running);
    EXPECT_EQ(locked.nearTdpEnabled, 0) << "forced off on a production part";
    EXPECT_FALSE(locked.nearTdpItem.enabled);
    EXPECT_FALSE(locked.nearTdpItem.checked);

    Server sample(true);
    ProcessorSwitches switches(sample.machine);
    switches.UpdateItems(running);
    EXPECT_TRUE(switches.nearTdpItem.enabled) << running;
    EXPECT_EQ(switches.nearTdpItem.text, "Near-TDP Disabled");
    switches.ToggleNearTdp();
    switches.UpdateItems(running);
    EXPECT_EQ(switches.nearTdpEnabled, 1);
    EXPECT_TRUE(switches.nearTdpItem.checked);
    EXPECT_EQ(switches.nearTdpItem.text, "Near-TDP Enabled");
  }
}

TEST(ProcessorSwitches, CloseGivesBackTurboAndEachPackagesUncoreLimit) {
  Server server;
  const uint32_t uncore0 = server.Cpu(0).uncoreMaxRatio();
  // Package 1 was found with a lower limit of its own; it gets that back, not package 0's.
  server.Cpu(1).setUncoreMaxRatio(uncore0 - 2);
  ProcessorSwitches switches(server.machine);
  switches.ToggleTurbo();
  // Turbo already back where it was found: the uncore limit is given back all the same.
  switches.ToggleTurbo();
  switches.ToggleUncoreTurbo();
  ASSERT_NE(server.Cpu(0).uncoreMaxRatio(), uncore0);

  switches.RestoreStartState();
  EXPECT_TRUE(server.Cpu(0).isTurboEnabled(0));
  EXPECT_TRUE(server.Cpu(1).isTurboEnabled(0));
  EXPECT_EQ(server.Cpu(0).uncoreMaxRatio(), uncore0);
  EXPECT_EQ(server.Cpu(1).uncoreMaxRatio(), uncore0 - 2);

  // Turbo found off on package 0 is switched off again on every package.
  Server off;
  off.Cpu(0).setTurbo(0, false);
  ProcessorSwitches back(off.machine);
  back.ToggleTurbo();
  back.RestoreStartState();
  EXPECT_FALSE(off.Cpu(0).isTurboEnabled(0));
  EXPECT_FALSE(off.Cpu(1).isTurboEnabled(0));
}

TEST(ProcessorSwitches, WithoutUncoreRatioControlTheUncoreItemIsUnavailable) {
  test::ScriptedMachine scripted;
  scripted.apicIds = test::ApicIds(1, 2, 2, 6);
  scripted.signatureEax = 0x206A7;  // a generation without uncore ratio control
  SystemModel model;
  ASSERT_TRUE(model.initialize(std::make_unique<test::FakePlatform>(scripted)));
  ASSERT_FALSE(model.cpu(0).UncoreRatioControlAvailable());
  auto* registers = dynamic_cast<test::FakeMSR*>(&model.msr());
  ASSERT_NE(registers, nullptr);
  const TestMachine machine = model.Machine();

  ProcessorSwitches switches(machine);
  switches.UpdateItems(false);
  EXPECT_FALSE(switches.uncoreItem.enabled);
  const size_t writesBefore = registers->writes.size();
  switches.ToggleUncoreTurbo();
  switches.RestoreStartState();
  for (size_t w = writesBefore; w < registers->writes.size(); ++w) {
    EXPECT_NE(registers->writes[w].index, reg::kUncoreRatioLimit) << "no uncore limit written";
  }
}

}  // namespace
}  // namespace calyra
