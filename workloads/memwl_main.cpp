/*
 * Memory workload entry point; its result becomes the exit status.
 */
#include "workloads/memory_workload.hpp"

int main(int argc, char** argv) {
  return calyra::workloads::runMemoryWorkload({argv, static_cast<std::size_t>(argc)});
}
