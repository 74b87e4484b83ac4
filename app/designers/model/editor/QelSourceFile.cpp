/*
 * Converts sources between Windows-1252 bytes and UTF-16 lines. Loading reads a whole file and
 * passes it to the decoder; saving runs the encoder over all lines and passes the finished bytes
 * to the file writer. The exception built here carries the position both as numbers and inside its
 * German message. No state is kept between calls, and the line-end style of a loaded file is not
 * remembered.
 */
#include "app/designers/model/editor/QelSourceFile.h"

#include "app/shell/model/QelFileBytes.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

#include <cstdio>

namespace {

// "Die Zeichenfolge \"%s\" ist hier nicht erlaubt"
constexpr int kCharacterNotAllowed = 45;

std::string DescribeCharacter(int32_t line, int32_t column, char16_t character) {
  // Error 45 names the text that is not allowed; the position tells the
  // designer where to look, since the character itself may not show.
  char position[64];
  std::snprintf(position, sizeof position, " (Zeile %d, Spalte %d)", line, column);
  std::u16string shown(1, character);
  return VlnErrorText(kCharacterNotAllowed, hvWideToAnsi(shown)) + hvUtf8ToAnsi(position);
}

}  // namespace

EQelSourceCharacter::EQelSourceCharacter(int32_t line, int32_t column, char16_t character)
    : EVlnEngine(kCharacterNotAllowed, DescribeCharacter(line, column, character)), line_(line), column_(column) {}

std::vector<std::u16string> QelDecodeSource(std::string_view bytes) {
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' || c == '\n') {
      // Skipping the LF here makes CR LF count once: "a\r\nb" gives two lines, while "a\n\rb"
      // gives three.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    lines.back().push_back(hvAnsiCharToWide(c));
  }
  return lines;
}

std::string QelEncodeSource(const std::vector<std::u16string>& lines) {
  std::string bytes;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) bytes += "\r\n";
    const std::u16string& line = lines[n];
    for (size_t i = 0; i < line.size(); ++i) {
      char16_t c = line[i];
      unsigned char b = hvWideCharToAnsi(c);
      // A '?' that did not come from a '?' marks a character the conversion could not map; n and i
      // are 0-based, hence the + 1.
      if (b == '?' && c != u'?')
        throw EQelSourceCharacter(static_cast<int32_t>(n + 1), static_cast<int32_t>(i + 1), c);
      bytes.push_back(static_cast<char>(b));
    }
  }
  return bytes;
}

std::vector<std::u16string> QelLoadSourceFile(const std::string& fileName) {
  return QelDecodeSource(QelReadWholeFile(fileName));
}

void QelSaveSourceFile(const std::string& fileName, const std::vector<std::u16string>& lines) {
  QelSaveWholeFile(fileName, QelEncodeSource(lines));
}
