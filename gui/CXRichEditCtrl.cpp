// The Activity Window's text: coloured appends, trimming, following the end, copy and save.
#include "gui/CXRichEditCtrl.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QtEndian>
#include <algorithm>

#include "gui/FileDialogs.h"
#include "gui/GuiText.h"
#include "gui/SavedFile.h"
#include "orchestration/TextFormat.h"
#include "platform/Prompt.h"

namespace calyra {

namespace {

constexpr int kMarginPixels = 3;
constexpr int kFontPixels = 14;
const QColor kBackground(237, 237, 237);
// Where the context menu opens when the keyboard asks for it, in the text area's coordinates.
constexpr QPoint kKeyboardMenuPoint(16, 32);

QTextCharFormat FormatOf(LogColor color) {
  QTextCharFormat format;
  switch (color) {
    case LogColor::kBlue:
      format.setForeground(QColor(0, 0, 255));
      break;
    case LogColor::kRed:
      format.setForeground(QColor(255, 0, 0));
      break;
    case LogColor::kBlack:
      format.setForeground(QColor(0, 0, 0));
      break;
    default:
      // No colour of its own: the text takes the palette's text colour.
      break;
  }
  return format;
}

QString ChooseLogFile(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Log Files (*.log)"));
  dialog.setDefaultSuffix(QStringLiteral("log"));
  dialog.selectFile(kApplicationName);
  ListWithoutOpening(dialog);
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
}

}  // namespace

CXRichEditCtrl::CXRichEditCtrl(Prompt& prompt, QWidget* parent)
    : QPlainTextEdit(parent), prompt_(prompt), chooseSavePath_(ChooseLogFile) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setUndoRedoEnabled(false);
  setLineWrapMode(NoWrap);
  document()->setDocumentMargin(kMarginPixels);
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kFontPixels);
  setFont(font);
  QPalette colors = palette();
  colors.setColor(QPalette::Base, kBackground);
  setPalette(colors);
  SetLineLimit(kLineLimit, kKeptFirstLines);
}

void CXRichEditCtrl::SetLineLimit(int lines, int keptFirstLines) {
  keptFirstLines_ = std::max(0, keptFirstLines);
  lineLimit_ = std::max(lines, keptFirstLines_ + 2);
}

QString CXRichEditCtrl::RemovedLinesText() const {
  return QStringLiteral(
             "----- %1 lines removed here: the window keeps the first %2 lines and the "
             "latest ones, %3 lines in all -----")
      .arg(removedLines_)
      .arg(keptFirstLines_)
      .arg(lineLimit_);
}

int CXRichEditCtrl::TrimAfterTheFirstLines() {
  QTextDocument* text = document();
  // Every line ends with a line break, so the last block is the empty one after it.
  int excess = text->blockCount() - 1 - lineLimit_;
  if (excess <= 0) return 0;
  const int markLine = keptFirstLines_;
  int added = 0;
  if (removedLines_ == 0) {
    QTextCursor mark(text->findBlockByNumber(markLine));
    mark.insertText(QStringLiteral("\n"), FormatOf(LogColor::kBlue));
    added = 1;
    ++excess;
  }
  QTextCursor removed(text);
  removed.setPosition(text->findBlockByNumber(markLine + 1).position());
  removed.setPosition(text->findBlockByNumber(markLine + 1 + excess).position(),
                      QTextCursor::KeepAnchor);
  removed.removeSelectedText();
  removedLines_ += excess;
  QTextCursor mark(text->findBlockByNumber(markLine));
  mark.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  mark.insertText(RemovedLinesText(), FormatOf(LogColor::kBlue));
  return excess - added;
}

void CXRichEditCtrl::AppendText(const QString& text, LogColor color) {
  AppendLines({LogLine{text, color}});
}

void CXRichEditCtrl::AppendLines(const std::vector<LogLine>& lines) {
  if (std::all_of(lines.begin(), lines.end(),
                  [](const LogLine& line) { return line.text.isEmpty(); })) {
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  const bool follow = IsNearBottom();
  const int savedPosition = bar->value();
  const int savedColumn = horizontalScrollBar()->value();
  // The user's selection stays as it was: an end of it at the insertion point would otherwise
  // move along with the new text. Both marks still move back when old lines are trimmed.
  QTextCursor anchorMark(document());
  anchorMark.setPosition(textCursor().anchor());
  anchorMark.setKeepPositionOnInsert(true);
  QTextCursor positionMark(document());
  positionMark.setPosition(textCursor().position());
  positionMark.setKeepPositionOnInsert(true);

  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.beginEditBlock();
  for (const LogLine& line : lines) end.insertText(line.text, FormatOf(line.color));
  const int movedUp = TrimAfterTheFirstLines();
  end.endEditBlock();

  QTextCursor selection(document());
  selection.setPosition(anchorMark.position());
  selection.setPosition(positionMark.position(), QTextCursor::KeepAnchor);
  if (selection != textCursor()) {
    setTextCursor(selection);
    horizontalScrollBar()->setValue(savedColumn);
  }
  // A view among the latest lines keeps showing the lines it showed.
  const int keptPosition = savedPosition > keptFirstLines_
                               ? std::max(keptFirstLines_, savedPosition - movedUp)
                               : savedPosition;
  bar->setValue(follow ? bar->maximum() : keptPosition);
}

bool CXRichEditCtrl::IsNearBottom() const {
  const QScrollBar* bar = verticalScrollBar();
  // The vertical scroll bar counts lines.
  const int lineHeight = std::max(1, fontMetrics().lineSpacing());
  const int distance = std::max(1, kFollowDistancePixels / lineHeight);
  return bar->value() >= bar->maximum() - distance;
}

std::unique_ptr<QMenu> CXRichEditCtrl::CreateContextMenu() {
  auto menu = std::make_unique<QMenu>(this);
  const bool empty = document()->isEmpty();
  QAction* copyAction = menu->addAction(QStringLiteral("Copy"), this, &CXRichEditCtrl::copy);
  copyAction->setEnabled(textCursor().hasSelection());
  QAction* selectAllAction =
      menu->addAction(QStringLiteral("Select All"), this, &CXRichEditCtrl::selectAll);
  selectAllAction->setEnabled(!empty);
  QAction* saveAction = menu->addAction(QStringLiteral("Save Log..."), this, [this] { SaveLog(); });
  saveAction->setEnabled(!empty);
  return menu;
}

void CXRichEditCtrl::contextMenuEvent(QContextMenuEvent* event) {
  QPoint at = event->pos();
  if (event->reason() == QContextMenuEvent::Keyboard) {
    at = kKeyboardMenuPoint;
  } else if (!textCursor().hasSelection()) {
    // As a left click would: the caret moves to the clicked point.
    setTextCursor(cursorForPosition(at));
  }
  const std::unique_ptr<QMenu> menu = CreateContextMenu();
  menu->exec(viewport()->mapToGlobal(at));
}

void CXRichEditCtrl::keyPressEvent(QKeyEvent* event) {
  // Escape stops here, so that no enclosing window takes it for Cancel.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void CXRichEditCtrl::resizeEvent(QResizeEvent* event) {
  // A view at the bottom stays there, so that it keeps following new lines.
  QScrollBar* bar = verticalScrollBar();
  const bool atBottom = bar->value() >= bar->maximum();
  QPlainTextEdit::resizeEvent(event);
  if (atBottom) bar->setValue(bar->maximum());
}

bool CXRichEditCtrl::SaveLog() {
  const QString path = chooseSavePath_(this);
  if (path.isEmpty()) return false;
  // The text's own 16-bit units in little-endian order, without byte-order mark or terminator.
  const QString text = toPlainText();
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
  // The dialog settles the suffix before it asks about replacing, so the name is the one shown.
  QString why;
  const SaveFailure failure = WriteChosenFile(path, bytes, true, why);
  if (failure == SaveFailure::kNone) return true;
  const std::string shownPath = ToStdString(path);
  prompt_.ShowError(FormatText(failure == SaveFailure::kCreate ? "Failed to create log file \"%s\"."
                                                               : "Failed to write log file \"%s\".",
                               shownPath.c_str()));
  return false;
}

}  // namespace calyra
