// Menus and tool bars as text, one line per item or button, indented by
// depth:
//   &Suchen [3] group 3
//     Mit &Bedingung... [10522] ActSearchByCondition Ctrl+F
// (caption, tag, group index when set, the bound action's name, then
// "disabled", "checked", "hidden" and the shortcuts where they apply).
#pragma once

#include <string>

class QObject;
class QToolBar;

std::string DumpMenuTree(QObject* root);
//   ActSearchByCondition [10522] 27x27 image 6
//   separator [0] 8x27
std::string DumpToolBar(const QToolBar* bar);
