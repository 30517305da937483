#pragma once

#include <QMainWindow>

namespace calyra {

class ProcessTable;
class SystemModel;

// The windowed program's main window.
class CCalyraDlg final : public QMainWindow {
  Q_OBJECT

 public:
  CCalyraDlg(SystemModel& model, ProcessTable& processes, QWidget* parent = nullptr);
};

}  // namespace calyra
