// The table grid of a form: the records of a table as rows, a column per
// field or formula.  The columns are designed as a small sub-form inside
// the grid's element (page 0 the header labels, page 1 the editors); the
// grid makes both as hidden template controls, keeps them pairwise as
// column items and realises its view columns from them once it is bound.
//
// The view is a window over the data set (QelGridTableModel.h): only the
// records in view are ever read, whatever the size of the table.
#pragma once

#include <QFrame>
#include <QMenu>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelDataGridController.h"
#include "app/forms/controls/QelDataGridColumns.h"
#include "app/forms/controls/QelGridTableModel.h"
#include "app/forms/controls/QelGridTableView.h"

class TDataSet;
class TQelFormulaLabel;
class TQelLabel;
class TVlnDataSet;

// The grid's option flags as the element stores them.
enum TQelGridOptionFlag : uint16_t {
  gofShowHeader = 1,
  gofAllowScrolling = 2,
  gofShowIndicator = 4,
  gofAllowFormat = 8,
  gofAllowAppend = 16,
  gofAllowEdit = 32,
  gofAllowDelete = 64,
};

extern const char* const kQelGridStructureError;
extern const char* const kQelGridUnboundError;

class TQelDataGrid : public TQelControlBase<QFrame>, public IQelDataSourceHolder {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(bool AllowAppend READ AllowAppend WRITE SetAllowAppend)
  Q_PROPERTY(bool AllowDelete READ AllowDelete WRITE SetAllowDelete)
  Q_PROPERTY(bool AllowEdit READ AllowEdit WRITE SetAllowEdit)
  Q_PROPERTY(bool AllowFormat READ AllowFormat WRITE SetAllowFormat)
  Q_PROPERTY(bool AllowScrolling READ AllowScrolling WRITE SetAllowScrolling)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QString MasterName READ MasterNameQ WRITE SetMasterNameQ)
  Q_PROPERTY(bool ShowHeader READ ShowHeader WRITE SetShowHeader)
  Q_PROPERTY(bool ShowIndicator READ ShowIndicator WRITE SetShowIndicator)
  Q_PROPERTY(QString Sorting READ SortingQ WRITE SetSortingQ)
  Q_PROPERTY(QString TableName READ TableNameQ WRITE SetTableNameQ)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelDataGrid(const TQelControlRequest& request);
  ~TQelDataGrid() override;

  // ---- IQelMaskControl
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "DataGrid"; }
  TQelFrameType GetFrameType() override;
  void SetFrameType(TQelFrameType value) override;
  void SetDataSource(TDataSource* source) override;
  void SetFont(const QFont& font) override;
  QFont GetFont() override { return font(); }
  TColor GetColor() override { return color_; }
  void SetColor(TColor value) override;
  void GetOnDblClickAction(std::string& text) override { text = onDblClickAction_; }
  void SetOnDblClickAction(const std::string& text) override { onDblClickAction_ = text; }
  // Members 0 to 7 the common ones, the controller's commands to it, others nothing.
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  // ---- IQelInspectable
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // ---- IQelDataSourceHolder: the template editors bind to the grid's source
  TDataSource* ControlDataSource() override { return model_->DataSource(); }

  // ---- columns
  TQelDataGridColumns& DataGridColumns() { return columns_; }
  void AddColumn(TQelLabel* formatControl, QWidget* editControl);
  // Removes the view's columns, then frees the items with their templates.
  void ClearColumns();
  void NameColumnControls();
  // Builds the view's columns from the items; raises kQelGridUnboundError
  // without a data source or data set.
  void RealizeColumns();
  int ViewColumnCount() const { return model_->ColumnCount(); }
  int GetColumnWidth(int index) const;
  void SetColumnWidth(int index, int width);
  void FitColumnWidths();
  void MoveColumn(int from, int to);
  // The text a cell of the view column tagged `tag` shows for `text`.
  void GetCellDisplayText(QObject* tag, std::string& text) const;

  TDataSource* GetDataSource() const { return model_->DataSource(); }
  TQelGridTableModel* Model() const { return model_; }
  TQelGridTableView* View() const { return view_; }
  // The editor open in the focused cell (the window's commands act on it);
  // nullptr when no cell is being edited.
  QWidget* OpenCellEditor() const;

  // ---- options
  bool ShowHeader() const { return showHeader_; }
  void SetShowHeader(bool value);
  bool AllowScrolling() const { return allowScrolling_; }
  void SetAllowScrolling(bool value);
  bool ShowIndicator() const { return showIndicator_; }
  void SetShowIndicator(bool value);
  // Read: column moving; write: column moving only.
  bool AllowFormat() const { return columnMoving_; }
  void SetAllowFormat(bool value) { columnMoving_ = value; ApplyOptions(); }
  bool ColumnSizing() const { return columnSizing_; }
  void LockColumnSizing(bool lock) { columnSizing_ = !lock; ApplyOptions(); }
  bool AllowAppend() const { return allowAppend_; }
  void SetAllowAppend(bool value) { allowAppend_ = value; }
  bool AllowEdit() const { return allowEdit_; }
  void SetAllowEdit(bool value);
  bool AllowDelete() const { return allowDelete_; }
  void SetAllowDelete(bool value) { allowDelete_ = value; }
  bool GetAllowDelete() const { return allowDelete_; }
  // The flags word the element stores.
  uint16_t OptionFlags() const;
  void SetOptionFlags(uint16_t flags);

  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name) { tableName_ = name; }
  const std::string& Sorting() const { return sorting_; }
  void SetSorting(const std::string& text) { sorting_ = text; }
  const std::string& MasterName() const { return masterName_; }
  void SetMasterName(const std::string& name) { masterName_ = name; }
  QString TableNameQ() const { return QelAnsiToQString(tableName_); }
  void SetTableNameQ(const QString& name) { tableName_ = QelQStringToAnsi(name); }
  QString SortingQ() const { return QelAnsiToQString(sorting_); }
  void SetSortingQ(const QString& text) { sorting_ = QelQStringToAnsi(text); }
  QString MasterNameQ() const { return QelAnsiToQString(masterName_); }
  void SetMasterNameQ(const QString& name) { masterName_ = QelQStringToAnsi(name); }

  // ---- the data controller (owned) and the pop-up
  void SetController(std::unique_ptr<IQelDataGridController> controller) { controller_ = std::move(controller); }
  IQelDataGridController* Controller() const { return controller_.get(); }
  QMenu* PopupMenu() const { return popup_; }
  // Enables the delete item as the menu does when it pops up.
  void UpdatePopupMenu();

  // ---- selection: the table's marked records
  void SelectFocusedRow();
  void UnselectFocusedRow();
  bool GetFocusedRowState() const;
  void ClearSelection();
  void SelectMarkedRecords();

  // ---- the window's modes and the table's order
  bool AppendMode = false;
  bool EditMode = false;
  void UpdateAppending();
  bool Appending() const { return appending_; }
  void ApplySorting();

  // ---- host callbacks
  // Tab past the last column (forward) or Shift+Tab before the first.
  std::function<void(QObject* sender, bool forward)> OnFocusNext;
  TQelValueListProvider OnGetTableNames;
  TQelNotifyEvent OnTableChanged;
  TQelNotifyEvent OnFormatChanged;
  TQelNotifyEvent OnSelectionChanged;
  // Lookups of the lookup-table editors of the columns.
  TQelNotifyEvent OnControlLookup;
  // The value of a formula column's label for the record being calculated
  // (the data window evaluates the formula); without it formula cells stay empty.
  std::function<void(TQelFormulaLabel& label, TVlnVariant& value)> OnFormulaValue;
  // Moving the data set failed (the window reports it).
  std::function<void(const std::exception& error)> OnError;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyOptions();
  void LayoutChildren();
  void MoveViewColumn(int from, int to);
  void ColumnMovedByUser(int logical, int oldVisual, int newVisual);
  void ColumnResizedByUser(int logical, int oldSize, int newSize);
  void FireFormatChanged();
  void BuildPopupMenu();
  bool GridKey(QKeyEvent* event);
  void FireSelectionChanged();
  // The calculated field of a formula column, made on first use and linked
  // to the label; its name.
  std::string FormulaField(TQelFormulaLabel& formula, TDataSet& dataSet);
  // The grid's data set as the engine's, nullptr for others.
  TVlnDataSet* EngineDataSet() const;

  TQelGridTableModel* model_;
  TQelGridTableView* view_;
  TQelDataGridColumns columns_;
  std::string tableName_;
  std::string sorting_;
  std::string masterName_;
  std::string onDblClickAction_;
  TColor color_ = kQelNoColor;
  TQelFrameType frameType_ = ftStandard;
  bool showHeader_ = true;
  bool allowScrolling_ = true;
  bool showIndicator_ = true;
  bool columnMoving_ = true;
  bool columnSizing_ = true;
  bool allowAppend_ = true;
  bool allowEdit_ = true;
  bool allowDelete_ = true;
  bool adjustingHeader_ = false;
  bool appending_ = false;
  std::unique_ptr<IQelDataGridController> controller_;
  QMenu* popup_ = nullptr;
};

// Detaches a grid's selection handler for a scope: a step that makes the
// selection show the marks is no change the user made, and the handler
// would take it for one (Ctrl+click marks).
class TQelQuietGridSelection {
 public:
  explicit TQelQuietGridSelection(TQelDataGrid& grid)
      : grid_(grid), handler_(std::exchange(grid.OnSelectionChanged, nullptr)) {}
  ~TQelQuietGridSelection() { grid_.OnSelectionChanged = std::move(handler_); }
  TQelQuietGridSelection(const TQelQuietGridSelection&) = delete;
  TQelQuietGridSelection& operator=(const TQelQuietGridSelection&) = delete;

 private:
  TQelDataGrid& grid_;
  TQelNotifyEvent handler_;
};

void QelRegisterDataGridClass();
