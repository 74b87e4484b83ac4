/*
 * Wraps Qt's event delivery in a try block and turns whatever escapes a handler into a text for
 * one replaceable report function.
 */
#include "app/ui/QelApplication.h"

#include <utility>

#include "app/ui/QelMessageBox.h"

TQelApplication::TQelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TQelApplication::~TQelApplication() = default;

TQelApplication* TQelApplication::Instance() {
  return qobject_cast<TQelApplication*>(QCoreApplication::instance());
}

bool TQelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleCurrentException();
    // An event whose handler threw counts as not handled.
    return false;
  }
}

TQelApplication::TExceptionHandler TQelApplication::SetOnException(TExceptionHandler handler) {
  return std::exchange(onException_, std::move(handler));
}

void TQelApplication::HandleCurrentException() {
  QString message;
  try {
    // Rethrows the exception being handled to sort it by type; outside a catch block this would
    // end the program.
    throw;
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QStringLiteral("Unbekannter Fehler");
  }
  // The report itself must not throw back into Qt.
  try {
    if (onException_)
      onException_(message);
    else
      QelShowError(activeWindow(), message);
  } catch (...) {
  }
}
