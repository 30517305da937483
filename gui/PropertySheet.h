// A modal dialog of tabbed configuration pages with OK and Cancel.
#pragma once

#include <QDialog>
#include <QWidget>
#include <vector>

class QTabWidget;

namespace calyra {

class Prompt;

// One page of a property sheet. Its controls are set up when the user first opens it; a page the
// user never opened writes nothing.
class ConfigPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  bool Opened() const { return opened_; }
  // Sets the controls up the first time.
  void Open();
  // Checks the page's fields before it is left or its values are written.
  virtual bool Validate(Prompt& prompt);
  // Writes the page's values; only called after Validate passed.
  virtual void OnOK() = 0;

 protected:
  virtual void OnInitDialog() = 0;

 private:
  bool opened_ = false;
};

// A modal dialog with one tab per page and OK and Cancel. OK writes the opened pages in page
// order; Cancel writes nothing. A page whose fields are not valid cannot be left.
class PropertySheet : public QDialog {
  Q_OBJECT

 public:
  QTabWidget* Tabs() const { return tabs_; }
  void setVisible(bool visible) override;

 protected:
  PropertySheet(const QString& caption, Prompt& prompt, QWidget* parent);
  void AddPage(ConfigPage* page, const QString& caption);

 private:
  void OnTabChanged(int index);
  void OnOkPressed();

  Prompt& prompt_;
  QTabWidget* tabs_;
  std::vector<ConfigPage*> pages_;
  int shownTab_ = 0;
};

}  // namespace calyra
