// The length-prefixed strings that table, project and form streams are made
// of.  All counts little-endian.
//
//   LongStr            u32 byte count, bytes
//   ShortLenStr        u16 byte count, bytes (at most 65535)
//   WideStr            i32 character count, UTF-16 units
//   ShortLenWideStr    u16 character count, UTF-16 units
//   FixedWideStr(n)    2 + 2n bytes: u16 count c, c units, n - c zero units
//
// Readers throw EStreamError on a stream that ends inside a string.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/hvStream.h"

void hvWriteLongStr(ThvStream& s, const std::string& v);
void hvWriteShortLenStr(ThvStream& s, const std::string& v);
std::string hvReadShortLenStr(ThvStream& s);
void hvWriteWideStr(ThvStream& s, const std::u16string& v);
std::u16string hvReadWideStr(ThvStream& s);
void hvWriteShortLenWideStr(ThvStream& s, const std::u16string& v);
std::u16string hvReadShortLenWideStr(ThvStream& s);
void hvWriteFixedWideStr(ThvStream& s, const std::u16string& v, int n);
std::u16string hvReadFixedWideStr(ThvStream& s, int n);

// Little-endian integers on streams.
void hvWriteU8(ThvStream& s, uint8_t v);
void hvWriteU16(ThvStream& s, uint16_t v);
void hvWriteI32(ThvStream& s, int32_t v);
void hvWriteI64(ThvStream& s, int64_t v);
uint8_t hvReadU8(ThvStream& s);
uint16_t hvReadU16(ThvStream& s);
int32_t hvReadI32(ThvStream& s);
int64_t hvReadI64(ThvStream& s);
