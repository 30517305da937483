// Tests of the run-time, maximum-power and log settings dialogs, and of every dialog's captions.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "gui/CEditRunTimeDlg.h"
#include "gui/CLogSettings.h"
#include "gui/CPmaxConfigDlg.h"
#include "gui/IntegerEdit.h"
#include "orchestration/TestConfiguration.h"
#include "support/FakePlatform.h"

namespace calyra {
namespace {

using test::RecordingPrompt;

// Clicks the dialog's standard button, so Ok and Cancel go through the dialog's own handling,
// including its validation, just as a user's click would. The dialog must hold a button box with
// that button.
void Press(QDialog& dialog, QDialogButtonBox::StandardButton which) {
  dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

// Every caption a dialog shows: labels, group boxes, check boxes.
std::vector<QString> Captions(const QWidget& dialog) {
  // Labels, group-box titles and check-box texts all go into one list, and duplicates are kept, so
  // a caption shown twice has to be expected twice.
  std::vector<QString> captions;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) captions.push_back(label->text());
  for (const QGroupBox* box : dialog.findChildren<QGroupBox*>()) captions.push_back(box->title());
  for (const QCheckBox* box : dialog.findChildren<QCheckBox*>()) captions.push_back(box->text());
  // Sorting makes the comparison ignore the order in which widgets were created or found.
  std::sort(captions.begin(), captions.end());
  return captions;
}

// Takes the vector by value and sorts that copy, so a literal list can be compared with the sorted
// result of Captions.
std::vector<QString> Sorted(std::vector<QString> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Each dialog must show exactly these texts, spelled exactly as given, so any added, dropped or
// reworded caption fails the test.
TEST(DialogTextsTest, EveryCaptionIsAsTheUserKnowsIt) {
  TestConfiguration config;
  RecordingPrompt prompt;
  // The dialog is a temporary bound to the const reference parameter, so it lives until the whole
  // EXPECT_EQ expression has finished.
  EXPECT_EQ(Captions(CEditRunTimeDlg(config, prompt)),
            Sorted({"Run Time Options", "Select Days/Hours/Mintues to run the test",
                    "Total running time:", "Loop until manually stopped"}));
  EXPECT_EQ(Captions(CPmaxConfigDlg(config, prompt)),
            Sorted({"PMAX Options", "Enter PMAX pre spike sync time (msec)", "Max. 15 sec",
                    "Enter PMAX post spike sync time (msec)", "Max. 30 sec",
                    "Randomize post spike run time", "Synchronize after post spike run",
                    "Enable PVP content", "Idle time (sec):"}));
  // The arguments are a log path, a stop-after time in seconds, a record limit and the prompt; an
  // empty path and the values 0 and 1 are enough to build the dialog.
  EXPECT_EQ(Captions(CLogSettings(QString(), 0, 1, prompt)),
            Sorted({"Log Path:", "Stop logging after:", "seconds (0= Log until manually stopped)",
                    "Max. records:"}));
}

// Gathers the four run-time fields of the configuration, so one EXPECT_EQ compares them all; the
// defaulted == compares them member by member.
struct RunTime {
  int32_t days;
  int32_t hours;
  int32_t minutes;
  int32_t loop;
  bool operator==(const RunTime&) const = default;
};

RunTime Stored(const TestConfiguration& config) {
  return {config.runDays, config.runHours, config.runMinutes, config.loopUntilStopped};
}

// Googletest uses this to print a RunTime in failure messages; {1, 2, 3, 0} prints as "1/2/3 loop
// 0".
void PrintTo(const RunTime& r, std::ostream* out) {
  *out << r.days << "/" << r.hours << "/" << r.minutes << " loop " << r.loop;
}

// The dialog is declared last, so it is built after config_ and prompt_, which it holds by
// reference; members are constructed in declaration order.
class RunTimeTest : public ::testing::Test {
 protected:
  TestConfiguration config_;
  RecordingPrompt prompt_;
  CEditRunTimeDlg dialog_{config_, prompt_};
};

// The lists hold 0–30 days, 0–23 hours and 0–59 minutes, so each index equals its value. A fresh
// configuration opens with every list at 0 and the loop box checked.
TEST_F(RunTimeTest, FreshConfigurationLoopsForever) {
  EXPECT_EQ(dialog_.objectName(), "CEditRunTimeDlg");
  EXPECT_EQ(dialog_.windowTitle(), "Edit Run Time");
  EXPECT_EQ(dialog_.DaysList()->count(), 31);
  EXPECT_EQ(dialog_.DaysList()->itemText(30), "30 Days");
  EXPECT_EQ(dialog_.HoursList()->count(), 24);
  EXPECT_EQ(dialog_.HoursList()->itemText(23), "23 Hours");
  EXPECT_EQ(dialog_.MinutesList()->count(), 60);
  EXPECT_EQ(dialog_.MinutesList()->itemText(0), "0 Minutes");
  for (QComboBox* list : {dialog_.DaysList(), dialog_.HoursList(), dialog_.MinutesList()}) {
    EXPECT_EQ(list->currentIndex(), 0);
  }
  EXPECT_EQ(dialog_.LoopBox()->text(), "Loop until manually stopped");
  EXPECT_TRUE(dialog_.LoopBox()->isChecked());
  EXPECT_EQ(dialog_.Total()->text(), "Loop Forever");
}

// Picking a non-zero entry unchecks the loop box. runSeconds works out as 1×86400 + 2×3600 + 3×60
// = 93780.
TEST_F(RunTimeTest, ChosenTimeClearsTheLoopAndIsStored) {
  dialog_.DaysList()->setCurrentIndex(1);
  dialog_.HoursList()->setCurrentIndex(2);
  dialog_.MinutesList()->setCurrentIndex(3);
  EXPECT_FALSE(dialog_.LoopBox()->isChecked());
  EXPECT_EQ(dialog_.Total()->text(), "1 Days : 2 Hours : 3 Minutes");
  Press(dialog_, QDialogButtonBox::Ok);
  EXPECT_EQ(Stored(config_), (RunTime{1, 2, 3, 0}));
  EXPECT_EQ(config_.runSeconds(), 93780);

  // A second dialog on the same configuration reads back the stored values and shows them.
  CEditRunTimeDlg again(config_, prompt_);
  EXPECT_EQ(again.MinutesList()->currentIndex(), 3);
  EXPECT_FALSE(again.LoopBox()->isChecked());
  EXPECT_EQ(again.Total()->text(), "1 Days : 2 Hours : 3 Minutes");
}

// Clicking the checked loop box when every list is at 0 leaves it checked. The total then shows a
// zero time rather than "Loop Forever", and Ok still stores loop as 1.
TEST_F(RunTimeTest, ClearingTheLoopWithNoTimeChecksItAgain) {
  dialog_.LoopBox()->click();
  EXPECT_TRUE(dialog_.LoopBox()->isChecked());
  EXPECT_EQ(dialog_.Total()->text(), "0 Days : 0 Hours : 0 Minutes");
  Press(dialog_, QDialogButtonBox::Ok);
  EXPECT_EQ(Stored(config_), (RunTime{0, 0, 0, 1}));
}

// Checking the loop box keeps the lists where they are. A later change to one list clears the
// loop, and the total then counts only that list: days and hours count as 0 even though their
// lists still show 1 and 2, as the stored {0, 0, 5, 0} confirms.
TEST_F(RunTimeTest, LoopZeroesTheTimeUntilAListChanges) {
  dialog_.DaysList()->setCurrentIndex(1);
  dialog_.HoursList()->setCurrentIndex(2);
  dialog_.MinutesList()->setCurrentIndex(3);
  dialog_.LoopBox()->click();
  EXPECT_EQ(dialog_.Total()->text(), "Loop Forever");
  EXPECT_EQ(dialog_.DaysList()->currentIndex(), 1);
  dialog_.MinutesList()->setCurrentIndex(5);
  EXPECT_EQ(dialog_.Total()->text(), "0 Days : 0 Hours : 5 Minutes");
  EXPECT_FALSE(dialog_.LoopBox()->isChecked());
  EXPECT_EQ(dialog_.DaysList()->currentIndex(), 1);
  EXPECT_EQ(dialog_.HoursList()->currentIndex(), 2);
  Press(dialog_, QDialogButtonBox::Ok);
  EXPECT_EQ(Stored(config_), (RunTime{0, 0, 5, 0}));
}

// Unchecking the loop box again rebuilds the total from the lists as they stand, here 1 day.
TEST_F(RunTimeTest, ClearingTheLoopTakesTheListsAgain) {
  dialog_.DaysList()->setCurrentIndex(1);
  dialog_.LoopBox()->click();
  dialog_.LoopBox()->click();
  EXPECT_EQ(dialog_.Total()->text(), "1 Days : 0 Hours : 0 Minutes");
  Press(dialog_, QDialogButtonBox::Ok);
  EXPECT_EQ(Stored(config_), (RunTime{1, 0, 0, 0}));
}

// After Cancel the configuration still holds the fresh values {0, 0, 0, 1}.
TEST_F(RunTimeTest, CancelWritesNothing) {
  dialog_.HoursList()->setCurrentIndex(4);
  Press(dialog_, QDialogButtonBox::Cancel);
  EXPECT_EQ(Stored(config_), (RunTime{0, 0, 0, 1}));
}

// The maximum-power timings.

class PmaxTest : public ::testing::Test {
 protected:
  TestConfiguration config_;
  RecordingPrompt prompt_;
};

// Only pmaxRandomPostRun is set here; 5000, 3000 and 0 are what a fresh configuration holds. While
// randomize is checked, the post-spike field is disabled; unchecking it enables the field again.
TEST_F(PmaxTest, ShowsTheStoredTimings) {
  config_.pmaxRandomPostRun = 1;
  CPmaxConfigDlg dialog(config_, prompt_);
  EXPECT_EQ(dialog.objectName(), "CPmaxConfigDlg");
  EXPECT_EQ(dialog.windowTitle(), "Edit PMAX Test Configuration");
  EXPECT_EQ(dialog.PreSpikeTime()->text(), "5000");
  EXPECT_EQ(dialog.PostSpikeTime()->text(), "3000");
  EXPECT_EQ(dialog.IdleTime()->text(), "0");
  EXPECT_TRUE(dialog.RandomizeBox()->isChecked());
  EXPECT_FALSE(dialog.PostSpikeTime()->isEnabled());
  EXPECT_TRUE(dialog.SynchronizeBox()->isChecked());
  EXPECT_TRUE(dialog.PvpBox()->isChecked());
  EXPECT_FALSE(dialog.PvpBox()->isEnabled());
  dialog.RandomizeBox()->click();
  EXPECT_TRUE(dialog.PostSpikeTime()->isEnabled());
}

// Each case names an edit through a pointer to a member function and a configuration field through
// a pointer to a data member. The accepted ranges are 1–15000 for pre, 0–30000 for post and 0–1000
// for idle. Each bound is tried together with the value just past it, and non-numeric or negative
// text gets the range message.
TEST_F(PmaxTest, FieldsAreCheckedAgainstTheirRanges) {
  using Edit = IntegerEdit* (CPmaxConfigDlg::*)() const;
  struct Case {
    Edit edit;
    int32_t TestConfiguration::*field;
    const char* text;
    const char* message;  // null when accepted
  };
  const Edit pre = &CPmaxConfigDlg::PreSpikeTime;
  const Edit post = &CPmaxConfigDlg::PostSpikeTime;
  const Edit idle = &CPmaxConfigDlg::IdleTime;
  auto preMs = &TestConfiguration::pmaxPreSyncMs;
  auto postMs = &TestConfiguration::pmaxPostRunMs;
  auto idleSec = &TestConfiguration::pmaxIdleSec;
  const char* preRange = "error: Enter an integer between 1 and 15000.";
  const char* postRange = "error: Enter an integer between 0 and 30000.";
  const char* idleRange = "error: Enter an integer between 0 and 1000.";
  for (const Case& c :
       {Case{pre, preMs, "0", preRange}, Case{pre, preMs, "15001", preRange},
        Case{pre, preMs, "15000", nullptr}, Case{pre, preMs, "1", nullptr},
        Case{pre, preMs, "abc", preRange}, Case{post, postMs, "0", nullptr},
        Case{post, postMs, "30000", nullptr}, Case{post, postMs, "30001", postRange},
        Case{idle, idleSec, "1000", nullptr}, Case{idle, idleSec, "1001", idleRange},
        Case{idle, idleSec, "-1", idleRange}}) {
    SCOPED_TRACE(c.text);
    // Each case uses its own configuration and prompt, so messages and stored values from one case
    // cannot reach the next.
    TestConfiguration edited;
    RecordingPrompt shown;
    CPmaxConfigDlg dialog(edited, shown);
    // The dialog is shown, so isVisible after a refused Ok proves that the dialog stayed open.
    dialog.show();
    IntegerEdit* edit = (dialog.*c.edit)();
    edit->setText(QString::fromLatin1(c.text));
    Press(dialog, QDialogButtonBox::Ok);
    if (c.message == nullptr) {
      EXPECT_TRUE(shown.shown.empty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      // Accepted text must come back unchanged as a number, for example "15000" becomes 15000 and
      // then "15000" again.
      EXPECT_EQ(QString::number(edited.*c.field), c.text);
    } else {
      EXPECT_EQ(shown.shown, std::vector<std::string>{c.message});
      EXPECT_TRUE(dialog.isVisible());
      // A refused value is left selected in its edit, and the field keeps the value a fresh
      // configuration has.
      EXPECT_EQ(edit->selectedText(), c.text);
      EXPECT_EQ(edited.*c.field, TestConfiguration().*c.field);
    }
  }
}

// The post-spike value is checked even while randomize has disabled its edit. The refused Ok
// writes nothing, so pmaxRandomPostRun stays 0; the next, valid Ok stores both the time and the
// flag.
TEST_F(PmaxTest, RandomisedPostSpikeTimeIsStillCheckedAndStored) {
  CPmaxConfigDlg dialog(config_, prompt_);
  dialog.PostSpikeTime()->setText(QStringLiteral("30001"));
  dialog.RandomizeBox()->click();
  EXPECT_FALSE(dialog.PostSpikeTime()->isEnabled());
  Press(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(prompt_.shown,
            std::vector<std::string>{"error: Enter an integer between 0 and 30000."});
  EXPECT_EQ(config_.pmaxRandomPostRun, 0);
  dialog.PostSpikeTime()->setText(QStringLiteral("1234"));
  Press(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(config_.pmaxPostRunMs, 1234);
  EXPECT_EQ(config_.pmaxRandomPostRun, 1);
}

// config_ carries over between the two rounds. The synchronize click turns the default 1 into 0 in
// the first round, and the stored 0 into 1 in the second, which gives pvp == 0 ? 0 : 1. The
// disabled PVP box never changes pmaxPvpContent.
TEST_F(PmaxTest, OkWritesTheCheckBoxesAndKeepsTheFixedContentChoice) {
  for (const int32_t pvp : {0, 1}) {
    SCOPED_TRACE(pvp);
    config_.pmaxPvpContent = pvp;
    CPmaxConfigDlg dialog(config_, prompt_);
    dialog.SynchronizeBox()->click();
    dialog.PreSpikeTime()->setText(QStringLiteral("15000"));
    dialog.IdleTime()->setText(QStringLiteral("7"));
    Press(dialog, QDialogButtonBox::Ok);
    EXPECT_EQ(config_.pmaxPvpContent, pvp);
    EXPECT_EQ(config_.pmaxPreSyncMs, 15000);
    EXPECT_EQ(config_.pmaxIdleSec, 7);
    EXPECT_EQ(config_.pmaxSyncAfterPostRun, pvp == 0 ? 0 : 1);
  }
}

// After Cancel the edited time and the randomize click are both dropped, and the fresh values 5000
// and 0 remain.
TEST_F(PmaxTest, CancelWritesNothing) {
  CPmaxConfigDlg dialog(config_, prompt_);
  dialog.PreSpikeTime()->setText(QStringLiteral("100"));
  dialog.RandomizeBox()->click();
  Press(dialog, QDialogButtonBox::Cancel);
  EXPECT_EQ(config_.pmaxPreSyncMs, 5000);
  EXPECT_EQ(config_.pmaxRandomPostRun, 0);
}

// The data log's settings.

TEST(LogSettingsTest, LimitsAreCheckedAndReadBack) {
  // Seconds must be 0–999999 and records 1–99999999; an empty seconds field gets the same range
  // message.
  struct Case {
    const char* seconds;
    const char* records;
    const char* message;  // null when accepted
  };
  for (const Case& c : {Case{"0", "1", nullptr}, Case{"999999", "99999999", nullptr},
                        Case{"10", "0", "error: Enter an integer between 1 and 99999999."},
                        Case{"-1", "10", "error: Enter an integer between 0 and 999999."},
                        Case{"", "10", "error: Enter an integer between 0 and 999999."}}) {
    SCOPED_TRACE(std::string(c.seconds) + " " + c.records);
    RecordingPrompt prompt;
    // The dialog starts from 60 seconds and 5000 records, and these are the values a refused Ok
    // must leave in place.
    CLogSettings dialog(QStringLiteral("/var/log/cly"), 60, 5000, prompt);
    dialog.show();
    dialog.StopAfterEdit()->setText(QString::fromLatin1(c.seconds));
    dialog.MaxRecordsEdit()->setText(QString::fromLatin1(c.records));
    // The path is changed in every case, so the test shows it is written back only when Ok is
    // accepted.
    dialog.LogPathEdit()->setText(QStringLiteral("/tmp/elsewhere"));
    Press(dialog, QDialogButtonBox::Ok);
    if (c.message == nullptr) {
      EXPECT_TRUE(prompt.shown.empty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      // Results are read from the dialog's public members, not from a configuration object.
      EXPECT_EQ(QString::number(dialog.stopAfterSeconds), c.seconds);
      EXPECT_EQ(QString::number(dialog.maxRecords), c.records);
      EXPECT_EQ(dialog.logPath, "/tmp/elsewhere");
    } else {
      EXPECT_EQ(prompt.shown, std::vector<std::string>{c.message});
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.stopAfterSeconds, 60);
      EXPECT_EQ(dialog.maxRecords, 5000);
      EXPECT_EQ(dialog.logPath, "/var/log/cly");
    }
  }
}

// Zero and the largest record limit are both shown exactly as they were passed in.
TEST(LogSettingsTest, ShowsTheValuesItWasGiven) {
  RecordingPrompt prompt;
  CLogSettings dialog(QStringLiteral("/var/log/cly"), 0, 99999999, prompt);
  EXPECT_EQ(dialog.objectName(), "CLogSettings");
  EXPECT_EQ(dialog.windowTitle(), "CLY Log Settings");
  EXPECT_EQ(dialog.LogPathEdit()->text(), "/var/log/cly");
  EXPECT_EQ(dialog.StopAfterEdit()->text(), "0");
  EXPECT_EQ(dialog.MaxRecordsEdit()->text(), "99999999");
}

TEST(LogSettingsTest, BrowsePutsTheChosenFolderIntoThePath) {
  RecordingPrompt prompt;
  CLogSettings dialog(QStringLiteral("/var/log/cly"), 0, 10, prompt);
  std::vector<QString> asked;
  QString answer = QStringLiteral("/srv/logs");
  // chooseFolder can be replaced. The lambda checks that it gets the dialog as its parent and
  // records the path it is passed.
  dialog.chooseFolder = [&](QWidget* parent, const QString& current) {
    EXPECT_EQ(parent, &dialog);
    asked.push_back(current);
    return answer;
  };
  dialog.BrowseAction()->trigger();
  EXPECT_EQ(dialog.LogPathEdit()->text(), "/srv/logs");
  // An empty answer leaves the path edit as it was. The second call receives "/srv/logs", which
  // shows that the edit's current text is what gets passed in.
  answer.clear();
  dialog.BrowseAction()->trigger();
  EXPECT_EQ(dialog.LogPathEdit()->text(), "/srv/logs");
  EXPECT_EQ(asked, (std::vector<QString>{"/var/log/cly", "/srv/logs"}));
  Press(dialog, QDialogButtonBox::Cancel);
  // Cancel keeps logPath at its original value even though the edit changed.
  EXPECT_EQ(dialog.logPath, "/var/log/cly");
}

// The constructor shows a seven-digit value in full, but Ok refuses it with the six-character
// message. Typed keys stop at six characters, so "12345678" becomes 123456, and that value is
// accepted.
TEST(LogSettingsTest, TooLongValueIsShownWholeAndRefused) {
  RecordingPrompt prompt;
  CLogSettings dialog(QString(), 1234567, 10, prompt);
  dialog.show();
  EXPECT_EQ(dialog.StopAfterEdit()->text(), "1234567");
  Press(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(prompt.shown, std::vector<std::string>{"error: Enter no more than 6 characters."});
  EXPECT_TRUE(dialog.isVisible());
  dialog.StopAfterEdit()->clear();
  QTest::keyClicks(dialog.StopAfterEdit(), QStringLiteral("12345678"));
  EXPECT_EQ(dialog.StopAfterEdit()->text(), "123456");
  Press(dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(dialog.stopAfterSeconds, 123456);
}

}  // namespace
}  // namespace calyra
