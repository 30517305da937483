// Tests of the workloads' command lines, executable choice and delay table.
#include "orchestration/WorkloadCommandLines.h"

#include <gtest/gtest.h>

#include "orchestration/TestConfiguration.h"

namespace calyra {
namespace {

// Each case prints the executable, the fixed ZXQ_KORA_CLY word, then the nine numbers in
// declaration order. In the first case that is mode 0, package 1, index 4, count 18, smt 1, power
// 70, test 2, group 0 and bit 40.
TEST(WorkloadCommandLines, ProcessorFormNamesEveryArgumentInOrder) {
  struct Case {
    std::string expected;
    std::string executable;
    int mode, package, index, count, smt, power, test;
    uint32_t group;
    uint64_t bit;
  };
  // The first two cases differ only in count, so the formatter prints whatever count it is given
  // rather than deriving it from package or smt.
  const Case cases[] = {
      // Windowed core power-level test, package 1, fifth thread of an 18-core SMT package.
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 18 1 70 2 0 40", "corewl1.exe", 0, 1, 4, 18, 1, 70, 2, 0,
       40},
      // The console passes the logical-processor count instead.
      {"corewl1.exe ZXQ_KORA_CLY 0 1 4 36 1 70 2 0 40", "corewl1.exe", 0, 1, 4, 36, 1, 70, 2, 0,
       40},
      {"corewl2.exe ZXQ_KORA_CLY 1 3 47 24 1 100 4 2 63", "corewl2.exe", 1, 3, 47, 24, 1, 100, 4, 2,
       63},
      {"corewl1.exe ZXQ_KORA_CLY 0 0 7 8 0 100 1 0 7", "corewl1.exe", 0, 0, 7, 8, 0, 100, 1, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatCpuWorkload(c.executable, c.mode, c.package, c.index, c.count, c.smt, c.power,
                                c.test, c.group, c.bit),
              c.expected);
  }
}

// Each empty word after -stride still brings its separating blank. That is why the read line ends
// in doubled and trailing blanks.
TEST(WorkloadCommandLines, MemoryFormKeepsTheBlanksOfEmptyWords) {
  // The delay of 120 is the read-write entry of row 60 in the table checked below.
  const std::string readWrite = FormatMemWorkload(
      1, 5, 1, 0, 42, 0, 43, 0, 0, 5, 256, MemoryDelay(60, mem_test::kReadWrite), 64,
      DataPatternWord(2), MemoryOperationWord(mem_test::kReadWrite),
      ReadShareWord(mem_test::kReadWrite, 30), WriteShareWord(mem_test::kReadWrite, 70));
  EXPECT_EQ(readWrite,
            "memwl.exe ZXQ_KORA_CLY -cpu 1 -core 5 -smt 1 -grp0 0 -msk0 42 -grp1 0 -msk1 43 "
            "-extreme 0 -bw 0 -bwint 5 -memsz 256 -time 0 -delay 120 -stride 64 -d2 -rw -rp 30 "
            "-wp 70");

  // The delay is passed as 0 directly. Pattern 5 has no word, and a read operation gives empty
  // read and write share words.
  const std::string read =
      FormatMemWorkload(0, 2, 0, 1, 2, 1, 2, 1, 1, 10, 100, 0, 64, DataPatternWord(5),
                        MemoryOperationWord(mem_test::kRead), ReadShareWord(mem_test::kRead, 20),
                        WriteShareWord(mem_test::kRead, 80));
  EXPECT_EQ(read,
            "memwl.exe ZXQ_KORA_CLY -cpu 0 -core 2 -smt 0 -grp0 1 -msk0 2 -grp1 1 -msk1 2 "
            "-extreme 1 -bw 1 -bwint 10 -memsz 100 -time 0 -delay 0 -stride 64  -rd  ");
}

// Only patterns 0 to 2 have a word; 3 and negative values give an empty string. A write-only
// operation has no write share word.
TEST(WorkloadCommandLines, DataPatternAndOperationWords) {
  EXPECT_EQ(DataPatternWord(0), "-d0");
  EXPECT_EQ(DataPatternWord(1), "-d1");
  EXPECT_EQ(DataPatternWord(2), "-d2");
  EXPECT_EQ(DataPatternWord(3), "");
  EXPECT_EQ(DataPatternWord(-1), "");
  EXPECT_EQ(MemoryOperationWord(mem_test::kWrite), "-wb");
  EXPECT_EQ(WriteShareWord(mem_test::kWrite, 80), "");
}

// Form 2 gives memwl.exe in every case listed. Form 1 chooses between the two core workloads by
// test and signature.
TEST(WorkloadCommandLines, ExecutableChoice) {
  struct Case {
    int form;
    uint32_t test;
    uint32_t signature;
    const char* executable;
  };
  // The AVX test takes corewl2.exe on three listed signatures but corewl1.exe on 0x306E4. kPmax
  // and kPmaxApp split on the same signature.
  const Case cases[] = {
      {1, cpu_test::kTdp, 0x406F1, "corewl1.exe"},
      {1, cpu_test::kCorePowerLevel, 0x406F1, "corewl1.exe"},
      {1, cpu_test::kCoreAvx, 0x406F1, "corewl2.exe"},
      {1, cpu_test::kCoreAvx, 0x306F2, "corewl2.exe"},
      {1, cpu_test::kCoreAvx, 0x50663, "corewl2.exe"},
      {1, cpu_test::kCoreAvx, 0x306E4, "corewl1.exe"},
      {1, cpu_test::kPmax, 0x406F1, "corewl2.exe"},
      {1, cpu_test::kPmaxApp, 0x406F1, "corewl1.exe"},
      {2, mem_test::kRead, 0x406F1, "memwl.exe"},
      {2, mem_test::kReadWrite, 0x306E4, "memwl.exe"},
  };
  for (const Case& c : cases) {
    // The signature is streamed in hex so a failing row can be found.
    EXPECT_EQ(ChooseCpuWorkload(c.form, c.test, c.signature), c.executable)
        << c.form << " " << c.test << " " << std::hex << c.signature;
  }
}

// Each row gives the first argument, then the delays for tests 1, 2 and 3; row 60 gives 160, 160
// and 120.
TEST(WorkloadCommandLines, DelayTable) {
  const int expected[][4] = {{100, 0, 0, 0},     {90, 40, 50, 45},    {80, 80, 80, 70},
                             {70, 120, 120, 90}, {60, 160, 160, 120}, {50, 240, 220, 170}};
  for (const auto& row : expected) {
    for (uint32_t test = 1; test <= 3; ++test) {
      EXPECT_EQ(MemoryDelay(static_cast<uint32_t>(row[0]), test), row[test])
          << row[0] << "/" << test;
    }
  }
  // A value between rows, such as 95, is not rounded to a neighbour and gives 0. So do 0 and the
  // kNone test.
  EXPECT_EQ(MemoryDelay(95, mem_test::kRead), 0);
  EXPECT_EQ(MemoryDelay(0, mem_test::kWrite), 0);
  EXPECT_EQ(MemoryDelay(50, mem_test::kNone), 0);
}

}  // namespace
}  // namespace calyra
