// Text files of the memo commands; see QelTextFile.h.
#include "app/forms/controls/QelTextFile.h"

#include <QFile>
#include <QStringDecoder>

#include "app/ui/QelAnsiText.h"
#include "foundation/hvCodePage.h"

QString QelTextWithCrLf(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r')) {
      out += QStringLiteral("\r\n");
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    } else if (c == QLatin1Char('\n')) {
      out += QStringLiteral("\r\n");
    } else {
      out += c;
    }
  }
  return out;
}

bool QelReadTextFile(const QString& path, QString& text, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString();
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    error = file.errorString();
    return false;
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = utf8.decode(bytes);
  if (utf8.hasError()) decoded = QString::fromStdU16String(hvAnsiToWide(std::string_view(bytes.constData(), bytes.size())));
  if (decoded.startsWith(QChar(0xFEFF))) decoded.remove(0, 1);
  text = QelTextWithCrLf(decoded);
  // Lines are joined: the break after the last one ends it, not a line of its own.
  if (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
  return true;
}

bool QelWriteFileBytes(const QString& path, const std::string& bytes, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    error = file.errorString();
    return false;
  }
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !file.flush()) {
    error = file.errorString();
    return false;
  }
  file.close();
  if (file.error() != QFileDevice::NoError) {
    error = file.errorString();
    return false;
  }
  return true;
}

bool QelWriteTextFile(const QString& path, const QString& text, QString& error) {
  QString lines = QelTextWithCrLf(text);
  // As a list of lines: a text that ends with a break has no empty line after it.
  if (!lines.isEmpty() && !lines.endsWith(QStringLiteral("\r\n"))) lines += QStringLiteral("\r\n");
  return QelWriteFileBytes(path, QelQStringToAnsi(lines), error);
}
