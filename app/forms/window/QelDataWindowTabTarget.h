// The tab target: a program's one-time override of where Tab, Shift+Tab
// and Enter move to from a field of a data window.  Positions and pages
// are 1-based; 0 is not set.
#pragma once

#include <cstdint>

class QWidget;
class TQelDataWindow;

struct TQelTabTarget {
  int32_t Forward = 0;
  int32_t Backward = 0;
  int32_t PageForward = 0;
  int32_t PageBackward = 0;

  bool IsSet() const { return Forward != 0 || Backward != 0 || PageForward != 0 || PageBackward != 0; }
  void Clear() { *this = TQelTabTarget(); }
};

// The key a field was left by.
constexpr int32_t kQelNavigateTab = 1;
constexpr int32_t kQelNavigateBackTab = 2;
constexpr int32_t kQelNavigateEnter = 3;

// The control the noted navigation key leads to from the control left, or
// none; the noted key is 0 afterwards whenever one was noted and the target
// set.  Shows the target page first when the control sits on a page control.
QWidget* QelGetTabTargetControl(TQelDataWindow& window, QWidget* control);
