// Benchmark of the maximum-power synchronisation of 72 workloads.
// The maximum-power synchronisation for 72 workloads (the simulated 2x18x2 server): once the last
// workload has connected, how long beyond the pre-spike time until every "GO" has arrived, and the
// spread between the first and the last "GO". The workloads are stood in for by threads that
// connect and receive exactly as the workloads do.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "orchestration/SpikeSync.h"
#include "platform/SpikePipes.h"

namespace calyra::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Starts 72 client threads that each keep trying to connect to their own socket in the directory
// OpenSpikePipes gives, then wait for one packet, while SpikeSync sends those packets. Each client
// records when it connected and when its packet arrived. From these records each iteration derives
// how far the last arrival trails the last connection beyond kPreSyncMs, and the spread from the
// first arrival to the last. The overhead becomes the iteration's manual time, and both figures
// are averaged into counters.
constexpr uint32_t kPackages = 2;
constexpr uint32_t kWorkloadsPerPackage = 36;
constexpr int32_t kPreSyncMs = 100;
constexpr auto kConnectRetry = std::chrono::milliseconds(1);
constexpr int kRepetitions = 5;

struct Client {
  Clock::time_point connectedAt;
  Clock::time_point receivedAt;
  bool received = false;
};

void RunClient(const std::string& path, Client& client) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path));
  int fd = -1;
  // The client threads may start before their sockets accept connections, so each try opens a
  // fresh socket and waits kConnectRetry after a refused connect.
  for (;;) {
    fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    close(fd);
    std::this_thread::sleep_for(kConnectRetry);
  }
  client.connectedAt = Clock::now();
  char message[8] = {};
  // A packet counts as received only when its length equals sizeof kSpikeGo; the 8-byte buffer
  // bounds what recv reads.
  client.received = recv(fd, message, sizeof message, 0) == sizeof kSpikeGo;
  client.receivedAt = Clock::now();
  close(fd);
}

void SpikeSynchronisation(benchmark::State& state) {
  double overheadSum = 0;
  double spreadSum = 0;
  for (auto _ : state) {
    std::unique_ptr<SpikePipes> pipes = OpenSpikePipes();
    PmaxPackageFlags selected{};
    const std::vector<uint32_t> counts(kPackages, kWorkloadsPerPackage);
    for (uint32_t p = 0; p < kPackages; ++p) selected[p] = 1;
    std::vector<Client> clients(kPackages * kWorkloadsPerPackage);
    std::vector<std::thread> threads;
    for (uint32_t p = 0; p < kPackages; ++p) {
      for (uint32_t n = 0; n < kWorkloadsPerPackage; ++n) {
        const std::string path =
            pipes->Directory() + "/clypipe" + std::to_string(p) + "_" + std::to_string(n);
        threads.emplace_back(RunClient, path, std::ref(clients[p * kWorkloadsPerPackage + n]));
      }
    }
    const bool sent = SpikeSync(*pipes, selected, counts, kPreSyncMs);
    // All threads are joined before sent is checked, because destroying a joinable std::thread
    // calls std::terminate.
    for (std::thread& thread : threads) thread.join();
    if (!sent) {
      state.SkipWithError("SpikeSync did not send every GO");
      return;
    }
    auto lastConnect = clients[0].connectedAt;
    auto firstGo = clients[0].receivedAt;
    auto lastGo = clients[0].receivedAt;
    for (const Client& client : clients) {
      lastConnect = std::max(lastConnect, client.connectedAt);
      firstGo = std::min(firstGo, client.receivedAt);
      lastGo = std::max(lastGo, client.receivedAt);
    }
    // Example: if the last connection is at 0 ms and the last GO at 103.5 ms, the overhead is
    // 103.5 - 100 = 3.5 ms.
    const double overhead =
        std::chrono::duration<double, std::milli>(lastGo - lastConnect).count() - kPreSyncMs;
    overheadSum += overhead;
    spreadSum += std::chrono::duration<double, std::milli>(lastGo - firstGo).count();
    // UseManualTime expects seconds, so the milliseconds are divided by 1000.
    state.SetIterationTime(overhead / 1000.0);
  }
  // The means divide by state.iterations(), which is kRepetitions here; an error return skips
  // them.
  state.counters["overhead_ms"] = overheadSum / static_cast<double>(state.iterations());
  state.counters["go_spread_ms"] = spreadSum / static_cast<double>(state.iterations());
}

BENCHMARK(SpikeSynchronisation)
    ->Iterations(kRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace calyra::bench

BENCHMARK_MAIN();
