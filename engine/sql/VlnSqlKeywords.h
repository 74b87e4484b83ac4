// The fixed tables of the SQL dialect: the token codes, the reserved words,
// the data-type names with their engine column types, the SQL function
// names and the texts that name an expected token in error messages.
//
// Invariants: token codes are one byte, 0 to 113 for reserved words and
// punctuation, and every code from 0 to 113 names something; several words
// may share a code (ASC/ASCENDING, DESC/DESCENDING, and NULL/NUMERIC: the
// word NUMERIC is the NULL token).  Lookups are case-insensitive, changing
// only a-z, and take the first match in table order.  The tables are
// constant; nothing writes them at run time.  Type and function names are no
// reserved words: they scan as identifiers and the grammar recognises them
// where they may stand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace SqlToken {
// Token classes.
constexpr uint8_t DataType = 24;
constexpr uint8_t EndOfStatement = 37;
constexpr uint8_t Identifier = 55;
constexpr uint8_t Number = 79;
constexpr uint8_t Name = 91;  // a quoted or "$" name of a table, index, column
constexpr uint8_t String = 101;
// Punctuation.
constexpr uint8_t Asterisk = 8;
constexpr uint8_t Comma = 17;
constexpr uint8_t Slash = 31;
constexpr uint8_t Dot = 32;
constexpr uint8_t Equal = 38;
constexpr uint8_t GreaterEqual = 39;
constexpr uint8_t LessEqual = 40;
constexpr uint8_t Exclamation = 43;
constexpr uint8_t Greater = 52;
constexpr uint8_t OpenParen = 67;
constexpr uint8_t Less = 69;
constexpr uint8_t Minus = 72;
constexpr uint8_t NotEqual = 77;
constexpr uint8_t Colon = 84;  // also every parameter
constexpr uint8_t Bar = 86;
constexpr uint8_t Plus = 87;  // also "||"
constexpr uint8_t CloseParen = 95;
constexpr uint8_t Semicolon = 97;
// Reserved words the scanner and grammar refer to by name.
constexpr uint8_t Null = 78;
constexpr uint8_t Asc = 7;
constexpr uint8_t Desc = 27;
}  // namespace SqlToken

struct TSqlReservedWord {
  const char* Word;  // upper case
  uint8_t Token;
};

struct TSqlTypeName {
  const char* Name;
  uint8_t SqlType;
};

struct TSqlFunctionName {
  const char* Name;
  uint8_t FunctionId;
  uint16_t ArgumentCount;  // 0: used without parentheses
};

struct TSqlTokenText {
  const char* Text;
  uint8_t Token;
};

constexpr int kSqlReservedWordCount = 93;
constexpr int kSqlTypeNameCount = 24;
constexpr int kSqlFunctionCount = 35;
constexpr int kSqlTokenTextCount = 24;
constexpr int kSqlMaxSqlType = 21;
constexpr uint8_t kSqlNoColumnType = 255;

const TSqlReservedWord& SqlReservedWordAt(int index);  // 0 .. 92
const TSqlTypeName& SqlTypeNameAt(int index);          // 0 .. 23
const TSqlFunctionName& SqlFunctionAt(int index);      // 0 .. 34
const TSqlTokenText& SqlTokenTextAt(int index);        // 0 .. 23

// The code of a reserved word, -1 when the text is none.
int SqlFindReservedWord(std::u16string_view text);
// SQL type code, 0 when the name is no type name.
uint8_t SqlFindTypeName(std::u16string_view name);
// The first type name with that code; empty for none.
std::string SqlTypeNameOf(uint8_t sqlType);
// The engine column type of an SQL type code; 255 for 0 and unknown codes.
uint8_t SqlEngineColumnType(uint8_t sqlType);
// Function id, 0 when none.
uint8_t SqlFindFunction(std::u16string_view name);
// Position 0 .. 34 of the id in the function table, -1 when none.
int SqlFunctionIndex(uint8_t functionId);
// The text naming a token: the reserved words first, then the class names,
// then the punctuation; a later table that also holds the code wins.  Empty
// for a code no table holds.
std::string SqlTokenDisplayText(uint8_t token);
