// The program's file dialogs never open the files they list.
#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include "FileDialogProbe.h"
#include "gui/CLogSettings.h"
#include "gui/CXRichEditCtrl.h"
#include "gui/FileDialogs.h"
#include "support/FakePlatform.h"

namespace calyra {
namespace {

// A regular file whose name says nothing and whose bytes say PNG: Qt's own provider reads them,
// as it would read /proc/kmsg and wait.
TEST(NameOnlyIconProvider, TellsTypesFromNamesWithoutReadingTheFile) {
  // The temporary folder and every file written into it are removed when the test ends.
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const auto write = [&folder](const char* name, const QByteArray& bytes) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return QFileInfo(file.fileName());
  };
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
  const QFileInfo nameless = write("kmsg", png);
  // By default QMimeDatabase matches on a file's content as well as its name. The ASSERT confirms
  // that Qt's provider gives the same content-based answer for the nameless file.
  const QString byContent = QMimeDatabase().mimeTypeForFile(nameless).comment();
  ASSERT_EQ(QFileIconProvider().type(nameless).toStdString(), byContent.toStdString())
      << "Qt's own provider reads the file";

  const NameOnlyIconProvider provider;
  const auto byName = [](const QFileInfo& info) {
    return QMimeDatabase()
        .mimeTypeForFile(info, QMimeDatabase::MatchExtension)
        .comment()
        .toStdString();
  };
  // The name-only provider must give the extension-only match, which differs from the
  // content-based one for a file named "kmsg".
  EXPECT_EQ(provider.type(nameless).toStdString(), byName(nameless));
  EXPECT_NE(provider.type(nameless), byContent);
  const QFileInfo log = write("CLY.log", png);
  EXPECT_EQ(provider.type(log).toStdString(), byName(log)) << "the suffix names the type";
  // Directories get the same type text from both providers.
  const QFileInfo directory(folder.path());
  EXPECT_EQ(provider.type(directory), QFileIconProvider().type(directory))
      << "folders keep their kind";
}

TEST(FileDialogs, SaveLogAndTheLogFolderListAndCompleteByNameOnly) {
  test::RecordingPrompt prompt;
  CXRichEditCtrl control(prompt);
  control.AppendText(QStringLiteral("line\n"));
  // Each dialog is opened by a callback that ProbeFileDialog runs and then cancels. A cancelled
  // SaveLog returns false, and a cancelled chooseFolder returns an empty string.
  CLogSettings settings(QStringLiteral("/tmp"), 0, 10, prompt);
  const struct {
    const char* name;
    std::function<void()> open;
  } dialogs[] = {
      {"Save Log", [&] { EXPECT_FALSE(control.SaveLog()) << "cancelled"; }},
      {"Select Log Folder",
       [&] { EXPECT_TRUE(settings.chooseFolder(&settings, QStringLiteral("/tmp")).isEmpty()); }},
  };
  // Both the file list and the name completer of each dialog must use the name-only provider.
  for (const auto& dialog : dialogs) {
    SCOPED_TRACE(dialog.name);
    const test::ShownFileDialog shown = test::ProbeFileDialog(dialog.open);
    ASSERT_TRUE(shown.opened);
    EXPECT_TRUE(shown.listsByName);
    EXPECT_TRUE(shown.completesByName);
  }
}

}  // namespace
}  // namespace calyra
