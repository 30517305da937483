// The maximum-power timing dialog: pre-spike, post-spike and idle times and their switches.
#include "gui/CPmaxConfigDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "gui/IntegerEdit.h"
#include "orchestration/TestConfiguration.h"

namespace calyra {

namespace {
// Pre-spike time runs from 1 to 15000 ms, matching the "Max. 15 sec" label, and five characters
// fit 15000.
constexpr int kPreSpikeChars = 5;
constexpr int kPreSpikeMinMs = 1;
constexpr int kPreSpikeMaxMs = 15000;
// Post-spike time runs from 0 to 30000 ms. Idle time is counted in seconds, from 0 to 1000.
constexpr int kPostSpikeChars = 6;
constexpr int kPostSpikeMaxMs = 30000;
constexpr int kIdleChars = 6;
constexpr int kIdleMaxSec = 1000;
}  // namespace

// Edits and boxes are filled from the configuration here. The configuration is written only in
// OnOkPressed, so Cancel changes nothing.
CPmaxConfigDlg::CPmaxConfigDlg(TestConfiguration& config, Prompt& prompt, QWidget* parent)
    : QDialog(parent),
      config_(config),
      prompt_(prompt),
      preSpikeTime_(new IntegerEdit(kPreSpikeChars, kPreSpikeMinMs, kPreSpikeMaxMs)),
      postSpikeTime_(new IntegerEdit(kPostSpikeChars, 0, kPostSpikeMaxMs)),
      idleTime_(new IntegerEdit(kIdleChars, 0, kIdleMaxSec)),
      randomizeBox_(new QCheckBox(QStringLiteral("Randomize post spike run time"))),
      synchronizeBox_(new QCheckBox(QStringLiteral("Synchronize after post spike run"))),
      pvpBox_(new QCheckBox(QStringLiteral("Enable PVP content"))) {
  setObjectName(QStringLiteral("CPmaxConfigDlg"));
  setWindowTitle(QStringLiteral("Edit PMAX Test Configuration"));

  auto* group = new QGroupBox(QStringLiteral("PMAX Options"));
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QStringLiteral("Enter PMAX pre spike sync time (msec)")), 0, 0, 1, 2);
  grid->addWidget(preSpikeTime_, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Max. 15 sec")), 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Enter PMAX post spike sync time (msec)")), 2, 0, 1, 2);
  grid->addWidget(postSpikeTime_, 3, 0);
  grid->addWidget(new QLabel(QStringLiteral("Max. 30 sec")), 3, 1);
  grid->addWidget(randomizeBox_, 4, 0, 1, 2);
  grid->addWidget(synchronizeBox_, 5, 0, 1, 2);
  grid->addWidget(pvpBox_, 6, 0, 1, 2);
  auto* idleRow = new QHBoxLayout;
  idleRow->addWidget(new QLabel(QStringLiteral("Idle time (sec):")));
  idleRow->addWidget(idleTime_);
  idleRow->addStretch();
  grid->addLayout(idleRow, 7, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);

  synchronizeBox_->setChecked(config_.pmaxSyncAfterPostRun != 0);
  // The content choice is fixed for this product; the box only shows it.
  pvpBox_->setChecked(config_.pmaxPvpContent != 0);
  pvpBox_->setEnabled(false);
  preSpikeTime_->SetValue(config_.pmaxPreSyncMs);
  postSpikeTime_->SetValue(config_.pmaxPostRunMs);
  idleTime_->SetValue(config_.pmaxIdleSec);
  // The randomize box must be set before ApplyRandomize, which reads it to enable or disable the
  // post-spike edit.
  randomizeBox_->setChecked(config_.pmaxRandomPostRun != 0);
  ApplyRandomize();

  // The clicked signal is not emitted by setChecked, so only user clicks run ApplyRandomize after
  // construction.
  connect(randomizeBox_, &QCheckBox::clicked, this, &CPmaxConfigDlg::ApplyRandomize);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPmaxConfigDlg::OnOkPressed);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CPmaxConfigDlg::ApplyRandomize() {
  // A randomised post-spike time has no fixed value to edit.
  postSpikeTime_->setEnabled(!randomizeBox_->isChecked());
}

void CPmaxConfigDlg::OnOkPressed() {
  // If validation fails, nothing is written to the configuration and the dialog stays open.
  if (!ValidateIntegerEdits({preSpikeTime_, postSpikeTime_, idleTime_}, prompt_)) return;
  config_.pmaxPreSyncMs = preSpikeTime_->Value();
  // The fixed post-spike value is stored even while randomizing is on, so it is still there when
  // randomizing is turned off.
  config_.pmaxPostRunMs = postSpikeTime_->Value();
  config_.pmaxIdleSec = idleTime_->Value();
  config_.pmaxRandomPostRun = randomizeBox_->isChecked() ? 1 : 0;
  config_.pmaxSyncAfterPostRun = synchronizeBox_->isChecked() ? 1 : 0;
  // The disabled PVP box writes back the state it was loaded with, normalised to 0 or 1, so a
  // stored 5 comes back as 1.
  config_.pmaxPvpContent = pvpBox_->isChecked() ? 1 : 0;
  accept();
}

}  // namespace calyra
