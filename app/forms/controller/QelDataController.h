// The data controller: the record commands of a data window and of each of
// its data grids over one table component: moving in the current order,
// the visible markers ("Sternchen") and the views of the marked records,
// deleting, the sort order, the search by condition, taking over the
// position a program of the language left, and the script members 1201 to
// 1221 with their results and statuses.
//
// The window it serves is reached through IQelDataControllerHost, which
// the data window implements: it owns the controller's grids, actions,
// status bar and formulas.  A controller without a host (a grid on its
// own, the tests) brings only its own grid up to date.
//
// Invariants:
// - No command lets an error reach a program: a failure becomes the call's
//   status and, where the command says so, the last error text.
// - A failed engine call never reads as success: its status is the engine
//   error number, else the failed flat status, else -1.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/forms/controls/QelDataGridController.h"
#include "app/shell/model/QelMemberRecords.h"

class TQelDataGrid;
class TUserStackBuilder;
class TVlnDataSet;

namespace VlnDataSet {
class TVlnTable;
}

constexpr int32_t qnAppend = -7;

// Marker places of GotoMarker.
enum TQelMarkerPlace : int32_t {
  qmFirst = -1,
  qmNext = -2,
  qmPrior = -3,
  qmLast = -4,
};

// The data window's side of its controllers.
class IQelDataControllerHost {
 public:
  virtual ~IQelDataControllerHost() = default;
  // Every data grid of the window; the controller picks those on its table.
  virtual std::vector<TQelDataGrid*> DataGrids() = 0;
  virtual void UpdateMarkerAction() = 0;
  virtual void UpdateStatusBar() = 0;
  virtual void RefreshFormulas() = 0;
  // The sort-order box shows item n (0 the record-number order).
  virtual void ShowSortOrderItem(int item) = 0;
  // Forgets the index of the last key search, so that find-next goes on
  // with the marked records.
  virtual void ForgetKeySearch() = 0;
  // The window's delete action (the form's delete right).
  virtual bool DeleteActionEnabled() = 0;
  // The widget message boxes belong to.
  virtual QWidget* HostWidget() = 0;
};

class TQelDataController : public IQelDataGridController {
 public:
  TQelDataController() = default;

  // ---- what it serves
  void SetDataSet(TVlnDataSet* dataSet) { dataSet_ = dataSet; }
  TVlnDataSet* DataSet() const { return dataSet_; }
  void SetControl(QWidget* control) { control_ = control; }
  QWidget* Control() const { return control_; }
  // The served control when it is the data window, else its window; null
  // without one.
  IQelDataControllerHost* GetOwnerWindow() const;

  // ---- the last error (member 0 reads and clears it)
  const std::string& LastError() const { return lastError_; }
  // The data window's own failures share the slot, so that member 0 reads
  // the latest failure whoever had it.
  void SetLastError(const std::string& text) { lastError_ = text; }

  // ---- the command table
  static int CommandCount();
  // Descriptor n, from 1; raises EListError outside.
  static TVlnMemberDescriptorBytes GetCommandInfo(int n);

  // ---- script members: 0 and 1201 to 1221; others leave status alone.
  // Without flag, status becomes 0 and nothing runs.
  void ExecuteMember(int16_t member, int16_t& status, TUserStackBuilder* call, bool flag);

  // ---- IQelDataGridController
  void DeleteCurrentRecord(bool confirm) override;
  void Navigate(int32_t code) override;
  void ToggleMarker() override;
  void RemoveAllMarkers(bool confirm) override { RemoveMarkers(confirm); }
  bool DeleteActionEnabled() override;
  void ExecuteCommand(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call) override;

  // ---- the operations the window's actions call
  void GotoMarker(int32_t code);
  // The engine's result; 0 when the user did not confirm.
  int16_t RemoveMarkers(bool confirm);
  void SetSortOrder(const std::string& indexName);
  void ShowAllRecords();
  void ShowMarkedOnly();
  int16_t DeleteMarkedRecords(bool confirm, bool transaction);
  int32_t MarkDuplicates();
  int32_t SelectByCondition(const std::string& condition, int32_t action, bool showNotFound, int32_t prompt);
  void SyncFromEngine();

 private:
  // The grid steps over the grids on this data set.
  void ForEachGrid(const std::function<void(TQelDataGrid&)>& step);
  void RereadGrids();
  void ClearGridSelection();
  void SyncGridMarker();
  void UpdateMarkerAction();
  void UpdateStatusBar();
  QWidget* MessageParent() const;
  VlnDataSet::TVlnTable* Table() const;
  int32_t Cursor() const;
  bool HasRecords();
  // Raises the engine error of the data set's session with the text.
  [[noreturn]] void RaiseEngineError(int32_t status, const char* text);
  // The index definition at position, or the record-number order.
  void SelectIndexAt(int32_t position);

  // The commands; each sets status, and a result where it has one.
  void Command(int16_t member, int16_t& status, TUserStackBuilder* call);
  int64_t ShowRec(int64_t recordNo);
  int64_t SortOrderCommand(const std::u16string& name, int64_t mode);
  void Attach();

  TVlnDataSet* dataSet_ = nullptr;
  QWidget* control_ = nullptr;
  std::string lastError_;
};
