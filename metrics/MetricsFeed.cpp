// Building the scrape's metric families from the latest tick and run state.
#include "metrics/MetricsFeed.h"

#include <prometheus/client_metric.h>
#include <prometheus/metric_type.h>

#include <string>
#include <utility>

namespace calyra {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// The families in the order every scrape lists them; one with no series is left out.
class FamilyList {
 public:
  // Opening a family first drops the previous one if it got no series, so a family is listed only
  // once Add has given it one; series only reserves room.
  void Begin(const char* name, const char* help, MetricType type = MetricType::Gauge,
             size_t series = 1) {
    if (!families_.empty() && families_.back().metric.empty()) families_.pop_back();
    families_.push_back({name, help, type, {}});
    families_.back().metric.reserve(series);
  }

  // Each series goes to the family last begun, so a Begin must come first; the family's type
  // decides whether the value fills the counter or the gauge field.
  void Add(std::vector<ClientMetric::Label> labels, double value) {
    MetricFamily& family = families_.back();
    ClientMetric& series = family.metric.emplace_back();
    series.label = std::move(labels);
    if (family.type == MetricType::Counter) {
      series.counter.value = value;
    } else {
      series.gauge.value = value;
    }
  }

  std::vector<MetricFamily> Finish() {
    // The last family begun gets the same check here, as no later Begin follows it.
    if (!families_.empty() && families_.back().metric.empty()) families_.pop_back();
    return std::move(families_);
  }

 private:
  std::vector<MetricFamily> families_;
};

double Flag(bool set) { return set ? 1.0 : 0.0; }

}  // namespace

void EnergyTotal::Add(uint64_t raw, double unitsPerJoule) {
  // Only the counts matter here, not their times.
  UpdateEnergyTrack(units, raw, 0);
  // Joules are the accumulated count over the units per joule: 163840 units at 16384 units per
  // joule give 10 J.
  joules = static_cast<double>(units.curValue) / unitsPerJoule;
}

MetricsFeed::MetricsFeed(BuildInfo build) : build_(std::move(build)) {}

void MetricsFeed::PublishTick(TickSnapshot& tick) {
  std::lock_guard lock(mutex_);
  // The energy list only grows, so energy_ always has an entry for each package index of the
  // latest tick, which Collect relies on when it indexes energy[p].
  if (energy_.size() < tick.packages.size()) energy_.resize(tick.packages.size());
  for (size_t p = 0; p < tick.packages.size(); ++p) {
    const PackageSnapshot& package = tick.packages[p];
    energy_[p].package.Add(package.energyRaw, package.energyUnitsPerJoule);
    // DRAM energy advances only on ticks where the package reports DRAM.
    if (package.hasDram)
      energy_[p].dram.Add(package.dramEnergyRaw, package.dramEnergyUnitsPerJoule);
  }
  // Swapping hands the caller the previous snapshot instead of copying the new one in.
  std::swap(tick_, tick);
  ticked_ = true;
}

void MetricsFeed::PublishRun(const RunStatus& run) {
  std::lock_guard lock(mutex_);
  // The whole run status is replaced; nothing of the previous one is kept.
  run_ = run;
}

std::vector<MetricFamily> MetricsFeed::Collect() const {
  // Copy under the lock and format outside it, so a scrape holds the sampling thread up only
  // for the copy.
  std::unique_lock lock(mutex_);
  // ticked_ is set by PublishTick, so it tells whether any tick has arrived; only then is the
  // timestamp series added.
  const bool ticked = ticked_;
  const TickSnapshot tick = tick_;
  const std::vector<PackageEnergy> energy = energy_;
  const RunStatus run = run_;
  lock.unlock();

  const std::vector<PackageSnapshot>& packages = tick.packages;  // empty before the first tick
  std::vector<std::string> names;
  size_t threads = 0;
  size_t cores = 0;
  size_t dimms = 0;
  // Names are package indexes as text; the summed counts only size each family's reservation.
  for (size_t p = 0; p < packages.size(); ++p) {
    names.push_back(std::to_string(p));
    threads += packages[p].threads.size();
    cores += packages[p].cores.size();
    dimms += packages[p].dimms.size();
  }

  FamilyList list;
  // Before the first tick packages is empty, so each per-package family gets no series and is
  // dropped.
  const auto perPackage = [&](const char* name, const char* help, MetricType type, auto value) {
    list.Begin(name, help, type, packages.size());
    for (size_t p = 0; p < packages.size(); ++p) list.Add({{"package", names[p]}}, value(p));
  };
  perPackage("calyra_package_power_watts", "Package power from the energy-status counter.",
             MetricType::Gauge, [&](size_t p) { return packages[p].powerWatts; });
  perPackage("calyra_package_energy_joules_total",
             "Package energy since the first tick, widened across the 32-bit counter's wraps.",
             MetricType::Counter, [&](size_t p) { return energy[p].package.joules; });
  perPackage("calyra_package_power_limit_watts", "Package long-term power limit (PL1).",
             MetricType::Gauge, [&](size_t p) { return packages[p].powerLimitWatts; });
  perPackage("calyra_package_temperature_celsius", "Package temperature.", MetricType::Gauge,
             [&](size_t p) { return packages[p].temperatureCelsius; });
  perPackage("calyra_package_thermal_margin_celsius",
             "Degrees below the package's thermal limit; negative above it.", MetricType::Gauge,
             [&](size_t p) { return packages[p].thermalMarginCelsius; });

  // Three series per package, one for each flag, all in one family told apart by the flag label.
  list.Begin("calyra_package_thermal_status",
             "1 while any core of the package reports the flag, else 0.", MetricType::Gauge,
             3 * packages.size());
  for (size_t p = 0; p < packages.size(); ++p) {
    list.Add({{"package", names[p]}, {"flag", "thermal_throttle"}},
             Flag(packages[p].thermalThrottle));
    list.Add({{"package", names[p]}, {"flag", "prochot"}}, Flag(packages[p].prochot));
    list.Add({{"package", names[p]}, {"flag", "critical_temperature"}},
             Flag(packages[p].criticalTemperature));
  }

  perPackage("calyra_package_voltage_volts", "Core voltage of the package.", MetricType::Gauge,
             [&](size_t p) { return packages[p].voltageVolts; });
  perPackage("calyra_package_uncore_frequency_hertz", "Uncore frequency of the package.",
             MetricType::Gauge, [&](size_t p) { return packages[p].uncoreFrequencyHertz; });

  // The core label is the core's index within its package, counted from 0.
  list.Begin("calyra_core_temperature_celsius", "Core temperature.", MetricType::Gauge, cores);
  for (size_t p = 0; p < packages.size(); ++p) {
    for (size_t c = 0; c < packages[p].cores.size(); ++c)
      list.Add({{"package", names[p]}, {"core", std::to_string(c)}},
               packages[p].cores[c].temperatureCelsius);
  }
  // Thread labels are indexes within the package, in the order of the package's thread snapshots.
  const auto perThread = [&](const char* name, const char* help, auto value) {
    list.Begin(name, help, MetricType::Gauge, threads);
    for (size_t p = 0; p < packages.size(); ++p) {
      for (size_t t = 0; t < packages[p].threads.size(); ++t)
        list.Add({{"package", names[p]}, {"thread", std::to_string(t)}},
                 value(packages[p].threads[t]));
    }
  };
  perThread("calyra_thread_frequency_hertz",
            "Frequency of the logical processor; thread is its index within the package.",
            [](const ThreadSnapshot& t) { return t.frequencyHertz; });
  perThread("calyra_thread_busy_ratio",
            "Share of the interval the logical processor was busy, 0 to 1.",
            [](const ThreadSnapshot& t) { return t.busyRatio; });

  // Only packages with DRAM get a series; if none has it, the next Begin drops both DRAM families.
  list.Begin("calyra_dram_power_watts", "Memory power from the DRAM energy-status counter.");
  for (size_t p = 0; p < packages.size(); ++p) {
    if (packages[p].hasDram) list.Add({{"package", names[p]}}, packages[p].dramPowerWatts);
  }
  list.Begin("calyra_dram_energy_joules_total",
             "Memory energy since the first tick, widened across the 32-bit counter's wraps.",
             MetricType::Counter);
  for (size_t p = 0; p < packages.size(); ++p) {
    if (packages[p].hasDram) list.Add({{"package", names[p]}}, energy[p].dram.joules);
  }
  list.Begin("calyra_dimm_temperature_celsius", "Temperature of a populated DIMM slot.",
             MetricType::Gauge, dimms);
  for (size_t p = 0; p < packages.size(); ++p) {
    for (const DimmSnapshot& dimm : packages[p].dimms)
      list.Add({{"package", names[p]},
                {"controller", std::to_string(dimm.controller)},
                {"channel", std::to_string(dimm.channel)},
                {"dimm", std::to_string(dimm.dimm)}},
               dimm.temperatureCelsius);
  }
  list.Begin("calyra_tick_timestamp_seconds", "Unix time of the sampling tick this scrape shows.");
  // Before the first tick this family has no series and is left out.
  if (ticked) list.Add({}, tick.unixSeconds);

  // These families come from the run status, so they are filled whether or not a tick has arrived.
  list.Begin("calyra_test_running", "1 while a stress test runs, else 0.");
  list.Add({}, Flag(run.running));
  list.Begin("calyra_test_info", "The running test's settings as labels; always 1.");
  // The test settings become labels of a single series; with no settings the family is dropped.
  if (!run.testInfo.empty()) {
    std::vector<ClientMetric::Label> labels;
    for (const auto& [label, value] : run.testInfo) labels.push_back({label, value});
    list.Add(std::move(labels), 1);
  }
  list.Begin("calyra_test_elapsed_seconds", "Seconds since the stress test started.");
  list.Add({}, run.elapsedSeconds);
  list.Begin("calyra_workloads_running", "Workloads of each kind that run now.");
  // One series per workload kind; with no kinds the family is dropped by the next Begin.
  for (const auto& [kind, count] : run.workloadsRunning) list.Add({{"kind", kind}}, count);
  list.Begin("calyra_workloads_lost_total", "Workloads that ended unexpectedly during the run.",
             MetricType::Counter);
  // The lost count is exported as a double, as every sample value is.
  list.Add({}, static_cast<double>(run.workloadsLost));
  list.Begin("calyra_build_info", "The program's version and hardware platform; always 1.");
  list.Add({{"version", build_.version}, {"platform", build_.platform}}, 1);
  return list.Finish();
}

}  // namespace calyra
