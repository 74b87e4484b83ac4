// Settings lines of jobs and reports: the 34 two-letter codes, the syntax
// ". code value, code value ..." and what each code changes.
//
// A line is applied once while compiling and again when the program runs;
// each code acts at compile time, at run time or at both (margins and page
// sizes are stored at compile time and also scaled at run time).  The print
// state lives in the print output; the switches of the compiler, the solver
// and the session that settings lines also change are kept in
// TVlnSettingSwitches, which the compiler owns and hands on to them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "language/print/VlnPrintOut.h"

// Each code followed by "|"; a code's number is its 1-based position div 3.
inline constexpr char16_t VlnPrintSettingCodes[] =
    u"PA|EC|MT|PO|PL|PW|PN|FF|CP|NL|ST|GP|HE|AK|NB|DE|RW|GC|HL|AB|PS|DF|MR|MB|MM|HF|FL|EV|DY|DX|VL|HT|DB|SV|";

enum TVlnSettingCode : int {
  pscPA, pscEC, pscMT, pscPO, pscPL, pscPW, pscPN, pscFF, pscCP, pscNL, pscST, pscGP,
  pscHE, pscAK, pscNB, pscDE, pscRW, pscGC, pscHL, pscAB, pscPS, pscDF, pscMR, pscMB,
  pscMM, pscHF, pscFL, pscEV, pscDY, pscDX, pscVL, pscHT, pscDB, pscSV,
  pscUnknown,  // 34
};

// A value stops growing once it reaches this (it still fits 16 bits).
constexpr int32_t kVlnSettingValueLimit = 6500;
// The error of an unknown code.
constexpr int kVlnUnknownSettingError = 82;

struct TVlnSettingSwitches {
  bool ErrorReporting = false;    // EC: run-time errors before an assignment continue
  bool AkOption = false;          // AK: the services' option
  uint8_t SolverOption = 0;       // SV
  bool BreakCheck = true;         // NB 1 turns the user-break test off
  bool Aborted = false;           // ST
  bool Stopped = false;           // ST; also ends the parsing of a line
  bool AutomaticLineEnd = true;   // AB, compile time only
  bool MarkupConversion = false;  // HT: markup conversion of source lines
  // PA and CP at run time end the page through this when it is set (the
  // running report's page break, with footer, page number and header);
  // without it the print output's own new page.
  std::function<void()> PageBreak;
};

// An unknown code: error 82, the code as its argument and the 1-based column
// of the code in the line (the caller knows the line).
struct TVlnSettingsError {
  int Number = 0;
  std::u16string Argument;
  int32_t Column = 0;
};

// The code number of the text's first two characters (upper-cased, padded
// with a blank), pscUnknown when there is none.
int VlnFindSetting(std::u16string_view text);

// Parses the line from its first "." on and applies each code; stops at the
// first unknown code.  Returns the error (Number 0 on success).
TVlnSettingsError VlnParseSettings(std::u16string_view line, bool atCompileTime, TVlnPrintOut& out,
                                   TVlnSettingSwitches& switches);

// The value of the setting named by the text (an optional leading "." is
// skipped); 0 for the codes that have none.
int64_t VlnGetSetting(std::u16string_view text, const TVlnPrintOut& out, const TVlnSettingSwitches& switches);
