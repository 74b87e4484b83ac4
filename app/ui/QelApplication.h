// The desktop program's application object.
//
// An exception that leaves an event handler must not end the program nor
// cross Qt's event dispatch (which is not exception-safe): the application
// catches it where Qt hands the event over, and reports it through its
// exception handler.  The default handler shows the message in the "Fehler"
// box; the frame installs its own (its application-exception event).
#pragma once

#include <QApplication>

#include <exception>
#include <functional>

class TQelApplication : public QApplication {
  Q_OBJECT

 public:
  using TExceptionHandler = std::function<void(const QString& message)>;

  TQelApplication(int& argc, char** argv);
  ~TQelApplication() override;

  // The running application object, or null.
  static TQelApplication* Instance();

  bool notify(QObject* receiver, QEvent* event) override;

  // Installs the handler for exceptions caught in event handlers; an empty
  // function restores the "Fehler" box.  Returns the one replaced.
  TExceptionHandler SetOnException(TExceptionHandler handler);

  // Reports the exception in flight (call from a catch block) as the event
  // loop would: also for code that runs outside an event handler.
  void HandleCurrentException();

 private:
  TExceptionHandler onException_;
};
