// The per-user settings file and reading and writing its binary entries.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace calyra {

// The per-user settings file: an INI file named after the organisation and the application, whose
// sections hold the saved window state.
inline const QString kProfileOrganization = QStringLiteral("Kavex(R) Calyra");

// Where the settings file is: "Kavex(R) Calyra/CLY.ini" in the user's configuration folder.
QString ProfileFile();

// The settings file is used only when it, the folders on its way and any link among them belong
// to the running user (WhyNotOwnedPath); otherwise nothing is read or written, and standard
// error says why once.
// The binary entry `entry` of `section`, if it is stored.
std::optional<QByteArray> ReadProfileBinary(const QString& section, const QString& entry);
void WriteProfileBinary(const QString& section, const QString& entry, const QByteArray& value);

}  // namespace calyra
