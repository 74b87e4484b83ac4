// The data grid's rows: a window over the data set's record buffers, one
// row per buffer of a data link that holds one buffer per visible row (the
// ring keeps one more, the spare it fetches into).  Rows outside the window do not exist for the model, so opening a
// table, jumping to its end or changing its order reads only the records
// that come into view; the model never fetches more rows on its own.
//
// Row i of the model is buffer FirstRecord + i of the data set's ring,
// read through TVlnDataSet::ReadFieldValue without moving the cursor.  The
// active record's row is ActiveRow().  Data sets other than the engine's
// show their active record only (their buffers are opaque).
//
// Columns are the view's columns: a field name, a caption, a width and the
// template editor as tag.  Cell texts pass through DisplayText, which the
// grid installs (the display rule of the column's editor class).
#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "components/base/DataSource.h"

class TField;

// A column of the view (not the saved layout's TQelGridColumn, a type of
// its own: both are linked into the same programs).
struct TQelGridViewColumn {
  std::string FieldName;
  QString Caption;
  int Width = 120;
  Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
  // The column's template editor; the grid's display and editor rules
  // look at its class.
  QPointer<QObject> Tag;
};

class TQelGridTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TQelGridTableModel(QObject* parent = nullptr);
  ~TQelGridTableModel() override;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return link_.DataSource(); }
  TDataSet* DataSet() const { return link_.DataSet(); }
  bool Active() const { return link_.Active(); }

  // The window: rows wholly in view (at least 1).
  void SetVisibleRows(int rows);
  int VisibleRows() const { return visibleRows_; }
  int BufferCount() const { return link_.BufferCount(); }
  // The active record's row; -1 when the window is empty.
  int ActiveRow() const;

  // ---- columns
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  const TQelGridViewColumn& Column(int index) const { return columns_.at(static_cast<size_t>(index)); }
  TQelGridViewColumn& Column(int index) { return columns_.at(static_cast<size_t>(index)); }
  int AddColumn(const TQelGridViewColumn& column);
  void ClearColumns();
  void MoveColumn(int from, int to);
  void SetColumnWidth(int index, int width);
  // Index of the column tagged with the object; -1 when none.
  int IndexOfTag(const QObject* tag) const;

  // ---- cells
  // The field's text in the row's buffer, before the display rule.
  std::string CellText(int row, int column) const;
  // The text shown (display rule applied).
  std::string DisplayCellText(int row, int column) const;
  // The physical record number of the row; 0 when not known.
  int32_t RecordNumberOfRow(int row) const;
  std::function<void(const TQelGridViewColumn& column, std::string& text)> DisplayText;

  // ---- marks shown as selection: physical record numbers, kept beyond the window
  const std::set<int32_t>& SelectedRecords() const { return selected_; }
  void SetRecordSelected(int32_t recordNo, bool selected);
  void ClearSelectedRecords();
  bool RowSelected(int row) const;

  // The window moved or was refilled (the view follows the active row and
  // re-reads the scroll range when RangeMayHaveChanged says so).
  std::function<void(bool rangeMayHaveChanged)> OnWindowChanged;
  // The data set's editing state changed.
  std::function<void()> OnEditingChanged;
  // The data set is about to leave, post or drop its record (a move, Post,
  // Cancel or Delete from anywhere): the open cell's value must be in the
  // record by then.
  std::function<void()> OnRecordLeaving;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Never more: the window is all there is.
  bool canFetchMore(const QModelIndex&) const override { return false; }

 private:
  class TLink : public TDataLink {
   public:
    explicit TLink(TQelGridTableModel& model) : model_(model) {}

   protected:
    void ActiveChanged() override { model_.WindowRefilled(true); }
    void DataSetChanged() override { model_.WindowRefilled(true); }
    void DataSetScrolled(int32_t) override { model_.WindowRefilled(false); }
    void LayoutChanged() override { model_.WindowRefilled(true); }
    void RecordChanged(TField*) override { model_.ActiveRowChanged(); }
    void EditingChanged() override {
      if (model_.OnEditingChanged) model_.OnEditingChanged();
    }
    void CheckBrowseMode() override { RecordLeaving(); }
    void UpdateData() override { RecordLeaving(); }

   private:
    void RecordLeaving() {
      if (!model_.closing_ && model_.OnRecordLeaving) model_.OnRecordLeaving();
    }

    TQelGridTableModel& model_;
  };

  void WindowRefilled(bool rangeMayHaveChanged);
  void ActiveRowChanged();
  // The ring index of row 0.
  int32_t FirstBuffer() const;
  const uint8_t* RowBuffer(int row) const;
  TField* FieldOf(int column) const;

  TLink link_{*this};
  std::vector<TQelGridViewColumn> columns_;
  std::set<int32_t> selected_;
  int visibleRows_ = 1;
  int rows_ = 0;
  bool closing_ = false;
};
