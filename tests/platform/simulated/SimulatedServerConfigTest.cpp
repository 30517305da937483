// Tests of reading the simulated server's settings from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/simulated/SimulatedServerConfig.h"

namespace calyra {
namespace {

// These are the variables the fixture clears before each test and restores afterwards. Any
// variable left out of this list would carry the host's value into the defaults test.
const char* const kVariables[] = {kSimShapeVariable, kSimSignatureVariable, kSimSamplePartVariable,
                                  kSimDimmsVariable, kSimDimmSizeVariable,  kSimAmbientVariable};

// Clears the simulated server's settings for the test and puts back what was there.
class SimulatedEnvironment : public ::testing::Test {
 protected:
  // Saves each value before clearing it, with nullopt when the variable is unset. Each test then
  // starts from defaults, and TearDown can tell an unset variable from an empty one.
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  // Variables that were unset before the test are unset again rather than left with a value the
  // test set.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  // The names point to the static strings in kVariables, and only the values are kept as owned
  // strings.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(SimulatedEnvironment, DefaultsAreTheTwoSocketDunmereServer) {
  SimulatedServerConfig config;
  std::string error;
  ASSERT_TRUE(SimulatedServerConfig::FromEnvironment(config, error));
  EXPECT_EQ(config.shape.packages, 2u);
  EXPECT_EQ(config.shape.coresPerPackage, 8u);
  EXPECT_EQ(config.shape.threadsPerCore, 2u);
  EXPECT_EQ(config.signature, 0x406F1u);
  EXPECT_FALSE(config.samplePart);
  EXPECT_EQ(config.dimms.size(), 8u);  // one DIMM in each of 2 x 4 channels
  EXPECT_EQ(config.dimmSizeMB, 16384u);
}

// One shape string, whether FromEnvironment should accept it, and the shape expected when it does.
struct ShapeCase {
  const char* text;
  bool valid;
  SimulatedShape shape;
};

TEST_F(SimulatedEnvironment, ShapeAcceptsOnlyWholeNumbersWithinTheLimits) {
  // The boundary cases allow 1 to 4 packages, 1 to 24 cores and 1 to 2 threads, with a lowercase x
  // only and no spaces, signs or extra parts. 4294967298 is 2^32 + 2, which would wrap to 2 in 32
  // bits, so this case checks that overflow is rejected.
  const ShapeCase cases[] = {
      {"2x8x2", true, {2, 8, 2}}, {"4x24x2", true, {4, 24, 2}},
      {"1x1x1", true, {1, 1, 1}}, {"2x18x2", true, {2, 18, 2}},
      {"3x6x1", true, {3, 6, 1}}, {"0x8x2", false, {}},
      {"5x8x2", false, {}},       {"2x0x2", false, {}},
      {"2x25x2", false, {}},      {"2x8x0", false, {}},
      {"2x8x3", false, {}},       {"", false, {}},
      {"2x8", false, {}},         {"2x8x2x1", false, {}},
      {"2X8X2", false, {}},       {"2x8x2 ", false, {}},
      {" 2x8x2", false, {}},      {"-2x8x2", false, {}},
      {"+2x8x2", false, {}},      {"twoxeightxtwo", false, {}},
      {"2xx2", false, {}},        {"4294967298x8x2", false, {}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    setenv(kSimShapeVariable, c.text, 1);
    SimulatedServerConfig config;
    std::string error;
    EXPECT_EQ(SimulatedServerConfig::FromEnvironment(config, error), c.valid);
    if (c.valid) {
      EXPECT_EQ(config.shape.packages, c.shape.packages);
      EXPECT_EQ(config.shape.coresPerPackage, c.shape.coresPerPackage);
      EXPECT_EQ(config.shape.threadsPerCore, c.shape.threadsPerCore);
    } else {
      // The error for a rejected shape must name the variable and the expected PxCxT form.
      EXPECT_NE(error.find(kSimShapeVariable), std::string::npos) << error;
      EXPECT_NE(error.find("PxCxT"), std::string::npos) << error;
    }
  }
}

TEST_F(SimulatedEnvironment, SignatureIsHexadecimalOrDecimal) {
  // A 0x or 0X prefix with digits of either case reads as hexadecimal. 263921 is 0x406F1 written
  // in decimal.
  const std::pair<const char*, uint32_t> accepted[] = {
      {"0x306F3", 0x306F3}, {"0X406f1", 0x406F1}, {"263921", 0x406F1}};
  for (const auto& [text, signature] : accepted) {
    setenv(kSimSignatureVariable, text, 1);
    SimulatedServerConfig config;
    std::string error;
    ASSERT_TRUE(SimulatedServerConfig::FromEnvironment(config, error)) << text;
    EXPECT_EQ(config.signature, signature) << text;
  }
  // The rejected cases are a bare prefix, a value above 32 bits, a trailing suffix, a non-hex
  // digit and the empty string.
  for (const char* text : {"0x", "0x1FFFFFFFF", "406F1h", "0xG", ""}) {
    setenv(kSimSignatureVariable, text, 1);
    SimulatedServerConfig config;
    std::string error;
    EXPECT_FALSE(SimulatedServerConfig::FromEnvironment(config, error)) << text;
    EXPECT_NE(error.find(kSimSignatureVariable), std::string::npos) << error;
  }
}

TEST_F(SimulatedEnvironment, DimmPopulationIsAListOfSlotsOrNone) {
  // Each entry is controller.channel.slot, so the third entry reads as controller 1, channel 3,
  // slot 2.
  setenv(kSimDimmsVariable, "0.0.0,0.0.1,1.3.2", 1);
  SimulatedServerConfig config;
  std::string error;
  ASSERT_TRUE(SimulatedServerConfig::FromEnvironment(config, error)) << error;
  ASSERT_EQ(config.dimms.size(), 3u);
  EXPECT_EQ(config.dimms[1].slot, 1u);
  EXPECT_EQ(config.dimms[2].controller, 1u);
  EXPECT_EQ(config.dimms[2].channel, 3u);
  EXPECT_EQ(config.dimms[2].slot, 2u);

  // The same config object is reused, and "none" empties the list instead of keeping the three
  // earlier entries.
  setenv(kSimDimmsVariable, "none", 1);
  ASSERT_TRUE(SimulatedServerConfig::FromEnvironment(config, error));
  EXPECT_TRUE(config.dimms.empty());

  // Rejects controller 2, channel 4, slot 3, a two-part entry, a trailing comma, a duplicate slot,
  // the empty string and any word other than none.
  for (const char* text : {"2.0.0", "0.4.0", "0.0.3", "0.0", "0.0.0,", "0.0.0,0.0.0", "", "all"}) {
    setenv(kSimDimmsVariable, text, 1);
    EXPECT_FALSE(SimulatedServerConfig::FromEnvironment(config, error)) << text;
    EXPECT_NE(error.find(kSimDimmsVariable), std::string::npos) << error;
  }
}

TEST_F(SimulatedEnvironment, AmbientIsWholeDegreesUpToSixty) {
  SimulatedServerConfig config;
  std::string error;
  ASSERT_TRUE(SimulatedServerConfig::FromEnvironment(config, error));
  // With the variable unset, the default is 28.8, even though values that are set must be whole
  // degrees.
  EXPECT_NEAR(config.ambientCelsius, 28.8, 1e-9);
  for (const auto& [text, celsius] :
       {std::pair{"0", 0.0}, std::pair{"35", 35.0}, std::pair{"60", 60.0}}) {
    setenv(kSimAmbientVariable, text, 1);
    ASSERT_TRUE(SimulatedServerConfig::FromEnvironment(config, error)) << text;
    EXPECT_EQ(config.ambientCelsius, celsius) << text;
  }
  // 61 is above the limit, -5 is below it, and 25.5 is not a whole number.
  for (const char* text : {"61", "-5", "25.5", "", "warm"}) {
    setenv(kSimAmbientVariable, text, 1);
    EXPECT_FALSE(SimulatedServerConfig::FromEnvironment(config, error)) << text;
    EXPECT_NE(error.find(kSimAmbientVariable), std::string::npos) << error;
  }
}

TEST_F(SimulatedEnvironment, SamplePartAndDimmSizeRejectOtherValues) {
  SimulatedServerConfig config;
  std::string error;
  setenv(kSimSamplePartVariable, "1", 1);
  setenv(kSimDimmSizeVariable, "32768", 1);
  ASSERT_TRUE(SimulatedServerConfig::FromEnvironment(config, error));
  EXPECT_TRUE(config.samplePart);
  EXPECT_EQ(config.dimmSizeMB, 32768u);

  setenv(kSimSamplePartVariable, "yes", 1);
  EXPECT_FALSE(SimulatedServerConfig::FromEnvironment(config, error));
  EXPECT_NE(error.find(kSimSamplePartVariable), std::string::npos) << error;
  // The variable is unset so that the DIMM size is the only bad setting below, and the error can
  // be checked against that variable alone.
  unsetenv(kSimSamplePartVariable);
  for (const char* text : {"512", "300000", "16k"}) {
    setenv(kSimDimmSizeVariable, text, 1);
    EXPECT_FALSE(SimulatedServerConfig::FromEnvironment(config, error)) << text;
    EXPECT_NE(error.find(kSimDimmSizeVariable), std::string::npos) << error;
  }
}

TEST_F(SimulatedEnvironment, RejectedSettingLeavesTheConfigurationUntouched) {
  // The shape is valid, but the bad signature fails the whole read. The config therefore keeps its
  // default of 2 packages instead of taking 4.
  setenv(kSimShapeVariable, "4x24x2", 1);
  setenv(kSimSignatureVariable, "nonsense", 1);
  SimulatedServerConfig config;
  std::string error;
  EXPECT_FALSE(SimulatedServerConfig::FromEnvironment(config, error));
  EXPECT_EQ(config.shape.packages, 2u);
}

TEST_F(SimulatedEnvironment, PlatformSelectionReportsABadSetting) {
  // Selecting the "simulated" platform reads the same variables. A bad shape yields no platform
  // and an error that names the variable.
  setenv(kSimShapeVariable, "9x9x9", 1);
  std::string error;
  EXPECT_EQ(CreatePlatform("simulated", error), nullptr);
  EXPECT_NE(error.find(kSimShapeVariable), std::string::npos) << error;
}

}  // namespace
}  // namespace calyra
