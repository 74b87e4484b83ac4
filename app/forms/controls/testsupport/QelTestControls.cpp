// The test controls; see QelTestControls.h.
#include "app/forms/controls/testsupport/QelTestControls.h"

#include <QPainter>

#include "app/forms/controls/QelColors.h"
#include "app/forms/model/QelMaskFields.h"
#include "foundation/hvCodePage.h"

// The edit copies the bound field's text into text_ through two link callbacks and paints only
// from text_, never from the field itself.
TQelTestEdit::TQelTestEdit(const TQelControlRequest& request)
    : TQelControlBase<QWidget>(request.Owner, request.Parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Gives every state a font from the start, since paintEvent sets the font of whichever style
  // applies.
  for (TQelEditStyle& style : styles_) style.Font = font();
  // No colour here means the focused state has no look of its own: paintEvent then draws the frame
  // and background of the normal style.
  styles_[essFocused].Color = kQelNoColor;
  // The field speaks UTF-8 while text_ is kept in ANSI, so both callbacks convert. Without a field
  // the shown text becomes empty instead of keeping the last record's value.
  link_.OnDataChange = [this] {
    text_ = link_.Field() != nullptr ? hvUtf8ToAnsi(link_.Field()->AsString()) : std::string();
    update();
  };
  // The way back from text_ to the field; it needs a bound field, as Field() is used directly.
  link_.OnUpdateData = [this] { link_.Field()->SetAsString(hvAnsiToUtf8(text_)); };
  // Attached last, so that a notification caused by the source already finds both callbacks set.
  if (request.Source != nullptr) SetDataSource(request.Source);
}

std::unique_ptr<TQelMaskElement> TQelTestEdit::CreateMaskElement() { return std::make_unique<TQelInputField>(); }

// Takes the shared settings from any element, but the input settings only from a TQelInputField;
// with another element type those keep their present values.
void TQelTestEdit::ReadProperties(const TQelMaskElement& element) {
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  // Required by ColorFromElement but not kept: WriteProperties derives transparency from the
  // colour being kQelNoColor.
  bool transparent = false;
  SetColor(ColorFromElement(element.Color, transparent));
  if (const auto* input = dynamic_cast<const TQelInputField*>(&element)) {
    SetColorFocused(input->ColorFocused);
    alignment_ = AlignmentFromElement(input->Alignment);
    readOnly_ = input->ReadOnly != 0;
    constraint_ = input->Constraint;
    onExitAction_ = input->OnExitAction.Text;
    // Goes through the setter so that the link learns the field name as well as dataField_.
    SetDataFieldQ(QelAnsiToQString(input->DataField));
  }
}

// Fills the element it is given in place, or creates one when the pointer is empty.
void TQelTestEdit::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  if (!element) element = CreateMaskElement();
  WriteCommonProperties(*element, *this);
  // Keeps the low 16 bits, so a negative number survives the narrowing: -1 becomes 0xFFFF and is
  // stored as -1 again.
  element->FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  element->Color = ColorToElement(GetColor(), GetColor() == kQelNoColor);
  if (auto* input = dynamic_cast<TQelInputField*>(element.get())) {
    input->ColorFocused = GetColorFocused();
    input->Alignment = AlignmentToElement(alignment_);
    input->ReadOnly = readOnly_ ? 1 : 0;
    input->Constraint = constraint_;
    input->OnExitAction.Text = onExitAction_;
    // Kind follows the text: 0 for an empty action, 1 for any other.
    input->OnExitAction.Kind = onExitAction_.empty() ? 0 : 1;
    input->DataField = dataField_;
  }
}

void TQelTestEdit::SetFrameType(TQelFrameType value) {
  // All states share one frame type, which is why GetFrameType can read it from the normal style
  // alone.
  for (TQelEditStyle& style : styles_) ApplyFrameTypeToStyle(style, value);
  update();
}

void TQelTestEdit::SetDataSource(TDataSource* source) { link_.SetDataSource(source); }

void TQelTestEdit::SetDataFieldQ(const QString& name) {
  dataField_ = QelQStringToAnsi(name);
  link_.SetFieldName(dataField_);
}

// Asks the link for edit mode before touching text_, so a refused edit leaves the shown text as it
// was.
bool TQelTestEdit::Type(const std::string& text) {
  if (readOnly_ || !link_.Edit()) return false;
  text_ = text;
  link_.Modified();
  return true;
}

void TQelTestEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Disabled wins over focused, and focused over normal.
  const TQelEditStyle& style = styles_[!isEnabled() ? essDisabled : hasFocus() ? essFocused : essNormal];
  // Only frame and background fall back to the normal style; the font and the text inset below
  // still come from the state's own style.
  QelPaintEditStyle(painter, rect(), style.Color == kQelNoColor ? styles_[essNormal] : style, this);
  painter.setFont(style.Font);
  const int flags = alignment_ == taCenter ? Qt::AlignHCenter : alignment_ == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
  const int inset = QelStyleBorderWidth(style) + 1;
  painter.drawText(rect().adjusted(inset, 0, -inset, 0), flags | Qt::AlignVCenter, QelAnsiToQString(text_));
}

TQelTestLine::TQelTestLine(const TQelControlRequest& request)
    : TQelControlBase<QWidget>(request.Owner, request.Parent, false) {
  setFocusPolicy(Qt::NoFocus);
}

std::unique_ptr<TQelMaskElement> TQelTestLine::CreateMaskElement() { return std::make_unique<TQelLineElement>(); }

void TQelTestLine::ReadProperties(const TQelMaskElement& element) {
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  SetColor(ColorFromElement(element.Color, transparent_));
}

void TQelTestLine::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  if (!element) element = CreateMaskElement();
  WriteCommonProperties(*element, *this);
  element->FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  // Written as transparent only while the colour is still none; a colour set after reading makes
  // the line opaque even though transparent_ stays true.
  element->Color = ColorToElement(GetColor(), transparent_ && GetColor() == kQelNoColor);
}

void TQelTestLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor color = QelColorToQColor(color_, palette());
  // A colour that gives no valid QColor is drawn in the palette's text colour, so the line stays
  // visible.
  painter.setPen(color.isValid() ? color : palette().color(QPalette::WindowText));
  painter.drawLine(0, height() / 2, width() - 1, height() / 2);
}

ScopedTestControlClasses::ScopedTestControlClasses() { RegisterTestControlClasses(); }

// Two names lead to the same edit class; whether an edit is bound depends on the request's source
// and on its data field, not on the name.
void RegisterTestControlClasses() {
  QelRegisterControlClass("TQelEdit", [](const TQelControlRequest& r) { return new TQelTestEdit(r); });
  QelRegisterControlClass("TQelDBEdit", [](const TQelControlRequest& r) { return new TQelTestEdit(r); });
  QelRegisterControlClass("TQelLine", [](const TQelControlRequest& r) { return new TQelTestLine(r); });
}

// Must name the same classes as RegisterTestControlClasses, or a test class stays registered after
// the scope ends.
ScopedTestControlClasses::~ScopedTestControlClasses() {
  QelUnregisterControlClass("TQelEdit");
  QelUnregisterControlClass("TQelDBEdit");
  QelUnregisterControlClass("TQelLine");
}
