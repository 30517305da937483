// "General", the memory sheet's first page: how the memory workloads work.
#pragma once

#include "gui/PropertySheet.h"

// Forward declarations are enough here, because the class holds only pointers to these widgets.
class QCheckBox;
class QComboBox;
class QRadioButton;

namespace calyra {

class IntegerEdit;
class TestConfiguration;

// "General", the first page of the memory sheet: how the memory workloads work.
class CPpgMEMOptions final : public ConfigPage {
  Q_OBJECT

 public:
  CPpgMEMOptions(TestConfiguration& config, Prompt& prompt, QWidget* parent = nullptr);

  QRadioButton* BasicTest() const { return basicTest_; }
  QRadioButton* ExtendedTest() const { return extendedTest_; }
  QComboBox* ReadWriteList() const { return readWriteList_; }
  QComboBox* DataPatternList() const { return dataPatternList_; }
  QComboBox* BlockSizeList() const { return blockSizeList_; }
  IntegerEdit* UserBlockSize() const { return userBlockSize_; }
  QCheckBox* BandwidthDisplay() const { return bandwidthDisplay_; }
  IntegerEdit* BandwidthInterval() const { return bandwidthInterval_; }

  // Validate checks the user block size and bandwidth interval. OnOK copies every control into the
  // configuration without checking anything itself.
  bool Validate(Prompt& prompt) override;
  void OnOK() override;

 protected:
  // Fills the lists and loads all values from the configuration. Until it runs, the controls show
  // nothing from it.
  void OnInitDialog() override;

 private:
  void OnTestChosen();
  void EnableUserBlockSize();
  void EnableBandwidthInterval();

  // The configuration is held by reference, so OnOK writes straight into the caller's object.
  TestConfiguration& config_;
  Prompt& prompt_;
  // The test choice last accepted, which is restored when validation blocks a switch.
  bool extendedChosen_ = false;
  QRadioButton* basicTest_;
  QRadioButton* extendedTest_;
  QComboBox* readWriteList_;
  QComboBox* dataPatternList_;
  QComboBox* blockSizeList_;
  IntegerEdit* userBlockSize_;
  QCheckBox* bandwidthDisplay_;
  IntegerEdit* bandwidthInterval_;
};

}  // namespace calyra
