// The file dialogs' name-only icons and types.
#include "gui/FileDialogs.h"

#include <QFileDialog>
#include <QMimeDatabase>

namespace calyra {

namespace {

QMimeType MimeTypeByName(const QFileInfo& info) {
  return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

}  // namespace

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
  if (info.isDir()) return QFileIconProvider::icon(info);
  return QIcon::fromTheme(MimeTypeByName(info).iconName(), icon(File));
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
  // Anything but a regular file is told apart by its kind alone, without a read.
  if (!info.isFile()) return QFileIconProvider::type(info);
  const QMimeType mimeType = MimeTypeByName(info);
  return mimeType.comment().isEmpty() ? mimeType.name() : mimeType.comment();
}

void ListWithoutOpening(QFileDialog& dialog) {
  // The dialog borrows the provider and its list may ask for icons from a worker thread until
  // the very end, so the one provider lives as long as the program.
  static auto* const provider = new NameOnlyIconProvider;
  dialog.setIconProvider(provider);
}

}  // namespace calyra
