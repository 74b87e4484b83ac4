// The stand-in for control classes not built yet; see QelPlaceholderControl.h.
#include "app/forms/controls/QelPlaceholderControl.h"

#include <QPainter>

#include "app/forms/model/QelMaskElement.h"

// Shows a framed box with the script class name and carries a mask element unchanged from load to
// save, apart from the properties the host can edit. ReadProperties clones the element into kept_;
// WriteProperties clones kept_ again and overlays the current common properties, frame, font
// number and colour.
TQelPlaceholderControl::TQelPlaceholderControl(const std::string& className, const TQelControlRequest& request)
    : TQelControlBase<QWidget>(request.Owner, request.Parent, !QelControlClassIsWindowless(className)),
      className_(className),
      scriptClass_(QelScriptClassOfControlClass(className)) {}

QWidget* TQelPlaceholderControl::Clone(IQelFormHost* owner) { return QelCloneControl(*this, owner, parentWidget()); }

std::unique_ptr<TQelMaskElement> TQelPlaceholderControl::CreateMaskElement() {
  // After a read this yields a copy of the kept element; before one, an empty element of type
  // qtNone.
  if (kept_) return kept_->Clone();
  return std::make_unique<TQelMaskElement>(qtNone);
}

void TQelPlaceholderControl::ReadProperties(const TQelMaskElement& element) {
  kept_ = element.Clone();
  // The second date-time code is made like the first and saved as it.
  if (kept_->TypeCode == qtDateTime2) kept_->TypeCode = qtDateTime;
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  SetColor(ColorFromElement(element.Color, transparent_));
}

void TQelPlaceholderControl::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A control that never read an element still gets one to write.
  if (!kept_) kept_ = CreateMaskElement();
  const int16_t keptFrame = kept_->FrameType;
  element = kept_->Clone();
  WriteCommonProperties(*element, *this);
  // An unchanged frame keeps the code it was stored with.
  if (FrameTypeFromElement(keptFrame) == frameType_) element->FrameType = keptFrame;
  // Keeps the low 16 bits: -1 becomes 65535 and is stored as -1 again.
  element->FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  const TColor color = GetColor();
  // The transparent flag counts only while the colour is kQelNoColor.
  element->Color = ColorToElement(color, color == kQelNoColor && transparent_);
}

void TQelPlaceholderControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  // A one-pixel pen draws one pixel beyond the rectangle's width and height, so 100 wide is drawn
  // as 99 to keep the right and bottom edges visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(scriptClass_));
}
