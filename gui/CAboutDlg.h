// The About box.
#pragma once

#include <QDialog>

namespace calyra {

// The About box: picture, product and version, platform, release date and three fixed lines.
class CAboutDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace calyra
