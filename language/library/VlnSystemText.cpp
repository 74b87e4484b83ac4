// Text helpers of the ":System" library; see VlnSystemText.h.
#include "language/library/VlnSystemText.h"

#include <algorithm>
#include <vector>

namespace {

// Adds decimal numbers held as text, measures how alike two texts are, and reads section and key
// lines into a map. Nothing is kept between calls: results come back by value or in the map the
// caller passes. Sizes are bounded throughout, with 40 places for an addition, 255 characters of
// each text for a comparison, and 255 for each stored key and value.
constexpr size_t kStrAddWidth = 40;
constexpr size_t kMaxCompared = 255;
constexpr size_t kMaxKeyText = 255;

// Gives exactly 40 characters, which VlnStrAdd needs to walk both texts with one index. "12.5"
// becomes 36 zeros followed by "12.5".
std::u16string RightAligned(std::u16string s) {
  // Longer texts keep their last places, where the decimal point sits.
  if (s.size() > kStrAddWidth) s.erase(0, s.size() - kStrAddWidth);
  s.insert(0, kStrAddWidth - s.size(), u'0');
  return s;
}

// The matching-run count of StrComp with a memo of one (j, count) per i.
class TRunCounter {
 public:
  TRunCounter(const std::u16string& a, const std::u16string& b)
      : a_(a), b_(b), memoJ_(a.size() + 2, 0), memoCount_(a.size() + 2, 0) {}

  // Positions count from 1, so a 0 in memoJ_ marks an entry that is not filled yet.
  size_t Count(size_t i, size_t j) {
    const size_t la = a_.size(), lb = b_.size();
    if (i > la || j > lb) return 0;
    if (memoJ_[i] == j) return memoCount_[i];
    size_t n = 0;
    while (i + n <= la && j + n <= lb && At(a_, i + n) == At(b_, j + n)) ++n;
    const size_t i2 = i + n, j2 = j + n;
    // The next equal pair after the run is searched twice, scanning b for each place of a and then
    // the other way round, and the better count wins. For "ab" and "xb" both searches find the
    // pair (2, 2), so the count is 1.
    size_t k = i2, c = j2;
    while (k <= la && c <= lb && At(a_, k) != At(b_, c)) {
      if (c == lb) {
        c = j2;
        ++k;
      } else {
        ++c;
      }
    }
    const size_t d = Count(k, c);
    size_t e = i2, m = j2;
    while (e <= la && m <= lb && At(a_, e) != At(b_, m)) {
      if (e == la) {
        e = i2;
        ++m;
      } else {
        ++e;
      }
    }
    const size_t f = Count(e, m);
    // Stored after both recursive calls, because after an empty run they can fill the entry of
    // this same i for another j.
    memoJ_[i] = j;
    memoCount_[i] = n + std::max(d, f);
    return memoCount_[i];
  }

 private:
  static char16_t At(const std::u16string& s, size_t position) { return s[position - 1]; }

  const std::u16string& a_;
  const std::u16string& b_;
  std::vector<size_t> memoJ_;
  std::vector<size_t> memoCount_;
};

std::string Trimmed(const std::string& s) {
  size_t from = 0, to = s.size();
  while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
  while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
  return s.substr(from, to - from);
}

std::string Short(std::string s) {
  if (s.size() > kMaxKeyText) s.resize(kMaxKeyText);
  return s;
}

}  // namespace

std::u16string VlnStrAdd(std::u16string a, std::u16string b) {
  a = RightAligned(std::move(a));
  b = RightAligned(std::move(b));
  int carry = 0;
  for (size_t p = kStrAddWidth; p-- > 0;) {
    // The point keeps its place and the carry passes over it: 9.5 + 0.7 gives 2 carry 1, then 0
    // carry 1, then 1, so "10.2".
    if (a[p] == u'.') continue;
    const int sum = (a[p] & 0x0F) + (b[p] & 0x0F) + carry;
    a[p] = static_cast<char16_t>(u'0' + sum % 10);
    carry = sum / 10;
  }
  // The last character is never dropped, so 0 + 0 gives "0".
  size_t zeros = 0;
  while (zeros + 1 < a.size() && a[zeros] == u'0') ++zeros;
  return a.substr(zeros);
}

double VlnStrComp(const std::u16string& a, const std::u16string& b) {
  if (a.empty() || b.empty()) return 1.0;
  const std::u16string first = b.substr(0, kMaxCompared);
  const std::u16string second = a.substr(0, kMaxCompared);
  TRunCounter counter(first, second);
  const size_t common = counter.Count(1, 1);
  // For "ab" and "xb" this is 2 * 1 / (2 + 2) = 0.5.
  return 2.0 * static_cast<double>(common) / static_cast<double>(a.size() + b.size());
}

void VlnParseKeyLines(const std::string& text, TVlnKeyValues& keys) {
  std::string section;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    // A "\r\n" pair ends one line, not two.
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    if (line.empty()) continue;
    if (line[0] == '[') {
      // "[]" or a lone "[" leaves the section empty, and the keys after it get no prefix.
      section = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
      continue;
    }
    // The first "=" splits the line, so a value may contain further ones.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trimmed(line.substr(0, eq));
    if (!section.empty()) key = section + "." + key;
    keys[Short(key)] = Short(Trimmed(line.substr(eq + 1)));
    if (end == text.size()) break;
  }
}
