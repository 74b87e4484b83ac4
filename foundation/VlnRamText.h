// The text buffer "RAMTEXT": one process-wide wide-character text that
// programs write to, read from, load from and save to a file, exchange with
// the clipboard and send to standard output.  The language reaches it as
// file number 255 under the reserved name "RAMTEXT"; the text-line functions
// accept that name too.
//
// The text may be longer than the used length: the rest is reserved room,
// grown by 255 characters beyond the need.  The read position is 1-based.
// A read at the end sets the text status to 2, which the language raises as
// the engine error of that number with the name "RAMTEXT".  Buffer and
// status are unguarded: the language runs on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kRamTextName[] = "RAMTEXT";

struct TRamText {
  std::u16string text;
  uint8_t state = 1;  // 0 open for reading, 1 open for writing, 2 closed
  int32_t usedLength = 0;
  int32_t readPosition = 1;
};

// The clipboard, supplied by the desktop program (Unicode text only).
class IClipboard {
 public:
  virtual ~IClipboard() = default;
  virtual bool HasUnicodeText() = 0;
  virtual std::u16string GetUnicodeText() = 0;
  // False when the clipboard does not take the text.
  virtual bool SetUnicodeText(const std::u16string& text) = 0;
};

// Registers the clipboard the buffer exchanges text with (not owned; none
// unregisters).  Without one, both clipboard operations do nothing.
void SetRamTextClipboard(IClipboard* clipboard);

TRamText& VlnRamText();
int16_t& VlnRamTextStatus();
// True for "RAMTEXT" in any case.
bool IsRamTextName(std::string_view name);

// State 1 (writing), empty, read position 1, status 0.
void VlnRamTextClear();
// State 0 (reading), read position 1, status 0.
void VlnRamTextRewind();
// State 2.
void VlnRamTextMarkFilled();
int32_t VlnRamTextLength();
// Appends at the used length (nothing for an empty text).
void VlnRamTextWrite(std::u16string_view text);
// The text, then CR LF while the status is 0.
void VlnRamTextWriteLn(std::u16string_view text);
// The next min(n, remaining) characters; at the end: status 2, nothing read.
void VlnRamTextRead(std::u16string& text, int32_t n);
// The characters up to a CR LF (skipped, result 0), n characters or the end
// (result 2).  At the end: status 2, result 2.  A lone CR stays in the line.
int VlnRamTextReadLn(std::u16string& text, int32_t n);
bool VlnRamTextEof();
// Loads a Windows-1252 file (opened for reading and writing): 0 or the I/O
// result; on failure the buffer stays as it was.
int VlnRamTextLoad(const std::string& fileName);
// "CON" (any case) writes the used text to standard output as UTF-8; any
// other name is created and gets the used text in Windows-1252 (the buffer
// is rewound first).  0 or the I/O result.
int VlnRamTextSave(const std::string& fileName);
// Replaces the first occurrence of oldText (mode 1: by newText HTML-encoded):
// 0, or 1 when oldText does not occur (an empty one never does).
int VlnRamTextReplace(std::u16string_view oldText, std::u16string_view newText, int mode);
void VlnRamTextToClipboard();
// When the clipboard holds Unicode text the buffer becomes it: read
// position 1, state 2.
void VlnRamTextFromClipboard();

// The table of texts with two counters that the language keeps beside the
// buffer; its count is the vector's size.
struct TRamTextEntry {
  std::u16string text;
  int32_t counter1 = 0;
  int32_t counter2 = 0;
};
std::vector<TRamTextEntry>& VlnTextEntries();
void VlnClearTextEntries();
