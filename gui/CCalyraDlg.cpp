// The main window: menus, tabs, test controls, status bar, snapshot and close.
#include "gui/CCalyraDlg.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "gui/ActivityLog.h"
#include "gui/CAboutDlg.h"
#include "gui/CCLYLog.h"
#include "gui/CEditCPUConfigPS.h"
#include "gui/CEditMEMConfigPS.h"
#include "gui/CEditRunTimeDlg.h"
#include "gui/CLogSettings.h"
#include "gui/CPmaxConfigDlg.h"
#include "gui/FileDialogs.h"
#include "gui/GuiText.h"
#include "gui/HelpWindow.h"
#include "gui/SavedFile.h"
#include "gui/WindowPlacement.h"
#include "hardware/PackageSampler.h"
#include "orchestration/SystemModel.h"
#include "orchestration/TestConfiguration.h"
#include "platform/Prompt.h"
#include "views/datalog/CDataLogDlg.h"
#include "views/graph/CGraphDlg.h"
#include "views/monitor/CMonitorDlg.h"
#include "views/summary/CHWInfoDlg.h"

namespace calyra {

namespace {

// This is testTimer_'s interval; each timeout posts one OnTimer step to the test sequence.
constexpr int kTestClockMs = 1000;
constexpr int kStatusPaneMinimumWidth = 100;
constexpr int kBusyIndicatorWidth = 120;
// Wide enough for every column of the Monitor at the default font.
constexpr QSize kDefaultSize{1100, 700};
// The snapshot dialog offers this default name; SaveSnapshot adds kSnapshotSuffix when the chosen
// name has none.
const QString kSnapshotName = QStringLiteral("CLY-snapshot");
const QString kSnapshotSuffix = QStringLiteral("bmp");
// Time for the window manager to take a closed menu off the screen before the picture is taken.
constexpr int kSnapshotSettleMs = 150;
// Stops a running test in one press; the same key opens Tools while no test runs.
const QKeySequence kStopTestKey(Qt::ALT | Qt::Key_T);

// A list position is the cpu_test number minus one: the default selects position kTdp - 1, and the
// CPU configuration sheet gets currentIndex() + 1.
constexpr const char* kCpuTestItems[] = {"TDP", "Core Power Level", "Core AVX", "PMAX", "PMAX.App"};
constexpr const char* kMemTestItems[] = {"Read Only", "Write Only", "Read/Write"};
// This is the position of "Read/Write" in kMemTestItems.
constexpr int kDefaultMemTestPosition = 2;

// The Monitor page's index follows the order BuildTabs adds the pages: Summary 0, Monitor 1, Graph
// 2, Data Log 3.
constexpr int kMonitorTab = 1;

// Copies an item that ProcessorSwitches::UpdateItems worked out onto its menu action.
void ApplySwitchItem(QAction* action, const SwitchItem& item) {
  action->setText(QString::fromStdString(item.text));
  action->setChecked(item.checked);
  action->setEnabled(item.enabled);
}

// Takes any range of C strings and adds them in order, so a list position matches its array
// position.
QComboBox* ListOf(const auto& items, QWidget* parent) {
  auto* list = new QComboBox(parent);
  for (const char* item : items) list->addItem(QString::fromUtf8(item));
  return list;
}

// The whole window with its frame, as the screen shows it; the window's own drawing where the
// screen cannot be read.
QImage WindowImage(QWidget& window) {
  // grabWindow with window id 0 reads the screen itself over the frame rectangle, so the title bar
  // and border come out too; a null result falls back to grab(), which draws only the widget
  // without its frame.
  if (QScreen* screen = window.screen()) {
    const QRect frame = window.frameGeometry();
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.isNull()) return shot.toImage();
  }
  return window.grab().toImage();
}

}  // namespace

// Members are initialised in declaration order, which this list follows: machine_ is read from the
// model before switches_ is built from it. bridge_'s actions only capture this and touch widgets
// when they are called later.
CCalyraDlg::CCalyraDlg(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      machine_(services_.model.Machine()),
      switches_(machine_),
      activityLog_(std::make_unique<ActivityLog>()),
      bridge_(WindowActions{
                  .setWaitCursor = [this](bool wait) { SetWaitCursor(wait); },
                  .setTestControls = [this](bool running) { SetTestControls(running); },
                  .showTestStatus =
                      [this](const std::string& text) { statusPane_->setText(ToQString(text)); },
                  .showMessage =
                      [this](const std::string& text) { services_.prompt.ShowMessage(text); },
                  .runTestTimer =
                      [this](bool run) {
                        // The bridge both starts and stops testTimer_, so the test sequence
                        // decides when the test clock ticks.
                        if (run) {
                          testTimer_.start();
                        } else {
                          testTimer_.stop();
                        }
                      },
              },
              [this](std::function<void()> action) {
                // Hands an action to the window's thread: it is queued on this object and runs on
                // a later pass of the event loop.
                QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
              }),
      pmax_(machine_, services_.config) {
  setObjectName(QStringLiteral("CCalyraDlg"));
  // The runner is built in the body because it needs bridge_, activityLog_ and pmax_ already in
  // place; its stop check reads the atomic stopRequested_, which the window's thread sets.
  runner_ = std::make_unique<WindowedTestRunner>(
      WindowedRunnerServices{bridge_, *activityLog_, services_.config, machine_, pmax_,
                             services_.processes, services_.sleep, services_.localTime,
                             services_.startProcess, [this] { return stopRequested_.load(); }});
  grabSnapshot = [this] { return WindowImage(*this); };
  chooseSnapshotFile = [this] {
    QFileDialog dialog(this, QStringLiteral("Save Image As"), kSnapshotName,
                       QStringLiteral("Bitmap (*.bmp)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The dialog adds the suffix itself, so it asks about replacing the name that is written.
    dialog.setDefaultSuffix(kSnapshotSuffix);
    ListWithoutOpening(dialog);
    // A cancelled dialog gives an empty name, and SaveSnapshot then stops without a message.
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
  };

  setWindowTitle(QStringLiteral("%1 %2 - %3").arg(kProductName, kVersion, kPlatformName));
  setWindowIcon(QIcon(QStringLiteral(":/calyra/calyra.png")));
  BuildStatusBar();
  BuildMenus();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  BuildTabs();
  layout->addWidget(tabs_, 1);
  layout->addWidget(BuildTestControls());
  setCentralWidget(central);
  // Never larger than the screen: a window beyond it cannot be reached or resized.
  const QSize room = screen() ? screen()->availableGeometry().size() : kDefaultSize;
  // The default size grows to the layout's hint and then shrinks to fit the screen; for example, a
  // hint of 1200x650 on a 1280x720 area gives 1200x700. That size becomes the minimum, and any
  // saved placement is applied after it.
  resize(kDefaultSize.expandedTo(sizeHint()).boundedTo(room));
  setMinimumSize(size());
  if (const std::optional<PlacementRecord> placement = LoadPlacement(kMainWindowPlacementSection)) {
    ApplyPlacement(*this, *placement);
  }
  tabs_->setCurrentIndex(kMonitorTab);

  testTimer_.setInterval(kTestClockMs);
  connect(&testTimer_, &QTimer::timeout, this, &CCalyraDlg::OnTimer);

  // The log exists before this window, so the window's constructor can attach the control; lines
  // queued so far, and the header lines below, appear there on the next pass of the event loop.
  activityWindow_ = new CCLYLog(*activityLog_, services_.prompt, this);
  activityWindow_->hide();
  statusPane_->setText(QStringLiteral("Ready"));
  activityLog_->AddFormattedLine("%s %s", ToStdString(kProductName).c_str(),
                                 ToStdString(kPlatformName).c_str());
  activityLog_->AddFormattedLine("Version: %s", ToStdString(kVersion).c_str());
  activityLog_->AddFormattedLine("Release Date: %s", ToStdString(kReleaseDate).c_str());
  // Each startup note gets its own line break, because AddLine adds none.
  for (const std::string& note : services_.model.StartupNotes()) activityLog_->AddLine(note + "\n");
  InstallHelpKey(*this);
  // Fills in the texts of the switch actions, which BuildMenus created empty, before the Tools
  // menu is first shown.
  UpdateToolsMenu();
  dataLog_->FitAllColumns();
}

CCalyraDlg::~CCalyraDlg() = default;

void CCalyraDlg::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Save Snapshot..."), this, &CCalyraDlg::OnSaveSnapshot);
  file->addSeparator();
  QAction* exit = file->addAction(QStringLiteral("E&xit\tCtrl+F4"), this, &CCalyraDlg::OnClose);
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));

  editMenu_ = menuBar()->addMenu(QStringLiteral("&Edit"));
  editMenu_->addAction(QStringLiteral("&CPU Test Configuration..."), this,
                       &CCalyraDlg::OnCpuTestConfiguration);
  editMenu_->addAction(QStringLiteral("&Memory Test Configuration..."), this,
                       &CCalyraDlg::OnMemoryTestConfiguration);
  editMenu_->addAction(QStringLiteral("&PMAX Test Configuration..."), this,
                       &CCalyraDlg::OnPmaxTestConfiguration);
  editMenu_->addAction(QStringLiteral("&Run Time..."), this, &CCalyraDlg::OnRunTime);
  // The test sequence reads the configuration while it starts a test; the pages write it.
  connect(editMenu_, &QMenu::aboutToShow, this, [this] {
    // SequenceBusy counts posted jobs, so the Edit items stay disabled while any start, stop or
    // timer step is queued or running; the check is made again each time the menu opens.
    for (QAction* action : editMenu_->actions()) action->setEnabled(!SequenceBusy());
  });

  toolsMenu_ = menuBar()->addMenu(QStringLiteral("&Tools"));
  activityAction_ = toolsMenu_->addAction(QStringLiteral("&Activity Window"), this,
                                          &CCalyraDlg::OnToggleActivityWindow);
  activityAction_->setCheckable(true);
  // These three actions get their texts, check marks and enabled states from UpdateToolsMenu,
  // which runs again each time Tools opens.
  turboAction_ = toolsMenu_->addAction(QString(), this, &CCalyraDlg::OnToggleTurbo);
  uncoreAction_ = toolsMenu_->addAction(QString(), this, &CCalyraDlg::OnToggleUncoreTurbo);
  nearTdpAction_ = toolsMenu_->addAction(QString(), this, &CCalyraDlg::OnToggleNearTdp);
  for (QAction* action : {turboAction_, uncoreAction_, nearTdpAction_}) action->setCheckable(true);
  connect(toolsMenu_, &QMenu::aboutToShow, this, &CCalyraDlg::UpdateToolsMenu);

  // F10 opens the menus from the keyboard whatever a test has claimed; the arrows move along.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  // Making the first menu, File, the active action opens it.
  connect(menuKey, &QShortcut::activated, this,
          [this] { menuBar()->setActiveAction(menuBar()->actions().first()); });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&Help Topics"), this, &CCalyraDlg::OnHelpTopics);
  help->addAction(QIcon(QStringLiteral(":/calyra/calyra.png")), QStringLiteral("&About Calyra..."),
                  this, &CCalyraDlg::OnAbout);
}

QWidget* CCalyraDlg::BuildTestControls() {
  auto* controls = new QWidget(this);
  auto* grid = new QGridLayout(controls);
  grid->setContentsMargins(0, 0, 0, 0);
  stressCpu_ = new QCheckBox(QStringLiteral("Stress CPU:"), controls);
  stressMemory_ = new QCheckBox(QStringLiteral("Stress Memory:"), controls);
  cpuTests_ = ListOf(kCpuTestItems, controls);
  memTests_ = ListOf(kMemTestItems, controls);
  startButton_ = new QPushButton(QStringLiteral("&Start Test"), controls);
  stopButton_ = new QPushButton(QStringLiteral("S&top Test"), controls);
  for (QPushButton* button : {startButton_, stopButton_}) {
    button->setMinimumSize(button->sizeHint().width() + 24, 40);
  }
  grid->addWidget(stressCpu_, 0, 0);
  grid->addWidget(cpuTests_, 0, 1);
  grid->addWidget(stressMemory_, 1, 0);
  grid->addWidget(memTests_, 1, 1);
  // Start and Stop each span both rows, in columns 3 and 4; column 2 is a 24-pixel gap, and column
  // 5 takes all spare width, so the controls stay at the left.
  grid->addWidget(startButton_, 0, 3, 2, 1);
  grid->addWidget(stopButton_, 0, 4, 2, 1);
  grid->setColumnMinimumWidth(2, 24);
  grid->setColumnStretch(5, 1);

  stressCpu_->setChecked(true);
  // This selects "TDP", since a position is the cpu_test number minus one.
  cpuTests_->setCurrentIndex(static_cast<int>(cpu_test::kTdp) - 1);
  stressMemory_->setChecked(false);
  memTests_->setCurrentIndex(kDefaultMemTestPosition);
  startButton_->setEnabled(true);
  stopButton_->setEnabled(false);
  connect(startButton_, &QPushButton::clicked, this, &CCalyraDlg::OnStartTest);
  connect(stopButton_, &QPushButton::clicked, this, &CCalyraDlg::OnStopTest);
  return controls;
}

void CCalyraDlg::BuildStatusBar() {
  statusPane_ = new QLabel(this);
  statusPane_->setMinimumWidth(kStatusPaneMinimumWidth);
  statusBar()->addWidget(statusPane_, 1);
  // Stands in for the taskbar's indeterminate progress while a test runs.
  busy_ = new QProgressBar(this);
  // A range of 0 to 0 makes the bar show a moving busy indicator instead of a percentage.
  busy_->setRange(0, 0);
  busy_->setMaximumWidth(kBusyIndicatorWidth);
  busy_->setVisible(false);
  statusBar()->addPermanentWidget(busy_);
  auto* logo = new QLabel(QStringLiteral("<b>Kavex\u00ae</b> Calyra %1").arg(kVersion), this);
  logo->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
  statusBar()->addPermanentWidget(logo);
}

void CCalyraDlg::BuildTabs() {
  tabs_ = new QTabWidget(this);
  SystemModel& model = services_.model;
  const auto addTab = [this](QWidget* page, const char* icon, const char* title) {
    tabs_->addTab(page, QIcon(QString::fromUtf8(icon)), QString::fromUtf8(title));
  };
  summary_ = new CHWInfoDlg(model, tabs_);
  connect(this, &CCalyraDlg::ProcessorSwitched, summary_, &CHWInfoDlg::Rebuild);
  addTab(summary_, ":/calyra/summary.png", "Summary");
  monitor_ = new CMonitorDlg(model, tabs_);
  addTab(monitor_, ":/calyra/monitor.png", "Monitor");
  graph_ = new CGraphDlg(model, tabs_);
  addTab(graph_, ":/calyra/graph.png", "Graph");
  dataLog_ = new CDataLogDlg(model, services_.prompt, tabs_);
  // On Cancel this returns false and leaves the settings as they were; on OK all three fields are
  // replaced from the dialog.
  dataLog_->editLogSettings = [this](DataLogSettings& settings) {
    CLogSettings dialog(settings.logPath, settings.stopAfter, settings.maxRecords, services_.prompt,
                        this);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings = {dialog.logPath, dialog.stopAfterSeconds, dialog.maxRecords};
    return true;
  };
  addTab(dataLog_, ":/calyra/datalog.png", "Data Log");
}

void CCalyraDlg::PostTestStep(std::function<void()> job) { worker_.Post(std::move(job)); }

void CCalyraDlg::InspectTest(std::function<void(const WindowedTestRunner&)> look) {
  PostTestStep([this, look = std::move(look)] { look(*runner_); });
}

// True while any posted step has not finished, including a timer tick.
bool CCalyraDlg::SequenceBusy() const { return worker_.Pending() > 0; }

void CCalyraDlg::OnStartTest() {
  // SetTestControls below sets testRunning_ at once, so a second press before the worker starts
  // returns here; closing_ blocks a start during shutdown.
  if (testRunning_ || closing_) return;
  // The choice is read from the widgets here, on the window's thread, and copied into the job, so
  // the worker never touches them.
  const TestChoice choice{stressCpu_->isChecked(), stressMemory_->isChecked(),
                          cpuTests_->currentIndex(), memTests_->currentIndex()};
  // Locked at once, so a second press waits for this test to end.
  SetTestControls(true);
  // Cleared before posting, so a stop left from the previous test does not end this test's ramp.
  stopRequested_ = false;
  PostTestStep([this, choice] {
    bridge_.SetChoice(choice);
    runner_->OnStartTest();
  });
}

void CCalyraDlg::OnStopTest() {
  if (!testRunning_ || closing_) return;
  // Set at once rather than in the posted job, so a ramp step already running on the worker sees
  // it through the runner's stop check before the stop step is reached.
  stopRequested_ = true;
  PostTestStep([this] { runner_->OnStopTest(); });
}

void CCalyraDlg::OnTimer() {
  PostTestStep([this] {
    // TimerArmed is checked when the step runs, not when it was posted, so a tick queued before
    // the test clock was disarmed does nothing.
    if (bridge_.TimerArmed()) runner_->OnTimer();
  });
}

void CCalyraDlg::OnClose() {
  if (closing_) return;
  // closing_ makes any further Close, Start or Stop call return at once.
  closing_ = true;
  stopRequested_ = true;
  SetWaitCursor(true);
  // StopTest runs after every step posted before it; only then is FinishClose queued back to the
  // window's thread.
  PostTestStep([this] {
    runner_->StopTest();
    QMetaObject::invokeMethod(
        this, [this] { FinishClose(); }, Qt::QueuedConnection);
  });
}

void CCalyraDlg::FinishClose() {
  // The switches go back to their start state first, and then each package's sampler restores its
  // counters.
  ReportRefusedWrites(switches_.RestoreStartState(), false);
  for (const TestPackage& package : machine_) package.sampler->restoreCounters();
  SavePlacement(*this, kMainWindowPlacementSection);
  SetWaitCursor(false);
  // Set before close(), so closeEvent accepts this time instead of starting another Close.
  closed_ = true;
  close();
  QApplication::quit();
}

void CCalyraDlg::closeEvent(QCloseEvent* event) {
  // The first close, from the close box, is refused and starts the stop sequence; FinishClose
  // later calls close() again with closed_ set.
  if (closed_) {
    event->accept();
    return;
  }
  event->ignore();
  OnClose();
}

bool CCalyraDlg::event(QEvent* event) {
  // While a test runs, the key of "S&top Test" is the Stop button's alone: "&Tools" would share
  // it and make the first press only move the focus. Claimed here, the key reaches keyPressEvent.
  if (event->type() == QEvent::ShortcutOverride && testRunning_ &&
      static_cast<QKeyEvent*>(event)->keyCombination() == kStopTestKey[0]) {
    // kStopTestKey[0] is the one key combination the sequence holds; accepting the override keeps
    // Qt from treating the press as the Tools shortcut.
    event->accept();
    return true;
  }
  return QMainWindow::event(event);
}

void CCalyraDlg::keyPressEvent(QKeyEvent* event) {
  if (testRunning_ && event->keyCombination() == kStopTestKey[0]) {
    event->accept();
    // click() emits clicked, which runs OnStopTest; it does nothing while the button is disabled.
    stopButton_->click();
    return;
  }
  // Enter and Escape do nothing here: the window closes only through Exit and the close box.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QMainWindow::keyPressEvent(event);
  }
}

// OnStartTest calls this directly, and the test sequence calls it through the bridge; it also
// refreshes the Tools menu, whose items depend on whether a test runs.
void CCalyraDlg::SetTestControls(bool running) {
  testRunning_ = running;
  startButton_->setEnabled(!running);
  stopButton_->setEnabled(running);
  for (QWidget* control :
       std::initializer_list<QWidget*>{stressCpu_, stressMemory_, cpuTests_, memTests_}) {
    control->setEnabled(!running);
  }
  busy_->setVisible(running);
  UpdateToolsMenu();
}

void CCalyraDlg::SetWaitCursor(bool wait) {
  // waitCursor_ keeps Qt's override-cursor stack balanced: each set is paired with one restore,
  // and asking again for the current state does nothing.
  if (wait == waitCursor_) return;
  waitCursor_ = wait;
  if (wait) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void CCalyraDlg::UpdateToolsMenu() {
  activityAction_->setChecked(activityWindow_ && activityWindow_->isVisible());
  // UpdateItems works out each switch item for the running state before the three actions copy
  // them.
  switches_.UpdateItems(testRunning_);
  ApplySwitchItem(turboAction_, switches_.turboItem);
  ApplySwitchItem(uncoreAction_, switches_.uncoreItem);
  ApplySwitchItem(nearTdpAction_, switches_.nearTdpItem);
}

void CCalyraDlg::OnToggleTurbo() {
  if (testRunning_) return;
  // true means a refused write also shows an error box; ProcessorSwitched is emitted whether or
  // not any write was refused.
  ReportRefusedWrites(switches_.ToggleTurbo(), true);
  UpdateToolsMenu();
  emit ProcessorSwitched();
}

void CCalyraDlg::OnToggleUncoreTurbo() {
  if (testRunning_) return;
  ReportRefusedWrites(switches_.ToggleUncoreTurbo(), true);
  UpdateToolsMenu();
  emit ProcessorSwitched();
}

void CCalyraDlg::ReportRefusedWrites(const std::string& lines, bool showBox) {
  if (lines.empty()) return;
  // Each piece runs up to and including its '\n', so every log line keeps its line break; the box
  // below shows only the first line.
  for (size_t begin = 0; begin < lines.size();) {
    const size_t end = lines.find('\n', begin) + 1;
    activityLog_->AddLine(std::string_view(lines).substr(begin, end - begin), LogColor::kRed);
    begin = end;
  }
  if (showBox) services_.prompt.ShowError(lines.substr(0, lines.find('\n')));
}

void CCalyraDlg::OnToggleNearTdp() {
  switches_.ToggleNearTdp();
  const int enabled = switches_.nearTdpEnabled;
  // The new state is copied as an int and written by a posted step, so the runner's field changes
  // only on the test sequence's thread, after the earlier steps.
  PostTestStep([this, enabled] { runner_->nearTdpEnabled = enabled; });
}

void CCalyraDlg::OnToggleActivityWindow() {
  // A window the user cannot see is brought back rather than hidden.
  if (activityWindow_->InFront()) {
    activityWindow_->hide();
  } else {
    activityWindow_->BringToFront();
  }
  UpdateToolsMenu();
}

void CCalyraDlg::OnCpuTestConfiguration() {
  // currentIndex() + 1 is the cpu_test number of the selected list entry.
  CEditCPUConfigPS sheet(services_.config, services_.model.CoresPerPackage(),
                         cpuTests_->currentIndex() + 1, services_.prompt, this);
  sheet.exec();
}

void CCalyraDlg::OnMemoryTestConfiguration() {
  CEditMEMConfigPS sheet(services_.config, services_.model.CoresPerPackage(), services_.prompt,
                         this);
  sheet.exec();
}

void CCalyraDlg::OnPmaxTestConfiguration() {
  CPmaxConfigDlg dialog(services_.config, services_.prompt, this);
  dialog.exec();
}

void CCalyraDlg::OnRunTime() {
  CEditRunTimeDlg dialog(services_.config, services_.prompt, this);
  dialog.exec();
}

void CCalyraDlg::OnSaveSnapshot() {
  QTimer::singleShot(kSnapshotSettleMs, this, &CCalyraDlg::SaveSnapshot);
}

void CCalyraDlg::SaveSnapshot() {
  // What the menu covered is drawn again first; the picture is taken before the file dialog
  // covers the window.
  repaint();
  const QImage image = grabSnapshot();
  // An empty picture or a cancelled dialog ends the save without any message.
  if (image.isNull()) return;
  QString path = chooseSnapshotFile();
  if (path.isEmpty()) return;
  // A name the dialog returned without the suffix: the name written is not the one it asked
  // about, so it must be a new file.
  const bool shownByDialog = !QFileInfo(path).suffix().isEmpty();
  // For example, "shot" becomes "shot.bmp", while "shot.png" keeps its name and is still written
  // as BMP data.
  if (!shownByDialog) path += '.' + kSnapshotSuffix;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The image is encoded in memory first, so nothing is written when encoding fails.
  const bool encoded = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "BMP");
  // why starts as the buffer's error text and goes to WriteChosenFile along with the path; either
  // failure shows it in one error box.
  QString why = buffer.errorString();
  if (!encoded || WriteChosenFile(path, bytes, shownByDialog, why) != SaveFailure::kNone) {
    services_.prompt.ShowError(
        ToStdString(QStringLiteral("Failed to save snapshot \"%1\": %2.").arg(path, why)));
  }
}

void CCalyraDlg::OnHelpTopics() { ShowHelp(this, QString()); }

void CCalyraDlg::OnAbout() {
  // The About box is shown modally and destroyed when this function returns.
  CAboutDlg about(this);
  about.exec();
}

}  // namespace calyra
