// Text line lists: a longer 8-bit text as a chain of lines of at most 255
// characters, each remembering how it ended, so that a text can be split
// (at its own line breaks, or wrapped at a width), handled line by line and
// joined again exactly.  Used by the language, the full-text scanner and the
// dBase memo code; the name "RAMTEXT" (any case) stands for the text buffer.
//
// A list is a pointer to its first line (none: the empty list); the caller
// owns it and frees it with VlnFreeLineList.  Joining writes CR LF for a
// hard line end, one blank for a soft wrap and nothing for line end 2, so
// splitting then joining gives the text back with lone CRs and LFs as CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/VlnRamFile.h"

constexpr int kMaxLineLength = 255;

enum : uint8_t {
  kLineEndHard = 0,  // CR LF
  kLineEndSoft = 1,  // one blank
  kLineEndNone = 2,  // the text goes on directly, or ends
};

struct TTextLine {
  std::string text;  // at most 255 characters
  TTextLine* next = nullptr;
  uint8_t lineEnd = kLineEndNone;
};
using PTextLine = TTextLine*;

PTextLine VlnTextToLineList(std::string_view text);
std::string VlnLineListToStr(PTextLine list);
int32_t VlnLineListTextLength(PTextLine list);
// Copies at most n characters and returns how many: a line's text is cut
// at the remaining room, CR LF is written only when two characters fit.
// No terminator.
int32_t VlnLineListJoin(PTextLine list, char* buffer, int32_t n);
int32_t VlnLineListCount(PTextLine list);
// Line n (1-based), or the empty text.
std::string VlnLineListItem(PTextLine list, int32_t n);
void VlnFreeLineList(PTextLine& list);

// Reads a file (at most 2,000,000 bytes) as lines of at most width
// characters (1 to 255), or the text buffer for "RAMTEXT".  0, or 37 when
// the file cannot be read (the list is then empty).  The list is assigned,
// not appended to: the caller frees an earlier one first.  The mode is
// passed on to VlnRamTextToLineList.
int VlnReadTextFileLines(const std::string& fileName, PTextLine& list, int mode, int width);
// Writes the text to a created file: 0 or the I/O result.  "RAMTEXT" puts
// the text into the text buffer and gives the text status.
int VlnWriteTextFile(const std::string& fileName, std::string_view text);
// The used text of the buffer as lines (Windows-1252): CR (with an LF after
// it) ends a line hard, a lone LF soft, 255 characters close a line with
// line end 2, a character 0 or 26 ends the text.  The mode has no effect.
int VlnRamTextToLineList(PTextLine& list, int mode);
// Clears the buffer, writes the lines (a hard-ended line without its
// trailing blanks), closes the buffer and gives the text status.
int VlnLineListToRamText(PTextLine list);
// The next line of a RAM file, at most width characters: 0 ended by CR (an
// LF after it is consumed) or by the end of the file, 1 wrapped at a blank
// (dropped), 2 cut after width characters when no blank lies within them.
// An LF without a CR before it stays in the line.
int VlnRamReadLine(TRamFile& f, std::string& line, int width);
