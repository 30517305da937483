// Tests of the main window on a simulated server: menus, tabs, a test from start to stop, close.
#include "gui/CCalyraDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <mutex>

#include "FileDialogProbe.h"
#include "MainWindowFixture.h"
#include "gui/CAboutDlg.h"
#include "gui/CCLYLog.h"
#include "gui/CXRichEditCtrl.h"
#include "gui/Profile.h"
#include "orchestration/TestConfiguration.h"
#include "support/FakePlatform.h"
#include "support/SimulatedModel.h"
#include "views/summary/CHWInfoDlg.h"
#include "views/summary/SummaryModel.h"

namespace calyra {
namespace {

// Collects the visible text of each action, skipping separators, so menu contents can be compared
// without counting dividers; mnemonic ampersands and any tab-separated shortcut text are kept as
// written.
QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (const QAction* action : actions) {
    if (!action->isSeparator()) texts << action->text();
  }
  return texts;
}

// Checks the window as it first opens: title, each menu's items in order, the four tabs with
// loadable icons, the default test choices, the button states, and the three start-up lines in the
// Activity Window.
TEST_F(MainWindowFixture, OpensWithItsTitleMenusTabsAndDefaultTest) {
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Kavex\u00ae Calyra 1.3 - DUNMERE-EP/EX"));
  const QList<QAction*> menus = window->menuBar()->actions();
  // An ASSERT rather than an EXPECT, because the lines below index menus[0] to menus[3] and must
  // not run if the bar has a different count.
  ASSERT_EQ(Texts(menus), QStringList({"&File", "&Edit", "&Tools", "&Help"}));
  EXPECT_EQ(Texts(menus[0]->menu()->actions()),
            QStringList({"&Save Snapshot...", "E&xit\tCtrl+F4"}));
  // The shortcut is checked on its own, because the text after the tab is only shown. The exit
  // test below presses Ctrl+F4 and relies on this key sequence.
  EXPECT_EQ(menus[0]->menu()->actions().last()->shortcut(), QKeySequence("Ctrl+F4"));
  EXPECT_EQ(Texts(menus[1]->menu()->actions()),
            QStringList({"&CPU Test Configuration...", "&Memory Test Configuration...",
                         "&PMAX Test Configuration...", "&Run Time..."}));
  EXPECT_EQ(Texts(menus[2]->menu()->actions()),
            QStringList({"&Activity Window", "Turbo Enabled", "Uncore Turbo Enabled",
                         "Enable &Near-TDP (Disabled)"}));
  EXPECT_EQ(Texts(menus[3]->menu()->actions()), QStringList({"&Help Topics", "&About Calyra..."}));

  QTabWidget* tabs = window->Tabs();
  ASSERT_EQ(tabs->count(), 4);
  const QStringList titles{"Summary", "Monitor", "Graph", "Data Log"};
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(tabs->tabText(t), titles[t]);
    // pixmap(16) comes back null when the icon's image cannot be loaded, so a missing resource
    // fails here per tab.
    EXPECT_FALSE(tabs->tabIcon(t).pixmap(16).isNull()) << "the icon's picture loads: " << t;
  }
  EXPECT_EQ(tabs->currentIndex(), 1) << "Monitor is selected";

  EXPECT_TRUE(window->StressCpuBox()->isChecked());
  EXPECT_EQ(window->CpuTestList()->currentText(), "TDP");
  EXPECT_EQ(window->CpuTestList()->count(), 5);
  EXPECT_FALSE(window->StressMemoryBox()->isChecked());
  EXPECT_EQ(window->MemTestList()->currentText(), "Read/Write");
  EXPECT_TRUE(window->StartButton()->isEnabled());
  EXPECT_FALSE(window->StopButton()->isEnabled());
  EXPECT_EQ(window->StatusPane()->text(), "Ready");
  EXPECT_FALSE(window->ActivityWindow().isVisible());

  // Lets pending events run so the start-up lines reach the Activity Window's text before it is
  // read.
  QCoreApplication::processEvents();
  // Each line is matched by its end, after a leading space, so whatever precedes it does not
  // matter (the fixture's localTime gives a zeroed std::tm).
  const QStringList lines = LogText().split('\n');
  ASSERT_EQ(lines.size(), 3) << LogText().toStdString();
  EXPECT_TRUE(lines[0].endsWith(QString::fromUtf8(" Kavex\u00ae Calyra DUNMERE-EP/EX")));
  EXPECT_TRUE(lines[1].endsWith(" Version: 1.3"));
  EXPECT_TRUE(lines[2].endsWith(" Release Date: 12/31/2015"));
}

// Runs a whole CPU test: start it, check what it locks, tick it once, stop it, and check that
// everything is given back.
TEST_F(MainWindowFixture, ATestRunsFromStartToStopAndLocksWhatItMust) {
  // A real mouse click, so the start goes through the button's signal and not just the slot.
  // Settle then waits up to 1000 passes of 5 ms for PendingTestSteps to reach zero.
  QTest::mouseClick(window->StartButton(), Qt::LeftButton);
  Settle();
  // The fixture's server is 2 packages x 4 cores x 2 threads, so 2*4*2 = 16 recorded command
  // lines.
  EXPECT_EQ(Launches(), 16u) << "one TDP workload per logical processor";
  EXPECT_FALSE(window->StartButton()->isEnabled());
  EXPECT_TRUE(window->StopButton()->isEnabled());
  for (QWidget* control :
       std::initializer_list<QWidget*>{window->StressCpuBox(), window->StressMemoryBox(),
                                       window->CpuTestList(), window->MemTestList()}) {
    EXPECT_FALSE(control->isEnabled());
  }
  EXPECT_TRUE(window->BusyIndicator()->isVisible());
  // Refreshes the Tools items before their enabled state is read.
  window->UpdateToolsMenu();
  const QList<QAction*> tools = window->ToolsMenu()->actions();
  // Items 1 and 2 are Turbo and Uncore Turbo, by the order the opening test checks.
  EXPECT_FALSE(tools[1]->isEnabled()) << "turbo is locked while a test runs";
  EXPECT_FALSE(tools[2]->isEnabled());

  // A second start while running is ignored.
  window->OnStartTest();
  Settle();
  EXPECT_EQ(Launches(), 16u);

  // One tick by hand, since the fixture's sleep does nothing. It is enough to fill the status pane
  // with the running test's text.
  window->OnTimer();
  Settle();
  // The fixture's default part is not a sample part, so near-TDP reads as disabled.
  EXPECT_TRUE(window->StatusPane()->text().startsWith("TEST: CPU TDP (near-tdp disabled)"))
      << window->StatusPane()->text().toStdString();

  QTest::mouseClick(window->StopButton(), Qt::LeftButton);
  Settle();
  EXPECT_TRUE(window->StartButton()->isEnabled());
  EXPECT_FALSE(window->StopButton()->isEnabled());
  EXPECT_TRUE(window->CpuTestList()->isEnabled());
  EXPECT_FALSE(window->BusyIndicator()->isVisible());
  EXPECT_TRUE(LogText().endsWith("...done.")) << LogText().toStdString();
  window->UpdateToolsMenu();
  EXPECT_TRUE(window->ToolsMenu()->actions()[1]->isEnabled());
}

// The memory box is unchecked by default, so unchecking the CPU box leaves nothing to run. The
// RecordingPrompt keeps the message instead of showing a dialog.
TEST_F(MainWindowFixture, NothingSelectedSaysSoAndReturnsToIdle) {
  window->StressCpuBox()->setChecked(false);
  window->OnStartTest();
  Settle();
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"Nothing selected to run."});
  EXPECT_TRUE(window->StartButton()->isEnabled());
  EXPECT_EQ(Launches(), 0u);
}

TEST_F(MainWindowFixture, EnterAndEscapeDoNotCloseTheWindow) {
  // Return, Enter and Escape are the keys a dialog would take as accept or reject. Closed() is
  // read as well as visibility, because the window tracks its own closing.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QTest::keyClick(window.get(), key);
    Settle();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->Closed());
  }
}

TEST_F(MainWindowFixture, ExitStopsRestoresTurboAndSavesThePlacement) {
  // Turbo is switched off first so the close has a changed state to give back, and a test is left
  // running so the close must stop it too.
  window->OnToggleTurbo();
  ASSERT_FALSE(Cpu(0).isTurboEnabled(0));
  ASSERT_FALSE(Cpu(1).isTurboEnabled(0));
  window->OnStartTest();
  Settle();

  // Ctrl+F4 is the shortcut of File > Exit.
  QTest::keyClick(window.get(), Qt::Key_F4, Qt::ControlModifier);
  Settle();
  // One more round of events after the test steps are done, before Closed() and the log are read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->Closed());
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(LogText().endsWith("...done.")) << LogText().toStdString();
  EXPECT_TRUE(Cpu(0).isTurboEnabled(0)) << "turbo is back as it was found";
  EXPECT_TRUE(Cpu(1).isTurboEnabled(0));
  // The placement is read back from the profile as bytes under group CLY_Placement and key
  // WindowPlacement. An empty optional means nothing was saved.
  const std::optional<QByteArray> placement = ReadProfileBinary("CLY_Placement", "WindowPlacement");
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(placement->size(), 44);
}

// The value beside the first row captioned `caption` under the group of package 0.
QString SummaryValue(const QAbstractItemModel& model, const QString& caption) {
  // Row 0, column 0 at the top level is package 0's group. Under it, column 0 holds the caption
  // and column 1 the value.
  const QModelIndex group = model.index(0, 0);
  for (int row = 0; row < model.rowCount(group); ++row) {
    if (model.index(row, 0, group).data().toString() == caption) {
      return model.index(row, 1, group).data().toString();
    }
  }
  // A missing caption gives a text naming it, so the failing EXPECT_EQ prints which row was
  // absent.
  return "(no row " + caption + ")";
}

TEST_F(MainWindowFixture, TheTurboSwitchWritesEveryPackageAndTheSummaryFollows) {
  const QAbstractItemModel& summary = *window->Summary()->Model();
  // Confirms the first group is package 0's before SummaryValue searches under it.
  ASSERT_EQ(summary.index(0, 0).data().toString(), "CPU 0");
  EXPECT_EQ(SummaryValue(summary, "Upclock"), "Enabled");
  // The menu action is triggered, not the slot, so the action's connection is covered. No refresh
  // of the summary is called, so the model must follow the switch by itself.
  window->ToolsMenu()->actions()[1]->trigger();
  EXPECT_FALSE(Cpu(0).isTurboEnabled(0));
  EXPECT_FALSE(Cpu(1).isTurboEnabled(0));
  EXPECT_EQ(SummaryValue(summary, "Upclock"), "Disabled");
}

TEST_F(MainWindowFixture, ActivityWindowItemShowsAndHidesItWithItsCheckMark) {
  // Item 0 of Tools is the Activity Window toggle. qWaitForWindowExposed waits until the platform
  // has actually shown it.
  QAction* item = window->ToolsMenu()->actions()[0];
  item->trigger();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window->ActivityWindow()));
  window->UpdateToolsMenu();
  EXPECT_TRUE(item->isChecked());
  item->trigger();
  window->UpdateToolsMenu();
  EXPECT_FALSE(window->ActivityWindow().isVisible());
  EXPECT_FALSE(item->isChecked());
}

// Owned by the main window: the window manager keeps it above its owner and minimises it along.
// A shown window the user cannot see (minimised on its own) comes back rather than being hidden.
TEST_F(MainWindowFixture, ActivityWindowStaysWithItsOwnerAndComesBackToTheFront) {
  QAction* item = window->ToolsMenu()->actions()[0];
  CCLYLog& activity = window->ActivityWindow();
  item->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&activity));
  ASSERT_NE(activity.windowHandle(), nullptr);
  // In Qt the owner relation shows as the transient parent of the native window handle.
  EXPECT_EQ(activity.windowHandle()->transientParent(), window->windowHandle());

  // Minimised on its own while still shown, so the next trigger must restore it, not hide it.
  activity.showMinimized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(activity.isMinimized());
  item->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(activity.isVisible());
  EXPECT_FALSE(activity.isMinimized()) << "brought back, not hidden";
  window->UpdateToolsMenu();
  EXPECT_TRUE(item->isChecked());

  // Now it is visible and in front, so the same item hides it.
  item->trigger();
  EXPECT_FALSE(activity.isVisible()) << "in front, the item hides it";
  window->UpdateToolsMenu();
  EXPECT_FALSE(item->isChecked());
}

// Alt+T is both "S&top Test" and "&Tools". While a test runs one press stops it; while none runs
// the same key opens Tools.
TEST_F(MainWindowFixture, AltTStopsARunningTestInOnePressAndOpensToolsWhenIdle) {
  // The window must be the active one for Alt shortcuts and menu-bar keys to reach it.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->OnStartTest();
  Settle();
  ASSERT_TRUE(window->StopButton()->isEnabled());
  window->Tabs()->setFocus();
  QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
  Settle();
  EXPECT_TRUE(window->StartButton()->isEnabled()) << "the test stopped";
  EXPECT_FALSE(window->StopButton()->isEnabled());
  // One press did only the stop: the Tools menu did not open as well.
  EXPECT_FALSE(window->ToolsMenu()->isVisible());
  EXPECT_TRUE(LogText().endsWith("...done.")) << LogText().toStdString();

  QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
  // Popups open through the event loop, so the test waits up to one second for the menu to appear.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ToolsMenu()->isVisible(); }, 1000))
      << "idle, Alt+T opens Tools";
  // Closed again so the later key presses go to the window, not to an open popup.
  window->ToolsMenu()->hide();

  // F10 and the arrows reach Tools whether a test runs or not.
  window->OnStartTest();
  Settle();
  // Made active again after the popup closed, before F10 is sent.
  QApplication::setActiveWindow(window.get());
  QMenu* file = window->menuBar()->actions()[0]->menu();
  // F10 opens the first menu, File. Each Right press then moves along the bar: File to Edit to
  // Tools.
  QTest::keyClick(window.get(), Qt::Key_F10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 1000));
  QMenu* edit = window->menuBar()->actions()[1]->menu();
  QTest::keyClick(file, Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->isVisible(); }, 1000));
  QTest::keyClick(edit, Qt::Key_Right);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->ToolsMenu()->isVisible(); }, 1000));
  window->ToolsMenu()->hide();
  EXPECT_TRUE(window->StopButton()->isEnabled()) << "F10 does not stop the test";
}

TEST_F(MainWindowFixture, SnapshotIsABitmapAndAFailureIsReported) {
  QTemporaryDir folder;
  // The chooser returns a name without a suffix, and the window saves it with .bmp added. A bitmap
  // file starts with the bytes BM.
  window->chooseSnapshotFile = [&] { return folder.filePath("CLY-snapshot"); };
  window->SaveSnapshot();
  QFile bitmap(folder.filePath("CLY-snapshot.bmp"));
  ASSERT_TRUE(bitmap.open(QIODevice::ReadOnly));
  EXPECT_TRUE(bitmap.read(2) == "BM");
  EXPECT_TRUE(prompt.shown.empty());

  // The folder missing is never created, so the write fails. rfind(prefix, 0) == 0 checks that the
  // reported message starts with the error text and the quoted path.
  window->chooseSnapshotFile = [&] { return folder.filePath("missing/shot.bmp"); };
  window->SaveSnapshot();
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].rfind("error: Failed to save snapshot \"" +
                                      folder.filePath("missing/shot.bmp").toStdString() + "\": ",
                                  0),
            0u)
      << prompt.shown[0];
}

// Chosen from the menu, the picture is taken once the menu has gone and the window has drawn
// again what the menu covered; taken at once, the screen would still show the open menu.
TEST_F(MainWindowFixture, SnapshotFromTheMenuIsTakenAfterTheMenuClosedAndTheWindowRepainted) {
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTemporaryDir folder;
  QMenu* file = window->menuBar()->actions()[0]->menu();
  // Counts paint events on the main window. Returning false lets each paint go on.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  window->installEventFilter(&counter);
  int paintsWhenMenuClosed = -1;
  // Records the paint count at the moment the File menu starts to hide.
  QObject::connect(file, &QMenu::aboutToHide, [&] { paintsWhenMenuClosed = counter.paints; });
  bool menuOpenAtGrab = true;
  int paintsAtGrab = -1;
  // The grab is replaced so it records whether any popup was still open and how many paints had
  // happened when the picture was taken.
  window->grabSnapshot = [&] {
    menuOpenAtGrab = QApplication::activePopupWidget() != nullptr || file->isVisible();
    paintsAtGrab = counter.paints;
    return window->grab().toImage();
  };
  int asked = 0;
  window->chooseSnapshotFile = [&] {
    ++asked;
    return folder.filePath("menu.bmp");
  };

  // Alt+F opens File. S is the mnemonic of Save Snapshot.
  QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 1000));
  QTest::keyClick(file, Qt::Key_S);  // &Save Snapshot...
  // Right after the key press nothing has been asked yet: the save is put off until after the menu
  // command returns.
  EXPECT_EQ(asked, 0) << "nothing is taken while the menu's command runs";
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 2000));
  EXPECT_FALSE(menuOpenAtGrab);
  EXPECT_GT(paintsAtGrab, paintsWhenMenuClosed) << "the window painted after the menu closed";
  QFile bitmap(folder.filePath("menu.bmp"));
  ASSERT_TRUE(bitmap.open(QIODevice::ReadOnly));
  EXPECT_TRUE(bitmap.read(2) == "BM");
  // Detaches the counter from the window before the local object goes out of scope.
  window->removeEventFilter(&counter);
}

// Another user may have put a link or a file under the name in a shared folder. The suffix the
// window adds makes a name the dialog never asked about: it must be new. A name the dialog
// showed is replaced, and a link there is never written through.
TEST_F(MainWindowFixture, SnapshotNeverWritesThroughALinkTheDialogDidNotShow) {
  QTemporaryDir folder;
  // The victim file holds known bytes. If any write went through a link, its content would change.
  const QString victim = folder.filePath("victim");
  // Replaces whatever is under name with a symbolic link to the victim.
  const auto plant = [&](const QString& name) {
    QFile::remove(name);
    QFile::link(victim, name);
  };
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious");
  }
  const QString added = folder.filePath("added.bmp");
  plant(added);
  // The chooser returns added, and the window makes it added.bmp, a name the dialog never showed.
  // A link already there must make the save fail.
  window->chooseSnapshotFile = [&] { return folder.filePath("added"); };
  window->SaveSnapshot();
  ASSERT_EQ(prompt.shown.size(), 1u) << "the added suffix names a file that exists";
  EXPECT_EQ(prompt.shown[0].rfind("error: Failed to save snapshot \"" + added.toStdString(), 0),
            0u);
  // The planted link is left as it was, not replaced or followed.
  EXPECT_TRUE(QFileInfo(added).isSymLink());

  // Now the chosen name itself is a link, a name the dialog did show. Saving replaces the link
  // with a new bitmap file.
  const QString chosen = folder.filePath("chosen.bmp");
  plant(chosen);
  prompt.shown.clear();
  window->chooseSnapshotFile = [&] { return chosen; };
  window->SaveSnapshot();
  EXPECT_TRUE(prompt.shown.empty());
  EXPECT_FALSE(QFileInfo(chosen).isSymLink()) << "the link is replaced by the picture";
  QFile bitmap(chosen);
  ASSERT_TRUE(bitmap.open(QIODevice::ReadOnly));
  EXPECT_TRUE(bitmap.read(2) == "BM");

  // After both saves the victim still holds precious, so neither save wrote through a link.
  QFile kept(victim);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("precious"));
}

TEST_F(MainWindowFixture, SnapshotDialogListsAndCompletesByNameOnly) {
  // The probe opens the dialog through the callable and reports how it was set up. The callable
  // expects an empty name, since the dialog is left without a choice.
  const test::ShownFileDialog shown =
      test::ProbeFileDialog([&] { EXPECT_TRUE(window->chooseSnapshotFile().isEmpty()); });
  ASSERT_TRUE(shown.opened);
  EXPECT_TRUE(shown.listsByName);
  EXPECT_TRUE(shown.completesByName);
}

TEST_F(MainWindowFixture, HelpOpensAtTheTopicOfTheDialogAroundTheFocus) {
  window->OnHelpTopics();
  // The help dialog is found as a child of the window by its object name.
  auto* help = window->findChild<QDialog*>("CalyraHelp");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  const QTextBrowser* browser = help->findChild<QTextBrowser*>();
  EXPECT_TRUE(browser->source().toLocalFile().endsWith("/Calyra.html"));
  EXPECT_TRUE(browser->toPlainText().contains("Main window"));

  QString topic;
  // OnRunTime blocks in its modal dialog, so this zero-delay timer runs inside that dialog's event
  // loop. It presses F1 there, reads the fragment of the help opened from the dialog, and rejects
  // the dialog so OnRunTime returns. An ASSERT failing in here returns only from the lambda.
  QTimer::singleShot(0, [&topic] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_F1);
    if (const auto* dialogHelp = dialog->findChild<QDialog*>("CalyraHelp")) {
      topic = dialogHelp->findChild<QTextBrowser*>()->source().fragment();
    }
    static_cast<QDialog*>(dialog)->reject();
  });
  window->OnRunTime();
  // The fragment is the topic name of the Run Time dialog.
  EXPECT_EQ(topic, "CEditRunTimeDlg");
}

TEST(AboutBox, ShowsProductVersionPlatformAndDate) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), "About CLY");
  QStringList texts;
  // Texts from every label are collected, so the check does not depend on label order. The double
  // space in the product line is matched exactly.
  for (const QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Kavex\u00ae Calyra  1.3")));
  EXPECT_TRUE(texts.contains("DUNMERE-EP/EX"));
  EXPECT_TRUE(texts.contains("(12/31/2015)"));
}

// gtest needs a fixture it can default-construct, so this subclass passes true for the sample
// part.
struct SamplePartWindow : MainWindowFixture {
  SamplePartWindow() : MainWindowFixture(true) {}
};

// On a sample part the near-TDP item stays enabled while a test runs. A switch made while stopped
// is reported by the next run's status.
TEST_F(SamplePartWindow, NearTdpCanBeSwitchedWhileATestRunsAndReachesTheTest) {
  window->OnStartTest();
  Settle();
  window->UpdateToolsMenu();
  QAction* nearTdp = window->ToolsMenu()->actions()[3];
  EXPECT_TRUE(nearTdp->isEnabled());
  window->OnStopTest();
  Settle();
  nearTdp->trigger();
  window->UpdateToolsMenu();
  EXPECT_EQ(nearTdp->text(), "Near-TDP Enabled");
  EXPECT_TRUE(nearTdp->isChecked());
  window->OnStartTest();
  Settle();
  window->OnTimer();
  Settle();
  EXPECT_TRUE(window->StatusPane()->text().startsWith("TEST: CPU TDP (near-tdp enabled)"))
      << window->StatusPane()->text().toStdString();
  // Stopped and settled so no test steps are left when the fixture is destroyed.
  window->OnStopTest();
  Settle();
}

// The main window on a simulated 2x4x2 sample part whose ramp runs to 200 mV (the idle part never
// reaches the threshold). Each of the ramp's 200 ms pauses moves the clock; at pause
// `actAtPause` the test's `duringRamp` runs on the window's thread, as a user's action would.
struct NearTdpWindow {
  // Sleeps of any other length move the clock but never count as pauses.
  static constexpr int kRampPause = 200;

  // A plain struct, not a gtest fixture, so a fresh one can be built inside a loop for each case.
  // Unlike the fixture, it does not show the window.
  NearTdpWindow() {
    config.initPackages(simulated.model.CoresPerPackage());
    ClearProfile();
    window = std::make_unique<CCalyraDlg>(MainWindowServices{
        .model = simulated.model,
        .processes = processes,
        .config = config,
        .prompt = prompt,
        .startProcess = [](WorkloadList&, uint32_t, uint32_t, const std::string&, LogTarget*, bool,
                           bool) { return true; },
        .sleep =
            [this](int ms) {
              // Each sleep moves the simulated clock by ms * 1000 microseconds, for example 200 ms
              // to 200000.
              simulated.clock.AdvanceMicroseconds(static_cast<uint64_t>(ms) * 1000);
              // The pause counter only advances on ramp pauses, and the action runs on exactly
              // pause actAtPause, and only if one was set.
              if (ms != kRampPause || ++pauses != actAtPause || !duringRamp) return;
              // The sleep is called off the window's thread. BlockingQueuedConnection runs the
              // action on the window's thread and holds the test sequence until it is done, as a
              // user's click would arrive between steps.
              QMetaObject::invokeMethod(window.get(), duringRamp, Qt::BlockingQueuedConnection);
            },
        .localTime = [] { return std::tm{}; },
    });
  }

  void Settle() {
    // Twice as many passes as the fixture, about 10 s, because the ramp's steps take longer to
    // settle.
    for (int pass = 0; pass < 2000 && window->PendingTestSteps() > 0; ++pass) QTest::qWait(5);
    QCoreApplication::processEvents();
  }

  double Volts(uint32_t package) { return simulated.model.cpu(package).coreVoltage(); }
  // Not trimmed, so the checks that end a line with a newline still match.
  QString LogText() { return window->ActivityWindow().Control().toPlainText(); }

  test::SimulatedModel simulated{{2, 4, 2}, true};
  TestConfiguration config;
  test::FakeProcessTable processes;
  test::RecordingPrompt prompt;
  // Atomic because the sequence's thread increments it while the test thread reads it.
  std::atomic<int> pauses{0};
  int actAtPause = 10;
  std::function<void()> duringRamp;
  std::unique_ptr<CCalyraDlg> window;
};

// Whatever the near-TDP switch went through during the test, the voltage after Stop and after
// Close is the voltage before it. A switch during the ramp reaches the test sequence after it.
TEST(NearTdpVoltage, StopAndCloseGiveBackTheVoltageBeforeTheTestInEveryOrderOfSwitching) {
  struct Case {
    const char* name;
    bool onAtStart;
    int switchesDuringRamp;
    int switchesAfterRamp;
  };
  // Every case runs twice: once ending with Stop, once with Close.
  for (const bool close : {false, true}) {
    for (const Case& c :
         {Case{"on throughout", true, 0, 0}, Case{"on, off after the ramp", true, 0, 1},
          Case{"off, on after the start", false, 0, 1}, Case{"on, off during the ramp", true, 1, 0},
          Case{"on, off during the ramp, on again", true, 1, 1},
          Case{"on, off and on again after the ramp", true, 0, 2}}) {
      SCOPED_TRACE(std::string(c.name) + (close ? ", Close" : ", Stop"));
      // A new window for each case, so no switch state carries over between cases.
      NearTdpWindow f;
      f.duringRamp = [&] {
        for (int s = 0; s < c.switchesDuringRamp; ++s) f.window->OnToggleNearTdp();
      };
      // Measured before any switch, as the value every ending must give back.
      const double voltsBefore = f.Volts(0);
      // Switched before the start, so the start runs the ramp.
      if (c.onAtStart) f.window->OnToggleNearTdp();
      f.window->OnStartTest();
      f.Settle();
      if (c.onAtStart) {
        // More pauses than actAtPause shows the ramp went past the point where duringRamp acts.
        ASSERT_GT(f.pauses.load(), f.actAtPause) << "the ramp ran";
        ASSERT_GT(f.Volts(0), voltsBefore) << "and raised the voltage";
      }
      for (int s = 0; s < c.switchesAfterRamp; ++s) f.window->OnToggleNearTdp();
      if (close) {
        f.window->OnClose();
      } else {
        f.window->OnStopTest();
      }
      f.Settle();
      // Both packages must be back at package 0's voltage from before.
      for (uint32_t p = 0; p < 2; ++p) EXPECT_EQ(f.Volts(p), voltsBefore) << "package " << p;
      if (!close) {
        // The reset line appears only when near-TDP was on at the start, because only then did the
        // ramp run.
        EXPECT_EQ(f.LogText().contains(" CPU #0: OC = 200 (mv) reset to 0 (mv)"), c.onAtStart)
            << f.LogText().toStdString();
        // A Close after the Stop must leave the voltage where the Stop put it.
        f.window->OnClose();
        f.Settle();
        EXPECT_EQ(f.Volts(0), voltsBefore) << "and after Close";
      }
    }
  }
}

// While the start runs the status bar says what it is doing; a Stop pressed during the ramp ends
// it at its next step and leaves the step reached and the reset in the Activity Window.
TEST(NearTdpVoltage, AStopDuringTheRampSaysWhereItStoppedAndThatTheOffsetWasReset) {
  NearTdpWindow f;
  QString statusDuringRamp;
  f.duringRamp = [&] {
    // Read at the tenth ramp pause, while the start is still running, before the Stop is asked
    // for.
    statusDuringRamp = f.window->StatusPane()->text();
    f.window->OnStopTest();
  };
  const double voltsBefore = f.Volts(0);
  f.window->OnToggleNearTdp();
  f.window->OnStartTest();
  f.Settle();
  // The status counts packages from one, so the first package reads package 1 of 2, while the log
  // calls it CPU #0.
  EXPECT_EQ(statusDuringRamp, "Near-TDP ramp: package 1 of 2, step 20");
  const QString log = f.LogText();
  EXPECT_TRUE(log.contains(" CPU #0: ramp stopped at OC = 18 (mv)\n")) << log.toStdString();
  EXPECT_TRUE(log.contains(" CPU #0: OC = 18 (mv) reset to 0 (mv)\n")) << log.toStdString();
  // The Stop ended the start during package 0's ramp, so package 1 was never ramped or logged.
  EXPECT_FALSE(log.contains("CPU #1:")) << "no further package is ramped";
  EXPECT_EQ(f.Volts(0), voltsBefore);
  EXPECT_TRUE(f.window->StatusPane()->text().startsWith("TEST: CPU TDP (near-tdp enabled)  []"))
      << f.window->StatusPane()->text().toStdString();
  // Closed and settled so the window's steps end before f is destroyed.
  f.window->OnClose();
  f.Settle();
}

}  // namespace
}  // namespace calyra
