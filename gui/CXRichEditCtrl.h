// The Activity Window's read-only text control and the message lines it takes.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "orchestration/LogTarget.h"

class QMenu;

namespace calyra {

class Prompt;

// One message line on its way to the Activity Window.
struct LogLine {
  QString text;
  LogColor color = LogColor::kDefault;
};

// The Activity Window's read-only text: coloured appends that follow the end while the user looks
// at it, trimming of the oldest lines, and a context menu to copy or save the text.
// Used on the user-interface thread only; ActivityLog hands lines over from other threads.
class CXRichEditCtrl final : public QPlainTextEdit {
  Q_OBJECT

 public:
  // A long stress run writes a few lines per workload and second; 100,000 lines keep hours of
  // messages while the document stays small enough to scroll and save without delay.
  static constexpr int kLineLimit = 100000;
  // The first lines say what the run is: the program's version, the test started and each
  // workload's own configuration line, a few hundred lines even on the largest server. They stay
  // for the whole run; the lines after them make room for new ones, and one line in their place
  // says how many were removed.
  static constexpr int kKeptFirstLines = 2000;
  // The view follows appended text while it is at most this far from the bottom.
  static constexpr int kFollowDistancePixels = 20;

  // Asks for the file "Save Log..." writes to; an empty name cancels.
  using SaveChooser = std::function<QString(QWidget* parent)>;

  explicit CXRichEditCtrl(Prompt& prompt, QWidget* parent = nullptr);

  void AppendText(const QString& text, LogColor color = LogColor::kDefault);
  // Appends the lines in order as one edit, with one decision to follow the end.
  void AppendLines(const std::vector<LogLine>& lines);
  // Keeps at most `lines` whole lines: the first `keptFirstLines`, a line that counts the lines
  // removed after them, and the latest ones. `lines` grows to leave room for one latest line.
  void SetLineLimit(int lines, int keptFirstLines);

  // The "Save Log..." action: writes the whole text as UTF-16LE; false when cancelled or failed.
  bool SaveLog();
  void SetSaveChooser(SaveChooser chooser) { chooseSavePath_ = std::move(chooser); }

  // The context menu with its items enabled for the current text and selection.
  std::unique_ptr<QMenu> CreateContextMenu();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool IsNearBottom() const;
  // Removes the oldest lines after the first ones until the limit holds; returns by how many
  // lines the text after the first ones moved up.
  int TrimAfterTheFirstLines();
  QString RemovedLinesText() const;

  Prompt& prompt_;
  SaveChooser chooseSavePath_;
  int lineLimit_ = kLineLimit;
  int keptFirstLines_ = kKeptFirstLines;
  qint64 removedLines_ = 0;
};

}  // namespace calyra
