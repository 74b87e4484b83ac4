// Writes a QTextDocument as rich text (RTF): what the reader beside it keeps
// (paragraphs, line breaks, bold, italic, underline, fonts, sizes, colours,
// alignment, bullets) in the plain 7-bit form every RTF reader knows.
// Characters of Windows-1252 are written as "\'xx", all others as "\uN"
// followed by "?" for readers that do not know "\u".
#pragma once

#include <string>

class QTextDocument;

std::string WriteRtf(const QTextDocument& document);
