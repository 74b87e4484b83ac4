/*
 * Turns a left click on a label into a checked request to open its text through QelOpenUrl.
 */
#include "app/ui/QelWebLinkLabel.h"

#include <QMouseEvent>

#include "app/ui/QelUrlOpener.h"

TQelWebLinkLabel::TQelWebLinkLabel(const QString& address, QWidget* parent) : QLabel(address, parent) {
  setCursor(Qt::PointingHandCursor);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  QPalette blue = palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  setPalette(blue);
}

void TQelWebLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A release outside the label does nothing, so dragging off it cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) QelOpenWebLink(text());
}

bool QelOpenWebLink(const QString& text) {
  const QUrl url = QUrl::fromUserInput(text.trimmed());
  // "/etc/passwd" becomes a file address without a host and stops here.
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return false;
  return QelOpenUrl(url);
}
