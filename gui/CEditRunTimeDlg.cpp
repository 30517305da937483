// The run-time dialog's day, hour, minute and second lists, loop switch and total.
#include "gui/CEditRunTimeDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "orchestration/TestConfiguration.h"

namespace calyra {

namespace {
// Each list holds the counts 0 up to its maximum, so a list index equals the count it shows and
// can be stored as days, hours or minutes directly.
constexpr int kMaxDays = 30;
constexpr int kMaxHours = 23;
constexpr int kMaxMinutes = 59;

// "<n> <unit>" for n = 0 to last, showing selected.
QComboBox* NewCountList(const QString& unit, int last, int selected) {
  auto* list = new QComboBox;
  for (int n = 0; n <= last; ++n) list->addItem(QStringLiteral("%1 %2").arg(n).arg(unit));
  list->setCurrentIndex(selected);
  return list;
}
}  // namespace

// The public members start as copies of the configuration, and only OnOkPressed writes them back,
// so Cancel leaves the configuration unchanged.
CEditRunTimeDlg::CEditRunTimeDlg(TestConfiguration& config, Prompt& /*prompt*/, QWidget* parent)
    : QDialog(parent),
      days(config.runDays),
      hours(config.runHours),
      minutes(config.runMinutes),
      loop(config.loopUntilStopped),
      config_(config),
      daysList_(NewCountList(QStringLiteral("Days"), kMaxDays, days)),
      hoursList_(NewCountList(QStringLiteral("Hours"), kMaxHours, hours)),
      minutesList_(NewCountList(QStringLiteral("Minutes"), kMaxMinutes, minutes)),
      total_(new QLineEdit),
      loopBox_(new QCheckBox(QStringLiteral("Loop until manually stopped"))) {
  setObjectName(QStringLiteral("CEditRunTimeDlg"));
  setWindowTitle(QStringLiteral("Edit Run Time"));
  total_->setReadOnly(true);
  // The field is wide enough for the longest total the lists allow, plus two average characters of
  // room.
  total_->setMinimumWidth(
      total_->fontMetrics().horizontalAdvance(QStringLiteral("30 Days : 23 Hours : 59 Minutes")) +
      2 * total_->fontMetrics().averageCharWidth());

  auto* lists = new QHBoxLayout;
  lists->addWidget(daysList_);
  lists->addWidget(hoursList_);
  lists->addWidget(minutesList_);
  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(new QLabel(QStringLiteral("Total running time:")));
  totalRow->addWidget(total_, 1);
  auto* group = new QGroupBox(QStringLiteral("Run Time Options"));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(new QLabel(QStringLiteral("Select Days/Hours/Mintues to run the test")));
  groupLayout->addLayout(lists);
  groupLayout->addLayout(totalRow);
  groupLayout->addWidget(loopBox_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);

  // The box is first set from the stored loop flag. ShowTotal then sets it from the counts alone,
  // checked only when all three are zero. OnLoopClicked then applies whatever state is left.
  loopBox_->setChecked(loop != 0);
  ShowTotal();
  OnLoopClicked();

  // Picking a count updates its member and the total. ShowTotal also unchecks the loop box unless
  // all counts are zero, so choosing 0 days, 0 hours and 0 minutes checks the box.
  connect(daysList_, &QComboBox::currentIndexChanged, this, [this](int index) {
    days = index;
    ShowTotal();
  });
  connect(hoursList_, &QComboBox::currentIndexChanged, this, [this](int index) {
    hours = index;
    ShowTotal();
  });
  connect(minutesList_, &QComboBox::currentIndexChanged, this, [this](int index) {
    minutes = index;
    ShowTotal();
  });
  // The clicked signal fires only on user clicks and not on setChecked, so the box changes made in
  // ShowTotal do not zero the counts.
  connect(loopBox_, &QCheckBox::clicked, this, &CEditRunTimeDlg::OnLoopClicked);
  connect(buttons, &QDialogButtonBox::accepted, this, &CEditRunTimeDlg::OnOkPressed);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CEditRunTimeDlg::ShowTotal() {
  total_->setText(
      QStringLiteral("%1 Days : %2 Hours : %3 Minutes").arg(days).arg(hours).arg(minutes));
  loopBox_->setChecked(days == 0 && hours == 0 && minutes == 0);
}

void CEditRunTimeDlg::OnLoopClicked() {
  if (loopBox_->isChecked()) {
    // The lists keep their selections while the counts are zeroed, which is how unchecking the box
    // can restore the counts from them.
    days = hours = minutes = 0;
    total_->setText(QStringLiteral("Loop Forever"));
    loop = 1;
  } else {
    days = daysList_->currentIndex();
    hours = hoursList_->currentIndex();
    minutes = minutesList_->currentIndex();
    loop = 0;
    ShowTotal();
  }
}

void CEditRunTimeDlg::OnOkPressed() {
  // The box decides the stored flag rather than the member, because ShowTotal can change the box
  // without going through OnLoopClicked.
  loop = loopBox_->isChecked() ? 1 : 0;
  config_.runDays = days;
  config_.runHours = hours;
  config_.runMinutes = minutes;
  config_.loopUntilStopped = loop;
  accept();
}

}  // namespace calyra
