// The declaration parser: declaration lines as cases with the names, types
// and dimensions they give, or the error, line and column they fail with;
// the tokens of the parser and of single declaration lines.
#include "language/declarations/EasyPars.h"

#include <gtest/gtest.h>

#include "foundation/VlnDate.h"
#include "foundation/hvMemoryStream.h"

namespace {

// The expected form of a declared name, holding just the dimensions in use, so a case need not
// spell out the unused places of the fixed array.
struct Declared {
  std::string name;
  int byReference;
  int typeCode;
  std::vector<int32_t> dimensions;
  // Compares the members in order, which lets EXPECT_EQ compare whole vectors of names.
  bool operator==(const Declared&) const = default;
};

// Lets a failed comparison print the names readably; GoogleTest picks this operator up.
std::ostream& operator<<(std::ostream& os, const Declared& d) {
  os << "{" << d.name << ", " << d.byReference << ", " << d.typeCode << ", [";
  for (int32_t n : d.dimensions) os << n << " ";
  return os << "]}";
}

std::vector<Declared> Parse(const std::string& text) {
  std::vector<TEasyDeclaredName> names;
  EasyParseDeclarations(text, names);
  std::vector<Declared> result;
  for (const TEasyDeclaredName& n : names) {
    // Copies the first DimensionCount entries: "String[10, 20]" gives {10, 20}, a plain "Integer"
    // gives an empty list.
    result.push_back({n.Name, n.ByReference, n.TypeCode,
                      std::vector<int32_t>(n.Dimensions.begin(), n.Dimensions.begin() + n.DimensionCount)});
  }
  return result;
}

struct DeclCase {
  std::string text;
  std::vector<Declared> names;
};

// The texts are Windows-1252 bytes, where \xc4 is "Ä". The cases with 2.5, 3.5 and 0.4 pin the
// rounding of halves to even, and the 45 letters pin the silent cut to 40.
const std::vector<DeclCase> kDeclarations = {
    {"A, B: Integer; VAR C: String[10, 20]",
     {{"A", 0, 1, {}}, {"B", 0, 1, {}}, {"C", 1, 3, {10, 20}}}},
    {"X: Real[]", {{"X", 0, 2, {-1}}}},
    {"x: real; y: NUMBER; t: Time; d: Date; s: DateTime; o: Object",
     {{"x", 0, 2, {}}, {"y", 0, 2, {}}, {"t", 0, 4, {}}, {"d", 0, 5, {}}, {"s", 0, 6, {}}, {"o", 0, 7, {}}}},
    {"var A, B: Integer", {{"A", 1, 1, {}}, {"B", 1, 1, {}}}},
    {"M: Integer[3 4]", {{"M", 0, 1, {3, 4}}}},
    {"M: Integer[2.5, 3.5, 0.4]", {{"M", 0, 1, {2, 4, 0}}}},
    {"M: Integer[1,2,3,4,5,6,7,8,9,10]", {{"M", 0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}},
    {"\xc4nderung_1-a, $x: String", {{"\xc4nderung_1-a", 0, 3, {}}, {"$x", 0, 3, {}}}},
    // The first token that is no ";" ends the declarations.
    {"A: Integer) rest", {{"A", 0, 1, {}}}},
    {"A: Integer\r\nB: Real", {{"A", 0, 1, {}}}},
    {"A: Integer .. comment", {{"A", 0, 1, {}}}},
    {std::string(45, 'n') + ": Integer", {{std::string(40, 'n'), 0, 1, {}}}},
};

TEST(EasyParsTest, DeclarationLinesGiveTheirNames) {
  for (const DeclCase& c : kDeclarations) {
    // Adds the declaration text to a failure message, since the loop would otherwise not show
    // which case failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text), c.names);
  }
}

// Line counts from 0 and column from 1, both for the start of the token that failed.
struct DeclError {
  std::string text;
  int number;
  std::string argument;
  int32_t line;
  int32_t column;
  std::string message;
};

// Where the text ends too early, the column is that of its last character: 3 for "VAR", 9 for "X:
// Real[3" and 0 for the empty text. In the last case the eleventh number starts at column 33: 11
// characters up to the bracket, 18 for "1," to "9," and 3 for "10,".
const std::vector<DeclError> kDeclarationErrors = {
    {"X: Widget", 50, "Widget", 0, 4, "Unbekannter Bezeichner \"Widget\""},
    // Only the names of the declaration context are types.
    {"X: Bit", 50, "Bit", 0, 4, "Unbekannter Bezeichner \"Bit\""},
    {"A: Integer; B: Gizmo[2]", 50, "Gizmo", 0, 16, "Unbekannter Bezeichner \"Gizmo\""},
    // A type name without ":": the syntax error at the type name.
    {"X Integer", 102, "", 0, 3, ""},
    {"A: Integer;", 102, "", 0, 11, ""},
    {"A, : Integer", 102, "", 0, 4, ""},
    {"", 102, "", 0, 0, ""},
    {"VAR", 102, "", 0, 3, ""},
    {"A: 12", 102, "", 0, 4, ""},
    {"X: Real[3", 102, "", 0, 9, ""},
    {"X: Real[a]", 102, "", 0, 9, ""},
    {"\tX: Real; 'open", 102, "", 0, 11, ""},
    {"A: Integer; %", 45, "%", 0, 13, "Die Zeichenfolge \"%\" ist hier nicht erlaubt"},
    {"M: Integer[1,2,3,4,5,6,7,8,9,10,11]", 171, "M", 0, 33, "Die maximale Kapazit\u00e4t f\u00fcr \"M\" ist erreicht"},
};

TEST(EasyParsTest, MalformedDeclarationsRaiseTheirErrorAtTheirPlace) {
  for (const DeclError& c : kDeclarationErrors) {
    SCOPED_TRACE(c.text);
    try {
      Parse(c.text);
      // Reached only when the parser raised nothing. It records the failure without leaving the
      // test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const EParser& e) {
      EXPECT_EQ(e.ErrorNumber(), c.number);
      EXPECT_EQ(e.Argument(), c.argument);
      EXPECT_EQ(e.Line(), c.line);
      EXPECT_EQ(e.Column(), c.column);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Drives the parser by hand because ParseVarDecl starts at the current token and would refuse the
// VARDEF keyword and the line break before the first name.
TEST(EasyParsTest, ErrorsOnLaterLinesCarryThatLineAndItsText) {
  ThvMemoryStream stream;
  const std::string text = "VARDEF\r\n\tA: Integer; B: Gizmo\r\nrest";
  stream.Write(text.data(), static_cast<int32_t>(text.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  TEasyParser parser(&stream);
  parser.Start();
  EXPECT_EQ(parser.Token(), etVarDef);
  ASSERT_TRUE(parser.NextToken());
  EXPECT_EQ(parser.Token(), etLineBreak);
  ASSERT_TRUE(parser.NextToken());
  std::vector<TEasyDeclaredName> names;
  try {
    parser.ParseVarDecl(names);
    ADD_FAILURE() << "no error";
  } catch (const EParser& e) {
    EXPECT_EQ(e.ErrorNumber(), 50);
    EXPECT_EQ(e.Line(), 1);
    // The tab counts as one column, so A is at 2, B at 14 and Gizmo at 17.
    EXPECT_EQ(e.Column(), 17);
    // A tab shows as two blanks.
    EXPECT_EQ(e.LineText(), "  A: Integer; B: Gizmo");
  }
  EXPECT_EQ(names.size(), 1u) << "the declarations before the error stay";
}

TEST(EasyParsTest, EveryTokenOfTheParser) {
  const std::string text =
      "USES PROCEDURE Prozedur endproc ENDPROZ ( : ; VARDEF , ) = <= < > >= - + 12.5 := # <> var . 'q\"' * / "
      "DllProc [ ] Library const _ ! ? include \\ $name .. the rest\r\nx\ny\r\n\n\rz";
  struct Expect {
    int token;
    std::string value;
  } expected[] = {
      {etUses, "USES"}, {etProcedure, "PROCEDURE"}, {etProcedure, "Prozedur"}, {etEndProc, "endproc"},
      {etEndProc, "ENDPROZ"}, {etOpen, "("}, {etColon, ":"}, {etSemicolon, ";"}, {etVarDef, "VARDEF"},
      {etComma, ","}, {etClose, ")"}, {etEqual, "="}, {etLessEqual, "<="}, {etLess, "<"}, {etGreater, ">"},
      {etGreaterEqual, ">="}, {etMinus, "-"}, {etPlus, "+"}, {etNumber, "12.5"}, {etAssign, ":="},
      {etHash, "#"}, {etNotEqual, "<>"}, {etVar, "var"}, {etDot, "."}, {etQuoted, "'q\"'"}, {etStar, "*"},
      {etSlash, "/"}, {etDllProc, "DllProc"}, {etOpenBracket, "["}, {etCloseBracket, "]"},
      {etLibrary, "Library"}, {etConst, "const"}, {etUnderscore, "_"}, {etBang, "!"}, {etQuestion, "?"},
      {etInclude, "include"}, {etBackslash, "\\"}, {etName, "$name"}, {etComment, ".. the rest"},
      {etLineBreak, "\r\n"}, {etName, "x"}, {etLineBreak, "\n"}, {etName, "y"}, {etLineBreak, "\r\n"},
      {etLineBreak, "\n"}, {etLineBreak, "\r"}, {etName, "z"},
  };
  ThvMemoryStream stream;
  stream.Write(text.data(), static_cast<int32_t>(text.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  TEasyParser parser(&stream);
  // The initial value of the token; the constructor reads nothing, so the first real token is
  // there only after Start().
  EXPECT_EQ(parser.Token(), etComment);
  parser.Start();
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.value);
    EXPECT_EQ(parser.Token(), e.token);
    EXPECT_EQ(parser.TokenValue(), e.value);
    parser.NextToken();
  }
  EXPECT_EQ(parser.Token(), etEnd);
  // CR LF, LF and CR each end one line.
  EXPECT_EQ(parser.Line(), 5);
  EXPECT_EQ(parser.LineText(), "z");
  // Asking again at the end is allowed and gives false again.
  EXPECT_FALSE(parser.NextToken());
}

TEST(EasyParsTest, TokenTextKeepsTheBlanksBeforeTheToken) {
  ThvMemoryStream stream;
  const std::string text = "a \t 1.5.2";
  stream.Write(text.data(), static_cast<int32_t>(text.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
  TEasyParser parser(&stream);
  parser.Start();
  ASSERT_TRUE(parser.NextToken());
  // The tab is kept as it was read here, unlike in the line text, where it becomes two blanks.
  EXPECT_EQ(parser.TokenText(), " \t 1.5.2");
  EXPECT_EQ(parser.TokenValue(), "1.5.2");
  // The value stops at the second dot, although the token takes in the whole "1.5.2".
  EXPECT_EQ(parser.NumberValue(), 1.5);
}

// Each case gives the position after the call, counted from 1 and one past the token: "12:30" ends
// at 6, and the empty line stays at 1.
TEST(EasyParsTest, DeclarationLineTokens) {
  struct Case {
    std::string line;
    int token;
    std::string text;
    int32_t end;
  } cases[] = {
      {"12:30", etTime, "12:30", 6},       {"1.2.2009", etDate, "1.2.2009", 9}, {"3.5", etNumber, "3.5", 4},
      {"1.2.3.4", 0, "1.2.3.4", 8},        {"  : x", etColon, ":", 4},          {";", etSemicolon, ";", 2},
      {"=", etEqual, "=", 2},              {"\tName-1 x", etName, "Nam", 8}, {"'a b' c", etQuoted, "a b", 6},
      {"\"open", etQuoted, "open", 6},     {"%x", 0, "", 2},                    {"", 0, "", 1},
      {"Abcdefgh", etName, "Abc", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int32_t position = 1;
    std::string text;
    // Names get a limit of 3 and the other cases 103. "Abcdefgh" thus comes back as "Abc" while
    // the position still moves to 9, behind the whole name.
    EXPECT_EQ(EasyNextDeclToken(c.line, position, text, 3 + (c.token != etName) * 100), c.token);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(position, c.end);
  }
}

TEST(EasyParsTest, DeclarationTokenValues) {
  EXPECT_EQ(EasyDeclTokenValue("3.5", etNumber), 3.5);
  // 12 * 60 + 30 minutes.
  EXPECT_EQ(EasyDeclTokenValue("12:30", etTime), 750);
  EXPECT_EQ(EasyDeclTokenValue("1.2.2009", etDate), VlnDateToDays(VlnPackDate(2009, 2, 1)));
  // February has no 31st day, so the value is 0 and nothing is thrown.
  EXPECT_EQ(EasyDeclTokenValue("31.2.2009", etDate), 0);
  // The token decides, not the text: "3.5" is a fine number, but a name has no value.
  EXPECT_THROW(EasyDeclTokenValue("3.5", etName), EConvertError);
  try {
    EasyDeclTokenValue("x", etQuoted);
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Unknown token");
  }
  // The tokenizers give a number only for a text that starts with a digit; passed in directly, a
  // lone dot holds no number and throws.
  EXPECT_THROW(EasyDeclTokenValue(".", etNumber), EConvertError);
}

TEST(EasyParsTest, IdentifiersAndCharacterClasses) {
  EXPECT_TRUE(EasyIsIdentifier(std::string(40, 'a')));
  EXPECT_FALSE(EasyIsIdentifier(std::string(41, 'a')));
  EXPECT_FALSE(EasyIsIdentifier(""));
  // The literal is split because a hex escape takes in each hex digit that follows, and the "a"
  // would otherwise become part of \xdf.
  EXPECT_TRUE(EasyIsIdentifier("\xdf" "a-1_"));
  EXPECT_FALSE(EasyIsIdentifier("1a"));
  // The "1" is a name character but may not come first, so it is replaced just like the blank.
  EXPECT_EQ(EasyMakeIdentifier("1st Name"), "_st_Name");
  EXPECT_EQ(EasyMakeIdentifier("\xe4-b@c"), "\xe4-b_c");
  // Runs through every byte value; the counter is an int because an unsigned char would wrap to 0
  // before reaching 256.
  for (int c = 0; c < 256; ++c) {
    // The codes behind the ASCII ranges are Ä, Ö, Ü, ä, ö, ü and ß in Windows-1252.
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xC4 || c == 0xD6 ||
                        c == 0xDC || c == 0xE4 || c == 0xF6 || c == 0xFC || c == 0xDF;
    EXPECT_EQ(EasyIsLetter(static_cast<unsigned char>(c)), letter) << c;
    EXPECT_EQ(EasyIsNameChar(static_cast<unsigned char>(c)), letter || (c >= '0' && c <= '9') || c == '-' || c == '_')
        << c;
  }
}

TEST(EasyParsTest, ContextKnowsItsTypesAndDeclaredClasses) {
  TEasyContext context;
  ASSERT_EQ(context.Types().size(), 8u);
  // Depends on the order of the built-in table, where Number follows Real.
  EXPECT_EQ(context.Types()[1]->Name, "Number");
  EXPECT_EQ(context.TypeCode("DATETIME"), 6);
  // Unknown until AddClass declares it; the lookup after that uses another case on purpose, to
  // show that classes ignore case as the built-in types do.
  EXPECT_EQ(context.TypeCode("Konto"), 0);
  context.AddClass("Konto", 1004, 12);
  EXPECT_EQ(context.TypeCode("konto"), 1004);
}

}  // namespace
