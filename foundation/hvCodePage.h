// The one place where text changes its encoding.
//
// Inside the engine 8-bit text is Windows-1252 bytes ("ANSI") and stays a
// std::string; wide text is UTF-16 in a std::u16string.  Source files, and so
// the German messages written in them, are UTF-8.  Every conversion between
// these three goes through the functions here, so that a character outside
// Windows-1252 is replaced the same way everywhere ('?', as the platform's
// best-fit conversion does for unmappable characters).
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
std::string hvWideToAnsi(std::u16string_view wide);

std::u16string hvUtf8ToWide(std::string_view utf8);
std::string hvWideToUtf8(std::u16string_view wide);

std::string hvUtf8ToAnsi(std::string_view utf8);
std::string hvAnsiToUtf8(std::string_view ansi);

// u"..." from a narrow ASCII literal, for tests and fixed names.
std::u16string hvAsciiToWide(std::string_view ascii);
