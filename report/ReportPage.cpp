// The report's page: self-contained HTML with inline SVG plots, readable offline and on A4.
#include "report/ReportPage.h"

#include "orchestration/TextFormat.h"
#include "report/LogDigester.h"

namespace calyra {

namespace {

// Bytes per GiB, used for the live machine's memory size.
constexpr double kBytesPerGiB = 1024.0 * 1024.0 * 1024.0;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerMinute = 60;
constexpr const char* kCelsius =
    "\xC2\xB0"
    "C";

// The style sheet is embedded so the page needs no other file. @page and the print rules size it
// for A4.
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; font-size: 10pt; color: #222;
       max-width: 190mm; margin: 1em auto; padding: 0 1em; }
h1 { font-size: 16pt; margin-bottom: 0.2em; } h2 { font-size: 12pt; margin-top: 1.4em; }
table { border-collapse: collapse; margin: 0.4em 0; width: 100%; }
th, td { border: 1px solid #bbb; padding: 2px 5px; text-align: left; vertical-align: top; }
td.n { text-align: right; white-space: nowrap; }
.dimm { display: inline-block; border: 1px solid #bbb; padding: 1px 6px; margin: 0 4px 4px 0;
        white-space: nowrap; }
th { background: #eee; font-weight: bold; }
table.facts th { width: 28%; }
table.packages th, table.packages td { font-size: 8.5pt; padding: 2px 3px; }
table.packages td.n { white-space: normal; }
.red { background: #fbd0d0; color: #900; font-weight: bold; }
.verdict { font-size: 13pt; font-weight: bold; padding: 0.3em 0.6em; display: inline-block; }
.pass { background: #d4f0d4; color: #060; } .attention { background: #fbd0d0; color: #900; }
pre { font-size: 9pt; white-space: pre-wrap; margin: 0; }
figure { margin: 0.8em 0; break-inside: avoid; page-break-inside: avoid; }
figure svg { width: 100%; height: auto; display: block; }
@page { size: A4; margin: 12mm; }
@media print { body { max-width: none; margin: 0; padding: 0; } h2 { break-after: avoid; } }
)";

// Escapes the four characters that matter in text and double-quoted attributes. All other bytes
// pass unchanged, so UTF-8 text survives.
std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Formats hours:minutes:seconds with unbounded hours: 3725 gives "1:02:05" and 90000 gives
// "25:00:00".
std::string Duration(int64_t seconds) {
  return FormatText("%lld:%02lld:%02lld", static_cast<long long>(seconds / kSecondsPerHour),
                    static_cast<long long>(seconds % kSecondsPerHour / kSecondsPerMinute),
                    static_cast<long long>(seconds % kSecondsPerMinute));
}

// A table cell holding a figure: its number in data-value, its text for the reader.
std::string Cell(const std::string& id, double value, const std::string& text, bool red = false) {
  // data-value holds the figure to three decimals apart from the rounded text. 123.45678 W becomes
  // data-value "123.457" with the text "123.5 W", so a script can read the figure without parsing
  // it.
  return FormatText("<td class=\"n%s\" id=\"%s\" data-value=\"%.3f\">%s</td>", red ? " red" : "",
                    id.c_str(), value, Escape(text).c_str());
}

// An empty data-value marks an absent figure. `why` is inserted unescaped; every caller here
// passes a literal.
std::string Missing(const std::string& id, const char* why) {
  return FormatText("<td class=\"n\" id=\"%s\" data-value=\"\">%s</td>", id.c_str(), why);
}

// The label and text are escaped; the id is written as given.
std::string FactRow(const std::string& id, const std::string& label, const std::string& text) {
  return "<tr><th>" + Escape(label) + "</th><td id=\"" + id + "\">" + Escape(text) + "</td></tr>\n";
}

// Counts of red cells, so the verdict can say how many lines need a look.
struct RedCount {
  int cells = 0;
  // Returns its argument so the same test both counts the cell and passes the red flag to Cell.
  bool Mark(bool red) {
    cells += red ? 1 : 0;
    return red;
  }
};

// A live run describes the machine from `facts`. A run read from logs rebuilds it from the digest:
// the package count, the summed threads if any, and the DIMM count if any.
std::string RunSection(const RunDigest& digest, const RunFacts& facts) {
  std::string html = "<h2>Run</h2>\n<table class=\"facts\">\n";
  std::string machine;
  if (facts.live) {
    machine = FormatText("%s; %u packages, %u cores, %u threads, %.1f GiB memory",
                         facts.processor.c_str(), facts.packages, facts.cores, facts.threads,
                         static_cast<double>(facts.memoryBytes) / kBytesPerGiB);
  } else {
    uint32_t threads = 0;
    for (const auto& [package, figures] : digest.packages) threads += figures.threads;
    machine = FormatText("%zu packages", digest.packages.size());
    if (threads > 0) machine += FormatText(", %u threads", threads);
    if (!digest.dimms.empty()) machine += FormatText(", %zu DIMMs", digest.dimms.size());
    machine += " (from the logs)";
  }
  html += FactRow("run-machine", "Machine", machine);
  uint32_t level = 0;
  // The reported level is the highest among the files.
  for (const LogFileDigest& file : digest.files) level = std::max(level, file.level);
  html += FactRow("run-level", "Log level", std::to_string(level));
  if (!facts.settings.empty()) {
    html += "<tr><th>Test and power levels</th><td id=\"run-settings\"><pre>" +
            Escape(facts.settings) + "</pre></td></tr>\n";
  } else {
    html += FactRow("run-settings", "Test and power levels", "not in the logs");
  }
  html += FactRow("run-start", "Start", WallClockText(digest.start));
  html += FactRow("run-end", "End (last row)", WallClockText(digest.end));
  // The duration counts both the first and the last second: start 100 and end 159 give 60 s.
  html += "<tr><th>Duration</th><td id=\"run-duration\" data-value=\"" +
          std::to_string(digest.end - digest.start + 1) + "\">" +
          Duration(digest.end - digest.start + 1) +
          FormatText(" (%llu seconds logged)", static_cast<unsigned long long>(digest.seconds)) +
          "</td></tr>\n";
  html += FactRow("run-ending", "How it ended",
                  facts.ending.empty() ? "not in the logs" : facts.ending);
  if (!facts.commandLine.empty()) html += FactRow("run-command", "Command line", facts.commandLine);
  return html + "</table>\n";
}

// One row per package that has power samples; packages without any are skipped. The &#173; soft
// hyphens let the narrow headers break.
std::string PackageTable(const RunDigest& digest, const RunFacts& facts, RedCount& red) {
  std::string html =
      "<h2>Packages</h2>\n<table id=\"packages\" class=\"packages\">\n<tr><th>Pack&#173;age</th>"
      "<th>Peak power</th><th>Mean power</th><th>Above power limit</th><th>Peak "
      "temp&#173;erature</th>"
      "<th>Least thermal margin</th><th>Thermal status set</th><th>Mean freq. under load</th>"
      "<th>Least freq. under load</th><th>Mean usage</th></tr>\n";
  for (const auto& [package, figures] : digest.packages) {
    if (figures.powerTally.count == 0) continue;
    const std::string p = FormatText("p%u-", package);
    html += FormatText("<tr><th>%u</th>", package);
    const auto limit = facts.powerLimits.find(package);
    const bool hasLimit = limit != facts.powerLimits.end();
    html += Cell(p + "peak-power", figures.powerTally.max,
                 FormatText("%.1f W", figures.powerTally.max));
    html += Cell(p + "mean-power", figures.powerTally.Mean(),
                 FormatText("%.1f W", figures.powerTally.Mean()));
    // powerTally.count is nonzero here because of the skip above, so the share cannot divide by
    // zero. 30 s above the limit out of 600 s gives 0.05, which turns red only when it exceeds
    // kAboveLimitShare.
    if (hasLimit) {
      const double share = static_cast<double>(figures.secondsAboveLimit) /
                           static_cast<double>(figures.powerTally.count);
      html += Cell(
          p + "above-limit", static_cast<double>(figures.secondsAboveLimit),
          FormatText("%llu s of %.0f W", static_cast<unsigned long long>(figures.secondsAboveLimit),
                     limit->second),
          red.Mark(share > kAboveLimitShare));
    } else {
      html += Missing(p + "above-limit", "limit unknown");
    }
    const std::optional<int> temperatureLimit = figures.TemperatureLimit();
    // This cell is written directly rather than through Cell, because Escape would turn the &#176;
    // entity into literal text. The peak temperature itself is never marked red.
    std::string peakText = FormatText("%.0f &#176;C", figures.temperatureTally.max);
    if (temperatureLimit) peakText += FormatText(" of %d", *temperatureLimit);
    html += FormatText("<td class=\"n\" id=\"%speak-temperature\" data-value=\"%.3f\">%s</td>",
                       p.c_str(), figures.temperatureTally.max, peakText.c_str());
    html += Cell(p + "least-margin", figures.marginTally.min,
                 FormatText("%.1f %s", figures.marginTally.min, kCelsius),
                 red.Mark(figures.marginTally.min < kLeastMarginCelsius));
    html +=
        Cell(p + "thermal-status", static_cast<double>(figures.secondsThermalStatus),
             FormatText("%llu s", static_cast<unsigned long long>(figures.secondsThermalStatus)),
             red.Mark(figures.secondsThermalStatus > 0));
    // The frequency cells need at least one second under load; otherwise both show as missing.
    if (figures.loadedFrequency.count > 0) {
      html += Cell(p + "mean-frequency", figures.loadedFrequency.Mean(),
                   FormatText("%.0f MHz", figures.loadedFrequency.Mean()));
      html += Cell(p + "least-frequency", figures.loadedFrequencyMinimum.min,
                   FormatText("%.0f MHz", figures.loadedFrequencyMinimum.min));
    } else {
      html += Missing(p + "mean-frequency", "never under load");
      html += Missing(p + "least-frequency", "never under load");
    }
    html += Cell(p + "mean-usage", figures.usageTally.Mean(),
                 FormatText("%.1f %%", figures.usageTally.Mean()));
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

std::string DimmLabel(const DimmKey& key) {
  return FormatText("P%u MC%u C%u D%u", key.package, key.controller, key.channel, key.dimm);
}

// A DIMM's peak as a small box; many DIMMs flow in lines rather than one tall table.
std::string DimmBox(const std::string& id, const std::string& label, double peak, bool red) {
  return FormatText("<span class=\"dimm%s\" id=\"%s\" data-value=\"%.3f\">%s: %.0f %s</span>\n",
                    red ? " red" : "", id.c_str(), peak, Escape(label).c_str(), peak, kCelsius);
}

// Shows per-DIMM peaks as boxes when the logs have them, otherwise one averaged peak per package.
// It then lists DRAM power only for packages with DRAM samples, and finally the lost-workload
// count. Each box and cell that crosses its threshold is counted in `red`.
std::string MemoryTable(const RunDigest& digest, const RunFacts& facts, RedCount& red) {
  std::string html =
      "<h2>Memory</h2>\n<p>Peak temperature per DIMM (package, memory controller, channel, "
      "DIMM):</p>\n"
      "<div id=\"dimms\">\n";
  if (!digest.dimms.empty()) {
    for (const auto& [key, dimm] : digest.dimms) {
      const double peak = dimm.temperatureTally.max;
      html += DimmBox(
          FormatText("dimm-%u-%u-%u-%u-peak", key.package, key.controller, key.channel, key.dimm),
          DimmLabel(key), peak, red.Mark(peak >= kDimmLimitCelsius));
    }
  } else {
    // A level-1 log has only each package's average over its DIMMs.
    for (const auto& [package, figures] : digest.packages) {
      if (figures.dimmAverage.Empty()) continue;
      // The fallback peak is the greatest max over non-empty reduced columns, starting from 0.
      double peak = 0;
      for (const ReducedColumn& column : figures.dimmAverage.Columns())
        if (column.count > 0) peak = std::max(peak, column.max);
      html += DimmBox(FormatText("dimm-%u-average-peak", package),
                      FormatText("P%u average of its DIMMs", package), peak,
                      red.Mark(peak >= kDimmLimitCelsius));
    }
  }
  html +=
      "</div>\n<table id=\"dram\">\n<tr><th>Package</th><th>Peak DRAM power</th><th>Mean "
      "DRAM power</th></tr>\n";
  for (const auto& [package, figures] : digest.packages) {
    if (figures.dramPowerTally.count == 0) continue;
    html += FormatText("<tr><th>%u</th>", package);
    html += Cell(FormatText("p%u-peak-dram-power", package), figures.dramPowerTally.max,
                 FormatText("%.1f W", figures.dramPowerTally.max));
    html += Cell(FormatText("p%u-mean-dram-power", package), figures.dramPowerTally.Mean(),
                 FormatText("%.1f W", figures.dramPowerTally.Mean()));
    html += "</tr>\n";
  }
  html += "</table>\n<table class=\"facts\">\n<tr><th>Workloads lost</th>";
  if (facts.workloadsLost) {
    // The count serves as both data-value and text, and turns red when any workload was lost.
    html += Cell("workloads-lost", *facts.workloadsLost, std::to_string(*facts.workloadsLost),
                 red.Mark(*facts.workloadsLost > 0));
  } else {
    html += Missing("workloads-lost", "not in the logs");
  }
  return html + "</tr>\n</table>\n";
}

// The threshold text is built from the same constants the tables test, so the explanation follows
// any change to them.
std::string Thresholds() {
  return FormatText(
      "<p id=\"thresholds\">A figure is red when: the package power was above its limit (PL1) in "
      "more than %.0f%% of the seconds logged; the least thermal margin (distance of the hottest "
      "core to its temperature limit) fell below %.0f &#176;C; any thermal-status bit (thermal "
      "throttling, PROCHOT, critical temperature) was set in any second; a DIMM reached %.0f "
      "&#176;C; a workload was lost. A second is under load when its package usage is at least "
      "%.0f%%; at log level 2 its frequency is the mean and the least over the package's threads, "
      "at level 1 the package row's highest thread frequency. Plots show, per pixel column, the "
      "band from the least to the greatest value, so no spike is lost.</p>\n",
      kAboveLimitShare * 100, kLeastMarginCelsius, kDimmLimitCelsius, kLoadedUsagePercent);
}

// Notes cover a missing power limit, each gap as a (start, length) pair, and the digest's own
// notes. A table of the files read follows them.
std::string NotesSection(const RunDigest& digest, const RunFacts& facts) {
  std::string html = "<h2>About the logs</h2>\n<ul id=\"notes\">\n";
  if (facts.powerLimits.empty()) {
    html +=
        "<li>The power limit is not in the logs: no limit line is drawn and no second is "
        "counted above it.</li>\n";
  }
  for (const auto& [from, length] : digest.gaps) {
    html += "<li class=\"gap\">Gap in time: no rows for " + Duration(length) + " from " +
            WallClockText(from) + " (the run was stopped or the machine suspended).</li>\n";
  }
  for (const std::string& note : digest.notes) html += "<li>" + Escape(note) + "</li>\n";
  html += "</ul>\n<table id=\"files\">\n<tr><th>File</th><th>Level</th><th>Rows</th></tr>\n";
  for (const LogFileDigest& file : digest.files) {
    html += FormatText("<tr><td>%s</td><td class=\"n\">%u</td><td class=\"n\">%llu</td></tr>\n",
                       Escape(file.path).c_str(), file.level,
                       static_cast<unsigned long long>(file.rows));
  }
  return html + "</table>\n";
}

// Copies the reducer's columns and its column width into a plot series.
PlotSeries Series(const std::string& name, const SeriesReducer& reducer, bool right = false) {
  return PlotSeries{.name = name,
                    .columns = reducer.Columns(),
                    .secondsPerColumn = reducer.SecondsPerColumn(),
                    .rightAxis = right};
}

PlotSpec Plot(const std::string& title, const std::string& left, const std::string& right = {}) {
  PlotSpec spec;
  spec.title = title;
  spec.leftLabel = left;
  spec.rightLabel = right;
  return spec;
}

}  // namespace

// For each package with power data, produces four plots: power, temperature, thread frequency and
// usage, with ids such as "plot-p0-power". An empty frequencyMinimum means only one frequency
// series exists, labelled as the highest thread. A single memory plot follows, with DIMM
// temperatures on the left axis and DRAM power on the right. It is left out when it would have no
// series.
std::vector<NamedPlot> ReportPlots(const RunDigest& digest, const RunFacts& facts) {
  std::vector<NamedPlot> plots;
  for (const auto& [package, figures] : digest.packages) {
    if (figures.power.Empty()) continue;
    const std::string p = FormatText("Package %u: ", package);
    PlotSpec power = Plot(p + "power", "W");
    power.series.push_back(Series("power", figures.power));
    const auto limit = facts.powerLimits.find(package);
    if (limit != facts.powerLimits.end()) {
      power.limit = limit->second;
      power.limitLabel = FormatText("limit (PL1) %.0f W", limit->second);
    }
    plots.push_back({FormatText("plot-p%u-power", package), power});
    PlotSpec temperature = Plot(p + "temperature", kCelsius);
    temperature.series.push_back(Series("package temperature", figures.temperature));
    if (const std::optional<int> tjMax = figures.TemperatureLimit()) {
      temperature.limit = *tjMax;
      temperature.limitLabel = FormatText("limit %d %s", *tjMax, kCelsius);
    }
    plots.push_back({FormatText("plot-p%u-temperature", package), temperature});
    PlotSpec frequency = Plot(p + "thread frequency", "MHz");
    if (figures.frequencyMinimum.Empty()) {
      frequency.series.push_back(Series("highest thread", figures.frequencyAverage));
    } else {
      frequency.series.push_back(Series("average of threads", figures.frequencyAverage));
      frequency.series.push_back(Series("lowest thread", figures.frequencyMinimum));
    }
    plots.push_back({FormatText("plot-p%u-frequency", package), frequency});
    PlotSpec usage = Plot(p + "usage", "%");
    usage.series.push_back(Series("usage", figures.usage));
    plots.push_back({FormatText("plot-p%u-usage", package), usage});
  }
  PlotSpec memory = Plot("DIMM temperature and DRAM power", kCelsius, "W");
  for (const auto& [key, dimm] : digest.dimms) {
    memory.series.push_back(Series(DimmLabel(key), dimm.temperature));
  }
  for (const auto& [package, figures] : digest.packages) {
    // Package averages are plotted only when no per-DIMM series exist, matching the fallback in
    // MemoryTable.
    if (digest.dimms.empty() && !figures.dimmAverage.Empty()) {
      memory.series.push_back(
          Series(FormatText("P%u DIMMs (average)", package), figures.dimmAverage));
    }
    if (!figures.dramPower.Empty()) {
      memory.series.push_back(
          Series(FormatText("P%u DRAM power", package), figures.dramPower, true));
    }
  }
  if (!memory.series.empty()) plots.push_back({"plot-memory", memory});
  return plots;
}

std::string ReportHtml(const RunDigest& digest, const RunFacts& facts,
                       const std::vector<NamedPlot>& plots, const std::vector<std::string>& svgs) {
  // The tables are built before the page head because the verdict at the top needs their red-cell
  // total.
  RedCount red;
  const std::string run = RunSection(digest, facts);
  const std::string packages = PackageTable(digest, facts, red);
  const std::string memory = MemoryTable(digest, facts, red);
  // A run with no recorded ending counts as ended. Any other ending except kRunCompleted turns the
  // verdict to attention even with no red cells.
  const bool ended = facts.ending.empty() || facts.ending == kRunCompleted;
  const bool pass = red.cells == 0 && ended;
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<title>Calyra run report " + WallClockText(digest.start) + "</title>\n<style>" + kStyle +
          "</style>\n</head>\n<body>\n<h1>Calyra run report</h1>\n";
  html += FormatText(
      "<p id=\"verdict\" data-value=\"%s\" class=\"verdict %s\">%s</p>\n",
      pass ? "pass" : "attention", pass ? "pass" : "attention",
      pass ? "PASS: no figure crossed a threshold"
           : FormatText("ATTENTION: %d figure%s red%s", red.cells, red.cells == 1 ? "" : "s",
                        ended ? "" : "; the run did not complete")
                 .c_str());
  html += run + packages + memory + Thresholds() + NotesSection(digest, facts);
  html += "<h2>Plots</h2>\n<p>Time is the wall-clock time of the logs' stamps.</p>\n";
  // Plots and SVGs are paired by index; items beyond the shorter list are ignored.
  for (size_t i = 0; i < plots.size() && i < svgs.size(); ++i) {
    html += "<figure id=\"" + plots[i].id + "\">\n" + svgs[i] + "\n</figure>\n";
  }
  return html + "</body>\n</html>\n";
}

}  // namespace calyra
