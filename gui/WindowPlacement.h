// Where a window was and how it was shown, as saved in the settings file.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace calyra {

// Profile sections of the saved placements; each holds its record in the entry "WindowPlacement".
inline const QString kMainWindowPlacementSection = QStringLiteral("CLY_Placement");
inline const QString kActivityWindowPlacementSection = QStringLiteral("CLYLog_Placement");

// Where a window was and how it was shown, as the 44-byte little-endian record of the settings
// file: eleven 32-bit fields, the rectangle's right and bottom exclusive.
struct PlacementRecord {
  static constexpr std::int32_t kLength = 44;
  // Show commands.
  static constexpr std::int32_t kShowNormal = 1;
  static constexpr std::int32_t kShowMinimized = 2;
  static constexpr std::int32_t kShowMaximized = 3;
  // Flag: a minimised window returns to the maximised state.
  static constexpr std::int32_t kRestoreToMaximized = 0x2;

  std::int32_t flags = 0;
  std::int32_t showCommand = kShowNormal;
  // The system chooses where minimised and maximised windows go; -1 says so.
  std::int32_t minimizedX = -1;
  std::int32_t minimizedY = -1;
  std::int32_t maximizedX = -1;
  std::int32_t maximizedY = -1;
  std::int32_t normalLeft = 0;
  std::int32_t normalTop = 0;
  std::int32_t normalRight = 0;
  std::int32_t normalBottom = 0;

  QByteArray Encode() const;
  // Nothing unless `bytes` is exactly one record whose length field says so.
  static std::optional<PlacementRecord> Decode(const QByteArray& bytes);
  // The restored window's geometry (frame excluded), as stored; it may lie anywhere and be of
  // any size, also an empty or negative one.
  QRect NormalGeometry() const;

  bool operator==(const PlacementRecord&) const = default;
};

// The placement of a top-level window; a minimised or maximised one keeps its restored rectangle.
PlacementRecord PlacementOf(const QWidget& window);
std::optional<PlacementRecord> LoadPlacement(const QString& section);
void SavePlacement(const QWidget& window, const QString& section);
// The stored rectangle made to fit `available`: no larger than it (an empty or negative size
// keeps `fallbackSize`, bounded the same way), and moved onto it.
QRect FitOntoScreen(const PlacementRecord& record, const QRect& available, QSize fallbackSize);
// Sets the restored geometry, fitted onto the screen the record lies on (the primary screen when
// it lies on none), so a damaged or stale record never makes a window larger than the screen or
// puts it out of reach.
void ApplyNormalGeometry(QWidget& window, const PlacementRecord& record);
// Sets the fitted restored geometry and the window state, a minimised one as the state it
// returns to (normal or maximised); showing the window is left to the caller.
void ApplyPlacement(QWidget& window, const PlacementRecord& record);

}  // namespace calyra
