// Text files of the memo commands: read as UTF-8 when the bytes are valid
// UTF-8, else as Windows-1252; written as Windows-1252 with CR LF after
// every line.  Texts come and go with CR LF between lines.
#pragma once

#include <QString>

#include <string>

// The file's lines joined by CR LF (line ends CR LF, LF or CR alike; no
// break after the last line).  False with the reason in `error`.
bool QelReadTextFile(const QString& path, QString& text, QString& error);
// The text's lines (split at CR LF, LF or CR), each ended by CR LF (a
// final break ends the last line);
// characters outside Windows-1252 become '?'.  False with the reason.
bool QelWriteTextFile(const QString& path, const QString& text, QString& error);
// Writes bytes as they are.  False with the reason.
bool QelWriteFileBytes(const QString& path, const std::string& bytes, QString& error);
// The lines of a text, split at CR LF, LF or CR, joined by CR LF.
QString QelTextWithCrLf(const QString& text);
