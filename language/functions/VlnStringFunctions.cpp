// Text built-ins.  Group 201 reads exactly one string argument, group 206
// two (LTrim and RTrim an optional second), the members of 202 and 207 their
// own lists.  Results that can grow beyond their inputs (NTimes, FillStr,
// Exchange, HexStr) are measured before they are built.
#include "language/functions/VlnStringFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/relations/fulltext/VlnHtmlText.h"
#include "engine/session/VlnParse.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnDateText.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnNumberText.h"
#include "foundation/VlnTextHelpers.h"
#include "foundation/hvCodePage.h"

namespace {

// The Soundex digit of a character; 'H' for H and W (no digit, no
// separation), 0 for every other character without a digit.
char SoundexDigit(char16_t c) {
  switch (VlnUpCaseCharW(c)) {
    case u'B': case u'F': case u'P': case u'V': return '1';
    case u'C': case u'G': case u'J': case u'K': case u'Q': case u'S': case u'X': case u'Z': return '2';
    case u'D': case u'T': return '3';
    case u'L': return '4';
    case u'M': case u'N': return '5';
    case u'R': return '6';
    case u'H': case u'W': return 'H';
    default: return 0;
  }
}

}  // namespace

std::u16string VlnFnSoundex(std::u16string_view text) {
  if (text.empty()) return std::u16string();
  std::u16string code(1, VlnUpCaseCharW(text[0]));
  char last = SoundexDigit(text[0]);
  for (size_t i = 1; i < text.size() && code.size() < 4; ++i) {
    char d = SoundexDigit(text[i]);
    if (d == 'H') continue;
    if (d != 0 && d != last) code += static_cast<char16_t>(d);
    last = d;
  }
  code.resize(4, u'0');
  return code;
}

std::u16string VlnFnChr(int64_t code) {
  // Mod 65535, not 65536: Chr(65535) is the character 0.  A negative code
  // keeps its remainder's low 16 bits.
  return std::u16string(1, static_cast<char16_t>(code % 65535));
}

std::u16string VlnFnDigitStr(int64_t number) {
  return hvAnsiToWide(VlnDigitsToWords(VlnFloatToIntClamped(static_cast<double>(number))));
}

int64_t VlnFnPos(std::u16string_view sub, std::u16string_view text) { return VlnPosEx(sub, text, 1); }

int64_t VlnFnScan(std::u16string_view part, std::u16string_view text) {
  std::string p = hvWideToAnsi(part), t = hvWideToAnsi(text);
  if (p.empty()) return 0;
  int64_t count = 0;
  for (size_t at = t.find(p); at != std::string::npos; at = t.find(p, at + 1)) ++count;
  return count;
}

std::u16string VlnFnSubPath(std::u16string_view whole, std::u16string_view part) {
  if (VlnPosEx(part, whole, 1) == 0) return std::u16string(whole);
  return std::u16string(whole.substr(std::min(part.size(), whole.size())));
}

std::u16string_view VlnLeftPart(std::u16string_view text, int64_t count) {
  if (count <= 0) return std::u16string_view();
  return text.substr(0, static_cast<uint64_t>(count) < text.size() ? size_t(count) : text.size());
}

std::u16string_view VlnRightPart(std::u16string_view text, int64_t count) {
  if (count <= 0) return std::u16string_view();
  size_t n = static_cast<uint64_t>(count) < text.size() ? size_t(count) : text.size();
  return text.substr(text.size() - n);
}

std::u16string VlnFnLeftStr(std::u16string_view text, int64_t count) { return std::u16string(VlnLeftPart(text, count)); }

std::u16string VlnFnRightStr(std::u16string_view text, int64_t count) {
  return std::u16string(VlnRightPart(text, count));
}

std::u16string VlnFnTestLn(std::u16string_view text) {
  size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return std::u16string();
  size_t last = text.find_last_not_of(u' ');
  return std::u16string(text.substr(first, last - first + 1)) + u"\r\n";
}

std::u16string VlnFnHexStr(int64_t value, int64_t digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(static_cast<uint32_t>(value)));
  std::u16string hex = hvAsciiToWide(buffer);
  if (digits > static_cast<int64_t>(hex.size())) hex.insert(0, static_cast<size_t>(digits) - hex.size(), u'0');
  return hex;
}

namespace {

// Fills out[from, size) with fill repeated from its first unit: the first
// round copied, then the filled part doubled, so a long run is a few block
// copies instead of one step a unit.
void RepeatInto(std::u16string& out, size_t from, std::u16string_view fill) {
  const size_t length = out.size();
  if (from >= length || fill.empty()) return;
  size_t filled = std::min(fill.size(), length - from);
  std::copy_n(fill.data(), filled, out.data() + from);
  while (from + filled < length) {
    const size_t n = std::min(filled, length - from - filled);
    std::copy_n(out.data() + from, n, out.data() + from + filled);
    filled += n;
  }
}

}  // namespace

std::u16string VlnFillText(std::u16string_view text, size_t length, std::u16string_view fill) {
  const size_t kept = std::min(length, text.size());
  std::u16string out(fill.empty() ? kept : length, u'\0');
  std::copy_n(text.data(), kept, out.data());
  RepeatInto(out, kept, fill);
  return out;
}

void VlnFnNTimes(TVlnFunctionContext& ctx, std::u16string_view text, int64_t count, TVlnVariant& result) {
  if (count <= 0 || text.empty()) return VlnSetTextResult(result, std::u16string());
  // count * size stays within the limit exactly when count does within
  // limit / size; the product itself could wrap.
  if (static_cast<uint64_t>(count) > kVlnMaxTextResult / text.size()) return ctx.SetError(vleOutOfMemory);
  // Built in the result itself, in one allocation: near the limit a copy
  // beside it would double what the call needs.  The text may lie in the
  // result's own buffer (an argument passed through it): copied out first.
  const std::u16string unit(text);
  VlnVarClear(result);
  result.VType = ValueType::String;
  std::u16string().swap(result.Str);
  result.Str.resize(static_cast<size_t>(count) * unit.size());
  RepeatInto(result.Str, 0, unit);
}

void VlnFnExchange(TVlnFunctionContext& ctx, std::u16string_view text, std::u16string_view from,
                   std::u16string_view to, TVlnVariant& result) {
  if (!from.empty() && to.size() > from.size()) {
    uint64_t hits = 0;
    for (size_t at = text.find(from); at != std::u16string_view::npos; at = text.find(from, at + from.size())) ++hits;
    if (!VlnCheckTextLength(ctx, text.size() + hits * (to.size() - from.size()))) return;
  }
  VlnSetTextResult(result, VlnReplaceAllW(text, from, to));
}

void VlnFnRealVal(TVlnFunctionContext& ctx, const std::u16string& text, TVlnVariant& result) {
  std::string ansi = hvWideToAnsi(text);
  int64_t integer = 0;
  double real = 0;
  int status;
  bool isTime = ansi.find('_') == std::string::npos && std::count(ansi.begin(), ansi.end(), '.') != 2 &&
                ansi.find(':') != std::string::npos;
  if (isTime) {
    // A time converts to real as its minutes (with their fraction), not as
    // a fraction of the day.
    int32_t ms = 0;
    status = VlnStrToTimeMs(ansi, ms) == 0 ? 0 : -158;
    real = VlnTicksToMinutesFloat(VlnMsToTicks(ms));
  } else {
    status = VlnParseValueText(ansi, integer, real);
    if (status == 1) real = static_cast<double>(integer);
  }
  if (status < 0) {
    if (ctx.Executing) ctx.SetError(-status, text);
    real = 0;
  }
  VlnSetRealResult(result, real);
}

namespace {

// The longest text FormatInteger makes: 20 digits, 6 separators, a sign, a
// decimal character and 11 zeros, or a width of 80.
constexpr size_t kIntegerTextSize = 128;

// An integer in the form of the number formatter, digit for digit: a real
// holds only 53 bits, so a large integer must not pass through one.  Str
// of an integer is made for every row of a calculated column: the text is
// built in place, right to left, in out (kIntegerTextSize bytes), and its
// length returned.  width is at most 80, decimals at most 11.
size_t FormatInteger(int64_t v, int width, int decimals, const TVlnStrFormat& format, char* out) {
  char* const end = out + kIntegerTextSize;
  char* at = end;
  if (decimals > 0) {
    at -= decimals;
    std::memset(at, '0', static_cast<size_t>(decimals));
    *--at = format.DecimalChar != '\0' ? format.DecimalChar : '.';
  }
  at = VlnIntegerDigits(v, format.ThousandSeparator, at);
  const size_t length = static_cast<size_t>(end - at);
  const size_t fill = width > 0 && length < static_cast<size_t>(width) ? static_cast<size_t>(width) - length : 0;
  std::memset(out, format.FillChar, fill);
  std::memmove(out + fill, at, length);
  return fill + length;
}

}  // namespace

void VlnFnStr(TVlnFunctionContext& ctx, const TVlnVariant& value, const TVlnStrFormat& format, TVlnVariant& result) {
  // Integers stay integers and reals stay reals (a real is never turned into
  // an integer first); the temporal types follow the assignability rules of
  // the current strictness.
  bool isInteger = false;
  int64_t integer = 0;
  double real = 0;
  switch (value.VType) {
    case ValueType::Null:
      return VlnSetTextResult(result, std::u16string());
    case ValueType::Integer:
    case 10:  // Bit
      isInteger = true;
      integer = value.Num;
      break;
    case ValueType::Float:
      real = VlnVarAsFloat(value);
      break;
    case ValueType::Time:
    case ValueType::Date:
      if (ctx.Strict) goto mismatch;
      isInteger = true;
      integer = value.VType == ValueType::Time ? VlnTicksToMinutes(value.Num) : value.Num;
      break;
    case ValueType::TimeStamp:
      if (ctx.Strict) goto mismatch;
      real = VlnTimeStampToFloat(TVlnTimeStamp{value.Ref, static_cast<int32_t>(value.Num)});
      break;
    default:
      goto mismatch;
  }
  if (isInteger && ctx.EnumValueName) return VlnSetTextResult(result, ctx.EnumValueName(integer));
  {
    int width = static_cast<int>(std::clamp<int64_t>(format.Width, -1, 80));
    int decimals = static_cast<int>(std::clamp<int64_t>(format.Precision, 0, 11));
    // The 8-bit text converted straight into the result's own buffer.
    if (isInteger) {
      char text[kIntegerTextSize];
      VlnVarSetAnsiString(result, std::string_view(text, FormatInteger(integer, width, decimals, format, text)), false);
    } else {
      VlnVarSetAnsiString(result,
                          VlnFormatFloat(width, decimals, format.ThousandSeparator, real, format.FillChar,
                                         format.DecimalChar),
                          false);
    }
    return;
  }
mismatch:
  ctx.SetError(vleTypeMismatch, VlnTypeNameW(value.VType) + u"->Real");
  VlnSetTextResult(result, std::u16string());
}

namespace {

// ---- group 201: one string ----

bool OneString(TVlnFunctionContext& ctx, TVlnFunctionArgs args, std::u16string& s) {
  return VlnCheckArgCount(ctx, args, 1, 1) && VlnArgString(ctx, args[0], s);
}

template <std::u16string (*F)(std::u16string_view)>
void TextToText(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string s;
  if (OneString(ctx, args, s)) VlnSetTextResult(result, F(s));
}

std::u16string Upper(std::u16string_view s) { return VlnUpperCaseW(s); }
std::u16string Lower(std::u16string_view s) { return VlnLowerCaseW(s); }
std::u16string Swap(std::u16string_view s) { return VlnSwapAtCaretW(s); }
std::u16string HtmlAll(std::u16string_view s) { return VlnHtmlEncodeW(s, u""); }
std::u16string StripHtml(std::u16string_view s) { return VlnStripHtmlW(s); }

std::u16string OemToAnsi(std::u16string_view s) {
  std::u16string t(s);
  VlnOemToAnsiW(t);
  return t;
}

std::u16string AnsiToOem(std::u16string_view s) {
  std::u16string t(s);
  VlnAnsiToOemW(t);
  return t;
}

// The text is measured where it is: a text argument, the common one, is not
// copied.
void Length(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  if (!VlnCheckArgCount(ctx, args, 1, 1)) return;
  if (args[0].VType == ValueType::String)
    return VlnSetIntegerResult(result, static_cast<int64_t>(args[0].Str.size()));
  TVlnVariant scratch;
  std::u16string_view s;
  if (VlnArgText(ctx, args[0], scratch, s)) VlnSetIntegerResult(result, static_cast<int64_t>(s.size()));
}

bool QuickLength(TVlnFunctionArgs args, TVlnVariant& result) {
  if (args.size() != 1 || args[0].VType != ValueType::String) return false;
  VlnVarSetInt64(result, false, static_cast<int64_t>(args[0].Str.size()));
  return true;
}

void Asc(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string s;
  if (OneString(ctx, args, s)) VlnSetIntegerResult(result, s.empty() ? 0 : s[0]);
}

void RealVal(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string s;
  if (OneString(ctx, args, s)) VlnFnRealVal(ctx, s, result);
}

// Val (asText false) and ValStr: the nested evaluation's value whatever its
// type, or the neutral value.
void Evaluate(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result, bool asText) {
  std::u16string s;
  if (!OneString(ctx, args, s)) return;
  if (ctx.Executing && !s.empty() && ctx.EvaluateText) {
    TVlnVariant value;
    std::u16string message;
    int status = ctx.EvaluateText(s, value, message);
    if (status == 0) {
      result = std::move(value);
      return;
    }
    ctx.SetError(status < 0 ? -status : status, message);
  }
  if (asText)
    VlnSetTextResult(result, std::u16string());
  else
    VlnSetRealResult(result, 0);
}

void Val(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) { Evaluate(ctx, args, result, false); }
void ValStr(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) { Evaluate(ctx, args, result, true); }

// ---- group 206: two strings ----

bool TwoStrings(TVlnFunctionContext& ctx, TVlnFunctionArgs args, std::u16string& a, std::u16string& b) {
  return VlnCheckArgCount(ctx, args, 2, 2) && VlnArgString(ctx, args[0], a) && VlnArgString(ctx, args[1], b);
}

template <int64_t (*F)(std::u16string_view, std::u16string_view)>
void Count(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string a, b;
  if (TwoStrings(ctx, args, a, b)) VlnSetIntegerResult(result, F(a, b));
}

void SubPath(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string a, b;
  if (TwoStrings(ctx, args, a, b)) VlnSetTextResult(result, VlnFnSubPath(a, b));
}

template <bool Left>
void Trim(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string s, ch;
  if (!VlnCheckArgCount(ctx, args, 1, 2) || !VlnArgString(ctx, args[0], s)) return;
  if (args.size() > 1 && !VlnArgString(ctx, args[1], ch)) return;
  char16_t c = ch.empty() ? u' ' : ch[0];
  VlnSetTextResult(result, Left ? VlnTrimLeftCharW(s, c) : VlnTrimRightCharW(s, c));
}

// ---- group 207 ----

// The text read in place (its conversion kept in scratch).
bool TextAndCount(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& scratch, std::u16string_view& s,
                      int64_t& n) {
  return VlnCheckArgCount(ctx, args, 2, 2) && VlnArgText(ctx, args[0], scratch, s) && VlnArgInteger(ctx, args[1], n);
}

void NTimes(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  TVlnVariant scratch;
  std::u16string_view s;
  int64_t n;
  if (TextAndCount(ctx, args, scratch, s, n)) VlnFnNTimes(ctx, s, n, result);
}

// LeftStr and RightStr: the part copied once, straight into the result.
template <std::u16string_view (*F)(std::u16string_view, int64_t)>
void Cut(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  TVlnVariant scratch;
  std::u16string_view s;
  int64_t n;
  if (TextAndCount(ctx, args, scratch, s, n)) VlnSetTextResult(result, F(s, n));
}

void Exchange(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string s, from, to;
  if (!VlnCheckArgCount(ctx, args, 3, 3) || !VlnArgString(ctx, args[0], s) || !VlnArgString(ctx, args[1], from) ||
      !VlnArgString(ctx, args[2], to))
    return;
  VlnFnExchange(ctx, s, from, to, result);
}

// The first character of a character option as an 8-bit character; 0 for
// an empty text.
bool CharOption(TVlnFunctionContext& ctx, const TVlnVariant& arg, char& c) {
  std::u16string s;
  if (!VlnArgString(ctx, arg, s)) return false;
  c = s.empty() ? '\0' : static_cast<char>(hvWideCharToAnsi(s[0]));
  return true;
}

void Str(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  TVlnStrFormat format;
  format.DecimalChar = ctx.DecimalSeparator;
  if (!VlnCheckArgCount(ctx, args, 1, 6)) return;
  if (args.size() > 1 && !VlnArgInteger(ctx, args[1], format.Width)) return;
  if (args.size() > 2 && !VlnArgInteger(ctx, args[2], format.Precision)) return;
  if (args.size() > 3 && !CharOption(ctx, args[3], format.ThousandSeparator)) return;
  if (args.size() > 4 && !CharOption(ctx, args[4], format.FillChar)) return;
  if (args.size() > 5 && !CharOption(ctx, args[5], format.DecimalChar)) return;
  VlnFnStr(ctx, args[0], format, result);
}

// Str of one integer: the default format (width 1, no decimals, no
// separator) is its sign and digits alone, the decimal character unused.
// The digits go straight into the result's buffer, which mostly has room.
bool QuickStr(TVlnFunctionArgs args, TVlnVariant& result) {
  if (args.size() != 1 || args[0].VType != ValueType::Integer) return false;
  char16_t text[kVlnIntegerDigits];
  char16_t* const end = text + std::size(text);
  const char16_t* start = VlnIntegerDigitsW(args[0].Num, end);
  vln_variant_detail::Release(result);
  result.VType = ValueType::String;
  result.Str.append(start, static_cast<size_t>(end - start));
  return true;
}

void FillStr(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string s, fill;
  int64_t length = 0;
  if (!VlnCheckArgCount(ctx, args, 1, 3) || !VlnArgString(ctx, args[0], s)) return;
  if (args.size() > 1 && !VlnArgString(ctx, args[1], fill)) return;
  // Without a length the text keeps its own.
  length = static_cast<int64_t>(s.size());
  if (args.size() > 2 && !VlnArgInteger(ctx, args[2], length)) return;
  if (fill.empty()) return VlnSetTextResult(result, s);
  if (length < 0) length = 0;
  if (!VlnCheckTextLength(ctx, static_cast<uint64_t>(length))) return;
  VlnSetTextResult(result, VlnFillText(s, static_cast<size_t>(length), fill));
}

void ToHtml(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string s, allowed;
  if (!VlnCheckArgCount(ctx, args, 1, 2) || !VlnArgString(ctx, args[0], s)) return;
  if (args.size() > 1 && !VlnArgString(ctx, args[1], allowed)) return;
  VlnSetTextResult(result, VlnHtmlEncodeW(s, allowed));
}

void HexStr(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t value = 0, digits = 1;
  if (!VlnCheckArgCount(ctx, args, 1, 2) || !VlnArgInteger(ctx, args[0], value)) return;
  if (args.size() > 1 && !VlnArgInteger(ctx, args[1], digits)) return;
  if (digits > 0 && !VlnCheckTextLength(ctx, static_cast<uint64_t>(digits))) return;
  VlnSetTextResult(result, VlnFnHexStr(value, digits));
}

// ---- group 202: one integer ----

void Chr(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t n;
  if (VlnCheckArgCount(ctx, args, 1, 1) && VlnArgInteger(ctx, args[0], n)) VlnSetTextResult(result, VlnFnChr(n));
}

void DigitStr(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t n;
  if (VlnCheckArgCount(ctx, args, 1, 1) && VlnArgInteger(ctx, args[0], n))
    VlnSetTextResult(result, VlnFnDigitStr(n));
}

const TVlnFunctionEntry kTable[] = {
    {201, 1, "Soundex", TextToText<VlnFnSoundex>},
    {201, 3, "Upper", TextToText<Upper>},
    {201, 5, "Length", Length},
    {201, 6, "Swap", TextToText<Swap>},
    {201, 9, "Asc", Asc},
    {201, 22, "Val", Val},
    {201, 23, "ValStr", ValStr},
    {201, 26, "OemToAnsi", TextToText<OemToAnsi>},
    {201, 27, "AnsiToOem", TextToText<AnsiToOem>},
    {201, 31, "(HTML to text)", TextToText<StripHtml>},
    {201, 36, "(text to HTML)", TextToText<HtmlAll>},
    {201, 37, "TestLn", TextToText<VlnFnTestLn>},
    {201, 46, "Lower", TextToText<Lower>},
    {201, 47, "RealVal", RealVal},
    {206, 1, "Pos", Count<VlnFnPos>},
    {206, 2, "Scan", Count<VlnFnScan>},
    {206, 10, "SubPath", SubPath},
    {206, 15, "LTrim", Trim<true>},
    {206, 16, "RTrim", Trim<false>},
    {207, 27, "NTimes", NTimes},
    {207, 28, "Exchange", Exchange},
    {207, 30, "Str", Str},
    {207, 35, "LeftStr", Cut<VlnLeftPart>},
    {207, 36, "RightStr", Cut<VlnRightPart>},
    {207, 73, "FillStr", FillStr},
    {207, 75, "ToHtml", ToHtml},
    {207, 88, "HexStr", HexStr},
    {202, 10, "Chr", Chr},
    {202, 11, "DigitStr", DigitStr},
};

const TVlnQuickEntry kQuickTable[] = {
    {201, 5, QuickLength},
    {207, 30, QuickStr},
};

}  // namespace

std::span<const TVlnFunctionEntry> VlnStringFunctionTable() { return kTable; }

std::span<const TVlnQuickEntry> VlnStringQuickTable() { return kQuickTable; }
