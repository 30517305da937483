// The help window: the page beside the executable, opened at the topic of the focused window.
#include "gui/HelpWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/GuiText.h"

namespace calyra {

namespace {

// This name is looked for beside the executable and under kInstalledHelpFolder.
const QString kHelpFileName = QStringLiteral("Calyra.html");
// Where the package installs it, relative to the executable's folder.
const QString kInstalledHelpFolder = QStringLiteral("/../share/doc/calyra/");
// This object name marks the help dialog among the owner's direct children, so ShowHelp reuses one
// window per owner.
const QString kHelpWindowName = QStringLiteral("CalyraHelp");
constexpr QSize kHelpWindowSize{640, 560};

// The first window class up the parent chain that has a help topic of its own.
QString TopicAround(QWidget* widget) {
  // Walks from the widget up through its parents. A widget counts only if it is a window whose
  // object name starts with 'C'. If none matches, the empty result makes ShowHelp open the first
  // page.
  for (; widget; widget = widget->parentWidget()) {
    const QString name = widget->objectName();
    if (widget->isWindow() && name.startsWith('C')) return name;
  }
  return QString();
}

class HelpKeyFilter final : public QObject {
 public:
  // The filter is a child of the main window, so it is deleted with it.
  HelpKeyFilter(QWidget& mainWindow) : QObject(&mainWindow), mainWindow_(mainWindow) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every event except an F1 key press passes on unchanged. F1 is consumed by returning true, so
    // the focused widget never receives it.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) {
      return QObject::eventFilter(watched, event);
    }
    // An open modal dialog comes first, so the help window belongs to it and is usable above it.
    // Next comes the focus widget, then the main window when nothing has focus.
    QWidget* around = QApplication::activeModalWidget();
    if (!around) around = QApplication::focusWidget();
    if (!around) around = &mainWindow_;
    ShowHelp(around->window(), TopicAround(around));
    return true;
  }

 private:
  QWidget& mainWindow_;
};

}  // namespace

QString HelpFilePathFrom(const QString& programFolder) {
  const QString beside = programFolder + '/' + kHelpFileName;
  const QString installed = InstalledHelpFilePathFrom(programFolder);
  // The copy beside the program wins whenever it exists. If neither copy exists, the path beside
  // the program is returned, so the missing-file message names that path first.
  return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : installed;
}

QString InstalledHelpFilePathFrom(const QString& programFolder) {
  return QDir::cleanPath(programFolder + kInstalledHelpFolder + kHelpFileName);
}

QString HelpFilePath() { return HelpFilePathFrom(QApplication::applicationDirPath()); }

void ShowHelp(QWidget* owner, const QString& topic) {
  const QString path = HelpFilePath();
  if (!QFileInfo::exists(path)) {
    QMessageBox::critical(
        owner, kApplicationName,
        QStringLiteral("The help file \"%1\" is missing.\nIt is looked for "
                       "beside calyra and then at \"%2\".")
            .arg(path, InstalledHelpFilePathFrom(QApplication::applicationDirPath())));
    return;
  }
  // Only a direct child with kHelpWindowName is reused. A second F1 in the same window therefore
  // changes the page of the existing help window rather than opening another.
  auto* window = owner->findChild<QDialog*>(kHelpWindowName, Qt::FindDirectChildrenOnly);
  QTextBrowser* browser = nullptr;
  if (window) {
    browser = window->findChild<QTextBrowser*>();
  } else {
    window = new QDialog(owner);
    window->setObjectName(kHelpWindowName);
    window->setWindowTitle(QStringLiteral("Calyra Help"));
    // Non-modal, so the user can keep working in the owner while the help is open.
    window->setModal(false);
    browser = new QTextBrowser(window);
    // Links that leave the help page open outside the help window, so the page is not replaced.
    browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    window->resize(kHelpWindowSize);
  }
  QUrl url = QUrl::fromLocalFile(path);
  if (!topic.isEmpty()) url.setFragment(topic);
  browser->setSource(url);
  if (!topic.isEmpty()) browser->scrollToAnchor(topic);
  // Showing, raising and activating bring a reused window, which may be hidden or covered, to the
  // front with the keyboard focus.
  window->show();
  window->raise();
  window->activateWindow();
}

void InstallHelpKey(QWidget& mainWindow) {
  // A filter on the application instance sees key presses meant for every widget before they
  // arrive, so F1 works in any window.
  QApplication::instance()->installEventFilter(new HelpKeyFilter(mainWindow));
}

}  // namespace calyra
