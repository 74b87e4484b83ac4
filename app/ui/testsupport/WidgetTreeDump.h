// A widget tree as text, one line per widget, indented by depth:
//   QPushButton OKBtn "OK" 8,40 75x23 visible enabled
// (class, object name or "-", text in quotes when the widget has one,
// geometry in its parent (a window: only its size), "hidden" when the widget itself is hidden, else
// "visible", "enabled"/"disabled").
// Qt's own inner widgets (object names beginning "qt_") are left out with
// everything under them, so the dump shows what our code built.
#pragma once

#include <string>

class QWidget;

std::string DumpWidgetTree(const QWidget* root);
