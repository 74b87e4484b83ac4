// Dates, times and timestamps as text: the two process-wide format settings,
// the fixed engine forms, the forms the settings choose, and the engine's own
// parsers.
//
// Format texts use the engine's date-time format language: d/dd day,
// m/mm month, yy/yyyy year, h/hh hour, nn minutes, ss seconds, zzz
// milliseconds, am/pm a 12-hour clock with "am" or "pm" in the case written;
// text in double or single quotes is written as it stands, every other
// character too.
//
// The "system" settings (-1) and the weekday names follow the environment's
// time locale (LC_ALL, LC_TIME, LANG).  Where that is the plain C/POSIX locale
// the system is taken to be German: dd.mm.yyyy, hh:nn, hh:nn:ss and the German
// weekday names.
//
// Texts are 8-bit (Windows-1252).  Parsers answer 0 for valid and 1 for
// invalid text and leave their outputs as they were when the text is invalid,
// unless a function says otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/VlnDate.h"

// Both settings are 0 at program start; valid values are -1 to 3.
void VlnSetDateTimeFormats(int16_t dateSetting, int16_t timeSetting);
int16_t VlnDateFormatSetting();
int16_t VlnTimeFormatSetting();

// The format text of the current date setting; left as it was for a setting
// that has none.
void VlnDateFormatString(std::string& format);
// The same for the time setting and a kind 1 (hours) to 4 (with milliseconds).
void VlnTimeFormatString(int kind, std::string& format);
// Writes a date and time through a format text.
std::string FormatDateTimeText(const std::string& format, int year, int month, int day, int hour, int minute,
                               int second, int millisecond);

// A locale's strftime pattern as a format text, its literal characters
// quoted; dropSeconds takes the seconds and their separator out (the short
// time form).  Names and other non-numeric fields are left out.
std::string StrftimeToFormatText(const std::string& pattern, bool dropSeconds);

// Fixed forms
std::string VlnDateToStr(int32_t packed);                         // dd.mm.yyyy, empty for year 0
std::string VlnTicksToTimeStr(int kind, int64_t ticks);           // hh, hh:nn, hh:nn:ss, hh:nn:ss.zzz
std::string VlnTimeToStrKind(int32_t ms, int kind);               // at most 20 characters
std::string VlnTimeStampToStr(const TVlnTimeStamp& t, int kind);  // date "_" time, at most 30
// Forms of the settings
std::string VlnDateToStrFmt(int32_t packed);                         // at most 10 characters
std::string VlnTimeToStrFmt(int32_t ms, int kind);                   // at most 20
std::string VlnTimeStampToStrFmt(const TVlnTimeStamp& t, int kind);  // at most 30
// The long weekday name of a day number, at most 10 characters.
std::string VlnWeekdayName(int32_t days);

// Reads a decimal number at pos (0-based).  With a separator (not 0) the
// character at pos must be it and is stepped over, else 0 is returned and pos
// stays.  Digits are read while the value is below 10,000.
int VlnReadNumber(const std::string& text, char separator, size_t& pos);
// d.m.y, m/d/y or y-m-d; the output is 0 unless the text is valid; an empty
// text is valid and gives 0.
int VlnStrToDate(const std::string& text, int32_t& packed);
// h[:n[:s[.z]]] with an optional " AM"/" PM"; ticks hold the milliseconds.
int VlnParseTime(const std::string& text, int& hour, int& minute, int& second, int64_t& ticks);
// 24:00 is accepted and gives a full day.
int VlnStrToTimeMs(const std::string& text, int32_t& ms);
int VlnStrToTimeTicks(const std::string& text, int64_t& ticks);
// "h:mm" or "h[.mm] AM|PM"; the output starts at 0.
int VlnStrToTimeMinutes(const std::string& text, int32_t& minutes);
// Date and time separated by "_" or a blank; a time alone gets 1 January of
// year 1.  24:00 becomes midnight of the next day.
int VlnStrToTimeStamp(const std::string& text, TVlnTimeStamp& t);
// Tries the locale's date-time forms first, then VlnStrToTimeStamp.
int VlnStrToTimeStampW(const std::u16string& text, TVlnTimeStamp& t);
