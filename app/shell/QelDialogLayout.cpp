/*
 * Computes fixed button positions and centres windows within the screen area left free by task
 * bars and the like.
 */
#include "app/shell/QelDialogLayout.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

void PlaceDialogButtons(QWidget*, std::initializer_list<QPushButton*> buttons, int dialogWidth, int top) {
  const int gap = 8;
  // Two buttons in a width of 320 start at 320 - 8 - 2 * 83 + 8 = 154; the second ends at 312.
  int x = dialogWidth - gap - static_cast<int>(buttons.size()) * (kButtonWidth + gap) + gap;
  for (QPushButton* b : buttons) {
    b->setGeometry(x, top, kButtonWidth, kButtonHeight);
    x += kButtonWidth + gap;
  }
}

void CenterOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}
