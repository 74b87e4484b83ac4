// Small helpers every layer uses: paths, hexadecimal and float texts, the
// tick counter, random names and zero-terminated wide buffers.
//
// Paths: "/" is the delimiter; "\" is accepted as one too, because the
// stored names of this system were written with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/hvMemory.h"
#include "foundation/hvObject.h"

void VlnNullGuid(TGuidBytes& guid);

bool hvIsPathDelimiter(char c);
// The file name without directory and extension.
std::string hvExtractFileBaseName(const std::string& path);
// True when the path begins with a delimiter.
bool hvIsAbsolutePath(const std::string& path);
// base + path, taking one leading "./" and every leading "../" off the path
// (each "../" drops the last directory of the base).  An empty path gives the
// base with a trailing delimiter; an absolute path is returned as it is.
std::string hvExpandRelativePath(const std::string& base, const std::string& path);
bool hvDirectoryExists(const std::string& path);
// Creates the directory and its missing parents; true when it exists after.
bool hvForceDirectories(const std::string& path);

// The text read as hexadecimal; digits 0-9, a-f and A-F carry their value,
// any other character counts as 0.
int64_t hvHexToInt(const std::string& text);
// Last 1-based position of c in s, 0 when absent.
int hvLastCharPos(char c, const std::string& s);
// n + random(m - n + 1) random letters a-z.
std::u16string hvRandomLowerStr(int n, int m);

// [sign] digits [. digits] [e [sign] digits] with at least one mantissa
// digit ("1." and ".5" count); nothing else, not even blanks.
bool hvTryStrToFloat(std::string_view text, double& value);
// Decimal text with "." as separator (blanks around it allowed, exponent
// allowed); anything else raises EConvertError
// "<text> is not a valid floating point number".
double hvStrToFloatStrict(const std::string& text);
// Up to 15 decimals, at most 17 significant characters, trailing zeros and a
// final "." removed: 0.1 -> "0.1", 3 -> "3".
std::string hvFloatToShortStr(double x);

char16_t hvUpCaseWideChar(char16_t c);

// The system's millisecond tick counter (wraps like a 32-bit counter).
uint32_t hvGetTickCount();
// The same counter from the system's coarse clock, for stamps taken very
// often: a fraction of the cost, within the clock's resolution (a few
// milliseconds) of hvGetTickCount, rounded up so as not to lie behind it
// while the system's ticks come on time.
uint32_t hvGetCoarseTickCount();
void hvSleep(uint32_t ms);

// Zero-terminated UTF-16 buffers.
size_t hvWStrLen(const char16_t* s);
char16_t* hvWStrEnd(char16_t* s);
char16_t* hvWStrCopy(char16_t* dest, const char16_t* src);
char16_t* hvWStrLCopy(char16_t* dest, const char16_t* src, size_t maxLen);
std::u16string hvPWideToWideStr(const char16_t* s);
// At most maxLen characters of s and a terminator into dest.
char16_t* hvStrPLCopyW(char16_t* dest, const std::u16string& s, size_t maxLen);
// At most maxLen characters, each cut to its low byte.
std::string hvPWideToShortStr(const char16_t* s, size_t maxLen = 255);
