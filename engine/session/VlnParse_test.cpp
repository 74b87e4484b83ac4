/*
 * Checks the text readers with tables of inputs, each row holding a text and the position, status
 * or value expected from it. The rows concentrate on the edges: positions outside the text,
 * numbers at the 16-bit limit, unclosed quotes and brackets, and literals that nearly parse.
 * Output variables mostly start with a value no row expects, so that a reader which forgets to set
 * one is noticed. The last test replays stored fuzz inputs through the shared fuzz routine.
 */
#include "engine/session/VlnParse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/session/testsupport/SessionTextFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

// A text of three blanks ends at 4, one past its last character. The starts 0 and 5 lie outside "
// a" and must come back unchanged.
TEST(VlnParse, SkipBlanksStopsAtTheFirstOtherCharacterOrTheEnd) {
  struct Case {
    std::string text;
    int from, to;
  } cases[] = {
      {" \t x", 1, 4}, {"x  ", 2, 4}, {"   ", 1, 4}, {"", 1, 1}, {"ab", 2, 2}, {" a", 0, 0}, {" a", 5, 5},
  };
  for (const Case& c : cases) {
    int pos = c.from;
    VlnSkipBlanksShort(c.text, pos);
    EXPECT_EQ(pos, c.to) << '"' << c.text << "\" from " << c.from;
  }
}

// "65001" and "99999999" show that the limit is checked before each digit: 6500 takes no further
// digit, while 999 is still below it and grows to 9999. The position passes all digits either way.
TEST(VlnParse, ScanNumberStopsAddingAt6500) {
  struct Case {
    std::string text;
    int from;
    uint16_t number;
    int to;
  } cases[] = {
      {"70000", 1, 7000, 6},   {"64999", 1, 64999, 6}, {"6500", 1, 6500, 5},    {"65001", 1, 6500, 6},
      {"99999999", 1, 9999, 9}, {"x12y", 2, 12, 4},    {"abc", 1, 0, 1},        {"007", 1, 7, 4},
      {"12", 3, 0, 3},
  };
  for (const Case& c : cases) {
    int pos = c.from;
    // Starts at 1 so that the rows without a digit at the position prove the number is reset to 0.
    uint16_t n = 1;
    VlnScanNumberShort(c.text, pos, n);
    EXPECT_EQ(n, c.number) << c.text;
    EXPECT_EQ(pos, c.to) << c.text;
  }
}

// The literals are split after \xDF because a hexadecimal escape would otherwise take the
// following "e" as another digit. The first two rows sit on either side of the 40-character limit.
TEST(VlnParse, IsIdentifier) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {std::string(40, 'a'), true},
      {std::string(41, 'a'), false},
      {"", false},
      {"\xDF" "eta", true},               // ß first
      {"\xC4rger", true},                 // Ä first
      {"\xE4rger", true},                 // ä first
      {"1Kunde", false},
      {"_x", false},
      {"-x", false},
      {"a-b_c9", true},
      {"Stra\xDF" "e-Nr", true},
      {"Caf\xE9", false},                 // é is no identifier character
      {"a b", false},
      {"a@b", false},
      {"a.b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnIsIdentifier(c.text), c.ok) << c.text;
}

// "$" and "." are tokens of their own, so a name behind them is still replaced, as in "$Kunde" and
// "Kunde.Name". An unclosed quote protects everything up to the end of the text.
TEST(VlnParse, ReplaceIdentifierReplacesWholeIdentifiersOnly) {
  struct Case {
    std::string text, name, replacement, expected;
  } cases[] = {
      {"Kunde", "kunde", "Client", "Client"},
      {"Kunde, KundeNr, Kunde-2", "Kunde", "K", "K, KundeNr, Kunde-2"},  // "-" belongs to the name
      {"$Kunde+$kunde", "KUNDE", "X", "$X+$X"},
      {"'Kunde' + \"Kunde\" + Kunde", "Kunde", "X", "'Kunde' + \"Kunde\" + X"},
      {"'it''s' Kunde", "Kunde", "X", "'it''s' X"},
      {"a and  b", "b", "c", "a and  c"},  // blanks between words kept, or the words would merge
      {"12.5+Kunde.Name", "Name", "N", "12.5+Kunde.N"},
      {"x1 1x", "x", "y", "x1 1y"},  // a number ends before a letter
      {"'open Kunde", "Kunde", "X", "'open Kunde"},
      {"\xC4nderung*2", "\xE4nderung", "A", "A*2"},
      {"", "a", "b", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VlnReplaceIdentifier(c.text, c.name, c.replacement), c.expected) << c.text;
}

// The last row lacks its "]" and still succeeds, the field list running to the end of the text.
TEST(VlnParse, ParseIndexedAssignmentSplitsOneSideOfALinkText) {
  struct Case {
    int side;
    std::string text;
    int status;
    std::string table, fields;
  } cases[] = {
      {1, "$Orders[CustNo]=$Customers[No]", 0, "Orders", "CustNo"},
      {2, "$Orders[CustNo]=$Customers[No]", 0, "Customers", "No"},
      {1, "$$Orders[a,b]=$$Customers[c,d]", 0, "Orders", "a,b"},
      {2, "$$Orders[a,b]=$$Customers[c,d]", 0, "Customers", "c,d"},
      {1, " Orders[x]= Items[y]", 0, "Orders", "x"},  // the first character is taken as the "$" unseen
      {2, " Orders[x]= Items[y]", 0, "Items", "y"},
      {1, "$Orders[CustNo]", -1, "", ""},
      {2, "$Orders[x]=$Customers", -2, "", ""},
      {1, "$Orders=$Customers[x]", -2, "", ""},  // the "[" of the other side does not count
      {2, "$Orders[x]=", -2, "", ""},
      {2, "$A[x]=$B[y", 0, "B", "y"},
  };
  for (const Case& c : cases) {
    // The "?" marks must be overwritten by a successful call; after a failure the outputs are not
    // compared.
    std::string table = "?", fields = "?";
    EXPECT_EQ(VlnParseIndexedAssignment(c.side, c.text, table, fields), c.status) << c.side << " " << c.text;
    if (c.status == 0) {
      EXPECT_EQ(table, c.table) << c.text;
      EXPECT_EQ(fields, c.fields) << c.text;
    }
  }
}

}  // namespace

namespace {

// 01.01.0001 is day 367 because year 0 counts as a leap year: its 366 days come first, starting at
// day 1. The largest 64-bit integer must stay an integer and not slip into the real branch.
TEST(VlnParse, ParseValueTextByShape) {
  // Day numbers: 1 January of year 0 is day 1; the 30 December 1899 origin
  // of the platform's dates is day 693960.
  struct Case {
    std::string text;
    int status;
    int64_t integer;
    double real;
  } cases[] = {
      {"42", 1, 42, 0},
      {"9223372036854775807", 1, INT64_MAX, 0},
      {"3.25", 0, 0, 3.25},
      {"30.12.1899", 1, 693960, 0},
      {"01.01.0001", 1, 367, 0},
      {"12:00", 0, 0, 0.5},
      {"06:00:00.000", 0, 0, 0.25},
      {"30.12.1899_18:00", 0, 0, 693960.75},
      {"31.04.2009", -158, 0, 0},
      {"25:61", -158, 0, 0},
      {"1.2.3.4", -41, 0, 0},
      {"12a", -46, 0, 0},
      {"", -46, 0, 0},
      {"1e5", 0, 0, 1e5},  // SQL's number literals reach this reader with their exponent
      {"2.5E-3", 0, 0, 2.5e-3},
      {"1e", -46, 0, 0},
      {"1e999", -46, 0, 0},
      {"0x1p3", -46, 0, 0},
      {"inf", -46, 0, 0},
      {"nan", -46, 0, 0},
  };
  for (const Case& c : cases) {
    // No row expects -7, so an output left unset fails the comparison.
    int64_t integer = -7;
    double real = -7;
    EXPECT_EQ(VlnParseValueText(c.text, integer, real), c.status) << c.text;
    // The status tells which output counts; the other column of the row is just a filler 0 and is
    // not compared.
    if (c.status == 1) {
      EXPECT_EQ(integer, c.integer) << c.text;
    } else if (c.status == 0) {
      // Allows a few units in the last place, as the fractions of a day come from a division.
      EXPECT_DOUBLE_EQ(real, c.real) << c.text;
    }
  }
}

// The fuzz target's corpus, replayed in every build.
TEST(SessionTextFuzzCorpus, EveryInputIsReadWithinTheRules) {
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_session_text")) {
    ++files;
    EXPECT_TRUE(session_text_fuzz::RunOne(entry.bytes.data(), entry.bytes.size())) << entry.name;
  }
  // An empty corpus would pass the loop without checking anything, so a minimum number of inputs
  // is required.
  EXPECT_GE(files, 7);
}

}  // namespace
