// Tests of the extended memory test's verification and the data patterns.
#include "workloads/ExtendedTest.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace calyra::workloads {
namespace {

// One reported mismatch holds the word's address, what the pattern expected and what was read.
struct Mismatch {
  const std::uint64_t* address;
  std::uint64_t expected;
  std::uint64_t found;
};

class VerifyPass : public ::testing::Test {
 protected:
  // The hook runs between writing the pattern and reading it back, so it can corrupt words the way
  // faulty memory would. The return value is the number of mismatches.
  std::uint64_t Run(const DataPattern& pattern, const AfterWriteHook& hook = {}) {
    return VerifyBlock(
        block_, pattern,
        [this](const std::uint64_t* address, std::uint64_t expected, std::uint64_t found) {
          reports_.push_back({address, expected, found});
        },
        hook);
  }
  // The block is 4096 zero-initialised words.
  std::vector<std::uint64_t> block_ = std::vector<std::uint64_t>(4096);
  std::vector<Mismatch> reports_;
};

TEST_F(VerifyPass, CleanMemoryReportsNothing) {
  for (DataKind kind : {DataKind::kZeros, DataKind::kOnes, DataKind::kRandom}) {
    EXPECT_EQ(Run(DataPattern{kind, 3}), 0u);
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(VerifyPass, EveryCorruptedWordIsReportedWithItsAddressAndTheTestGoesOn) {
  const DataPattern pattern{DataKind::kRandom, 5};
  const auto corrupt = [](std::span<std::uint64_t> block) {
    // Bit 7 is flipped at word 123 and word 4000 is cleared. Reports arrive in address order, and
    // the pass continues after the first mismatch.
    block[123] ^= 1u << 7;
    block[4000] = 0;
  };
  EXPECT_EQ(Run(pattern, corrupt), 2u);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].address, &block_[123]);
  EXPECT_EQ(reports_[0].expected, pattern.Word(123));
  EXPECT_EQ(reports_[0].found, pattern.Word(123) ^ (1u << 7));
  EXPECT_EQ(reports_[1].address, &block_[4000]);
  EXPECT_EQ(reports_[1].found, 0u);
}

TEST_F(VerifyPass, StuckBitsShowAgainstTheConstantPatterns) {
  // Clearing bit 0 of word 17 shows only against all-ones. Against zeros it would go unseen.
  const auto stuckLow = [](std::span<std::uint64_t> block) { block[17] &= ~std::uint64_t{1}; };
  EXPECT_EQ(Run(DataPattern{DataKind::kOnes, 0}, stuckLow), 1u);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].address, &block_[17]);
  EXPECT_EQ(reports_[0].expected, ~std::uint64_t{0});
}

TEST(DataPatterns, RandomWordsDifferByPositionAndSeed) {
  const DataPattern first{DataKind::kRandom, 1};
  const DataPattern second{DataKind::kRandom, 2};
  std::set<std::uint64_t> seen;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    seen.insert(first.Word(i));
    seen.insert(second.Word(i));
  }
  // 1000 positions under each of two seeds give 2000 distinct words, so no word repeats within or
  // across seeds.
  EXPECT_EQ(seen.size(), 2000u);
  // The constant patterns ignore both seed and position.
  EXPECT_EQ((DataPattern{DataKind::kZeros, 9}.Word(42)), 0u);
  EXPECT_EQ((DataPattern{DataKind::kOnes, 9}.Word(42)), ~std::uint64_t{0});
}

}  // namespace
}  // namespace calyra::workloads
