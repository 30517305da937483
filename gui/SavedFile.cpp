// Writing the files the user saves from the window without following what others planted.
#include "gui/SavedFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

namespace calyra {

namespace {

// What the user's saved files allow: the owner writes, everyone reads.
constexpr QFileDevice::Permissions kSavedFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::ReadOther;

// Writes and closes `file`, which is open.
SaveFailure WriteAndClose(QFileDevice& file, const QByteArray& bytes, QString& why) {
  const bool written = file.write(bytes) == bytes.size();
  // Closing flushes the buffer; a failure there leaves its error on the file.
  file.close();
  if (!written || file.error() != QFileDevice::NoError) {
    why = file.errorString();
    return SaveFailure::kWrite;
  }
  return SaveFailure::kNone;
}

SaveFailure ReplaceByRename(const QString& path, const QByteArray& bytes, QString& why) {
  // A new file beside the old one, so the rename never crosses file systems.
  QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
  if (!temporary.open() || !temporary.setPermissions(kSavedFilePermissions)) {
    why = temporary.errorString();
    return SaveFailure::kCreate;
  }
  if (const SaveFailure failure = WriteAndClose(temporary, bytes, why);
      failure != SaveFailure::kNone) {
    return failure;
  }
  std::error_code error;
  std::filesystem::rename(QFile::encodeName(temporary.fileName()).toStdString(),
                          QFile::encodeName(path).toStdString(), error);
  if (error) {
    why = QString::fromStdString(error.message());
    return SaveFailure::kCreate;
  }
  temporary.setAutoRemove(false);
  return SaveFailure::kNone;
}

SaveFailure Open(QFile& file, QIODevice::OpenMode mode, const QByteArray& bytes, QString& why) {
  if (!file.open(mode)) {
    why = file.errorString();
    return SaveFailure::kCreate;
  }
  return WriteAndClose(file, bytes, why);
}

}  // namespace

SaveFailure WriteChosenFile(const QString& path, const QByteArray& bytes, bool shownByDialog,
                            QString& why) {
  QFile file(path);
  // NewOnly fails on any name that exists, a link among them, so it never follows one.
  if (!shownByDialog) return Open(file, QIODevice::WriteOnly | QIODevice::NewOnly, bytes, why);
  const QFileInfo existing(path);
  if (existing.exists() && !existing.isSymLink() && !existing.isFile() && !existing.isDir()) {
    return Open(file, QIODevice::WriteOnly, bytes, why);
  }
  return ReplaceByRename(path, bytes, why);
}

}  // namespace calyra
