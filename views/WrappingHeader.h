// A grid header whose column names wrap at blanks and whose height follows the lines they take.
#pragma once

#include <QHeaderView>

namespace calyra {

// A horizontal header that wraps each column name at its blanks when the column is narrower
// than the name, and grows to the number of lines the most wrapped name takes, so that columns
// can be as narrow as their widest word.
class WrappingHeader final : public QHeaderView {
  Q_OBJECT

 public:
  explicit WrappingHeader(QWidget* parent = nullptr);

  // The width `section` needs to show the widest word of its name in a font of `metrics`.
  int WordWidth(int section, const QFontMetrics& metrics) const;

  QSize sizeHint() const override;

 private:
  // The lines the most wrapped name takes at the present column widths.
  int Lines() const;
  int Padding() const;

  int lines_ = 1;
};

}  // namespace calyra
