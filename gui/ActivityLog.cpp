// The message log: stamping lines, queueing them from any thread, appending them in batches.
#include "gui/ActivityLog.h"

#include <QDateTime>

#include "gui/GuiText.h"

namespace calyra {

ActivityLog::ActivityLog(LocalClock clock) : clock_(std::move(clock)) {}

// QDateTime counts years and months as written, while std::tm counts years from 1900 and months
// from 0, so month 3 becomes tm_mon 2; the weekday, day-of-year and daylight fields stay zero.
std::tm ActivityLog::LocalNow() {
  const QDateTime now = QDateTime::currentDateTime();
  std::tm local{};
  local.tm_year = now.date().year() - 1900;
  local.tm_mon = now.date().month() - 1;
  local.tm_mday = now.date().day();
  local.tm_hour = now.time().hour();
  local.tm_min = now.time().minute();
  local.tm_sec = now.time().second();
  return local;
}

void ActivityLog::AddLine(std::string_view text, LogColor color) {
  const std::tm t = clock_();
  // This reverses those offsets; tm_hour 9, tm_min 5 and tm_sec 7 give "_090507 " after the date,
  // with a space before the text.
  const std::string stamp = FormatText("%04d%02d%02d_%02d%02d%02d ", t.tm_year + 1900, t.tm_mon + 1,
                                       t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  Enqueue(ToQString(stamp) + ToQString(text), color);
}

void ActivityLog::AppendText(std::string_view text, LogColor color) {
  Enqueue(ToQString(text), color);
}

void ActivityLog::Enqueue(QString text, LogColor color) {
  const std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back({std::move(text), color});
  // Only the first line since the last Flush posts one; later lines join the same batch.
  if (flushPosted_) return;
  flushPosted_ = true;
  QMetaObject::invokeMethod(this, &ActivityLog::Flush, Qt::QueuedConnection);
}

void ActivityLog::Attach(CXRichEditCtrl& control) {
  control_ = &control;
  Flush();
}

void ActivityLog::Flush() {
  std::vector<LogLine> lines;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    flushPosted_ = false;
    // Without a control, the lines stay queued, and the cleared flag lets the next Enqueue post
    // again.
    if (control_.isNull()) return;
    lines.swap(pending_);
  }
  // Appending outside the lock keeps adding threads from waiting on the control.
  control_->AppendLines(lines);
}

}  // namespace calyra
