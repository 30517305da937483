// The log settings dialog: folder with a browse button, time and record limits.
#include "gui/CLogSettings.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "gui/FileDialogs.h"
#include "gui/IntegerEdit.h"

namespace calyra {

namespace {
// Each character count fits the digits of its maximum: 6 digits hold 999999 seconds and 8 digits
// hold 99999999 records.
constexpr int kStopAfterChars = 6;
constexpr int kStopAfterMax = 999999;
constexpr int kMaxRecordsChars = 8;
constexpr int kMaxRecordsMax = 99999999;
// Room for a typical log folder without scrolling.
constexpr int kPathChars = 48;

// The modal dialog shows folders only and starts at the current text. Cancel gives an empty
// string, which OnBrowse ignores.
QString ChooseFolderWithDialog(QWidget* parent, const QString& current) {
  QFileDialog dialog(parent, QStringLiteral("Select Log Folder"), current);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  ListWithoutOpening(dialog);
  if (dialog.exec() != QDialog::Accepted) return QString();
  // If nothing was selected, value(0) gives an empty string instead of reading past the list.
  return dialog.selectedFiles().value(0);
}
}  // namespace

// chooseFolder starts as the dialog-based chooser. Because it is a public member, another function
// can replace it before Browse is used.
CLogSettings::CLogSettings(QString logPath, int stopAfterSeconds, int maxRecords, Prompt& prompt,
                           QWidget* parent)
    : QDialog(parent),
      logPath(std::move(logPath)),
      stopAfterSeconds(stopAfterSeconds),
      maxRecords(maxRecords),
      chooseFolder(ChooseFolderWithDialog),
      prompt_(prompt),
      logPathEdit_(new QLineEdit),
      stopAfterEdit_(new IntegerEdit(kStopAfterChars, 0, kStopAfterMax)),
      maxRecordsEdit_(new IntegerEdit(kMaxRecordsChars, 1, kMaxRecordsMax)) {
  setObjectName(QStringLiteral("CLogSettings"));
  setWindowTitle(QStringLiteral("CLY Log Settings"));
  logPathEdit_->setMinimumWidth(logPathEdit_->fontMetrics().averageCharWidth() * kPathChars);
  // The browse button is a trailing icon action inside the path edit, and its trigger runs
  // OnBrowse.
  browseAction_ = logPathEdit_->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                          QLineEdit::TrailingPosition);
  browseAction_->setToolTip(QStringLiteral("Browse"));

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Log Path:")), 0, 0);
  grid->addWidget(logPathEdit_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Stop logging after:")), 1, 0);
  grid->addWidget(stopAfterEdit_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("seconds (0= Log until manually stopped)")), 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Max. records:")), 2, 0);
  grid->addWidget(maxRecordsEdit_, 2, 1);
  grid->setColumnStretch(2, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);

  // The members only seed the edits here. They change again only when OK passes validation.
  logPathEdit_->setText(this->logPath);
  stopAfterEdit_->SetValue(this->stopAfterSeconds);
  maxRecordsEdit_->SetValue(this->maxRecords);

  connect(browseAction_, &QAction::triggered, this, &CLogSettings::OnBrowse);
  connect(buttons, &QDialogButtonBox::accepted, this, &CLogSettings::OnOkPressed);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CLogSettings::OnBrowse() {
  const QString folder = chooseFolder(this, logPathEdit_->text());
  if (!folder.isEmpty()) logPathEdit_->setText(folder);
}

void CLogSettings::OnOkPressed() {
  // If either value fails validation, nothing is stored, the members keep their old values and the
  // dialog stays open.
  if (!ValidateIntegerEdits({stopAfterEdit_, maxRecordsEdit_}, prompt_)) return;
  stopAfterSeconds = stopAfterEdit_->Value();
  maxRecords = maxRecordsEdit_->Value();
  logPath = logPathEdit_->text();
  accept();
}

}  // namespace calyra
