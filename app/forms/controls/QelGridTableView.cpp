// The data grid's table view; see QelGridTableView.h.
#include "app/forms/controls/QelGridTableView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

#include "app/forms/controls/QelGridTableEditors.h"
#include "app/forms/controls/QelGridTableModel.h"
#include "components/base/DataSet.h"

namespace {

// Turns keys, wheel notches, scroll bar actions and clicks into moves of the data set, so the
// table stays still and its window of rows changes. These meet in Guarded, which commits the open
// cell editor, moves, then sets the record scroll bar and the current cell to where the data set
// really went. Moves started elsewhere come back through the model's two callbacks. Two flags
// break the circles: following_ keeps a cell change made by the view from moving the data set
// again, and committing_ keeps a commit from starting another.
constexpr int kWheelNotch = 120;

}  // namespace

TQelGridTableView::TQelGridTableView(TQelGridTableModel* model, QWidget* parent)
    : QTableView(parent), model_(model), records_(new QScrollBar(Qt::Vertical, parent)) {
  setModel(model_);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setSelectionMode(QAbstractItemView::NoSelection);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  records_->setObjectName(QStringLiteral("RecordScrollBar"));
  // The thumb moves freely while dragged; only its release positions the data set.
  records_->setTracking(false);
  connect(records_, &QScrollBar::actionTriggered, this, [this](int action) { ScrollBarAction(action); });
  connect(records_, &QScrollBar::sliderReleased, this, [this] { ThumbReleased(); });
  model_->OnWindowChanged = [this](bool rereadRange) {
    UpdateRecordScrollBar(rereadRange);
    FollowActiveRecord();
  };
  model_->OnRecordLeaving = [this] { RecordLeaving(); };
  UpdateVisibleRows();
}

// The model must still exist here: its callbacks hold this view's address and have to go before
// the view does. The bar may already have gone with its parent; the QPointer is null then and the
// delete does nothing.
TQelGridTableView::~TQelGridTableView() {
  model_->OnWindowChanged = nullptr;
  model_->OnRecordLeaving = nullptr;
  delete records_.data();
}

TDataSet* TQelGridTableView::DataSet() const { return model_->Active() ? model_->DataSet() : nullptr; }

QWidget* TQelGridTableView::OpenEditor() const { return edited_.isValid() ? indexWidget(edited_) : nullptr; }

void TQelGridTableView::CommitOpenEditor() {
  QWidget* editor = OpenEditor();
  if (editor == nullptr) return;
  commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// A commit that gets here again while its value is being stored returns at once. The flag is reset
// on an exception too, or later commits would be dropped silently.
void TQelGridTableView::commitData(QWidget* editor) {
  if (committing_) return;
  committing_ = true;
  try {
    QTableView::commitData(editor);
  } catch (...) {
    committing_ = false;
    throw;
  }
  committing_ = false;
}

void TQelGridTableView::RecordLeaving() {
  if (committing_) return;
  QWidget* editor = OpenEditor();
  auto* editors = qobject_cast<TQelGridTableEditors*>(itemDelegate());
  // An editor only opened holds nothing: it stays, and closes as its row goes.
  if (editor == nullptr || editors == nullptr || !editors->EditorChanged(editor)) return;
  commitData(editor);
  // Its value is the record's now; whatever comes next (a move, a post)
  // leaves the editor nothing to do.
  if (OpenEditor() == editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool TQelGridTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // Qt opens no second editor while one is open.  Set before the base
  // runs: the key that opens an editor reaches it before the base returns.
  if (OpenEditor() == nullptr) edited_ = index;
  return QTableView::edit(index, trigger, event);
}

void TQelGridTableView::Guarded(const std::function<void()>& move) {
  // The cell's value belongs to the record being left: a commit after the
  // move would find another record (or none) active and be dropped.
  CommitOpenEditor();
  try {
    move();
  } catch (const std::exception& error) {
    if (OnMoveError) OnMoveError(error);
  }
  // Bar and current cell are set after a failed move as well, because the data set may have gone
  // part of the way.
  UpdateRecordScrollBar(false);
  FollowActiveRecord();
}

void TQelGridTableView::MoveDataSet(int distance) {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr || distance == 0) return;
  Guarded([&] { dataSet->MoveBy(distance); });
}

void TQelGridTableView::GoFirst() {
  if (TDataSet* dataSet = DataSet()) Guarded([&] { dataSet->First(); });
}

void TQelGridTableView::GoLast() {
  if (TDataSet* dataSet = DataSet()) Guarded([&] { dataSet->Last(); });
}

void TQelGridTableView::GoSequenceNumber(int number) {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  Guarded([&] {
    if (number <= 1) dataSet->First();
    else dataSet->SetRecNo(number);
  });
}

// The bar counts from 0 and the data set from 1: 300 records give the range 0 to 299, and record
// 150 the value 149. Signals are blocked so that setting the bar does not look like a user's
// action.
void TQelGridTableView::UpdateRecordScrollBar(bool rereadRange) {
  TDataSet* dataSet = DataSet();
  const QSignalBlocker blocker(records_);
  if (dataSet == nullptr) {
    records_->setRange(0, 0);
    return;
  }
  try {
    if (rereadRange) records_->setRange(0, std::max(dataSet->RecordCount() - 1, 0));
    records_->setPageStep(std::max(model_->VisibleRows(), 1));
    // While the user holds the thumb, its place is left alone. A record being inserted counts as
    // number 0; the bar then goes to its end if the data set is at Eof and not empty, or else
    // stays.
    if (!records_->isSliderDown()) {
      const int number = dataSet->State() == dsInsert ? 0 : dataSet->GetRecNo();
      if (number > 0) records_->setValue(number - 1);
      else if (dataSet->Eof() && !dataSet->IsEmpty()) records_->setValue(records_->maximum());
    }
  } catch (const std::exception&) {
    // A cursor that cannot count leaves the bar as it was.
  }
}

void TQelGridTableView::FollowActiveRecord() {
  const int row = model_->ActiveRow();
  if (row < 0) return;
  const int column = std::max(currentIndex().column(), 0);
  if (model_->columnCount() == 0) return;
  following_ = true;
  setCurrentIndex(model_->index(row, std::min(column, model_->columnCount() - 1)));
  following_ = false;
  // The active row can keep its index while the window moves under it, as when stepping down from
  // the last row; the current cell does not change then, so the repaint is asked for here.
  viewport()->update();
  verticalHeader()->viewport()->update();
}

void TQelGridTableView::ScrollBarAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: MoveDataSet(1); break;
    case QAbstractSlider::SliderSingleStepSub: MoveDataSet(-1); break;
    case QAbstractSlider::SliderPageStepAdd: MoveDataSet(model_->VisibleRows()); break;
    case QAbstractSlider::SliderPageStepSub: MoveDataSet(-model_->VisibleRows()); break;
    case QAbstractSlider::SliderToMinimum: GoFirst(); break;
    case QAbstractSlider::SliderToMaximum: GoLast(); break;
    default: return;  // a dragged thumb waits for its release
  }
  // The action's own outcome gives way to where the data set went.
  records_->setSliderPosition(records_->value());
}

// Tracking is off, so the value is still the old one and the released place is in sliderPosition:
// 149 becomes record 150.
void TQelGridTableView::ThumbReleased() { GoSequenceNumber(records_->sliderPosition() + 1); }

// By the time Qt gets the returned index, Guarded has already made that cell current, so no second
// move follows. Home and End without Ctrl stay within the row and are left to Qt.
QModelIndex TQelGridTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  const int column = std::max(currentIndex().column(), 0);
  switch (cursorAction) {
    case MoveUp: MoveDataSet(-1); break;
    case MoveDown: MoveDataSet(1); break;
    case MovePageUp: MoveDataSet(-model_->VisibleRows()); break;
    case MovePageDown: MoveDataSet(model_->VisibleRows()); break;
    case MoveHome:
      if (!(modifiers & Qt::ControlModifier)) return QTableView::moveCursor(cursorAction, modifiers);
      GoFirst();
      break;
    case MoveEnd:
      if (!(modifiers & Qt::ControlModifier)) return QTableView::moveCursor(cursorAction, modifiers);
      GoLast();
      break;
    default: return QTableView::moveCursor(cursorAction, modifiers);
  }
  const int row = model_->ActiveRow();
  if (row < 0 || model_->columnCount() == 0) return QModelIndex();
  return model_->index(row, std::min(column, model_->columnCount() - 1));
}

void TQelGridTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (!following_ && current.isValid()) {
    const int active = model_->ActiveRow();
    if (active >= 0 && current.row() != active) {
      // The difference of rows is the distance in records: a click on row 3 with row 5 active
      // moves by -2.
      MoveDataSet(current.row() - active);
      // The data set may stop short (end of the order, a refused post).
      if (model_->ActiveRow() != current.row()) {
        QTableView::currentChanged(current, previous);
        FollowActiveRecord();
        return;
      }
    }
  }
  QTableView::currentChanged(current, previous);
  if (OnCurrentCellChanged) OnCurrentCellChanged(currentIndex());
}

// wheelRest_ keeps what is short of a notch for the next event: seven deltas of 15 make 105 and
// move nothing, the eighth makes 120 and moves one record.
void TQelGridTableView::wheelEvent(QWheelEvent* event) {
  event->accept();
  wheelRest_ += event->angleDelta().y();
  while (wheelRest_ >= kWheelNotch) {
    wheelRest_ -= kWheelNotch;
    if (OnWheel) OnWheel(kWheelNotch);
    else MoveDataSet(-1);
  }
  while (wheelRest_ <= -kWheelNotch) {
    wheelRest_ += kWheelNotch;
    if (OnWheel) OnWheel(-kWheelNotch);
    else MoveDataSet(1);
  }
}

void TQelGridTableView::keyPressEvent(QKeyEvent* event) {
  if (OnKey && OnKey(event)) return;
  QTableView::keyPressEvent(event);
}

void TQelGridTableView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  UpdateVisibleRows();
}

void TQelGridTableView::updateGeometries() {
  QTableView::updateGeometries();
  UpdateVisibleRows();
}

void TQelGridTableView::UpdateVisibleRows() {
  const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
  // Counts whole rows: a viewport of 205 pixels with rows of 20 holds 10.
  const int rows = std::max(viewport()->height() / rowHeight, 1);
  if (rows != model_->VisibleRows()) model_->SetVisibleRows(rows);
}

void TQelGridTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  QTableView::scrollTo(index, hint);
  verticalScrollBar()->setValue(0);
}

void TQelGridTableView::mousePressEvent(QMouseEvent* event) {
  // Taken before the base call, which may move the window and put another row under the pointer.
  const QModelIndex hit = indexAt(event->position().toPoint());
  QTableView::mousePressEvent(event);
  if (hit.isValid() && event->button() == Qt::LeftButton && OnCellClicked) OnCellClicked(event->modifiers());
}
