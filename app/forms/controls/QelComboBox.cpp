// The combo box; see QelComboBox.h.
#include "app/forms/controls/QelComboBox.h"

#include <QLineEdit>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelRangeBounds.h"
#include "app/forms/model/QelEditMask.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelMessageBox.h"
#include "app/shell/model/QelTextFolding.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvTokens.h"

namespace {

// The array follows the order of the enum values: left, right, centre. A value above taCenter gets
// the left name. SetPropertyValue compares with these same strings, so the inspector must be given
// exactly these.
const std::string& AlignmentName(TAlignment alignment) {
  static const std::string names[] = {hvUtf8ToAnsi("Linksbündig"), hvUtf8ToAnsi("Rechtsbündig"),
                                      hvUtf8ToAnsi("Zentriert")};
  return names[alignment <= taCenter ? alignment : taLeftJustify];
}

// Only vlmExclusive takes the second name; another value reads as additional.
const std::string& ModeName(TQelComboBox::TQelValueListMode mode) {
  static const std::string names[] = {hvUtf8ToAnsi("Zusätzlich"), hvUtf8ToAnsi("Ausschließlich")};
  return names[mode == TQelComboBox::vlmExclusive ? 1 : 0];
}

// The part before the first equals sign: "False=Nein" gives "False". An entry without one, or one
// starting with it, has an empty name, and callers take that as having no name.
std::string NameOf(const std::string& entry) {
  const size_t equals = entry.find('=');
  return equals == std::string::npos ? std::string() : entry.substr(0, equals);
}

// The part after the first equals sign, so "A=B=C" has the name "A" and the value "B=C". Without
// one the whole entry is the value.
std::string ValueOf(const std::string& entry) {
  const size_t equals = entry.find('=');
  return equals == std::string::npos ? entry : entry.substr(equals + 1);
}

// The lines of an element's text, split at CR LF (or a lone LF).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A final line break adds no line: "a\r\n" gives just "a", and an empty text gives no lines at
    // all. Blank lines in between are kept, because selection texts are matched to their values by
    // position.
    if (end == text.size() && line.empty()) break;
    lines.push_back(std::move(line));
    // After the last line this lies past the end of the text, which ends the loop.
    start = end + 1;
  }
  return lines;
}

// CR LF goes between the lines and not after the last one, the form that Lines splits again.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\r\n" : "") + lines[i];
  return text;
}

}  // namespace

TQelComboBox::TQelComboBox(const TQelControlRequest& request, bool bound)
    : TQelInputControl<QComboBox>(request, bound) {
  // A new combo box answers "additional" while its drop-down takes list
  // entries only, until the mode is set or an element is read.
  setEditable(false);
  // Text typed by the user must not become an item: the items mirror valueList_ and are built in
  // FillItems.
  setInsertPolicy(QComboBox::NoInsert);
  // Qt emits activated for a choice by the user, not for setCurrentIndex, so showing a value from
  // code does not come back as a change.
  connect(this, &QComboBox::activated, this, [this] { UserChanged(); });
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { StoreIntoField(); };
  // The link's handlers are set before this, so they are in place when the source is attached.
  if (request.Source != nullptr) SetDataSource(request.Source);
  ApplyLook();
}

TQelDBComboBox::TQelDBComboBox(const TQelControlRequest& request) : TQelComboBox(request, true) {}

// The field's type picks the element: boolean and enum fields have their own kinds, while an
// unbound box, a missing source or another type gets the plain input field. WriteProperties
// branches on the kind made here.
std::unique_ptr<TQelMaskElement> TQelComboBox::CreateMaskElement() {
  if (bound_ && link_.DataSource() != nullptr) {
    const TVlnDataType type = BoundFieldType();
    if (type == dtBoolean) return std::make_unique<TQelYesNoField>();
    if (type == dtEnum) return std::make_unique<TQelSelectionField>();
  }
  return std::make_unique<TQelInputField>();
}

TVlnDataType TQelComboBox::BoundFieldType() {
  if (!bound_ || link_.DataSource() == nullptr) return dtUnknown;
  return GetFieldDataType(link_.DataSource()->DataSet(), dataField_);
}

// The settings travel through a mask element: this box writes itself into one and the copy reads
// it. A property that WriteProperties or ReadProperties leaves out is therefore missing from the
// copy.
QWidget* TQelComboBox::Clone(IQelFormHost* owner) {
  const TQelControlRequest request{owner, parentWidget(), nullptr, false};
  TQelComboBox* copy = bound_ ? new TQelDBComboBox(request) : new TQelComboBox(request);
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  copy->ReadProperties(*element);
  return copy;
}

// ---- list and mode

void TQelComboBox::SetValueList(const std::vector<std::string>& entries) {
  valueList_ = entries;
  FillItems();
}

QStringList TQelComboBox::ValueListQ() const {
  QStringList entries;
  for (const std::string& entry : valueList_) entries << QelAnsiToQString(entry);
  return entries;
}

void TQelComboBox::SetValueListQ(const QStringList& entries) {
  std::vector<std::string> list;
  for (const QString& entry : entries) list.push_back(QelQStringToAnsi(entry));
  SetValueList(list);
}

// Rebuilds the items from valueList_. A named entry shows only its value, "True=Ja" as "Ja"; an
// entry without a name is shown whole.
void TQelComboBox::FillItems() {
  // clear() also drops the current text, so it is taken first and shown again at the end. With a
  // field attached, the field's value is shown instead.
  const std::string shown = ShownText();
  clear();
  for (const std::string& entry : valueList_)
    addItem(QelAnsiToQString(NameOf(entry).empty() ? entry : ValueOf(entry)));
  if (link_.Field() != nullptr) ShowField();
  else ShowText(shown);
}

void TQelComboBox::SetValueListMode(TQelValueListMode mode) {
  mode_ = mode;
  const bool editable = mode == vlmAdditional;
  // The test is on the widget and not on the old mode_: a new box already answers additional but
  // is not editable yet, so setting additional must still go on.
  if (isEditable() == editable) return;
  const std::string shown = ShownText();
  setEditable(editable);
  // Turning editable on gives the box a new line edit, so the signal, the read-only state and the
  // mask have to be set again each time. ApplyLook below does the same for the alignment.
  if (editable) {
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { UserChanged(); });
    lineEdit()->setReadOnly(EditReadOnly());
    ApplyPattern();
  }
  ApplyLook();
  if (link_.Field() != nullptr) ShowField();
  else ShowText(shown);
}

// pattern_ keeps the text in its own notation, which WriteProperties stores; only the line edit
// sees the converted Qt mask.
void TQelComboBox::SetPattern(const std::string& text) {
  pattern_ = text;
  ApplyPattern();
}

void TQelComboBox::ApplyPattern() {
  // A list-only box has no text to type, so its mask waits for the line
  // edit an additional list brings.
  if (isEditable()) lineEdit()->setInputMask(QelAnsiToQString(QelEditMaskToInputMask(pattern_)));
}

// Takes the list from the definition of the bound field. A list whose names already fit is kept
// with its display texts, so "False=Aus" and "True=An" survive a reload. For a field that is
// neither boolean nor enum the list is emptied.
void TQelComboBox::LoadValueList() {
  if (!bound_ || link_.DataSource() == nullptr || link_.DataSource()->DataSet() == nullptr) return;
  TVlnDataType type = dtUnknown;
  std::vector<std::string> values;
  // If the definition cannot be read, the current list and items stay as they are.
  try {
    auto* table = dynamic_cast<TVlnDataSet*>(link_.DataSource()->DataSet());
    if (table == nullptr) return;
    TVlnFieldDef& def = table->FieldDefsVln().GetByName(dataField_);
    type = def.DataTypeVln();
    if (type == dtEnum) values = hvSetCommaText(hvUtf8ToAnsi(def.Specification));
  } catch (const std::exception&) {
    return;
  }
  if (type == dtBoolean) {
    fieldValueList_ = true;
    // The order counts too: False must come first, because WriteProperties stores the two texts by
    // position alone.
    const bool keep = valueList_.size() == 2 && NameOf(valueList_[0]) == "False" && NameOf(valueList_[1]) == "True";
    if (!keep) valueList_ = {"False=Nein", "True=Ja"};
  } else if (type == dtEnum) {
    fieldValueList_ = true;
    // The sizes are compared first, so the loop cannot index past the end of valueList_.
    bool keep = values.size() == valueList_.size();
    for (size_t i = 0; keep && i < values.size(); ++i) keep = NameOf(valueList_[i]) == values[i];
    if (!keep) {
      valueList_.clear();
      // Without texts of its own each value is shown as itself: A and B become "A=A" and "B=B".
      for (const std::string& value : values) valueList_.push_back(value + "=" + value);
    }
  } else {
    valueList_.clear();
    fieldValueList_ = false;
  }
  FillItems();
}

void TQelComboBox::SetDataField(const std::string& name) {
  if (QelSameText(name, dataField_)) return;
  dataField_ = name;
  if (!bound_) return;
  // The link gets the name before the list is loaded, because FillItems at the end of
  // LoadValueList shows the link's field.
  link_.SetFieldName(name);
  if (!name.empty() && link_.DataSource() != nullptr) LoadValueList();
}

// ---- shown and stored values

bool TQelComboBox::NamesApply() const {
  return !isEditable() && !valueList_.empty() && !NameOf(valueList_.front()).empty();
}

// From the stored name to the display text: with "False=Nein" and "True=Ja", "True" gives "Ja". A
// value that is not in the list comes back unchanged.
std::string TQelComboBox::DisplayValue(const std::string& stored) const {
  if (!NamesApply() || stored.empty()) return stored;
  for (const std::string& entry : valueList_)
    if (QelSameText(NameOf(entry), stored)) return ValueOf(entry);
  return stored;
}

// The way back from DisplayValue: "Ja" gives "True". The loop does not stop at a match, so of
// several entries with the same display text the last one supplies the name.
std::string TQelComboBox::StoreValue(const std::string& shown) const {
  if (!NamesApply()) return shown;
  std::string stored = shown;
  for (const std::string& entry : valueList_)
    if (ValueOf(entry) == shown) stored = NameOf(entry);
  return stored;
}

// In a list-only box the text must match an item exactly, including case. If none matches,
// findText gives -1 and nothing is selected.
void TQelComboBox::ShowText(const std::string& text) {
  if (isEditable()) setEditText(QelAnsiToQString(text));
  else setCurrentIndex(findText(QelAnsiToQString(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TQelComboBox::ShowField() {
  TField* field = link_.Field();
  if (field == nullptr || field->IsNull()) {
    ShowText(std::string());
    return;
  }
  std::string stored = hvUtf8ToAnsi(field->AsString());
  // A boolean is shown by its number and not by its text, so it always arrives as one of the two
  // names the list uses.
  if (field->DataType() == ftBoolean) stored = field->AsInteger() != 0 ? "True" : "False";
  ShowText(DisplayValue(stored));
}

// The reverse of ShowField, run when the link asks for the data. An empty text makes the field
// null; in a boolean field "Ja" becomes "True" and is stored as 1.
void TQelComboBox::StoreIntoField() {
  TField* field = link_.Field();
  if (field == nullptr) return;
  const std::string stored = StoreValue(ShownText());
  if (stored.empty()) field->Clear();
  else if (field->DataType() == ftBoolean && (QelSameText(stored, "True") || QelSameText(stored, "False")))
    field->SetAsInteger(QelSameText(stored, "True") ? 1 : 0);
  else field->SetAsString(hvAnsiToUtf8(stored));
}

// Treated like input by the user, so a bound box that may not be edited goes back to the field's
// value.
void TQelComboBox::SetShownText(const std::string& text) {
  ShowText(text);
  UserChanged();
}

// Decides whether the new text may stand. If editing is refused, a bound box shows its field
// again, while an unbound one keeps the text but reports no change.
void TQelComboBox::UserChanged() {
  // Taken before EditForUser, since going into editing can replace the text in the box.
  const std::string wanted = ShownText();
  const bool editing = !EditReadOnly() && (!bound_ || EditForUser());
  if (!editing) {
    if (bound_) ShowField();
    return;
  }
  if (bound_) {
    // Going into editing shows the record again: the user's text is kept.
    ShowText(wanted);
    // Comes after the text is back in place: StoreIntoField later reads whatever the box shows.
    link_.Modified();
  }
  MaskImpl().NotifyChange();
}

// ---- look

void TQelComboBox::ApplyLook() {
  QPalette palette = this->palette();
  // In an editable box the line edit can hold the focus instead of the box itself.
  const bool focused = hasFocus() || (isEditable() && lineEdit()->hasFocus());
  const TQelStyleState current = focused ? essFocused : essNormal;
  // Active and Inactive share the focused or normal colour, so switching windows does not change
  // the look; Disabled has its own.
  for (const auto& [state, group] : {std::pair{current, QPalette::Active}, std::pair{current, QPalette::Inactive},
                                     std::pair{essDisabled, QPalette::Disabled}}) {
    // A state without a colour of its own falls back to the normal one. If that has none either,
    // the default palette's Base is used below.
    const TColor color = styles_[state].Color != kQelNoColor ? styles_[state].Color : styles_[essNormal].Color;
    // System colours are looked up in a default palette, because the widget's own already holds
    // the colours of the last run.
    QColor qt = QelColorToQColor(color, QPalette());
    if (!qt.isValid()) qt = QPalette().color(group, QPalette::Base);
    // Both roles get the colour, so it shows whichever of them the style paints the box with.
    palette.setColor(group, QPalette::Base, qt);
    palette.setColor(group, QPalette::Button, qt);
  }
  setPalette(palette);
  setFrame(GetFrameType() != ftNone);
  if (isEditable()) lineEdit()->setAlignment(alignment_ == taCenter         ? Qt::AlignHCenter
                                             : alignment_ == taRightJustify ? Qt::AlignRight
                                                                            : Qt::AlignLeft);
  update();
}

// The base class handles the event first; ApplyLook then picks the focused colour.
void TQelComboBox::focusInEvent(QFocusEvent* event) {
  TQelInputControl<QComboBox>::focusInEvent(event);
  ApplyLook();
}

void TQelComboBox::focusOutEvent(QFocusEvent* event) {
  TQelInputControl<QComboBox>::focusOutEvent(event);
  ApplyLook();
}

// The base class takes the value first, so ApplyLook works from the new state. The setters below
// keep the same order.
void TQelComboBox::SetColor(TColor value) {
  TQelInputControl<QComboBox>::SetColor(value);
  ApplyLook();
}

void TQelComboBox::SetColorFocused(TColor value) {
  TQelInputControl<QComboBox>::SetColorFocused(value);
  ApplyLook();
}

void TQelComboBox::SetFrameType(TQelFrameType value) {
  TQelInputControl<QComboBox>::SetFrameType(value);
  ApplyLook();
}

void TQelComboBox::SetEditReadOnly(bool value) {
  TQelInputControl<QComboBox>::SetEditReadOnly(value);
  // This only stops typing. A choice from the drop-down is turned back in UserChanged.
  if (isEditable()) lineEdit()->setReadOnly(value);
}

void TQelComboBox::SetAlignment(TAlignment value) {
  alignment_ = value;
  ApplyLook();
}

// ---- element

void TQelComboBox::ReadProperties(const TQelMaskElement& element) {
  // An element of another kind leaves the box untouched. The two special kinds are tested before
  // the general branch, because they are input fields as well.
  const auto* input = dynamic_cast<const TQelInputField*>(&element);
  if (input == nullptr) return;
  ReadInputProperties(*input);
  // A read-only element stays read-only after it is saved again.
  SetEditReadOnly(input->ReadOnly != 0);
  QelReadRangeBounds(*input, minValue_, maxValue_);
  SetAlignment(AlignmentFromElement(input->Alignment));
  SetPattern(input->Pattern);
  if (const auto* yesNo = dynamic_cast<const TQelYesNoField*>(input)) {
    SetValueListMode(vlmExclusive);
    fieldValueList_ = true;
    // The lines are the texts for False and True, in that order. A single line "Aus" gives
    // "False=Aus" and "True=Ja".
    std::vector<std::string> lines = Lines(yesNo->ValueList);
    // Missing display texts are the usual ones.
    if (lines.size() < 1) lines.push_back("Nein");
    if (lines.size() < 2) lines.push_back("Ja");
    valueList_ = {"False=" + lines[0], "True=" + lines[1]};
  } else if (const auto* selection = dynamic_cast<const TQelSelectionField*>(input)) {
    SetValueListMode(vlmExclusive);
    fieldValueList_ = true;
    std::vector<std::string> texts = Lines(selection->ValueList);
    // Texts and values are paired by index, so their counts must agree; otherwise the values serve
    // as their own texts.
    if (texts.size() != selection->Values.size()) texts = selection->Values;
    valueList_.clear();
    for (size_t i = 0; i < texts.size(); ++i) valueList_.push_back(selection->Values[i] + "=" + texts[i]);
  } else {
    if (input->EntryHelpKind == ehNone || input->EntryHelpKind == ehValueList) SetValueListMode(vlmAdditional);
    else if (input->EntryHelpKind == ehValueListOnly) SetValueListMode(vlmExclusive);
    else throw Exception("Ilegal value for ValueListMode in TQelComboBox.ReadProperties");
    // An empty list in the element leaves the present one standing.
    if (!input->ValueList.empty()) valueList_ = Lines(input->ValueList);
    autoEntry_ = input->AutoEntry;
  }
  // The mode is settled by now, so the items and the shown text are built once from the final
  // list.
  FillItems();
  ApplyHeightRule();
}

// An element that is no input field is replaced by one that fits the bound field, which is why the
// pointer is passed by reference and why the cast below holds.
void TQelComboBox::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  if (dynamic_cast<TQelInputField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& input = static_cast<TQelInputField&>(*element);
  // A range that cannot be stored keeps what the element had.
  const int16_t kind = input.ValidationKind;
  const int32_t intMin = input.IntMinValue, intMax = input.IntMaxValue;
  const double floatMin = input.FloatMinValue, floatMax = input.FloatMaxValue;
  const std::string mask = input.Pattern;
  // The copies above have to be taken before this call, which writes into the same element.
  WriteInputProperties(input, false);
  input.Subtype = 5;
  input.Alignment = AlignmentToElement(alignment_);
  // With a constraint set, the validation stays as WriteInputProperties left it. Otherwise the
  // bounds come before the pattern, which is stored here only when both bounds are empty.
  if (constraint_.empty()) {
    if (minValue_.empty() && maxValue_.empty()) {
      input.ValidationKind = pattern_.empty() ? vkNone : vkEditMask;
      input.Pattern = pattern_;
    } else if (!QelStoreRangeBounds(input, minValue_, maxValue_)) {
      input.ValidationKind = kind;
      input.IntMinValue = intMin;
      input.IntMaxValue = intMax;
      input.FloatMinValue = floatMin;
      input.FloatMaxValue = floatMax;
      input.Pattern = mask;
    }
  }
  if (auto* yesNo = dynamic_cast<TQelYesNoField*>(&input)) {
    // Only the display texts are stored, "Nein\r\nJa"; ReadProperties puts the names back by
    // position.
    yesNo->ValueList = (valueList_.size() > 0 ? ValueOf(valueList_[0]) : std::string()) + "\r\n" +
                       (valueList_.size() > 1 ? ValueOf(valueList_[1]) : std::string());
  } else if (auto* selection = dynamic_cast<TQelSelectionField*>(&input)) {
    // Names and texts go into two lists of the same length and order, which ReadProperties joins
    // again by index.
    selection->Values.clear();
    std::vector<std::string> texts;
    for (const std::string& entry : valueList_) {
      selection->Values.push_back(NameOf(entry));
      texts.push_back(ValueOf(entry));
    }
    selection->ValueList = Joined(texts);
  } else {
    // The entries are stored whole, names included. Additional is written as ehValueList, which
    // ReadProperties reads back as additional.
    input.EntryHelpKind = mode_ == vlmExclusive ? ehValueListOnly : ehValueList;
    input.ValueList = Joined(valueList_);
  }
}

// ---- language

void TQelComboBox::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                  uint8_t flag) {
  // Member 8 is the shown text; the rest belongs to the base class. An operation other than a read
  // is treated as a write.
  if (member != 8) return TQelInputControl<QComboBox>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) {
    QelSetResultText(call, currentText().toStdU16String());
  } else {
    const std::string text = QelQStringToAnsi(QString::fromStdU16String(QelArgText(call, 1)));
    ShowText(text);
    try {
      if (bound_ && link_.Edit() && link_.Field() != nullptr) {
        // Going into editing showed the record again.
        ShowText(text);
        StoreIntoField();
      }
    } catch (const std::exception& error) {
      // A failed access keeps its message for member 0; nothing crosses
      // into the language.
      QelSetControlsLastError(QString::fromUtf8(error.what()).toStdU16String());
      // After a failure the box shows the field's value again, so it does not display a text that
      // was not stored. The early return also skips the modified mark.
      if (bound_) ShowField();
      status = -135;
      return;
    }
    // ShowText does not run UserChanged, so a change by the script is marked here.
    MarkModifiedByScript();
  }
  status = 0;
}

// ---- inspector

bool TQelComboBox::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  if (name != "Pattern") return TQelInputControl<QComboBox>::EditPropertyInDialog(name, doDefault);
  // Pattern is dealt with here even if there is no editor or the user cancels. The editor works on
  // a copy, so cancelling leaves pattern_ alone.
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  std::string text = pattern_;
  if (!editor(this, text)) return false;
  pattern_ = text;
  return true;
}

bool TQelComboBox::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (name != "Pattern" && name != "ValueList") return TQelInputControl<QComboBox>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

// 1 goes to the properties with fixed choices in GetPropertyValues, 3 to those HasPropertyDialog
// answers for.
uint8_t TQelComboBox::GetPropertyEditorKind(const std::string& name) {
  if (name == "Alignment" || name == "ValueListMode") return 1;
  if (name == "ValueList" || name == "Pattern") return 3;
  return TQelInputControl<QComboBox>::GetPropertyEditorKind(name);
}

void TQelComboBox::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "Alignment") value = AlignmentName(alignment_);
  else if (name == "ValueListMode") value = ModeName(mode_);
  else TQelInputControl<QComboBox>::GetPropertyValue(name, value);
}

// The order offered differs from the enum's order, which does no harm because SetPropertyValue
// goes by name and not by position.
std::vector<std::string> TQelComboBox::GetPropertyValues(const std::string& name) {
  if (name == "Alignment")
    return {AlignmentName(taLeftJustify), AlignmentName(taCenter), AlignmentName(taRightJustify)};
  if (name == "ValueListMode") return {ModeName(vlmAdditional), ModeName(vlmExclusive)};
  return TQelInputControl<QComboBox>::GetPropertyValues(name);
}

// Asking for one of the first three names also refreshes fieldValueList_ from the field's present
// type. A boolean or enum field dictates the list, so the mode and the double-click action are
// hidden; the action also needs the additional mode.
bool TQelComboBox::IsPropertyVisible(const std::string& name) {
  if (name == "ValueList" || name == "ValueListMode" || name == "OnDblClickAction") {
    const TVlnDataType type = BoundFieldType();
    const bool fieldList = type == dtEnum || type == dtBoolean;
    fieldValueList_ = fieldList;
    if (name == "ValueList") return true;
    if (name == "ValueListMode") return !fieldList;
    return mode_ == vlmAdditional && !fieldList;
  }
  return QelNameIsOneOf(name, {"Alignment", "DataField", "Constraint", "EnableCondition", "EnableNewOnly",
                               "ErrorMessage", "OnChangeAction", "OnEnterAction", "OnExitAction", "Pattern",
                               "Preset"}) ||
         TQelInputControl<QComboBox>::IsPropertyVisible(name);
}

bool TQelComboBox::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "Alignment") {
    // A text that is neither the left nor the centre name sets right alignment.
    SetAlignment(value == AlignmentName(taLeftJustify) ? taLeftJustify
                 : value == AlignmentName(taCenter)    ? taCenter
                                                       : taRightJustify);
    return true;
  }
  if (name == "ValueListMode") {
    if (value == ModeName(vlmAdditional)) {
      SetValueListMode(vlmAdditional);
    } else {
      SetValueListMode(vlmExclusive);
      // The action is not visible in exclusive mode, so it is cleared rather than left behind
      // unseen.
      onDblClick_.clear();
    }
    return true;
  }
  // Only the side effects of a new field name are handled here; dataField_ itself is set in
  // SetDataField. Without a field the box becomes a free, editable one with an empty list.
  if (name == "DataField") {
    if (value.empty()) {
      fieldValueList_ = false;
      valueList_.clear();
      SetValueListMode(vlmAdditional);
      // SetValueListMode does not rebuild the items, so the emptied list needs this call to reach
      // the box.
      FillItems();
    } else {
      onDblClick_.clear();
    }
    return false;
  }
  return TQelInputControl<QComboBox>::SetPropertyValue(name, value);
}

// Makes both classes available by name. Their factories end in the same TQelComboBox constructor
// and differ in the bound flag: the DB class always passes true.
void QelRegisterComboBoxClasses() {
  QelRegisterControlClass("TQelComboBox", [](const TQelControlRequest& r) { return new TQelComboBox(r); });
  QelRegisterControlClass("TQelDBComboBox", [](const TQelControlRequest& r) { return new TQelDBComboBox(r); });
}
