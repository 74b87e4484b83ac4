#include "foundation/hvCodePage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Windows-1252 bytes 0x80..0x9F; the rest of 0xA0..0xFF equals Latin-1.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code page 850, codes 128..255, as UTF-16.
constexpr char16_t kHigh850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // 176
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // 200
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // 208
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // 216
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // 224
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // 232
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // 240
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // 248
};

struct CodeOverride {
  unsigned char from, to;
};

// Code page 850 characters that Windows-1252 lacks, and the glyphs that the
// OEM page shows for three control codes.
constexpr CodeOverride kOemToAnsiOverrides[] = {
    {15, 164}, {20, 182}, {21, 167},  // sun -> currency sign, pilcrow, section
    // shades, vertical lines and blocks -> broken bar
    {176, 166}, {177, 166}, {178, 166}, {179, 166}, {180, 166}, {185, 166}, {186, 166}, {204, 166},
    {219, 166}, {254, 166},
    // corners and crossings -> "+"
    {187, 43}, {188, 43}, {191, 43}, {192, 43}, {195, 43}, {197, 43}, {200, 43}, {201, 43}, {206, 43},
    {217, 43}, {218, 43},
    // horizontal lines and T pieces -> "-"
    {193, 45}, {194, 45}, {196, 45}, {202, 45}, {203, 45}, {205, 45},
    {213, 105},  // dotless i -> i
    {220, 95},   // lower half block -> "_"
    {223, 175},  // upper half block -> macron
    {242, 61},   // double low line -> "="
    {255, 255},  // no-break space stays where the old tables had it
};

// Windows-1252 characters that code page 850 lacks.
constexpr CodeOverride kAnsiToOemOverrides[] = {
    {128, 95}, {129, 95}, {141, 95}, {143, 95}, {144, 95}, {157, 95},  // euro and unassigned -> "_"
    {130, 39}, {145, 39}, {146, 39},                                   // single quotes
    {132, 34}, {147, 34}, {148, 34},                                   // double quotes
    {133, 46},                                                         // ellipsis -> "."
    {134, 197}, {135, 206},                                            // daggers -> box crossings
    {136, 94}, {137, 37}, {138, 83}, {139, 60}, {140, 79}, {142, 90},  //
    {149, 7},                                                          // bullet -> the OEM bullet glyph
    {150, 45}, {151, 45},                                              // dashes
    {152, 126}, {153, 84}, {154, 115}, {155, 62}, {156, 111}, {158, 122}, {159, 89},  //
    {255, 255},
};

struct OemAnsiTables {
  unsigned char oemToAnsi[256];
  unsigned char ansiToOem[256];

  OemAnsiTables() {
    for (int c = 0; c < 256; ++c) {
      oemToAnsi[c] = static_cast<unsigned char>(c);
      ansiToOem[c] = static_cast<unsigned char>(c);
    }
    for (int c = 128; c < 256; ++c) oemToAnsi[c] = hvWideCharToAnsi(kHigh850[c - 128]);
    for (int c = 128; c < 256; ++c) {
      char16_t w = hvAnsiCharToWide(static_cast<unsigned char>(c));
      for (int o = 0; o < 128; ++o)
        if (kHigh850[o] == w) ansiToOem[c] = static_cast<unsigned char>(128 + o);
    }
    for (const CodeOverride& o : kOemToAnsiOverrides) oemToAnsi[o.from] = o.to;
    for (const CodeOverride& o : kAnsiToOemOverrides) ansiToOem[o.from] = o.to;
  }
};

const OemAnsiTables& Tables() {
  static const OemAnsiTables tables;
  return tables;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char16_t hvAnsiCharToWide(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kHigh1252[c - 0x80];
  return c;
}

unsigned char hvWideCharToAnsi(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh1252[i] == c) return static_cast<unsigned char>(0x80 + i);
  return '?';
}

std::u16string hvAnsiToWide(std::string_view ansi) {
  std::u16string out;
  hvAnsiToWide(ansi, out);
  return out;
}

void hvAnsiToWide(std::string_view ansi, std::u16string& out) {
  // Every field text read by an expression passes here.  Eight bytes below
  // 0x80 (nearly all text) are tested together and widen unchanged; the
  // rest goes byte by byte through the code page.
  const size_t n = ansi.size();
  out.resize(n);
  char16_t* to = out.data();
  const char* from = ansi.data();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, from + i, 8);
    if (word & 0x8080808080808080ull) break;
    const auto* b = reinterpret_cast<const unsigned char*>(from + i);
    char16_t* t = to + i;
    t[0] = b[0], t[1] = b[1], t[2] = b[2], t[3] = b[3], t[4] = b[4], t[5] = b[5], t[6] = b[6], t[7] = b[7];
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(from[i]);
    to[i] = c < 0x80 ? c : hvAnsiCharToWide(c);
  }
}

std::string hvWideToAnsi(std::u16string_view wide) {
  // Stored by index into a string of the longest length, not appended one
  // character at a time: names and texts of every statement pass here.
  std::string out(wide.size(), '\0');
  size_t length = 0;
  for (size_t i = 0; i < wide.size(); ++i) {
    char16_t c = wide[i];
    // A surrogate pair is one character outside the code page: one '?'.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) ++i;
    out[length++] = static_cast<char>(hvWideCharToAnsi(c));
  }
  out.resize(length);
  return out;
}

std::u16string hvUtf8ToWide(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t extra;
    if (b < 0x80) {
      cp = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) break;
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (k <= extra) {  // a truncated sequence is one replacement character
      out += u'\uFFFD';
      i += k;
      continue;
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string hvWideToUtf8(std::u16string_view w) {
  std::string out;
  out.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t cp = w[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // a lone surrogate
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string hvUtf8ToAnsi(std::string_view utf8) {
  // Plain ASCII is the same bytes in UTF-8 and in the code page.
  const bool ascii =
      std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? std::string(utf8) : hvWideToAnsi(hvUtf8ToWide(utf8));
}

std::string hvAnsiToUtf8(std::string_view ansi) { return hvWideToUtf8(hvAnsiToWide(ansi)); }

std::u16string hvAsciiToWide(std::string_view ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  for (char c : ascii) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

unsigned char VlnOemToAnsiChar(unsigned char c) { return Tables().oemToAnsi[c]; }

unsigned char VlnAnsiToOemChar(unsigned char c) { return Tables().ansiToOem[c]; }

void VlnOemToAnsiStr(std::string& s) {
  for (char& c : s) c = static_cast<char>(VlnOemToAnsiChar(static_cast<unsigned char>(c)));
}

void VlnAnsiToOemStr(std::string& s) {
  for (char& c : s) c = static_cast<char>(VlnAnsiToOemChar(static_cast<unsigned char>(c)));
}

void VlnOemToAnsiShortStr(std::string& s) { VlnOemToAnsiStr(s); }

void VlnAnsiToOemShortStr(std::string& s) { VlnAnsiToOemStr(s); }

void VlnOemToAnsiPChar(char* s) {
  if (!s) return;
  for (; *s; ++s) *s = static_cast<char>(VlnOemToAnsiChar(static_cast<unsigned char>(*s)));
}

void VlnOemToAnsiW(std::u16string& s) {
  for (char16_t& c : s)
    if (c < 256) c = VlnOemToAnsiChar(static_cast<unsigned char>(c));
}

void VlnAnsiToOemW(std::u16string& s) {
  for (char16_t& c : s)
    if (c < 256) c = VlnAnsiToOemChar(static_cast<unsigned char>(c));
}
