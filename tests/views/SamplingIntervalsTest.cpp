// Tests of the sampling views' interval list.
#include "views/SamplingIntervals.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace calyra {
namespace {

TEST(SamplingIntervals, TheListShowsFifteenIntervalsAndStartsAtOneSecond) {
  QComboBox list;
  FillIntervalList(list);
  ASSERT_EQ(list.count(), 15);
  EXPECT_EQ(list.itemText(0), "5000");
  EXPECT_EQ(list.itemText(14), "50");
  EXPECT_EQ(list.currentText(), "1000");
}

}  // namespace
}  // namespace calyra
