// Collation and pattern matching on arbitrary texts and patterns (patterns
// come from users through LIKE and wildcard filters).  Input: flags byte,
// then text and pattern separated by the first zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int flags = data[0] & 7;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t zero = rest.find('\0');
  std::string a = rest.substr(0, zero);
  std::string b = zero == std::string::npos ? std::string() : rest.substr(zero + 1);

  int r8 = VlnCompareBuf(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), flags);
  if (r8 < -1 || r8 > 1) std::abort();
  std::u16string wa = hvAnsiToWide(a), wb = hvAnsiToWide(b);
  int rw = VlnCompareBufW(wa.data(), static_cast<int32_t>(wa.size()), wb.data(), static_cast<int32_t>(wb.size()), flags);
  if (rw < -1 || rw > 1) std::abort();
  // A text always equals itself.
  if (VlnCompareBuf(a.data(), static_cast<int32_t>(a.size()), a.data(), static_cast<int32_t>(a.size()), flags & 5) != 0)
    std::abort();

  VlnMatchWildcard(a, b);
  VlnLikeMatchW(wa, wb, flags & 1, u'_', u'%', u'\\');
  return 0;
}
