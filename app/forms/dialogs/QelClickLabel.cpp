/*
 * Emits clicked() on releasing the left button only while the pointer is still inside the label.
 */
#include "app/forms/dialogs/QelClickLabel.h"

#include <QMouseEvent>

void TQelClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
