// The memory sheet's "General" page: read/write mix, data pattern, block size, bandwidth.
#include "gui/CPpgMEMOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <iterator>

#include "gui/GuiText.h"
#include "gui/IntegerEdit.h"
#include "orchestration/TestConfiguration.h"

namespace calyra {

namespace {
// The memory workloads always step through their blocks in cache lines.
constexpr int32_t kMemoryStride = 64;
// The last block-size entry is the user-specified one, and only that index enables the user block
// size edit.
constexpr int kUserSpecifiedEntry = static_cast<int>(std::size(kBlockSizes)) - 1;
// The bandwidth interval runs from 0 to 99999, and the user block size from 1 to 130000 MB.
constexpr int kIntervalChars = 5;
constexpr int kIntervalMax = 99999;
constexpr int kUserBlockChars = 6;
constexpr int kUserBlockMin = 1;
constexpr int kUserBlockMax = 130000;

}  // namespace

// The constructor only builds and lays out the widgets. The lists are filled and the values loaded
// later, in OnInitDialog.
CPpgMEMOptions::CPpgMEMOptions(TestConfiguration& config, Prompt& prompt, QWidget* parent)
    : ConfigPage(parent),
      config_(config),
      prompt_(prompt),
      basicTest_(new QRadioButton(QStringLiteral("Memory basic test"))),
      extendedTest_(new QRadioButton(QStringLiteral("Memory extended test"))),
      readWriteList_(new QComboBox),
      dataPatternList_(new QComboBox),
      blockSizeList_(new QComboBox),
      userBlockSize_(new IntegerEdit(kUserBlockChars, kUserBlockMin, kUserBlockMax)),
      bandwidthDisplay_(new QCheckBox(QStringLiteral("Enable memory bandwidth display"))),
      bandwidthInterval_(new IntegerEdit(kIntervalChars, 0, kIntervalMax)) {
  for (QComboBox* list : {readWriteList_, dataPatternList_, blockSizeList_}) {
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  }
  // The button group makes the basic and extended choices exclude each other.
  auto* testGroup = new QButtonGroup(this);
  testGroup->addButton(basicTest_);
  testGroup->addButton(extendedTest_);

  auto* group = new QGroupBox(QStringLiteral("Memory Test Options"));
  auto* grid = new QGridLayout(group);
  grid->addWidget(basicTest_, 0, 0, 1, 3);
  grid->addWidget(extendedTest_, 1, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Read/Write ratio:")), 2, 0);
  grid->addWidget(readWriteList_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Data pattern:")), 3, 0);
  grid->addWidget(dataPatternList_, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Memory block size:")), 4, 0);
  grid->addWidget(blockSizeList_, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("per thread")), 4, 2);
  grid->addWidget(new QLabel(QStringLiteral("User block size:")), 5, 0);
  grid->addWidget(userBlockSize_, 5, 1);
  grid->addWidget(new QLabel(QStringLiteral("MB")), 5, 2);
  grid->addWidget(bandwidthDisplay_, 6, 0, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("B/W update interval:")), 7, 0);
  grid->addWidget(bandwidthInterval_, 7, 1);
  grid->setColumnStretch(3, 1);
  auto* hint =
      new QLabel(QStringLiteral("Hint: Enabling memory bandwidth display will stress "
                                "system in proportion to the number of cores selected."));
  hint->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(hint);
  layout->addStretch();

  // Radio buttons use clicked, so the setChecked calls in OnInitDialog and in the revert inside
  // OnTestChosen do not run it again.
  connect(basicTest_, &QRadioButton::clicked, this, &CPpgMEMOptions::OnTestChosen);
  connect(extendedTest_, &QRadioButton::clicked, this, &CPpgMEMOptions::OnTestChosen);
  connect(bandwidthDisplay_, &QCheckBox::clicked, this, &CPpgMEMOptions::EnableBandwidthInterval);
  // currentIndexChanged also fires on programmatic changes, including the first addItem in
  // OnInitDialog, which moves the empty list to index 0.
  connect(blockSizeList_, &QComboBox::currentIndexChanged, this,
          &CPpgMEMOptions::EnableUserBlockSize);
}

void CPpgMEMOptions::OnInitDialog() {
  // extendedChosen_ holds the last accepted test choice, so OnTestChosen can check it again when
  // validation fails.
  extendedChosen_ = config_.memExtendedTest != 0;
  (extendedChosen_ ? extendedTest_ : basicTest_)->setChecked(true);
  bandwidthInterval_->SetValue(config_.memBandwidthInterval);
  userBlockSize_->SetValue(config_.memUserBlockSizeMB);
  for (const char* entry : kReadWriteRatios) readWriteList_->addItem(ToQString(entry));
  // The read/write ratio and block size go through helpers that map the configuration to a list
  // index. The data pattern is used as an index directly.
  readWriteList_->setCurrentIndex(ReadWriteRatioEntry(config_));
  for (const char* entry : kDataPatterns) dataPatternList_->addItem(ToQString(entry));
  dataPatternList_->setCurrentIndex(config_.memDataPattern);
  for (const char* entry : kBlockSizes) blockSizeList_->addItem(ToQString(entry));
  blockSizeList_->setCurrentIndex(BlockSizeEntry(config_));
  bandwidthDisplay_->setChecked(config_.memBandwidthDisplay != 0);
  // These two calls run after the boxes and lists hold their loaded values, because each enable
  // depends on one of them.
  EnableBandwidthInterval();
  EnableUserBlockSize();
}

void CPpgMEMOptions::OnTestChosen() {
  if (!Validate(prompt_)) {
    // The choice waits until the fields it may disable hold acceptable values.
    (extendedChosen_ ? extendedTest_ : basicTest_)->setChecked(true);
    return;
  }
  extendedChosen_ = extendedTest_->isChecked();
  // The extended test disables the ratio, block size and bandwidth controls. The basic test
  // re-enables them and then lets each dependent edit follow its own switch.
  readWriteList_->setEnabled(!extendedChosen_);
  blockSizeList_->setEnabled(!extendedChosen_);
  bandwidthDisplay_->setEnabled(!extendedChosen_);
  if (extendedChosen_) {
    bandwidthInterval_->setEnabled(false);
    userBlockSize_->setEnabled(false);
  } else {
    EnableBandwidthInterval();
    EnableUserBlockSize();
  }
}

void CPpgMEMOptions::EnableUserBlockSize() {
  // An index of -1 from an empty list also leaves the edit disabled.
  userBlockSize_->setEnabled(blockSizeList_->currentIndex() == kUserSpecifiedEntry);
}

void CPpgMEMOptions::EnableBandwidthInterval() {
  bandwidthInterval_->setEnabled(bandwidthDisplay_->isChecked());
}

bool CPpgMEMOptions::Validate(Prompt& prompt) {
  return ValidateIntegerEdits({userBlockSize_, bandwidthInterval_}, prompt);
}

void CPpgMEMOptions::OnOK() {
  // Every field is written whether its control is enabled or not, so disabled controls are stored
  // as they show.
  ApplyReadWriteRatio(config_, readWriteList_->currentIndex());
  config_.memExtendedTest = extendedTest_->isChecked() ? 1 : 0;
  config_.memDataPattern = dataPatternList_->currentIndex();
  // The stride has no control on the page and is set to 64 on every OK.
  config_.memStride = kMemoryStride;
  // The user's size first: "User Specified" stores it as the block size too.
  config_.memUserBlockSizeMB = userBlockSize_->Value();
  ApplyBlockSize(config_, blockSizeList_->currentIndex());
  config_.memBandwidthDisplay = bandwidthDisplay_->isChecked() ? 1 : 0;
  config_.memBandwidthInterval = bandwidthInterval_->Value();
}

}  // namespace calyra
