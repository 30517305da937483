// main of memwl, the memory workload.
#include "workloads/MemoryWorkload.h"

int main(int argc, char** argv) {
  return calyra::workloads::RunMemoryWorkload({argv, static_cast<std::size_t>(argc)});
}
