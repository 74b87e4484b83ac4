// The statement keywords: the first word of a statement line, in English or
// German, turned into the statement's token.
//
// Invariants: 77 records of a lower-case name of at most 13 characters
// (8-bit, Windows-1252) and a token, sorted ascending in the engine's
// case-insensitive collation; a lookup bisects records 1 to 77 with that
// compare, so "FOR", "For" and "for" are one word and "fuss" and "fuß" meet
// the same token.  Tokens 3, 10, 40 and 47 have no keyword; a line that
// begins with "!" is an assignment (44) without the table, and a word that
// is no keyword is 54.  The table is constant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum TVlnStatementToken : uint8_t {
  stkAggregates = 1,
  stkAppend = 2,
  stkUntil = 4,
  stkClass = 5,
  stkConst = 6,
  stkData = 7,
  stkDef = 8,
  stkDllProc = 9,
  stkElsIf = 11,
  stkInclude = 12,
  stkEnd = 13,
  stkEndProc = 14,
  stkEndSub = 15,
  stkEpilogue = 16,
  stkReplace = 17,
  stkExcept = 18,
  stkExit = 19,
  stkIf = 20,
  stkFilter = 21,
  stkFinally = 22,
  stkFor = 23,
  stkFooter = 24,
  stkGroup = 25,
  stkHeader = 26,
  stkLetter = 27,
  stkNext = 28,
  stkModule = 29,
  stkPrimTable = 30,
  stkPrologue = 31,
  stkProcedure = 32,
  stkRelation = 33,
  stkReport = 34,
  stkReturn = 35,
  stkSelection = 36,
  stkWhile = 37,
  stkElse = 38,
  stkSolve = 39,
  stkSub = 41,
  stkTry = 42,
  stkUses = 43,
  stkLet = 44,  // also every "!" line
  stkDim = 45,
  stkRepeat = 46,
  stkSetAccess = 48,
  stkFont = 49,
  stkSetFont = 50,
  stkGroupHeader = 51,
  stkGroupFooter = 52,
  stkSortBy = 53,
  stkNoKeyword = 54,
};

struct TVlnStatementKeyword {
  std::string Name;  // Windows-1252, lower case
  uint8_t Token = 0;
};

constexpr int kVlnStatementKeywordCount = 77;
constexpr size_t kVlnStatementKeywordMaxLength = 13;

// Record 1 to 77 in table order.
const TVlnStatementKeyword& VlnStatementKeywordAt(int number);

// The token of a word, 54 when the word is no keyword.
uint8_t VlnFindStatementKeyword(std::string_view word);

// A statement line split into its keyword token and argument text.
struct TVlnStatementLine {
  uint8_t Token = stkNoKeyword;
  std::string Argument;  // the rest of the line, blanks around it removed
  bool Dynamic = false;  // the argument began with "_", which is removed
};

// Reads the statement at a 1-based position of a line: a leading "!" gives
// the assignment token and the rest of the line; else the first word after
// blanks is looked up, and on a hit the rest of the line becomes the
// argument.  A word that is no keyword gives 54 and no argument.
TVlnStatementLine VlnLookupStatementKeyword(std::string_view line, int32_t position = 1);
