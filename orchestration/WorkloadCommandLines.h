// The workloads' command lines: forms, processor workload choice and memory words.
#pragma once

#include <cstdint>
#include <string>

namespace calyra {

inline constexpr const char* kWorkloadToken = "ZXQ_KORA_CLY";

// Which command-line form a workload takes.
inline constexpr int kProcessorForm = 1;
inline constexpr int kMemoryForm = 2;

// Processor workload, one per logical processor.
std::string FormatCpuWorkload(const std::string& executable, int mode, int package, int index,
                              int count, int smt, int powerLevel, int test, uint32_t group,
                              uint64_t bit);

// Memory workload, one per core. Empty words still leave their separating blanks.
std::string FormatMemWorkload(uint32_t package, uint32_t core, int smt, uint32_t group0,
                              uint64_t bit0, uint32_t group1, uint64_t bit1, int extreme,
                              int bandwidth, int bandwidthInterval, int blockSizeMB, int delay,
                              int stride, const std::string& dataWord,
                              const std::string& operationWord, const std::string& readShareWord,
                              const std::string& writeShareWord);

// The executable of a processor test (form 1, mode from the test) or of the memory test (form 2)
// on a processor of `signature`.
std::string ChooseCpuWorkload(int form, uint32_t test, uint32_t signature);

// Processors that have the vector kernel of corewl2.exe and the maximum-power workloads.
bool HasMaximumPowerWorkload(uint32_t signature);

// The memory workload's throttle for a power level and memory test; 0 outside the table.
int MemoryDelay(uint32_t powerLevel, uint32_t memTest);

// "-d0", "-d1" or "-d2"; empty for any other pattern.
std::string DataPatternWord(int pattern);
// "-rd", "-wb" or "-rw".
std::string MemoryOperationWord(uint32_t memTest);
// "-rp N" and "-wp N" for the read/write test; empty otherwise.
std::string ReadShareWord(uint32_t memTest, int readPercent);
std::string WriteShareWord(uint32_t memTest, int writePercent);

}  // namespace calyra
