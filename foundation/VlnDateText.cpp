/*
 * Turns dates and times into text and reads them back, either in fixed engine forms or in forms
 * picked by two process-wide settings. When a settings form is written, the setting selects a
 * format text from a table or from the environment's locale, and FormatDateTimeText expands it
 * field by field. The locale's strftime patterns are first translated into the same format
 * language, once, on the first request, so later changes to the environment have no effect.
 * Reading runs the other way: VlnReadNumber picks numbers off the text, the date and time parsers
 * check their ranges, and the timestamp parsers split the text and combine the two results.
 */
#include "foundation/VlnDateText.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/hvCodePage.h"

namespace {

// Each setting is atomic by itself; the two are not changed together as one step.
std::atomic<int16_t> dateSetting{0};
std::atomic<int16_t> timeSetting{0};

// Indexed by the date setting, 0 to 3. The system setting -1 has no row here.
const char* const kDateFormats[4] = {
    "dd\".\"mm\".\"yyyy",
    "d\".\"mm\".\"yy",
    "m\"/\"d\"/\"yy",
    "yyyy\"-\"mm\"-\"dd",
};

// The first index is the time setting, the second is the kind minus 1, so each row runs from hours
// alone to milliseconds.
const char* const kTimeFormats[4][4] = {
    {"hh", "hh\":\"nn", "hh\":\"nn\":\"ss", "hh\":\"nn\":\"ss\".\"zzz"},
    {"h", "h\":\"nn", "h\":\"nn\":\"ss", "h\":\"nn\":\"ss\",\"zzz"},
    {"h am/pm", "h\":\"nn am/pm", "h\":\"nn\":\"ss am/pm", "h\":\"nn\":\"ss\".\"zzz am/pm"},
    {"h", "h\":\"nn", "h\":\"nn\":\"ss", "h\":\"nn\":\"ss\".\"zzz"},
};

// What the environment's time locale says, read once.
struct SystemTimeLocale {
  // These initial values stay in force when the locale is plain C/POSIX or cannot be loaded.
  std::string shortDate = "dd\".\"mm\".\"yyyy";
  std::string shortTime = "hh\":\"nn";
  std::string longTime = "hh\":\"nn\":\"ss";
  // Starts with Sunday, to match the numbering of WeekdayOfDays.
  std::array<std::string, 7> weekdays = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                         "Donnerstag", "Freitag", "Samstag"};
  locale_t locale = nullptr;  // set only for a real (not C/POSIX) locale
};

// No name at all counts as plain, and so do variants with a suffix such as "C.UTF-8".
bool IsPlainCLocale(const char* name) {
  if (!name || !*name) return true;
  if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return true;
  return name[0] == 'C' && name[1] == '.';
}

// The first variable that is set and not empty wins, so LC_ALL overrides LC_TIME and LC_TIME
// overrides LANG.
const char* EnvironmentTimeLocale() {
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return nullptr;
}

// strftime pattern -> format text; literal characters are quoted so that they
// are written as they stand.
std::string TranslatePattern(const std::string& p) {
  std::string out;
  // A double quote cannot stand inside double quotes, so it alone is wrapped in single quotes.
  auto literal = [&out](char c) {
    if (c == '"') {
      out += "'\"'";
    } else {
      out += '"';
      out += c;
      out += '"';
    }
  };
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%' || i + 1 >= p.size()) {
      literal(p[i]);
      continue;
    }
    char c = p[++i];
    // E and O only ask for an alternative form of the field that follows, so they are stepped
    // over: %Ey is handled as %y.
    if ((c == 'E' || c == 'O') && i + 1 < p.size()) c = p[++i];
    switch (c) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "mm"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'H': out += "hh"; break;
      case 'k': out += "h"; break;
      // The same text as for %H: whether hours run to 12 or 24 is decided by an am/pm mark
      // elsewhere in the finished format text.
      case 'I': out += "hh"; break;
      case 'l': out += "h"; break;
      case 'M': out += "nn"; break;
      case 'S': out += "ss"; break;
      // The case matters, because FormatDateTimeText copies the letters of the mark into its
      // output.
      case 'p': out += "AM/PM"; break;
      case 'P': out += "am/pm"; break;
      case 'T': out += "hh\":\"nn\":\"ss"; break;
      case 'R': out += "hh\":\"nn"; break;
      case 'D': out += "mm\"/\"dd\"/\"yy"; break;
      case 'F': out += "yyyy\"-\"mm\"-\"dd"; break;
      case 'r': out += "hh\":\"nn\":\"ss AM/PM"; break;
      case '%': literal('%'); break;
      case 'n': literal(' '); break;
      case 't': literal(' '); break;
      default: break;  // names and other fields have no place in a short form
    }
  }
  return out;
}

// The long time pattern without its seconds: the short form.
std::string WithoutSeconds(std::string p) {
  // The combined fields hide their seconds, so they are spelled out before the search for %S
  // below.
  for (auto [from, to] : {std::pair<const char*, const char*>{"%T", "%H:%M:%S"}, {"%r", "%I:%M:%S %p"}}) {
    for (size_t at; (at = p.find(from)) != std::string::npos;) p.replace(at, 2, to);
  }
  for (size_t at; (at = p.find("%S")) != std::string::npos;) {
    // The separator before the seconds goes with them: in "%H:%M:%S" the %S is at 6, three
    // characters are erased from 5, and "%H:%M" remains.
    size_t from = at > 0 && p[at - 1] != '%' ? at - 1 : at;
    p.erase(from, at + 2 - from);
  }
  return p;
}

// Only text from a UTF-8 locale is converted; text in another codeset is returned byte for byte.
std::string LocaleTextToAnsi(const char* text, locale_t loc) {
  const char* codeset = nl_langinfo_l(CODESET, loc);
  if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
    return hvUtf8ToAnsi(text);
  return text;
}

// The static local is built by the first caller, and the language makes concurrent first callers
// wait for it, so the result can be read without a lock.
const SystemTimeLocale& SystemLocale() {
  static const SystemTimeLocale system = [] {
    SystemTimeLocale s;
    const char* name = EnvironmentTimeLocale();
    if (IsPlainCLocale(name)) return s;
    // LC_CTYPE is loaded as well because it determines the codeset that LocaleTextToAnsi asks for.
    locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    if (!loc) return s;
    s.locale = loc;  // kept for the life of the process
    s.shortDate = StrftimeToFormatText(nl_langinfo_l(D_FMT, loc), false);
    s.longTime = StrftimeToFormatText(nl_langinfo_l(T_FMT, loc), false);
    // The locale has no item for a time without seconds, so the short form is derived from the
    // long one.
    s.shortTime = StrftimeToFormatText(nl_langinfo_l(T_FMT, loc), true);
    for (int i = 0; i < 7; ++i) s.weekdays[i] = LocaleTextToAnsi(nl_langinfo_l(DAY_1 + i, loc), loc);
    return s;
  }();
  return system;
}

// Pads with zeros to the width but never shortens a longer number. The sign comes on top of the
// width: -5 at width 2 gives "-05".
std::string Digits(int64_t value, int width) {
  std::string s = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return value < 0 ? "-" + s : s;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Compares without regard to ASCII case; a word that would run past the end of the text does not
// match.
bool MatchesAt(const std::string& text, size_t pos, const char* what) {
  size_t n = std::strlen(what);
  if (pos + n > text.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (UpperAscii(text[pos + i]) != UpperAscii(what[i])) return false;
  return true;
}

// Quoted text is skipped, so a literal "am/pm" does not switch the clock. An unclosed quote ends
// the search, since FormatDateTimeText takes the rest as literal too.
bool UsesTwelveHourClock(const std::string& f) {
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '"' || f[i] == '\'') {
      size_t end = f.find(f[i], i + 1);
      if (end == std::string::npos) return false;
      i = end;
    } else if (MatchesAt(f, i, "am/pm") || MatchesAt(f, i, "a/p")) {
      return true;
    }
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

int ClampKind(int kind) { return kind < 1 ? 1 : kind > 4 ? 4 : kind; }

// A number read with VlnReadNumber and how many digits it took.
int ReadCounted(const std::string& text, char sep, size_t& pos, int& digits) {
  size_t start = pos;
  int v = VlnReadNumber(text, sep, pos);
  digits = static_cast<int>(pos - start);
  // The separator moved pos but is no digit: reading ".05" advances by 3 and counts 2.
  if (sep && pos > start) --digits;
  return v;
}

// The time part of a timestamp: 24:00 stands for midnight of the next day.
int ParseTimeOfStamp(const std::string& text, TVlnTimeStamp& t) {
  // The caller must have set t.Date already, because 24:00 is added to that date: 86,400,000 ms
  // from its midnight give the next day at 0.
  int32_t ms = t.Time;
  if (VlnStrToTimeMs(text, ms) != 0) return 1;
  t.Time = ms;
  if (ms >= VlnMsPerDay) t = VlnAddMsToTimeStamp(TVlnTimeStamp{t.Date, 0}, ms);
  return 0;
}

}  // namespace

std::string StrftimeToFormatText(const std::string& pattern, bool dropSeconds) {
  return TranslatePattern(dropSeconds ? WithoutSeconds(pattern) : pattern);
}

void VlnSetDateTimeFormats(int16_t dateSettingValue, int16_t timeSettingValue) {
  dateSetting = dateSettingValue;
  timeSetting = timeSettingValue;
}

int16_t VlnDateFormatSetting() { return dateSetting; }
int16_t VlnTimeFormatSetting() { return timeSetting; }

void VlnDateFormatString(std::string& format) {
  // Read once, so that the range check and the table index see the same value even if another
  // thread changes the setting.
  int16_t s = dateSetting;
  if (s == -1)
    format = SystemLocale().shortDate;
  else if (s >= 0 && s <= 3)
    format = kDateFormats[s];
}

void VlnTimeFormatString(int kind, std::string& format) {
  if (kind < 1 || kind > 4) return;
  int16_t s = timeSetting;
  // The system forms have only two lengths: kinds 1 and 2 share the short one, kinds 3 and 4 the
  // long one, which means no milliseconds.
  if (s == -1)
    format = kind <= 2 ? SystemLocale().shortTime : SystemLocale().longTime;
  else if (s >= 0 && s <= 3)
    format = kTimeFormats[s][kind - 1];
}

// Goes through the format text from left to right: quoted text first, then am/pm marks, then runs
// of one repeated letter, whose length selects the padding. The values are not checked here.
std::string FormatDateTimeText(const std::string& f, int year, int month, int day, int hour, int minute, int second,
                               int millisecond) {
  bool twelve = UsesTwelveHourClock(f);
  // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
  int shownHour = twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
  std::string out;
  size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    if (c == '"' || c == '\'') {
      size_t end = f.find(c, i + 1);
      // An unclosed quote makes the rest of the format literal.
      if (end == std::string::npos) end = f.size();
      out.append(f, i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    // Must come before the letter runs, or the m of the mark would be written as the month. The
    // morning half starts at i and the afternoon half three characters later.
    if (MatchesAt(f, i, "am/pm")) {
      out.append(f, hour < 12 ? i : i + 3, 2);
      i += 5;
      continue;
    }
    if (MatchesAt(f, i, "a/p")) {
      out += f[hour < 12 ? i : i + 2];
      i += 3;
      continue;
    }
    char u = UpperAscii(c);
    size_t n = 1;
    while (i + n < f.size() && UpperAscii(f[i + n]) == u) ++n;
    switch (u) {
      case 'D': out += Digits(day, n >= 2 ? 2 : 1); break;
      case 'M': out += Digits(month, n >= 2 ? 2 : 1); break;
      // One or two letters give the last two digits, 2024 as "24"; longer runs give at least four
      // digits.
      case 'Y': out += n <= 2 ? Digits(year % 100, 2) : Digits(year, 4); break;
      case 'H': out += Digits(shownHour, n >= 2 ? 2 : 1); break;
      case 'N': out += Digits(minute, n >= 2 ? 2 : 1); break;
      case 'S': out += Digits(second, n >= 2 ? 2 : 1); break;
      case 'Z': out += Digits(millisecond, n >= 2 ? 3 : 1); break;
      default: out.append(n, c); break;
    }
    i += n;
  }
  return out;
}

std::string VlnDateToStr(int32_t packed) {
  int y, m, d;
  VlnUnpackDate(packed, y, m, d);
  if (y == 0) return std::string();
  return Digits(d, 2) + "." + Digits(m, 2) + "." + Digits(y, 4);
}

// Kinds below 2 give hours only and kinds above 4 act like 4. For 3,723,004 ms, kind 3 gives
// "01:02:03" and kind 4 "01:02:03.004".
std::string VlnTicksToTimeStr(int kind, int64_t ticks) {
  if (ticks < 0) return std::string();
  int h, mi, s, ms;
  int64_t rest;
  VlnDecodeTicks(ticks, h, mi, s, ms, rest);
  std::string out = Digits(h, 2);
  if (kind >= 2) out += ":" + Digits(mi, 2);
  if (kind >= 3) out += ":" + Digits(s, 2);
  if (kind >= 4) out += "." + Digits(ms, 3);
  return out;
}

std::string VlnTimeToStrKind(int32_t ms, int kind) {
  return Cut(VlnTicksToTimeStr(kind, static_cast<int64_t>(ms) * VlnTicksPerMs), 20);
}

// Without a date the time stands alone, with no "_" before it; VlnTimeStampToStrFmt returns an
// empty text in that case.
std::string VlnTimeStampToStr(const TVlnTimeStamp& t, int kind) {
  std::string out = VlnDateToStr(t.Date);
  if (!out.empty()) out += "_";
  return Cut(out + VlnTimeToStrKind(t.Time, kind), 30);
}

std::string VlnDateToStrFmt(int32_t packed) {
  int y, m, d;
  VlnUnpackDate(packed, y, m, d);
  if (y == 0 || VlnTryPackDate(y, m, d) < 0) return std::string();
  // Starts empty, so a setting outside -1 to 3 yields an empty text.
  std::string format;
  VlnDateFormatString(format);
  return Cut(FormatDateTimeText(format, y, m, d, 0, 0, 0, 0), 10);
}

std::string VlnTimeToStrFmt(int32_t ms, int kind) {
  std::string format;
  // The kind is clamped first because VlnTimeFormatString ignores one outside 1 to 4.
  VlnTimeFormatString(ClampKind(kind), format);
  int h, mi, s, z;
  VlnDecodeTime(ms, h, mi, s, z);
  return Cut(FormatDateTimeText(format, 0, 0, 0, h, mi, s, z), 20);
}

std::string VlnTimeStampToStrFmt(const TVlnTimeStamp& t, int kind) {
  std::string date = VlnDateToStrFmt(t.Date);
  if (date.empty()) return date;
  // With both settings at 0 the parts have the fixed engine forms, so the fixed form's "_" is used
  // as well.
  std::string sep = dateSetting == 0 && timeSetting == 0 ? "_" : " ";
  return Cut(date + sep + VlnTimeToStrFmt(t.Time, kind), 30);
}

std::string VlnWeekdayName(int32_t days) { return Cut(SystemLocale().weekdays[WeekdayOfDays(days)], 10); }

int VlnReadNumber(const std::string& text, char separator, size_t& pos) {
  if (separator) {
    if (pos >= text.size() || text[pos] != separator) return 0;
    ++pos;
  }
  int value = 0;
  // The bound keeps the value at 99,999 or less, so it cannot overflow. Of "123456" the 6 stays
  // unread, and a caller that checks pos then refuses the text.
  while (pos < text.size() && IsDigit(text[pos]) && value < 10000) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return value;
}

int VlnStrToDate(const std::string& text, int32_t& packed) {
  packed = 0;
  if (text.empty()) return 0;
  // The separator alone decides the order of the fields; a dot takes precedence over a slash, and
  // without either the text is read as y-m-d.
  enum { DMY, MDY, YMD } form = text.find('.') != std::string::npos   ? DMY
                                : text.find('/') != std::string::npos ? MDY
                                                                      : YMD;
  char sep = form == DMY ? '.' : form == MDY ? '/' : '-';
  size_t pos = 0;
  int digits[3];
  int a = ReadCounted(text, 0, pos, digits[0]);
  int b = ReadCounted(text, sep, pos, digits[1]);
  int c = ReadCounted(text, sep, pos, digits[2]);
  // Catches mixed separators, stray characters and overlong numbers, since each of them stops the
  // reading early.
  if (pos != text.size()) return 1;
  int day, month, year, yearDigits;
  switch (form) {
    case DMY: day = a, month = b, year = c, yearDigits = digits[2]; break;
    case MDY: month = a, day = b, year = c, yearDigits = digits[2]; break;
    default: year = a, month = b, day = c, yearDigits = digits[0]; break;
  }
  if (year > 9999) return 1;
  // The number of digits written decides, not the value: "29" becomes 2029 and "30" becomes 1930,
  // while "0029" stays year 29.
  if (yearDigits == 1 || yearDigits == 2) year += year < 30 ? 2000 : 1900;
  if (day < 1 || day > 31 || month < 1 || month > 12) return 1;
  if (day > VlnDaysInMonth(year, month)) return 1;
  // 31.1.2024 packs to 2024 * 512 + 1 * 32 + 31 = 1,036,351.
  packed = VlnPackDate(year, month, day);
  return 0;
}

// A missing field reads as 0, so "7" is 7:00 and an empty text is midnight. The outputs are
// written only after every check has passed.
int VlnParseTime(const std::string& text, int& hour, int& minute, int& second, int64_t& ticks) {
  size_t pos = 0;
  int h = VlnReadNumber(text, 0, pos);
  int m = VlnReadNumber(text, ':', pos);
  int s = VlnReadNumber(text, ':', pos);
  int ms = VlnReadNumber(text, '.', pos);
  size_t left = text.size() - pos;
  if (left == 0) {
    bool inDay = h <= 23 && m <= 59 && s <= 59 && ms < 1000;
    // Hour 24 is accepted only as the exact end of the day, and is handed back as 24 for the
    // callers to deal with.
    bool endOfDay = h == 24 && m == 0 && s == 0 && ms == 0;
    if (!inDay && !endOfDay) return 1;
  } else if (left == 3 && text[pos] == ' ' && (UpperAscii(text[pos + 1]) == 'A' || UpperAscii(text[pos + 1]) == 'P') &&
             UpperAscii(text[pos + 2]) == 'M') {
    if (h < 1 || h > 12 || m >= 60 || s >= 60 || ms >= 1000) return 1;
    // 12 goes to 0 before the PM shift, so 12 AM gives 0 and 12 PM gives 12.
    if (h == 12) h = 0;
    if (UpperAscii(text[pos + 1]) == 'P') h += 12;
  } else {
    return 1;
  }
  hour = h;
  minute = m;
  second = s;
  ticks = static_cast<int64_t>(ms) * VlnTicksPerMs;
  return 0;
}

int VlnStrToTimeMs(const std::string& text, int32_t& ms) {
  int h, m, s;
  int64_t ticks;
  if (VlnParseTime(text, h, m, s, ticks) != 0) return 1;
  // The largest result is 86,400,000, for 24:00, which fits 32 bits.
  ms = h * 3600000 + m * 60000 + s * 1000 + static_cast<int32_t>(ticks / VlnTicksPerMs);
  return 0;
}

int VlnStrToTimeTicks(const std::string& text, int64_t& ticks) {
  int h, m, s;
  int64_t t;
  if (VlnParseTime(text, h, m, s, t) != 0) return 1;
  // The tick constants are 64-bit, which widens the products; a full day of 864,000,000,000 ticks
  // would not fit in an int.
  ticks = h * VlnTicksPerHour + m * VlnTicksPerMinute + s * VlnTicksPerSecond + t;
  return 0;
}

// Stricter than VlnParseTime: the colon form takes no AM or PM, and the other form needs one.
// "7.30 PM" gives 19 * 60 + 30 = 1170, while "7:30 PM" and a bare "7" are refused.
int VlnStrToTimeMinutes(const std::string& text, int32_t& minutes) {
  minutes = 0;
  if (text.empty()) return 0;
  size_t pos = 0;
  int h = VlnReadNumber(text, 0, pos);
  int m;
  if (pos < text.size() && text[pos] == ':') {
    m = VlnReadNumber(text, ':', pos);
    if (pos != text.size()) return 1;
  } else {
    m = pos < text.size() && text[pos] == '.' ? VlnReadNumber(text, '.', pos) : VlnReadNumber(text, 0, pos);
    while (pos < text.size() && text[pos] == ' ') ++pos;
    bool pm;
    if (MatchesAt(text, pos, "PM"))
      pm = true;
    else if (MatchesAt(text, pos, "AM"))
      pm = false;
    else
      return 1;
    // Anything after the AM or PM makes the text no time.
    if (pos + 2 != text.size()) return 1;
    if (h == 12) h = 0;
    if (pm) h += 12;
  }
  // Checked after the PM shift, so "13 PM" becomes hour 25 and fails. "24:00" passes and gives
  // 1440.
  if (!((h <= 23 && m < 60) || (h == 24 && m == 0))) return 1;
  minutes = h * 60 + m;
  return 0;
}

int VlnStrToTimeStamp(const std::string& text, TVlnTimeStamp& t) {
  // The underscore is looked for first, so that "01.02.2024_7:30 PM" is split there and not at the
  // blank before PM.
  size_t sep = text.find('_');
  if (sep == std::string::npos) sep = text.find(' ');
  if (sep == std::string::npos && text.find(':') != std::string::npos) {
    t.Date = VlnPackDate(1, 1, 1);
    return ParseTimeOfStamp(text, t);
  }
  if (sep == 0) return 1;
  int32_t packed;
  if (VlnStrToDate(sep == std::string::npos ? text : text.substr(0, sep), packed) != 0) {
    // VlnStrToDate leaves packed at 0 on failure, so an invalid date part empties the whole
    // timestamp.
    t.Date = packed;
    t.Time = 0;
    return 1;
  }
  t.Date = packed;
  // A date alone, or one followed by nothing but its separator, means midnight.
  if (sep == std::string::npos || sep + 1 == text.size()) {
    t.Time = 0;
    return 0;
  }
  return ParseTimeOfStamp(text.substr(sep + 1), t);
}

int VlnStrToTimeStampW(const std::u16string& text, TVlnTimeStamp& t) {
  if (text.empty()) {
    t = TVlnTimeStamp{};
    return 0;
  }
  const SystemTimeLocale& system = SystemLocale();
  if (system.locale) {
    std::string utf8 = hvWideToUtf8(text);
    for (const char* form : {"%x %X", "%x %H:%M", "%x"}) {
      // Cleared for each form, since a failed strptime_l may already have filled some fields, and
      // "%x" sets no time.
      std::tm tm{};
      const char* end = strptime_l(utf8.c_str(), form, &tm, system.locale);
      // The form must use up the whole text; otherwise the next one is tried.
      if (!end || *end) continue;
      // tm counts years from 1900 and months from 0. A negative result from either encoder rejects
      // this form.
      int32_t packed = VlnTryPackDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
      int32_t ms = VlnEncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
      if (packed < 0 || ms < 0) continue;
      t = TVlnTimeStamp{packed, ms};
      return 0;
    }
  }
  std::string ansi = hvWideToAnsi(text);
  if (ansi.size() > 255) ansi.resize(255);
  return VlnStrToTimeStamp(ansi, t);
}
