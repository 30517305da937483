// The delegate that paints the Monitor's grid cells, and its cache of shaped texts.
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace calyra {

// The glyph runs of texts a grid paints again and again (labels, temperatures, "100 %"), so that
// a repaint does not shape the same text anew each time. Bounded: it starts over when full.
class StaticTextCache {
 public:
  const QStaticText& Get(const QString& text, const QFont& font);

 private:
  static constexpr qsizetype kMaxTexts = 4096;

  QFont font_;
  QHash<QString, QStaticText> texts_;
};

// Paints the cells of a read-only grid: background, one line of text (bold, coloured, elided
// when it does not fit) and an optional icon, without the style's per-cell layout. A grid that
// refreshes hundreds of cells at 50 ms stays cheap to repaint.
class GridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 protected:
  // Room between a cell's edges and its text.
  static constexpr int kTextMargin = 4;

  // One line of text, vertically centred in `rect` less `margin` on either side; `alignment`
  // says where it goes across.
  void DrawText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                Qt::Alignment alignment = Qt::AlignLeft, int margin = kTextMargin) const;

 private:
  mutable StaticTextCache plain_;
  mutable StaticTextCache bold_;
};

}  // namespace calyra
