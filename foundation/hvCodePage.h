// The one place where text changes its encoding.
//
// Inside the engine 8-bit text is Windows-1252 bytes ("ANSI") and stays a
// std::string; wide text is UTF-16 in a std::u16string.  Source files, and so
// the German messages written in them, are UTF-8.  Every conversion between
// these three goes through the functions here, so that a character outside
// Windows-1252 is replaced the same way everywhere ('?', as the platform's
// best-fit conversion does for unmappable characters).  Old table levels and
// dBase files hold code page 850 text, converted to and from Windows-1252 here
// too (the Vln...Oem... functions at the end).
#pragma once

#include <string>
#include <string_view>

// Windows-1252 byte -> UTF-16 unit.  The five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same
// value, so that every byte survives a round trip.
char16_t hvAnsiCharToWide(unsigned char c);
// UTF-16 unit -> Windows-1252 byte, or '?' when it has none.
unsigned char hvWideCharToAnsi(char16_t c);

std::u16string hvAnsiToWide(std::string_view ansi);
// The same into `out`, which keeps its buffer (no allocation when it fits).
void hvAnsiToWide(std::string_view ansi, std::u16string& out);
std::string hvWideToAnsi(std::u16string_view wide);

std::u16string hvUtf8ToWide(std::string_view utf8);
std::string hvWideToUtf8(std::u16string_view wide);

std::string hvUtf8ToAnsi(std::string_view utf8);
std::string hvAnsiToUtf8(std::string_view ansi);

// u"..." from a narrow ASCII literal, for tests and fixed names.
std::u16string hvAsciiToWide(std::string_view ascii);

// Code page 850 ("OEM": the 8-bit text of old table levels and dBase files)
// and Windows-1252 ("ANSI").  Each code goes to the code of the same
// character; a character the other page lacks gets a look-alike stand-in
// (box lines become "+", "-" or a broken bar, typographic quotes plain
// quotes, and so on), so these conversions lose information and do not
// round-trip for such characters.  Code 255 stays 255 both ways.
unsigned char VlnOemToAnsiChar(unsigned char c);
unsigned char VlnAnsiToOemChar(unsigned char c);
// In place.  Short strings and strings are both std::string here; the two
// names are kept because callers hold both kinds.
void VlnOemToAnsiShortStr(std::string& s);
void VlnAnsiToOemShortStr(std::string& s);
void VlnOemToAnsiStr(std::string& s);
void VlnAnsiToOemStr(std::string& s);
// A zero-terminated buffer, in place.
void VlnOemToAnsiPChar(char* s);
// Wide text: only units below 256 are converted, each through the byte table
// as if it were a byte of the other page; all others stay.
void VlnOemToAnsiW(std::u16string& s);
void VlnAnsiToOemW(std::u16string& s);
