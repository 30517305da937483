// The Graph's series values, axis ranges and X-axis zoom, built without widgets.
#include "views/graph/GraphSeries.h"

#include <algorithm>
#include <cmath>

#include "hardware/PackageTick.h"
#include "orchestration/SystemModel.h"
#include "views/UsageRule.h"

namespace calyra {

namespace {

constexpr double kHzPerMHz = 1e6;
constexpr double kStepsPerUnit = 5.0;  // steps of 0.2
// An axis whose series are all 0 still spans a range.
constexpr double kSmallestTop = 1.0;

constexpr GraphColor kWhite{255, 255, 255};
constexpr GraphColor kBlack{0, 0, 0};
constexpr std::array<GraphColor, 16> kTabMarkColors = {{
    {0, 174, 239},
    {0, 205, 0},
    {140, 96, 193},
    {216, 30, 5},
    {255, 0, 147},
    {170, 117, 63},
    {190, 0, 39},
    {147, 149, 152},
    {106, 90, 205},
    {107, 142, 35},
    {89, 227, 255},
    {53, 53, 53},
    {0, 0, 128},
    {255, 147, 56},
    {72, 61, 139},
    {96, 51, 10},
}};

// The present controllers' average DIMM temperatures summed, over all controllers.
double MemoryTemperature(const MemoryMetrics& memory, const MEM& mem) {
  const size_t controllers =
      std::min(mem.controllers.size(), std::size(memory.controllerTemperature));
  int32_t sum = 0;
  for (size_t c = 0; c < controllers; ++c) {
    if (mem.controllers[c].present) sum += memory.controllerTemperature[c];
  }
  // The present controllers' sum is divided by controllerCount in integer arithmetic, so 85 over 2
  // controllers gives 42. A zero sum, or a count of 0 or less, gives 0.
  if (sum == 0 || mem.controllerCount <= 0) return 0.0;
  return static_cast<double>(sum / mem.controllerCount);
}

}  // namespace

std::array<GraphColor, 4> GraphTabColors(uint32_t tab) {
  // The tab index wraps, so tab 17 takes tab 1's marking colour.
  return {kWhite, kBlack, kTabMarkColors[tab % kTabMarkColors.size()], kWhite};
}

// Rounds half up to a multiple of 0.2: 3.37 gives floor(17.35) / 5 = 3.4.
double RoundToFifth(double value) {
  return std::floor(value * kStepsPerUnit + 0.5) / kStepsPerUnit;
}

std::array<double, kGraphSeriesCount> GraphValues(const PackageMetrics& package,
                                                  const MemoryMetrics& memory, const MEM& mem) {
  // The values follow kGraphSeries's order, because AddPoints stores values[s] as series s;
  // frequency is converted from Hz to MHz.
  return {package.maxFrequency / kHzPerMHz, ShownUsage(package.averageUsage),
          package.powerTrack.rate,          static_cast<double>(package.packageTemperature),
          memory.dramPowerTrack.rate,       MemoryTemperature(memory, mem)};
}

// With automaticVisible_ clear, a view showing the newest point keeps following it at its width:
// view 100 to 400, maximum 400 and n 401 give 101 to 401. With the flag set, the right edge moves
// to n first, so the view widens instead, and the flag is cleared if the view showed the newest
// point. A view scrolled back stays where it is.
void GraphXAxis::Extend(double n) {
  const double previousMaximum = maximum_;
  const bool showedNewest = visibleMaximum_ == previousMaximum;
  maximum_ = n;
  if (automaticVisible_) visibleMaximum_ = n;
  if (!showedNewest) return;
  const double width = visibleMaximum_ - visibleMinimum_;
  automaticVisible_ = false;
  SetVisible(n - width, n);
}

void GraphXAxis::Reset() {
  minimum_ = 0.0;
  maximum_ = kGraphInitialWidth;
  SetVisible(0.0, kGraphInitialWidth);
}

void GraphXAxis::Zoom(double factor, double center) {
  const double whole = maximum_ - minimum_;
  const double width = std::clamp((visibleMaximum_ - visibleMinimum_) * factor,
                                  std::min(kGraphZoomLimit, whole), whole);
  const double share = visibleMaximum_ > visibleMinimum_
                           ? (center - visibleMinimum_) / (visibleMaximum_ - visibleMinimum_)
                           : 0.5;
  automaticVisible_ = false;
  const double low = center - std::clamp(share, 0.0, 1.0) * width;
  SetVisible(low, low + width);
  // ScrollTo pulls the view back inside the axis when the zoom pushed an edge past it.
  ScrollTo(low);
}

void GraphXAxis::ScrollTo(double visibleMinimum) {
  const double width = visibleMaximum_ - visibleMinimum_;
  automaticVisible_ = false;
  const double low = std::clamp(visibleMinimum, minimum_, maximum_ - width);
  // The end is the axis maximum exactly, so that a view scrolled back there follows again.
  SetVisible(low, low + width >= maximum_ ? maximum_ : low + width);
}

void GraphXAxis::SetVisible(double low, double high) {
  visibleMinimum_ = low;
  visibleMaximum_ = high;
}

GraphPageSeries::GraphPageSeries(SystemModel& model, uint32_t package)
    : model_(model), package_(package), metrics_(model.cpu(package).LogicalProcessorCount()) {
  for (QSharedPointer<GraphPoints>& points : points_)
    points = QSharedPointer<GraphPoints>::create();
}

GraphPageSeries::~GraphPageSeries() = default;

void GraphPageSeries::Sample() {
  // Priming calls this on its own, taking readings without adding points.
  SamplePackageTick(model_.sampler(package_), metrics_);
  // The graph plots no memory-buffer temperature, so it never samples one.
  SampleMemoryTick(model_.memoryInfo(package_), memory_, false);
}

void GraphPageSeries::Tick() {
  Sample();
  AddPoints(GraphValues(metrics_, memory_, model_.mem(package_)));
}

void GraphPageSeries::AddPoints(const std::array<double, kGraphSeriesCount>& values) {
  // The count before this tick, so each new point's key is its index and the first point sits at
  // 0.
  const int n = PointCount();
  for (int s = 0; s < kGraphSeriesCount; ++s) {
    const double y = RoundToFifth(values[s]);
    points_[s]->add(QCPGraphData(n, y));
    highest_[s] = points_[s]->size() == 1 ? y : std::max(highest_[s], y);
  }
  // Past the point limit every series is cleared and the axis is reset, so keys restart at 0.
  // Until n passes the initial width, the axis does not grow.
  if (n > kGraphPointLimit) {
    Clear();
  } else if (n > kGraphInitialWidth) {
    axis_.Extend(n);
  }
}

void GraphPageSeries::Clear() {
  for (QSharedPointer<GraphPoints>& points : points_) points->clear();
  highest_.fill(0.0);
  axis_.Reset();
}

int GraphPageSeries::PointCount() const { return points_[0]->size(); }

double GraphPageSeries::AxisTop(bool secondary) const {
  // Before any point, the axis gets its preset top; after that, the highest value among this
  // axis's series times its headroom, never below 1.
  if (PointCount() == 0) return secondary ? kGraphSecondaryInitialTop : kGraphPrimaryInitialTop;
  double highest = 0.0;
  for (int s = 0; s < kGraphSeriesCount; ++s) {
    if (kGraphSeries[s].secondaryAxis == secondary) highest = std::max(highest, highest_[s]);
  }
  return std::max(highest * (secondary ? kGraphSecondaryHeadroom : kGraphPrimaryHeadroom),
                  kSmallestTop);
}

}  // namespace calyra
