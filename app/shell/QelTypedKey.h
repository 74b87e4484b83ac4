// A key typed by the user (table and master keys): one 32-bit pattern,
// typed as a number from 0 to 4294967295; an empty text is 0.  Anything
// else (signs, blanks, letters, a larger number) is refused, never cut to
// 32 bits.
#pragma once

#include <cstdint>
#include <string>

bool QelParseTypedKey(const std::string& text, uint32_t& key);
