// Filling a sampling view's interval list and selecting the default.
#include "views/SamplingIntervals.h"

#include <QComboBox>

namespace calyra {

void FillIntervalList(QComboBox& list) {
  for (const int milliseconds : kSamplingIntervalsMs) list.addItem(QString::number(milliseconds));
  list.setCurrentIndex(kDefaultIntervalIndex);
}

}  // namespace calyra
