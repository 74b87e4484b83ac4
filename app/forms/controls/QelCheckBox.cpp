// The check box; see QelCheckBox.h.
#include "app/forms/controls/QelCheckBox.h"

#include <QPainter>

#include "app/shell/model/QelHostCalls.h"
#include "foundation/hvCodePage.h"

namespace {

// Draws the control's own background and frame and keeps a real QCheckBox inside it, whose state
// moves between user, script and bound field. Field changes arrive through the link's callbacks
// and end in ShowField. A click ends in UserToggled, which first asks for editing and then only
// marks the link modified; the value goes into the field when the link calls OnUpdateData. A
// script's write to a bound box stores at once instead. PlaceBox has to run again after a change
// of caption, alignment or size.
const std::string& AlignmentName(TAlignment alignment) {
  // Converted once and kept in the ANSI code page, in which the inspector's strings are compared.
  // The value of TAlignment is the index, so the order left, right, centred has to follow the
  // enumeration.
  static const std::string names[] = {hvUtf8ToAnsi("Linksbündig"), hvUtf8ToAnsi("Rechtsbündig"),
                                      hvUtf8ToAnsi("Zentriert")};
  // A value beyond taCenter gets the name for left instead of reading past the array.
  return names[alignment <= taCenter ? alignment : taLeftJustify];
}

}  // namespace

// The callbacks are set before the data source, so that a notification raised while connecting
// already finds them.
TQelCheckBox::TQelCheckBox(const TQelControlRequest& request, bool bound)
    : TQelInputControl<QWidget>(request, bound), box_(new QCheckBox(this)) {
  // Focus given to the control goes on to the box, which is why paintEvent asks the box for it.
  setFocusProxy(box_);
  box_->setAutoFillBackground(false);
  // clicked comes from user action and not from setChecked, so ShowField can set the box without
  // being taken for a click.
  connect(box_, &QCheckBox::clicked, this, [this] { UserToggled(); });
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] {
    if (link_.Field() != nullptr) link_.Field()->SetAsInteger(box_->isChecked() ? 1 : 0);
  };
  if (request.Source != nullptr) SetDataSource(request.Source);
  PlaceBox();
}

TQelDBCheckBox::TQelDBCheckBox(const TQelControlRequest& request) : TQelCheckBox(request, true) {}

std::unique_ptr<TQelMaskElement> TQelCheckBox::CreateMaskElement() { return std::make_unique<TQelYesNoField>(); }

void TQelCheckBox::SetAlignment(TAlignment value) {
  alignment_ = value;
  PlaceBox();
}

// A new caption changes the box's size hint, so the box is placed again.
void TQelCheckBox::SetCaptionQ(const QString& caption) {
  box_->setText(caption);
  PlaceBox();
  update();
}

// Places the box inside the border at its preferred size, cut to the room there is. With width
// 120, border 1 and a box of 51, centred gives 1 + (118 - 51) / 2 = 34; with border 2 and a box of
// 63, right gives 2 + 116 - 63 = 55.
void TQelCheckBox::PlaceBox() {
  // The normal style's border counts in every state, so the box does not shift on focus or
  // disabling.
  const int border = QelStyleBorderWidth(styles_[essNormal]);
  // A control narrower than its two borders leaves room 0, not a negative width.
  const int room = std::max(0, width() - 2 * border);
  const int boxWidth = std::min(room, box_->sizeHint().width());
  const int boxHeight = std::min(std::max(0, height() - 2 * border), box_->sizeHint().height());
  int left = border;
  if (alignment_ == taCenter) left = border + (room - boxWidth) / 2;
  else if (alignment_ == taRightJustify) left = border + room - boxWidth;
  box_->setGeometry(left, (height() - boxHeight) / 2, boxWidth, boxHeight);
}

void TQelCheckBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceBox();
}

void TQelCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Disabled goes before focused.
  const TQelStyleState state = !isEnabled() ? essDisabled : box_->hasFocus() ? essFocused : essNormal;
  // A state without a colour of its own takes the whole normal style, frame included.
  const TQelEditStyle& style =
      styles_[state].Color == kQelNoColor && state != essNormal ? styles_[essNormal] : styles_[state];
  QelPaintEditStyle(painter, rect(), style, this);
}

// Also runs when the data set opens or closes; with no field the box is unchecked.
void TQelCheckBox::ShowField() {
  // A null value shows as unchecked.
  TField* field = link_.Field();
  box_->setChecked(field != nullptr && !field->IsNull() && field->AsInteger() != 0);
}

// Qt has already toggled the box when this runs, so a refused click has to be undone: a bound box
// shows the field again, an unbound one is flipped back.
void TQelCheckBox::UserToggled() {
  const bool wanted = box_->isChecked();
  // The read-only test stands first, so a read-only box does not even ask for editing, which could
  // lock the record or bring up a message.
  if (EditReadOnly() || (bound_ && !EditForUser())) {
    if (bound_) ShowField();
    else box_->setChecked(!wanted);
    return;
  }
  if (bound_) {
    // Going into editing shows the record again: the click is kept.
    box_->setChecked(wanted);
    // Only marks the change; the field gets its value later through OnUpdateData.
    link_.Modified();
  }
  MaskImpl().NotifyChange();
}

// Copies by writing an element and reading it into a new control under the same parent. The
// request names no data source, so the caller has to connect a bound copy.
QWidget* TQelCheckBox::Clone(IQelFormHost* owner) {
  const TQelControlRequest request{owner, parentWidget(), nullptr, false};
  TQelCheckBox* copy = bound_ ? new TQelDBCheckBox(request) : new TQelCheckBox(request);
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  copy->ReadProperties(*element);
  return copy;
}

// A bound box without a field name has no value to show, so naming it clears the check; an unbound
// box keeps its state.
void TQelCheckBox::SetQelName(const std::string& name) {
  TQelInputControl<QWidget>::SetQelName(name);
  if (bound_ && dataField_.empty()) box_->setChecked(false);
}

// Takes any input field's element, not just a yes/no one; the caption is then left as it is, since
// only TQelYesNoField has one. Other elements change nothing.
void TQelCheckBox::ReadProperties(const TQelMaskElement& element) {
  const auto* yesNo = dynamic_cast<const TQelInputField*>(&element);
  if (yesNo == nullptr) return;
  SetDataField(yesNo->DataField);
  ReadInputProperties(*yesNo);
  // A read-only element stays read-only after it is saved again.
  SetEditReadOnly(yesNo->ReadOnly != 0);
  if (const auto* field = dynamic_cast<const TQelYesNoField*>(&element)) SetCaptionText(field->Caption);
  SetAlignment(AlignmentFromElement(yesNo->Alignment));
}

void TQelCheckBox::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null element or one of another class is replaced, which ends the old one's life; a matching
  // one is filled in place. The static_cast below relies on this.
  if (dynamic_cast<TQelYesNoField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& field = static_cast<TQelYesNoField&>(*element);
  WriteInputProperties(field, true);
  field.Caption = CaptionText();
  field.Alignment = AlignmentToElement(alignment_);
}

// Handles member 8, the caption, and member 11, the checked state; an op other than a read counts
// as a write. Status becomes 0 for these two, while other members leave it to the base class.
void TQelCheckBox::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                  uint8_t flag) {
  const bool read = op == kQelPropertyRead;
  if (member == 8) {
    if (read) QelSetResultText(call, box_->text().toStdU16String());
    else SetCaptionQ(QString::fromStdU16String(QelArgText(call, 1)));
  } else if (member == 11) {
    if (read) {
      QelSetResultInteger(call, box_->isChecked() ? 1 : 0);
    } else {
      // Any value but 0 checks, as the table component reads Booleans.
      const bool checked = QelArgInteger(call, 1) != 0;
      box_->setChecked(checked);
      if (bound_ && link_.Edit() && link_.Field() != nullptr) {
        link_.Field()->SetAsInteger(checked ? 1 : 0);
        // Edit shows the record again and so can overwrite the box; the wanted state is set a
        // second time.
        box_->setChecked(checked);
      }
      MarkModifiedByScript();
    }
  } else {
    return TQelInputControl<QWidget>::ScriptDispatch(op, member, status, call, flag);
  }
  status = 0;
}

bool TQelCheckBox::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  if (name != "Caption") return TQelInputControl<QWidget>::EditPropertyInDialog(name, doDefault);
  // Set before the editor is looked up, so the default handling stays off with no editor and after
  // a refusal too.
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  // The editor works on a copy, so refusing leaves the caption alone.
  std::string caption = CaptionText();
  if (!editor(this, caption)) return false;
  SetCaptionText(caption);
  return true;
}

bool TQelCheckBox::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (name != "Caption") return TQelInputControl<QWidget>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

uint8_t TQelCheckBox::GetPropertyEditorKind(const std::string& name) {
  if (name == "Alignment") return 1;
  if (name == "Caption") return 3;
  return TQelInputControl<QWidget>::GetPropertyEditorKind(name);
}

void TQelCheckBox::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "Alignment") value = AlignmentName(alignment_);
  else TQelInputControl<QWidget>::GetPropertyValue(name, value);
}

// Offers left and right only; centred is still shown by GetPropertyValue and accepted by
// SetPropertyValue.
std::vector<std::string> TQelCheckBox::GetPropertyValues(const std::string& name) {
  if (name == "Alignment") return {AlignmentName(taLeftJustify), AlignmentName(taRightJustify)};
  return TQelInputControl<QWidget>::GetPropertyValues(name);
}

bool TQelCheckBox::IsPropertyVisible(const std::string& name) {
  return QelNameIsOneOf(name, {"Alignment", "Caption", "DataField", "Constraint", "EnableCondition", "EnableNewOnly",
                               "ErrorMessage", "OnChangeAction", "OnDblClickAction", "OnEnterAction", "OnExitAction",
                               "Preset"}) ||
         TQelInputControl<QWidget>::IsPropertyVisible(name);
}

bool TQelCheckBox::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name != "Alignment") return TQelInputControl<QWidget>::SetPropertyValue(name, value);
  // Text that is neither left nor centred counts as right, so a misspelt name is accepted too.
  SetAlignment(value == AlignmentName(taLeftJustify) ? taLeftJustify
               : value == AlignmentName(taCenter)    ? taCenter
                                                     : taRightJustify);
  return true;
}

void QelRegisterCheckBoxClasses() {
  QelRegisterControlClass("TQelCheckBox", [](const TQelControlRequest& r) { return new TQelCheckBox(r); });
  QelRegisterControlClass("TQelDBCheckBox", [](const TQelControlRequest& r) { return new TQelDBCheckBox(r); });
}
