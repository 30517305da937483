// The Activity Window, a separate window that shows the message log.
#pragma once

#include <QWidget>

namespace calyra {

class ActivityLog;
class CXRichEditCtrl;
class Prompt;

// The Activity Window: a separate window showing the message log. It starts hidden with its
// saved geometry, hides when closed, and saves its placement when destroyed.
class CCLYLog final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize kDefaultSize{400, 190};

  CCLYLog(ActivityLog& log, Prompt& prompt, QWidget* parent = nullptr);
  ~CCLYLog() override;

  CXRichEditCtrl& Control() { return *control_; }
  // Shown, not minimised, and not wholly covered by another window.
  bool InFront() const;
  // Shows the window restored and above the others, ready for the keyboard.
  void BringToFront();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  CXRichEditCtrl* control_;
  // Whether the window has a position of its own (restored or shown) worth saving.
  bool placed_ = false;
};

}  // namespace calyra
