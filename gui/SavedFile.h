// Writing a file the user named in a Save dialog, and which step failed.
#pragma once

#include <QByteArray>
#include <QString>

namespace calyra {

// Which step of saving a file failed.
enum class SaveFailure { kNone, kCreate, kWrite };

// Writes a file the user named in a Save dialog. A name the dialog returned (it showed that name
// and asked before replacing it) that holds a file or a link is replaced by a new file renamed
// over it, so a link or a second name someone put there is replaced, never written through; a
// device the user chose is written in place. A name the dialog did not show (a suffix added
// afterwards) must not exist yet. `why` says what went wrong.
SaveFailure WriteChosenFile(const QString& path, const QByteArray& bytes, bool shownByDialog,
                            QString& why);

}  // namespace calyra
