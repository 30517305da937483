// The sampling views' timer intervals and the list that offers them.
#pragma once

#include <array>

class QComboBox;

namespace calyra {

// The sampling views' timer intervals in milliseconds, as their interval lists show them.
inline constexpr std::array<int, 15> kSamplingIntervalsMs = {
    5000, 4000, 3000, 2000, 1000, 900, 800, 700, 600, 500, 400, 300, 200, 100, 50};
// Every sampling view starts at 1000 ms.
inline constexpr int kDefaultIntervalIndex = 4;

// Lists the intervals ("%d") and selects the default.
void FillIntervalList(QComboBox& list);

}  // namespace calyra
