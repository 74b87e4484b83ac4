// The button; see QelButton.h.
#include "app/forms/controls/QelButton.h"

#include <QImage>
#include <QKeyEvent>
#include <QPixmap>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelInputControl.h"
#include "app/forms/model/QelMaskElement.h"
#include "app/shell/model/QelHostCalls.h"

namespace {

// Carries a macro element's data into a Qt push button and back, and answers scripts and the
// property editor for it. ReadProperties fills the widget and its private fields through the
// setters; WriteProperties stores the same state in a macro element, making one if needed. The
// property and script methods handle the few names or members special to the button and pass the
// rest to the base class. The frame names here are shared by reading, listing and setting
// FrameType, so their order must match the indexes used there.
const char* const kFrameNames[] = {"Standard", "Flach", "UltraFlach"};

}  // namespace

TQelButton::TQelButton(const TQelControlRequest& request) : TQelControlBase<QPushButton>(request.Owner, request.Parent) {
  colors_.fill(kQelNoColor);
  setAutoDefault(false);
  setDefault(false);
  // The handler is looked up at click time, so it may be installed or replaced after construction;
  // with none set, a click does nothing.
  connect(this, &QPushButton::clicked, this, [this] {
    if (onClick_) onClick_(this);
  });
  SetFrameType(ftStandard);
}

QWidget* TQelButton::Clone(IQelFormHost* owner) {
  return QelCloneControl(*this, owner, parentWidget());
}

std::unique_ptr<TQelMaskElement> TQelButton::CreateMaskElement() { return std::make_unique<TQelMacroField>(); }

// Any value other than the two flat kinds becomes ftStandard. Qt's flat flag is the same for both
// flat kinds, so frameType_ alone tells them apart.
void TQelButton::SetFrameType(TQelFrameType value) {
  frameType_ = value == ftFlat || value == ftUltraFlat ? value : ftStandard;
  setFlat(frameType_ != ftStandard);
}

// Gives all five states the same colour. The raw value is kept even when it converts to no valid
// colour; the widget then shows the default palette's button colour.
void TQelButton::SetColor(TColor value) {
  colors_.fill(value);
  QPalette palette = this->palette();
  const QColor color = QelColorToQColor(value, palette);
  palette.setColor(QPalette::Button, color.isValid() ? color : QPalette().color(QPalette::Button));
  setPalette(palette);
}

void TQelButton::SetGlyph(const std::string& bytes) {
  glyph_ = bytes;
  QImage image;
  if (!bytes.empty() &&
      image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "BMP")) {
    setIcon(QIcon(QPixmap::fromImage(image)));
    // The icon takes the picture's own pixel size instead of the style's standard icon size.
    setIconSize(image.size());
  } else {
    // A damaged picture shows no glyph; its bytes are still kept.
    setIcon(QIcon());
  }
}

void TQelButton::ReadProperties(const TQelMaskElement& element) {
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  bool parent = false;
  SetColor(ColorFromElement(element.Color, parent));
  parentColor_ = parent;
  // An element of another class supplies only the common properties, font and colour; caption,
  // glyph and action stay as they were.
  if (const auto* macro = dynamic_cast<const TQelMacroField*>(&element)) {
    SetCaptionText(macro->Caption);
    SetGlyph(macro->Glyph);
    onClickAction_ = macro->Action.Text;
    buttonText3_ = macro->ButtonText3;
  }
}

void TQelButton::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null element or one of another class is replaced, which destroys the old object, so pointers
  // to it must not be used after this call. The cast below relies on this check.
  if (dynamic_cast<TQelMacroField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& macro = static_cast<TQelMacroField&>(*element);
  WriteCommonProperties(macro, *this);
  // Only the low 16 bits are stored: 65537 becomes 1.
  macro.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  macro.Caption = CaptionText();
  // An explicit colour is always stored, also the empty one.
  macro.Color = ColorToElement(colors_[bsNormal], false);
  macro.Glyph = glyph_;
  // An empty action leaves ActionKind as the element had it. This must precede the next line,
  // which copies the kind into Action.
  if (!onClickAction_.empty()) macro.ActionKind = 1;
  macro.Action.Kind = macro.ActionKind;
  macro.Action.Text = onClickAction_;
  macro.ButtonText3 = buttonText3_;
}

void TQelButton::keyPressEvent(QKeyEvent* event) {
  // Enter neither clicks the button nor reaches the window's default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Passed on to the base class, Enter would be left unaccepted and travel up to a parent
    // dialog.
    event->accept();
    return;
  }
  QPushButton::keyPressEvent(event);
}

// Member 8 is the button's text. Every op other than a property read is treated as a write of
// argument 1.
void TQelButton::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) {
  if (member != 8) return TQelControlBase<QPushButton>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) QelSetResultText(call, text().toStdU16String());
  else setText(QString::fromStdU16String(QelArgText(call, 1)));
  status = 0;
}

bool TQelButton::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  if (name != "Caption") return TQelControlBase<QPushButton>::EditPropertyInDialog(name, doDefault);
  // Cleared before the editor is looked up, so it stays false even when there is no editor or the
  // user cancels. The caption is edited as a copy and set only on success.
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  std::string caption = CaptionText();
  if (!editor(this, caption)) return false;
  SetCaptionText(caption);
  update();
  return true;
}

bool TQelButton::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (name != "Caption") return TQelControlBase<QPushButton>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

uint8_t TQelButton::GetPropertyEditorKind(const std::string& name) {
  if (name == "Caption" || name == "Glyph") return 3;
  return TQelControlBase<QPushButton>::GetPropertyEditorKind(name);
}

void TQelButton::GetPropertyValue(const std::string& name, std::string& value) {
  if (name != "FrameType") return TQelControlBase<QPushButton>::GetPropertyValue(name, value);
  value = frameType_ == ftFlat ? kFrameNames[1] : frameType_ == ftUltraFlat ? kFrameNames[2]
          : frameType_ == ftStandard ? kFrameNames[0] : "";
}

std::vector<std::string> TQelButton::GetPropertyValues(const std::string& name) {
  if (name == "FrameType") return {kFrameNames[0], kFrameNames[1], kFrameNames[2]};
  return TQelControlBase<QPushButton>::GetPropertyValues(name);
}

bool TQelButton::IsPropertyVisible(const std::string& name) {
  // Tested before the base class is asked, because the button has no data field: its getter
  // returns an empty name.
  if (name == "DataField") return false;
  return QelNameIsOneOf(name, {"Caption", "Glyph", "OnClickAction"}) ||
         TQelControlBase<QPushButton>::IsPropertyVisible(name);
}

bool TQelButton::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name != "FrameType") return TQelControlBase<QPushButton>::SetPropertyValue(name, value);
  // The match is exact and case-sensitive; unknown text such as "flach" selects the standard frame
  // and still returns true.
  SetFrameType(value == kFrameNames[1] ? ftFlat : value == kFrameNames[2] ? ftUltraFlat : ftStandard);
  return true;
}

// Registration happens only when this is called, so it must run before the class name is first
// requested.
void QelRegisterButtonClass() {
  QelRegisterControlClass("TQelButton", [](const TQelControlRequest& r) { return new TQelButton(r); });
}
