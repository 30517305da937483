// "CLY Log Settings": the data log's folder, time limit and record limit.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QAction;

namespace calyra {

class IntegerEdit;
class Prompt;

// "CLY Log Settings": the data log's folder, time limit and record limit. The caller reads the
// three members back after OK.
class CLogSettings final : public QDialog {
  Q_OBJECT

 public:
  CLogSettings(QString logPath, int stopAfterSeconds, int maxRecords, Prompt& prompt,
               QWidget* parent = nullptr);

  QLineEdit* LogPathEdit() const { return logPathEdit_; }
  QAction* BrowseAction() const { return browseAction_; }
  IntegerEdit* StopAfterEdit() const { return stopAfterEdit_; }
  IntegerEdit* MaxRecordsEdit() const { return maxRecordsEdit_; }

  QString logPath;
  int stopAfterSeconds;
  int maxRecords;
  // Asks for a folder, starting at the current one; an empty answer keeps the edit as it is.
  std::function<QString(QWidget* parent, const QString& current)> chooseFolder;

 private:
  void OnBrowse();
  void OnOkPressed();

  Prompt& prompt_;
  QLineEdit* logPathEdit_;
  QAction* browseAction_;
  IntegerEdit* stopAfterEdit_;
  IntegerEdit* maxRecordsEdit_;
};

}  // namespace calyra
