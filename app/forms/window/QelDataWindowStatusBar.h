// The data window's status bar "DataWndStatusBar": the five panels of
// QelStatusBarTexts, the hint of the panel under the mouse, and the hint of
// the menu entry or tool button under the mouse while the window's menus
// and bars are in use.  The bar starts hidden and without a parent: the
// frame docks it while the window is active.
#pragma once

#include <QStatusBar>

#include <array>

#include "app/forms/window/QelDataWindowStatus.h"

class QLabel;
class QAction;

class TQelDataWindowStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit TQelDataWindowStatusBar(QWidget* parent);

  void SetTexts(const TQelStatusTexts& texts);
  QLabel* Panel(int n) const { return panels_[static_cast<size_t>(n)]; }
  // Shows the hints of the menus and tool buttons under root (a menu bar,
  // a tool bar or a pop-up menu) while the mouse is over them.  Calling it
  // again for the same root adds nothing twice.
  void FollowHints(QWidget* root);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowHint(QAction* action);
  std::array<QLabel*, 5> panels_{};
};
