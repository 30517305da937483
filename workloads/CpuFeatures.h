// The instruction sets this processor offers and the operating system has enabled.
#pragma once

namespace calyra::workloads {

// Instruction sets that this processor offers and the operating system has enabled.
struct CpuFeatures {
  bool sse2 = false;
  bool avx = false;
  bool avx2 = false;
  bool fma = false;
  bool avx512f = false;
};

CpuFeatures DetectCpuFeatures();

}  // namespace calyra::workloads
