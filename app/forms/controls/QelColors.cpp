// Stored colours and Qt; see QelColors.h.
#include "app/forms/controls/QelColors.h"

#include <QWidget>

namespace {

// System colour numbers (the low byte of $FF0000xx) and the palette roles
// that stand for them.
QPalette::ColorRole RoleOfSystemColor(uint32_t index) {
  switch (index) {
    case 5: return QPalette::Base;             // window
    case 6: return QPalette::Shadow;           // window frame
    case 7: return QPalette::WindowText;       // menu text
    case 8: return QPalette::Text;             // window text
    case 9: return QPalette::HighlightedText;  // caption text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;  // button face
    case 16: return QPalette::Dark;    // button shadow
    case 17: return QPalette::PlaceholderText;  // grey text
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;  // button highlight
    case 21: return QPalette::Shadow;  // 3-D dark shadow
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Window;
  }
}

}  // namespace

QColor QelColorToQColor(TColor color, const QPalette& palette) {
  if (color == kQelNoColor || color == kQelParentColor) return QColor();
  if ((color & 0xFF000000u) == 0xFF000000u) return palette.color(QPalette::Active, RoleOfSystemColor(color & 0xFFu));
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

TColor QelColorFromQColor(const QColor& color) {
  return static_cast<TColor>(color.red()) | static_cast<TColor>(color.green()) << 8 |
         static_cast<TColor>(color.blue()) << 16;
}

void QelApplyWidgetColor(QWidget& widget, TColor color) {
  const QColor qt = QelColorToQColor(color, widget.palette());
  if (!qt.isValid()) {
    // Only the background goes back to the parent's: a text colour or any
    // other role given to the control stays its own.
    const QPalette current = widget.palette();
    QPalette kept;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
      for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto g = static_cast<QPalette::ColorGroup>(group);
        const auto r = static_cast<QPalette::ColorRole>(role);
        if (r != QPalette::Window && current.isBrushSet(g, r)) kept.setBrush(g, r, current.brush(g, r));
      }
    widget.setAutoFillBackground(false);
    widget.setPalette(kept);
    return;
  }
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, qt);
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);
}
