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
// Reserved words (ASCENDING is Asc, DESCENDING Desc, NUMERIC Null).
constexpr uint8_t Action = 0;
constexpr uint8_t Add = 1;
constexpr uint8_t All = 2;
constexpr uint8_t Alter = 3;
constexpr uint8_t And = 4;
constexpr uint8_t Any = 5;
constexpr uint8_t As = 6;
constexpr uint8_t Asc = 7;
constexpr uint8_t At = 9;
constexpr uint8_t Between = 10;
constexpr uint8_t Both = 11;
constexpr uint8_t By = 12;
constexpr uint8_t Cascade = 13;
constexpr uint8_t Case = 14;
constexpr uint8_t Check = 15;
constexpr uint8_t Column = 16;
constexpr uint8_t Constraint = 18;
constexpr uint8_t Containing = 20;
constexpr uint8_t Contains = 19;
constexpr uint8_t Corresponding = 21;
constexpr uint8_t Create = 22;
constexpr uint8_t Dat = 23;
constexpr uint8_t Default = 25;
constexpr uint8_t Delete = 26;
constexpr uint8_t Desc = 27;
constexpr uint8_t Dictionary = 28;
constexpr uint8_t Div = 30;
constexpr uint8_t Distinct = 29;
constexpr uint8_t Drop = 33;
constexpr uint8_t Encryption = 35;
constexpr uint8_t Else = 34;
constexpr uint8_t End = 36;
constexpr uint8_t Escape = 41;
constexpr uint8_t Except = 42;
constexpr uint8_t Exists = 44;
constexpr uint8_t False = 45;
constexpr uint8_t For = 46;
constexpr uint8_t Foreign = 47;
constexpr uint8_t From = 48;
constexpr uint8_t Full = 49;
constexpr uint8_t FullTextIndex = 50;
constexpr uint8_t Group = 51;
constexpr uint8_t Has = 53;
constexpr uint8_t Having = 54;
constexpr uint8_t In = 56;
constexpr uint8_t Index = 57;
constexpr uint8_t Inner = 58;
constexpr uint8_t Insert = 59;
constexpr uint8_t Intersect = 60;
constexpr uint8_t Into = 61;
constexpr uint8_t Is = 62;
constexpr uint8_t Join = 63;
constexpr uint8_t Key = 64;
constexpr uint8_t Language = 65;
constexpr uint8_t Leading = 66;
constexpr uint8_t Left = 68;
constexpr uint8_t Level = 70;
constexpr uint8_t Like = 71;
constexpr uint8_t Mod = 73;
constexpr uint8_t Modify = 74;
constexpr uint8_t No = 75;
constexpr uint8_t Not = 76;
constexpr uint8_t Null = 78;
constexpr uint8_t On = 80;
constexpr uint8_t Or = 81;
constexpr uint8_t Order = 82;
constexpr uint8_t Outer = 83;
constexpr uint8_t Password = 85;
constexpr uint8_t Precision = 88;
constexpr uint8_t Primary = 89;
constexpr uint8_t Raster = 90;
constexpr uint8_t References = 92;
constexpr uint8_t Rename = 93;
constexpr uint8_t Right = 94;
constexpr uint8_t Select = 96;
constexpr uint8_t Set = 98;
constexpr uint8_t Some = 99;
constexpr uint8_t Step = 100;
constexpr uint8_t Table = 102;
constexpr uint8_t Then = 103;
constexpr uint8_t To = 104;
constexpr uint8_t Top = 105;
constexpr uint8_t Trailing = 106;
constexpr uint8_t True = 107;
constexpr uint8_t Union = 108;
constexpr uint8_t Unique = 109;
constexpr uint8_t Update = 110;
constexpr uint8_t Values = 111;
constexpr uint8_t When = 112;
constexpr uint8_t Where = 113;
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
