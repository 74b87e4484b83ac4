// Module and job sources on disk: Windows-1252 text with CR LF line ends,
// the form the compiler reads.  In memory a source is its lines as UTF-16,
// one entry per line, so that the editor and these helpers agree on line
// numbers.
//
// Reading takes CR LF, a lone LF and a lone CR as one line end each (the
// compiler's parser does the same); writing joins the lines with CR LF, so
// a file written with CR LF comes back byte for byte, and every byte value
// survives (the five bytes Windows-1252 leaves undefined travel as the C1
// controls of the same value).  The last line has no line end of its own:
// a file that ends with CR LF reads as lines ending in an empty one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VlnCommon.h"

// A character of the text that Windows-1252 cannot hold.  Saving refuses
// it rather than writing "?" in its place; Line and Column are 1-based
// (columns count UTF-16 units, as the editor's status bar does).
class EQelSourceCharacter : public EVlnEngine {
 public:
  EQelSourceCharacter(int32_t line, int32_t column, char16_t character);
  int32_t Line() const { return line_; }
  int32_t Column() const { return column_; }

 private:
  int32_t line_;
  int32_t column_;
};

std::vector<std::u16string> QelDecodeSource(std::string_view bytes);
// Raises EQelSourceCharacter for the first character without a code.
std::string QelEncodeSource(const std::vector<std::u16string>& lines);

// Whole files.  Loading raises EInOutError for a file that cannot be read;
// saving encodes first, so a refused character leaves the file as it was,
// then writes through a temporary file renamed into place.
std::vector<std::u16string> QelLoadSourceFile(const std::string& fileName);
void QelSaveSourceFile(const std::string& fileName, const std::vector<std::u16string>& lines);
