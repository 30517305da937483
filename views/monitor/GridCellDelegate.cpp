// Painting read-only grid cells with cached glyph runs.
#include "views/monitor/GridCellDelegate.h"

#include <QIcon>
#include <QPainter>

namespace calyra {
namespace {

constexpr int kIconSize = 16;

}  // namespace

// The cache is keyed by text alone, so a different font clears it. Reaching the limit also clears
// everything at once rather than evicting single entries.
const QStaticText& StaticTextCache::Get(const QString& text, const QFont& font) {
  if (font != font_ || texts_.size() >= kMaxTexts) {
    texts_.clear();
    font_ = font;
  }
  auto found = texts_.find(text);
  if (found == texts_.end()) {
    QStaticText prepared(text);
    prepared.setTextFormat(Qt::PlainText);
    // The glyph layout is computed once here, for an unscaled painter, and reused by every later
    // drawStaticText of the same text.
    prepared.prepare(QTransform(), font);
    found = texts_.insert(text, prepared);
  }
  return *found;
}

void GridCellDelegate::DrawText(QPainter& painter, const QRect& rect, const QString& text,
                                const QFont& font, Qt::Alignment alignment, int margin) const {
  const QRect area = rect.adjusted(margin, 0, -margin, 0);
  // Bold and plain texts get separate caches, so painting group rows and ordinary rows in turn
  // does not clear one shared cache at every font switch.
  const QStaticText& prepared = (font.bold() ? bold_ : plain_).Get(text, font);
  const QSizeF size = prepared.size();
  painter.setFont(font);
  // Text that fits uses the cached glyph run. Text that is too wide is elided to the area's width
  // and drawn left-aligned whatever `alignment` says. The elided form depends on the width, so it
  // is not cached.
  if (size.width() <= area.width()) {
    // Centring works like this: an area 100 wide at x = 10 with a 60-wide text starts the text at
    // 10 + 20 = 30.
    const double left = alignment == Qt::AlignHCenter
                            ? area.left() + (area.width() - size.width()) / 2
                            : area.left();
    painter.drawStaticText(QPointF(left, area.top() + (area.height() - size.height()) / 2),
                           prepared);
    return;
  }
  const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width());
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, elided);
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QRect& cell = option.rect;
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  // A selected cell's highlight replaces any background the model gives.
  if (selected) {
    painter->fillRect(cell, option.palette.brush(QPalette::Highlight));
  } else if (const QVariant background = index.data(Qt::BackgroundRole); background.isValid()) {
    painter->fillRect(cell, background.value<QBrush>());
  }

  const QString text = index.data(Qt::DisplayRole).toString();
  QRect textArea = cell;
  if (const QVariant decoration = index.data(Qt::DecorationRole); decoration.isValid()) {
    // Alone in its cell the icon is centred; before a text it leads.
    const int left =
        text.isEmpty() ? cell.left() + (cell.width() - kIconSize) / 2 : cell.left() + kTextMargin;
    const QRect icon(left, cell.top() + (cell.height() - kIconSize) / 2, kIconSize, kIconSize);
    decoration.value<QIcon>().paint(painter, icon);
    // The text starts just right of the icon, and DrawText still adds its own margin.
    textArea.setLeft(icon.right() + 1);
  }
  if (text.isEmpty()) return;
  QFont font = option.font;
  if (const QVariant shown = index.data(Qt::FontRole); shown.isValid()) {
    // `resolve` fills in whatever the model's font leaves unset from the view's font, so a bold
    // group font keeps the grid's size and family.
    font = shown.value<QFont>().resolve(font);
  }
  QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  // The model's colour is ignored on selected cells, so the text keeps the highlight's contrast.
  if (const QVariant foreground = index.data(Qt::ForegroundRole);
      foreground.isValid() && !selected) {
    colour = foreground.value<QBrush>().color();
  }
  painter->setPen(colour);
  DrawText(*painter, textArea, text, font);
}

}  // namespace calyra
