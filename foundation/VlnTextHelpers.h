// Small text routines the engine layers share: HTML entities, texts quoted as
// literals of the programming language, padding, trimming and replacing,
// searching and counting, counted wide strings in caller buffers and heap
// short strings.
//
// 8-bit text is Windows-1252 in a std::string; a "short string" is one of at
// most 255 characters (the callers' stored limit).  Wide text is UTF-16.
// Positions are 1-based; 0 means "not found".  The code page 850 conversions
// live with the other encodings in hvCodePage.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---- HTML ----

// "&name;" for the characters of the HTML entity table, "&#code;" for other
// characters of 128 and above, the character itself below 128.
std::string VlnHtmlEntityName(unsigned char c);
// Units above 255 stand for themselves.
std::u16string VlnHtmlEntityNameW(char16_t c);
// Every character that is not in `allowed` becomes its entity name.
std::u16string VlnHtmlEncodeW(std::u16string_view text, std::u16string_view allowed);
// The same through the wide form.
std::string VlnHtmlEncodeStr(std::string_view text, std::string_view allowed);

// ---- language literals ----

// The text as a string literal of the programming language, where both the
// single and the double quote delimit strings and "+" joins them: "''" for
// the empty text; otherwise pieces cut before each quote character that
// differs from the quote met last, each in the quote it does not hold.
std::u16string VlnQuoteLiteralW(std::u16string_view text);

// ---- padding, trimming, replacing ----

// Longer texts are cut to their first n characters; shorter ones padded.
std::string VlnPadRight(std::string_view text, int n, char pad);
std::u16string VlnPadRightW(std::u16string_view text, int n, char16_t pad);
std::string VlnPadLeft(std::string_view text, int n, char pad);
std::u16string VlnPadLeftW(std::u16string_view text, int n, char16_t pad);
// Drops characters from the end until at most n printable ones (code above
// 31) remain.
void VlnCutToPrintableCount(std::string& s, int n);
// Pad to n printable characters; the result stays within 255 characters.
std::string VlnPadRightShort(std::string_view s, int n, char pad);
std::string VlnPadLeftShort(std::string_view s, int n, char pad);

std::string VlnTrimLeftCharShort(std::string_view s, char c);
std::u16string VlnTrimLeftCharW(std::u16string_view s, char16_t c);
std::string VlnTrimRightCharShort(std::string_view s, char c);
std::string VlnTrimRightChar(std::string_view s, char c);
std::u16string VlnTrimRightCharW(std::u16string_view s, char16_t c);

std::string VlnReplaceCharShort(std::string_view s, char from, char to);
std::string VlnReplaceChar(std::string_view s, char from, char to);
std::u16string VlnReplaceCharW(std::u16string_view s, char16_t from, char16_t to);
// Left to right, without overlap, case-sensitive; an empty find changes
// nothing.
std::u16string VlnReplaceAllW(std::u16string_view text, std::u16string_view find,
                              std::u16string_view replacement);

// "a^b" (first caret) becomes "b^a"; a text without caret stays.
std::string VlnSwapAtCaretShort(std::string_view s, int maxLength);
std::string VlnSwapAtCaret(std::string_view s);
std::u16string VlnSwapAtCaretW(std::u16string_view s);
// In place on a counted wide string (see below).
void VlnSwapAtCaretCounted(uint8_t* counted);

// Ä ä -> "AE", Ö ö -> "OE", Ü ü -> "UE", ß -> "SS", "-" -> nothing, any other
// character itself.
std::string VlnExpandUmlautChar(unsigned char c);
// The expansions joined, cut to 10 characters (dBase field names).
std::string VlnExpandUmlauts(std::string_view text);

// ---- searching and counting ----

// The next occurrence at or after start, or 0.
int VlnCharPosFrom(char c, std::string_view text, int start);
int VlnWideCharPos(char16_t c, std::u16string_view text, int start);
// As above, but length + 1 when there is none.
int VlnCharPosOrEnd(char c, std::string_view text, int start);
int VlnCharPosFromW(char16_t c, std::u16string_view text, int start);
// Substring search from offset; 0 when absent, when sub is empty or when
// offset lies outside 1..length.
int VlnPosEx(std::string_view sub, std::string_view text, int offset = 1);
int VlnPosEx(std::u16string_view sub, std::u16string_view text, int offset = 1);
int VlnDotPos(std::string_view text, int start);
int VlnCountChar(char c, std::string_view text);
int VlnCountPrintable(std::string_view text);
int VlnCountPrintableW(std::u16string_view text);
// Looks at the first 20 characters of the list only.
bool VlnCharInShortList(char c, std::string_view list);

// ---- counted wide strings ----
//
// At the address an unsigned 16-bit little-endian count n, then n UTF-16
// units, little-endian, in a caller's buffer of fixed capacity (record
// buffers, texts handed to the engine).  The caller makes the buffer large
// enough for the maximum it passes: 2 + 2 * maximum bytes.

uint16_t VlnCountedLength(const uint8_t* counted);
void VlnCopyCounted(uint8_t* target, const uint8_t* source);
std::u16string VlnShortWideToStr(const uint8_t* counted);
// Count: the smallest of the length, the maximum and 65535.
void VlnStrToShortWide(std::u16string_view s, int maximum, uint8_t* target);
void VlnCountedCopyMax(uint8_t* target, const uint8_t* source, int maximum);
void VlnPWideToCounted(const char16_t* source, int maximum, uint8_t* target);
// Into a buffer of maximum + 1 units (the terminator).
void VlnCountedToPWide(const uint8_t* source, char16_t* target, int maximum);
int VlnCountedCharPos(char16_t c, const uint8_t* counted);

// ---- heap short strings ----
//
// A block holding a length byte and that many characters, owned by whoever
// holds the pointer and freed with VlnFreeShortStr.

uint8_t* VlnNewShortStr(std::string_view s);
// Characters from..to (1-based, to cut to the length); empty when to < from.
uint8_t* VlnNewShortSubStr(std::string_view text, int from, int to);
// The text of a heap short string (empty for none).
std::string ShortStrText(const uint8_t* block);
void VlnFreeShortStr(uint8_t*& block);
void* VlnGetMem(size_t size);
void FreeMemBlock(void* p);

// Frees when set and clears the pointer.
template <typename T>
void VlnFreeBuffer(T*& p) {
  if (p) FreeMemBlock(p);
  p = nullptr;
}
