// Benchmark of the metrics endpoint: one scrape's time and size, and the sampling tick under
// scrapes. On the simulated 4x24x2 server (or the CALYRA_SIM_* settings) under a TDP-like load,
// printed with PASS or MISS beside each goal:
//  - one scrape over loopback, as Prometheus asks for it (gzip): the server's time, as the
//    exposer measures its requests, median at most 2 ms (the round trip and the in-process
//    formatting beside it); the response at most 256 KiB, with its series count;
//  - the sampling tick (sample, read and publish every package) while 10 scrapes a second run
//    against it, at most 1.05 times the sampling tick without the endpoint. The conditions take
//    turns in short rounds so that the machine's other load falls on all of them alike.
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/PackageTick.h"
#include "metrics/MetricsEndpoint.h"
#include "metrics/TickPublisher.h"
#include "orchestration/SystemModel.h"
#include "platform/simulated/ScriptedLoadSource.h"
#include "platform/simulated/SimulatedPlatform.h"
#include "support/HttpClient.h"

namespace calyra::bench {
namespace {

using Steady = std::chrono::steady_clock;

constexpr double kScrapeGoalMs = 2.0;
constexpr size_t kResponseGoalBytes = 256 * 1024;
constexpr double kTickGoalRatio = 1.05;
constexpr int kScrapes = 200;
constexpr int kRounds = 8;
constexpr auto kRoundLength = std::chrono::milliseconds(500);
constexpr auto kScrapeInterval = std::chrono::milliseconds(100);
constexpr double kUnixStart = 1.7e9;

const char* Verdict(bool met) { return met ? "PASS" : "MISS"; }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

double MillisecondsSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

std::string ScrapeRequest(bool gzip) {
  return std::string("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
         (gzip ? "Accept-Encoding: gzip\r\n" : "") + "\r\n";
}

// The median of the exposer's own request latency summary (microseconds) in a scrape, in ms;
// -1 when the scrape has none.
double ExposerMedianMs(const std::string& body) {
  const std::string key = "exposer_request_latencies{quantile=\"0.5\"} ";
  const size_t at = body.find(key);
  return at == std::string::npos ? -1 : std::strtod(body.c_str() + at + key.size(), nullptr) / 1000;
}

// The simulated server with every logical processor busy, and one record pair per package.
struct Server {
  Server() {
    SimulatedServerConfig config;
    config.shape = {4, 24, 2};
    std::string error;
    if (!SimulatedServerConfig::FromEnvironment(config, error))
      std::fprintf(stderr, "%s\n", error.c_str());
    auto load = std::make_unique<ScriptedLoadSource>();
    const uint32_t processors =
        config.shape.packages * config.shape.coresPerPackage * config.shape.threadsPerCore;
    load->SetRange(0, processors, {LoadKind::kInteger, 1.0, 0});
    model.initialize(std::make_unique<SimulatedPlatform>(config, nullptr, std::move(load)));
    for (uint32_t p = 0; p < model.packageCount(); ++p) {
      sources.push_back({&model.cpu(p), &model.sampler(p), &model.memoryInfo(p), &model.mem(p)});
      cpu.emplace_back(model.cpu(p).LogicalProcessorCount());
      memory.emplace_back();
      buffers.push_back(model.memoryInfo(p).hasMemoryBuffers());
    }
  }

  void Sample(uint32_t p) {
    SamplePackageTick(model.sampler(p), cpu[p]);
    SampleMemoryTick(model.memoryInfo(p), memory[p], buffers[p]);
  }

  SystemModel model;
  std::vector<SnapshotSource> sources;
  std::vector<PackageMetrics> cpu;
  std::vector<MemoryMetrics> memory;
  std::vector<bool> buffers;
};

// Scrapes the endpoint every 100 ms while `active`, until `stop`.
class Scraper {
 public:
  explicit Scraper(uint16_t port)
      : thread_([this, port] {
          while (!stop.load()) {
            const Steady::time_point next = Steady::now() + kScrapeInterval;
            if (active.load() && test::SendRaw(port, ScrapeRequest(true)).status == 200) ++served;
            std::this_thread::sleep_until(next);
          }
        }) {}
  ~Scraper() {
    stop = true;
    thread_.join();
  }

  std::atomic<bool> active{false};
  std::atomic<bool> stop{false};
  std::atomic<int> served{0};

 private:
  std::thread thread_;
};

int RunBenchmark() {
  Server server;
  auto feed = std::make_shared<MetricsFeed>(BuildInfo{"1.3", "simulated"});
  TickPublisher publisher(server.sources, *feed);
  const auto publishTick = [&](double unixSeconds) {
    for (uint32_t p = 0; p < server.sources.size(); ++p) {
      server.Sample(p);
      publisher.Read(p, server.cpu[p], server.memory[p]);
    }
    publisher.Publish(unixSeconds);
  };
  publishTick(kUnixStart);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  publishTick(kUnixStart + 1);
  RunStatus run;
  run.running = true;
  run.testInfo = {{"cpu_test", "TDP"}, {"memory_test", "Read/Write"}};
  run.workloadsRunning = {
      {"corewl1", static_cast<int>(server.cpu.size() * server.cpu[0].threads.size())}};
  feed->PublishRun(run);

  MetricsAddress address;  // 127.0.0.1, a free port
  std::string reason;
  const std::unique_ptr<MetricsEndpoint> endpoint = MetricsEndpoint::Start(address, feed, reason);
  if (!endpoint) {
    std::fprintf(stderr, "the endpoint did not start: %s\n", reason.c_str());
    return 1;
  }
  const uint16_t port = endpoint->Port();

  // One scrape, as Prometheus asks for it.
  std::vector<double> roundTrips;
  std::vector<double> formatting;
  for (int i = 0; i < kScrapes; ++i) {
    const Steady::time_point start = Steady::now();
    test::SendRaw(port, ScrapeRequest(true));
    roundTrips.push_back(MillisecondsSince(start));
    const Steady::time_point formatStart = Steady::now();
    const std::string text = prometheus::TextSerializer().Serialize(feed->Collect());
    formatting.push_back(MillisecondsSince(formatStart));
  }
  const test::HttpResponse plain = test::SendRaw(port, ScrapeRequest(false));
  const test::HttpResponse gzipped = test::SendRaw(port, ScrapeRequest(true));
  size_t series = 0;
  size_t calyraSeries = 0;
  for (size_t at = 0; at < plain.body.size();) {
    const size_t end = std::min(plain.body.find('\n', at), plain.body.size());
    if (plain.body[at] != '#') {
      ++series;
      calyraSeries += plain.body.compare(at, 7, "calyra_") == 0 ? 1 : 0;
    }
    at = end + 1;
  }
  const double serverTime = ExposerMedianMs(plain.body);
  std::printf(
      "scrape server time, gzip, as the exposer measures it (median of %d): %.3f ms "
      "(goal <= %.1f ms) %s\n",
      kScrapes, serverTime, kScrapeGoalMs, Verdict(serverTime >= 0 && serverTime <= kScrapeGoalMs));
  std::printf("  round trip over loopback with the client's own work (median): %.3f ms\n",
              Median(roundTrips));
  std::printf("  collecting and formatting the families in process (median): %.3f ms\n",
              Median(formatting));
  std::printf("response: %zu bytes, %zu gzipped, %zu series (%zu calyra_) (goal <= %zu bytes) %s\n",
              plain.body.size(), gzipped.body.size(), series, calyraSeries, kResponseGoalBytes,
              Verdict(plain.status == 200 && plain.body.size() <= kResponseGoalBytes));

  // The tick: plain sampling, sampling read into the feed, and the same with scrapes running.
  enum Condition { kSampling, kPublished, kScraped, kConditions };
  const char* names[kConditions] = {"sampling only", "sampled, read and published",
                                    "the same with 10 scrapes/s"};
  std::vector<double> ticks[kConditions];
  Scraper scraper(port);
  double unixSeconds = kUnixStart + 2;
  for (int round = 0; round < kRounds; ++round) {
    for (int turn = 0; turn < kConditions; ++turn) {
      const auto condition = static_cast<Condition>((round + turn) % kConditions);
      scraper.active = condition == kScraped;
      const Steady::time_point roundEnd = Steady::now() + kRoundLength;
      while (Steady::now() < roundEnd) {
        const Steady::time_point start = Steady::now();
        if (condition == kSampling) {
          for (uint32_t p = 0; p < server.sources.size(); ++p) server.Sample(p);
        } else {
          publishTick(unixSeconds);
          unixSeconds += 1;
        }
        ticks[condition].push_back(MillisecondsSince(start));
      }
    }
  }
  scraper.active = false;
  const double base = Median(ticks[kSampling]);
  for (int c = 0; c < kConditions; ++c)
    std::printf("tick, %s (median of %zu): %.3f ms\n", names[c], ticks[c].size(), Median(ticks[c]));
  const double ratio = Median(ticks[kScraped]) / base;
  std::printf(
      "tick with 10 scrapes/s / tick without the endpoint: %.3f (goal <= %.2f, %d scrapes served) "
      "%s\n",
      ratio, kTickGoalRatio, scraper.served.load(), Verdict(ratio <= kTickGoalRatio));
  return 0;
}

}  // namespace
}  // namespace calyra::bench

int main() { return calyra::bench::RunBenchmark(); }
