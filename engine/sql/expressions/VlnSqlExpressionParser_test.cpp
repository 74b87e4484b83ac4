// The expression entry points of the SQL parser: texts to tree shapes,
// malformed texts to the exact message with row and column, SQL text of a
// tree parsing back into an equal tree, and nesting bounded by error 60.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/testsupport/SqlTreeShape.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"

namespace {

// A text must hold one whole condition: ExpectEndOfStatement turns leftover input into an error,
// so "a = 1 b" fails at column 7 and "a = 1;" at column 6. ParseSearchCondition is called without
// a Start beforehand, unlike the expression entry below.
std::unique_ptr<TVlnSearchCondition> ParseCondition(const std::string& text) {
  TSqlParser parser;
  parser.SourceText = hvUtf8ToWide(text);
  auto condition = parser.ParseSearchCondition(nullptr);
  parser.ExpectEndOfStatement();
  return condition;
}

// ParseExpression does not begin the reading itself, so Start has to come after SourceText is set
// and before the call. The end check then refuses trailing input, as it does for conditions.
std::unique_ptr<TVlnExpression> ParseExpression(const std::string& text) {
  TSqlParser parser;
  parser.SourceText = hvUtf8ToWide(text);
  parser.Start(nullptr);
  auto expression = parser.ParseExpression();
  parser.ExpectEndOfStatement();
  return expression;
}

// The shape is compared as exact text, so it also pins what grouping alone would hide: the type
// number of a literal (lit20 for 1, lit3 for 1.5), the function id and the order of the arguments.
struct ShapeCase {
  const char* text;
  const char* shape;
};

// Operators of equal rank stay side by side in one node, so "a - b - c" has no inner brackets,
// while written brackets survive as "sub". Some texts change on the way in: "||" becomes +, "a-b"
// without blanks is a single column name, COUNT(*) counts a literal 1, TRIM(x) gains a blank as
// its first argument, and CASE a WHEN 1 becomes the comparison a = 1.
TEST(SqlExpressionParser, ExpressionsGroupAsTheGrammarSays) {
  const ShapeCase cases[] = {
      {"1", "lit20:1"},
      {"1.5", "lit3:1.5"},
      {"12:30", "lit13:12:30"},
      {"a + b * c", "(col:a + (col:b * col:c))"},
      {"a - b - c", "(col:a - col:b - col:c)"},
      {"a * b / c DIV d MOD e", "(col:a * col:b / col:c div col:d mod col:e)"},
      {"-a * +2", "(-col:a * +lit20:2)"},
      {"(a + b) * c", "(sub(col:a + col:b) * col:c)"},
      {"'O''Brien' || x", "(lit18:O'Brien + col:x)"},
      {"TRUE", "lit5:TRUE"},
      {"NULL", "lit255:NULL"},
      {"DATE '1.2.2020'", "lit6:1.2.2020"},
      {"TIME '12:00'", "lit13:12:00"},
      {"TIMESTAMP '1.2.2020 12:00'", "lit17:1.2.2020 12:00"},
      {":p + 1", "(par:p + lit20:1)"},
      {"[my col] + \"x y\"", "(col:my col + col:x y)"},
      {"t.a + [C:\\Daten\\kunden.dat].Name", "(col:t.a + col:kunden.Name)"},
      {"a-b", "col:a-b"},
      {"UPPER(a)", "fn12(col:a)"},
      {"COUNT(*)", "fn10(lit16:1)"},
      {"MAXN(a, 3)", "fn3(col:a, lit20:3)"},
      {"CURRENT_DATE", "fn48()"},
      {"EXTRACT(Year FROM d)", "fn15(col:d)"},
      {"EXTRACT(weekdayname FROM d)", "fn19(col:d)"},
      {"SUBSTRING(s FROM 3 FOR 4)", "fn31(col:s, lit20:3, lit20:4)"},
      {"SUBSTRING(s FROM 3)", "fn31(col:s, lit20:3)"},
      {"TRIM(x)", "fn33(lit1: , col:x)"},
      {"TRIM(LEADING FROM x)", "fn34(lit1: , col:x)"},
      {"TRIM(BOTH '*' FROM x)", "fn33(lit18:*, col:x)"},
      {"TRIM(TRAILING '0' FROM x)", "fn35(lit18:0, col:x)"},
      {"CAST(a AS CHAR(3))", "cast5/3(col:a)"},
      {"CAST(a AS FLOAT)", "cast4/0(col:a)"},
      {"PICK(a FROM b > 1)", "fn11(col:a from >(col:b, lit20:1))"},
      {"Round(x)", "core207/22(col:x)"},
      {"Round(x, 2)", "core207/22(col:x, lit20:2)"},
      {"LeftStr(s, 2)", "core207/35(col:s, lit20:2)"},
      {"CurrentRecordId(Kunden)", "core203/72(lit18:Kunden)"},
      {"CASE WHEN a = 1 THEN 'x' ELSE 'y' END", "case(when =(col:a, lit20:1) then lit18:x; else lit18:y)"},
      {"CASE a WHEN 1 THEN 2 WHEN 3 THEN 4 END",
       "case(when =(col:a, lit20:1) then lit20:2; when =(col:a, lit20:3) then lit20:4; )"},
      {"-CASE WHEN a IS NULL THEN 0 END", "-case(when isnull(col:a) then lit20:0; )"},
  };
  // The try stands inside the loop, so a text that throws is reported under its own trace and the
  // remaining texts are still checked.
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_EQ(sqltest::Shape(*ParseExpression(c.text)), c.shape);
    } catch (const Exception& e) {
      ADD_FAILURE() << hvWideToUtf8(e.Message());
    }
  }
}

// An AND group of several terms inside an OR is shown in square brackets, written brackets as
// round ones. NOT before NOT LIKE cancels out to a plain "like", but NOT before IS NOT NULL stays
// as "not notnull". A leading bracket does not tell whether a condition or an operand follows,
// hence both "((a = 1))" and "((a)) = 1".
TEST(SqlExpressionParser, ConditionsGroupAsTheGrammarSays) {
  const ShapeCase cases[] = {
      {"a = 1", "=(col:a, lit20:1)"},
      {"a <> 1 AND b != 2", "<>(col:a, lit20:1) AND <>(col:b, lit20:2)"},
      {"a < 1 OR b <= 2 AND c > 3 OR d >= 4",
       "<(col:a, lit20:1) OR [<=(col:b, lit20:2) AND >(col:c, lit20:3)] OR >=(col:d, lit20:4)"},
      {"(a = 1 OR b = 2) AND c = 3", "(=(col:a, lit20:1) OR =(col:b, lit20:2)) AND =(col:c, lit20:3)"},
      {"NOT a NOT LIKE 'x%'", "like(col:a, lit18:x%)"},
      {"NOT a LIKE 'x%'", "not like(col:a, lit18:x%)"},
      {"a LIKE 'a!_b%' ESCAPE '!'", "like(col:a, lit18:a!_b% escape !)"},
      {"x BETWEEN 1 AND 10", "between(col:x, lit20:1, lit20:10)"},
      {"x NOT BETWEEN 1 AND 10", "not between(col:x, lit20:1, lit20:10)"},
      {"x IN (1, NULL, 'a')", "in(col:x, lit20:1, lit255:NULL, lit18:a)"},
      {"x NOT IN (1)", "not in(col:x, lit20:1)"},
      {"x IS NULL", "isnull(col:x)"},
      {"x IS NOT NULL", "notnull(col:x)"},
      {"NOT x IS NOT NULL", "not notnull(col:x)"},
      {"a HAS 'b'", "has(col:a, lit18:b)"},
      {"(a + b) > 3", ">(sub(col:a + col:b), lit20:3)"},
      {"+(a + b) > 3", ">(+sub(col:a + col:b), lit20:3)"},
      {"((a)) = 1", "=(subsubcol:a, lit20:1)"},
      {"((a = 1))", "((=(col:a, lit20:1)))"},
      {"NOT (a = 1)", "not (=(col:a, lit20:1))"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_EQ(sqltest::Shape(*ParseCondition(c.text)), c.shape);
    } catch (const Exception& e) {
      ADD_FAILURE() << hvWideToUtf8(e.Message());
    }
  }
}

// The flag picks the entry point: true reads the text as a search condition, false as an
// expression.
struct ErrorCase {
  const char* text;
  bool condition;
  int number;
  const char* message;
};

// The position is where the expected token should have stood, counted from 1. For "a = " that is
// column 5, just behind the four characters, and the found text is empty at the end of input.
// Columns start again after a line break: in "  BETWEEN 1 OR 2" the OR stands in row 2 at column
// 13.
TEST(SqlExpressionParser, MalformedTextsNameWhatWasExpectedAndWhere) {
  const ErrorCase cases[] = {
      {"a", true, 56, "\"=\" expected at row 1, column 2.\r\n\"\" found"},
      {"a = ", true, 56, "\"<identifier>\" expected at row 1, column 5.\r\n\"\" found"},
      {"a = 1 b", true, 56, "\"<end of statement>\" expected at row 1, column 7.\r\n\"b\" found"},
      {"a = 1;", true, 56, "\"<end of statement>\" expected at row 1, column 6.\r\n\";\" found"},
      {"(a = 1", true, 56, "\")\" expected at row 1, column 7.\r\n\"\" found"},
      {"a\n  BETWEEN 1 OR 2", true, 56, "\"AND\" expected at row 2, column 13.\r\n\"OR\" found"},
      {"x IS 1", true, 56, "\"NULL\" expected at row 1, column 6.\r\n\"1\" found"},
      {"SUM(*)", false, 56, "\"<identifier>\" expected at row 1, column 5.\r\n\"*\" found"},
      {"Date", false, 56, "\"<string>\" expected at row 1, column 5.\r\n\"\" found"},
      {"TRIM('*' FROM x)", false, 56, "\")\" expected at row 1, column 10.\r\n\"FROM\" found"},
      {"SUBSTRING(s FROM 1, 2)", false, 56, "\"FOR\" expected at row 1, column 19.\r\n\",\" found"},
      {"CASE WHEN a = 1 THEN 2", false, 56, "\"END\" expected at row 1, column 23.\r\n\"\" found"},
      {"CASE END", false, 56, "\"<identifier>\" expected at row 1, column 6.\r\n\"END\" found"},
      {"UPPER(a, b)", false, 56, "\")\" expected at row 1, column 8.\r\n\",\" found"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      if (c.condition) ParseCondition(c.text);
      else ParseExpression(c.text);
      // ADD_FAILURE records and goes on without throwing, so the handler below does not swallow
      // it.
      ADD_FAILURE() << "no error";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.ErrorNumber, c.number);
      EXPECT_EQ(hvWideToUtf8(e.Message()), c.message);
    }
  }
}

// These errors are checked by their parts instead of the whole message. The column is that of the
// offending token: "EXTRACT(" takes eight characters, so quarter is at column 9.
TEST(SqlExpressionParser, OtherSyntaxErrorsCarryTheirNumberAndArgument) {
  const struct {
    const char* text;
    int number;
    const char* argument;
    int column;
  } cases[] = {
      {"EXTRACT(quarter FROM d)", 50, "quarter", 9},
      {"a LIKE 'x' ESCAPE '!!'", 25, "\x02", 19},
      {"1.2.3.4 = a", 41, "1.2.3.4", 1},
      {"a # b", 45, "#", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // The table has no flag for the entry point, so the text decides: one with "=" or LIKE is
      // read as a condition, the others as expressions. A new case with another predicate, such as
      // IS NULL, would go to the wrong entry.
      if (std::string(c.text).find('=') != std::string::npos || std::string(c.text).find("LIKE") != std::string::npos)
        ParseCondition(c.text);
      else
        ParseExpression(c.text);
      ADD_FAILURE() << "no error";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.ErrorNumber, c.number);
      EXPECT_EQ(hvWideToUtf8(e.Argument), c.argument);
      EXPECT_EQ(e.Row, 1);
      EXPECT_EQ(e.Column, c.column);
    }
  }
}

// The brackets are left open on purpose. A parser that first read to the end would report the
// missing bracket as error 56; number 60 shows that it stopped while going down, before 5000
// levels could use up the stack.
TEST(SqlExpressionParser, DeepNestingIsErrorSixtyNotACrash) {
  for (const char* unit : {"(", "-(", "NOT ("}) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += unit;
    text += "1";
    try {
      ParseCondition(text);
      ADD_FAILURE() << "no error";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.ErrorNumber, 60) << unit;
    }
  }
  // Within the bound nesting is fine.
  std::string text;
  // Fifty brackets around an operand take 100 levels, as an expression's bracket counts twice.
  for (int i = 0; i < 50; ++i) text += "(";
  text += "a";
  for (int i = 0; i < 50; ++i) text += ")";
  EXPECT_NO_THROW(ParseCondition(text + " = 1"));
}

// Brackets up to the nesting bound, around a comparison, around an operand
// of one, around an expression without one, with signs and NOTs: each
// parses, or is refused with the nesting error (an expression's brackets
// take two levels each), or, having no comparison, with the syntax error
// when the brackets are few enough to be read.  Every level of brackets is
// read once, not again for each level around it.
TEST(SqlExpressionParser, BracketsToTheNestingBoundParseOrAnswerTheBound) {
  // A text is the opening part repeated, the inner text, the closing part repeated and then the
  // suffix once. The flag says whether a comparison occurs in it, without which it is no search
  // condition.
  struct Case {
    const char *open, *inner, *close, *suffix;
    bool comparison;
  };
  const Case cases[] = {
      {"(", "a = 1", ")", "", true},         {"NOT (", "a = 1", ")", "", true},
      {"(", "a", ")", " = 1", true},         {"(", "1", ")", " + 1 = 2", true},
      {"(", "a", ") + 1", " = 1", true},     {"(-", "a", ")", " = 2", true},
      {"(", "a = 1", ") AND b = 1", "", true}, {"(", "a", ")", "", false},
      {"(", "a", ") + 1", "", false},
  };
  for (const Case& c : cases) {
    // The depths lie on both sides of 100 and 200, because a bracket may take one level or two.
    // They also guard the running time: reading each level twice would mean 2^100 readings at
    // depth 100, and the test would not end.
    for (int depth : {20, 99, 100, 150, 199, 200, 201}) {
      std::string text;
      for (int i = 0; i < depth; ++i) text += c.open;
      text += c.inner;
      for (int i = 0; i < depth; ++i) text += c.close;
      text += c.suffix;
      SCOPED_TRACE(std::string(c.open) + c.inner + c.close + c.suffix + " " + std::to_string(depth) + " deep");
      try {
        ParseCondition(text);
        // Reached only when the parse succeeded, which a text without a comparison must not do.
        EXPECT_TRUE(c.comparison) << "parsed without a comparison";
      } catch (const ESqlParser& e) {
        // The exact depth of refusal is left open, since it depends on the kind of bracket. Fixed
        // are only that 20 levels parse and that a refusal of a valid text carries number 60.
        if (c.comparison) {
          EXPECT_GT(depth, 20) << "refused within the bound";
          EXPECT_EQ(e.ErrorNumber, 60);
        } else if (depth <= 20) {
          EXPECT_EQ(e.ErrorNumber, 56);
        } else {
          // Beyond 20 levels either answer is right: the bound may be met first, or the brackets
          // are read and the comparison is found missing.
          EXPECT_TRUE(e.ErrorNumber == 56 || e.ErrorNumber == 60) << e.ErrorNumber;
        }
      }
    }
  }
}

// SQL text of a parsed tree parses back into an equal tree.
TEST(SqlExpressionParser, SqlTextParsesBackIntoTheSameTree) {
  // Names that need quoting are included, such as a column called select, because unquoted they
  // would come back as keywords.
  const char* expressions[] = {
      "a + b * c - 3", "'O''Brien' + '\"'", "DATE '1.2.2020' + 1", "TIME '12:00'", "TIMESTAMP '1.2.2020 12:00'",
      "-a * +2.5", "(a + b) DIV 2 MOD 3", "[my col] + \"select\"", "t.\"from\"", "COUNT(*)", "COUNT(a)",
      "SUBSTRING(s FROM 3 FOR 4)", "TRIM(x)", "TRIM(LEADING '0' FROM x)", "EXTRACT(WEEK FROM d)",
      "CAST(a AS VARCHAR(10))", "CAST(a AS DATE)", "PICK(a FROM b = 1 OR c IS NULL)", "Round(x)", "LeftStr(s, 2)",
      "CASE a WHEN 1 THEN 'x' END", "CASE WHEN a > 1 AND b < 2 THEN 1 ELSE NULL END", "LEN(a) + CHAR_LENGTH(b)",
      "MAKEDATEX(2020, 1, 2)", "CURRENT_TIMESTAMP", ":p * 2", "TRUE", "12:30", "1.2.2020",
  };
  for (const char* text : expressions) {
    SCOPED_TRACE(text);
    auto tree = ParseExpression(text);
    const std::string sql = hvWideToUtf8(tree->GetSqlText());
    auto again = ParseExpression(sql);
    // Both checks are needed: Equals may pass over details, as CAST does with the length of a
    // target that is not a character type, while the shape shows how the tree is built.
    EXPECT_TRUE(tree->Equals(*again)) << sql;
    EXPECT_EQ(sqltest::Shape(*tree), sqltest::Shape(*again)) << sql;
  }
  const char* conditions[] = {
      "a = 1 OR b <> 2 AND NOT c < 3", "x BETWEEN 1 AND 10", "x NOT IN (1, 2, NULL)", "a LIKE 'x!%%' ESCAPE '!'",
      "NOT a LIKE 'x'", "(a + b) > 3", "(a = 1 OR b = 2) AND c IS NOT NULL", "NOT (a = 1)", "a HAS 'b'",
      "name = 'O''Brien'", "NOT x IS NULL",
  };
  for (const char* text : conditions) {
    SCOPED_TRACE(text);
    auto tree = ParseCondition(text);
    const std::string sql = hvWideToUtf8(tree->GetSqlText());
    auto again = ParseCondition(sql);
    EXPECT_TRUE(tree->Equals(*again)) << sql;
    EXPECT_EQ(sqltest::Shape(*tree), sqltest::Shape(*again)) << sql;
  }
}

// GetSqlText gives SQL and GetNativeText the language's own notation, and both are pinned to the
// blank: "*" is written without blanks, "+" and DIV with them. Natively the LIKE wildcards % and _
// become * and ?, IN is spelled out as a bracketed chain of ORs, and IS NULL becomes IsUndef while
// a comparison with NULL stays a comparison.
TEST(SqlExpressionParser, RenderingKeepsTheFixedForms) {
  EXPECT_EQ(hvWideToUtf8(ParseExpression("a * 2")->GetSqlText()), "a*2");
  EXPECT_EQ(hvWideToUtf8(ParseExpression("a DIV 2")->GetSqlText()), "a DIV 2");
  EXPECT_EQ(hvWideToUtf8(ParseExpression("a + 2")->GetSqlText()), "a + 2");
  EXPECT_EQ(hvWideToUtf8(ParseExpression("'it''s'")->GetSqlText()), "'it''s'");
  EXPECT_EQ(hvWideToUtf8(ParseCondition("x BETWEEN 1 AND 10")->GetSqlText()), "x BETWEEN 1 AND 10");
  EXPECT_EQ(hvWideToUtf8(ParseExpression("CURRENT_TIMESTAMP")->GetNativeText()), "CombineDateTime(Today, Now)");
  EXPECT_EQ(hvWideToUtf8(ParseCondition("x BETWEEN 1 AND 10")->GetNativeText()), "${x} VON 1 BIS 10");
  EXPECT_EQ(hvWideToUtf8(ParseCondition("a LIKE 'a%b_'")->GetNativeText()), "LeftStr(${a}, Length(${a})) LIKE 'a*b?'");
  EXPECT_EQ(hvWideToUtf8(ParseCondition("a = NULL")->GetNativeText()), "${a} = null");
  EXPECT_EQ(hvWideToUtf8(ParseCondition("a IS NULL")->GetNativeText()), "IsUndef(${a})");
  EXPECT_EQ(hvWideToUtf8(ParseCondition("a IN (1, 2)")->GetNativeText()), "(${a} = 1 OR ${a} = 2)");
  // The language would read "*" as a wildcard: refused rather than wrong.
  try {
    ParseCondition("a LIKE 'a*'")->GetNativeText();
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 44);
  }
  // A parameter without a value cannot be written natively.
  try {
    ParseCondition("a < :p")->GetNativeText();
    ADD_FAILURE() << "no error";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 44);
  }
}

// Flatten changes the tree in place. The OR is recognised as one comparison in which two NULLs are
// equal, shown as "=null".
TEST(SqlExpressionParser, FlattenJoinsNullSafeEqualityAndDropsParentheses) {
  auto c = ParseCondition("a = b OR (a IS NULL AND b IS NULL)");
  c->Flatten();
  EXPECT_EQ(sqltest::Shape(*c), "=null(col:a, col:b)");
  // Its SQL text comes back to the same predicate through Flatten.
  auto again = ParseCondition(hvWideToUtf8(c->GetSqlText()));
  again->Flatten();
  EXPECT_TRUE(c->Equals(*again)) << hvWideToUtf8(c->GetSqlText());

  // Brackets under a NOT are kept, since the NOT applies to the whole group; those around b = 2
  // change nothing and go.
  auto n = ParseCondition("NOT (a = 1) AND (b = 2)");
  n->Flatten();
  EXPECT_EQ(sqltest::Shape(*n), "not (=(col:a, lit20:1)) AND =(col:b, lit20:2)");
  // Both pairs enclose the entire condition, so the OR moves up to the top level.
  auto whole = ParseCondition("((a = 1 OR b = 2))");
  whole->Flatten();
  EXPECT_EQ(sqltest::Shape(*whole), "=(col:a, lit20:1) OR =(col:b, lit20:2)");
}

}  // namespace
