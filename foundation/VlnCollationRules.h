// The collation's order worked out by its rules alone, code by code from the
// first (see VlnCollation.h for the rules and the flags).  VlnCompareBuf and
// VlnCompareBufW take a shortcut over codes below 128 and must give exactly
// this order for every input: this is the reference they are held to.
#pragma once

#include <cstdint>

int VlnCompareBufByRules(const void* first, int32_t firstLength, const void* second, int32_t secondLength,
                         int flags);
int VlnCompareBufWByRules(const char16_t* first, int32_t firstLength, const char16_t* second,
                          int32_t secondLength, int flags);
