/*
 * Turns names into menu captions and back.
 */
#include "app/ui/QelMenuCaption.h"

QString QelMenuCaptionOf(const QString& name) {
  QString caption = name;
  caption.replace(QLatin1Char('&'), QLatin1String("&&"));
  return caption;
}

QString QelNameOfMenuCaption(const QString& caption) {
  QString name;
  name.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) {
      name += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
      name += QLatin1Char('&');
      // Skips the pair's second half, so "&&&B" gives "&B": the pair yields "&", the lone third
      // mark nothing.
      ++i;
    }
  }
  return name;
}
