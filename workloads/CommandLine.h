// The processor and memory workloads' command lines and what they parse into.
#pragma once
// The two workload command lines, parsed over argv. Words that the controller leaves empty vanish
// when the line is split into argv; empty arguments that do arrive are skipped the same way.

#include <span>
#include <string>

namespace calyra::workloads {

inline constexpr const char* kCommandToken = "ZXQ_KORA_CLY";
inline constexpr int kProcessorsPerGroup = 64;

enum class CpuTest { kTdp = 1, kCorePowerLevel = 2, kCoreAvx = 3, kPmax = 4, kPmaxApp = 5 };

// Processor workload: "<exe> ZXQ_KORA_CLY mode package index count smt level test group bit".
struct CoreArgs {
  int mode = 0;  // 1: wait for "GO" on the spike socket before the load starts
  int package = 0;
  int index = 0;  // logical-processor index within the package
  int count = 0;
  int smt = 0;
  int powerLevel = 100;
  int test = 1;  // a CpuTest number
  int group = 0;
  int bit = 0;
};

enum class MemOperation { kRead, kWrite, kReadWrite };
enum class DataKind { kZeros, kOnes, kRandom };

// Memory workload: "<exe> ZXQ_KORA_CLY -cpu P -core C -smt S -grp0 G -msk0 B -grp1 G -msk1 B
// -extreme E -bw W -bwint I -memsz M -time T -delay D -stride S [-d0|-d1|-d2] -rd|-wb|-rw
// [-rp R -wp W]"; the share words come only with -rw.
struct MemArgs {
  int package = 0;
  int core = 0;
  int smt = 0;
  int group0 = 0;
  int bit0 = 0;
  int group1 = 0;
  int bit1 = 0;
  int extreme = 0;
  int bandwidth = 0;
  int bandwidthInterval = 0;
  int blockMiB = 0;
  int seconds = 0;  // 0: run until killed
  int delay = 0;
  int stride = 0;
  DataKind data = DataKind::kRandom;  // the controller's default pattern when no data word is given
  MemOperation operation = MemOperation::kRead;
  int readPercent = 0;
  int writePercent = 0;
};

// Both return false with a one-line reason in `error` for any malformed command line.
bool ParseCoreArgs(std::span<const char* const> argv, CoreArgs& out, std::string& error);
bool ParseMemArgs(std::span<const char* const> argv, MemArgs& out, std::string& error);

const char* CpuTestName(int test);

}  // namespace calyra::workloads
