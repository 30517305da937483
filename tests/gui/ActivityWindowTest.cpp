// Tests of the Activity Window: colours, batching, trimming, following the end, saving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <atomic>
#include <thread>

#include "gui/ActivityLog.h"
#include "gui/CXRichEditCtrl.h"
#include "orchestration/TextFormat.h"
#include "support/FakePlatform.h"

namespace calyra {
namespace {

using test::RecordingPrompt;

// 2026-01-02 03:04:05 local time.
std::tm FixedTime() {
  std::tm time{};
  // tm_year counts years from 1900 and tm_mon counts months from 0, so these fields set the same
  // stamp that kStamp spells out.
  time.tm_year = 126;
  time.tm_mon = 0;
  time.tm_mday = 2;
  time.tm_hour = 3;
  time.tm_min = 4;
  time.tm_sec = 5;
  return time;
}
// The prefix that lines from AddLine and AddFormattedLine carry when the clock returns FixedTime;
// AppendText lines carry none, as the "raw output" line shows.
const QString kStamp = QStringLiteral("20260102_030405 ");

// The colour line `line` shows in, or an invalid colour for the palette's text colour.
QColor ColorOfLine(const CXRichEditCtrl& control, int line) {
  const QTextBlock block = control.document()->findBlockByNumber(line);
  if (!block.isValid()) {
    ADD_FAILURE() << "there is no line " << line;
    return QColor();
  }
  // Only the first fragment's format is read, so a line that mixes colours reports its first one.
  const QTextCharFormat format = block.begin().fragment().charFormat();
  // With no foreground brush set, the line uses the palette colour; the invalid QColor returned
  // here lets tests compare against QColor().
  if (!format.hasProperty(QTextFormat::ForegroundBrush)) return QColor();
  return format.foreground().color();
}

// Counts the events of one type that reach the objects it filters.
class CountingFilter final : public QObject {
 public:
  explicit CountingFilter(QEvent::Type type) : type_(type) {}
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == type_) ++count;
    // Returning false passes the event on unchanged, so the filter only counts and never alters
    // delivery.
    return false;
  }
  int count = 0;

 private:
  QEvent::Type type_;
};

class ActivityWindowTest : public ::testing::Test {
 protected:
  RecordingPrompt prompt_;
  // Declared after prompt_, so it is constructed after the prompt it holds a reference to.
  CXRichEditCtrl control_{prompt_};
};

TEST_F(ActivityWindowTest, EachColorCodeShowsItsColorAndUncoloredLinesReturnToDefault) {
  const struct {
    LogColor code;
    QColor shown;
  } cases[] = {
      {LogColor::kBlue, QColor(0, 0, 255)}, {LogColor::kRed, QColor(255, 0, 0)},
      {LogColor::kDefault, QColor()},       {LogColor::kBlack, QColor(0, 0, 0)},
      {LogColor::kRed, QColor(255, 0, 0)},  {static_cast<LogColor>(7), QColor()},
  };
  // Each case adds exactly one line, so line index equals case index; code 7 has no named colour
  // and shows the default.
  for (const auto& entry : cases) control_.AppendText(QStringLiteral("line\n"), entry.code);
  for (int line = 0; line < static_cast<int>(std::size(cases)); ++line) {
    EXPECT_EQ(ColorOfLine(control_, line), cases[line].shown) << "line " << line;
  }
}

TEST_F(ActivityWindowTest, EmptyTextAppendsNothingAndLeavesTheViewAlone) {
  control_.resize(300, 120);
  control_.show();
  // Fifty lines overflow a 120-pixel view, which gives the scroll bar a range to work with.
  for (int line = 0; line < 50; ++line) control_.AppendText(QStringLiteral("line\n"));
  // One line up: close enough to the bottom that a real append would scroll.
  QScrollBar* bar = control_.verticalScrollBar();
  bar->setValue(bar->maximum() - 1);
  const QString before = control_.toPlainText();

  control_.AppendText(QString(), LogColor::kRed);
  control_.AppendLines({{QString(), LogColor::kBlue}, {QString(), LogColor::kDefault}});

  EXPECT_EQ(control_.toPlainText(), before);
  EXPECT_EQ(bar->value(), bar->maximum() - 1);
  control_.AppendText(QStringLiteral("after\n"));
  EXPECT_FALSE(ColorOfLine(control_, 50).isValid()) << "an empty red append coloured the next line";
}

TEST_F(ActivityWindowTest, FollowsTheEndOnlyWithin20PixelsOfTheBottom) {
  control_.resize(300, 120);
  control_.show();
  QScrollBar* bar = control_.verticalScrollBar();
  // Turns the 20-pixel threshold into lines: with 15-pixel lines, 20/15+2 = 3 lines = 45 pixels
  // up, which is past the threshold and must not follow.
  const int lineHeight = control_.fontMetrics().lineSpacing();
  // Lines scrolled up from the bottom, and whether the next append still follows the end.
  const struct {
    int linesUp;
    bool follows;
  } cases[] = {{0, true}, {1, true}, {20 / lineHeight + 2, false}, {40, false}};
  for (const auto& entry : cases) {
    // Each case adds 100 more lines, so the maximum keeps growing; the assertion below makes sure
    // 40 lines up stays within range.
    for (int line = 0; line < 100; ++line) control_.AppendText(QStringLiteral("filler\n"));
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(bar->maximum() - entry.linesUp);
    const int before = bar->value();
    control_.AppendText(QStringLiteral("new\n"));
    if (entry.follows) {
      EXPECT_EQ(bar->value(), bar->maximum()) << entry.linesUp << " lines up";
    } else {
      EXPECT_EQ(bar->value(), before) << entry.linesUp << " lines up";
      EXPECT_LT(bar->value(), bar->maximum());
    }
  }
}

TEST_F(ActivityWindowTest, AViewAtTheBottomStaysThereWhenTheWindowShrinks) {
  control_.resize(300, 300);
  control_.show();
  for (int line = 0; line < 100; ++line) control_.AppendText(QStringLiteral("line\n"));
  QScrollBar* bar = control_.verticalScrollBar();
  const int tallMaximum = bar->maximum();

  control_.resize(300, 100);

  // A shorter viewport raises the maximum, and a view that sat at the bottom must follow it there.
  ASSERT_GT(bar->maximum(), tallMaximum);
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ActivityWindowTest, AppendingKeepsTheUsersSelectionAndCaret) {
  control_.AppendText(QStringLiteral("first\n"));
  control_.selectAll();
  control_.AppendText(QStringLiteral("second\n"));
  // selectedText reports line breaks as U+2029, the paragraph separator, not as "\n".
  EXPECT_EQ(control_.textCursor().selectedText(), QStringLiteral("first\u2029"));

  control_.moveCursor(QTextCursor::End);
  const int end = control_.textCursor().position();
  control_.AppendText(QStringLiteral("third\n"));
  EXPECT_FALSE(control_.textCursor().hasSelection());
  EXPECT_EQ(control_.textCursor().position(), end);
}

// A long burn-in outgrows the window: the start of the run and the latest lines stay, and one
// blue line where the removed lines were counts them.
TEST_F(ActivityWindowTest, KeepsTheFirstAndTheLatestLinesAndSaysWhereLinesWereRemoved) {
  // Five lines in all, with the first two kept. After "six", lines three and four are dropped:
  // one, two, marker, five, six. After "eight", three through six are gone, which makes 4.
  control_.SetLineLimit(5, 2);
  const auto removed = [](int count) {
    return QStringLiteral(
               "----- %1 lines removed here: the window keeps the first 2 lines and the "
               "latest ones, 5 lines in all -----\n")
        .arg(count);
  };
  control_.AppendLines({{QStringLiteral("one\n"), LogColor::kDefault},
                        {QStringLiteral("two\n"), LogColor::kRed},
                        {QStringLiteral("three\n"), LogColor::kDefault},
                        {QStringLiteral("four\n"), LogColor::kDefault},
                        {QStringLiteral("five\n"), LogColor::kDefault}});
  EXPECT_EQ(control_.toPlainText(), QStringLiteral("one\ntwo\nthree\nfour\nfive\n"))
      << "nothing is removed up to the limit";

  control_.AppendText(QStringLiteral("six\n"), LogColor::kRed);
  EXPECT_EQ(control_.toPlainText(), "one\ntwo\n" + removed(2) + "five\nsix\n");

  control_.AppendLines({{QStringLiteral("seven\n"), LogColor::kDefault},
                        {QStringLiteral("eight\n"), LogColor::kBlue}});
  EXPECT_EQ(control_.toPlainText(), "one\ntwo\n" + removed(4) + "seven\neight\n");
  EXPECT_FALSE(ColorOfLine(control_, 0).isValid());
  EXPECT_EQ(ColorOfLine(control_, 1), QColor(255, 0, 0));
  EXPECT_EQ(ColorOfLine(control_, 2), QColor(0, 0, 255)) << "the removed-lines line";
  EXPECT_FALSE(ColorOfLine(control_, 3).isValid());
  EXPECT_EQ(ColorOfLine(control_, 4), QColor(0, 0, 255));
}

// A user reading among the latest lines keeps seeing them while older ones are removed.
TEST_F(ActivityWindowTest, AViewAmongTheLatestLinesStaysOnThemWhileLinesAreRemoved) {
  // With 80 lines against a limit of 60, trimming has already happened before the view is moved.
  control_.SetLineLimit(60, 2);
  control_.resize(300, 120);
  control_.show();
  for (int line = 0; line < 80; ++line) control_.AppendText(FormatText("line %d\n", line).c_str());
  QScrollBar* bar = control_.verticalScrollBar();
  bar->setValue(30);
  const QString shown = control_.document()->findBlockByNumber(bar->value()).text();
  ASSERT_TRUE(shown.startsWith(QStringLiteral("line ")));
  control_.AppendLines({{QStringLiteral("new\n"), LogColor::kDefault},
                        {QStringLiteral("newer\n"), LogColor::kDefault}});
  // The line at the scroll bar's value must still be the same text after two more appends cause
  // older lines to be removed.
  EXPECT_EQ(control_.document()->findBlockByNumber(bar->value()).text().toStdString(),
            shown.toStdString());
}

// Hours of 88 workloads printing every 5 s: the start of the run is still there to be saved.
TEST_F(ActivityWindowTest, ALongRunKeepsItsStartWithinTheLineLimit) {
  ActivityLog log(FixedTime);
  log.Attach(control_);
  log.AddLine("TDP Test started.\n");
  constexpr int kWorkloads = 88;
  // Appends enough rounds to pass the limit by ten rounds' worth of lines, so trimming runs many
  // times.
  for (int round = 0; round * kWorkloads < CXRichEditCtrl::kLineLimit + 10 * kWorkloads; ++round) {
    for (int workload = 0; workload < kWorkloads; ++workload) {
      log.AppendText(
          FormatText("CPU:00 CORE:%02d LP:00 Process - corewl1.exe: round %d\n", workload, round));
    }
    // Flushes the queued lines every round, so trimming happens as the run goes and not in one
    // final batch.
    QCoreApplication::processEvents();
  }
  const QTextDocument& text = *control_.document();
  // The trailing newline leaves an empty last block, so one block is not counted.
  EXPECT_EQ(text.blockCount() - 1, CXRichEditCtrl::kLineLimit);
  EXPECT_EQ(text.firstBlock().text(), kStamp + "TDP Test started.");
  EXPECT_EQ(text.findBlockByNumber(1).text(),
            QStringLiteral("CPU:00 CORE:00 LP:00 Process - corewl1.exe: round 0"));
  EXPECT_TRUE(text.findBlockByNumber(CXRichEditCtrl::kKeptFirstLines)
                  .text()
                  .contains(QStringLiteral("lines removed here")));
  // lastBlock is the empty block after the final newline, so previous() is the newest text line.
  EXPECT_TRUE(
      text.lastBlock().previous().text().endsWith(QStringLiteral("CORE:87 LP:00 Process - "
                                                                 "corewl1.exe: round 1146")))
      << text.lastBlock().previous().text().toStdString();
}

TEST_F(ActivityWindowTest, LinesAddedBeforeAttachComeFirstInOrderAndColor) {
  ActivityLog log(FixedTime);
  log.AddLine("launch failed\n", LogColor::kRed);
  log.AppendText("raw output\n", LogColor::kBlue);
  log.AddFormattedLine("Core %d of %s", 3, "CPU 1");
  // Nothing is attached yet; the lines stay in the log until Attach.
  QCoreApplication::processEvents();

  log.Attach(control_);
  // AddFormattedLine adds the stamp and the line break itself, which is why "Core 3 of CPU 1" ends
  // with "\n" here.
  const QString waiting = kStamp + "launch failed\nraw output\n" + kStamp + "Core 3 of CPU 1\n";
  EXPECT_EQ(control_.toPlainText(), waiting) << "attaching shows the waiting lines";
  log.AddLine("after attach\n");
  QCoreApplication::processEvents();

  EXPECT_EQ(control_.toPlainText(), waiting + kStamp + "after attach\n");
  EXPECT_EQ(ColorOfLine(control_, 0), QColor(255, 0, 0));
  EXPECT_EQ(ColorOfLine(control_, 1), QColor(0, 0, 255));
  EXPECT_FALSE(ColorOfLine(control_, 2).isValid());
  EXPECT_FALSE(ColorOfLine(control_, 3).isValid());
}

TEST_F(ActivityWindowTest, QueuedLinesArriveInOneEditPerEventLoopPass) {
  ActivityLog log(FixedTime);
  log.Attach(control_);
  int edits = 0;
  // contentsChange fires once for each edit of the document, so edits counts how many separate
  // edits there were.
  QObject::connect(control_.document(), &QTextDocument::contentsChange, [&] { ++edits; });
  // Queued invocations reach an object as MetaCall events, so this counts the flush calls posted
  // to the log.
  CountingFilter posted(QEvent::MetaCall);
  log.installEventFilter(&posted);
  std::thread writer([&] {
    for (int line = 0; line < 500; ++line) log.AddFormattedLine("line %d", line);
  });
  writer.join();
  // The writer has finished but no event-loop pass has run, so nothing may reach the control from
  // its thread yet.
  EXPECT_TRUE(control_.document()->isEmpty()) << "lines must wait for the user-interface thread";

  QCoreApplication::processEvents();

  EXPECT_EQ(posted.count, 1) << "one flush call for the whole queue";
  EXPECT_EQ(edits, 1);
  // 500 lines plus the empty block after the last newline.
  EXPECT_EQ(control_.document()->blockCount(), 501);
}

TEST_F(ActivityWindowTest, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
  ActivityLog log(FixedTime);
  log.Attach(control_);
  constexpr int kThreads = 4;
  constexpr int kLines = 400;
  std::atomic<int> running = kThreads;
  std::vector<std::thread> writers;
  for (int thread = 0; thread < kThreads; ++thread) {
    writers.emplace_back([&, thread] {
      for (int line = 0; line < kLines; ++line) {
        // The thread index is also the colour code: 0 to 3 give default, blue, red and black, as
        // threadColor lists.
        log.AddLine(FormatText("thread %d line %d of a longer message\n", thread, line),
                    static_cast<LogColor>(thread));
      }
      --running;
    });
  }
  while (running > 0) QCoreApplication::processEvents();
  for (std::thread& writer : writers) writer.join();
  // One more pass shows whatever was queued after the loop's last pass.
  QCoreApplication::processEvents();

  const QStringList lines = control_.toPlainText().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), kThreads * kLines);
  const QRegularExpression whole(
      QStringLiteral("^20260102_030405 thread (\\d) line (\\d+) of a "
                     "longer message$"));
  const QColor threadColor[kThreads] = {QColor(), QColor(0, 0, 255), QColor(255, 0, 0),
                                        QColor(0, 0, 0)};
  int next[kThreads] = {};
  for (int index = 0; index < lines.size(); ++index) {
    const QRegularExpressionMatch match = whole.match(lines[index]);
    ASSERT_TRUE(match.hasMatch()) << lines[index].toStdString();
    const int thread = match.captured(1).toInt();
    // Lines from different threads may interleave, but each thread's numbers must run 0, 1, 2 and
    // so on; next[] holds the number expected from each thread.
    EXPECT_EQ(match.captured(2).toInt(), next[thread]++) << "thread " << thread;
    EXPECT_EQ(ColorOfLine(control_, index), threadColor[thread]) << "line " << index;
  }
}

std::vector<std::pair<QString, bool>> MenuItems(CXRichEditCtrl& control) {
  // The menu is destroyed on return, so only its texts and enabled states are copied out.
  const std::unique_ptr<QMenu> menu = control.CreateContextMenu();
  std::vector<std::pair<QString, bool>> items;
  for (const QAction* action : menu->actions())
    items.emplace_back(action->text(), action->isEnabled());
  return items;
}

TEST_F(ActivityWindowTest, ContextMenuOffersCopySelectAllSaveGreyedByState) {
  using Items = std::vector<std::pair<QString, bool>>;
  const QString copy = QStringLiteral("Copy");
  const QString selectAll = QStringLiteral("Select All");
  const QString save = QStringLiteral("Save Log...");
  // An empty control offers nothing to copy, select or save.
  EXPECT_EQ(MenuItems(control_), (Items{{copy, false}, {selectAll, false}, {save, false}}));

  control_.AppendText(QStringLiteral("some text\n"));
  EXPECT_EQ(MenuItems(control_), (Items{{copy, false}, {selectAll, true}, {save, true}}));

  control_.selectAll();
  EXPECT_EQ(MenuItems(control_), (Items{{copy, true}, {selectAll, true}, {save, true}}));
}

// Opens the context menu with `event`, and reports where it opened and what it offered.
QPoint OpenedMenuAt(CXRichEditCtrl& control, QContextMenuEvent& event) {
  QPoint openedAt(-1, -1);
  // The zero-delay timer fires in an event-loop pass that runs while the open popup keeps
  // sendEvent from returning; it records where the popup opened and closes it so sendEvent can
  // return.
  QTimer::singleShot(0, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr) return;
    openedAt = popup->pos();
    popup->close();
  });
  QCoreApplication::sendEvent(control.viewport(), &event);
  return openedAt;
}

TEST_F(ActivityWindowTest, ContextMenuOpensAtTheKeyboardPointOrTheClickedPointMovingTheCaret) {
  control_.resize(300, 120);
  control_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&control_));
  control_.AppendText(QStringLiteral("first line\nsecond line\n"));

  const QPoint elsewhere(200, 90);
  QContextMenuEvent byKeyboard(QContextMenuEvent::Keyboard, elsewhere,
                               control_.viewport()->mapToGlobal(elsewhere));
  // A keyboard request ignores the event's position and opens at a fixed point inside the
  // viewport.
  EXPECT_EQ(OpenedMenuAt(control_, byKeyboard), control_.viewport()->mapToGlobal(QPoint(16, 32)));

  const QRect secondLine =
      control_.cursorRect(QTextCursor(control_.document()->findBlockByNumber(1)));
  // Twenty pixels right of the caret rectangle's centre, still on the second line.
  const QPoint clicked = secondLine.center() + QPoint(20, 0);
  QContextMenuEvent byMouse(QContextMenuEvent::Mouse, clicked,
                            control_.viewport()->mapToGlobal(clicked));
  EXPECT_EQ(OpenedMenuAt(control_, byMouse), control_.viewport()->mapToGlobal(clicked));
  // A mouse request also moves the caret to the clicked line, block 1.
  EXPECT_EQ(control_.textCursor().blockNumber(), 1);
}

TEST_F(ActivityWindowTest, KeysSelectAllAndCopyAndEscapeStopsAtTheControl) {
  control_.AppendText(QStringLiteral("copied\n"));
  QTest::keyClick(&control_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&control_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("copied\n"));

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&control_, &escape);
  // An accepted Escape goes no further, so a dialog holding the control is not closed by it.
  EXPECT_TRUE(escape.isAccepted());
}

TEST_F(ActivityWindowTest, SaveLogWritesTheTextAsUtf16LittleEndianWithoutMark) {
  const QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("CLY.log"));
  control_.SetSaveChooser([&](QWidget*) { return path; });
  // a, e acute, euro sign, a character beyond 16 bits (a surrogate pair), line break.
  control_.AppendText(QString::fromUtf8("a\u00e9\u20ac\U0001F600\n"), LogColor::kRed);
  control_.AppendText(QStringLiteral("b\n"));

  ASSERT_TRUE(control_.SaveLog());

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The length of 16 is given because the literal contains zero bytes, which would otherwise end
  // it early.
  const QByteArray expected("a\0\xe9\0\xac\x20\x3d\xd8\x00\xde\n\0b\0\n\0", 16);
  EXPECT_EQ(file.readAll(), expected);
  EXPECT_TRUE(prompt_.shown.empty());
}

// The dialog asked before replacing the name; a link someone put there is replaced, not written
// through.
TEST_F(ActivityWindowTest, SaveLogReplacesALinkAtTheChosenNameInsteadOfWritingThroughIt) {
  const QTemporaryDir folder;
  const QString victim = folder.filePath(QStringLiteral("victim"));
  const QString path = folder.filePath(QStringLiteral("CLY.log"));
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious");
  }
  // Creates a symbolic link at the name the chooser will return, pointing at victim.
  ASSERT_TRUE(QFile::link(victim, path));
  control_.SetSaveChooser([&](QWidget*) { return path; });
  control_.AppendText(QStringLiteral("b\n"));

  ASSERT_TRUE(control_.SaveLog());

  EXPECT_FALSE(QFileInfo(path).isSymLink());
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("b\0\n\0", 4));
  QFile kept(victim);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The link's target still holds its old bytes, which shows the save replaced the link instead of
  // writing through it.
  EXPECT_EQ(kept.readAll(), QByteArray("precious"));
}

TEST_F(ActivityWindowTest, SaveLogFailuresAreReportedAndLeaveTheText) {
  control_.AppendText(QStringLiteral("kept\n"));
  const struct {
    QString path;
    std::vector<std::string> shown;
  } cases[] = {
      {QStringLiteral("/nonexistent-folder/x.log"),
       {"error: Failed to create log file \"/nonexistent-folder/x.log\"."}},
      {QStringLiteral("/dev/full"), {"error: Failed to write log file \"/dev/full\"."}},
      {QString(), {}},  // cancelled
  };
  for (const auto& entry : cases) {
    prompt_.shown.clear();
    control_.SetSaveChooser([&](QWidget*) { return entry.path; });
    EXPECT_FALSE(control_.SaveLog()) << entry.path.toStdString();
    EXPECT_EQ(prompt_.shown, entry.shown);
    EXPECT_EQ(control_.toPlainText(), QStringLiteral("kept\n"));
  }
}

}  // namespace
}  // namespace calyra
