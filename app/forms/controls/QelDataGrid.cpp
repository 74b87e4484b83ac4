// The table grid of a form: element, columns and view; see QelDataGrid.h.
#include "app/forms/controls/QelDataGrid.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelGridTableEditors.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelMemoGridButton.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskElement.h"
#include "components/base/DataSet.h"
#include "components/base/Fields.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvObject.h"

// Thrown by ReadProperties when the element's mask is absent, has fewer than two pages, has first
// two pages of unequal length, or holds a header element that does not give a label.
const char* const kQelGridStructureError = "Illegeal mask structure for data grid.";
// Thrown by RealizeColumns when there is no data source or the source has no data set.
const char* const kQelGridUnboundError = "Cannot realize column cofiguration before being connected to a datasource.";

namespace {

// Pixels; used for header sections by default, for columns without a label, and as the answer of
// GetColumnWidth for an index out of range.
constexpr int kDefaultColumnWidth = 120;

Qt::Alignment QtAlignmentOf(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Compares byte by byte without regard to case. The sizes are compared first because std::equal
// reads as many characters from b as a has. The casts keep negative char values away from tolower,
// which is undefined for them.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A formula column's field computed from its label's formula by the host
// (OnFormulaValue).  Guarded pointers: the field may be calculated after
// the grid is gone.
class TFormulaCalculator : public TFieldCalculator {
 public:
  TFormulaCalculator(TQelDataGrid* grid, TQelFormulaLabel* label) : grid_(grid), label_(label) {}
  // Leaves the field untouched when the grid or label is gone or no handler is set; otherwise the
  // field takes whatever value the handler leaves.
  void Calculate(TField& field) override {
    if (!grid_ || !label_ || !grid_->OnFormulaValue) return;
    TVlnVariant value;
    grid_->OnFormulaValue(*label_, value);
    field.SetValue(value);
  }

 private:
  QPointer<TQelDataGrid> grid_;
  QPointer<TQelFormulaLabel> label_;
};

// Holds a label's calculator as the label's child: freeing the label frees
// it, and the field, which holds it weakly, is unlinked.
class TFormulaLink : public QObject {
 public:
  // FormulaField searches the label's children for this link before making one, so realising the
  // columns again reuses the same calculator.
  TFormulaLink(TQelDataGrid* grid, TQelFormulaLabel* label)
      : QObject(label), Calculator(std::make_shared<TFormulaCalculator>(grid, label)) {}
  std::shared_ptr<TFieldCalculator> Calculator;
};

}  // namespace

// The view is built on the model, so model_ has to be initialised before view_. The callbacks are
// set before the options, frame and size are applied, and the data source comes last, when the
// model can already ask for display texts.
TQelDataGrid::TQelDataGrid(const TQelControlRequest& request)
    : TQelControlBase<QFrame>(request.Owner, request.Parent),
      model_(new TQelGridTableModel(this)),
      view_(new TQelGridTableView(model_, this)) {
  view_->setObjectName(QStringLiteral("GridView"));
  view_->setFrameShape(QFrame::NoFrame);
  // The tag is the column's edit control, which decides how the raw field text is shown. A null
  // tag leaves the text as it is.
  model_->DisplayText = [this](const TQelGridViewColumn& column, std::string& text) {
    GetCellDisplayText(column.Tag.data(), text);
  };
  view_->OnMoveError = [this](const std::exception& error) {
    if (OnError) OnError(error);
  };
  auto* editors = new TQelGridTableEditors(model_, view_);
  // Asked at the time of editing, so a later change of allowEdit_ takes effect without setting up
  // the delegate again.
  editors->EditingAllowed = [this] { return allowEdit_; };
  editors->OnError = [this](const std::exception& error) {
    if (OnError) OnError(error);
  };
  view_->setItemDelegate(editors);
  view_->OnKey = [this](QKeyEvent* event) { return GridKey(event); };
  view_->OnCellClicked = [this](Qt::KeyboardModifiers modifiers) {
    // Ctrl+click toggles the row; Shift+click and a plain click select nothing
    // and keep the selection (the selection is the marked records).
    if (!(modifiers & Qt::ControlModifier) || (modifiers & Qt::ShiftModifier)) return;
    if (GetFocusedRowState()) UnselectFocusedRow();
    else SelectFocusedRow();
  };
  BuildPopupMenu();
  QHeaderView* header = view_->horizontalHeader();
  header->setDefaultSectionSize(kDefaultColumnWidth);
  // The header sends these signals for moves and resizes by the program as well as by the user.
  // Code here that changes the header itself sets adjustingHeader_ first, and both handlers then
  // return at once.
  connect(header, &QHeaderView::sectionMoved, this,
          [this](int logical, int oldVisual, int newVisual) { ColumnMovedByUser(logical, oldVisual, newVisual); });
  connect(header, &QHeaderView::sectionResized, this,
          [this](int logical, int oldSize, int newSize) { ColumnResizedByUser(logical, oldSize, newSize); });
  SetFrameType(ftStandard);
  ApplyOptions();
  resize(320, 200);
  if (request.Source != nullptr) SetDataSource(request.Source);
}

TQelDataGrid::~TQelDataGrid() {
  // The handlers are dropped first, so that taking the grid apart cannot call back into its owner.
  // DisplayText captures this grid and is cut for the same reason.
  OnFormatChanged = nullptr;
  OnSelectionChanged = nullptr;
  model_->DisplayText = nullptr;
  model_->SetDataSource(nullptr);
  // The templates go before the view, which may still point at them.
  model_->ClearColumns();
  columns_.Clear();
  // The view before the model: both are children of the grid, freed in the
  // order they were made, and the view lets go of the model as it goes.
  delete view_;
  view_ = nullptr;
}

// ---- element

QWidget* TQelDataGrid::Clone(IQelFormHost* owner) {
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  auto* copy = new TQelDataGrid({owner, parentWidget(), nullptr, false});
  copy->ReadProperties(*element);
  return copy;
}

std::unique_ptr<TQelMaskElement> TQelDataGrid::CreateMaskElement() {
  return std::make_unique<TQelConnectionField>();
}

// Common properties and the font are read from any element; the rest needs a connection field.
// Colour, names and options are already set when the mask is checked, so they stay changed if the
// structure error is thrown.
void TQelDataGrid::ReadProperties(const TQelMaskElement& element) {
  const auto* grid = dynamic_cast<const TQelConnectionField*>(&element);
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  if (grid == nullptr) return;
  bool transparent = false;
  const TColor color = ColorFromElement(grid->GridColor, transparent);
  // A transparent grid takes the parent's colour as it is at this moment and does not follow later
  // changes. If the parent is no mask control, the grid falls back to the standard palette; with
  // no parent at all, the element's colour is used.
  if (transparent && parentWidget() != nullptr) {
    if (IQelMaskControl* parentMask = QelMaskControlOf(parentWidget())) SetColor(parentMask->GetColor());
    else SetColor(kQelNoColor);
  } else {
    SetColor(color);
  }
  tableName_ = grid->TableName;
  sorting_ = grid->Sorting;
  masterName_ = grid->MasterName;
  SetOptionFlags(grid->GridOptions);

  const TQelMask* mask = grid->Mask.get();
  // Page 0 holds the headers and page 1 the editors, paired by position: element 2 of page 1 edits
  // the column whose header is element 2 of page 0. Unequal counts would leave a column without
  // its partner.
  if (mask == nullptr || mask->GetPageCount() < 2 ||
      mask->GetPage(0).GetElementCount() != mask->GetPage(1).GetElementCount())
    throw Exception(kQelGridStructureError);
  IQelFormHost* owner = GetOwner();
  for (int i = 0; i < mask->GetPage(0).GetElementCount(); ++i) {
    QWidget* header = CreateControlForElement(mask->GetPage(0).GetElement(i), owner, this, nullptr);
    auto* label = dynamic_cast<TQelLabel*>(header);
    // Columns read so far stay; an element that gives no label ends the reading.
    if (label == nullptr) {
      delete header;
      throw Exception(kQelGridStructureError);
    }
    // Label and editor serve as templates for the column and are not shown themselves, although
    // they are children of the grid.
    label->hide();
    QWidget* editor = CreateControlForElement(mask->GetPage(1).GetElement(i), owner, this, nullptr);
    // An editor element that gives no control is accepted, and the column is added with a null
    // editor.
    if (editor != nullptr) editor->hide();
    AddColumn(label, editor);
  }
  onDblClickAction_ = grid->Action.Text;
}

void TQelDataGrid::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null element or one of another type is replaced by a new connection field, which makes the
  // static_cast below valid.
  if (dynamic_cast<TQelConnectionField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& grid = static_cast<TQelConnectionField&>(*element);
  WriteCommonProperties(grid, *this);
  grid.FontNo = static_cast<int16_t>(GetFontNo());
  // An unset colour is stored as white.
  grid.GridColor = ColorToElement(color_ == kQelNoColor ? 0x00FFFFFF : color_, false);
  grid.TableName = tableName_;
  grid.Sorting = sorting_;
  grid.MasterName = masterName_;
  grid.GridOptions = OptionFlags();
  if (!grid.Mask) grid.Mask = std::make_unique<TQelMask>();
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  for (int i = 0; i < columns_.Count(); ++i) {
    TQelDataGridColumn& item = *columns_.GetColumn(i);
    if (item.FormatControl() != nullptr) {
      std::unique_ptr<TQelMaskElement> header = item.FormatControl()->CreateMaskElement();
      item.FormatControl()->WriteProperties(header);
      headers->AddElement(std::move(header));
    }
    if (IQelMaskControl* editor = QelMaskControlOf(item.EditControl())) {
      std::unique_ptr<TQelMaskElement> edit = editor->CreateMaskElement();
      editor->WriteProperties(edit);
      editors->AddElement(std::move(edit));
    }
  }
  // Headers first, then editors: ReadProperties relies on this order of the pages.
  grid.Mask->AddPage(std::move(headers));
  grid.Mask->AddPage(std::move(editors));
  grid.Action.Kind = 1;
  grid.Action.Text = onDblClickAction_;
}

// ---- options

uint16_t TQelDataGrid::OptionFlags() const {
  uint16_t flags = 0;
  if (showHeader_) flags |= gofShowHeader;
  if (allowScrolling_) flags |= gofAllowScrolling;
  if (showIndicator_) flags |= gofShowIndicator;
  // Moving and sizing share one bit. A grid with only sizing allowed writes the bit, and
  // SetOptionFlags then turns on both when it reads it back.
  if (columnMoving_ || columnSizing_) flags |= gofAllowFormat;
  if (allowAppend_) flags |= gofAllowAppend;
  if (allowEdit_) flags |= gofAllowEdit;
  if (allowDelete_) flags |= gofAllowDelete;
  return flags;
}

void TQelDataGrid::SetOptionFlags(uint16_t flags) {
  showHeader_ = (flags & gofShowHeader) != 0;
  allowScrolling_ = (flags & gofAllowScrolling) != 0;
  showIndicator_ = (flags & gofShowIndicator) != 0;
  columnMoving_ = columnSizing_ = (flags & gofAllowFormat) != 0;
  allowAppend_ = (flags & gofAllowAppend) != 0;
  allowEdit_ = (flags & gofAllowEdit) != 0;
  allowDelete_ = (flags & gofAllowDelete) != 0;
  // The view is brought up to date once, after all fields are set.
  ApplyOptions();
}

void TQelDataGrid::SetShowHeader(bool value) {
  showHeader_ = value;
  ApplyOptions();
}

void TQelDataGrid::SetAllowScrolling(bool value) {
  allowScrolling_ = value;
  ApplyOptions();
}

void TQelDataGrid::SetShowIndicator(bool value) {
  showIndicator_ = value;
  ApplyOptions();
}

void TQelDataGrid::SetAllowEdit(bool value) {
  allowEdit_ = value;
  ApplyOptions();
}

// Carries the option fields over to the view; the setters change a field and then call this.
// Append and delete have no setting in the view here.
void TQelDataGrid::ApplyOptions() {
  view_->horizontalHeader()->setVisible(showHeader_);
  view_->verticalHeader()->setVisible(showIndicator_);
  view_->horizontalHeader()->setSectionsMovable(columnMoving_);
  // Fixed only stops the user from dragging; resizeSection calls from the program still work.
  view_->horizontalHeader()->setSectionResizeMode(columnSizing_ ? QHeaderView::Interactive : QHeaderView::Fixed);
  view_->RecordScrollBar()->setVisible(allowScrolling_);
  view_->setEditTriggers(allowEdit_ ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
  // The layout comes last because the record scroll bar takes its width from the view.
  LayoutChildren();
}

// ---- look

TQelFrameType TQelDataGrid::GetFrameType() {
  if (frameType_ == ftFlat || frameType_ == ftUltraFlat) return frameType_;
  return ftStandard;
}

void TQelDataGrid::SetFrameType(TQelFrameType value) {
  // Frame types other than the two flat ones are stored as ftStandard.
  frameType_ = value == ftFlat || value == ftUltraFlat ? value : ftStandard;
  switch (frameType_) {
    case ftFlat:
      setFrameStyle(QFrame::Box | QFrame::Plain);
      setLineWidth(1);
      break;
    case ftUltraFlat:
      setFrameStyle(QFrame::NoFrame);
      break;
    default:
      setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      break;
  }
  view_->setShowGrid(frameType_ != ftUltraFlat);
  // Another frame changes the contents rectangle, so view and scroll bar have to be placed anew.
  LayoutChildren();
}

void TQelDataGrid::SetFont(const QFont& font) {
  setFont(font);
  view_->setFont(font);
  view_->horizontalHeader()->setFont(font);
  // Rows follow the font with 6 pixels to spare: a font 16 pixels high gives rows of 22.
  view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
}

void TQelDataGrid::SetColor(TColor value) {
  color_ = value;
  QPalette palette = view_->palette();
  if (value == kQelNoColor) {
    // Without a colour the whole palette goes back to the style's own, which also removes a Base
    // and Window colour set earlier.
    palette = view_->style()->standardPalette();
  } else {
    const QColor color = QelColorToQColor(value, palette);
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
  }
  view_->setPalette(palette);
}

void TQelDataGrid::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  LayoutChildren();
}

// The view gets the area inside the frame, less the scroll bar at its right edge. With an inner
// area at x 1, 300 wide, and a bar of 16, the view covers 284 pixels; right() is 300, so the bar
// starts at 285, just behind the view. The max keeps the width from going negative in a grid
// narrower than the bar.
void TQelDataGrid::LayoutChildren() {
  const QRect inner = contentsRect();
  QScrollBar* bar = view_->RecordScrollBar();
  const int barWidth = allowScrolling_ ? bar->sizeHint().width() : 0;
  view_->setGeometry(inner.x(), inner.y(), std::max(inner.width() - barWidth, 0), inner.height());
  if (allowScrolling_) bar->setGeometry(inner.right() + 1 - barWidth, inner.y(), barWidth, inner.height());
}

// Null when the view's delegate is of another class.
QWidget* TQelDataGrid::OpenCellEditor() const {
  auto* editors = dynamic_cast<TQelGridTableEditors*>(view_->itemDelegate());
  return editors != nullptr ? editors->OpenEditor() : nullptr;
}

// ---- data source

void TQelDataGrid::SetDataSource(TDataSource* source) { model_->SetDataSource(source); }

// ---- columns

void TQelDataGrid::AddColumn(TQelLabel* formatControl, QWidget* editControl) {
  columns_.Add(formatControl, editControl);
}

void TQelDataGrid::ClearColumns() {
  // The model's columns refer to the edit controls through their tags, so they go before the
  // items.
  model_->ClearColumns();
  columns_.Clear();
}

// Builds each name from the grid's name, the control's element type and the item's position, so
// label and editor of one column differ by their type. RealizeColumns calls this first because
// FormulaField derives its field names from the names given here.
void TQelDataGrid::NameColumnControls() {
  std::string gridName;
  GetQelName(gridName);
  for (int i = 0; i < columns_.Count(); ++i) {
    TQelDataGridColumn& item = *columns_.GetColumn(i);
    const std::string number = std::to_string(i);
    if (TQelLabel* label = item.FormatControl()) {
      std::string type;
      label->GetElementType(type);
      label->SetQelName(gridName + type + number);
    }
    if (IQelMaskControl* editor = QelMaskControlOf(item.EditControl())) {
      std::string type;
      editor->GetElementType(type);
      editor->SetQelName(gridName + type + number);
    }
  }
}

// Rebuilds the view's columns from the column items against the bound data set. Items whose set-up
// fails are deleted, items with neither field nor formula stay without a view column, and the
// others get a column with the label's caption, width and alignment.
void TQelDataGrid::RealizeColumns() {
  TDataSource* source = model_->DataSource();
  TDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
  if (dataSet == nullptr) throw Exception(kQelGridUnboundError);
  NameColumnControls();
  view_->setUpdatesEnabled(false);
  // Turns painting on again on every way out, including an exception.
  struct TUpdateBracket {
    QWidget* view;
    ~TUpdateBracket() { view->setUpdatesEnabled(true); }
  } bracket{view_};
  model_->ClearColumns();
  // The resizeSection calls below would otherwise be taken for resizing by the user, changing
  // labels and firing OnFormatChanged.
  adjustingHeader_ = true;
  // The index advances only when an item stays. With items A, B, C and B deleted at index 1, C
  // moves to 1 and is handled next.
  for (int i = 0; i < columns_.Count();) {
    TQelDataGridColumn& item = *columns_.GetColumn(i);
    TQelLabel* label = item.FormatControl();
    QWidget* editControl = item.EditControl();
    IQelMaskControl* editor = QelMaskControlOf(editControl);
    std::string fieldName;
    if (editor != nullptr) editor->GetDataField(fieldName);
    // Also the case when the item has no editor, so past this branch editor is not null.
    if (fieldName.empty()) {
      // A formula column shows a calculated field; an editor without a
      // field shows nothing, and its item stays so the element is written
      // back whole.
      if (auto* formula = dynamic_cast<TQelFormulaLabel*>(editControl)) {
        TQelGridViewColumn column;
        try {
          column.FieldName = FormulaField(*formula, *dataSet);
        } catch (const std::exception&) {
          // As a data column whose set-up fails: dropped.
          columns_.Delete(i);
          continue;
        }
        column.Caption = label != nullptr ? label->CaptionQ() : QString();
        column.Width = label != nullptr ? label->width() : kDefaultColumnWidth;
        column.Alignment = QtAlignmentOf(label != nullptr ? label->Alignment() : taLeftJustify);
        // The tag leads back from the view column to its item: cell display and user moves both go
        // through it.
        column.Tag = editControl;
        const int index = model_->AddColumn(column);
        // The section exists only after the model has the column, so its width is set here.
        view_->horizontalHeader()->resizeSection(index, column.Width);
      }
      ++i;
      continue;
    }
    try {
      dataSet->UpdateFieldDefs();
      // This exception does not leave the method: the catch below turns it into the removal of the
      // item.
      if (dataSet->FieldDefs().Find(fieldName) == nullptr) throw Exception("Feld '" + fieldName + "' nicht gefunden");
      // Editors bound to the grid's source: their binding reads the field's kind.
      editor->SetDataSource(source);
      // The list is loaded once the combo box is bound; GetCellDisplayText looks up the cell texts
      // in it.
      if (auto* combo = dynamic_cast<TQelComboBox*>(editControl)) combo->LoadValueList();
      // The column's lookups are the host's, through the grid.
      if (auto* lookup = dynamic_cast<TQelLookupTableEdit*>(editControl); lookup != nullptr && OnControlLookup)
        lookup->LookupCallback = OnControlLookup;
      TQelGridViewColumn column;
      column.FieldName = fieldName;
      column.Caption = label != nullptr ? label->CaptionQ() : QString();
      column.Width = label != nullptr ? label->width() : kDefaultColumnWidth;
      column.Alignment = QtAlignmentOf(label != nullptr ? label->Alignment() : taLeftJustify);
      column.Tag = editControl;
      const int index = model_->AddColumn(column);
      view_->horizontalHeader()->resizeSection(index, column.Width);
      ++i;
    } catch (const std::exception&) {
      // The item goes for good, so WriteProperties no longer writes this column.
      columns_.Delete(i);
    }
  }
  adjustingHeader_ = false;
  view_->FollowActiveRecord();
}

// Returns the name of a calculated field in the data set that is linked to this label's
// calculator, making the field if there is none. The grid column then shows it like a data field.
std::string TQelDataGrid::FormulaField(TQelFormulaLabel& formula, TDataSet& dataSet) {
  std::string qelName;
  formula.GetQelName(qelName);
  // The name the label's field was made with: a later realise finds that
  // field and links it anew instead of adding one each time.
  std::string name;
  MakeUniqueColumnName(this, qelName, name);
  TField* field = dataSet.FindField(name);
  // A calculated field of that name is taken as the label's own and reused. If Summe is a data
  // field, the search goes on from Summe1, Summe2 and so on, until the name is free or belongs to
  // a calculated field.
  for (int n = 1; field != nullptr && !field->Calculated(); ++n) {
    // A data field of that name is the table's own: the formula takes another.
    MakeUniqueColumnName(this, qelName + std::to_string(n), name);
    field = dataSet.FindField(name);
  }
  TFormulaLink* link = nullptr;
  for (QObject* child : formula.children())
    if (auto* found = dynamic_cast<TFormulaLink*>(child)) link = found;
  if (link == nullptr) link = new TFormulaLink(this, &formula);
  if (field == nullptr) {
    // The field is text whatever the formula yields; GetCellDisplayText applies the label's format
    // to that text later.
    auto made = std::make_unique<TField>(name, ftString, 1000, fkCalculated);
    made->ReadOnly = true;
    // Linked before the data set opens, so the calculator is there when the first records are
    // calculated.
    made->LinkCalculator(link->Calculator);
    // Fields are laid out when the data set opens: an open one reopens,
    // after storing the record being edited (closing would drop it).
    const bool active = dataSet.Active();
    if (active) {
      dataSet.CheckBrowseMode();
      dataSet.Close();
    }
    dataSet.AddField(std::move(made));
    if (active) dataSet.Open();
  } else {
    field->LinkCalculator(link->Calculator);
    // The buffers were calculated over the old link; a record being edited
    // keeps its values until it is stored.
    if (dataSet.State() == dsBrowse) dataSet.Refresh();
  }
  return name;
}

// Reads the header, which holds the width in use, rather than the model.
int TQelDataGrid::GetColumnWidth(int index) const {
  if (index < 0 || index >= model_->ColumnCount()) return kDefaultColumnWidth;
  return view_->horizontalHeader()->sectionSize(index);
}

void TQelDataGrid::SetColumnWidth(int index, int width) {
  if (index < 0 || index >= model_->ColumnCount()) return;
  QHeaderView* header = view_->horizontalHeader();
  // The guard makes the resize handler return early, so the model is told the width directly at
  // the end. The column's label keeps its width, and OnFormatChanged is not fired.
  adjustingHeader_ = true;
  if (width >= 0 && width < header->minimumSectionSize()) {
    // The header's least width grows with its font: a width the user left
    // under a smaller font (the font was changed after it) must still come
    // back as it was.  Dragging keeps the font's least width (-1).
    // Lowered to 0, not to the width: a raised least width would widen
    // the columns already below it.
    header->setMinimumSectionSize(0);
    header->resizeSection(index, width);
    header->setMinimumSectionSize(-1);
  } else {
    header->resizeSection(index, width);
  }
  adjustingHeader_ = false;
  model_->SetColumnWidth(index, width);
}

void TQelDataGrid::FitColumnWidths() {
  // Best fit measures the header and the rows in view: the rows are all there is.
  view_->setUpdatesEnabled(false);
  adjustingHeader_ = true;
  for (int i = 0; i < model_->ColumnCount(); ++i) {
    // The wider of the two wins: a header needing 80 and contents needing 130 give 130.
    const int width =
        std::max(view_->horizontalHeader()->sectionSizeHint(i), view_->ColumnContentWidth(i));
    view_->horizontalHeader()->resizeSection(i, width);
    model_->SetColumnWidth(i, width);
  }
  adjustingHeader_ = false;
  view_->setUpdatesEnabled(true);
}

// The target is the column's position after the move. Widths 50, 80, 120 with a move from 0 to 2
// become 80, 120 after the erase and 80, 120, 50 after the insert. They are taken before the model
// moves and set again afterwards, so each column keeps its own width.
void TQelDataGrid::MoveViewColumn(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= model_->ColumnCount() || to >= model_->ColumnCount()) return;
  std::vector<int> widths;
  for (int i = 0; i < model_->ColumnCount(); ++i) widths.push_back(GetColumnWidth(i));
  const int moved = widths[static_cast<size_t>(from)];
  widths.erase(widths.begin() + from);
  widths.insert(widths.begin() + to, moved);
  model_->MoveColumn(from, to);
  adjustingHeader_ = true;
  for (int i = 0; i < static_cast<int>(widths.size()); ++i) view_->horizontalHeader()->resizeSection(i, widths[i]);
  adjustingHeader_ = false;
}

// Moves the view column and its item together; unlike a move by the user, it does not fire
// OnFormatChanged.
void TQelDataGrid::MoveColumn(int from, int to) {
  if (to >= columns_.Count()) return;
  MoveViewColumn(from, to);
  columns_.Move(from, to);
}

void TQelDataGrid::ColumnMovedByUser(int logical, int oldVisual, int newVisual) {
  if (adjustingHeader_) return;
  // The header only moved its section: put it back and move the column
  // itself, so view positions and column items stay in one order.
  QHeaderView* header = view_->horizontalHeader();
  adjustingHeader_ = true;
  // Moving the section back raises sectionMoved again; the guard keeps that from coming round as
  // another user move.
  header->moveSection(newVisual, oldVisual);
  adjustingHeader_ = false;
  if (logical >= model_->ColumnCount()) return;
  // Looked up before the move, since afterwards the logical index stands for another column. The
  // search goes by edit control because an item without a view column makes the two numberings
  // differ.
  const int item = columns_.IndexOfEditControl(model_->Column(logical).Tag.data());
  MoveViewColumn(logical, newVisual);
  if (item < 0) return;
  columns_.Move(item, newVisual);
  FireFormatChanged();
}

void TQelDataGrid::ColumnResizedByUser(int logical, int, int newSize) {
  if (adjustingHeader_) return;
  model_->SetColumnWidth(logical, newSize);
  if (logical < columns_.Count()) {
    // The label carries the width into the next RealizeColumns and into the written element, so
    // the user's width is kept.
    if (TQelLabel* label = columns_.GetColumn(logical)->FormatControl()) label->SetWidth(GetColumnWidth(logical));
    FireFormatChanged();
  }
}

void TQelDataGrid::FireFormatChanged() {
  if (OnFormatChanged) OnFormatChanged(this);
}

// Turns the raw field text into what the cell shows, according to the class of the edit control.
// Text goes in and comes out as UTF-8, and controls of other classes leave it unchanged.
void TQelDataGrid::GetCellDisplayText(QObject* tag, std::string& text) const {
  if (tag == nullptr) return;
  if (auto* edit = dynamic_cast<TQelEdit*>(tag)) {
    text = edit->GetDisplayText(QString::fromUtf8(text)).toStdString();
    return;
  }
  if (auto* formula = dynamic_cast<TQelFormulaLabel*>(tag)) {
    TVlnVariant value;
    // FormatValue takes a variant and answers in the ANSI code page, hence the conversions before
    // and after it.
    VlnVarSetString(value, hvUtf8ToWide(text), false);
    std::string shown;
    formula->FormatValue(value, shown);
    text = QelAnsiToQString(shown).toStdString();
    return;
  }
  if (auto* combo = dynamic_cast<TQelComboBox*>(tag)) {
    if (!combo->FieldValueList()) return;
    // The list entries are in the ANSI code page, so the cell text is converted before it is
    // compared.
    const std::string name = QelQStringToAnsi(QString::fromUtf8(text));
    for (const std::string& entry : combo->ValueList()) {
      const size_t equals = entry.find('=');
      // Entries have the form value=shown text. With 1=Herr a cell holding 1 shows Herr; the whole
      // part before the first equals sign must match, so 1 does not find 10=Firma. The first match
      // wins, and a value not in the list stays as it is.
      if (equals != std::string::npos && entry.compare(0, equals, name) == 0) {
        text = QelAnsiToQString(entry.substr(equals + 1)).toStdString();
        return;
      }
    }
    return;
  }
  if (dynamic_cast<TQelMemoGridButton*>(tag) != nullptr) {
    // The spelling decides the result: (Blob) becomes (Memo), while any other casing, such as
    // (BLOB) or (blob), becomes (MEMO).
    if (SameText(text, "(BLOB)")) text = text == "(Blob)" ? "(Memo)" : "(MEMO)";
  }
}

void QelRegisterDataGridClass() {
  // The request is passed on whole, so a grid made through the class name is also bound at once
  // when the request has a source.
  QelRegisterControlClass("TQelDataGrid", [](const TQelControlRequest& r) { return new TQelDataGrid(r); });
}
