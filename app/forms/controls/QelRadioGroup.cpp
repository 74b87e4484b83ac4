// The radio group; see QelRadioGroup.h.
#include "app/forms/controls/QelRadioGroup.h"

#include "app/forms/controls/QelColors.h"
#include "app/forms/model/QelSelectionCaptions.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/QelTextFolding.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvTokens.h"

// Shows a list of entries as radio buttons and keeps the checked one in step with a database
// field. The link's callbacks drive it: a changed record reaches ShowField, which looks for the
// entry with the stored value, and a request for data reaches StoreIntoField, which writes the
// checked entry's value. Clicks go through UserClicked, which asks for editing first, while
// SetItemIndex only changes the display. Entries and columns rebuild or re-place the buttons, and
// form elements and script members use the same setters.
TQelRadioGroup::TQelRadioGroup(const TQelControlRequest& request, bool bound)
    : TQelInputControl<QGroupBox>(request, bound) {
  group_.setExclusive(true);
  // idClicked follows a click but not setChecked, so ShowField and SetItemIndex can move the mark
  // without being taken for the user.
  connect(&group_, &QButtonGroup::idClicked, this, [this](int id) { UserClicked(id); });
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { StoreIntoField(); };
  // Comes after the callbacks are in place, so that a notice caused by the new source finds them.
  if (request.Source != nullptr) SetDataSource(request.Source);
  ApplyLook();
}

TQelDBRadioGroup::TQelDBRadioGroup(const TQelControlRequest& request) : TQelRadioGroup(request, true) {}

// The type is unknown for an unbound group even when a data source was given to it, because such a
// group uses DataField as a name only.
TVlnDataType TQelRadioGroup::BoundFieldType() {
  if (!bound_ || link_.DataSource() == nullptr) return dtUnknown;
  return GetFieldDataType(link_.DataSource()->DataSet(), dataField_);
}

// Only a bound Boolean column asks for a yes/no element. An unbound group, or one without a
// source, gets a selection element.
std::unique_ptr<TQelMaskElement> TQelRadioGroup::CreateMaskElement() {
  if (BoundFieldType() == dtBoolean) return std::make_unique<TQelYesNoField>();
  return std::make_unique<TQelSelectionField>();
}

QWidget* TQelRadioGroup::Clone(IQelFormHost* owner) {
  // The copy starts without a data source. It still takes over the name of the field through the
  // element.
  const TQelControlRequest request{owner, parentWidget(), nullptr, false};
  TQelRadioGroup* copy = bound_ ? new TQelDBRadioGroup(request) : new TQelRadioGroup(request);
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  copy->ReadProperties(*element);
  // The title is not among the properties the element carries, so it is copied separately.
  copy->SetCaptionQ(title());
  return copy;
}

// ---- items and buttons

void TQelRadioGroup::SetItems(const std::vector<TItem>& items) {
  items_ = items;
  RebuildButtons();
}

// An index out of range gives null, which SetItemIndex relies on: -1 and a number past the end
// both clear the choice.
QRadioButton* TQelRadioGroup::Button(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[static_cast<size_t>(index)] : nullptr;
}

// Replaces the buttons as a whole, which loses the mark. With a field linked the mark is found
// again from the record, otherwise nothing is checked.
void TQelRadioGroup::RebuildButtons() {
  for (QRadioButton* button : buttons_) {
    group_.removeButton(button);
    delete button;
  }
  buttons_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* button = new QRadioButton(QelAnsiToQString(items_[i].Caption), this);
    // The id is the index into items_. ItemIndex and UserClicked depend on this, as they use the
    // id as an index without a lookup.
    group_.addButton(button, static_cast<int>(i));
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it has to
    // be shown explicitly.
    button->show();
    buttons_.push_back(button);
  }
  shown_ = -1;
  PlaceButtons();
  if (link_.Field() != nullptr) ShowField();
}

void TQelRadioGroup::SetColumns(int value) {
  // The upper limit is what the element's one-byte LineCount can hold, and a stored 0 becomes one
  // column.
  columns_ = std::clamp(value, 1, 255);
  PlaceButtons();
}

// Columns are filled one at a time: with r rows the first r entries make
// the first column.
void TQelRadioGroup::PlaceButtons() {
  // Without buttons the column count below would be 0 and the row count a division by zero.
  if (buttons_.empty()) return;
  const QRect area = contentsRect();
  const int count = static_cast<int>(buttons_.size());
  const int columns = std::min(columns_, count);
  // Rounded up: 5 entries in 2 columns give (5 + 1) / 2 = 3 rows, so entries 0 to 2 stand in the
  // first column and 3 and 4 in the second.
  const int rows = (count + columns - 1) / columns;
  const int cellWidth = area.width() / columns;
  const int cellHeight = area.height() / rows;
  for (int i = 0; i < count; ++i) {
    const int column = i / rows, row = i % rows;
    QRadioButton* button = buttons_[static_cast<size_t>(i)];
    const int height = std::min(cellHeight, button->sizeHint().height());
    // Leaves 4 pixels free on either side and centres the button in its cell. The width stops at 0
    // when a cell is narrower than the margins.
    button->setGeometry(area.left() + column * cellWidth + 4, area.top() + row * cellHeight + (cellHeight - height) / 2,
                        std::max(0, cellWidth - 8), height);
  }
}

// The buttons are in no layout, so they have to be placed again whenever the size changes.
void TQelRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  PlaceButtons();
}

int TQelRadioGroup::ItemIndex() const { return group_.checkedId(); }

// Neither marks the record as modified nor sends a change notice; callers that stand for a user's
// choice do that themselves.
void TQelRadioGroup::SetItemIndex(int index) {
  QRadioButton* button = Button(index);
  if (button != nullptr) {
    button->setChecked(true);
  } else if (QAbstractButton* checked = group_.checkedButton()) {
    // An exclusive group never unchecks its last button by itself.
    group_.setExclusive(false);
    checked->setChecked(false);
    group_.setExclusive(true);
  }
  // Kept for an unbound read-only group, whose refused click is undone from this value.
  shown_ = ItemIndex();
}

void TQelRadioGroup::SetCaptionQ(const QString& caption) {
  setTitle(caption);
  // The title takes room from contentsRect, so the cells may have moved.
  PlaceButtons();
  update();
}

// ---- data

void TQelRadioGroup::SetDataField(const std::string& name) {
  // Stored before the unbound group returns, so the name survives a read and write of the element
  // even though nothing is linked.
  dataField_ = name;
  if (!bound_) return;
  if (name.empty()) {
    link_.SetFieldName(std::string());
    link_.SetDataSource(nullptr);
    SetItems({});
    return;
  }
  // Compared with the link's name, since dataField_ already holds the new one. The same column in
  // other letter case keeps entries whose captions were set by hand.
  if (!QelSameText(link_.FieldName(), name)) {
    std::vector<TItem> items;
    if (link_.DataSource() != nullptr) {
      try {
        auto* table = dynamic_cast<TVlnDataSet*>(link_.DataSource()->DataSet());
        if (table != nullptr) {
          TVlnFieldDef& def = table->FieldDefsVln().GetByName(name);
          // Caption and value start out equal: a specification of rot,gruen,blau gives three such
          // entries. The text is converted because entries are kept in ANSI.
          if (def.DataTypeVln() == dtEnum)
            for (const std::string& value : hvSetCommaText(hvUtf8ToAnsi(def.Specification)))
              items.push_back({value, value});
        }
      } catch (const std::exception&) {
        // A column that cannot be looked up gives no entries.
      }
    }
    // Also runs with an empty list, so entries of the former column never stay on a column that is
    // no enumeration.
    SetItems(items);
  }
  link_.SetFieldName(name);
}

// A missing field, a null value and a value without an entry all leave the group with no button
// checked.
void TQelRadioGroup::ShowField() {
  TField* field = link_.Field();
  if (field == nullptr || field->IsNull()) {
    SetItemIndex(-1);
    return;
  }
  const bool boolean = field->DataType() == ftBoolean;
  // A Boolean is compared as the words True and False in any letter case, other types by their
  // exact ANSI text. With duplicate values the first entry wins.
  const std::string stored =
      boolean ? (field->AsInteger() != 0 ? "True" : "False") : hvUtf8ToAnsi(field->AsString());
  int found = -1;
  for (size_t i = 0; i < items_.size() && found < 0; ++i)
    if (boolean ? QelSameText(items_[i].Value, stored) : items_[i].Value == stored) found = static_cast<int>(i);
  SetItemIndex(found);
}

// The reverse of ShowField: no checked button stores null, and for a Boolean column every value
// but True stores 0.
void TQelRadioGroup::StoreIntoField() {
  TField* field = link_.Field();
  if (field == nullptr) return;
  const int index = ItemIndex();
  if (index < 0) {
    field->Clear();
    return;
  }
  const std::string& value = items_[static_cast<size_t>(index)].Value;
  if (field->DataType() == ftBoolean) field->SetAsInteger(QelSameText(value, "True") ? 1 : 0);
  else field->SetAsString(hvAnsiToUtf8(value));
}

// Qt has already checked the clicked button when this runs, so a refusal must put the old mark
// back: from the record when bound, from shown_ when not.
void TQelRadioGroup::UserClicked(int index) {
  if (EditReadOnly() || (bound_ && !EditForUser())) {
    if (bound_) ShowField();
    else SetItemIndex(shown_);
    return;
  }
  // Going into editing shows the record again: the click is kept.
  SetItemIndex(index);
  // Marks the link as changed, without which the new choice would not be due for writing. The
  // field itself is written later, in StoreIntoField.
  if (bound_) link_.Modified();
  MaskImpl().NotifyChange();
}

// ---- look

void TQelRadioGroup::ApplyLook() {
  setFlat(GetFrameType() == ftNone);
  QColor color = QelColorToQColor(styles_[essNormal].Color, QPalette());
  // Transparency wins over a colour. Without a valid colour the palette is left alone and simply
  // not painted.
  setAutoFillBackground(!transparent_ && color.isValid());
  if (color.isValid()) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    setPalette(palette);
  }
  update();
}

void TQelRadioGroup::SetColor(TColor value) {
  TQelInputControl<QGroupBox>::SetColor(value);
  ApplyLook();
}

void TQelRadioGroup::SetFrameType(TQelFrameType value) {
  TQelInputControl<QGroupBox>::SetFrameType(value);
  ApplyLook();
}

// ---- element

void TQelRadioGroup::ReadProperties(const TQelMaskElement& element) {
  const auto* input = dynamic_cast<const TQelInputField*>(&element);
  // An element of another kind is ignored and leaves the control as it was.
  if (input == nullptr) return;
  ReadCommonProperties(*this, *input);
  SetFontNo(input->FontNo);
  // Must come before the element's entries are set below: it may fill the group from the column,
  // and the captions kept in the element are to win.
  SetDataField(input->DataField);
  SetColor(ColorFromElement(input->Color, transparent_));
  ApplyLook();
  SetEditReadOnly(input->ReadOnly != 0);
  enableNewOnly_ = input->EnableNewOnly != 0;
  enableCondition_ = input->EnableCondition;
  constraint_ = input->Constraint;
  errorMessage_ = input->ErrorMessage;
  preset_ = input->Preset;
  onChange_ = input->OnChangeAction.Text;
  onDblClick_ = input->OnDblClickAction.Text;
  onEnter_ = input->OnEnterAction.Text;
  onExit_ = input->OnExitAction.Text;
  if (const auto* selection = dynamic_cast<const TQelSelectionField*>(input)) {
    std::vector<std::string> captions = QelSelectionCaptions(selection->ValueList);
    // A caption list of the wrong length is dropped as a whole and the values are shown instead.
    // This also keeps both lists equally long for the loop below.
    if (captions.size() != selection->Values.size()) captions = selection->Values;
    std::vector<TItem> items;
    for (size_t i = 0; i < captions.size(); ++i) items.push_back({captions[i], selection->Values[i]});
    SetItems(items);
    SetColumns(selection->LineCount);
  }
}

void TQelRadioGroup::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // Null or an unsuitable element is replaced by a new one. A suitable one is filled in place and
  // keeps its class and type code.
  if (dynamic_cast<TQelInputField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& input = static_cast<TQelInputField&>(*element);
  WriteCommonProperties(input, *this);
  input.DataField = dataField_;
  input.Color = ColorToElement(GetColor(), transparent_);
  input.ReadOnly = EditReadOnly() ? 1 : 0;
  // Keeps the low 16 bits, so that -1 stays -1 in the narrower field.
  input.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  input.EnableNewOnly = enableNewOnly_ ? -1 : 0;
  input.EnableCondition = enableCondition_;
  // Condition, message and kind are written together: without a condition the message is dropped
  // too.
  if (!constraint_.empty()) {
    input.ValidationKind = vkCondition;
    input.Constraint = constraint_;
    input.ErrorMessage = errorMessage_;
  } else {
    input.ValidationKind = vkNone;
    input.Constraint.clear();
    input.ErrorMessage.clear();
  }
  input.Preset = preset_;
  input.OnChangeAction = {1, onChange_};
  input.OnDblClickAction = {1, onDblClick_};
  input.OnEnterAction = {1, onEnter_};
  input.OnExitAction = {1, onExit_};
  if (auto* selection = dynamic_cast<TQelSelectionField*>(&input)) {
    selection->Subtype = 4;
    selection->Values.clear();
    std::string captions;
    for (size_t i = 0; i < items_.size(); ++i) {
      selection->Values.push_back(items_[i].Value);
      // The break goes between captions, not after the last: A and B give A, break, B.
      captions += (i > 0 ? "\r\n" : "") + items_[i].Caption;
    }
    selection->ValueList = captions;
    selection->LineCount = static_cast<uint8_t>(columns_);
  }
}

// ---- language

void TQelRadioGroup::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                    uint8_t flag) {
  // Handles the caption as member 8 and the chosen index as member 15, and leaves others to the
  // base class together with their status. An operation other than a read is taken as a write.
  const bool read = op == kQelPropertyRead;
  if (member == 8) {
    if (read) QelSetResultText(call, title().toStdU16String());
    else SetCaptionQ(QString::fromStdU16String(QelArgText(call, 1)));
  } else if (member == 15) {
    if (read) {
      QelSetResultInteger(call, ItemIndex());
    } else {
      const int64_t index = QelArgInteger(call, 1);
      // -1 is allowed and clears the choice. With 3 entries the range is -1 to 2.
      if (index < -1 || index >= static_cast<int64_t>(items_.size())) {
        QelSetControlsLastError(VlnErrorTextW(vleOutOfRange));
        status = -vleOutOfRange;
        return;
      }
      try {
        // Editing starts before the mark moves: a failure then leaves the display untouched, and
        // the redisplay that editing brings cannot undo the new index.
        if (bound_) link_.Edit();
      } catch (const std::exception& error) {
        // The record cannot be edited: the control stays as it is and the
        // message waits for member 0; nothing crosses into the language.
        QelSetControlsLastError(QString::fromUtf8(error.what()).toStdU16String());
        status = QelFailedWriteStatus(error);
        return;
      }
      SetItemIndex(static_cast<int>(index));
      MarkModifiedByScript();
    }
  } else {
    return TQelInputControl<QGroupBox>::ScriptDispatch(op, member, status, call, flag);
  }
  status = 0;
}

// ---- inspector

bool TQelRadioGroup::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  if (name != "Caption") return TQelInputControl<QGroupBox>::EditPropertyInDialog(name, doDefault);
  // Cleared before the editor is looked up, so that a missing editor or a cancelled edit does not
  // bring up the default dialog either.
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  std::string caption = CaptionText();
  if (!editor(this, caption)) return false;
  SetCaptionQ(QelAnsiToQString(caption));
  return true;
}

bool TQelRadioGroup::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (name != "Caption") return TQelInputControl<QGroupBox>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

uint8_t TQelRadioGroup::GetPropertyEditorKind(const std::string& name) {
  if (name == "ValueList" || name == "Caption") return 3;
  return TQelInputControl<QGroupBox>::GetPropertyEditorKind(name);
}

// Adds the names of this control to those the base class already shows.
bool TQelRadioGroup::IsPropertyVisible(const std::string& name) {
  return QelNameIsOneOf(name, {"ValueList", "DataField", "Columns", "EnableCondition", "EnableNewOnly",
                               "ErrorMessage", "OnChangeAction", "OnDblClickAction", "OnEnterAction", "OnExitAction",
                               "Preset"}) ||
         TQelInputControl<QGroupBox>::IsPropertyVisible(name);
}

// Has to run before a form asks the factory for these classes by name.
void QelRegisterRadioGroupClasses() {
  QelRegisterControlClass("TQelRadioGroup", [](const TQelControlRequest& r) { return new TQelRadioGroup(r); });
  QelRegisterControlClass("TQelDBRadioGroup", [](const TQelControlRequest& r) { return new TQelDBRadioGroup(r); });
}
