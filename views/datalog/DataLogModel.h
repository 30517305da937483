// The rows of one data log page as a bounded table model, newest at the top.
#pragma once

#include <QAbstractTableModel>
#include <deque>
#include <string>
#include <vector>

#include "views/datalog/DataLogRows.h"
#include "views/export/LogTable.h"

namespace calyra {

// The rows of one data log page, newest at the top, held as text. New rows go in at the top and
// the bottom rows go when the list is longer than its maximum, so a tick costs one remove block
// and one insert block however many rows it writes.
class DataLogModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DataLogModel(int kind, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Orders the rows by the text of `column`, without regard to case (numbers sort as text).
  // Later rows still go in at the top, and trimming still takes the bottom row.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  int Kind() const { return kind_; }
  const std::vector<LogColumn>& Columns() const { return columns_; }
  int MaxRecords() const { return maxRecords_; }
  void SetMaxRecords(int maxRecords) { maxRecords_ = maxRecords; }

  // Adds `rows` in the order they were written, each at the top. Before every cell a row writes
  // (its non-empty cells), the bottom row goes while the list holds more than the maximum, so
  // after a complete row the list holds at most the maximum.
  void AddRows(std::vector<LogRow>&& rows);
  void Clear();
  const LogRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  // The column texts and the rows in display order, for the writers.
  LogTable Table() const;

 private:
  // How many rows the list holds after writing `rows` cell by cell with trimming.
  size_t CountAfter(const std::vector<LogRow>& rows) const;

  int kind_;
  std::vector<LogColumn> columns_;
  std::deque<LogRow> rows_;
  int maxRecords_ = 1;
};

}  // namespace calyra
