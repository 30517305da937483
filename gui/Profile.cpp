// The per-user settings file, used only where nobody but its user can have put it.
#include "gui/Profile.h"

#include <QSettings>
#include <QStandardPaths>
#include <iostream>

#include "gui/GuiText.h"
#include "platform/OwnedPaths.h"

namespace calyra {

namespace {

// The user's configuration folder, the organisation's folder in it and the file.
constexpr int kProfilePathComponents = 3;

QString Key(const QString& section, const QString& entry) { return section + '/' + entry; }

// The settings file, or nothing when another user could have put it, a folder on its way or a
// link there: then the window starts from its defaults and saves nothing. Why goes to standard
// error once.
std::optional<QString> UsableProfileFile() {
  const QString path = ProfileFile();
  const std::string why = WhyNotOwnedPath(path.toStdString(), kProfilePathComponents);
  if (why.empty()) return path;
  static std::string lastReported;
  if (why != lastReported) {
    lastReported = why;
    std::cerr << "calyra: the window's saved settings in " << path.toStdString()
              << " are not read and nothing is saved there: " << why << ".\n";
  }
  return std::nullopt;
}

}  // namespace

QString ProfileFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' +
         kProfileOrganization + '/' + kApplicationName + QStringLiteral(".ini");
}

std::optional<QByteArray> ReadProfileBinary(const QString& section, const QString& entry) {
  const std::optional<QString> path = UsableProfileFile();
  if (!path) return std::nullopt;
  const QSettings profile(*path, QSettings::IniFormat);
  const QVariant value = profile.value(Key(section, entry));
  if (!value.isValid()) return std::nullopt;
  return value.toByteArray();
}

void WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value) {
  const std::optional<QString> path = UsableProfileFile();
  if (!path) return;
  // The file is replaced by a new one renamed over it, never rewritten in place.
  QSettings profile(*path, QSettings::IniFormat);
  profile.setValue(Key(section, entry), value);
}

}  // namespace calyra
