// The look of an edit-like control in one state: colour, font, border and
// look-and-feel.  A styled control keeps one per state (normal, disabled,
// focused, hot) and paints from the one its state selects; the frame-type
// rules of forms work on these values.
#pragma once

#include <QFont>

#include <array>
#include <cstdint>

#include "app/forms/controls/QelMaskControl.h"

class QPainter;
class QRect;
class QWidget;

enum TQelBorderStyle : uint8_t { ebsNone, ebsSingle, ebsThick, ebsFlat, ebs3D, ebsUltraFlat };
enum TQelLookAndFeelKind : uint8_t { lfStandard, lfFlat, lfUltraFlat };
enum TQelBorderEdge : uint8_t { bLeft = 1, bTop = 2, bRight = 4, bBottom = 8, bAll = 15 };
enum TQelStyleState : uint8_t { essNormal, essDisabled, essFocused, essHot };

struct TQelEditStyle {
  TColor Color = 0xFF000005;  // the window colour
  QFont Font;
  TQelBorderStyle BorderStyle = ebs3D;
  uint8_t Edges = bAll;
  bool NativeStyle = true;
  TQelLookAndFeelKind LookAndFeel = lfStandard;
};

// What a control built on a styled edit offers the shared routines.
class IQelStyledEdit {
 public:
  virtual ~IQelStyledEdit() = default;
  virtual TQelEditStyle& EditStyle(TQelStyleState state) = 0;
  // The properties' read-only flag.
  virtual bool EditReadOnly() = 0;
  virtual void SetEditReadOnly(bool value) = 0;
};

// All four edges on, the native look off and the standard look-and-feel,
// then the frame's border.
void ApplyFrameTypeToStyle(TQelEditStyle& style, TQelFrameType frameType);
TQelFrameType FrameTypeFromStyle(const TQelEditStyle& style);

// The border's width in pixels at 96 DPI: 0 none, 2 for 3-D and thick,
// else 1.
int QelStyleBorderWidth(const TQelEditStyle& style);
// The height of a one-line styled edit: the font's line height, the text
// allowance (8 with the 3-D border, else twice the border width plus 2).
int QelStyleEditHeight(const TQelEditStyle& style);
// Fills the rectangle with the style's colour (none: nothing) and draws the
// border's edges.
void QelPaintEditStyle(QPainter& painter, const QRect& rect, const TQelEditStyle& style, const QWidget* widget);
