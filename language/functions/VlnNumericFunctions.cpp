// Numeric built-ins.  Group 202 reads exactly one argument (real for the
// elementary functions, integer for the rest); Round and the bit operations
// of group 207 read their own lists.
#include "language/functions/VlnNumericFunctions.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

#include "foundation/hvCodePage.h"

// Computes the language's numeric built-ins in two layers. The cores take plain values and either
// return a number or write the result and report range errors through the context; the wrappers
// below check the argument count, read the arguments and call a core. The table at the end ties
// group and code pairs to the wrappers, several of them made from templates. The state kept
// between calls is the random generator, which a mutex guards.
double VlnFnAbs(double x) { return std::fabs(x); }
double VlnFnFrac(double x) { return x - std::trunc(x); }
double VlnFnSin(double x) { return std::sin(x); }
double VlnFnCos(double x) { return std::cos(x); }
double VlnFnArctan(double x) { return std::atan(x); }
double VlnFnCeil(double x) { return std::ceil(x); }
double VlnFnFloor(double x) { return std::floor(x); }

namespace {

// 2^63 is exact as a double, while the largest int64_t is not and would round up to this same
// value.
constexpr double kTwoTo63 = 9223372036854775808.0;

// The upper bound is exclusive and the lower inclusive, so -2^63 passes and 2^63 fails. NaN fails
// both comparisons.
bool FitsInt64(double x) { return x >= -kTwoTo63 && x < kTwoTo63; }

}  // namespace

void VlnFnInt(TVlnFunctionContext& ctx, double x, TVlnVariant& result) {
  double t = std::trunc(x);
  // The range test must come before the cast, which is undefined for a value outside int64_t.
  if (!FitsInt64(t)) {
    ctx.SetError(43);
    return;
  }
  VlnSetIntegerResult(result, static_cast<int64_t>(t));
}

void VlnFnLog(TVlnFunctionContext& ctx, double x, TVlnVariant& result) {
  // Written as a negation so that NaN takes this branch too. The result is set to 0 in both modes,
  // and the error is held back until execution.
  if (!(x > 0)) {
    if (ctx.Executing) ctx.SetError(43);
    VlnSetRealResult(result, 0);
    return;
  }
  VlnSetRealResult(result, std::log(x));
}

void VlnFnExp(TVlnFunctionContext& ctx, double x, TVlnVariant& result) {
  double y = std::exp(x);
  // Overflow shows as infinity: exp(710) exceeds the largest double, about 1.8e308.
  if (!std::isfinite(y)) {
    ctx.SetError(43);
    VlnSetRealResult(result, 0);
    return;
  }
  VlnSetRealResult(result, y);
}

void VlnFnSqrt(TVlnFunctionContext& ctx, double x, TVlnVariant& result) {
  if (x < 0 || std::isnan(x)) {
    if (ctx.Executing) ctx.SetError(43);
    VlnSetRealResult(result, 0);
    return;
  }
  VlnSetRealResult(result, std::sqrt(x));
}

void VlnFnRandom(TVlnFunctionContext& ctx, int64_t high, TVlnVariant& result) {
  // One generator for the process, never seeded by the language: a program
  // that wants another sequence has no way to ask, as with the platform's.
  static std::mutex guard;
  static std::mt19937_64 generator;
  // Set before high is looked at, so even the fixed 0 for high <= 0 is marked as not constant.
  ctx.NotConstant = true;
  int64_t r = 0;
  // The distribution needs a lower bound no greater than its upper one, which high <= 0 would
  // break.
  if (high > 0) {
    std::lock_guard<std::mutex> lock(guard);
    r = std::uniform_int_distribution<int64_t>(0, high - 1)(generator);
  }
  VlnSetIntegerResult(result, r);
}

namespace {

// x rounded to n > 0 decimals on its decimal text of 15 significant digits,
// a first dropped digit of 5 or more rounding up in magnitude; the result
// is the number that text stands for.  Whole numbers are their own text.
// (VlnRoundFloat counts the "0" before the point of a number below 1 as a
// digit and so keeps only 14; the rule here keeps 15 in every magnitude.)
double RoundOnDecimalText(double x, int64_t n) {
  // Returning early also spares whole numbers of more than 15 digits, which the text below would
  // shorten.
  if (x == std::trunc(x)) return x;
  char buffer[64];
  // 14 digits after the point plus the one before it make the 15 significant digits.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 14);
  if (ec != std::errc()) return x;
  std::string_view text(buffer, static_cast<size_t>(end - buffer));  // [-]d.ddddddddddddddde[+-]xx
  bool negative = text[0] == '-';
  std::string_view mantissa = text.substr(negative ? 1 : 0, text.find('e') - (negative ? 1 : 0));
  int exponent = 0;
  std::string_view exponentText = text.substr(text.find('e') + 1);
  // from_chars does not accept a leading '+'.
  if (exponentText[0] == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // Joins the digits without the point, so 2.345 becomes "2345" with exponent 0.
  std::string digits(1, mantissa[0]);
  digits.append(mantissa.substr(2));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Decimals the number really has once trailing zeros are gone: "2345" with exponent 0 gives 4 -
  // 1 = 3. Comparing this with n before any sum also keeps a huge n, such as 2^62, from
  // overflowing.
  int64_t decimals = static_cast<int64_t>(digits.size()) - (exponent + 1);
  double value = x;
  // Nothing to drop, but the text is still read back, which clears binary noise: 0.1 + 0.2 prints
  // as 3.00000000000000e-01 and returns as 0.3.
  if (decimals <= n) {
    std::from_chars(buffer, end, value);
    return value;
  }
  // n < decimals <= 15 + 323, so the sums below stay small.
  int64_t keep = exponent + 1 + n;
  // keep counts the leading digits that survive. At 0 or below none do, and "0" stands in as the
  // digit that a round-up can raise.
  std::string kept = keep > 0 ? digits.substr(0, static_cast<size_t>(keep)) : std::string("0");
  // decimals > n means digits.size() > keep, so the index is valid. With keep at 0 the first digit
  // decides: 0.007 to 2 decimals gives 0.01. A negative keep means the value is below half a unit,
  // so nothing rounds up.
  if (keep >= 0 && digits[static_cast<size_t>(keep)] >= '5') {
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    // Every kept digit was 9, so the number grows by one digit: 9.995 to 2 decimals goes from
    // "999" to "1000", read as 1000e-2 = 10.
    if (i == 0)
      kept.insert(0, 1, '1');
    else
      ++kept[i - 1];
  }
  // The kept digits form a whole number scaled by 10^-n, so a single text-to-double conversion
  // yields the result: "235e-2" is 2.35.
  std::string result = (negative ? "-" : "") + kept + "e-" + std::to_string(n);
  std::from_chars(result.data(), result.data() + result.size(), value);
  return value;
}

}  // namespace

void VlnFnRound(TVlnFunctionContext& ctx, double x, int64_t precision, TVlnVariant& result) {
  if (precision > 0) return VlnSetRealResult(result, RoundOnDecimalText(x, precision));
  // nearbyint follows the current rounding mode; the default one takes halves to even, so 2.5
  // gives 2 and 3.5 gives 4. Negative precisions land here as well.
  double r = std::nearbyint(x);
  if (!FitsInt64(r)) {
    ctx.SetError(43);
    return;
  }
  VlnSetIntegerResult(result, static_cast<int64_t>(r));
}

void VlnFnGetDir(TVlnFunctionContext& ctx, int64_t drive, TVlnVariant& result) {
  std::u16string dir;
  if (ctx.Executing && drive == 0) {
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing, and dir then stays
    // empty.
    std::filesystem::path p = std::filesystem::current_path(ec);
    if (!ec) dir = hvUtf8ToWide(p.string());
  }
  VlnSetTextResult(result, dir);
}

int64_t VlnBitShl(int64_t value, int64_t n) {
  unsigned count = static_cast<unsigned>(n & 0xFF);
  // C++ leaves a shift by 64 or more undefined for a 64-bit value, so those counts are answered
  // here. A count of -1 has low byte 255 and gives 0.
  if (count > 63) return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(value) << count);
}

int64_t VlnBitShr(int64_t value, int64_t n) {
  unsigned count = static_cast<unsigned>(n & 0xFF);
  if (count > 63) return 0;
  // The unsigned cast makes this a logical shift that fills with zeros: -1 shifted by 63 gives 1,
  // not -1.
  return static_cast<int64_t>(static_cast<uint64_t>(value) >> count);
}

int64_t VlnTestBit(int64_t value, int64_t position) {
  uint32_t low = static_cast<uint32_t>(value);
  // The mask keeps the shift within the 32-bit word, so position 32 reads bit 0 and -1 reads bit
  // 31.
  return (low >> (static_cast<uint64_t>(position) & 31)) & 1;
}

namespace {

// ---- group 202: one real argument ----

template <double (*F)(double)>
void RealToReal(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  double x;
  // The count check must come first, because args[0] is read right after it. On failure the result
  // stays as it was.
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !VlnArgReal(ctx, args[0], x)) return;
  VlnSetRealResult(result, F(x));
}

// For cores that can fail: they receive the context to report an error and write the result
// themselves.
template <void (*F)(TVlnFunctionContext&, double, TVlnVariant&)>
void RealCore(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  double x;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !VlnArgReal(ctx, args[0], x)) return;
  F(ctx, x, result);
}

// ---- group 202: one integer argument ----

bool OneInteger(TVlnFunctionContext& ctx, TVlnFunctionArgs args, int64_t& n) {
  return VlnCheckArgCount(ctx, args, 1, 1) && VlnArgInteger(ctx, args[0], n);
}

void Random(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t n;
  if (OneInteger(ctx, args, n)) VlnFnRandom(ctx, n, result);
}

void GetDir(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t n;
  if (OneInteger(ctx, args, n)) VlnFnGetDir(ctx, n, result);
}

// The argument's value plays no part; once it reads as an integer, the answer is 1.
void DelMemo(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t n;
  if (OneInteger(ctx, args, n)) VlnSetIntegerResult(result, 1);
}

// The process's arguments as Linux keeps them: NUL-separated in
// /proc/self/cmdline; number 0 is the program's path.
std::u16string ProcessParameter(int64_t number) {
  if (number < 0) return std::u16string();
  if (number == 0) {
    std::error_code ec;
    // The link gives the path of the running executable, whatever name it was started under.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::u16string() : hvUtf8ToWide(exe.string());
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string item;
  // An empty argument still takes up a number, as getline returns an empty item for it. A number
  // past the last argument ends the loop and gives empty text.
  for (int64_t i = 0; std::getline(in, item, '\0'); ++i)
    if (i == number) return hvUtf8ToWide(item);
  return std::u16string();
}

void ParamStr(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t n;
  if (OneInteger(ctx, args, n)) VlnSetTextResult(result, ProcessParameter(n));
}

void RecordReadingSwitch(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant&) {
  int64_t n;
  // The argument is read in both modes, but the switch is thrown when executing and when a handler
  // is installed. No result is written.
  if (OneInteger(ctx, args, n) && ctx.Executing && ctx.SetRecordReading) ctx.SetRecordReading(n != 0);
}

// ---- group 207 ----

void Round(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  double x;
  int64_t precision = 0;
  if (!VlnCheckArgCount(ctx, args, 1, 2) || !VlnArgReal(ctx, args[0], x)) return;
  if (args.size() > 1 && !VlnArgInteger(ctx, args[1], precision)) return;
  VlnFnRound(ctx, x, precision, result);
}

// values needs room for maximum entries. Slots beyond the given arguments keep what the caller put
// there, which is how Shift gets its default count.
bool Integers(TVlnFunctionContext& ctx, TVlnFunctionArgs args, size_t required, size_t maximum, int64_t* values) {
  if (!VlnCheckArgCount(ctx, args, required, maximum)) return false;
  for (size_t i = 0; i < args.size(); ++i)
    if (!VlnArgInteger(ctx, args[i], values[i])) return false;
  return true;
}

void TestBit(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t v[2];
  if (Integers(ctx, args, 2, 2, v)) VlnSetIntegerResult(result, VlnTestBit(v[0], v[1]));
}

template <int64_t (*F)(int64_t, int64_t)>
void BinaryBits(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t v[2];
  if (Integers(ctx, args, 2, 2, v)) VlnSetIntegerResult(result, F(v[0], v[1]));
}

template <int64_t (*F)(int64_t, int64_t)>
void Shift(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  // The second slot is preset to 1, so a call with one argument shifts by one bit: BitShl(5) gives
  // 10.
  int64_t v[2] = {0, 1};
  if (Integers(ctx, args, 1, 2, v)) VlnSetIntegerResult(result, F(v[0], v[1]));
}

void BitNot(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t v[1];
  if (Integers(ctx, args, 1, 1, v)) VlnSetIntegerResult(result, ~v[0]);
}

int64_t And(int64_t a, int64_t b) { return a & b; }
// Clears in a the bits that are set in b: 12 and 10 give 4.
int64_t AndNot(int64_t a, int64_t b) { return a & ~b; }
int64_t Or(int64_t a, int64_t b) { return a | b; }
int64_t Xor(int64_t a, int64_t b) { return a ^ b; }

// Routines are identified by group and code, so changing a number here changes which routine a
// call reaches.
const TVlnFunctionEntry kTable[] = {
    {202, 1, "Abs", RealToReal<VlnFnAbs>},
    {202, 2, "Frac", RealToReal<VlnFnFrac>},
    {202, 3, "Int", RealCore<VlnFnInt>},
    {202, 4, "Random", Random},
    {202, 5, "Sin", RealToReal<VlnFnSin>},
    {202, 6, "Cos", RealToReal<VlnFnCos>},
    {202, 7, "Log", RealCore<VlnFnLog>},
    {202, 8, "Exp", RealCore<VlnFnExp>},
    {202, 9, "Sqrt", RealCore<VlnFnSqrt>},
    {202, 17, "GetDir", GetDir},
    {202, 24, "DelMemo", DelMemo},
    {202, 25, "ParamStr", ParamStr},
    {202, 26, "(record reading switch)", RecordReadingSwitch},
    {202, 27, "Arctan", RealToReal<VlnFnArctan>},
    {202, 28, "Ceil", RealToReal<VlnFnCeil>},
    {202, 29, "Floor", RealToReal<VlnFnFloor>},
    {207, 10, "TestBit", TestBit},
    {207, 22, "Round", Round},
    {207, 68, "BitAnd", BinaryBits<And>},
    {207, 70, "BitAndNot", BinaryBits<AndNot>},
    {207, 71, "BitOr", BinaryBits<Or>},
    {207, 84, "BitNot", BitNot},
    {207, 85, "BitXor", BinaryBits<Xor>},
    {207, 86, "BitShl", Shift<VlnBitShl>},
    {207, 87, "BitShr", Shift<VlnBitShr>},
};

}  // namespace

// The span refers to a constant with static lifetime, so callers may keep it.
std::span<const TVlnFunctionEntry> VlnNumericFunctionTable() { return kTable; }
