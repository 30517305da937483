// The memory workload's data words: zeros, ones or a recomputable pseudo-random word.
#include "workloads/DataPattern.h"

namespace calyra::workloads {
namespace {

// splitmix64: a cheap, well-mixed function of the position, so that a word written to the wrong
// address never matches by chance.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kMix1 = 0xBF58476D1CE4E5B9ULL;
constexpr std::uint64_t kMix2 = 0x94D049BB133111EBULL;
constexpr int kShift1 = 30;
constexpr int kShift2 = 27;
constexpr int kShift3 = 31;

std::uint64_t Splitmix64(std::uint64_t x) {
  x += kGolden;
  x = (x ^ (x >> kShift1)) * kMix1;
  x = (x ^ (x >> kShift2)) * kMix2;
  return x ^ (x >> kShift3);
}

}  // namespace

std::uint64_t DataPattern::Word(std::uint64_t index) const {
  switch (kind) {
    case DataKind::kZeros:
      return 0;
    case DataKind::kOnes:
      return ~std::uint64_t{0};
    case DataKind::kRandom:
      return Splitmix64(seed * kGolden + index);
  }
  return 0;
}

void FillTile(const DataPattern& pattern, std::span<std::uint64_t> tile) {
  for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = pattern.Word(i);
}

const char* DataKindName(DataKind kind) {
  switch (kind) {
    case DataKind::kZeros:
      return "all-zeros";
    case DataKind::kOnes:
      return "all-ones";
    case DataKind::kRandom:
      return "random";
  }
  return "unknown";
}

}  // namespace calyra::workloads
