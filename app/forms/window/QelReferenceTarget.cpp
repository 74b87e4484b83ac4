/*
 * Turns a reference's target text into the address to open: web and mail addresses pass as parsed,
 * while file addresses and plain paths first go through a check of the file they name.
 */
#include "app/forms/window/QelReferenceTarget.h"

#include <QFileInfo>

#include "app/ui/QelAnsiText.h"

QUrl QelReferenceUrl(const std::string& target, std::string& refusal) {
  const QString text = QelAnsiToQString(target).trimmed();
  refusal.clear();
  QUrl url;
  const QUrl parsed(text, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
    return parsed;
  }
  if (scheme == QLatin1String("file")) {
    url = parsed;
  } else if (scheme.size() > 1) {
    refusal = "Die Adresse " + text.toStdString() + " kann nicht geöffnet werden";
    return QUrl();
  } else {
    // A one-letter scheme is a drive, so C:\a.txt comes here as a path, like text without a
    // scheme.
    url = QUrl::fromLocalFile(text);
  }
  const QFileInfo file(url.toLocalFile());
  if (file.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0 ||
      (file.isFile() && file.isExecutable())) {
    refusal = "Die Datei " + file.fileName().toStdString() + " ist ein Programm und wird nicht geöffnet";
    return QUrl();
  }
  return url;
}
