// Stored colours and Qt: $00BBGGRR is the colour itself; $FF0000xx the
// system colour xx, taken from a fixed palette role so that pictures do not
// depend on the desktop; kQelNoColor (and the parent colour) no colour of
// the control's own.
#pragma once

#include <QColor>
#include <QPalette>

#include "app/forms/controls/QelMaskControl.h"

// An invalid QColor for "no own colour".
QColor QelColorToQColor(TColor color, const QPalette& palette);
// $00BBGGRR of an opaque colour.
TColor QelColorFromQColor(const QColor& color);
// Gives the widget its own background of the colour, or (no own colour)
// lets it show its parent's.
void QelApplyWidgetColor(QWidget& widget, TColor color);
