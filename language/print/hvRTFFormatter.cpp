// The RTF tokenizer of memo printing; see hvRTFFormatter.h.
#include "language/print/hvRTFFormatter.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct TKeyword {
  std::string_view Name;
  ThvRTFTokenKind Kind;
};

// Sorted by name (byte order) for the binary search.
constexpr std::array<TKeyword, 5> kKeywords{{
    {"b", rtkBold}, {"b0", rtkBoldOff}, {"i", rtkItalic}, {"i0", rtkItalicOff}, {"par", rtkPar}}};

ThvRTFTokenKind KindOf(std::string_view word) {
  auto it = std::lower_bound(kKeywords.begin(), kKeywords.end(), word,
                             [](const TKeyword& k, std::string_view w) { return k.Name < w; });
  return it != kKeywords.end() && it->Name == word ? it->Kind : rtkControl;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

bool IsWordDelimiter(char c) { return IsLineEnd(c) || c == ' ' || c == '\\' || c == '{' || c == '}'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ThvRTFFormatter::IsRTF(std::string_view text) { return text.size() >= 5 && text.substr(0, 5) == "{\\rtf"; }

void ThvRTFFormatter::Reset() {
  pos_ = 1;
  kind_ = rtkControl;
  token_.clear();
}

bool ThvRTFFormatter::AtControlWord() const {
  if (pos_ + 1 >= text_.size() || text_[pos_] != '\\') return false;
  const char c = text_[pos_ + 1];
  return c != '\'' && c != '\\' && c != '{' && c != '}';
}

void ThvRTFFormatter::Next() {
  while (!AtEnd() && IsLineEnd(text_[pos_])) ++pos_;
  token_.clear();
  if (AtEnd()) {
    kind_ = rtkEnd;
    return;
  }
  const char c = text_[pos_];
  if (c == '}' || c == '{') {
    kind_ = c == '}' ? rtkGroupEnd : rtkGroupStart;
    token_.assign(1, c);
    ++pos_;
  } else if (c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
    pos_ += 2;
    kind_ = rtkControl;
    SkipDestination();
  } else if (AtControlWord()) {
    ReadControlWord();
  } else {
    ReadText();
  }
}

void ThvRTFFormatter::ReadControlWord() {
  ++pos_;
  const size_t start = pos_;
  while (!AtEnd() && !IsWordDelimiter(text_[pos_])) ++pos_;
  token_.assign(text_, start, pos_ - start);
  if (!AtEnd() && text_[pos_] == ' ') ++pos_;
  kind_ = KindOf(token_);
}

void ThvRTFFormatter::ReadText() {
  kind_ = rtkText;
  while (!AtEnd()) {
    const char c = text_[pos_];
    if (c == '{' || c == '}' || AtControlWord()) break;
    if (c == '\\' && pos_ + 1 < text_.size()) {
      const char escaped = text_[pos_ + 1];
      if (escaped == '\'') {
        const int high = pos_ + 2 < text_.size() ? HexValue(text_[pos_ + 2]) : -1;
        const int low = pos_ + 3 < text_.size() ? HexValue(text_[pos_ + 3]) : -1;
        if (high >= 0 && low >= 0) {
          token_ += static_cast<char>(high * 16 + low);
          pos_ += 4;
        } else {
          // A damaged escape is dropped rather than printed half.
          pos_ += 2;
        }
      } else {
        token_ += escaped;
        pos_ += 2;
      }
      continue;
    }
    // Also a backslash that ends the text: printed as it stands.
    token_ += c;
    ++pos_;
  }
}

void ThvRTFFormatter::SkipDestination() {
  // The destination's own group is open; groups nested in it are passed
  // over whole, so only its own closing brace ends the skip.
  // A "\*" inside it opens nothing of its own and is stepped over here, so
  // that a long chain of them needs no recursion.
  int depth = 0;
  for (;;) {
    while (!AtEnd() && IsLineEnd(text_[pos_])) ++pos_;
    if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == '*') {
      pos_ += 2;
      continue;
    }
    Next();
    if (kind_ == rtkEnd) return;
    if (kind_ == rtkGroupStart) ++depth;
    if (kind_ == rtkGroupEnd && depth-- == 0) return;
  }
}
