/*
 * Runs the core workload as its kCorewl1 variant, handing it the full command line.
 */
#include "workloads/core_workload.hpp"

int main(int argc, char** argv) {
  return calyra::workloads::runCoreWorkload(calyra::workloads::kCorewl1, {argv, static_cast<std::size_t>(argc)});
}
