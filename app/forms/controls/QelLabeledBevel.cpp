// The frame; see QelLabeledBevel.h.
#include "app/forms/controls/QelLabeledBevel.h"

#include <QPainter>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelInputControl.h"
#include "app/forms/model/QelMaskElement.h"
#include "app/shell/model/QelHostCalls.h"

// Draws a captioned group box by hand and carries its state to and from a mask element.
// ReadProperties passes an element's values through the setters, which keep border, colour and
// font in the normal style; paintEvent then combines a style with the group box's title, the one
// place the caption is stored. WriteProperties makes the reverse trip. Scripts and the caption
// dialog work on that same title, and the function at the end makes the class known to the control
// factory.
TQelLabeledBevel::TQelLabeledBevel(const TQelControlRequest& request)
    : TQelControlBase<QGroupBox>(request.Owner, request.Parent) {
  setFocusPolicy(Qt::NoFocus);
  // Seeds each state with the widget's own font, so GetFont has a meaningful answer before SetFont
  // is first called.
  for (TQelEditStyle& style : styles_) style.Font = font();
  SetFrameType(ftStandard);
  resize(100, 100);
}

std::unique_ptr<TQelMaskElement> TQelLabeledBevel::CreateMaskElement() {
  return std::make_unique<TQelFrameElement>();
}

void TQelLabeledBevel::SetFrameType(TQelFrameType value) {
  ApplyFrameTypeToStyle(styles_[essNormal], value);
  // The other states take border and edges from the normal one, so the outline stays the same when
  // the frame is disabled. Colour and font are not copied.
  for (TQelStyleState state : {essDisabled, essFocused, essHot}) {
    styles_[state].BorderStyle = styles_[essNormal].BorderStyle;
    styles_[state].Edges = styles_[essNormal].Edges;
  }
  update();
}

void TQelLabeledBevel::SetColor(TColor value) {
  styles_[essNormal].Color = value;
  update();
}

void TQelLabeledBevel::SetFont(const QFont& font) {
  setFont(font);
  styles_[essNormal].Font = font;
}

void TQelLabeledBevel::SetTransparent(bool value) {
  transparent_ = value;
  update();
}

void TQelLabeledBevel::ReadProperties(const TQelMaskElement& element) {
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  bool transparent = false;
  // Must run before SetTransparent, because ColorFromElement also fills the flag: an element
  // holding the parent colour comes back as transparent.
  SetColor(ColorFromElement(element.Color, transparent));
  SetTransparent(transparent);
  // An element of a type without this caption fails the cast and leaves the title as it was.
  if (const auto* frame = dynamic_cast<const TQelLabelElement*>(&element)) SetCaptionText(frame->Caption);
}

void TQelLabeledBevel::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null pointer or an element of another type fails the cast and is replaced, which makes the
  // static_cast below valid. A matching frame element is filled in place.
  if (dynamic_cast<TQelFrameElement*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& frame = static_cast<TQelFrameElement&>(*element);
  WriteCommonProperties(frame, *this);
  // Keeps the low 16 bits: 65537 is stored as 1, and -1 passes through 65535 back to -1.
  frame.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  frame.Color = ColorToElement(GetColor(), transparent_);
  frame.Caption = CaptionText();
}

void TQelLabeledBevel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  // Lowers the border by half the text height so that its top edge runs through the middle of the
  // caption: a height of 16 starts it at y = 8. Without a caption it uses the full rectangle.
  const int top = title().isEmpty() ? 0 : metrics.height() / 2;
  // A copy, so dropping the colour for a transparent frame leaves the stored style intact.
  TQelEditStyle style = styles_[isEnabled() ? essNormal : essDisabled];
  if (transparent_) style.Color = kQelNoColor;
  QelPaintEditStyle(painter, rect().adjusted(0, top, 0, 0), style, this);
  if (title().isEmpty()) return;
  // The caption interrupts the top edge.
  const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
  // An invalid colour here means the frame has a fill of its own, which the else branch below
  // uses. Otherwise the gap takes the parent's window colour, or the frame's own palette when
  // there is no parent.
  const QColor back = transparent_ || style.Color == kQelNoColor
                          ? (parentWidget() != nullptr ? parentWidget()->palette().color(QPalette::Window)
                                                       : palette().color(QPalette::Window))
                          : QColor();
  // Comes after the border and before the text: it wipes out the piece of edge behind the caption.
  if (back.isValid()) painter.fillRect(caption, back);
  else painter.fillRect(caption, QelColorToQColor(style.Color, palette()));
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(caption, Qt::AlignCenter, title());
}

void TQelLabeledBevel::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                      uint8_t flag) {
  // Member 8 is the caption; other members go to the base class. An operation other than a read
  // counts as a write and takes its text from argument 1.
  if (member != 8) return TQelControlBase<QGroupBox>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) QelSetResultText(call, title().toStdU16String());
  else setTitle(QString::fromStdU16String(QelArgText(call, 1)));
  status = 0;
}

bool TQelLabeledBevel::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  if (name != "Caption") return TQelControlBase<QGroupBox>::EditPropertyInDialog(name, doDefault);
  // Cleared before the editor is looked up, so the default action stays off even when there is no
  // editor or the user cancels.
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  // The editor changes a local copy, so a refused edit leaves the title untouched.
  std::string caption = CaptionText();
  if (!editor(this, caption)) return false;
  SetCaptionText(caption);
  update();
  return true;
}

bool TQelLabeledBevel::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (name != "Caption") return TQelControlBase<QGroupBox>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

bool TQelLabeledBevel::IsPropertyVisible(const std::string& name) {
  return QelNameIsOneOf(name, {"Transparent", "Caption"}) || TQelControlBase<QGroupBox>::IsPropertyVisible(name);
}

void QelRegisterFrameClass() {
  QelRegisterControlClass("TQelLabeledBevel", [](const TQelControlRequest& r) { return new TQelLabeledBevel(r); });
}
