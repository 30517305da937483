#include "gui/Profile.h"

#include <QSettings>

#include "gui/GuiText.h"

namespace calyra {

namespace {

QString Key(const QString& section, const QString& entry) { return section + '/' + entry; }

}  // namespace

std::optional<QByteArray> ReadProfileBinary(const QString& section, const QString& entry) {
  const QSettings profile(QSettings::IniFormat, QSettings::UserScope, kProfileOrganization,
                          kApplicationName);
  const QVariant value = profile.value(Key(section, entry));
  if (!value.isValid()) return std::nullopt;
  return value.toByteArray();
}

void WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value) {
  QSettings profile(QSettings::IniFormat, QSettings::UserScope, kProfileOrganization,
                    kApplicationName);
  profile.setValue(Key(section, entry), value);
}

}  // namespace calyra
