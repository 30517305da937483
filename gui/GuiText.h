// The application's names, version and dates as the window shows them.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "app/Version.h"

namespace calyra {

// The application's name in titles, message boxes and the saved settings.
inline const QString kApplicationName = QStringLiteral("CLY");
inline const QString kProductName = QString::fromUtf8("Kavex\u00ae Calyra");
inline const QString kVersion = QString::fromLatin1(kProgramVersion);
inline const QString kPlatformName = QStringLiteral("DUNMERE-EP/EX");
inline const QString kReleaseDate = QStringLiteral("12/31/2015");

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace calyra
