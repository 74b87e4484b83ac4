// How the object model and the program runs ask the user: a message box
// with a text, a caption, buttons and an icon, answered with the button
// pressed.  The desktop layer's message helper implements it; tests inject
// an answerer.  Buttons, icons and answers carry the numbers of the
// desktop layer's message boxes (app/ui/QelMessageBox.h); texts are UTF-8.
#pragma once

#include <string>

enum : int {
  kQelButtonsOK = 0,
  kQelButtonsOKCancel = 1,
  kQelButtonsYesNoCancel = 3,
  kQelButtonsYesNo = 4,
};

enum : int {
  kQelIconNone = 0,
  kQelIconError = 0x10,
  kQelIconQuestion = 0x20,
  kQelIconWarning = 0x30,
  kQelIconInformation = 0x40,
};

enum : int { kQelAnswerOK = 1, kQelAnswerCancel = 2, kQelAnswerYes = 6, kQelAnswerNo = 7 };

class TQelMessenger {
 public:
  virtual ~TQelMessenger() = default;
  // The answer (kQelAnswerOK ... kQelAnswerNo).
  virtual int Ask(const std::string& text, const std::string& caption, int buttons, int icon) = 0;

  void ShowError(const std::string& text) { Ask(text, "Fehler", kQelButtonsOK, kQelIconError); }
  void ShowInformation(const std::string& text) { Ask(text, "Information", kQelButtonsOK, kQelIconInformation); }
};
