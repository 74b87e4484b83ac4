// Message boxes and modal dialogs of the desktop program.
//
// Every message box and every modal dialog run goes through the two helpers
// here, so that a test can answer them by an injected answerer instead of a
// timer or a person: the answerer sees the request (or the dialog itself,
// which it may fill with QTest) and returns the answer the user would have
// given.  Without an answerer the box or dialog is shown modally.
//
// The buttons, icons and answers are numbered as the design's message-box
// calls number them, and the buttons carry German captions.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QAbstractButton;
class QDialog;
class QMessageBox;
class QWidget;

enum TQelMessageButtons : int {
  mbOK = 0,
  mbOKCancel = 1,
  mbAbortRetryIgnore = 2,
  mbYesNoCancel = 3,
  mbYesNo = 4,
  mbRetryCancel = 5,
};

enum TQelMessageIcon : int {
  miNone = 0,
  miError = 0x10,
  miQuestion = 0x20,
  miWarning = 0x30,
  miInformation = 0x40,
};

enum TQelMessageAnswer : int {
  idOK = 1,
  idCancel = 2,
  idAbort = 3,
  idRetry = 4,
  idIgnore = 5,
  idYes = 6,
  idNo = 7,
};

struct TQelMessageRequest {
  QString text;
  QString caption;
  TQelMessageButtons buttons = mbOK;
  TQelMessageIcon icon = miNone;
};

using TQelMessageAnswerer = std::function<int(const TQelMessageRequest&)>;
// Works the shown dialog as a person would (keys, clicks); the dialog closes
// itself through its buttons.  A dialog still open when the answerer
// returns is closed as by its window's close button (rejected).
using TQelDialogAnswerer = std::function<void(QDialog&)>;

// Shows a message box (or asks the answerer) and returns the answer
// (idOK ... idNo).  A box closed without a button answers as its cancel
// button (idCancel, or idNo for mbYesNo, idOK for mbOK).
int QelMessageBox(QWidget* parent, const QString& text, const QString& caption,
                  TQelMessageButtons buttons = mbOK, TQelMessageIcon icon = miNone);

// The box with caption "Fehler", error icon and an OK button.
void QelShowError(QWidget* parent, const QString& text);

// Runs a dialog modally (or hands it to the answerer) and returns its result.
int QelExecDialog(QDialog& dialog);

// Installs answerers; an empty function shows real boxes again.  Each
// returns the answerer it replaced.
TQelMessageAnswerer SetQelMessageAnswerer(TQelMessageAnswerer answerer);
TQelDialogAnswerer SetQelDialogAnswerer(TQelDialogAnswerer answerer);

// The box QelMessageBox shows, built but not shown: its buttons carry the
// German captions, the first is the default.  QelMessageBoxAnswer tells the
// answer of the button clicked (null: closed without a button).
std::unique_ptr<QMessageBox> QelCreateMessageBox(QWidget* parent, const TQelMessageRequest& request);
int QelMessageBoxAnswer(const QMessageBox& box, const QAbstractButton* clicked);

// Told when a message box or modal dialog run begins and when it ends
// (also when answered by an answerer): the frame keeps its modal flag by
// them.  Runs nest; each begin has its end.  Returns the hooks replaced.
struct TQelModalHooks {
  std::function<void()> begin;
  std::function<void()> end;
};
TQelModalHooks SetQelModalHooks(TQelModalHooks hooks);

// The German caption of an answer's button ("OK", "Abbrechen", "Ja", ...).
QString QelButtonCaption(int answer);
