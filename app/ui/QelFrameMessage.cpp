/*
 * Carries a number and two parameters to a receiver through Qt's event queue.
 */
#include "app/ui/QelFrameMessage.h"

#include <QCoreApplication>

TQelFrameMessage::TQelFrameMessage(int32_t message, intptr_t wParam, intptr_t lParam)
    : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

QEvent::Type TQelFrameMessage::EventType() {
  // Registered once, on first use; a second registration would give another type.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void QelPostFrameMessage(QObject* receiver, int32_t message, intptr_t wParam, intptr_t lParam) {
  // The queue owns the event and deletes it.
  QCoreApplication::postEvent(receiver, new TQelFrameMessage(message, wParam, lParam));
}
