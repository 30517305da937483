// main of corewl1, the mixed-integer processor workload.
#include "workloads/CoreWorkload.h"

int main(int argc, char** argv) {
  return calyra::workloads::RunCoreWorkload(calyra::workloads::kCorewl1,
                                            {argv, static_cast<std::size_t>(argc)});
}
