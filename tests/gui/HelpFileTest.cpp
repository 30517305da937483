// Where the help page is found: beside the program in a build, in the installed doc folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "gui/HelpWindow.h"

namespace calyra {
namespace {

TEST(HelpFile, BesideTheProgramFirstThenWhereThePackagePutsIt) {
  struct Case {
    const char* what;
    bool beside;
    bool installed;
    const char* expected;  // relative to the root of the installation
  };
  const Case cases[] = {
      {"a build", true, false, "bin/Calyra.html"},
      {"a build that is also installed", true, true, "bin/Calyra.html"},
      {"an installation", false, true, "share/doc/calyra/Calyra.html"},
      {"neither: the message names the place beside it", false, false, "bin/Calyra.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QTemporaryDir root;
    const QDir folder(root.path());
    folder.mkpath("bin");
    folder.mkpath("share/doc/calyra");
    if (c.beside) QFile(folder.filePath("bin/Calyra.html")).open(QIODevice::WriteOnly);
    if (c.installed) {
      QFile(folder.filePath("share/doc/calyra/Calyra.html")).open(QIODevice::WriteOnly);
    }
    EXPECT_EQ(HelpFilePathFrom(folder.filePath("bin")), folder.filePath(c.expected));
  }
}

}  // namespace
}  // namespace calyra
