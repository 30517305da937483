// "Edit Run Time": how long a windowed test runs, or that it runs until stopped.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace calyra {

class Prompt;
class TestConfiguration;

// "Edit Run Time": how long a windowed test runs, or that it runs until stopped.
class CEditRunTimeDlg final : public QDialog {
  Q_OBJECT

 public:
  CEditRunTimeDlg(TestConfiguration& config, Prompt& prompt, QWidget* parent = nullptr);

  QComboBox* DaysList() const { return daysList_; }
  QComboBox* HoursList() const { return hoursList_; }
  QComboBox* MinutesList() const { return minutesList_; }
  QCheckBox* LoopBox() const { return loopBox_; }
  QLineEdit* Total() const { return total_; }

  int days;
  int hours;
  int minutes;
  int loop;

 private:
  void ShowTotal();
  void OnLoopClicked();
  void OnOkPressed();

  TestConfiguration& config_;
  QComboBox* daysList_;
  QComboBox* hoursList_;
  QComboBox* minutesList_;
  QLineEdit* total_;
  QCheckBox* loopBox_;
};

}  // namespace calyra
