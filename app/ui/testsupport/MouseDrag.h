// Drags with the mouse as a user does, for the window tests.  Qt's
// offscreen platform, the one the window tests run on, ends every drag the
// moment it begins: no drop ever reaches a widget.  Its minimal platform
// carries a drag through an event loop of its own, fed by the mouse events
// a test sends, as a desktop does; a test of real drags runs itself again
// in a child process on that platform.
#pragma once

#include <QPoint>

class QWidget;

// Whether a drag begun here reaches its drop.
bool PlatformCarriesDrags();

// Runs the current test again, alone, in a child process on the minimal
// platform; what fails there fails here, with the child's output.
void RunCurrentTestWhereDragsAreCarried();

// Presses the left button at `from` in `source`, moves past the drag
// distance and, once the drag has begun, moves over `to` in `target` and
// releases there.  false when no drag began.
bool MouseDrag(QWidget* source, const QPoint& from, QWidget* target, const QPoint& to);
