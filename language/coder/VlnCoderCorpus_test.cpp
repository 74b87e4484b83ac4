// The coder's corpus walked three ways: the text coder, the token-level
// coder and the decoder, each against the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "foundation/testsupport/SourceTree.h"
#include "language/code/VlnCodeWalk.h"
#include "language/coder/VlnTokenCoder.h"
#include "language/coder/testsupport/CodeBytes.h"
#include "language/coder/testsupport/CoderTestSession.h"
#include "language/scanner/VlnScanner.h"

namespace {

// Compiles the corpus lines with the text coder and the token-level coder and compares the bytes,
// then decodes the text coder's result and compiles that text again. The two coders differ in skip
// fields and in the closing zero of a Choice, so WithoutSkipFields is applied to the token code
// and WithoutChoiceZero to the text code before they are compared. The tests after the fixture
// ones make sessions of their own and pin exact bytes and error numbers.
struct CorpusLine {
  int table = 0;
  std::string text;
};

// A line is a table slot, a bar and the expression; the split is at the first bar, so later ones
// stay in the text. Blank lines and lines starting with "#" are skipped, and std::stoi throws if
// the slot isn't a number.
std::vector<CorpusLine> Corpus() {
  std::vector<CorpusLine> lines;
  std::ifstream in(SourcePath("language/coder/testdata/coder_corpus.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t bar = line.find('|');
    lines.push_back({std::stoi(line.substr(0, bar)), line.substr(bar + 1)});
  }
  return lines;
}

// The code without the skip fields that the token-level coder writes after
// AND and OR (found by walking, so that operand bytes are never taken for
// them).  The token-level Choice has no closing zero byte.
TVlnCode WithoutSkipFields(const TVlnCode& code) {
  TVlnCode result;
  int32_t p = 1;
  std::u16string error;
  while (p <= static_cast<int32_t>(code.size())) {
    const int32_t start = p;
    const uint8_t b = static_cast<uint8_t>(code[static_cast<size_t>(p - 1)]);
    // If the walk fails, the code comes back unchanged, so the comparison shows the real bytes and
    // not a shortened piece.
    if (VlnSkipCodeElement(code, p, error) != 0) return code;
    if (b != CodeByte::SkipField) result += code.substr(static_cast<size_t>(start - 1), static_cast<size_t>(p - start));
  }
  return result;
}

// The code with the zero byte that closes a Choice of the text coder taken
// out (and the Choice's last offset moved back over it).
TVlnCode WithoutChoiceZero(const TVlnCode& code) {
  TVlnCode result;
  int32_t p = 1;
  std::u16string error;
  while (p <= static_cast<int32_t>(code.size())) {
    const int32_t start = p;
    const uint8_t b = static_cast<uint8_t>(code[static_cast<size_t>(p - 1)]);
    if (VlnSkipCodeElement(code, p, error) != 0) return code;
    TVlnCode element = code.substr(static_cast<size_t>(start - 1), static_cast<size_t>(p - start));
    if (b == CodeByte::Choice) {
      // Position 2 is behind the tag; reading the table moves q on to the first argument byte.
      int32_t q = 2;
      std::vector<uint16_t> offsets;
      if (VlnReadChoiceTable(element, q, offsets) == 0 && !offsets.empty()) {
        // Index of the last argument byte, counted from 0. With three offsets, the last one 17, q
        // is 10 and the index 9 + 17 - 2 = 24, the end of a 25-byte element.
        const size_t zero = static_cast<size_t>(q - 1) + offsets.back() - 2;
        if (zero < element.size() && element[zero] == 0) {
          TVlnCode arguments = element.substr(static_cast<size_t>(q - 1));
          arguments.erase(arguments.size() - 1);
          std::vector<uint32_t> moved(offsets.begin(), offsets.end());
          --moved.back();
          // Written anew and not patched, because the last offset in the table has to shrink along
          // with the arguments, here from 17 to 16.
          element.clear();
          VlnEmitChoice(element, moved, arguments);
        }
      }
    }
    result += element;
  }
  return result;
}

class CoderCorpusTest : public ::testing::Test {
 protected:
  CoderTestSession db;

  int TextCode(const CorpusLine& line, TVlnCode& code) {
    return db.Compile(hvUtf8ToWide(line.text), line.table, code);
  }
  int TokenCode(const CorpusLine& line, TVlnCode& code) {
    TVlnCoder& coder = *db.coder;
    int status = VlnStartScan(coder, line.table, 1, hvUtf8ToWide(line.text));
    if (status == 0) status = VlnCodeCondition(coder);
    // The condition coder may stop before the end of the text; leftover tokens count as a failure,
    // with a status of the test's own.
    if (status == 0 && coder.Token != tkEnd) status = -999;
    code = coder.WorkCode;
    return status;
  }
};

// The loops below would pass without checking anything if the corpus file couldn't be opened.
TEST_F(CoderCorpusTest, CorpusIsThere) { EXPECT_GT(Corpus().size(), 30u); }

TEST_F(CoderCorpusTest, TextAndTokenCodersWriteTheSameBytes) {
  for (const CorpusLine& line : Corpus()) {
    SCOPED_TRACE(line.text);
    TVlnCode text;
    TVlnCode tokens;
    ASSERT_EQ(TextCode(line, text), 0) << hvWideToUtf8(db.coder->ErrorText);
    ASSERT_EQ(TokenCode(line, tokens), 0) << hvWideToUtf8(db.coder->ErrorText);
    EXPECT_EQ(CodeText(WithoutSkipFields(tokens)), CodeText(WithoutChoiceZero(text)));
  }
}

TEST_F(CoderCorpusTest, DecodedCodeCompilesToTheSameCode) {
  for (const CorpusLine& line : Corpus()) {
    SCOPED_TRACE(line.text);
    TVlnCode code;
    ASSERT_EQ(TextCode(line, code), 0);
    std::u16string decoded;
    int32_t column = 0;
    // DecodeToText cuts its text at 255 characters, so a corpus line has to render within that to
    // compile again.
    db.coder->DecodeToText(0, code, 0, 1, decoded, column);
    SCOPED_TRACE(hvWideToUtf8(decoded));
    TVlnCode again;
    ASSERT_EQ(db.Compile(decoded, line.table, again), 0) << hvWideToUtf8(db.coder->ErrorText);
    EXPECT_EQ(CodeText(again), CodeText(code));
  }
}

TEST(TokenCoderSkipFields, ConditionsCarryTheLengthOfTheirRightOperand) {
  CoderTestSession db;
  TVlnCoder& coder = *db.coder;
  ASSERT_EQ(VlnStartScan(coder, 0, 1, u"x = 1, s = 2"), 0);
  ASSERT_EQ(VlnCodeCondition(coder), 0);
  // The comma is 44, followed by the skip field 252 with distance 6: the right operand 255 3 0 130
  // 68 2 is six bytes long.
  EXPECT_EQ(CodeText(coder.WorkCode), CodeText(CodeOf({255, 2, 0, 130, 68, 1, 44, 252, 6, 0, 255, 3, 0, 130, 68, 2})));
}

TEST(TokenCoderChoice, HasNoClosingZeroByte) {
  CoderTestSession db;
  TVlnCoder& coder = *db.coder;
  ASSERT_EQ(VlnStartScan(coder, 0, 1, u"Choice(x, 'a', 'b')"), 0);
  ASSERT_EQ(VlnCodeSimpleExpression(coder), 0);
  // The offsets are 5, 11 and 16: "x" and its comma take 4 bytes, 'a' and its comma 6, and 'b' 5,
  // so the last offset lies one past the 15 argument bytes.
  EXPECT_EQ(CodeText(coder.WorkCode),
            CodeText(CodeOf({213, 3, 0, 5, 0, 11, 0, 16, 0, 255, 2, 0, 44, 65, 1, 0, 'a', 0, 44, 65, 1, 0, 'b', 0})));
}

TEST(TokenCoderErrors, MalformedTokensFailWithTheirError) {
  const struct {
    const char16_t* text;
    int error;
    const char* argument;
  } cases[] = {
      {u"(x = 1", 56, ")"},
      {u"x in 1", 56, "["},
      {u"x in [1, 2", 56, "]"},
      {u"x von 1", 25, "x von 1"},
      {u"Upper(s; 1)", 56, ","},
      {u"Print(x)", 50, "Print"},
      {u"Sum[x](x)", 55, "x"},
      {u"Sum[2](x", 56, ")"},
      {u"Auftraege.Betrag.Name", 144, "Auftraege.Betrag.Name"},
      {u"Auftraege.Kunde.Gibts", 50, "Auftraege.Kunde.Gibts"},
      {u"Unbekannt", 14, "Unbekannt"},
      {u"x.y", 56, "."},
      {u"*", 45, "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hvWideToUtf8(c.text));
    // A new session for each case, so that the error number checked below can't be left from the
    // case before.
    CoderTestSession db;
    TVlnCoder& coder = *db.coder;
    ASSERT_EQ(VlnStartScan(coder, 0, 1, c.text), 0);
    EXPECT_EQ(VlnCodeCondition(coder), -c.error);
    EXPECT_EQ(hvWideToUtf8(coder.ErrorText), c.argument);
    EXPECT_EQ(db.services->ErrorNumber(), -c.error);
  }
}

TEST(TokenCoderAssignment, NeedsAVariableAndTheAssignment) {
  CoderTestSession db;
  TVlnCoder& coder = *db.coder;
  ASSERT_EQ(VlnStartScan(coder, 0, 1, u"x := x + 1"), 0);
  ASSERT_EQ(VlnCodeAssignment(coder), 0);
  EXPECT_EQ(CodeText(coder.WorkCode), CodeText(CodeOf({255, 2, 0, 253, 255, 2, 0, 43, 68, 1})));
  // The same coder is used again after a finished text; VlnStartScan begins the new one.
  ASSERT_EQ(VlnStartScan(coder, 0, 1, u"x = 1"), 0);
  EXPECT_EQ(VlnCodeAssignment(coder), -56);
  EXPECT_EQ(coder.ErrorText, u":=");
  ASSERT_EQ(VlnStartScan(coder, 0, 1, u"Kunden := 1"), 0);
  EXPECT_EQ(VlnCodeAssignment(coder), -89);
}

}  // namespace
