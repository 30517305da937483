// The windowed program's message log, fed from any thread and shown in the Activity Window.
#pragma once

#include <QObject>
#include <QPointer>
#include <ctime>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "gui/CXRichEditCtrl.h"
#include "orchestration/LogTarget.h"
#include "orchestration/TextFormat.h"

namespace calyra {

// The windowed program's message log. Any thread may add lines; they are stamped when added,
// queued, and appended on the user-interface thread in one batch per pass of its event loop, so
// lines from different threads never interleave within a line and each thread's lines keep their
// order. Lines added while no control is attached wait for one.
// Construct it on the user-interface thread.
class ActivityLog final : public QObject, public LogTarget {
  Q_OBJECT

 public:
  // The local time; called on the adding thread, so it must be thread-safe.
  using LocalClock = std::function<std::tm()>;

  explicit ActivityLog(LocalClock clock = LocalNow);

  // A line with the local time in front: "YYYYMMDD_hhmmss text".
  void AddLine(std::string_view text, LogColor color = LogColor::kDefault) override;
  // printf-style text with a line break appended, time-stamped like AddLine.
  template <typename... Args>
  void AddFormattedLine(const char* format, Args... args) {
    AddLine(FormatText(format, args...) + "\n");
  }
  // Text as given, without a time stamp.
  void AppendText(std::string_view text, LogColor color = LogColor::kDefault);

  // Shows the waiting lines and everything added later in `control`. User-interface thread only.
  void Attach(CXRichEditCtrl& control);

  static std::tm LocalNow();

 private:
  void Enqueue(QString text, LogColor color);
  void Flush();

  LocalClock clock_;
  QPointer<CXRichEditCtrl> control_;
  std::mutex mutex_;
  std::vector<LogLine> pending_;
  bool flushPosted_ = false;
};

}  // namespace calyra
