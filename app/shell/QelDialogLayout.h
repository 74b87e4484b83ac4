// The shared measures of the shell's small dialogs, which are laid out at
// fixed positions like the forms they were designed as.
#pragma once

#include <initializer_list>

class QPushButton;
class QWidget;

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

// Puts the buttons side by side, right-aligned in a dialog of that width.
void PlaceDialogButtons(QWidget* dialog, std::initializer_list<QPushButton*> buttons, int dialogWidth, int top);

// Centres a window on its screen.
void CenterOnScreen(QWidget* window);
