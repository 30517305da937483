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
  // The view follows appended text while it is at most this far from the bottom.
  static constexpr int kFollowDistancePixels = 20;

  // Asks for the file "Save Log..." writes to; an empty name cancels.
  using SaveChooser = std::function<QString(QWidget* parent)>;

  explicit CXRichEditCtrl(Prompt& prompt, QWidget* parent = nullptr);

  void AppendText(const QString& text, LogColor color = LogColor::kDefault);
  // Appends the lines in order as one edit, with one decision to follow the end.
  void AppendLines(const std::vector<LogLine>& lines);
  // Keeps the last `lines` whole lines, dropping older ones as new ones arrive.
  void SetLineLimit(int lines);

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

  Prompt& prompt_;
  SaveChooser chooseSavePath_;
};

}  // namespace calyra
