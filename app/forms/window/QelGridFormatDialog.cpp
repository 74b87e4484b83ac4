// The table-format dialog; see QelGridFormatDialog.h.
#include "app/forms/window/QelGridFormatDialog.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelMemoGridButton.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/ui/QelApplication.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/propertygrid/QelQtPublishedProperties.h"
#include "components/dataset/VlnDataSet.h"

namespace {

// Runs a modal dialog in which a grid's columns are reordered, added, removed and restyled on
// copies, so that cancelling leaves the grid's own columns alone. Execute clones the header label
// and edit control of each grid column into columns_, lists the dataset's fields for insertion,
// and on OK rebuilds the grid from fresh clones. Row i of columnsListBox_ stands for columns_[i];
// code that changes one must change the other, and moving_ mutes the list's signals while the two
// differ. The inspector works on shown_, a wrapper around a control in columns_, so it has to be
// emptied or redirected before that control is freed.
constexpr int kHiddenTop = -1000;

// Hides the control and also shifts it to y = -1000 with x unchanged, so a working copy stays out
// of the visible area. Null is accepted because a column may lack either control.
void Park(QWidget* control) {
  if (control == nullptr) return;
  control->hide();
  control->move(control->x(), kHiddenTop);
}

// A database error while binding is shown and the column kept unbound.
void Bind(QWidget* editControl, TDataSource* source) {
  // Controls without the mask interface have nothing to bind and are passed over silently.
  IQelMaskControl* mask = QelMaskControlOf(editControl);
  if (mask == nullptr) return;
  try {
    mask->SetDataSource(source);
  } catch (const EDatabaseError&) {
    // With no application object to report to, the error goes on to the caller. Both callers hold
    // the controls in a TDataGridColumnControls at that point, so unwinding frees them.
    if (TQelApplication* app = TQelApplication::Instance())
      app->HandleCurrentException();
    else
      throw;
  }
}

// Decides whether the "Daten" side is offered when EditOnlyDataControls is set. A null control
// fails all three casts and so counts as not editing data.
bool EditsData(QWidget* control) {
  return dynamic_cast<TQelEdit*>(control) != nullptr || dynamic_cast<TQelMemoGridButton*>(control) != nullptr ||
         dynamic_cast<TQelFormulaLabel*>(control) != nullptr;
}

// Splits at commas, drops empty pieces and keeps blanks as they are: "a,,b" gives "a" and "b", and
// an empty text gives an empty list.
std::vector<std::string> SplitCommaList(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The test is <= so that a text ending in a comma gets one last pass: for "a," start becomes 2,
  // which equals the size, find reports no comma, the empty piece is dropped and the break ends
  // the loop.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) parts.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

}  // namespace

// Takes ownership of both controls; either may be null.
TDataGridColumnControls::TDataGridColumnControls(TQelLabel* headerLabel, QWidget* editControl)
    : HeaderLabel(headerLabel), EditControl(editControl) {}

// Frees whatever is still held. Code that passes the controls on must first set both fields to
// null, or they would be deleted twice.
TDataGridColumnControls::~TDataGridColumnControls() {
  delete HeaderLabel;
  delete EditControl;
}

// ---- the field chooser

TQelTableColumnsDialog::TQelTableColumnsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TableColumnsDialog"));
  setWindowTitle(QStringLiteral("Tabellenfelder"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Vorhandene Felder"), this));
  listBox_ = new QListWidget(this);
  listBox_->setObjectName(QStringLiteral("ListBox"));
  // Several fields can be picked in one go; InsertDataColumns reads the selection after the dialog
  // was accepted and adds a column for each selected entry.
  listBox_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(listBox_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  okBtn_ = new QPushButton(QStringLiteral("OK"), this);
  okBtn_->setDefault(true);
  cancelBtn_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);
  layout->addLayout(buttons);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  resize(260, 320);
}

// ---- the format dialog

TQelDataGridFormatDialog::TQelDataGridFormatDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DataGridFormatDialog"));
  setWindowTitle(QStringLiteral("Tabellen-Format"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Spalten"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Spalten-Eigenschaften"), this), 0, 2);
  columnsListBox_ = new QListWidget(this);
  columnsListBox_->setObjectName(QStringLiteral("ColumnsListBox"));
  // Entries can be dragged only within this list. The rowsMoved handler further down carries the
  // move over to columns_.
  columnsListBox_->setDragDropMode(QAbstractItemView::InternalMove);
  columnsListBox_->setDefaultDropAction(Qt::MoveAction);
  grid->addWidget(columnsListBox_, 1, 0);
  auto* moves = new QVBoxLayout;
  moveUpBtn_ = new QToolButton(this);
  moveUpBtn_->setObjectName(QStringLiteral("MoveUpBtn"));
  moveUpBtn_->setArrowType(Qt::UpArrow);
  moveDownBtn_ = new QToolButton(this);
  moveDownBtn_->setObjectName(QStringLiteral("MoveDownBtn"));
  moveDownBtn_->setArrowType(Qt::DownArrow);
  moves->addStretch();
  moves->addWidget(moveUpBtn_);
  moves->addWidget(moveDownBtn_);
  moves->addStretch();
  grid->addLayout(moves, 1, 1);
  inspector_ = new TQelPropertyGrid(this);
  inspector_->setObjectName(QStringLiteral("Inspector"));
  grid->addWidget(inspector_, 1, 2);
  auto* radios = new QHBoxLayout;
  radioFormat_ = new QRadioButton(QStringLiteral("Format"), this);
  radioFormat_->setObjectName(QStringLiteral("RadioButtonFormat"));
  radioFormat_->setChecked(true);
  radioEdit_ = new QRadioButton(QStringLiteral("Daten"), this);
  radioEdit_->setObjectName(QStringLiteral("RadioButtonEdit"));
  radios->addWidget(radioFormat_);
  radios->addWidget(radioEdit_);
  radios->addStretch();
  grid->addLayout(radios, 2, 2);

  // Builds an action that belongs to the dialog. Adding it to the dialog with
  // WidgetWithChildrenShortcut makes its keys work while the focus is on the dialog or one of its
  // child widgets.
  auto makeAction = [this](const char* name, const QString& hint, const QKeySequence& keys) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
    return action;
  };
  insertAct_ = makeAction("InsertAct", QStringLiteral("Neue Datenspalte(n) einfügen"), QKeySequence(Qt::CTRL | Qt::Key_N));
  insertFormulaAct_ =
      makeAction("InsertFormulaAct", QStringLiteral("Berechnete Spalte einfügen"), QKeySequence(Qt::CTRL | Qt::Key_F));
  deleteAct_ = makeAction("DeleteAct", QStringLiteral("Ausgewählte Spalte löschen"), QKeySequence(Qt::CTRL | Qt::Key_E));
  insertAct_->setText(QStringLiteral("+"));
  insertFormulaAct_->setText(QStringLiteral("f"));
  deleteAct_->setText(QStringLiteral("-"));
  auto* bottom = new QHBoxLayout;
  for (QAction* action : {insertAct_, insertFormulaAct_, deleteAct_}) {
    auto* button = new QToolButton(this);
    button->setObjectName(action->objectName() + QStringLiteral("Btn"));
    // The button takes its text, tooltip and click behaviour from the action, so button and
    // shortcut run the same slot.
    button->setDefaultAction(action);
    bottom->addWidget(button);
  }
  bottom->addStretch();
  okBtn_ = new QPushButton(QStringLiteral("OK"), this);
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  okBtn_->setDefault(true);
  cancelBtn_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  bottom->addWidget(okBtn_);
  bottom->addWidget(cancelBtn_);
  grid->addLayout(bottom, 3, 0, 1, 3);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 2);
  resize(560, 400);

  columnsDialog_ = new TQelTableColumnsDialog(this);

  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  connect(moveUpBtn_, &QToolButton::clicked, this, [this] { MoveUp(); });
  connect(moveDownBtn_, &QToolButton::clicked, this, [this] { MoveDown(); });
  connect(insertAct_, &QAction::triggered, this, [this] { InsertDataColumns(); });
  connect(insertFormulaAct_, &QAction::triggered, this, [this] { InsertFormulaColumn(); });
  connect(deleteAct_, &QAction::triggered, this, [this] { DeleteColumn(); });
  connect(columnsListBox_, &QListWidget::currentRowChanged, this, [this] {
    // While moving_ is set, the row may not yet match columns_, so the code that set the flag
    // refreshes the inspector itself once both agree.
    if (!moving_) ShowColumnProperties();
  });
  // One connection is enough for both radio buttons: they exclude each other, so choosing "Daten"
  // switches "Format" off and that also emits toggled.
  connect(radioFormat_, &QRadioButton::toggled, this, [this] { ShowColumnProperties(); });
  // A drag in the list moved an entry: its column follows.
  connect(columnsListBox_->model(), &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
            // Qt reports the target row as counted before the entry was taken out, so a downward
            // move is one too high. Dragging row 0 to just behind row 2 arrives as row 3 and
            // becomes 2; an upward move is used unchanged.
            if (!moving_) ColumnsReordered(start, row > start ? row - 1 : row);
          });
  // A header text changed in the inspector shows in the list at once.
  inspector_->Model().OnValueChanged = [this](const TQelPropertyRow&) { SyncListTexts(); };
  // The callback is looked up at each request, so it can be assigned after the dialog has been
  // constructed.
  inspector_->Model().OnEnableExternalEditor = [this](const TQelPropertyRow&) {
    return static_cast<bool>(PropertyEditorCallback);
  };
  inspector_->Model().OnCallEditor = [this](const TQelPropertyRow& row) {
    // shown_ is null when no column is displayed; the target then stays null and the call reports
    // false without reaching the callback.
    auto* target = shown_ != nullptr ? qobject_cast<QWidget*>(shown_->Object()) : nullptr;
    return PropertyEditorCallback && target != nullptr && PropertyEditorCallback({target}, row.Property);
  };
}

TQelDataGridFormatDialog::~TQelDataGridFormatDialog() {
  // The inspector is detached first because it refers to controls that columns_ is about to
  // delete. It still exists here, since Qt deletes child widgets only after this body has run.
  inspector_->SetObjects({});
  columns_.clear();
}

TQelLabel* TQelDataGridFormatDialog::GetHeaderLabel(int index) const {
  // Returns null for an index out of range and also for a column that has no header label, so a
  // null result does not prove that the column is missing.
  return index >= 0 && index < GetColumnCount() ? columns_[static_cast<size_t>(index)]->HeaderLabel : nullptr;
}

QWidget* TQelDataGridFormatDialog::GetEditControl(int index) const {
  return index >= 0 && index < GetColumnCount() ? columns_[static_cast<size_t>(index)]->EditControl : nullptr;
}

// Returns true only if the user accepted and the columns were written back. Without a Grid it
// returns false and shows nothing.
bool TQelDataGridFormatDialog::Execute() {
  if (Grid == nullptr) return false;
  // InsertColumn creates its controls with this parent and owner, so both must be set before the
  // dialog opens.
  copyParent_ = Grid;
  copyOwner_ = Grid->GetOwner();
  // Runs on each way out from here, including an exception. As a local object it is destroyed
  // after ApplyToGrid, which still needs the copies in columns_ to clone from.
  struct TCleanup {
    TQelDataGridFormatDialog* dialog;
    ~TCleanup() {
      dialog->ClearColumns();
      dialog->ClearFieldList();
      dialog->ShowColumnProperties();
    }
  } cleanup{this};
  CopyGridColumns();
  FillFieldList();
  // Each run starts on the header side, whatever was chosen the last time.
  radioFormat_->setChecked(true);
  const bool ok = QelExecDialog(*this) == QDialog::Accepted;
  if (ok) ApplyToGrid();
  return ok;
}

// Passes the dialog's callbacks on to a column's controls. The edit control can receive all six,
// the header label just the text editor and the two change notices; callbacks that are not set are
// skipped, leaving the control's own setting alone.
void TQelDataGridFormatDialog::GiveCallbacks(QWidget* headerLabel, QWidget* editControl) {
  if (IQelMaskControl* edit = QelMaskControlOf(editControl)) {
    if (ValueListCallback) edit->SetValueListProvider(ValueListCallback);
    if (NewMacroCallback) edit->SetNewMacroCreator(NewMacroCallback);
    if (FormulaAssistantCallback) edit->SetFormulaAssistant(FormulaAssistantCallback);
    if (TextEditorCallback) edit->SetTextEditor(TextEditorCallback);
    if (ActionChangedCallback) edit->SetActionChanged(ActionChangedCallback);
    if (PropertyChangedCallback) edit->SetPropertyChanged(PropertyChangedCallback);
  }
  if (IQelMaskControl* label = QelMaskControlOf(headerLabel)) {
    if (TextEditorCallback) label->SetTextEditor(TextEditorCallback);
    if (ActionChangedCallback) label->SetActionChanged(ActionChangedCallback);
    if (PropertyChangedCallback) label->SetPropertyChanged(PropertyChangedCallback);
  }
}

void TQelDataGridFormatDialog::CopyGridColumns() {
  TQelDataGridColumns& columns = Grid->DataGridColumns();
  for (int i = 0; i < columns.Count(); ++i) {
    const TQelDataGridColumn& column = *columns.GetColumn(i);
    auto* label = column.FormatControl() != nullptr
                      ? dynamic_cast<TQelLabel*>(column.FormatControl()->Clone(copyOwner_))
                      : nullptr;
    IQelMaskControl* edit = QelMaskControlOf(column.EditControl());
    QWidget* editCopy = edit != nullptr ? edit->Clone(copyOwner_) : nullptr;
    // Owned at once: an error further on frees them.
    auto entry = std::make_unique<TDataGridColumnControls>(label, editCopy);
    Park(label);
    Park(editCopy);
    // Clone leaves the copy unbound, so an error of the binding cannot lose it.
    Bind(editCopy, Grid->GetDataSource());
    GiveCallbacks(label, editCopy);
    // Handed to the list.
    entry->HeaderLabel = nullptr;
    entry->EditControl = nullptr;
    AddColumnControls(label, editCopy);
  }
}

void TQelDataGridFormatDialog::AddColumnControls(TQelLabel* headerLabel, QWidget* editControl) {
  // The column goes in before the list entry, because selecting row 0 below fires
  // currentRowChanged, whose handler looks the row up in columns_.
  columns_.push_back(std::make_unique<TDataGridColumnControls>(headerLabel, editControl));
  columnsListBox_->addItem(headerLabel != nullptr ? headerLabel->CaptionQ() : QString());
  if (columnsListBox_->currentRow() < 0 && columnsListBox_->count() > 0) columnsListBox_->setCurrentRow(0);
  ShowColumnProperties();
}

// Points the inspector at the header or edit control of the current row, or empties it when there
// is none. Methods that change columns_ or the selection under moving_ call this at the end to
// catch up.
void TQelDataGridFormatDialog::ShowColumnProperties() {
  // Posted first, while shown_ still wraps the control being edited.
  inspector_->PostEdit();
  const int row = columnsListBox_->currentRow();
  // Keeps the old wrapper alive until the function returns; by then SetObjects has replaced it in
  // the inspector on each path.
  std::unique_ptr<TQelQtPublishedProperties> previous = std::move(shown_);
  if (row < 0 || row >= GetColumnCount()) {
    inspector_->SetObjects({});
    return;
  }
  const TDataGridColumnControls& entry = *columns_[static_cast<size_t>(row)];
  const bool dataAllowed = !EditOnlyDataControls || EditsData(entry.EditControl);
  if (!dataAllowed) {
    // Without the blocker, switching the radio button would emit toggled and re-enter this method
    // halfway through.
    const QSignalBlocker block(radioFormat_);
    radioFormat_->setChecked(true);
  }
  radioFormat_->setVisible(dataAllowed);
  radioEdit_->setVisible(dataAllowed);
  // Falls back to the header label if the column has no edit control, even with "Daten" chosen.
  QWidget* target = dataAllowed && radioEdit_->isChecked() && entry.EditControl != nullptr
                        ? entry.EditControl
                        : static_cast<QWidget*>(entry.HeaderLabel);
  if (target == nullptr) {
    inspector_->SetObjects({});
    return;
  }
  shown_ = std::make_unique<TQelQtPublishedProperties>(target);
  inspector_->SetObjects({TQelInspectedObject{shown_.get(), QelInspectableOf(target)}});
}

void TQelDataGridFormatDialog::SyncListTexts() {
  // Stops at the shorter of the two lists, as this can run while one is ahead of the other.
  // Columns without a label keep their text.
  for (int i = 0; i < GetColumnCount() && i < columnsListBox_->count(); ++i)
    if (TQelLabel* label = columns_[static_cast<size_t>(i)]->HeaderLabel)
      if (columnsListBox_->item(i)->text() != label->CaptionQ()) columnsListBox_->item(i)->setText(label->CaptionQ());
}

// Replaces the grid's columns with new clones in the dialog's order. The dialog's copies are not
// handed over: they stay in columns_ and are freed by the cleanup in Execute.
void TQelDataGridFormatDialog::ApplyToGrid() {
  Grid->ClearColumns();
  for (const auto& entry : columns_) {
    QWidget* labelCopy = entry->HeaderLabel != nullptr ? entry->HeaderLabel->Clone(copyOwner_) : nullptr;
    IQelMaskControl* edit = QelMaskControlOf(entry->EditControl);
    QWidget* editCopy = edit != nullptr ? edit->Clone(copyOwner_) : nullptr;
    auto* label = dynamic_cast<TQelLabel*>(labelCopy);
    // A clone that is not a TQelLabel cannot serve as a header, so it is freed and the column is
    // added without one.
    if (label == nullptr) delete labelCopy;
    for (QWidget* w : {static_cast<QWidget*>(label), editCopy})
      if (w != nullptr && w->parentWidget() != Grid) w->setParent(Grid);
    // Must follow setParent, which moves a widget to (0, 0) in its new parent and would undo the
    // parking.
    Park(label);
    if (editCopy != nullptr) editCopy->hide();
    Grid->AddColumn(label, editCopy);
  }
  Grid->RealizeColumns();
}

// ---- the field list

void TQelDataGridFormatDialog::FillFieldList() {
  // Stays empty if the grid has no source or its dataset is not a TVlnDataSet; SetFieldList then
  // still clears the previous entries.
  std::vector<std::unique_ptr<TQelMaskElement>> fields;
  TDataSource* source = Grid->GetDataSource();
  auto* table = source != nullptr ? dynamic_cast<TVlnDataSet*>(source->DataSet()) : nullptr;
  if (table != nullptr) {
    table->UpdateFieldDefs();
    TVlnFieldDefs& defs = table->FieldDefsVln();
    for (int i = 0; i < defs.Count(); ++i) {
      TVlnFieldDef& def = defs[i];
      std::unique_ptr<TQelMaskElement> element = QelCreateMaskElement(QelElementTypeForField(def.DataTypeVln()));
      // Field types without a matching element are left out, so positions in fields can differ
      // from those in defs.
      if (!element) continue;
      if (auto* field = dynamic_cast<TQelMaskField*>(element.get())) field->DataField = def.Name();
      // Carries type-specific settings over to the element: a float field with precision 2 gets
      // LineCount 2, and an enum specified as "red,green" gets the two Values "red" and "green".
      switch (def.DataTypeVln()) {
        case dtFloat:
          if (auto* input = dynamic_cast<TQelInputField*>(element.get())) {
            input->LineCount = static_cast<uint8_t>(def.Precision());
            input->Alignment = 2;
          }
          break;
        case dtDate:
          if (auto* picker = dynamic_cast<TQelDateTimePickerField*>(element.get())) picker->TimePortion = 0;
          break;
        case dtEnum:
          if (auto* selection = dynamic_cast<TQelSelectionField*>(element.get()))
            selection->Values = SplitCommaList(def.Specification);
          break;
        default:
          break;
      }
      fields.push_back(std::move(element));
    }
  }
  SetFieldList(std::move(fields));
}

// Takes over the elements and lists them in the same order. InsertDataColumns depends on list row
// i belonging to fields_[i], so the list must not be sorted or filtered on its own.
void TQelDataGridFormatDialog::SetFieldList(std::vector<std::unique_ptr<TQelMaskElement>> fields) {
  ClearFieldList();
  fields_ = std::move(fields);
  QListWidget* list = columnsDialog_->ListBox();
  for (const auto& element : fields_) {
    const auto* field = dynamic_cast<const TQelMaskField*>(element.get());
    auto* item = new QListWidgetItem(QelAnsiToQString(field != nullptr ? field->DataField : element->Name), list);
    // Everything starts selected, so confirming the chooser at once inserts a column for each
    // field.
    item->setSelected(true);
  }
}

void TQelDataGridFormatDialog::ClearFieldList() {
  columnsDialog_->ListBox()->clear();
  fields_.clear();
}

void TQelDataGridFormatDialog::ClearColumns() {
  // Order matters: the inspector lets go of the wrapper, the wrapper is dropped, and only then are
  // the controls deleted. The list is emptied under moving_ so that its row changes do not start a
  // refresh in between.
  inspector_->SetObjects({});
  shown_.reset();
  moving_ = true;
  columnsListBox_->clear();
  moving_ = false;
  columns_.clear();
}

// ---- editing the list

void TQelDataGridFormatDialog::ColumnsReordered(int from, int to) {
  // Both indexes are final positions, with "to" counted after the removal. For A B C D, from 0 to
  // 2 erases A, leaving B C D, and inserts it at 2, giving B C A D.
  if (from < 0 || from >= GetColumnCount() || to < 0 || to >= GetColumnCount() || from == to) return;
  auto entry = std::move(columns_[static_cast<size_t>(from)]);
  columns_.erase(columns_.begin() + from);
  columns_.insert(columns_.begin() + to, std::move(entry));
  ShowColumnProperties();
}

void TQelDataGridFormatDialog::MoveUp() {
  const int row = columnsListBox_->currentRow();
  if (row <= 0) return;
  // Taking the item out and putting it back changes the current row several times; the flag holds
  // back the refresh until columns_ has been swapped to match.
  moving_ = true;
  QListWidgetItem* item = columnsListBox_->takeItem(row);
  columnsListBox_->insertItem(row - 1, item);
  columnsListBox_->setCurrentRow(row - 1);
  moving_ = false;
  std::swap(columns_[static_cast<size_t>(row)], columns_[static_cast<size_t>(row - 1)]);
  ShowColumnProperties();
}

void TQelDataGridFormatDialog::MoveDown() {
  const int row = columnsListBox_->currentRow();
  // The last row has no successor to swap with, and with no selection the row is -1.
  if (row < 0 || row + 1 >= GetColumnCount()) return;
  moving_ = true;
  QListWidgetItem* item = columnsListBox_->takeItem(row);
  columnsListBox_->insertItem(row + 1, item);
  columnsListBox_->setCurrentRow(row + 1);
  moving_ = false;
  std::swap(columns_[static_cast<size_t>(row)], columns_[static_cast<size_t>(row + 1)]);
  ShowColumnProperties();
}

// Creates the controls for one new column and inserts it at the given position, selecting it in
// the list. It does not refresh the inspector, so callers do that once after their last insertion.
void TQelDataGridFormatDialog::InsertColumn(int at, std::unique_ptr<TQelMaskElement> header,
                                            const TQelMaskElement& editor) {
  QWidget* made = CreateControlForElement(*header, copyOwner_, copyParent_, nullptr);
  auto* label = dynamic_cast<TQelLabel*>(made);
  // Without a usable header label no column is added, and no edit control has been created yet.
  if (label == nullptr) {
    delete made;
    return;
  }
  QWidget* edit = CreateControlForElement(editor, copyOwner_, copyParent_, nullptr);
  // Takes ownership before binding, which can throw.
  auto entry = std::make_unique<TDataGridColumnControls>(label, edit);
  Park(label);
  Park(edit);
  if (Grid != nullptr) Bind(edit, Grid->GetDataSource());
  GiveCallbacks(label, edit);
  // Limits the position to 0 through the column count, where the count itself means appending.
  at = std::clamp(at, 0, GetColumnCount());
  columns_.insert(columns_.begin() + at, std::move(entry));
  moving_ = true;
  columnsListBox_->insertItem(at, label->CaptionQ());
  columnsListBox_->setCurrentRow(at);
  moving_ = false;
}

void TQelDataGridFormatDialog::InsertDataColumns() {
  if (fields_.empty()) return;
  if (QelExecDialog(*columnsDialog_) != QDialog::Accepted) return;
  int at = columnsListBox_->currentRow() + 1;
  // With no current row, currentRow() is -1 and the sum is 0, so the new columns go to the end
  // instead of the front.
  if (at <= 0) at = GetColumnCount();
  QListWidget* list = columnsDialog_->ListBox();
  for (int i = 0; i < list->count() && i < static_cast<int>(fields_.size()); ++i) {
    if (!list->item(i)->isSelected()) continue;
    auto header = std::make_unique<TQelLabelElement>();
    header->Caption = QelQStringToAnsi(list->item(i)->text());
    header->Right = 300;
    header->Bottom = 40;
    // Advancing the position keeps the fields in chooser order: with row 1 current, two selected
    // fields land at 2 and 3.
    InsertColumn(at++, std::move(header), *fields_[static_cast<size_t>(i)]);
  }
  ShowColumnProperties();
}

void TQelDataGridFormatDialog::InsertFormulaColumn() {
  auto header = std::make_unique<TQelLabelElement>();
  header->Caption = "Formel";
  header->Right = 300;
  header->Bottom = 40;
  // A local element is enough, as InsertColumn just reads it to create the control.
  TQelExpressionElement formula;
  formula.Right = 300;
  formula.Bottom = 40;
  formula.HasFormula = 1;
  const int at = columnsListBox_->currentRow() + 1;
  InsertColumn(at <= 0 ? GetColumnCount() : at, std::move(header), formula);
  ShowColumnProperties();
}

void TQelDataGridFormatDialog::DeleteColumn() {
  const int row = columnsListBox_->currentRow();
  if (row < 0 || row >= GetColumnCount()) return;
  // The inspector and its wrapper must release the column's controls before the erase below
  // deletes them.
  inspector_->SetObjects({});
  shown_.reset();
  moving_ = true;
  // takeItem hands the item to the caller, so it has to be deleted here.
  delete columnsListBox_->takeItem(row);
  moving_ = false;
  columns_.erase(columns_.begin() + row);
  // Selects the column that moved up into the gap, or the new last one: deleting row 2 of 3
  // selects row 1. The erase comes first because this can trigger the handler that reads columns_.
  if (columnsListBox_->count() > 0) columnsListBox_->setCurrentRow(std::min(row, columnsListBox_->count() - 1));
  // Needed even after the selection above, since Qt sends no signal if the row number has not
  // changed although another column now occupies it.
  ShowColumnProperties();
}
