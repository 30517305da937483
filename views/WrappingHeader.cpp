// A grid header whose column names wrap at blanks and whose height follows the lines they take.
#include "views/WrappingHeader.h"

#include <QStyle>
#include <algorithm>

namespace calyra {

namespace {

// More lines than any column name has words.
constexpr int kTallestText = 1000;

}  // namespace

WrappingHeader::WrappingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setDefaultAlignment(Qt::AlignCenter | static_cast<Qt::Alignment>(Qt::TextWordWrap));
  // The grid lays itself out again when a name takes another number of lines.
  connect(this, &QHeaderView::sectionResized, this, [this] {
    const int lines = Lines();
    if (lines == lines_) return;
    lines_ = lines;
    updateGeometry();
    emit geometriesChanged();
  });
}

int WrappingHeader::Padding() const {
  return 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
}

int WrappingHeader::WordWidth(int section, const QFontMetrics& metrics) const {
  const QString name = model() ? model()->headerData(section, orientation()).toString() : QString();
  int widest = 0;
  for (const QString& word : name.split(' ')) {
    widest = std::max(widest, metrics.horizontalAdvance(word));
  }
  return widest + Padding();
}

int WrappingHeader::Lines() const {
  if (model() == nullptr) return 1;
  int tallest = fontMetrics().height();
  for (int section = 0; section < count(); ++section) {
    const QString name = model()->headerData(section, orientation()).toString();
    if (name.isEmpty()) continue;
    const QRect room(0, 0, std::max(1, sectionSize(section) - Padding()), kTallestText);
    tallest = std::max(tallest, fontMetrics().boundingRect(room, Qt::TextWordWrap, name).height());
  }
  return std::max(1, qRound(static_cast<double>(tallest) / fontMetrics().lineSpacing()));
}

QSize WrappingHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  size.rheight() += (Lines() - 1) * fontMetrics().lineSpacing();
  return size;
}

}  // namespace calyra
