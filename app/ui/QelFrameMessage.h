// Private messages of the main frame, posted rather than sent: the receiver
// handles them when the event loop comes round to them, after everything
// already queued, in the order they were posted.  The numbers are the
// design's (the first private message number plus 1 to 4).
#pragma once

#include <QEvent>

#include <cstdint>

enum : int32_t {
  WM_USER = 0x0400,
  QEL_WM_STARTUP = WM_USER + 1,
  QEL_WM_CLOSE_ALL_CHILDREN = WM_USER + 2,
  QEL_WM_CLOSE_CHILD_FORM = WM_USER + 3,
  QEL_WM_FOCUS_SOURCE_EDITOR = WM_USER + 4,
};

class TQelFrameMessage : public QEvent {
 public:
  TQelFrameMessage(int32_t message, intptr_t wParam, intptr_t lParam);

  // The event type every frame message carries.
  static QEvent::Type EventType();

  int32_t Message() const { return message_; }
  intptr_t WParam() const { return wParam_; }
  intptr_t LParam() const { return lParam_; }

 private:
  int32_t message_;
  intptr_t wParam_;
  intptr_t lParam_;
};

// Queues the message for the receiver; it is handled in the receiver's
// event() when the event loop reaches it.  A receiver destroyed before that
// never gets it.
void QelPostFrameMessage(QObject* receiver, int32_t message, intptr_t wParam = 0, intptr_t lParam = 0);
