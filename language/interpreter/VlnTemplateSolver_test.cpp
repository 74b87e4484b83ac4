// Template lines over real tables: the layout engine's template line with
// the session's solver behind it, its items compiled by the session's coder
// and read from the records of a fresh database.  The transcripts are the
// drawing hooks' calls, written by hand from the layout rules: every
// character is 30 x 50, the sheet 20 characters across and 6 lines down.
#include "language/interpreter/VlnTemplateSolver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/hvMemory.h"
#include "foundation/testsupport/TempDir.h"
#include "language/code/VlnExpressionCode.h"
#include "language/print/testsupport/RecordingPrintHooks.h"
#include "language/testsupport/LanguageDatabase.h"

namespace {

// A picture blob: the code word, then the content (an even code), or the
// name's length word and the name of a linked file (an odd code).
std::vector<uint8_t> PictureBlob(uint16_t code, const std::string& content) {
  std::vector<uint8_t> blob(2);
  ThvMemory::WriteWord(blob.data(), 0, code);
  if (code % 2 == 1) {
    blob.resize(4);
    ThvMemory::WriteWord(blob.data(), 2, static_cast<uint16_t>(content.size()));
  }
  blob.insert(blob.end(), content.begin(), content.end());
  return blob;
}

std::string Num(int32_t n) {
  TVlnCode code;
  VlnEmitIntegerConstant(code, n);
  return code;
}

class TemplateSolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    places = db.MakeTable("Orte", {{"Nr", kTypeRecordId}, {"Name", kTypeString, 20}});
    customers = db.MakeTable("Kunden", {{"Nr", kTypeRecordId},
                                        {"Name", kTypeString, 20},
                                        {"Umsatz", kTypeFloat, 2},
                                        {"Notiz", kTypeMemo},
                                        {"Bild", kTypeBlob},
                                        {"Ort", kTypeLink, 0, 0, {}, u"Orte"}});
    ASSERT_GT(customers, 0);
    AddPlace(u"Bonn");
    AddCustomer(u"Anna", 1234.5, "Erste Zeile\r\nzweite", PictureBlob(2, "BM-anna"), 1);
    AddCustomer(u"Bert", 7, "", PictureBlob(1, "bert.bmp"), 0);
    AddCustomer(u"Carl", 0, "", PictureBlob(1, "fehlt.bmp"), 0);
    WriteTestFile(db.location + "/bert.bmp", "BM-bert");
    db.session->DbContext()->SetCurrentTable(customers);
    db.Solver().ExecutionEnabled = 1;
    ASSERT_EQ(out.OpenOutput(0, {}), 0);
    out.EnterOutput();
    out.ReadSheetSize();
    out.SetupPage(0);
    out.GotoLine(0);
    out.SetPageOpen(true);
    drawn.clear();
  }
  void TearDown() override { out.CloseOutput(); }

  void AddPlace(const std::u16string& name) {
    TVlnAccessor& a = db.Accessor(places);
    ASSERT_EQ(a.Append(), 0);
    ASSERT_GE(a.SetFieldAsWideString(2, name, false), 0);
    ASSERT_GE(a.Post(), 0);
  }
  void AddCustomer(const std::u16string& name, double sales, const std::string& memo, const std::vector<uint8_t>& blob,
                   int32_t place) {
    TVlnAccessor& a = db.Accessor(customers);
    ASSERT_EQ(a.Append(), 0);
    ASSERT_GE(a.SetFieldAsWideString(2, name, false), 0);
    TVlnVariant v;
    VlnVarSetFloat(v, false, ValueType::Float, sales);
    ASSERT_GE(a.SetFieldValue(3, v), 0);
    if (!memo.empty()) {
      ASSERT_GE(a.WriteMemo(4, memo), 0);
    }
    ASSERT_GE(a.WriteBlob(5, blob), 0);
    if (place > 0) {
      VlnVarSetInt64(v, false, place);
      ASSERT_GE(a.SetFieldValue(6, v), 0);
    }
    ASSERT_GE(a.Post(), 0);
  }
  static void WriteTestFile(const std::string& path, const std::string& content) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  // The code the session's coder writes for the text, in the customers'
  // context.
  TVlnCode Code(const std::u16string& text) {
    TVlnCode code;
    TVlnTableSet used;
    EXPECT_EQ(db.session->Services()->Coder()->CompileText(0, customers, text, code, used), 0) << hvWideToUtf8(text);
    return code;
  }
  void At(int32_t record) { ASSERT_EQ(db.Accessor(customers).GoToRecord(record), 0); }

  RecordingPrintHooksScope hooks;
  std::vector<std::string>& drawn = hooks.Drawn();
  LanguageDatabase db{false};
  int places = 0;
  int customers = 0;
  TVlnFontTable fonts;
  TVlnPrintText out{fonts};
  int breaks = 0;
  TVlnSolverTemplateLanguage language{*db.session->Services(), 0, [this] {
                                        ++breaks;
                                        out.GotoLine(0);
                                      }};
  TVlnTemplateLine line{out, language};
};

using Log = std::vector<std::string>;

// The items the coder writes, each read as one operand: fields with their
// column's type, link paths, expressions and literals joined by "+",
// parenthesised expressions, and the suffixes that follow an item.
TEST_F(TemplateSolverTest, ItemsOfCompiledCodeOverTheRecords) {
  const TVlnCode name = Code(u"Name");
  ASSERT_EQ(static_cast<uint8_t>(name[0]), CodeByte::Field);
  const TVlnCode place = Code(u"Ort.Name");
  ASSERT_EQ(static_cast<uint8_t>(place[0]), CodeByte::FieldPath);
  const TVlnCode sales = Code(u"Umsatz");
  const TVlnCode sum = Code(u"(Umsatz * 2)");
  ASSERT_EQ(sum[0], '(');
  const TVlnCode label = Code(u"'Kunde: '");
  struct Case {
    const char* name;
    int32_t record;
    std::string bytes;
    Log expected;
  } cases[] = {
      {"a text field", 1, name, {"text 0,0 Anna"}},
      {"a literal joined to a field", 1, label + "+" + name, {"text 0,0 Kunde: Anna"}},
      {"a field over a link", 1, name + "," + place, {"text 0,0 Anna, Bonn"}},
      {"a float column with its two decimals", 1, sales, {"text 0,0 1234,50"}},
      {"with F a dot between thousands", 1, sales + "F", {"text 0,0 1.234,50"}},
      {"right-aligned in 10 cells",
       2,
       sales + ":" + Num(10) + Num(-1) + Num(-1) + Num(-1) + "+" + name,
       {"text 180,0 7,00", "text 300,0 Bert"}},
      {"a parenthesised expression is one value", 1, sum + "+" + label, {"text 0,0 2469Kunde: "}},
      {"one record per line", 2, name + "/" + sales, {"text 0,0 Bert", "text 0,50 7,00"}},
      {"a memo box of 11 cells breaks at its line ends",
       1,
       Code(u"Notiz") + ":" + Num(11) + Num(0) + Num(-1) + Num(-1),
       {"text 0,0 Erste Zeile", "text 0,50 zweite"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.record);
    out.GotoLine(0);
    out.SetX(0);
    drawn.clear();
    EXPECT_EQ(line.PrintTemplateLine(c.bytes), 0) << line.StatusPosition();
    EXPECT_EQ(drawn, c.expected);
  }
}

// Picture blobs draw their content; a linked picture draws its file, taken
// from the database's folder; a linked file that is not there draws
// nothing, and the box is left free all the same.
TEST_F(TemplateSolverTest, PictureBlobsAndLinkedPictureFiles) {
  const std::string picture = Code(u"Bild") + ":" + Num(4) + Num(2) + Num(-1) + Num(-1) + Code(u"Name");
  struct Case {
    int32_t record;
    Log expected;
  } cases[] = {
      {1, {"image BM-anna kind 1 at 0,0 120x100", "text 0,100 Anna"}},
      {2, {"image BM-bert kind 1 at 0,0 120x100", "text 0,100 Bert"}},
      {3, {"text 0,100 Carl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    At(c.record);
    out.GotoLine(0);
    out.SetX(0);
    drawn.clear();
    EXPECT_EQ(line.PrintTemplateLine(picture), 0);
    EXPECT_EQ(drawn, c.expected);
  }
}

// A linked picture whose stored name leads out of the database's folder is
// not followed, as no reader of a linked value follows it.
TEST_F(TemplateSolverTest, ALinkedPictureOutsideTheDatabaseIsNotRead) {
  TempDir elsewhere;
  const std::string outside = elsewhere.File("fremd.bmp");
  WriteTestFile(outside, "BM-fremd");
  for (const std::string& stored : {outside, std::string("../") + std::filesystem::path(outside).filename().string()}) {
    SCOPED_TRACE(stored);
    At(3);
    TVlnAccessor& a = db.Accessor(customers);
    ASSERT_EQ(a.Edit(), 0);
    ASSERT_GE(a.WriteBlob(5, PictureBlob(1, stored)), 0);
    ASSERT_GE(a.Post(), 0);
    drawn.clear();
    EXPECT_EQ(line.PrintTemplateLine(Code(u"Bild") + ":" + Num(4) + Num(2) + Num(-1) + Num(-1)), 0);
    EXPECT_EQ(drawn, Log{});
  }
}

// The statuses of a line and the 1-based byte of the item each stopped at
// (an appended item starts at its "+" or ","); what was printed before the
// status stays printed, the pending text of the failed item is dropped.
TEST_F(TemplateSolverTest, StatusesStopTheLineAtTheirByte) {
  const TVlnCode name = Code(u"Name");
  const TVlnCode place = Code(u"Ort.Name");
  TVlnCode badColumn = name;
  badColumn[2] = static_cast<char>(99);
  struct Case {
    const char* name;
    int32_t record;
    std::string bytes;
    int16_t status;
    size_t position;
    Log expected;
  } cases[] = {
      {"a byte that is no code",
       1,
       name + "/" + std::string(1, static_cast<char>(205)),
       kVlnTemplateBadCode,
       name.size() + 2,
       {"text 0,0 Anna"}},
      {"a link path without a record", 2, name + "," + place, kVlnTemplateNoRecord, name.size() + 1, {}},
      {"a column the table does not have", 1, name + "+" + badColumn, kVlnTemplateBadColumn, name.size() + 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.record);
    out.GotoLine(0);
    out.SetX(0);
    drawn.clear();
    EXPECT_EQ(line.PrintTemplateLine(c.bytes), c.status);
    EXPECT_EQ(line.StatusPosition(), c.position);
    EXPECT_EQ(drawn, c.expected);
  }
}

// Mutated lines over the real solver and tables: every line ends, and a
// status names a byte inside the line.  VLN_TEMPLATE_MUTATIONS sets the
// number of lines (a small default for CI).
TEST_F(TemplateSolverTest, MutatedLinesEndWithAStatusInsideThem) {
  const char* knob = std::getenv("VLN_TEMPLATE_MUTATIONS");
  const int count = knob ? std::atoi(knob) : 300;
  const std::string seed = Code(u"'Kunde: '") + "+" + Code(u"Name") + "," + Code(u"Ort.Name") + "/" +
                           Code(u"(Umsatz * 2)") + ":" + Num(6) + Num(2) + Num(-1) + Num(-1) + "F" + Code(u"Notiz") +
                           ":" + Num(5) + Num(0) + Num(2) + Num(0) + Code(u"Bild") + ":" + Num(2) + Num(1) + Num(0) +
                           Num(-1);
  std::mt19937 random(82);
  for (int i = 0; i < count; ++i) {
    std::string bytes = seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          bytes[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          bytes.erase(at, 1 + random() % 3);
          break;
        default:
          bytes.insert(at, 1, static_cast<char>(random() % 256));
          break;
      }
    }
    SCOPED_TRACE(i);
    At(1 + i % 3);
    out.GotoLine(0);
    out.SetX(0);
    const int16_t status = line.PrintTemplateLine(bytes);
    if (status != 0) {
      EXPECT_GE(line.StatusPosition(), 1u);
      EXPECT_LE(line.StatusPosition(), bytes.size());
    }
    line.ClearOverflowSlots();
    EXPECT_EQ(out.Status(), 0) << "no line leaves the page's own status set";
    out.SetStatus(0);
  }
}

}  // namespace
