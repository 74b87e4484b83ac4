/*
 * Shows message boxes and modal dialogs, or hands them to an installed answerer in place of a real
 * modal run. A message request becomes a button set, then a box whose buttons carry their answer
 * numbers as properties, and the clicked button's property is read back as the result. The
 * answerers and the modal hooks are process-wide and are swapped by their setters, which hand back
 * the old value for the caller to restore. Both kinds of run sit between the begin and end hooks,
 * whichever way they are answered.
 */
#include "app/ui/QelMessageBox.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <QVariant>

#include <utility>
#include <vector>

namespace {

TQelMessageAnswerer& MessageAnswerer() {
  static TQelMessageAnswerer answerer;
  return answerer;
}

TQelDialogAnswerer& DialogAnswerer() {
  static TQelDialogAnswerer answerer;
  return answerer;
}

// The answers of a button set, the default first, and the answer that stands
// for closing the box without a button.
struct ButtonSet {
  std::vector<int> answers;
  int escape;
};

// The order of the answers matters: the first becomes the default button, so mbYesNo defaults to
// idYes while its escape is idNo. An unknown value gets the single OK.
ButtonSet ButtonsOf(TQelMessageButtons buttons) {
  switch (buttons) {
    case mbOKCancel:
      return {{idOK, idCancel}, idCancel};
    case mbAbortRetryIgnore:
      return {{idAbort, idRetry, idIgnore}, idCancel};
    case mbYesNoCancel:
      return {{idYes, idNo, idCancel}, idCancel};
    case mbYesNo:
      return {{idYes, idNo}, idNo};
    case mbRetryCancel:
      return {{idRetry, idCancel}, idCancel};
    case mbOK:
    default:
      return {{idOK}, idOK};
  }
}

QMessageBox::Icon IconOf(TQelMessageIcon icon) {
  switch (icon) {
    case miError:
      return QMessageBox::Critical;
    case miQuestion:
      return QMessageBox::Question;
    case miWarning:
      return QMessageBox::Warning;
    case miInformation:
      return QMessageBox::Information;
    case miNone:
    default:
      return QMessageBox::NoIcon;
  }
}

QMessageBox::ButtonRole RoleOf(int answer) {
  switch (answer) {
    case idOK:
    case idYes:
    case idRetry:
      return QMessageBox::AcceptRole;
    case idNo:
      return QMessageBox::NoRole;
    case idCancel:
    case idAbort:
      return QMessageBox::RejectRole;
    default:
      return QMessageBox::ActionRole;
  }
}

}  // namespace

QString QelButtonCaption(int answer) {
  switch (answer) {
    case idOK:
      return QStringLiteral("OK");
    case idCancel:
      return QStringLiteral("Abbrechen");
    case idAbort:
      return QStringLiteral("Abbrechen");
    case idRetry:
      return QStringLiteral("Wiederholen");
    case idIgnore:
      return QStringLiteral("Ignorieren");
    case idYes:
      return QStringLiteral("Ja");
    case idNo:
      return QStringLiteral("Nein");
    default:
      return QString();
  }
}

namespace {
// Buttons added by text and role have no standard button code, so each keeps its answer number as
// a dynamic property, and the box keeps the escape answer.
const char* const kAnswerProperty = "qelAnswer";
const char* const kEscapeProperty = "qelEscape";
}  // namespace

std::unique_ptr<QMessageBox> QelCreateMessageBox(QWidget* parent, const TQelMessageRequest& request) {
  const ButtonSet set = ButtonsOf(request.buttons);
  auto box = std::make_unique<QMessageBox>(IconOf(request.icon), request.caption, request.text,
                                           QMessageBox::NoButton, parent);
  box->setObjectName(QStringLiteral("QelMessageBox"));
  box->setProperty(kEscapeProperty, set.escape);
  for (int answer : set.answers) {
    QPushButton* button = box->addButton(QelButtonCaption(answer), RoleOf(answer));
    button->setProperty(kAnswerProperty, answer);
    if (answer == set.answers.front()) box->setDefaultButton(button);
    if (answer == set.escape) box->setEscapeButton(button);
  }
  return box;
}

// Falls back to the box's escape answer when no button is given or the button carries no answer:
// for an mbYesNo box a null click gives idNo, 7.
int QelMessageBoxAnswer(const QMessageBox& box, const QAbstractButton* clicked) {
  if (clicked) {
    const QVariant answer = clicked->property(kAnswerProperty);
    if (answer.isValid()) return answer.toInt();
  }
  return box.property(kEscapeProperty).toInt();
}

namespace {

TQelModalHooks& ModalHooks() {
  static TQelModalHooks hooks;
  return hooks;
}

// Tells the hooks of a modal run, the end also when the run throws.
class ModalRun {
 public:
  ModalRun() {
    if (ModalHooks().begin) ModalHooks().begin();
  }
  ~ModalRun() {
    if (ModalHooks().end) ModalHooks().end();
  }
  ModalRun(const ModalRun&) = delete;
  ModalRun& operator=(const ModalRun&) = delete;
};

}  // namespace

TQelModalHooks SetQelModalHooks(TQelModalHooks hooks) { return std::exchange(ModalHooks(), std::move(hooks)); }

int QelMessageBox(QWidget* parent, const QString& text, const QString& caption,
                  TQelMessageButtons buttons, TQelMessageIcon icon) {
  // Declared first and so destroyed last: the end hook runs after the box is gone, and also when
  // an answerer returns early or throws.
  const ModalRun modal;
  TQelMessageRequest request{text, caption, buttons, icon};
  // No widget is made on this path, and the answer is returned as given, without a check against
  // the button set.
  if (MessageAnswerer()) return MessageAnswerer()(request);
  std::unique_ptr<QMessageBox> box = QelCreateMessageBox(parent, request);
  box->exec();
  return QelMessageBoxAnswer(*box, box->clickedButton());
}

void QelShowError(QWidget* parent, const QString& text) {
  QelMessageBox(parent, text, QStringLiteral("Fehler"), mbOK, miError);
}

int QelExecDialog(QDialog& dialog) {
  const ModalRun modal;
  if (DialogAnswerer()) {
    // The dialog's show handlers run as they would for a person.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    DialogAnswerer()(dialog);
    // accept() and reject() hide the dialog, so one still visible was left open; rejecting it sets
    // the result that is returned below.
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
  }
  return dialog.exec();
}

TQelMessageAnswerer SetQelMessageAnswerer(TQelMessageAnswerer answerer) {
  return std::exchange(MessageAnswerer(), std::move(answerer));
}

TQelDialogAnswerer SetQelDialogAnswerer(TQelDialogAnswerer answerer) {
  return std::exchange(DialogAnswerer(), std::move(answerer));
}
