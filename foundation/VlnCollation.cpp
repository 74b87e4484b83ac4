#include "foundation/VlnCollation.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "foundation/VlnCollationRules.h"
#include "foundation/VlnCollationShortcut.h"
#include "foundation/hvCodePage.h"

namespace {

// The letter each code 128..255 sorts as (Windows-1252).
struct BaseLetterTable {
  unsigned char base[256];

  BaseLetterTable() {
    for (int c = 0; c < 256; ++c) base[c] = static_cast<unsigned char>(c);
    auto range = [this](int from, int to, char letter) {
      for (int c = from; c <= to; ++c) base[c] = static_cast<unsigned char>(letter);
    };
    range(138, 138, 'S');
    range(154, 154, 's');
    range(140, 140, 'O');
    range(156, 156, 'o');
    range(159, 159, 'Y');
    range(192, 198, 'A');
    range(199, 199, 'C');
    range(200, 203, 'E');
    range(204, 207, 'I');
    range(208, 208, 'D');
    range(209, 209, 'N');
    range(210, 214, 'O');
    range(216, 216, 'O');
    range(217, 220, 'U');
    range(221, 221, 'Y');
    range(223, 223, 's');
    range(224, 230, 'a');
    range(231, 231, 'c');
    range(232, 235, 'e');
    range(236, 239, 'i');
    range(240, 240, 'd');
    range(241, 241, 'n');
    range(242, 246, 'o');
    range(248, 248, 'o');
    range(249, 252, 'u');
    range(253, 253, 'y');
    range(255, 255, 'y');
  }
};

const BaseLetterTable& BaseLetters() {
  static const BaseLetterTable table;
  return table;
}

constexpr unsigned kCaret = 94;
constexpr unsigned kSharpS = 223;
constexpr int kUnset = INT_MAX;  // an unset mark is larger than every position

// One side of the compare: its position, its sharp-s state and the position
// of its first accented (mapped high) character.
struct Side {
  int pos = 0;
  bool inSharpS = false;
  int mark = kUnset;
};

// Maps one character of one side.  After the sharp s has been read as its
// first "s" the position steps back, so the loop's advance reads it again as
// the second one.  Code 127 becomes `top`, which sorts after everything.
template <typename Unit>
unsigned MapChar(Unit ch, Side& side, int flags, unsigned top) {
  unsigned c = ch;
  if (c == kCaret) {
    c = ' ';
  } else if (c == kSharpS && !(flags & kCompareSharpSAsOneLetter)) {
    c = 's';
    if (!side.inSharpS) {
      side.inSharpS = true;
      --side.pos;
    } else {
      side.inSharpS = false;
    }
  } else if (c == 127) {
    c = top;
  } else if (c >= 128 && c <= 255) {
    c = BaseLetters().base[c];
    if (side.mark == kUnset) side.mark = side.pos;
  }
  if (!(flags & kCompareCaseSensitive) && c >= 'a' && c <= 'z') c -= 32;
  return c;
}

// The rules from position `start` on, where both sides stand with no state
// yet: no sharp s half read, no accent seen.
template <typename Unit>
int CompareByRulesFrom(const Unit* a, int32_t m, const Unit* b, int32_t n, int flags, unsigned top,
                       int32_t start) {
  Side sa, sb;
  sa.pos = sb.pos = start;
  while (sa.pos < m && sb.pos < n) {
    Unit ca = a[sa.pos];
    Unit cb = b[sb.pos];
    if (ca != cb) {
      unsigned ma = MapChar(ca, sa, flags, top);
      unsigned mb = MapChar(cb, sb, flags, top);
      if (sa.mark == sb.mark) sa.mark = sb.mark = kUnset;
      if (ma != mb) return ma < mb ? -1 : 1;
    }
    ++sa.pos;
    ++sb.pos;
  }
  if (sa.pos < m) return 1;
  if (sb.pos < n) return -1;
  // The earlier accent makes its side the greater.
  if (sa.mark < sb.mark) return 1;
  if (sb.mark < sa.mark) return -1;
  return 0;
}

template <typename Unit>
int CompareByRules(const Unit* a, int32_t m, const Unit* b, int32_t n, int flags, unsigned top) {
  vln_collation::FitLengths(m, b, n, flags);
  return CompareByRulesFrom(a, m, b, n, flags, top, 0);
}

// The matcher of VlnLikeMatchW.  Its rules are those of a backtracking
// matcher: a many-character wildcard that is not the pattern's last
// character tries the rest of the pattern at every text position from the
// current one up to the last character, and a used-up text matches only a
// used-up pattern or a lone final wildcard.  Instead of backtracking, which
// takes exponential time and unbounded stack on hostile patterns, the answer
// "the rest after this wildcard matches somewhere from text position k on"
// is computed for every k, wildcard by wildcard from the last one, which
// keeps the work at text length times pattern length.
class LikeMatcher {
 public:
  LikeMatcher(std::u16string_view text, std::u16string_view pattern, bool caseSensitive, char16_t one,
              char16_t many, char16_t escape)
      : t_(text), caseSensitive_(caseSensitive) {
    for (size_t i = 0; i < pattern.size(); ++i) {
      char16_t c = pattern[i];
      if (escape != 0 && c == escape && i + 1 < pattern.size())
        tokens_.push_back({kLiteral, pattern[++i]});
      else if (many != 0 && c == many)
        tokens_.push_back({kMany, c});
      else if (one != 0 && c == one)
        tokens_.push_back({kOne, c});
      else
        tokens_.push_back({kLiteral, c});  // a trailing escape character stands for itself
    }
    CollapseWildcardRuns();
  }

  bool Run() {
    const size_t n = t_.size(), count = tokens_.size();
    std::vector<uint8_t> next;  // the answers of the nearest wildcard after the one at hand
    for (size_t s = count; s-- > 0;) {
      if (tokens_[s].kind != kMany || s + 1 == count) continue;
      std::vector<uint8_t> here(n + 1, 0);
      bool any = false;
      for (size_t k = n; k-- > 0;) {
        any = any || Segment(k, s + 1, next);
        here[k] = any;
      }
      next.swap(here);
    }
    return Segment(0, 0, next);
  }

 private:
  enum Kind : uint8_t { kLiteral, kOne, kMany };
  struct Token {
    Kind kind;
    char16_t ch;
  };

  // Consecutive wildcards before another pattern character act as one.  At
  // the pattern's end two or more act alike (they need at least one more
  // text character), so two are kept there.
  void CollapseWildcardRuns() {
    std::vector<Token> out;
    size_t i = 0;
    while (i < tokens_.size()) {
      if (tokens_[i].kind != kMany) {
        out.push_back(tokens_[i++]);
        continue;
      }
      size_t j = i;
      while (j < tokens_.size() && tokens_[j].kind == kMany) ++j;
      size_t keep = j == tokens_.size() ? std::min<size_t>(j - i, 2) : 1;
      out.insert(out.end(), keep, tokens_[i]);
      i = j;
    }
    tokens_.swap(out);
  }

  // Matches from text position ti and token tok up to the next wildcard,
  // whose answers `next` holds.
  bool Segment(size_t ti, size_t tok, const std::vector<uint8_t>& next) const {
    const size_t n = t_.size(), count = tokens_.size();
    for (;;) {
      if (ti == n) return tok == count || (tok + 1 == count && tokens_[tok].kind == kMany);
      if (tok == count) return false;
      const Token& t = tokens_[tok];
      if (t.kind == kMany) return tok + 1 == count || next[ti] != 0;
      if (t.kind == kLiteral && !Same(t_[ti], t.ch)) return false;
      ++ti;
      ++tok;
    }
  }

  bool Same(char16_t a, char16_t b) const {
    return caseSensitive_ ? a == b : VlnUpCaseCharW(a) == VlnUpCaseCharW(b);
  }

  std::u16string_view t_;
  bool caseSensitive_;
  std::vector<Token> tokens_;
};

}  // namespace

int vln_collation::RulesFrom(const unsigned char* a, int32_t m, const unsigned char* b, int32_t n, int flags,
                             int32_t start) {
  return CompareByRulesFrom(a, m, b, n, flags, 255, start);
}

int vln_collation::RulesFrom(const char16_t* a, int32_t m, const char16_t* b, int32_t n, int flags, int32_t start) {
  return CompareByRulesFrom(a, m, b, n, flags, 65535, start);
}

int VlnCompareBuf(const void* first, int32_t firstLength, const void* second, int32_t secondLength, int flags) {
  return vln_collation::Compare(static_cast<const unsigned char*>(first), firstLength,
                                static_cast<const unsigned char*>(second), secondLength, flags);
}

int VlnCompareBufW(const char16_t* first, int32_t firstLength, const char16_t* second, int32_t secondLength,
                   int flags) {
  return vln_collation::Compare(first, firstLength, second, secondLength, flags);
}

int VlnCompareBufByRules(const void* first, int32_t firstLength, const void* second, int32_t secondLength,
                         int flags) {
  return CompareByRules(static_cast<const unsigned char*>(first), firstLength,
                        static_cast<const unsigned char*>(second), secondLength, flags, 255);
}

int VlnCompareBufWByRules(const char16_t* first, int32_t firstLength, const char16_t* second,
                          int32_t secondLength, int flags) {
  return CompareByRules(first, firstLength, second, secondLength, flags, 65535);
}

int VlnCompareShortStr(std::string_view a, std::string_view b) {
  return VlnCompareBuf(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), 0);
}

int VlnCompareStr(std::string_view a, std::string_view b) { return VlnCompareShortStr(a, b); }

int VlnCompareWStr(std::u16string_view a, std::u16string_view b) {
  return VlnCompareBufW(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), 0);
}

int VlnCompareShortStrCase(std::string_view a, std::string_view b) {
  return VlnCompareBuf(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                       kCompareCaseSensitive);
}

int VlnCompareOemShortStr(std::string_view a, std::string_view b) {
  std::string ansiA(a), ansiB(b);
  VlnOemToAnsiShortStr(ansiA);
  VlnOemToAnsiShortStr(ansiB);
  return VlnCompareShortStr(ansiA, ansiB);
}

int VlnCompareGuid(const TGuidBytes& a, const TGuidBytes& b) {
  auto cmp = [](uint32_t x, uint32_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  auto le = [](const TGuidBytes& g, int off, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | g[off + i];
    return v;
  };
  if (int r = cmp(le(a, 0, 4), le(b, 0, 4))) return r;
  if (int r = cmp(le(a, 4, 2), le(b, 4, 2))) return r;
  if (int r = cmp(le(a, 6, 2), le(b, 6, 2))) return r;
  if (int r = cmp(le(a, 8, 2), le(b, 8, 2))) return r;
  for (int i = 15; i >= 10; --i)
    if (int r = cmp(a[i], b[i])) return r;
  return 0;
}

unsigned char VlnUpCaseChar(unsigned char c) {
  if ((c >= 97 && c <= 122) || (c >= 224 && c <= 246) || (c >= 248 && c <= 254)) return c - 32;
  if (c == 255) return 159;
  return c;
}

char16_t VlnUpCaseCharW(char16_t c) {
  if (c == 0xFF) return 0x0178;  // Windows-1252 159 is U+0178 in UTF-16
  if (c > 255) return c;
  return VlnUpCaseChar(static_cast<unsigned char>(c));
}

unsigned char VlnLowerCaseChar(unsigned char c) {
  if ((c >= 65 && c <= 90) || (c >= 192 && c <= 214) || (c >= 216 && c <= 222)) return c + 32;
  if (c == 159) return 255;
  return c;
}

namespace {

char16_t LowerCaseCharW(char16_t c) {
  if (c == 0x0178) return 0xFF;
  if (c > 255 || c == 159) return c;  // unit 159 is a control character, not Ÿ
  return VlnLowerCaseChar(static_cast<unsigned char>(c));
}

}  // namespace

std::string VlnUpperCaseShort(std::string_view s) { return VlnUpperCaseStr(s); }

std::string VlnUpperCaseStr(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(VlnUpCaseChar(static_cast<unsigned char>(c)));
  return out;
}

std::u16string VlnUpperCaseW(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = VlnUpCaseCharW(c);
  return out;
}

std::u16string VlnLowerCaseW(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = LowerCaseCharW(c);
  return out;
}

bool VlnIsLetter(unsigned char c) {
  unsigned char u = VlnUpCaseChar(c);
  return (u >= 'A' && u <= 'Z') || u == 196 || u == 214 || u == 220 || u == 223;
}

bool VlnIsLetterW(char16_t c) { return c < 256 && VlnIsLetter(static_cast<unsigned char>(c)); }

bool VlnIsNameChar(unsigned char c) {
  unsigned char u = VlnUpCaseChar(c);
  return u == '-' || (u >= '0' && u <= '9') || u == '@' || (u >= 'A' && u <= 'Z') || u == '_' || u == 196 ||
         u == 214 || u == 220 || u == 223;
}

bool VlnIsNameCharW(char16_t c) { return c < 256 && VlnIsNameChar(static_cast<unsigned char>(c)); }

bool VlnIsDigit(char16_t c) { return c >= '0' && c <= '9'; }

bool VlnIsPrintableChar(char16_t c) { return c > 31; }

bool VlnLikeMatchW(std::u16string_view text, std::u16string_view pattern, bool caseSensitive,
                   char16_t oneCharWildcard, char16_t manyCharWildcard, char16_t escapeChar) {
  if (pattern.empty()) return true;
  return LikeMatcher(text, pattern, caseSensitive, oneCharWildcard, manyCharWildcard, escapeChar).Run();
}

bool VlnMatchWildcard(std::string_view text, std::string_view pattern) {
  return VlnLikeMatchW(hvAnsiToWide(text), hvAnsiToWide(pattern), false, u'?', u'*', 0);
}
