// main of corewl2, the fused multiply-add processor workload.
#include "workloads/CoreWorkload.h"

int main(int argc, char** argv) {
  return calyra::workloads::RunCoreWorkload(calyra::workloads::kCorewl2,
                                            {argv, static_cast<std::size_t>(argc)});
}
