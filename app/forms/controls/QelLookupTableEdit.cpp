// The lookup table edit; see QelLookupTableEdit.h.
#include "app/forms/controls/QelLookupTableEdit.h"

#include <QFontMetrics>
#include <QPainter>

#include <filesystem>

#include "app/forms/controls/QelColors.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/QelTextFolding.h"
#include "foundation/hvCodePage.h"

// Implements a line edit with a button whose value comes from another table, either free-standing
// or bound to a data field. Field text reaches the inner edit through ShowField and returns
// through StoreIntoField, with link_ triggering both by its callbacks. Whether the bound field is
// a link field decides where the lookup table name comes from; together with a data grid as
// parent, it also decides which element class is created and which properties the inspector
// offers. The lookup itself and the lists of tables and forms come from callbacks that may be
// unset.
const char* const kQelLookupModeError = "Ilegal value for ValueListMode in TQelLookupTableEdit.ReadProperties";
const char* const kQelLookupElementError = "Illegal mask element for TQelLookupTableEdit in method ReadProperties";

namespace {

const std::string& ModeName(TQelComboBox::TQelValueListMode mode) {
  // Converted once and then reused; the inspector compares its text with these same strings, so
  // both sides share one encoding.
  static const std::string names[] = {hvUtf8ToAnsi("Zusätzlich"), hvUtf8ToAnsi("Ausschließlich")};
  return names[mode == TQelComboBox::vlmExclusive ? 1 : 0];
}

// Drops the directory and the last extension, so "data/Orte.dat" and "Orte" count as the same
// table.
std::string BaseName(const std::string& tableName) { return std::filesystem::path(tableName).stem().string(); }

}  // namespace

// Form lines have the shape "name=display". Without an equals sign find returns npos, and the
// whole line is the name.
std::string QelFormLineName(const std::string& line) { return line.substr(0, line.find('=')); }

std::string QelFormLineDisplay(const std::string& line) {
  const size_t equals = line.find('=');
  // Splits at the first equals sign, so "F1=a=b" displays "a=b"; a line without one has no display
  // text.
  return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

// Collects the open tables of the same database whose base name matches. The pointers are borrowed
// from the database, so use them at once and do not keep them.
std::vector<TDataSet*> QelDataSetsOfTable(TDataSet* dataSet, const std::string& tableName) {
  std::vector<TDataSet*> found;
  auto* vln = dynamic_cast<TVlnDataSet*>(dataSet);
  if (vln == nullptr || tableName.empty()) return found;
  try {
    TVlnDatabase* database = vln->GetDatabase();
    if (database == nullptr) return found;
    for (int i = 0; i < database->DataSetCount(); ++i) {
      auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(database->DataSets(i));
      if (table != nullptr && table->Active() && QelSameText(BaseName(table->TableName()), BaseName(tableName)))
        found.push_back(table);
    }
  } catch (const std::exception&) {
    // After a failure midway the caller gets an empty list, not a partial one.
    found.clear();
  }
  return found;
}

TQelLookupTableEdit::TQelLookupTableEdit(const TQelControlRequest& request, bool bound)
    : TQelInputControl<QWidget>(request, bound), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
  // Focus given to the control goes to the inner edit; the button takes none, so a click on it
  // leaves the focus where it was.
  setFocusProxy(edit_);
  edit_->setFrame(false);
  button_->setText(QStringLiteral("..."));
  button_->setFocusPolicy(Qt::NoFocus);
  connect(button_, &QToolButton::clicked, this, [this] { DoLookup(); });
  // textEdited is emitted for the user's typing but not for setText, so ShowField and script
  // writes do not come back through UserEdited.
  connect(edit_, &QLineEdit::textEdited, this, [this] { UserEdited(); });
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { StoreIntoField(); };
  resize(121, 21);
  // Attached only after the callbacks are set, so that a notification caused by attaching finds
  // them in place.
  if (request.Source != nullptr) SetDataSource(request.Source);
  ApplyLook();
}

TQelDBLookupTableEdit::TQelDBLookupTableEdit(const TQelControlRequest& request)
    : TQelLookupTableEdit(request, true) {}

// Looks the definition up afresh on each call and returns a borrowed pointer. Null covers a
// free-standing control, a missing field name, source or suitable data set, and a lookup that
// throws.
TVlnFieldDef* TQelLookupTableEdit::BoundFieldDef() {
  if (!bound_ || dataField_.empty() || link_.DataSource() == nullptr) return nullptr;
  try {
    auto* table = dynamic_cast<TVlnDataSet*>(link_.DataSource()->DataSet());
    return table != nullptr ? &table->FieldDefsVln().GetByName(dataField_) : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool TQelLookupTableEdit::LinkMode() {
  // Inside a data grid the control counts as a link whatever its field is, even when no field
  // definition can be found.
  if (IQelMaskControl* parent = QelMaskControlOf(parentWidget())) {
    std::string type;
    parent->GetElementType(type);
    if (type == "DataGrid") return true;
  }
  TVlnFieldDef* def = BoundFieldDef();
  return def != nullptr && def->DataTypeVln() == dtLink;
}

// A bound link field dictates the table through its specification; the control's own name counts
// in every other case.
std::string TQelLookupTableEdit::LookupTable() {
  TVlnFieldDef* def = BoundFieldDef();
  if (def != nullptr && def->DataTypeVln() == dtLink) return hvUtf8ToAnsi(def->Specification);
  return ownLookupTable_;
}

void TQelLookupTableEdit::SetLookupTable(const std::string& name) {
  ownLookupTable_ = name;
  TVlnFieldDef* def = BoundFieldDef();
  // The own name is dropped once the field supplies one; otherwise it is kept, for example while
  // no definition is available yet.
  if (def != nullptr && def->DataTypeVln() == dtLink) ownLookupTable_.clear();
}

std::unique_ptr<TQelMaskElement> TQelLookupTableEdit::CreateMaskElement() {
  if (LinkMode()) return std::make_unique<TQelLinkField>();
  return std::make_unique<TQelInputField>();
}

QWidget* TQelLookupTableEdit::Clone(IQelFormHost* owner) {
  const TQelControlRequest request{owner, parentWidget(), nullptr, false};
  TQelLookupTableEdit* copy = bound_ ? new TQelDBLookupTableEdit(request) : new TQelLookupTableEdit(request);
  // Copies by way of a temporary element, so a new property reaches clones only if both
  // WriteProperties and ReadProperties handle it.
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  copy->ReadProperties(*element);
  return copy;
}

// ---- look and height

void TQelLookupTableEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TQelStyleState state = !isEnabled() ? essDisabled : edit_->hasFocus() ? essFocused : essNormal;
  // A focused or disabled style without a colour of its own is replaced by the whole normal style,
  // not just by its colour.
  const TQelEditStyle& style =
      styles_[state].Color == kQelNoColor && state != essNormal ? styles_[essNormal] : styles_[state];
  QelPaintEditStyle(painter, rect(), style, this);
}

void TQelLookupTableEdit::resizeEvent(QResizeEvent* event) {
  // SetFrameType calls this with null to lay the parts out again; the base class gets real events
  // only.
  if (event != nullptr) QWidget::resizeEvent(event);
  const int border = QelStyleBorderWidth(styles_[essNormal]);
  // Up to a height of 30 the button is about square, above that 21 wide, and never more than half
  // the control. With 121 x 21 and a border of 1 it is 19 wide and starts at 101, and the edit
  // takes 99 pixels from 2.
  const int buttonWidth = std::min(width() / 2, std::max(17, height() <= 30 ? height() - 2 * border : 21));
  edit_->setGeometry(border + 1, border, std::max(0, width() - buttonWidth - 2 * border - 1), height() - 2 * border);
  button_->setGeometry(width() - buttonWidth - border, border, buttonWidth, height() - 2 * border);
}

void TQelLookupTableEdit::AdjustHeight() { FitLines(lineCount_); }

void TQelLookupTableEdit::SetLineCount(int value) {
  // The upper limit matches the single byte in which WriteProperties stores the count.
  lineCount_ = std::clamp(value, 1, 255);
  AdjustHeight();
}

void TQelLookupTableEdit::SetFont(const QFont& font) {
  setFont(font);
  styles_[essNormal].Font = font;
  AdjustHeight();
}

void TQelLookupTableEdit::ApplyLook() {
  QPalette palette = edit_->palette();
  // The colour depends on the focus at the moment of the call. The edit and the surrounding widget
  // get the same one, since the edit does not cover the whole area.
  const QColor color = EditAreaColor(edit_->hasFocus());
  palette.setColor(QPalette::Base, color);
  edit_->setPalette(palette);
  setAutoFillBackground(true);
  QPalette own = this->palette();
  own.setColor(QPalette::Window, color);
  setPalette(own);
  update();
}

void TQelLookupTableEdit::SetColor(TColor value) {
  TQelInputControl<QWidget>::SetColor(value);
  ApplyLook();
}

void TQelLookupTableEdit::SetColorFocused(TColor value) {
  styles_[essFocused].Color = value;
  ApplyLook();
}

void TQelLookupTableEdit::SetFrameType(TQelFrameType value) {
  TQelInputControl<QWidget>::SetFrameType(value);
  // Another frame can have another border width, from which the positions of edit and button are
  // derived.
  resizeEvent(nullptr);
}

void TQelLookupTableEdit::SetEditReadOnly(bool value) {
  TQelInputControl<QWidget>::SetEditReadOnly(value);
  edit_->setReadOnly(value);
}

// In list-only mode the text is never typed, so it keeps its read-only
// flag; the button follows in both modes.
void TQelLookupTableEdit::SetQelEnabled(bool value) {
  if (mode_ == TQelComboBox::vlmAdditional) SetEditReadOnly(!value);
  button_->setEnabled(value);
}

void TQelLookupTableEdit::SetQelName(const std::string& name) {
  TQelInputControl<QWidget>::SetQelName(name);
  if (bound_ && dataField_.empty() && parentWidget() != nullptr) edit_->clear();
}

// ---- data

void TQelLookupTableEdit::ShowField() {
  TField* field = link_.Field();
  // A missing field and a null value both show as empty text. Field text is UTF-8 and the control
  // works in the ANSI code page; StoreIntoField converts the other way.
  edit_->setText(field == nullptr || field->IsNull() ? QString() : QelAnsiToQString(hvUtf8ToAnsi(field->AsString())));
}

void TQelLookupTableEdit::StoreIntoField() {
  TField* field = link_.Field();
  if (field == nullptr) return;
  const std::string text = ShownText();
  // Empty text makes the field null instead of storing an empty string. A refusal by the field
  // leaves here as an exception for the caller to handle.
  if (text.empty()) field->Clear();
  else field->SetAsString(hvAnsiToUtf8(text));
}

void TQelLookupTableEdit::UserEdited() {
  // Saved first, because EditForUser can refresh the edit from the record and overwrite what was
  // typed.
  const QString wanted = edit_->text();
  // A read-only control does not even try to start editing. When a bound control is refused, the
  // field's text replaces the typed one and no change is reported.
  if (EditReadOnly() || (bound_ && !EditForUser())) {
    if (bound_) ShowField();
    return;
  }
  if (bound_) {
    // Going into editing shows the record again: the typed text is kept.
    edit_->setText(wanted);
    link_.Modified();
  }
  MaskImpl().NotifyChange();
}

void TQelLookupTableEdit::DoLookup() {
  if (LookupCallback) LookupCallback(this);
}

// ---- element

void TQelLookupTableEdit::ReadProperties(const TQelMaskElement& element) {
  const auto* input = dynamic_cast<const TQelInputField*>(&element);
  if (input == nullptr) throw Exception(kQelLookupElementError);
  const auto* linkField = dynamic_cast<const TQelLinkField*>(input);
  // A plain input field is accepted only with one of the two lookup kinds; a link field needs no
  // such check.
  if (linkField == nullptr && input->EntryHelpKind != ehLookup && input->EntryHelpKind != ehLookupOnly)
    throw Exception(kQelLookupModeError);
  // Comes before the lookup table is set, since SetLookupTable asks BoundFieldDef, which goes by
  // the data field.
  SetDataField(input->DataField);
  ReadCommonProperties(*this, *input);
  SetFontNo(input->FontNo);
  SetColor(ColorFromElement(input->Color, transparent_));
  styles_[essFocused].Color = input->ColorFocused;
  // A stored count of 0 is read as one line.
  lineCount_ = input->LineCount == 0 ? 1 : input->LineCount;
  autoEntry_ = input->AutoEntryKind == 1 ? input->AutoEntry : std::string();
  preset_ = input->Preset;
  enableNewOnly_ = input->EnableNewOnly != 0;
  enableCondition_ = input->EnableCondition;
  onChange_ = input->OnChangeAction.Text;
  onDblClick_ = input->OnDblClickAction.Text;
  onEnter_ = input->OnEnterAction.Text;
  onExit_ = input->OnExitAction.Text;
  Comment = input->Comment;
  LookupFilter = input->LookupFilter;
  LookupIndexName = input->LookupIndexName;
  // A link field carries neither list mode nor columns here, so mode_ and LookupColumns keep their
  // current values in this branch.
  if (linkField != nullptr) {
    LookupFormName = linkField->LinkFormName;
    SetLookupTable(linkField->LookupTable);
  } else {
    mode_ = input->EntryHelpKind == ehLookupOnly ? TQelComboBox::vlmExclusive : TQelComboBox::vlmAdditional;
    ownLookupTable_ = input->LookupTable;
    LookupFormName = input->LookupFormName;
    LookupColumns = input->LookupColumns;
  }
  // Colours and line count were assigned directly above, so look and height are brought up to date
  // once, at the end.
  ApplyLook();
  AdjustHeight();
}

void TQelLookupTableEdit::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // An element that is passed in keeps its class even if LinkMode would now choose another; only a
  // null one is created to suit the mode.
  if (!element) element = CreateMaskElement();
  auto* input = dynamic_cast<TQelInputField*>(element.get());
  if (input == nullptr) throw Exception(kQelLookupElementError);
  WriteCommonProperties(*input, *this);
  input->DataField = dataField_;
  input->FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  input->Color = ColorToElement(GetColor(), false);
  input->ColorFocused = styles_[essFocused].Color;
  input->LineCount = static_cast<uint8_t>(lineCount_);
  input->SetAutoEntry(autoEntry_);
  if (autoEntry_.empty()) input->AutoEntry.clear();
  input->Preset = preset_;
  // True is stored as -1; ReadProperties accepts any value other than 0 as true.
  input->EnableNewOnly = enableNewOnly_ ? -1 : 0;
  input->EnableCondition = enableCondition_;
  input->OnChangeAction = {1, onChange_};
  input->OnDblClickAction = {1, onDblClick_};
  input->OnEnterAction = {1, onEnter_};
  input->OnExitAction = {1, onExit_};
  input->Comment = Comment;
  input->LookupFilter = LookupFilter;
  input->LookupIndexName = LookupIndexName;
  if (auto* linkField = dynamic_cast<TQelLinkField*>(input)) {
    linkField->LinkFormName = LookupFormName;
    // Stores the effective table, which for a bound link field is the field's own and not
    // ownLookupTable_.
    linkField->SetLookupTable(LookupTable());
  } else {
    input->SetLookupTable(ownLookupTable_);
    input->LookupFormName = LookupFormName;
    input->LookupColumns = LookupColumns;
    input->EntryHelpKind = mode_ == TQelComboBox::vlmExclusive ? ehLookupOnly : ehLookup;
  }
}

// ---- language

void TQelLookupTableEdit::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                         uint8_t flag) {
  // Member 8 is the text; everything else is left to the base class.
  if (member != 8) return TQelInputControl<QWidget>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) {
    QelSetResultText(call, edit_->text().toStdU16String());
    status = 0;
    return;
  }
  const QString before = edit_->text();
  const QString text = QString::fromStdU16String(QelArgText(call, 1));
  try {
    if (bound_ && link_.Field() != nullptr) {
      // Editing starts before the text is set, because it can show the record again and would wipe
      // the new text. Storing at once makes a refusal surface in this call.
      link_.Edit();
      edit_->setText(text);
      StoreIntoField();
    }
  } catch (const std::exception& error) {
    // The field refused the text (a link text that names no record, a
    // record that cannot be edited): control and field stay as they were,
    // the message waits for member 0.
    QelSetControlsLastError(QString::fromUtf8(error.what()).toStdU16String());
    // A bound control goes back to what the field holds now, a free-standing one to the text saved
    // before the write.
    if (bound_ && link_.Field() != nullptr) ShowField();
    else edit_->setText(before);
    status = QelFailedWriteStatus(error);
    return;
  }
  // For a free-standing control this is where the text is first set; for a bound one it restores
  // the written text if storing refreshed the edit.
  edit_->setText(text);
  MarkModifiedByScript();
  status = 0;
}

// ---- inspector

std::vector<std::string> TQelLookupTableEdit::FormLines() {
  std::vector<std::string> lines;
  // The list depends on the effective lookup table and is fetched anew each time; without a
  // callback it is empty.
  if (FormNamesCallback) FormNamesCallback(this, LookupTable(), lines);
  return lines;
}

bool TQelLookupTableEdit::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  std::string* text = name == "Comment" ? &Comment : name == "LookupFilter" ? &LookupFilter : nullptr;
  if (text == nullptr) return TQelInputControl<QWidget>::EditPropertyInDialog(name, doDefault);
  // Cleared before the editor is looked for, so the default handling stays off even when there is
  // no editor or the user cancels.
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  // The editor works on a copy, so a cancelled dialog leaves the stored text as it was.
  std::string edited = *text;
  if (!editor(this, edited)) return false;
  *text = edited;
  return true;
}

bool TQelLookupTableEdit::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  // These must be the same names that EditPropertyInDialog handles.
  if (name != "Comment" && name != "LookupFilter") return TQelInputControl<QWidget>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

uint8_t TQelLookupTableEdit::GetPropertyEditorKind(const std::string& name) {
  if (name == "LookupTable") return LinkMode() ? 0 : 1;
  if (QelNameIsOneOf(name, {"ValueListMode", "LookupColumns", "LookupIndexName", "LookupFormName"})) return 1;
  if (name == "Comment" || name == "LookupFilter") return 3;
  return TQelInputControl<QWidget>::GetPropertyEditorKind(name);
}

void TQelLookupTableEdit::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "LookupFormName" && FormNamesCallback) {
    // LookupFormName holds the name part of a form line while the inspector shows the display
    // part. A name not in the list shows as empty.
    value.clear();
    for (const std::string& line : FormLines())
      if (QelFormLineName(line) == LookupFormName) {
        value = QelFormLineDisplay(line);
        break;
      }
    return;
  }
  if (name == "ValueListMode") {
    value = ModeName(mode_);
    return;
  }
  TQelInputControl<QWidget>::GetPropertyValue(name, value);
}

std::vector<std::string> TQelLookupTableEdit::GetPropertyValues(const std::string& name) {
  TDataSet* dataSet = link_.DataSource() != nullptr ? link_.DataSource()->DataSet() : nullptr;
  if (dataSet == nullptr) return InspectorImpl().GetPropertyValues(name);
  std::vector<std::string> values;
  if (name == "LookupTable") {
    if (TableNamesCallback) TableNamesCallback(this, values);
  } else if (name == "DataField") {
    return TQelInputControl<QWidget>::GetPropertyValues(name);
  } else if (name == "LookupFormName") {
    for (const std::string& line : FormLines()) values.push_back(QelFormLineDisplay(line));
  } else if (name == "LookupIndexName") {
    // Uses the effective table, since indexes are offered in link mode too; the columns below go
    // by the own name because they are hidden there.
    for (TDataSet* table : QelDataSetsOfTable(dataSet, LookupTable())) {
      try {
        // The cast holds because QelDataSetsOfTable collects nothing but TVlnTable objects. The
        // definitions are refreshed before they are listed, and a table that throws is passed
        // over.
        static_cast<VlnDataSet::TVlnTable*>(table)->UpdateIndexDefs();
        TIndexDefs& defs = table->IndexDefs();
        for (int i = 0; i < defs.Count(); ++i) values.push_back(defs[i].Name);
      } catch (const std::exception&) {
      }
    }
  } else if (name == "LookupColumns") {
    for (TDataSet* table : QelDataSetsOfTable(dataSet, ownLookupTable_)) {
      auto* vln = static_cast<TVlnDataSet*>(table);
      try {
        TVlnFieldDefs& defs = vln->FieldDefsVln();
        for (int i = 0; i < defs.Count(); ++i) values.push_back(defs[i].Name());
      } catch (const std::exception&) {
      }
    }
  } else if (name == "ValueListMode") {
    values = {ModeName(TQelComboBox::vlmAdditional), ModeName(TQelComboBox::vlmExclusive)};
  } else {
    return TQelInputControl<QWidget>::GetPropertyValues(name);
  }
  return values;
}

bool TQelLookupTableEdit::IsPropertyVisible(const std::string& name) {
  // The height is not set by hand: AdjustHeight derives it from the line count.
  if (name == "Height") return false;
  if (name == "LookupColumns" || name == "ValueListMode") return !LinkMode();
  return QelNameIsOneOf(name, {"LookupFilter", "DataField", "EnableCondition", "EnableNewOnly", "OnChangeAction",
                               "OnDblClickAction", "OnEnterAction", "OnExitAction", "LineCount", "LookupFormName",
                               "LookupTable", "LookupIndexName", "Comment", "Preset"}) ||
         TQelInputControl<QWidget>::IsPropertyVisible(name);
}

bool TQelLookupTableEdit::IsPropertyReadOnly(const std::string& name) {
  if (name == "LookupTable" && LinkMode()) return true;
  return TQelInputControl<QWidget>::IsPropertyReadOnly(name);
}

bool TQelLookupTableEdit::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "LookupFormName" && FormNamesCallback) {
    bool found = false;
    // The loop runs on after a match, so of several forms with the same display text the last one
    // is taken. Without a match the stored name stays and the result is false.
    for (const std::string& line : FormLines())
      if (QelFormLineDisplay(line) == value) {
        LookupFormName = QelFormLineName(line);
        found = true;
      }
    return found;
  }
  if (name == "ValueListMode") {
    // Any text other than the first mode name selects the exclusive mode.
    mode_ = value == ModeName(TQelComboBox::vlmAdditional) ? TQelComboBox::vlmAdditional : TQelComboBox::vlmExclusive;
    return true;
  }
  return TQelInputControl<QWidget>::SetPropertyValue(name, value);
}

void QelRegisterLookupTableEditClasses() {
  QelRegisterControlClass("TQelLookupTableEdit",
                          [](const TQelControlRequest& r) { return new TQelLookupTableEdit(r); });
  // Needs its own entry, since the class name alone decides whether the factory builds the bound
  // or the free-standing control.
  QelRegisterControlClass("TQelDBLookupTableEdit",
                          [](const TQelControlRequest& r) { return new TQelDBLookupTableEdit(r); });
}
