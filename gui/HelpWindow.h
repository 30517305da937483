// The help page, the help window and the key that opens it.
#pragma once

#include <QString>

class QWidget;

namespace calyra {

// The help page of a program in `programFolder`: beside it in a build, else where the package
// installs it; the path beside it when it is in neither place.
QString HelpFilePathFrom(const QString& programFolder);
// Where the package installs the help page: ../share/doc/calyra/ from the program's folder.
QString InstalledHelpFilePathFrom(const QString& programFolder);
// The help page of this program.
QString HelpFilePath();

// Opens the help window at `topic` (an anchor of the help page named after a window class; empty
// for the first page). It belongs to `owner`, so it is usable above a modal dialog.
void ShowHelp(QWidget* owner, const QString& topic);

// F1 anywhere in the program opens the help at the topic of the innermost dialog around the
// keyboard focus, or at the main window's topic.
void InstallHelpKey(QWidget& mainWindow);

}  // namespace calyra
