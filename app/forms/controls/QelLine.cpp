// The line; see QelLine.h.
#include "app/forms/controls/QelLine.h"

#include <QPainter>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelInputControl.h"
#include "app/forms/model/QelMaskElement.h"

namespace {

// Paints a single rule across a widget and carries its direction, position, style and colour
// between the stored form element, the inspector and the screen. ReadProperties turns stored
// numbers into enum values, the setters keep them and request a repaint, and paintEvent works out
// the pixel rows or columns anew each time. The enum values index the name tables here and the
// offsets in paintEvent directly, so enum order, table order and stored numbers must stay in step.
const char* const kDirections[] = {"Horizontal", "Vertikal"};
const char* const kStyles[] = {"Einfach", "Doppelt", "Dick"};
const char* const kOrientations[] = {"LinksOben", "Mitte", "RechtsUnten"};

}  // namespace

TQelLine::TQelLine(const TQelControlRequest& request) : TQelControlBase<QWidget>(request.Owner, request.Parent, false) {
  setFocusPolicy(Qt::NoFocus);
  // paintEvent fills nothing but the rule's own pixels, so what lies behind the rest of the widget
  // has to show through.
  setAttribute(Qt::WA_TranslucentBackground);
  resize(50, 50);
}

std::unique_ptr<TQelMaskElement> TQelLine::CreateMaskElement() { return std::make_unique<TQelLineElement>(); }

void TQelLine::SetColor(TColor value) {
  color_ = value;
  update();
}

void TQelLine::SetDirection(TQelLineDirection value) {
  if (value == direction_) return;
  direction_ = value;
  update();
}

void TQelLine::SetOrientation(TQelLineOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  update();
}

void TQelLine::SetStyle(TQelLineStyle value) {
  if (value == style_) return;
  style_ = value;
  update();
}

void TQelLine::ReadProperties(const TQelMaskElement& element) {
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  // Needed as an output argument only: the line keeps no transparency, and WriteProperties passes
  // false in its place.
  bool transparent = false;
  SetColor(ColorFromElement(element.Color, transparent));
  // An element of another class still supplies the common properties, font number and colour;
  // direction, orientation and style then keep their values.
  if (const auto* line = dynamic_cast<const TQelLineElement*>(&element)) {
    SetDirection(line->Direction == 1 ? ldVertical : ldHorizontal);
    // A stored number outside 0 to 2 falls back to the first value, so 7 becomes loLeftTop. An
    // unchecked cast would later index past the tables in paintEvent and GetPropertyValue.
    SetOrientation(line->Orientation >= 0 && line->Orientation <= 2 ? static_cast<TQelLineOrientation>(line->Orientation)
                                                                     : loLeftTop);
    SetStyle(line->Style >= 0 && line->Style <= 2 ? static_cast<TQelLineStyle>(line->Style) : lsSimple);
  }
}

void TQelLine::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null element or one of another class is replaced, which makes the static_cast below valid;
  // pointers the caller kept to the old element end here.
  if (dynamic_cast<TQelLineElement*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& line = static_cast<TQelLineElement&>(*element);
  // The element keeps its own font number.
  const int16_t fontNo = line.FontNo;
  WriteCommonProperties(line, *this);
  line.FontNo = fontNo;
  line.Direction = direction_;
  line.Orientation = orientation_;
  line.Style = style_;
  line.Color = ColorToElement(color_, false);
}

void TQelLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor color = QelColorToQColor(color_, palette());
  if (!color.isValid()) color = palette().color(QPalette::WindowText);
  const bool horizontal = direction_ == ldHorizontal;
  const int across = horizontal ? height() : width();
  const int along = horizontal ? width() : height();
  int at = 0;
  // With 9 pixels across, the rule sits at 0, 4 or 8. The thick one at the top or left starts from
  // 1 because its pen reaches one pixel back.
  if (orientation_ == loLeftTop) at = style_ == lsThick ? 1 : 0;
  else if (orientation_ == loMiddle) at = across / 2;
  else at = across - 1;
  // A pen of one pixel covers its coordinate; the 2-pixel pen the one
  // before it too, so that the thick line at the top starts at 0.
  auto rule = [&](int position, int width) {
    const int from = width == 2 ? position - 1 : position;
    if (horizontal) painter.fillRect(0, from, along, width, color);
    else painter.fillRect(from, 0, width, along, color);
  };
  if (style_ == lsDouble) {
    // Indexed by orientation, then 0 for horizontal or 1 for vertical. With 9 pixels across, the
    // middle pair is 4 - 1 = 3 and 4 + 1 = 5 for a horizontal line, but 3 and 6 for a vertical
    // one.
    static const int offsets[3][2][2] = {{{0, 2}, {0, 2}}, {{-1, 1}, {-1, 2}}, {{-2, 0}, {-2, 0}}};
    const auto& pair = offsets[orientation_][horizontal ? 0 : 1];
    rule(at + pair[0], 1);
    rule(at + pair[1], 1);
  } else {
    rule(at, style_ == lsThick ? 2 : 1);
  }
}

void TQelLine::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t) {
  AccessCommonScriptMember(*this, op, member, status, call);
}

uint8_t TQelLine::GetPropertyEditorKind(const std::string& name) {
  if (QelNameIsOneOf(name, {"Direction", "Orientation", "Style"})) return 1;
  return TQelControlBase<QWidget>::GetPropertyEditorKind(name);
}

void TQelLine::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "Direction") value = kDirections[direction_];
  else if (name == "Style") value = kStyles[style_];
  else if (name == "Orientation") value = kOrientations[orientation_];
  else TQelControlBase<QWidget>::GetPropertyValue(name, value);
}

std::vector<std::string> TQelLine::GetPropertyValues(const std::string& name) {
  if (name == "Direction") return {kDirections[0], kDirections[1]};
  if (name == "Style") return {kStyles[0], kStyles[1], kStyles[2]};
  if (name == "Orientation") return {kOrientations[0], kOrientations[1], kOrientations[2]};
  return TQelControlBase<QWidget>::GetPropertyValues(name);
}

bool TQelLine::IsPropertyVisible(const std::string& name) {
  // Tested before the base class is asked, so that its answer cannot bring the property back.
  if (name == "FrameType") return false;
  return QelNameIsOneOf(name, {"Direction", "Orientation", "Style"}) ||
         TQelControlBase<QWidget>::IsPropertyVisible(name);
}

bool TQelLine::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "Direction") {
    // Unknown text is not refused: each of the three properties takes its last value for it, so
    // "quer" gives ldVertical and "x" as a style gives lsThick, and the result is still true.
    SetDirection(value == kDirections[0] ? ldHorizontal : ldVertical);
  } else if (name == "Style") {
    SetStyle(value == kStyles[0] ? lsSimple : value == kStyles[1] ? lsDouble : lsThick);
  } else if (name == "Orientation") {
    SetOrientation(value == kOrientations[0] ? loLeftTop : value == kOrientations[1] ? loMiddle : loRightBottom);
  } else {
    return TQelControlBase<QWidget>::SetPropertyValue(name, value);
  }
  return true;
}

void QelRegisterLineClass() {
  QelRegisterControlClass("TQelLine", [](const TQelControlRequest& r) { return new TQelLine(r); });
}
