// One page of the Data Log, the processor or the memory log, and how its columns share width.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "views/datalog/DataLogModel.h"
#include "views/datalog/DataLogSources.h"

class QTableView;

namespace calyra {

class SystemModel;

// Splits `width` into equal shares, except that a column whose need is larger gets its need and
// the others share what is left.
std::vector<int> ShareWidth(int width, const std::vector<int>& needs);

// One page of the Data Log: the processor log ("CPU") or the memory log ("MEM") with its own
// sampling records, its list and its sort state.
class CDataLogForm final : public QWidget {
  Q_OBJECT

 public:
  CDataLogForm(int kind, SystemModel& model, QWidget* parent = nullptr);
  ~CDataLogForm() override;

  int Kind() const { return model_.Kind(); }
  DataLogModel& Model() { return model_; }
  QTableView* List() const { return list_; }
  DataLogSource& Source() { return *source_; }

  // 0 logs one row per package and tick, 1 also the detailed rows.
  void SetLevel(int level) { level_ = level; }
  int Level() const { return level_; }
  void SetMaxRecords(int maxRecords) { model_.SetMaxRecords(maxRecords); }

  // Samples `package` and keeps its rows until CommitRows puts the tick's rows into the list.
  void LogPackage(uint32_t package, const std::string& stamp);
  void CommitRows();

  // A click on column `column`: the column sorted last is sorted the other way, another column
  // in the current direction; the header shows which.
  void SortByColumn(int column);
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return ascending_; }

  // Deletes every row; the header no longer shows a sort arrow, since new rows come in at the
  // top in the order they are logged.
  void Clear();

  // Every column gets the same share of the list's visible width; a column whose name or time
  // stamps need more keeps what they need, and the others share the rest.
  void FitAllColumns();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Fits the columns again when the vertical scroll bar comes or goes.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The width each column needs to show its name (wrapped at blanks) and its widest text.
  std::vector<int> ColumnNeeds() const;

  DataLogModel model_;
  std::unique_ptr<DataLogSource> source_;
  QTableView* list_;
  std::vector<LogRow> pending_;
  int level_ = 0;
  // The list starts in the order of its rows, as if sorted ascending by time.
  int sortColumn_ = 0;
  bool ascending_ = true;
};

}  // namespace calyra
