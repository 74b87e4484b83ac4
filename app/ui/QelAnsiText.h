// Texts between Qt (UTF-16) and the project's files, the engine's names
// and the language, which are Windows-1252.
#pragma once

#include <QString>

#include <string>

QString QelAnsiToQString(const std::string& text);
// A character Windows-1252 cannot hold becomes "?".
std::string QelQStringToAnsi(const QString& text);
