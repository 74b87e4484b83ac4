// The collation's shortcut over codes below 128, inline for the callers that
// compare most (index keys): VlnCompareBuf and VlnCompareBufW are this
// compare, and a caller that includes this header gets the same order
// without the calls.  See VlnCollation.h for the rules and the flags.
//
// Codes below 128 carry no state through the rules (no sharp s, no accent
// mark), and equal codes are passed over by them: so while the two sides
// differ only in such codes, a weight per code decides as the rules would.
// The first difference involving a higher code hands the rest to the rules,
// which start there in the very state they would have reached.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/VlnCollation.h"

namespace vln_collation {

// The weight of each code below 128 as the rules give it, which for these
// codes depends on nothing but the code and the case flag: the caret as a
// blank, code 127 above every other such code, letters folded or not.
struct PlainWeights {
  uint8_t folded[128];
  uint8_t cased[128];

  constexpr PlainWeights() : folded(), cased() {
    for (int c = 0; c < 128; ++c) {
      int w = c == '^' ? ' ' : c == 127 ? 255 : c;
      cased[c] = static_cast<uint8_t>(w);
      folded[c] = static_cast<uint8_t>(w >= 'a' && w <= 'z' ? w - 32 : w);
    }
  }
};

inline constexpr PlainWeights kPlainWeights;

// The rules from position `start` on, both sides standing there with no
// state yet; the lengths are fitted already.
int RulesFrom(const unsigned char* a, int32_t m, const unsigned char* b, int32_t n, int flags, int32_t start);
int RulesFrom(const char16_t* a, int32_t m, const char16_t* b, int32_t n, int flags, int32_t start);

// A trailing "*" of the second operand (with the flag) makes the compare a
// prefix test: the first operand is cut to the second's length.
template <typename Unit>
inline void FitLengths(int32_t& m, const Unit* b, int32_t& n, int flags) {
  if (m < 0) m = 0;
  if (n < 0) n = 0;
  if ((flags & kCompareTrailingWildcard) && n > 0 && b[n - 1] == '*') {
    --n;
    if (m > n) m = n;
  }
}

// -1, 0 or 1.  Equal stretches are passed over eight bytes at a time: where
// two words differ, the lowest differing byte of the little-endian words is
// the first differing unit.
template <typename Unit>
inline int Compare(const Unit* a, int32_t m, const Unit* b, int32_t n, int flags) {
  FitLengths(m, b, n, flags);
  const uint8_t* weight = (flags & kCompareCaseSensitive) ? kPlainWeights.cased : kPlainWeights.folded;
  const int32_t common = m < n ? m : n;
  constexpr int32_t kUnitsPerWord = static_cast<int32_t>(sizeof(uint64_t) / sizeof(Unit));
  int32_t i = 0;
  while (i < common) {
    if constexpr (std::endian::native == std::endian::little) {
      if (common - i >= kUnitsPerWord) {
        uint64_t x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x == y) {
          i += kUnitsPerWord;
          continue;
        }
        i += static_cast<int32_t>(std::countr_zero(x ^ y) / (8 * sizeof(Unit)));
      }
    }
    const unsigned ca = a[i], cb = b[i];
    if (ca != cb) {
      if ((ca | cb) >= 128) return RulesFrom(a, m, b, n, flags, i);
      const unsigned wa = weight[ca], wb = weight[cb];
      if (wa != wb) return wa < wb ? -1 : 1;
    }
    ++i;
  }
  return m == n ? 0 : (m > n ? 1 : -1);
}

}  // namespace vln_collation

// VlnCompareStr, inline.
inline int VlnCompareTextInline(std::string_view a, std::string_view b) {
  return vln_collation::Compare(reinterpret_cast<const unsigned char*>(a.data()), static_cast<int32_t>(a.size()),
                                reinterpret_cast<const unsigned char*>(b.data()), static_cast<int32_t>(b.size()), 0);
}
