// The byte values of expression code: every tag, opcode, punctuation byte
// and group byte that has a meaning in a compiled expression, condition or
// assignment list, and the limits of its length fields.
//
// Punctuation keeps its character code, so the code reads like its source
// ("(" stays 40, "," stays 44).  Bytes 200 to 209 are group bytes followed by
// a function token of the vocabulary; every other byte of group 0 is its own
// token.  A value that is not named here has no meaning at the start of an
// element.  The vocabulary names the same numbers where they are tokens of
// words (TVlnWordToken, TVlnResGroup, TVlnAggregateToken); the codec checks
// at compile time that both agree.
#pragma once

#include <cstdint>

namespace CodeByte {
// Punctuation and operators, stored as their character codes.
constexpr uint8_t Exclamation = 33;      // "!" passed through
constexpr uint8_t OpenParen = 40;        // "("
constexpr uint8_t CloseParen = 41;       // ")"
constexpr uint8_t Multiply = 42;         // "*"
constexpr uint8_t Plus = 43;             // "+", also unary
constexpr uint8_t Comma = 44;            // "," separator; AND between conditions
constexpr uint8_t Minus = 45;            // "-", also unary
constexpr uint8_t Dot = 46;              // "." member access; decimals separator of a format suffix
constexpr uint8_t Divide = 47;           // "/"
constexpr uint8_t FormatSuffix = 58;     // ":" [integer width [70 | (46 | 95) integer decimals]]
constexpr uint8_t RoundingSuffix = 59;   // ";" integer decimals
constexpr uint8_t Null = 63;             // "?" the null value
constexpr uint8_t DoubleConstant = 64;   // "@" double
constexpr uint8_t StringConstant = 65;   // "A" wide text
constexpr uint8_t Int64Constant = 66;    // "B" int64
constexpr uint8_t WordConstant = 67;     // "C" word
constexpr uint8_t ByteConstant = 68;     // "D" byte
constexpr uint8_t TableReference = 69;   // "E" byte table slot
constexpr uint8_t FormatFlag = 70;       // "F" closing a format suffix
constexpr uint8_t RecordSetSuffix = 71;  // "G" the "S" after a record-set form
constexpr uint8_t HostName = 72;         // "H" short text
constexpr uint8_t PrintHL = 73;
constexpr uint8_t PrintVL = 74;
constexpr uint8_t PrintEVL = 75;
constexpr uint8_t PrintVX = 76;
constexpr uint8_t CenterForm = 88;         // C_Form
constexpr uint8_t LeftForm = 89;           // L_Form, and "L" with a width
constexpr uint8_t RightForm = 90;          // R_Form, and "R" with a width
constexpr uint8_t OpenBracket = 91;        // "["
constexpr uint8_t Or = 92;                 // "\" OR between conditions
constexpr uint8_t CloseBracket = 93;       // "]"
constexpr uint8_t TimeConstant = 94;       // "^" 64-bit ticks
constexpr uint8_t DateConstant = 95;       // "_" int32 packed date
constexpr uint8_t TimeStampConstant = 96;  // "`" int32 milliseconds, int32 packed date
constexpr uint8_t CloseBrace = 125;        // "}" passed through
constexpr uint8_t Not = 126;               // "~"
constexpr uint8_t RangeFrom = 127;         // value 127 low 129 high
constexpr uint8_t Less = 128;
constexpr uint8_t LessEqual = 129;  // also the upper half of a range test
constexpr uint8_t Equal = 130;
constexpr uint8_t NotEqual = 131;
constexpr uint8_t GreaterEqual = 132;
constexpr uint8_t Greater = 133;
constexpr uint8_t Contains = 134;
constexpr uint8_t Like = 135;
constexpr uint8_t Similar = 136;
constexpr uint8_t In = 138;  // followed by 211 or a value list 224
constexpr uint8_t Mod = 153;
constexpr uint8_t Div = 154;
// References.
constexpr uint8_t OldVariable = 181;  // word variable handle; read like 255, never written
constexpr uint8_t Property = 182;     // word member number
constexpr uint8_t Method = 183;       // word member number
constexpr uint8_t OleMember = 184;    // wide text member name
constexpr uint8_t Field = 185;        // byte table slot, word column
constexpr uint8_t AsType = 186;       // word type code
// Function groups: a token byte follows.
constexpr uint8_t FirstGroup = 200;
constexpr uint8_t GroupDateTime = 200;
constexpr uint8_t GroupStrings = 201;
constexpr uint8_t GroupMath = 202;
constexpr uint8_t GroupTables = 203;
constexpr uint8_t GroupTextFiles = 204;
constexpr uint8_t GroupStringSearch = 206;
constexpr uint8_t GroupMisc = 207;
constexpr uint8_t GroupFonts = 209;
constexpr uint8_t LastGroup = 209;
// Special forms of group 0.
constexpr uint8_t Print = 210;     // short text of nested code
constexpr uint8_t All = 211;       // "Alles"
constexpr uint8_t Choice = 213;    // choice table, then the argument code
constexpr uint8_t ValueSet = 214;  // the arguments of a Choice, evaluated to their offsets
constexpr uint8_t NLoop = 215;     // 250, byte n, n bytes of code, 0
constexpr uint8_t Sel = 216;       // record-set forms: table set, short text, optional 71
constexpr uint8_t Link = 217;
constexpr uint8_t Sub = 218;
constexpr uint8_t CountRecs = 219;
constexpr uint8_t ExecMacro = 220;  // "(" 65 module name, further arguments, ")"
constexpr uint8_t Fields = 221;     // short text of nested code
constexpr uint8_t LinkSum = 222;
constexpr uint8_t Procedure = 223;        // word procedure number (0: "Default")
constexpr uint8_t ValueList = 224;        // long code
constexpr uint8_t Aggregate = 227;        // byte aggregate token, byte level
constexpr uint8_t External = 231;         // word external procedure index
constexpr uint8_t LibraryFunction = 232;  // word library function id
constexpr uint8_t UserAggregate = 236;    // word class id
constexpr uint8_t SpanMarker = 250;       // byte n
constexpr uint8_t ArrayElement = 251;     // word variable handle, byte index count
constexpr uint8_t SkipField = 252;        // word skip distance
constexpr uint8_t Assign = 253;           // ":="
constexpr uint8_t FieldPath = 254;        // byte n, n + 1 elements (byte slot, word column)
constexpr uint8_t Variable = 255;         // word variable handle
}  // namespace CodeByte

// Limits of the length fields.
constexpr int kVlnMaxShortCode = 255;            // byte-counted texts and nested codes
constexpr int kVlnMaxWideText = 65535;           // word-counted wide texts and choice offsets
constexpr int kVlnMaxSkipDistance = 65535;       // the word of a skip field
constexpr int64_t kVlnMaxLongCode = 0x7FFFFFFF;  // int32-counted nested codes
constexpr int kVlnMaxPathHops = 15;              // steps of a field path
constexpr int kVlnTableSetSize = 32;
