// The vocabulary's 297 rows, in table order.
//
// The rows must stay sorted by name in the collation order of short texts
// (the lookup bisects them) and their group and token numbers must never
// change (stored expression code holds them).  The source is UTF-8; the
// rows are converted to the engine's 8-bit code page once, on first use.
#include "language/vocabulary/VlnResWordTable.h"

#include <cstdint>

#include "foundation/hvCodePage.h"

namespace {

// Holds the language's reserved words, operators and built-in functions as constant rows and hands
// them out as one shared, read-only list of converted words. The rows are plain literals fixed at
// compile time; the first call of VlnResWordTable walks them in order, converts the four texts of
// each row and copies the numbers, and later calls return the same list. A word's index in the
// list therefore equals its row's index, so the order of the rows is the order a bisecting lookup
// sees. Row fields are filled by position, so a field added or moved here means changing each row
// and the copying loop too.
struct ResWordRow {
  // The spelling of the word, and the key the rows are sorted by. The order is not that of the
  // bytes: "and" stands between "Alles" and "AndMarks", so case does not separate words, "Ähnlich"
  // stands between "Access" and "Alles", so Ä sorts with A, and "C_Form" follows
  // "CurrentRecordId", so the underscore comes after the letters. A new word must be placed by
  // these rules, because a plain byte sort of the UTF-8 source would move the umlauts behind Z.
  const char* name;
  // The number of the word within its group, not unique alone: 1 is Abs in group 202, Day in group
  // 200 and Soundex in group 201. Code that identifies a function has to compare token and group
  // together. The type holds 0 to 255, and a larger constant in a row does not compile, since the
  // braces forbid narrowing.
  uint8_t token;
  // The second half of the word's identity. Group 0 holds the operators and clause words, such as
  // "and", "Div" and "From", but also some words called with arguments, such as "Choice" and
  // "CountRecs", so group 0 does not mean that a word takes none. Synonyms share both numbers:
  // "Day" and "Tag" are both token 1 of group 200, and "Exists", "EsGibt" and "Sub" are all token
  // 218 of group 0. Going back from a pair of numbers to a name can therefore find several rows.
  uint8_t group;
  // The rows hold 1 or 2 here. The value describes the spelling and not the function: "Length" has
  // 2 and "Länge" has 1, yet both are token 5 of group 201. Stored code that keeps only token and
  // group thus does not record which of the two spellings was typed.
  uint8_t language;
  // Takes the values 0 to 3 in the rows. It belongs to the row and not to the token and group:
  // "Calc" has 0 and "Wert" has 1 although both are token 26 of group 207, and "Exists" has 0
  // where "Sub" has 3. Reading it from a synonym's row can give a different answer from the row of
  // the word that was looked up.
  int16_t usageClass;
  // Parameters written as a declaration: names that share a type are joined by commas, and groups
  // are separated by semicolons, as in "Table, RecordNo: Integer". It is text for people more than
  // a strict grammar, because some rows leave out the type ("Expression"), use "..." for further
  // arguments or nest a list as in "Fields(...)". Counting the separators therefore does not
  // reliably give the number of arguments. A word without parameter text has an empty string, not
  // a null pointer.
  const char* paramText;
  // Set above 0 where trailing arguments may be left out: "Str" lists six parameters and has 1,
  // and "IntervalBound" lists four and has 2. A 0 does not say that the word can be called without
  // arguments; "Abs" has 0 although its parameter text names X. Code that checks calls must not
  // read 0 as a permission to pass nothing.
  int16_t minArgCount;
  // The type name as text, empty for operators and also for some functions, such as "ClrArray" and
  // "FirstRec". Both "string" and "String" occur, for instance at "Chr" and "DbName", so a
  // comparison that respects case would see two types where the rows mean one.
  const char* resultType;
  // Filled for "Abs" and "ExecMacro" and empty in the other rows, so whoever shows it must cope
  // with an empty text. It is converted like the names, since it can hold umlauts too, as in
  // "Führt". Like the other pointers of the row it refers to a string literal, which lives as long
  // as the program and is owned by nobody.
  const char* help;
};

// name, token, group, language (1 German), usage class, parameter text,
// minimum argument count, result type, help text.
constexpr ResWordRow kRows[] = {
    {"Ab", 132, 0, 1, 2, "", 0, "", ""},  // 1
    {"Abs", 1, 202, 2, 1, "X: Real", 0, "Real", "Berechnet die Zahl ohne Vorzeichen."},  // 2
    {"Access", 22, 203, 2, 3, "Table: Integer; Access: String", 0, "Integer", ""},  // 3
    {"Ähnlich", 136, 0, 1, 2, "", 0, "", ""},  // 4
    {"Alles", 211, 0, 1, 0, "", 0, "", ""},  // 5
    {"and", 44, 0, 2, 2, "", 0, "", ""},  // 6
    {"AndMarks", 53, 203, 2, 0, "Table: Integer; Bookmarks: Array", 0, "Integer", ""},  // 7
    {"AnsiToOem", 27, 201, 2, 1, "AnsiStr: string", 0, "string", ""},  // 8
    {"Arctan", 27, 202, 2, 1, "X: Real", 0, "Real", ""},  // 9
    {"Asc", 9, 201, 2, 1, "Character: string", 0, "Integer", ""},  // 10
    {"Ascii", 9, 201, 2, 1, "Character: string", 0, "Integer", ""},  // 11
    {"Assigned", 91, 207, 2, 1, "Arg: Object", 0, "Integer", ""},  // 12
    {"Avg", 10, 227, 2, 2, "", 0, "", ""},  // 13
    {"bis", 129, 0, 1, 0, "", 0, "", ""},  // 14
    {"BitAnd", 68, 207, 2, 1, "O1, O2: Integer", 0, "Integer", ""},  // 15
    {"BitAndNot", 70, 207, 2, 1, "O1, O2: Integer", 0, "Integer", ""},  // 16
    {"BitNot", 84, 207, 2, 1, "O: Integer", 0, "Integer", ""},  // 17
    {"BitOr", 71, 207, 2, 1, "O1, O2: Integer", 0, "Integer", ""},  // 18
    {"BitShl", 86, 207, 2, 1, "O, N: Integer", 0, "Integer", ""},  // 19
    {"BitShr", 87, 207, 2, 1, "O, N: Integer", 0, "Integer", ""},  // 20
    {"BitXor", 85, 207, 2, 1, "O1, O2: Integer", 0, "Integer", ""},  // 21
    {"BlobSize", 67, 207, 2, 3, "Field: TableField", 0, "Integer", ""},  // 22
    {"Bold", 1, 209, 2, 0, "Value: Integer", 0, "String", ""},  // 23
    {"Calc", 26, 207, 2, 0, "Expression", 0, "Variant", ""},  // 24
    {"Ceil", 28, 202, 2, 0, "X: Real", 0, "Real", ""},  // 25
    {"CgiGetParam", 40, 201, 2, 0, "Text: string", 0, "", ""},  // 26
    {"CgiWrite", 41, 201, 2, 0, "Text: string", 0, "Integer", ""},  // 27
    {"CgiWriteHtm", 44, 201, 2, 0, "Text: string", 0, "Integer", ""},  // 28
    {"CgiWriteLn", 42, 201, 2, 0, "Text: string", 0, "Integer", ""},  // 29
    {"ChDir", 18, 201, 2, 3, "Directory: string", 0, "Integer", ""},  // 30
    {"Choice", 213, 0, 2, 1, "Select: Integer; ...", 0, "Variant", ""},  // 31
    {"Chr", 10, 202, 2, 1, "Code: Integer", 0, "string", ""},  // 32
    {"ClearBlob", 7, 207, 2, 3, "Field: TableField", 0, "Integer", ""},  // 33
    {"ClearDat", 47, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 34
    {"Clip2Text", 62, 207, 2, 3, "", 0, "Integer", ""},  // 35
    {"Close", 8, 204, 2, 3, "FileHdToken: Integer", 0, "Integer", ""},  // 36
    {"ClrArray", 49, 207, 2, 3, "Arg: Array", 0, "", ""},  // 37
    {"CombineDateTime", 15, 200, 2, 1, "ADate: Date; ATime: Time", 0, "DateTime", ""},  // 38
    {"Compile", 24, 201, 2, 3, "ModuleName: string", 0, "Integer", ""},  // 39
    {"Contains", 187, 203, 2, 3, "Table: Integer; FullTextExpression: String", 0, "Integer", ""},  // 40
    {"ConvBlob", 61, 203, 2, 0, "Table, Value: Integer", 0, "Integer", ""},  // 41
    {"CopyBlob", 6, 207, 2, 3, "Field: TableField; FileName: String", 0, "Integer", ""},  // 42
    {"CopyMemo", 5, 207, 2, 3, "Field: TableField; FileName: String; CharSet: Integer", 0, "Integer", ""},  // 43
    {"Cos", 6, 202, 2, 1, "X: Real", 0, "Real", ""},  // 44
    {"Count", 9, 227, 2, 3, "E: Expression", 0, "Integer", ""},  // 45
    {"CountRecs", 219, 0, 2, 3, "Cond: Search-Condition", 0, "Integer", ""},  // 46
    {"CreateObject", 82, 207, 2, 0, "ClassName: String", 0, "Object", ""},  // 47
    {"CreateOleObject", 83, 207, 2, 3, "ClassName: String", 0, "OleObject", ""},  // 48
    {"CurrentRecordId", 72, 203, 2, 1, "Table: Integer", 0, "Integer", ""},  // 49
    {"C_Form", 88, 0, 2, 0, "", 0, "", ""},  // 50
    {"DateStr", 5, 200, 2, 1, "Value: DateTime", 0, "string", ""},  // 51
    {"DateTimeStr", 8, 200, 2, 1, "Value: DateTime; Precision: Integer", 1, "string", ""},  // 52
    {"DateTimeVal", 9, 200, 2, 1, "DateTimeStr: string", 0, "DateTime", ""},  // 53
    {"DatToDbf", 63, 203, 2, 3, "Table: Integer; DBaseFile: String; Flag, Mode: Integer", 0, "Integer", ""},  // 54
    {"Day", 1, 200, 2, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 55
    {"DayOfWeek", 6, 200, 2, 1, "TimeStamp: DateTime", 0, "string", ""},  // 56
    {"DbDir", 48, 203, 2, 1, "Table: Integer", 0, "String", ""},  // 57
    {"DbfToDat", 81, 207, 2, 3, "DBaseFile, TDBFile: String", 0, "Integer", ""},  // 58
    {"DbName", 16, 203, 2, 3, "Table: Integer", 0, "String", ""},  // 59
    {"Default", 223, 0, 2, 0, "", 0, "", ""},  // 60
    {"DelFile", 4, 201, 2, 3, "FileName: string", 0, "Integer", ""},  // 61
    {"DelIndex", 30, 203, 2, 3, "Table, IndexNo: Integer", 0, "Integer", ""},  // 62
    {"DelMark", 13, 203, 2, 3, "Table, RecordNo: Integer", 0, "Integer", ""},  // 63
    {"DelMarks", 14, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 64
    {"DelMemo", 24, 202, 2, 3, "Active: Integer", 0, "Integer", ""},  // 65
    {"DelRec", 9, 203, 2, 3, "Table, RecordNo: Integer", 0, "Integer", ""},  // 66
    {"DigitStr", 11, 202, 2, 1, "Number: Integer", 0, "string", ""},  // 67
    {"Div", 154, 0, 2, 2, "", 0, "", ""},  // 68
    {"EditOff", 34, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 69
    {"EditOn", 33, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 70
    {"EmbedBlob", 66, 207, 2, 3, "BlobField: TableField; FileName: String; Format: Integer", 0, "Integer", ""},  // 71
    {"Enthält", 134, 0, 1, 0, "", 0, "", ""},  // 72
    {"EnumStr", 90, 203, 2, 1, "Table, FieldNo, EnumValue: Integer", 0, "String", ""},  // 73
    {"EnumVal", 91, 203, 2, 1, "Table, FieldNo: Integer; EnumName: String", 0, "Integer", ""},  // 74
    {"EoT", 7, 204, 2, 3, "FileHdToken: Integer", 0, "Integer", ""},  // 75
    {"Equal", 130, 0, 2, 0, "", 0, "", ""},  // 76
    {"EsGibt", 218, 0, 1, 0, "Cond: Search-Condition", 0, "Integer", ""},  // 77
    {"EVL", 75, 0, 2, 0, "", 0, "", ""},  // 78
    {"Exchange", 28, 207, 2, 1, "S, Old, New: String", 0, "String", ""},  // 79
    {"ExecMacro", 220, 0, 2, 3, "Module, Expression", 0, "Variant", "Nicht mehr empfohlen. Führt den Ausdruck im Kontext des angegebenen Moduls aus."},  // 80
    {"ExecProg", 51, 207, 2, 3, "Source", 0, "Integer", ""},  // 81
    {"Exists", 218, 0, 2, 0, "Cond: Search-Condition", 0, "Integer", ""},  // 82
    {"Exp", 8, 202, 2, 1, "X: Real", 0, "Real", ""},  // 83
    {"Fields", 221, 0, 2, 0, "", 0, "", ""},  // 84
    {"FileNo", 9, 207, 2, 3, "", 0, "Integer", ""},  // 85
    {"FileNr", 9, 207, 2, 3, "", 0, "Integer", ""},  // 86
    {"FileSize", 10, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 87
    {"FillStr", 73, 207, 2, 1, "Str, FillStr: String; Length: Integer", 0, "String", ""},  // 88
    {"FindRec", 6, 203, 2, 3, "Table: Integer; Searched, Index: String; Mode: Integer", 0, "Integer", ""},  // 89
    {"FindTable", 15, 207, 2, 1, "TableName: String", 0, "Integer", ""},  // 90
    {"First", 1, 227, 2, 2, "", 0, "", ""},  // 91
    {"FirstRec", 2, 203, 2, 3, "Table: Integer", 0, "", ""},  // 92
    {"Floor", 29, 202, 2, 0, "X: Real", 0, "Real", ""},  // 93
    {"Frac", 2, 202, 2, 1, "X: Real", 0, "Real", ""},  // 94
    {"From", 127, 0, 2, 0, "", 0, "", ""},  // 95
    {"FSum", 41, 207, 2, 0, "Field; N: Integer", 0, "Real", ""},  // 96
    {"FullTextRank", 188, 203, 2, 3, "Table: Integer; FullTextExpression: String", 0, "Integer", ""},  // 97
    {"GenIndex", 29, 203, 2, 3, "Table: Integer; IndexDef, IndexName: String; Unique, Capacity: Integer", 0, "Integer", ""},  // 98
    {"GetDir", 17, 202, 2, 1, "Drive: Integer", 0, "string", ""},  // 99
    {"GetEnv", 11, 201, 2, 1, "Name: string", 0, "string", ""},  // 100
    {"GetField", 42, 203, 2, 3, "Table, FieldNo: Integer", 0, "String", ""},  // 101
    {"GetLinkedFile", 80, 207, 2, 3, "Field: TableField", 0, "String", ""},  // 102
    {"GetMarks", 50, 203, 2, 3, "Table: Integer; var Marks: Array", 0, "Integer", ""},  // 103
    {"GetPara", 25, 201, 2, 1, "Name: string", 0, "Integer", ""},  // 104
    {"GetRec", 51, 203, 2, 3, "Table: Integer; var Data: Record", 0, "Integer", ""},  // 105
    {"GetSize", 38, 201, 2, 1, "FileName: string", 0, "Integer", ""},  // 106
    {"GetType", 36, 203, 2, 1, "Table, FieldNo, Detail: Integer", 0, "String", ""},  // 107
    {"GotoXY", 29, 207, 2, 3, "X, Y: Integer", 0, "Integer", ""},  // 108
    {"Greater", 133, 0, 2, 2, "", 0, "", ""},  // 109
    {"Groß", 3, 201, 1, 1, "S: string", 0, "string", ""},  // 110
    {"Größer", 133, 0, 1, 2, "", 0, "", ""},  // 111
    {"Halt", 31, 207, 2, 3, "", 0, "Integer", ""},  // 112
    {"Has", 134, 0, 2, 2, "", 0, "", ""},  // 113
    {"Hat", 134, 0, 1, 2, "", 0, "", ""},  // 114
    {"HexStr", 88, 207, 2, 1, "Value, Digits: Integer", 1, "String", ""},  // 115
    {"High", 1, 207, 2, 3, "Dimension: Integer; Array", 0, "Integer", ""},  // 116
    {"HL", 73, 0, 2, 0, "", 0, "", ""},  // 117
    {"Hour", 10, 200, 2, 1, "Value: DateTime", 0, "Integer", ""},  // 118
    {"in", 138, 0, 2, 0, "", 0, "", ""},  // 119
    {"InArray", 46, 207, 2, 3, "Value; Array", 0, "Integer", ""},  // 120
    {"IndDef", 28, 203, 2, 1, "Table, IndexNo, Options: Integer", 0, "String", ""},  // 121
    {"IndName", 27, 203, 2, 1, "Table, IndexNo: Integer", 0, "String", ""},  // 122
    {"IndNo", 31, 203, 2, 1, "Table: Integer", 0, "Integer", ""},  // 123
    {"IndNr", 31, 203, 1, 1, "Table: Integer", 0, "Integer", ""},  // 124
    {"InitFont", 35, 201, 2, 3, "FontDefinition: string", 0, "Integer", ""},  // 125
    {"Int", 3, 202, 2, 1, "Value: Real", 0, "Integer", ""},  // 126
    {"IntervalBound", 14, 200, 2, 1, "TimeStamp: DateTime; Interval, Bound: Integer; Offset: DateTime", 2, "DateTime", ""},  // 127
    {"IsFile", 15, 201, 2, 1, "FileName: string", 0, "Integer", ""},  // 128
    {"IsMark", 11, 203, 2, 1, "Table, RecNo: Integer", 0, "Integer", ""},  // 129
    {"ist", 130, 0, 1, 0, "", 0, "", ""},  // 130
    {"IsUndef", 89, 207, 2, 3, "Value", 0, "Integer", ""},  // 131
    {"Italic", 2, 209, 2, 3, "Value: Integer", 0, "String", ""},  // 132
    {"Jahr", 3, 200, 1, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 133
    {"Klein", 46, 201, 1, 1, "Str: string", 0, "string", ""},  // 134
    {"Kleiner", 128, 0, 1, 0, "", 0, "", ""},  // 135
    {"Label", 17, 203, 2, 1, "Table, ColNo, Complete: Integer", 0, "String", ""},  // 136
    {"LabelNo", 37, 203, 2, 1, "Table: Integer; ColumnName: String", 0, "Integer", ""},  // 137
    {"LabelNr", 37, 203, 1, 1, "Table: Integer; ColumnName: String", 0, "Integer", ""},  // 138
    {"Länge", 5, 201, 1, 1, "Str: string", 0, "Integer", ""},  // 139
    {"Last", 2, 227, 2, 3, "", 0, "", ""},  // 140
    {"LastRec", 3, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 141
    {"LeftStr", 35, 207, 2, 1, "Str: String; Count: Integer", 0, "String", ""},  // 142
    {"Length", 5, 201, 2, 1, "Str: string", 0, "Integer", ""},  // 143
    {"Less", 128, 0, 2, 0, "", 0, "", ""},  // 144
    {"Like", 135, 0, 2, 0, "", 0, "", ""},  // 145
    {"Link", 217, 0, 2, 3, "Cond: Search-Condition", 0, "Integer", ""},  // 146
    {"LinkBlob", 38, 207, 2, 3, "Column: TableField; FileName: String; Format: Integer", 0, "Integer", ""},  // 147
    {"LinkCount", 219, 0, 2, 3, "Cond: Search-Condition", 0, "Integer", ""},  // 148
    {"Links", 35, 207, 1, 1, "Str: String; Count: Integer", 0, "String", ""},  // 149
    {"LinkSum", 222, 0, 2, 3, "E: Expression", 0, "Real", ""},  // 150
    {"Lock", 39, 203, 2, 3, "Table, ForWrite, DontWait: Integer", 0, "Integer", ""},  // 151
    {"Log", 7, 202, 2, 1, "Value: Real", 0, "Real", ""},  // 152
    {"LoopRecs", 217, 0, 2, 3, "Cond: Search-Condition", 0, "Integer", ""},  // 153
    {"Lower", 46, 201, 2, 1, "Str: string", 0, "string", ""},  // 154
    {"LTrim", 15, 206, 2, 1, "Str, Ch: string", 0, "string", ""},  // 155
    {"L_Form", 89, 0, 2, 0, "", 0, "", ""},  // 156
    {"MakeDate", 17, 200, 2, 1, "Year, Month, Day: Integer", 0, "Date", ""},  // 157
    {"MakeDateTime", 19, 200, 2, 1, "Year, Month, Day, Hour, Minute, Second, Millisecond: Integer", 0, "DateTime", ""},  // 158
    {"MakeDir", 17, 201, 2, 3, "Directory: string", 0, "Integer", ""},  // 159
    {"MakeTime", 18, 200, 2, 1, "Hour, Minute, Second, Millisecond: Integer", 0, "Time", ""},  // 160
    {"MarkRel", 47, 207, 2, 3, "Table, RelTable, Mask, Mode: Integer", 0, "Integer", ""},  // 161
    {"MarkTable", 60, 203, 2, 3, "Table, IndexTable: Integer; SearchExpr, ExtABC, Operators: String; Mask, RelTable: Integer", 0, "Integer", ""},  // 162
    {"Max", 5, 227, 2, 2, "", 0, "", ""},  // 163
    {"MaxFile", 14, 207, 2, 1, "", 0, "Integer", ""},  // 164
    {"MaxLabel", 38, 203, 2, 1, "Table: Integer", 0, "Integer", ""},  // 165
    {"MaxN", 7, 227, 2, 2, "", 0, "", ""},  // 166
    {"Mean", 10, 227, 2, 2, "", 0, "", ""},  // 167
    {"Memo2Html", 59, 207, 2, 3, "Memo: Field; FileName, BaseURL, FirstPicture, DefaultPicture, BackPicture: String", 0, "Integer", ""},  // 168
    {"MemoLen", 63, 207, 2, 3, "MemoLen: Field", 0, "Integer", ""},  // 169
    {"MemoStr", 57, 207, 2, 3, "Memo: Field; Length: Integer", 0, "String", ""},  // 170
    {"Millisecond", 13, 200, 2, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 171
    {"Millisekunde", 13, 200, 1, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 172
    {"Min", 6, 227, 2, 0, "", 0, "", ""},  // 173
    {"MinN", 8, 227, 2, 0, "", 0, "", ""},  // 174
    {"Minute", 11, 200, 2, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 175
    {"Mod", 153, 0, 2, 0, "", 0, "", ""},  // 176
    {"ModifyRec", 77, 203, 2, 3, "Table: Integer", 0, "", ""},  // 177
    {"Monat", 2, 200, 1, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 178
    {"Month", 2, 200, 2, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 179
    {"MoveBegin", 73, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 180
    {"MoveEnd", 76, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 181
    {"NetId", 50, 207, 2, 1, "", 0, "String", ""},  // 182
    {"NetUsers", 44, 203, 2, 1, "Table: Integer", 0, "Integer", ""},  // 183
    {"NewGuid", 90, 207, 2, 1, "", 0, "String", ""},  // 184
    {"NewRec", 78, 203, 2, 3, "Table: Integer", 0, "", ""},  // 185
    {"NewTable", 55, 203, 2, 3, "Table: Integer; NewTableName: String; FirstRecordId, TableLevel: Integer", 0, "Integer", ""},  // 186
    {"NextRec", 4, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 187
    {"NHandles", 56, 207, 2, 3, "", 0, "Integer", ""},  // 188
    {"Nicht", 126, 0, 1, 0, "", 0, "", ""},  // 189
    {"NLoop", 215, 0, 2, 3, "Variable, UpperBound: Integer; Expression1, Expression2, ...", 0, "Integer", ""},  // 190
    {"NMarks", 15, 203, 2, 1, "Table: Integer", 0, "Integer", ""},  // 191
    {"not", 126, 0, 2, 0, "", 0, "", ""},  // 192
    {"Note", 2, 207, 2, 1, "Text: String", 0, "String", ""},  // 193
    {"NotMarks", 54, 203, 2, 3, "Table: Integer; Bookmarks: Array", 0, "Integer", ""},  // 194
    {"Not_Equal", 131, 0, 2, 0, "", 0, "", ""},  // 195
    {"Now", 34, 207, 2, 1, "", 0, "Time", ""},  // 196
    {"NTimes", 27, 207, 2, 1, "Str: String; Count: Integer", 0, "String", ""},  // 197
    {"Oder", 92, 0, 1, 0, "", 0, "", ""},  // 198
    {"OemToAnsi", 26, 201, 2, 1, "Text: string", 0, "string", ""},  // 199
    {"or", 92, 0, 2, 0, "", 0, "", ""},  // 200
    {"ParamStr", 25, 202, 2, 1, "ParamNo: Integer", 0, "string", ""},  // 201
    {"Pick", 3, 227, 2, 2, "", 0, "", ""},  // 202
    {"PlaySound", 37, 207, 2, 0, "BlobField: Field", 0, "Integer", ""},  // 203
    {"Pos", 1, 206, 2, 1, "SubStr, Str: string", 0, "Integer", ""},  // 204
    {"PostRec", 79, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 205
    {"PrevRec", 5, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 206
    {"PrimFile", 21, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 207
    {"Print", 210, 0, 2, 3, "Output format", 0, "Integer", ""},  // 208
    {"PrivDir", 52, 207, 2, 1, "", 0, "String", ""},  // 209
    {"PutMarks", 49, 203, 2, 3, "Table: Integer; Bookmarks: Array", 0, "Integer", ""},  // 210
    {"PutRec", 52, 203, 2, 3, "Table: Integer; Buffer: Record", 0, "Integer", ""},  // 211
    {"Random", 4, 202, 2, 1, "High: Integer", 0, "Integer", ""},  // 212
    {"Read", 5, 204, 2, 3, "FileHandle, Count: Integer", 0, "String", ""},  // 213
    {"ReadLn", 6, 204, 2, 3, "FileHandle: Integer", 0, "String", ""},  // 214
    {"ReadMemo", 3, 207, 2, 3, "Field: MemoField; FileName: String; Mode: Integer", 0, "Integer", ""},  // 215
    {"ReadNext", 74, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 216
    {"ReadPrev", 75, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 217
    {"ReadRec", 7, 203, 2, 3, "Table, RecordNo: Integer", 0, "Integer", ""},  // 218
    {"RealVal", 47, 201, 2, 1, "S: string", 0, "Real", ""},  // 219
    {"Rechts", 36, 207, 1, 1, "Str: String; Count: Integer", 0, "String", ""},  // 220
    {"RecNo", 25, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 221
    {"RecNr", 25, 203, 1, 3, "Table: Integer", 0, "Integer", ""},  // 222
    {"Redim", 43, 207, 2, 3, "var Array; Rank1, Rank2, Rank3, Rank4, Rank5, Rank6, Rank7, Rank8, Rank9, Rank10: Integer", 0, "", ""},  // 223
    {"RegenAll", 23, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 224
    {"RegenInd", 41, 203, 2, 3, "Table, IndexNo: Integer", 0, "Integer", ""},  // 225
    {"RelIndex", 48, 207, 2, 3, "RelTable, IndexNo, Flag: Integer", 0, "Integer", ""},  // 226
    {"RemDir", 19, 201, 2, 3, "Directory: string", 0, "Integer", ""},  // 227
    {"Reset", 1, 204, 2, 3, "FileName: String", 0, "Integer", ""},  // 228
    {"Rewrite", 2, 204, 2, 3, "FileName: String", 0, "Integer", ""},  // 229
    {"RightStr", 36, 207, 2, 1, "Str: String; Count: Integer", 0, "String", ""},  // 230
    {"RollBack", 20, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 231
    {"Round", 22, 207, 2, 1, "Number: Real; Precision: Integer", 0, "Real", ""},  // 232
    {"RTrim", 16, 206, 2, 1, "Str, Ch: string", 0, "string", ""},  // 233
    {"R_Form", 90, 0, 2, 2, "", 0, "", ""},  // 234
    {"Scan", 2, 206, 2, 1, "PartialString, Str: string", 0, "Integer", ""},  // 235
    {"ScanRec", 64, 203, 2, 3, "MainTable, IndexTable, RelTable: Integer; Fields(...); ExtABC: String; MaxFrequency: Integer; ContraIndex: String; Mode: Integer", 0, "Integer", ""},  // 236
    {"ScanRecs", 59, 203, 2, 3, "MainTable, IndexTable, RelTable: Integer; Fields(...); ExtABC: String; MaxFrequency: Integer; ContraIndex: String; Mode: Integer", 0, "Integer", ""},  // 237
    {"Second", 12, 200, 2, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 238
    {"Sekunde", 12, 200, 1, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 239
    {"Sel", 216, 0, 2, 1, "", 0, "Integer", ""},  // 240
    {"SetAuto", 45, 203, 2, 3, "Table, StartValue: Integer", 0, "Integer", ""},  // 241
    {"SetField", 43, 203, 2, 3, "Table, FieldNo: Integer; Value: String", 0, "Integer", ""},  // 242
    {"SetFilter", 62, 203, 2, 3, "Table: Integer; LowerBound, UpperBound: String", 0, "Integer", ""},  // 243
    {"SetMark", 12, 203, 2, 3, "Table, RecNo: Integer", 0, "Integer", ""},  // 244
    {"SetPara", 21, 201, 2, 3, "Setting: string", 0, "Integer", ""},  // 245
    {"SetRecord", 56, 203, 2, 3, "SourceTable, TargetTable: Integer", 0, "", ""},  // 246
    {"similar", 136, 0, 2, 2, "", 0, "", ""},  // 247
    {"Sin", 5, 202, 2, 1, "Value: Real", 0, "Real", ""},  // 248
    {"SortMark", 35, 203, 2, 3, "Table: Integer; IndexDefinition: String", 0, "Integer", ""},  // 249
    {"Soundex", 1, 201, 2, 1, "Str: string", 0, "string", ""},  // 250
    {"Sqrt", 9, 202, 2, 1, "Value: Real", 0, "Real", ""},  // 251
    {"Str", 30, 207, 2, 1, "Value: Real; Width, Precision: Integer; ThousandSeparator, FillChar, DecimalChar: String", 1, "String", ""},  // 252
    {"StrSort", 17, 207, 2, 3, "List: String[]; Index: Integer", 0, "Integer", ""},  // 253
    {"Stunde", 10, 200, 1, 1, "Value: DateTime", 0, "Integer", ""},  // 254
    {"Sub", 218, 0, 2, 3, "Cond: Search-Condition", 0, "Integer", ""},  // 255
    {"SubPath", 10, 206, 2, 1, "WholeString, PartialString: string", 0, "string", ""},  // 256
    {"Subst", 74, 207, 2, 3, "OldString: String; NewString; Mode: Integer", 0, "Integer", ""},  // 257
    {"Sum", 4, 227, 2, 2, "", 0, "", ""},  // 258
    {"SumRecs", 222, 0, 2, 0, "E: Expression", 0, "Real", ""},  // 259
    {"Swap", 6, 201, 2, 1, "S: string", 0, "string", ""},  // 260
    {"Tag", 1, 200, 1, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 261
    {"TAppend", 9, 204, 2, 3, "FileName: String", 0, "Integer", ""},  // 262
    {"TestBit", 10, 207, 2, 1, "Number, BitPos: Integer", 0, "Integer", ""},  // 263
    {"TestKeys", 30, 201, 2, 1, "Filter: string", 0, "string", ""},  // 264
    {"TestLn", 37, 201, 2, 3, "S: string", 0, "string", ""},  // 265
    {"Text2Clip", 61, 207, 2, 3, "", 0, "Integer", ""},  // 266
    {"TimeStr", 4, 200, 2, 1, "Value: DateTime; Precision: Integer", 1, "string", ""},  // 267
    {"Today", 33, 207, 2, 1, "", 0, "Date", ""},  // 268
    {"ToHtml", 75, 207, 2, 1, "S, Allowed: String", 0, "String", ""},  // 269
    {"TransOff", 19, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 270
    {"TransOn", 18, 203, 2, 3, "Table: Integer", 0, "Integer", ""},  // 271
    {"und", 44, 0, 1, 2, "", 0, "", ""},  // 272
    {"ungleich", 131, 0, 1, 2, "", 0, "", ""},  // 273
    {"Unlock", 40, 203, 2, 3, "Table, LockType: Integer", 0, "Integer", ""},  // 274
    {"Upper", 3, 201, 1, 1, "S: string", 0, "string", ""},  // 275
    {"upto", 129, 0, 2, 2, "", 0, "", ""},  // 276
    {"UserNo", 25, 207, 2, 1, "", 0, "Integer", ""},  // 277
    {"Val", 22, 201, 2, 1, "S: string", 0, "Variant", ""},  // 278
    {"ValStr", 23, 201, 2, 1, "S: string", 0, "Variant", ""},  // 279
    {"VL", 74, 0, 2, 2, "", 0, "", ""},  // 280
    {"von", 127, 0, 1, 2, "", 0, "", ""},  // 281
    {"VX", 76, 0, 2, 2, "", 0, "", ""},  // 282
    {"Week", 7, 200, 2, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 283
    {"WeekDayNo", 16, 200, 2, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 284
    {"Wert", 26, 207, 1, 1, "Expression", 0, "Variant", ""},  // 285
    {"WhereX", 39, 207, 2, 1, "", 0, "Integer", ""},  // 286
    {"WhereY", 40, 207, 2, 1, "", 0, "Integer", ""},  // 287
    {"wie", 135, 0, 1, 2, "", 0, "", ""},  // 288
    {"Write", 3, 204, 2, 3, "FileHdToken: Integer; S: String", 0, "String", ""},  // 289
    {"Writeln", 4, 204, 2, 3, "FileHdToken: Integer; S: String", 0, "String", ""},  // 290
    {"WriteRec", 8, 203, 2, 3, "Table, RecNo, Flush: Integer", 0, "Integer", ""},  // 291
    {"XMal", 27, 207, 2, 1, "Str: String; Count: Integer", 0, "String", ""},  // 292
    {"XWert", 213, 0, 2, 3, "Select: Integer; ...", 0, "Variant", ""},  // 293
    {"Year", 3, 200, 2, 1, "TimeStamp: DateTime", 0, "Integer", ""},  // 294
    {"ZCount", 12, 227, 2, 2, "", 0, "", ""},  // 295
    {"ZSum", 11, 227, 2, 2, "", 0, "", ""},  // 296
    {"Zugewiesen", 91, 207, 1, 1, "Arg: Object", 0, "Integer", ""},  // 297
};

// The length of kRows is deduced from its rows, so dividing the whole size by the size of one row
// gives their number, 297. Adding or removing a row without changing kVlnResWordCount stops the
// build here. Only the number is checked: two rows in the wrong order, or a changed token, still
// compile. The numbers behind the rows count from 1, so the row marked 2, "Abs", has index 1.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kVlnResWordCount);

}  // namespace

// Returns a reference to a single list that lives until the program's static objects are
// destroyed. The caller does not own it and cannot change it through this reference, and since the
// list is not altered after it is built, pointers to its words and indexes into it stay valid
// between calls.
const std::vector<TVlnResWord>& VlnResWordTable() {
  // A static local is built when control first reaches it, and the language guarantees that this
  // happens once even if several threads make the first call together; the others wait until the
  // list is complete. The lambda is called on the spot, which lets a loop fill the list while the
  // finished table is const. If building throws, for example for lack of memory, the table counts
  // as not built and the next call starts again.
  static const std::vector<TVlnResWord> table = [] {
    // A separate list that can still be changed; it becomes visible as the table only when the
    // lambda has returned, so no caller sees it half filled.
    std::vector<TVlnResWord> words;
    // Room for all rows at once, so that the list does not grow and move its words while it is
    // filled. This sets only the capacity and leaves the list empty; setting the size instead
    // would put 297 blank words in front of those appended below and break the sorted order.
    words.reserve(kVlnResWordCount);
    // Goes through the rows from first to last and neither skips nor sorts any, so the converted
    // list is only as well ordered as the rows themselves. "Ab" becomes element 0 and "Zugewiesen"
    // element 296.
    for (const ResWordRow& row : kRows) {
      // The values are matched to the word's fields by position. Token, group and language have
      // the same type in the row, so swapping two of them would still compile and give every word
      // wrong numbers. For row 139, "Länge", the numbers 5, 201, 1, 1 and 0 are passed on as they
      // are, while the name shrinks from six bytes to five, because ä takes two bytes in UTF-8 and
      // one in an 8-bit code page. This relies on the compiler keeping the literals in UTF-8; in
      // another encoding the conversion would read the wrong bytes.
      words.push_back(TVlnResWord{hvUtf8ToAnsi(row.name), row.token, row.group, row.language, row.usageClass,
                                  hvUtf8ToAnsi(row.paramText), row.minArgCount, hvUtf8ToAnsi(row.resultType),
                                  hvUtf8ToAnsi(row.help)});
    }
    // Returning the local list by name lets the compiler build it in place or move it, so the 297
    // words and their texts are not copied a second time.
    return words;
  }();
  // After the first call this is all that happens: no row is converted again. A caller should bind
  // the result to a const reference, because storing it in a plain variable would copy the whole
  // list with its texts.
  return table;
}
