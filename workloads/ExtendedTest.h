// The extended memory test: write a pattern, read it back and report each differing word.
#pragma once
// The extended memory test: write the pattern over the whole block, read every word back and
// report each word that differs, then go on.

#include <cstdint>
#include <functional>
#include <span>

#include "workloads/DataPattern.h"

namespace calyra::workloads {

using MismatchReport =
    std::function<void(const std::uint64_t* address, std::uint64_t expected, std::uint64_t found)>;
// Runs between the write and the read-back; tests use it to corrupt memory on purpose.
using AfterWriteHook = std::function<void(std::span<std::uint64_t> block)>;

// Returns the number of mismatches found in this pass.
std::uint64_t VerifyBlock(std::span<std::uint64_t> block, const DataPattern& pattern,
                          const MismatchReport& report, const AfterWriteHook& afterWrite = {});

}  // namespace calyra::workloads
