// "Edit PMAX Test Configuration": the timing of the maximum-power test.
#pragma once

#include <QDialog>

class QCheckBox;

namespace calyra {

class IntegerEdit;
class Prompt;
class TestConfiguration;

// "Edit PMAX Test Configuration": the timing of the maximum-power test.
class CPmaxConfigDlg final : public QDialog {
  Q_OBJECT

 public:
  CPmaxConfigDlg(TestConfiguration& config, Prompt& prompt, QWidget* parent = nullptr);

  IntegerEdit* PreSpikeTime() const { return preSpikeTime_; }
  IntegerEdit* PostSpikeTime() const { return postSpikeTime_; }
  IntegerEdit* IdleTime() const { return idleTime_; }
  QCheckBox* RandomizeBox() const { return randomizeBox_; }
  QCheckBox* SynchronizeBox() const { return synchronizeBox_; }
  QCheckBox* PvpBox() const { return pvpBox_; }

 private:
  void ApplyRandomize();
  void OnOkPressed();

  TestConfiguration& config_;
  Prompt& prompt_;
  IntegerEdit* preSpikeTime_;
  IntegerEdit* postSpikeTime_;
  IntegerEdit* idleTime_;
  QCheckBox* randomizeBox_;
  QCheckBox* synchronizeBox_;
  QCheckBox* pvpBox_;
};

}  // namespace calyra
