/*
 * Text helpers for byte strings and UTF-16: HTML encoding, quoting of literals, padding, trimming,
 * replacing, searching, and two raw memory formats. Most byte and wide variants are thin wrappers
 * around one shared template, so a change there reaches both. Positions are 1-based, with 0 for
 * not found except in the variants that answer one past the end. Counted wide strings are a 16-bit
 * count followed by the units, in buffers the caller sizes; heap short strings are a length byte
 * followed by up to 255 characters, which the caller frees.
 */
#include "foundation/VlnTextHelpers.h"

#include <algorithm>
#include <vector>

#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

namespace {

struct EntityName {
  unsigned char code;
  const char* name;
};

// Searched from front to back by VlnHtmlEntityName; the names are stored without the ampersand and
// semicolon, which are added there.
constexpr EntityName kEntities[] = {
    {34, "quot"},    {38, "amp"},     {60, "lt"},      {62, "gt"},      {162, "cent"},   {169, "copy"},
    {192, "Agrave"}, {193, "Aacute"}, {194, "Acirc"},  {196, "Auml"},   {197, "Aring"},  {198, "AElig"},
    {200, "Egrave"}, {201, "Eacute"}, {202, "Ecirc"},  {204, "Igrave"}, {205, "Iacute"}, {206, "Icirc"},
    {209, "Ntilde"}, {210, "Ograve"}, {211, "Oacute"}, {212, "Ocirc"},  {214, "Ouml"},   {216, "Oslash"},
    {217, "Ugrave"}, {218, "Uacute"}, {219, "Ucirc"},  {220, "Uuml"},   {223, "szlig"},  {224, "agrave"},
    {225, "aacute"}, {226, "acirc"},  {228, "auml"},   {229, "aring"},  {230, "aelig"},  {232, "egrave"},
    {233, "eacute"}, {234, "ecirc"},  {236, "igrave"}, {237, "iacute"}, {238, "icirc"},  {241, "ntilde"},
    {242, "ograve"}, {243, "oacute"}, {244, "ocirc"},  {246, "ouml"},   {248, "oslash"}, {249, "ugrave"},
    {250, "uacute"}, {251, "ucirc"},  {252, "uuml"},
};

// 1-based start clamped to the text; returns the 0-based index to search from.
size_t StartIndex(int start) { return start < 1 ? 0 : static_cast<size_t>(start - 1); }

// Finds c at or after a 1-based start. For '.' in "a.b.c" with start 3 the search begins at index
// 2, hits index 3 and returns 4. A start past the end returns 0, one below 1 searches from the
// beginning.
template <typename Char>
int CharPos(Char c, std::basic_string_view<Char> text, int start) {
  size_t from = StartIndex(start);
  if (from >= text.size()) return 0;
  size_t p = text.find(c, from);
  return p == std::basic_string_view<Char>::npos ? 0 : static_cast<int>(p + 1);
}

// The result has exactly n characters: "abc" padded to 5 with '.' gives "abc..", and to 2 gives
// "ab". A negative n counts as 0.
template <typename Char>
std::basic_string<Char> PadRight(std::basic_string_view<Char> text, int n, Char pad) {
  size_t len = n < 0 ? 0 : static_cast<size_t>(n);
  std::basic_string<Char> out(text.substr(0, std::min(len, text.size())));
  out.resize(len, pad);
  return out;
}

template <typename Char>
std::basic_string<Char> PadLeft(std::basic_string_view<Char> text, int n, Char pad) {
  size_t len = n < 0 ? 0 : static_cast<size_t>(n);
  // Too long a text loses its right end here as well, so "abcdef" with n = 4 becomes "abcd".
  if (text.size() >= len) return std::basic_string<Char>(text.substr(0, len));
  return std::basic_string<Char>(len - text.size(), pad) + std::basic_string<Char>(text);
}

template <typename Char>
std::basic_string<Char> TrimLeft(std::basic_string_view<Char> s, Char c) {
  size_t i = 0;
  while (i < s.size() && s[i] == c) ++i;
  return std::basic_string<Char>(s.substr(i));
}

template <typename Char>
std::basic_string<Char> TrimRight(std::basic_string_view<Char> s, Char c) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == c) --n;
  return std::basic_string<Char>(s.substr(0, n));
}

template <typename Char>
std::basic_string<Char> ReplaceChar(std::basic_string_view<Char> s, Char from, Char to) {
  std::basic_string<Char> out(s);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

// Exchanges the parts around the first caret; later carets travel with the right part, so
// "ab^cd^e" becomes "cd^e^ab". The length never changes, which VlnSwapAtCaretCounted relies on.
template <typename Char>
std::basic_string<Char> SwapAtCaret(std::basic_string_view<Char> s) {
  size_t p = s.find(Char('^'));
  if (p == std::basic_string_view<Char>::npos) return std::basic_string<Char>(s);
  std::basic_string<Char> out(s.substr(p + 1));
  out += Char('^');
  out += s.substr(0, p);
  return out;
}

template <typename Char>
int PosEx(std::basic_string_view<Char> sub, std::basic_string_view<Char> text, int offset) {
  // Unlike CharPos, an offset below 1 is not raised to 1 but answers 0, and so does an empty
  // search text.
  if (sub.empty() || offset < 1 || static_cast<size_t>(offset) > text.size()) return 0;
  size_t p = text.find(sub, static_cast<size_t>(offset - 1));
  return p == std::basic_string_view<Char>::npos ? 0 : static_cast<int>(p + 1);
}

}  // namespace

// ---- HTML ----

std::string VlnHtmlEntityName(unsigned char c) {
  // The table comes first because some characters below 128, such as the less-than sign, have
  // names too. What is left from 128 up becomes a decimal reference, and the rest stays as it is.
  for (const EntityName& e : kEntities)
    if (e.code == c) return std::string("&") + e.name + ";";
  if (c >= 128) return "&#" + std::to_string(c) + ";";
  return std::string(1, static_cast<char>(c));
}

std::u16string VlnHtmlEntityNameW(char16_t c) {
  // Units above 255 pass through unencoded; the test also keeps the narrowing cast below from
  // dropping bits.
  if (c > 255) return std::u16string(1, c);
  return hvAsciiToWide(VlnHtmlEntityName(static_cast<unsigned char>(c)));
}

std::u16string VlnHtmlEncodeW(std::u16string_view text, std::u16string_view allowed) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // Characters in allowed skip the encoding: "<b>&" with "<>" allowed gives "<b>&amp;".
    if (allowed.find(c) != std::u16string_view::npos)
      out += c;
    else
      out += VlnHtmlEntityNameW(c);
  }
  return out;
}

std::string VlnHtmlEncodeStr(std::string_view text, std::string_view allowed) {
  // Encoding happens on the wide form, so a byte that converts to a unit above 255 is not turned
  // into an entity.
  return hvWideToAnsi(VlnHtmlEncodeW(hvAnsiToWide(text), hvAnsiToWide(allowed)));
}

// ---- language literals ----

std::u16string VlnQuoteLiteralW(std::u16string_view text) {
  if (text.empty()) return u"''";
  // Each piece holds at most one kind of quote, so it can be enclosed in the other kind. A new
  // piece starts when the kind changes: a'b"c splits into a'b and "c and is written as "a'b"+'"c'.
  std::vector<std::u16string> pieces(1);
  char16_t lastQuote = 0;
  for (char16_t c : text) {
    if (c == u'\'' || c == u'"') {
      if (lastQuote != 0 && c != lastQuote) pieces.emplace_back();
      lastQuote = c;
    }
    pieces.back() += c;
  }
  std::u16string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += u'+';
    char16_t quote = pieces[i].find(u'\'') != std::u16string::npos ? u'"' : u'\'';
    out += quote;
    out += pieces[i];
    out += quote;
  }
  return out;
}

// ---- padding, trimming, replacing ----

std::string VlnPadRight(std::string_view text, int n, char pad) { return PadRight(text, n, pad); }
std::u16string VlnPadRightW(std::u16string_view text, int n, char16_t pad) { return PadRight(text, n, pad); }
std::string VlnPadLeft(std::string_view text, int n, char pad) { return PadLeft(text, n, pad); }
std::u16string VlnPadLeftW(std::u16string_view text, int n, char16_t pad) { return PadLeft(text, n, pad); }

void VlnCutToPrintableCount(std::string& s, int n) {
  int printable = VlnCountPrintable(s);
  // Drops bytes from the end until at most n printable ones remain. Control bytes go without
  // lowering the count: "ab\x01c" with n = 1 loses c, the control byte and b, leaving "a". The
  // empty check ends the loop for a negative n.
  while (printable > n && !s.empty()) {
    if (static_cast<unsigned char>(s.back()) > 31) --printable;
    s.pop_back();
  }
}

std::string VlnPadRightShort(std::string_view s, int n, char pad) {
  std::string out(s);
  VlnCutToPrintableCount(out, n);
  // The width counts printable characters only, so the result may hold more than n bytes: "a\x01"
  // with n = 3 gets two pads and is 4 bytes long.
  int missing = n - VlnCountPrintable(out);
  if (missing > 0) out.append(static_cast<size_t>(missing), pad);
  if (out.size() > 255) out.resize(255);
  return out;
}

std::string VlnPadLeftShort(std::string_view s, int n, char pad) {
  std::string out(s);
  VlnCutToPrintableCount(out, n);
  int missing = n - VlnCountPrintable(out);
  if (missing > 0) out.insert(0, static_cast<size_t>(missing), pad);
  if (out.size() > 255) out.resize(255);
  return out;
}

// Trimming and one-for-one replacing never lengthen a text, so these short variants need no cap of
// their own.
std::string VlnTrimLeftCharShort(std::string_view s, char c) { return TrimLeft(s, c); }
std::u16string VlnTrimLeftCharW(std::u16string_view s, char16_t c) { return TrimLeft(s, c); }
std::string VlnTrimRightCharShort(std::string_view s, char c) { return TrimRight(s, c); }
std::string VlnTrimRightChar(std::string_view s, char c) { return TrimRight(s, c); }
std::u16string VlnTrimRightCharW(std::u16string_view s, char16_t c) { return TrimRight(s, c); }

std::string VlnReplaceCharShort(std::string_view s, char from, char to) { return ReplaceChar(s, from, to); }
std::string VlnReplaceChar(std::string_view s, char from, char to) { return ReplaceChar(s, from, to); }
std::u16string VlnReplaceCharW(std::u16string_view s, char16_t from, char16_t to) {
  return ReplaceChar(s, from, to);
}

std::u16string VlnReplaceAllW(std::u16string_view text, std::u16string_view find,
                              std::u16string_view replacement) {
  // An empty search text would match at the same place forever, since the loop advances by its
  // length.
  if (find.empty()) return std::u16string(text);
  std::u16string out;
  size_t from = 0;
  for (;;) {
    size_t p = text.find(find, from);
    if (p == std::u16string_view::npos) break;
    out += text.substr(from, p - from);
    out += replacement;
    // The search goes on behind the match in the source, so inserted text is not searched again
    // and matches don't overlap: replacing "aa" by "b" in "aaa" gives "ba".
    from = p + find.size();
  }
  out += text.substr(from);
  return out;
}

std::string VlnSwapAtCaretShort(std::string_view s, int maxLength) {
  std::string out = SwapAtCaret(s);
  size_t max = maxLength < 0 ? 0 : static_cast<size_t>(maxLength);
  // The cut comes after the swap, so it falls on the former left part first: "ab^cd" with a
  // maximum of 3 gives "cd^".
  if (out.size() > max) out.resize(max);
  return out;
}

std::string VlnSwapAtCaret(std::string_view s) { return SwapAtCaret(s); }

std::u16string VlnSwapAtCaretW(std::u16string_view s) { return SwapAtCaret(s); }

void VlnSwapAtCaretCounted(uint8_t* counted) {
  // Works from a copy, because the units are written back over the buffer they were read from.
  std::u16string s = VlnShortWideToStr(counted);
  // The template argument is spelled out because it can't be deduced from a string where a view is
  // expected.
  std::u16string swapped = SwapAtCaret<char16_t>(s);
  // Same length: the count stays.
  for (size_t i = 0; i < swapped.size(); ++i) ThvMemory::WriteWord(counted, 2 + 2 * i, swapped[i]);
}

// Both cases of an umlaut give the same capital pair and a hyphen vanishes, while other characters
// keep their case.
std::string VlnExpandUmlautChar(unsigned char c) {
  switch (c) {
    case 0xC4:
    case 0xE4:
      return "AE";
    case 0xD6:
    case 0xF6:
      return "OE";
    case 0xDC:
    case 0xFC:
      return "UE";
    case 0xDF:
      return "SS";
    case '-':
      return std::string();
    default:
      return std::string(1, static_cast<char>(c));
  }
}

std::string VlnExpandUmlauts(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += VlnExpandUmlautChar(static_cast<unsigned char>(c));
    if (out.size() >= 10) break;
  }
  // A pair can overshoot by one: nine characters followed by an umlaut make 11, and the second
  // letter of the pair is cut off.
  if (out.size() > 10) out.resize(10);
  return out;
}

// ---- searching and counting ----

int VlnCharPosFrom(char c, std::string_view text, int start) { return CharPos(c, text, start); }

int VlnWideCharPos(char16_t c, std::u16string_view text, int start) { return CharPos(c, text, start); }

int VlnCharPosOrEnd(char c, std::string_view text, int start) {
  int p = CharPos(c, text, start);
  // With one past the end as the answer, the caller can take the text before the position without
  // a special case: for "abc" and no hit it is 4, and 4 - 1 is the full length.
  return p ? p : static_cast<int>(text.size()) + 1;
}

int VlnCharPosFromW(char16_t c, std::u16string_view text, int start) {
  int p = CharPos(c, text, start);
  return p ? p : static_cast<int>(text.size()) + 1;
}

int VlnPosEx(std::string_view sub, std::string_view text, int offset) { return PosEx(sub, text, offset); }

int VlnPosEx(std::u16string_view sub, std::u16string_view text, int offset) { return PosEx(sub, text, offset); }

int VlnDotPos(std::string_view text, int start) { return CharPos('.', text, start); }

int VlnCountChar(char c, std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

int VlnCountPrintable(std::string_view text) {
  return static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 31; }));
}

int VlnCountPrintableW(std::u16string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char16_t c) { return c > 31; }));
}

bool VlnCharInShortList(char c, std::string_view list) {
  // Only the first 20 characters of the list take part; a match further on is ignored.
  return list.substr(0, std::min<size_t>(list.size(), 20)).find(c) != std::string_view::npos;
}

// ---- counted wide strings ----

uint16_t VlnCountedLength(const uint8_t* counted) { return ThvMemory::ReadWord(counted, 0); }

void VlnCopyCounted(uint8_t* target, const uint8_t* source) {
  // A count of 3 copies 2 + 2 * 3 = 8 bytes; the target must have that room, as nothing here
  // checks it.
  size_t bytes = 2 + 2 * static_cast<size_t>(VlnCountedLength(source));
  std::copy(source, source + bytes, target);
}

std::u16string VlnShortWideToStr(const uint8_t* counted) {
  uint16_t n = VlnCountedLength(counted);
  std::u16string s(n, u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = ThvMemory::ReadWord(counted, 2 + 2 * i);
  return s;
}

void VlnStrToShortWide(std::u16string_view s, int maximum, uint8_t* target) {
  // 65535 is the largest count the 16-bit prefix can hold; a negative maximum stores an empty
  // string.
  size_t n = std::min<size_t>({s.size(), maximum < 0 ? 0 : static_cast<size_t>(maximum), 65535});
  ThvMemory::WriteWord(target, 0, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) ThvMemory::WriteWord(target, 2 + 2 * i, s[i]);
}

void VlnCountedCopyMax(uint8_t* target, const uint8_t* source, int maximum) {
  // The count is read before any writing, so shortening in place works: 5 units with a maximum of
  // 3 keep the first 3 and the count becomes 3.
  size_t n = std::min<size_t>(VlnCountedLength(source), maximum < 0 ? 0 : static_cast<size_t>(maximum));
  // Units first: source and target may be the same buffer.
  std::copy(source + 2, source + 2 + 2 * n, target + 2);
  ThvMemory::WriteWord(target, 0, static_cast<uint16_t>(n));
}

void VlnPWideToCounted(const char16_t* source, int maximum, uint8_t* target) {
  size_t max = std::min<size_t>(maximum < 0 ? 0 : static_cast<size_t>(maximum), 65535);
  // Stops at the terminator or at the maximum, without reading the unit at the maximum, so the
  // source needs no terminator within it. A null source gives an empty string.
  size_t n = 0;
  while (source && n < max && source[n] != 0) ++n;
  ThvMemory::WriteWord(target, 0, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) ThvMemory::WriteWord(target, 2 + 2 * i, source[i]);
}

void VlnCountedToPWide(const uint8_t* source, char16_t* target, int maximum) {
  size_t n = std::min<size_t>(VlnCountedLength(source), maximum < 0 ? 0 : static_cast<size_t>(maximum));
  for (size_t i = 0; i < n; ++i) target[i] = ThvMemory::ReadWord(source, 2 + 2 * i);
  // The terminator comes on top of the maximum, so target needs room for maximum + 1 units.
  target[n] = 0;
}

int VlnCountedCharPos(char16_t c, const uint8_t* counted) {
  uint16_t n = VlnCountedLength(counted);
  for (size_t i = 0; i < n; ++i)
    if (ThvMemory::ReadWord(counted, 2 + 2 * i) == c) return static_cast<int>(i + 1);
  return 0;
}

// ---- heap short strings ----

uint8_t* VlnNewShortStr(std::string_view s) {
  // The length prefix is one byte, so longer texts are cut to 255 characters; the block takes n +
  // 1 bytes.
  size_t n = std::min<size_t>(s.size(), 255);
  uint8_t* block = ThvMemory::GetMem(n + 1, false);
  block[0] = static_cast<uint8_t>(n);
  std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), block + 1);
  return block;
}

uint8_t* VlnNewShortSubStr(std::string_view text, int from, int to) {
  // Both ends are inclusive and clamped to the text: from 2 to 4 in "abcdef" gives "bcd", and a
  // too large end means up to the last character. An empty range still returns a block that has to
  // be freed, not null.
  if (to > static_cast<int>(text.size())) to = static_cast<int>(text.size());
  if (from < 1) from = 1;
  if (to < from) return VlnNewShortStr(std::string_view());
  return VlnNewShortStr(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1)));
}

std::string ShortStrText(const uint8_t* block) {
  if (!block) return std::string();
  // The length byte decides, not a terminator, so zero bytes inside the text survive.
  return std::string(reinterpret_cast<const char*>(block + 1), block[0]);
}

// Takes the pointer by reference to null the caller's copy; ShortStrText on it then gives an empty
// text instead of reading freed memory.
void VlnFreeShortStr(uint8_t*& block) {
  ThvMemory::FreeMem(block);
  block = nullptr;
}

// Blocks from here go back through FreeMemBlock, since both use ThvMemory and not new and delete.
void* VlnGetMem(size_t size) { return ThvMemory::GetMem(size, false); }

void FreeMemBlock(void* p) { ThvMemory::FreeMem(static_cast<uint8_t*>(p)); }
