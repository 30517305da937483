// The Graph's series, colours, Y-axis tops and X-axis zoom, without widgets.
#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>
#include <array>
#include <cstdint>

#include "hardware/PackageMemoryInfo.h"
#include "hardware/PackageMetrics.h"

namespace calyra {

class MEM;
class SystemModel;

using GraphPoints = QCPGraphDataContainer;

struct GraphColor {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const GraphColor&, const GraphColor&) = default;
};

struct GraphSeriesStyle {
  const char* name;
  bool secondaryAxis;  // the frequency axis on the right
  GraphColor color;
};

inline constexpr int kGraphSeriesCount = 6;
inline constexpr std::array<GraphSeriesStyle, kGraphSeriesCount> kGraphSeries = {{
    {"CPU Frequency", true, {79, 129, 189}},
    {"CPU Usage", false, {192, 80, 77}},
    {"CPU Power", false, {155, 187, 89}},
    {"CPU Temperature", false, {128, 100, 162}},
    {"MEM Power", false, {75, 172, 198}},
    {"MEM Temperature", false, {247, 150, 70}},
}};

// A series holds at most this many points plus the one whose arrival clears them all.
inline constexpr int kGraphPointLimit = 10000;
// The X axis a page starts with (and returns to after a clear) shows points 0 to 100.
inline constexpr double kGraphInitialWidth = 100.0;
// The narrowest X range the user can zoom to.
inline constexpr double kGraphZoomLimit = 10.0;
// The Y axes' tops before the first point.
inline constexpr double kGraphPrimaryInitialTop = 400.1;
inline constexpr double kGraphSecondaryInitialTop = 8000.1;
// Room above each axis's highest value. The two differ, so that the highest frequency and the
// highest primary value never share a pixel row: a flat frequency line at the same height as the
// power line would be hidden under it.
inline constexpr double kGraphPrimaryHeadroom = 1.1;
inline constexpr double kGraphSecondaryHeadroom = 1.25;

// The four colours of page tab `tab` in the tab control's order: white, black, the colour that
// marks the tab, white. The marking colours repeat every sixteen tabs.
std::array<GraphColor, 4> GraphTabColors(uint32_t tab);

// A plotted value: the nearest multiple of 0.2.
double RoundToFifth(double value);

// The six values of one tick in series order: highest thread frequency (MHz), usage, package
// power, package temperature, memory power, and the present controllers' DIMM temperatures
// summed and divided by the number of controllers.
std::array<double, kGraphSeriesCount> GraphValues(const PackageMetrics& package,
                                                  const MemoryMetrics& memory, const MEM& mem);

// A page's X axis: the whole range the points may occupy and the part of it on screen. While
// the automatic visible range is on, a new axis maximum is also the visible maximum; the first
// follow of the newest point turns it off.
class GraphXAxis {
 public:
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  double VisibleMinimum() const { return visibleMinimum_; }
  double VisibleMaximum() const { return visibleMaximum_; }
  bool AutomaticVisibleRange() const { return automaticVisible_; }

  // A point with x = n arrived beyond the initial width: the axis grows to n, and a view that
  // showed the newest point slides along with its width kept.
  void Extend(double n);
  // Back to 0 ... 100 on screen; the visible-range mode stays.
  void Reset();
  // The user's wheel: scales the visible width by `factor` around `center`, kept between the
  // zoom limit and the whole axis.
  void Zoom(double factor, double center);
  // The user's scrolling: moves the visible range to start at `visibleMinimum`, inside the axis.
  void ScrollTo(double visibleMinimum);

 private:
  void SetVisible(double low, double high);

  double minimum_ = 0.0;
  double maximum_ = kGraphInitialWidth;
  double visibleMinimum_ = 0.0;
  double visibleMaximum_ = kGraphInitialWidth;
  bool automaticVisible_ = true;
};

// One package's graph without its widget: the package's own sampling records, its six point
// lists (shared with the chart that draws them) and its X axis.
class GraphPageSeries {
 public:
  GraphPageSeries(SystemModel& model, uint32_t package);
  ~GraphPageSeries();
  GraphPageSeries(const GraphPageSeries&) = delete;
  GraphPageSeries& operator=(const GraphPageSeries&) = delete;

  // Package tick, then memory tick, on this page's own records.
  void Sample();
  // Sample, then append one point per series.
  void Tick();
  // Appends one point per series at x = the points each holds, rounded to 0.2; past the point
  // limit every point goes (the new ones too) and the axis starts again at 0 ... 100.
  void AddPoints(const std::array<double, kGraphSeriesCount>& values);
  // Reset All Data: no points, axis 0 ... 100.
  void Clear();

  uint32_t Package() const { return package_; }
  int PointCount() const;
  const QSharedPointer<GraphPoints>& Points(int series) const { return points_[series]; }
  // The largest value series `series` holds; 0 without points.
  double HighestValue(int series) const { return highest_[series]; }
  // The top of the primary or the secondary Y axis: the initial top without points, else the
  // highest value of the axis's series with that axis's headroom above it.
  double AxisTop(bool secondary) const;
  GraphXAxis& Axis() { return axis_; }
  const GraphXAxis& Axis() const { return axis_; }
  const PackageMetrics& Metrics() const { return metrics_; }
  const MemoryMetrics& Memory() const { return memory_; }

 private:
  SystemModel& model_;
  uint32_t package_;
  PackageMetrics metrics_;
  MemoryMetrics memory_;
  std::array<QSharedPointer<GraphPoints>, kGraphSeriesCount> points_;
  std::array<double, kGraphSeriesCount> highest_{};
  GraphXAxis axis_;
};

}  // namespace calyra
