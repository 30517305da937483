#include "gui/WindowPlacement.h"

#include <QWidget>
#include <QtEndian>
#include <array>

#include "gui/Profile.h"

namespace calyra {

namespace {

const QString kPlacementEntry = QStringLiteral("WindowPlacement");
constexpr int kFieldCount = PlacementRecord::kLength / 4;

std::array<std::int32_t, kFieldCount> FieldsOf(const PlacementRecord& record) {
  return {PlacementRecord::kLength, record.flags,       record.showCommand, record.minimizedX,
          record.minimizedY,        record.maximizedX,  record.maximizedY,  record.normalLeft,
          record.normalTop,         record.normalRight, record.normalBottom};
}

}  // namespace

QByteArray PlacementRecord::Encode() const {
  const std::array<std::int32_t, kFieldCount> fields = FieldsOf(*this);
  QByteArray bytes(kLength, Qt::Uninitialized);
  qToLittleEndian<std::int32_t>(fields.data(), kFieldCount, bytes.data());
  return bytes;
}

std::optional<PlacementRecord> PlacementRecord::Decode(const QByteArray& bytes) {
  if (bytes.size() != kLength) return std::nullopt;
  std::array<std::int32_t, kFieldCount> fields{};
  qFromLittleEndian<std::int32_t>(bytes.constData(), kFieldCount, fields.data());
  if (fields[0] != kLength) return std::nullopt;
  return PlacementRecord{fields[1], fields[2], fields[3], fields[4], fields[5],
                         fields[6], fields[7], fields[8], fields[9], fields[10]};
}

QRect PlacementRecord::NormalGeometry() const {
  return QRect(QPoint(normalLeft, normalTop),
               QSize(normalRight - normalLeft, normalBottom - normalTop));
}

PlacementRecord PlacementOf(const QWidget& window) {
  PlacementRecord record;
  const Qt::WindowStates state = window.windowState();
  if (state.testFlag(Qt::WindowMinimized)) {
    record.showCommand = PlacementRecord::kShowMinimized;
    if (state.testFlag(Qt::WindowMaximized)) record.flags = PlacementRecord::kRestoreToMaximized;
  } else if (state.testFlag(Qt::WindowMaximized)) {
    record.showCommand = PlacementRecord::kShowMaximized;
  }
  const QRect normal = window.normalGeometry();
  record.normalLeft = normal.left();
  record.normalTop = normal.top();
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

void ApplyPlacement(QWidget& window, const PlacementRecord& record) {
  window.setGeometry(record.NormalGeometry());
  Qt::WindowStates state = Qt::WindowNoState;
  if (record.showCommand == PlacementRecord::kShowMinimized) {
    state = Qt::WindowMinimized;
    if (record.flags & PlacementRecord::kRestoreToMaximized) state |= Qt::WindowMaximized;
  } else if (record.showCommand == PlacementRecord::kShowMaximized) {
    state = Qt::WindowMaximized;
  }
  window.setWindowState(state);
}

}  // namespace calyra
