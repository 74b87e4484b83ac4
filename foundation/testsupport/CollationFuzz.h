// One fuzz input for collation and pattern matching, shared by the fuzz
// target and the test that replays its corpus (patterns come from users
// through LIKE and wildcard filters).  Input: flags byte, then text and
// pattern separated by the first zero byte.  Answers false when a result
// breaks the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace collation_fuzz {

inline bool RunOne(const uint8_t* data, size_t size) {
  if (size < 1) return true;
  const int flags = data[0] & 7;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t zero = rest.find('\0');
  const std::string a = rest.substr(0, zero);
  const std::string b = zero == std::string::npos ? std::string() : rest.substr(zero + 1);

  const int r8 = VlnCompareBuf(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), flags);
  if (r8 < -1 || r8 > 1) return false;
  const std::u16string wa = hvAnsiToWide(a), wb = hvAnsiToWide(b);
  const int rw =
      VlnCompareBufW(wa.data(), static_cast<int32_t>(wa.size()), wb.data(), static_cast<int32_t>(wb.size()), flags);
  if (rw < -1 || rw > 1) return false;
  // A text always equals itself.
  if (VlnCompareBuf(a.data(), static_cast<int32_t>(a.size()), a.data(), static_cast<int32_t>(a.size()), flags & 5) != 0)
    return false;

  VlnMatchWildcard(a, b);
  VlnLikeMatchW(wa, wb, flags & 1, u'_', u'%', u'\\');
  return true;
}

}  // namespace collation_fuzz
