// Encoding, decoding, saving and fitting onto a screen the saved window placement.
#include "gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtEndian>
#include <algorithm>
#include <array>

#include "gui/Profile.h"

namespace calyra {

namespace {

const QString kPlacementEntry = QStringLiteral("WindowPlacement");
// Four bytes per 32-bit field; the first field stores the record length itself, which Decode
// checks.
constexpr int kFieldCount = PlacementRecord::kLength / 4;

// This order is the stored order of the entry; moving a field changes what earlier saved entries
// decode to.
std::array<std::int32_t, kFieldCount> FieldsOf(const PlacementRecord& record) {
  return {PlacementRecord::kLength, record.flags,       record.showCommand, record.minimizedX,
          record.minimizedY,        record.maximizedX,  record.maximizedY,  record.normalLeft,
          record.normalTop,         record.normalRight, record.normalBottom};
}

// Differences of two stored coordinates, which may be anything a file holds.
std::int64_t Extent64(std::int32_t from, std::int32_t to) {
  // Taken in 64 bits: from INT32_MIN to INT32_MAX is 4294967295, which no 32-bit int holds.
  return static_cast<std::int64_t>(to) - from;
}

int Extent(std::int32_t from, std::int32_t to) {
  // The 64-bit extent is clamped into int, so a corrupt entry yields a huge but defined size.
  return static_cast<int>(std::clamp<std::int64_t>(Extent64(from, to), INT32_MIN, INT32_MAX));
}

std::int64_t Middle(std::int32_t from, std::int32_t to) {
  // Summed in 64 bits before halving: 2000000000 and 2000000000 would overflow 32 bits but give
  // 2000000000 here.
  return (static_cast<std::int64_t>(from) + to) / 2;
}

QRect AvailableGeometryFor(const PlacementRecord& record) {
  const QPoint centre(static_cast<int>(Middle(record.normalLeft, record.normalRight)),
                      static_cast<int>(Middle(record.normalTop, record.normalBottom)));
  // Picks the screen under the middle of the saved normal rectangle, else the primary one; with no
  // screen at all, the empty rectangle makes the caller use the stored geometry unchanged.
  QScreen* screen = QGuiApplication::screenAt(centre);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QByteArray PlacementRecord::Encode() const {
  const std::array<std::int32_t, kFieldCount> fields = FieldsOf(*this);
  QByteArray bytes(kLength, Qt::Uninitialized);
  // Little-endian whatever the host, so an entry reads back the same on any machine.
  qToLittleEndian<std::int32_t>(fields.data(), kFieldCount, bytes.data());
  return bytes;
}

std::optional<PlacementRecord> PlacementRecord::Decode(const QByteArray& bytes) {
  // A wrong size, or a first field not matching kLength, is treated as no saved placement.
  if (bytes.size() != kLength) return std::nullopt;
  std::array<std::int32_t, kFieldCount> fields{};
  qFromLittleEndian<std::int32_t>(bytes.constData(), kFieldCount, fields.data());
  if (fields[0] != kLength) return std::nullopt;
  return PlacementRecord{fields[1], fields[2], fields[3], fields[4], fields[5],
                         fields[6], fields[7], fields[8], fields[9], fields[10]};
}

// Right and bottom are exclusive, as PlacementOf stores them: left 100 and right 900 give width
// 800.
QRect PlacementRecord::NormalGeometry() const {
  return QRect(QPoint(normalLeft, normalTop),
               QSize(Extent(normalLeft, normalRight), Extent(normalTop, normalBottom)));
}

QRect FitOntoScreen(const PlacementRecord& record, const QRect& available, QSize fallbackSize) {
  const std::int64_t width = Extent64(record.normalLeft, record.normalRight);
  const std::int64_t height = Extent64(record.normalTop, record.normalBottom);
  const auto bounded = [](std::int64_t extent, int room) {
    return static_cast<int>(std::min<std::int64_t>(extent, room));
  };
  // A zero or negative extent falls back to the window's current size; either way the size is cut
  // to the screen's room.
  const QSize size = width > 0 && height > 0 ? QSize(bounded(width, available.width()),
                                                     bounded(height, available.height()))
                                             : fallbackSize.boundedTo(available.size());
  // Example: on a screen from 0 to 1920 wide, a window 800 wide saved at left 1500 moves to 1120
  // so it ends at the edge; one saved at -50 moves to 0.
  const int left = std::clamp(record.normalLeft, available.left(),
                              available.left() + available.width() - size.width());
  const int top = std::clamp(record.normalTop, available.top(),
                             available.top() + available.height() - size.height());
  return QRect(QPoint(left, top), size);
}

PlacementRecord PlacementOf(const QWidget& window) {
  PlacementRecord record;
  const Qt::WindowStates state = window.windowState();
  if (state.testFlag(Qt::WindowMinimized)) {
    record.showCommand = PlacementRecord::kShowMinimized;
    // Minimised from a maximised state: the flag records that it should come back maximised.
    if (state.testFlag(Qt::WindowMaximized)) record.flags = PlacementRecord::kRestoreToMaximized;
  } else if (state.testFlag(Qt::WindowMaximized)) {
    record.showCommand = PlacementRecord::kShowMaximized;
  }
  const QRect normal = window.normalGeometry();
  record.normalLeft = normal.left();
  record.normalTop = normal.top();
  // Stored exclusive: left plus width.
  record.normalRight = normal.left() + normal.width();
  record.normalBottom = normal.top() + normal.height();
  return record;
}

std::optional<PlacementRecord> LoadPlacement(const QString& section) {
  const std::optional<QByteArray> bytes = ReadProfileBinary(section, kPlacementEntry);
  if (!bytes) return std::nullopt;
  return PlacementRecord::Decode(*bytes);
}

void SavePlacement(const QWidget& window, const QString& section) {
  WriteProfileBinary(section, kPlacementEntry, PlacementOf(window).Encode());
}

void ApplyNormalGeometry(QWidget& window, const PlacementRecord& record) {
  const QRect available = AvailableGeometryFor(record);
  // Without a screen, the saved rectangle is used as stored, unfitted.
  window.setGeometry(available.isEmpty() ? record.NormalGeometry()
                                         : FitOntoScreen(record, available, window.size()));
}

void ApplyPlacement(QWidget& window, const PlacementRecord& record) {
  ApplyNormalGeometry(window, record);
  // A window closed minimised opens as it would have been restored: on a console without a
  // taskbar a minimised window cannot be brought back and looks as if nothing started.
  const bool maximized = record.showCommand == PlacementRecord::kShowMaximized ||
                         (record.showCommand == PlacementRecord::kShowMinimized &&
                          (record.flags & PlacementRecord::kRestoreToMaximized) != 0);
  window.setWindowState(maximized ? Qt::WindowMaximized : Qt::WindowNoState);
}

}  // namespace calyra
