// Version-43 reports from the Python fixture writer, converted and dumped
// against the dumps that writer computed, the conversion's number rules, and
// the version-59 fixture of every object kind written by the same script.
#include "app/reports/model/hvReportLegacy.h"

#include <gtest/gtest.h>

#include "app/reports/model/testsupport/ReportDump.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"

namespace {

std::string Fixture(const std::string& name) {
  return ReadTestFile((SourceRoot() / "app" / "reports" / "model" / "testdata" / name).string());
}

// The report is declared before the file object, so it is destroyed after it and the attached
// pointer stays valid. The table name is set before any load because the conversion writes it into
// the field texts.
struct Loaded {
  TfrReport report;
  ThvReport file;
  explicit Loaded(const std::string& primary = "KUNDEN") {
    file.AttachReport(&report);
    file.PrimaryTableName = primary;
  }
};

TEST(LegacyReport, ConvertsToTheWritersDump) {
  Loaded l;
  l.file.LoadFromBytes(Fixture("report_v43.ber"), "/daten/Alt.ber");
  EXPECT_EQ(report_dump::Report(l.report), Fixture("report_v43.txt"));
  EXPECT_EQ(l.file.FileName, "/daten/Alt.ber");
  EXPECT_EQ(l.file.SortOrder, "NAME");
  EXPECT_EQ(l.file.Selection, "ORT = 'K\xf6ln'");
  EXPECT_EQ(l.file.Legacy.Leading, "QEL");
  EXPECT_EQ(l.file.Legacy.PageWidth, 2970);
  EXPECT_EQ(l.file.Legacy.Orientation, 2);
  EXPECT_EQ(l.file.Legacy.BackgroundColor, 0x00C0C0C0u);
  EXPECT_EQ(l.file.Legacy.BackgroundKind, 1);
  ASSERT_EQ(l.file.Variables.size(), 2u);
  EXPECT_EQ(l.file.Variables[1].Name, "Zaehler");
  EXPECT_EQ(l.file.Variables[0].Value, 1);

  // Saved, it is a report of the current layout.
  const std::string saved = l.file.SaveToBytes();
  // The length 8 is given because the version's high byte is zero and would end a plain C string;
  // \x3b is 59, the version that is written whatever version was loaded.
  EXPECT_EQ(saved.substr(0, 8), std::string("WVLNRP\x3b\x00", 8));
  Loaded again;
  again.file.LoadFromBytes(saved, "/daten/Alt.ber");
  // The saved bytes take the report stream path instead of the conversion, so the same dump shows
  // that the converted page survives saving.
  EXPECT_EQ(report_dump::Report(again.report), Fixture("report_v43.txt"));
  EXPECT_EQ(again.file.SortOrder, "NAME");
}

TEST(LegacyReport, ASecondLoadGivesTheSameReport) {
  Loaded l;
  l.file.LoadFromBytes(Fixture("report_v43.ber"), "a.ber");
  // The same ThvReport loads twice, so its form model still holds the first file's pages. If they
  // were not cleared, the second dump would show extra bands.
  l.file.LoadFromBytes(Fixture("report_v43.ber"), "a.ber");
  EXPECT_EQ(report_dump::Report(l.report), Fixture("report_v43.txt"));
}

TEST(LegacyReport, FieldNamesTakeThePrimaryTableAsItIsNamed) {
  Loaded l("Kunden");
  l.file.LoadFromBytes(Fixture("report_v43.ber"), "a.ber");
  const TfrPage& page = l.report.GetPage(0);
  // The table name is used exactly as set, without folding its case. Betrag already names its
  // table in the file and does not take the primary one.
  EXPECT_EQ(page.FindObject("Name")->Memo, std::vector<std::string>{"[Kunden.NAME]"});
  EXPECT_EQ(page.FindObject("Betrag")->Memo, std::vector<std::string>{"[Bestellungen.BETRAG]"});
}

TEST(LegacyReport, BackgroundKinds) {
  const struct {
    const char* file;
    int kind;
    const char* starts;
  } kept[] = {
      {"report_v43_background0.ber", 0, ""},
      {"report_v43_background4.ber", 4, "\xd7\xcd\xc6\x9a"},
      {"report_v43_no_background.ber", 0, ""},
  };
  for (const auto& c : kept) {
    SCOPED_TRACE(c.file);
    Loaded l;
    l.file.LoadFromBytes(Fixture(c.file), "b.ber");
    EXPECT_EQ(l.file.Legacy.BackgroundKind, c.kind);
    EXPECT_EQ(l.file.Legacy.Background.substr(0, 4), c.starts);
    ASSERT_EQ(l.report.GetPageCount(), 1);
    // A form model that yields no bands still gives the one page that ConvertLegacy adds first.
    EXPECT_TRUE(l.report.GetPage(0).Items.empty());
    EXPECT_EQ(l.file.Legacy.BackgroundColor, 0x00C0C0C0u);  // read after the picture
  }
  {
    Loaded l;
    l.file.LoadFromBytes(Fixture("report_v43.ber"), "b.ber");
    const std::string& bmp = l.file.Legacy.Background;
    ASSERT_GE(bmp.size(), 6u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // A BMP file stores its size little-endian from byte 2. Only the two low bytes are combined
    // here, so the comparison works for a fixture picture below 65536 bytes.
    EXPECT_EQ(bmp.size(), static_cast<uint8_t>(bmp[2]) | static_cast<uint8_t>(bmp[3]) << 8);
  }
  Loaded l;
  try {
    l.file.LoadFromBytes(Fixture("report_v43_background7.ber"), "b.ber");
    ADD_FAILURE() << "loaded";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kReportBackgroundRefused);
  }
  // The message has to be kept as well as thrown, since it is what makes the SaveToBytes call
  // below refuse.
  EXPECT_EQ(l.file.LoadError(), kReportBackgroundRefused);
  EXPECT_THROW(l.file.SaveToBytes(), Exception);
}

TEST(LegacyReport, FormModelErrorsPassOn) {
  // The fixture's empty form model given one page of kind 9: its page
  // count stands before ShowTabs, TabFormat, TablePage, seven empty texts
  // and three empty menu definitions.
  std::string bytes = Fixture("report_v43_background0.ber");
  Loaded l;
  // The fields behind the page count take 2 + 4 + 2 + 14 + 6 = 28 bytes, and the count itself 2,
  // so it starts 30 bytes before the end. The assertion below stops the test if the fixture no
  // longer has a zero count there.
  const size_t pageCount = bytes.size() - (2 + 4 + 2 + 7 * 2 + 3 * 2) - 2;
  ASSERT_EQ(bytes.substr(pageCount, 2), std::string("\0\0", 2));
  // Two bytes are replaced by four: the count becomes 1 and the new page begins with kind 9, both
  // little-endian.
  bytes.replace(pageCount, 2, std::string("\x01\x00\x09\x00", 4));
  try {
    l.file.LoadFromBytes(bytes, "c.ber");
    ADD_FAILURE() << "loaded";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unbekannter Typ für Masken-Seite.");
  }
}

TEST(LegacyReport, AGroupOfTheLongestExpressionIsSaved) {
  // One group page (kind 1, width 1900, height 100) whose expression fills
  // its 16-bit text; the band's condition adds the two brackets.
  std::string bytes = Fixture("report_v43_background0.ber");
  const size_t pageCount = bytes.size() - (2 + 4 + 2 + 7 * 2 + 3 * 2) - 2;
  // 65535 is the most a u16 byte count can state. With its brackets the condition has 65537
  // characters, more than such a count can hold, so saving and loading it again tests the report
  // stream beyond that limit.
  const std::string expression(65535, 'X');
  // The page in stream order: count 1, kind 1, a zero word, width 0x076C (1900) and height 0x0064
  // (100), 11 zero bytes, then the length 0xFFFF with the expression and a closing zero word. The
  // height must be above 0, or the conversion would skip the page and make no band.
  std::string page = std::string("\x01\x00", 2) + std::string("\x01\x00", 2) + std::string("\0\0", 2) +
                     std::string("\x6c\x07\x64\x00", 4) + std::string(4 + 2 + 2 + 2 + 1, '\0') +
                     std::string("\xff\xff", 2) + expression + std::string("\0\0", 2);
  bytes.replace(pageCount, 2, page);
  Loaded l;
  l.file.LoadFromBytes(bytes, "g.ber");
  const auto objects = l.report.GetPage(0).Objects();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(static_cast<const TfrBandView&>(*objects[0]).Condition, "[" + expression + "]");
  Loaded again;
  again.file.LoadFromBytes(l.file.SaveToBytes(), "g.ber");
  EXPECT_EQ(report_dump::Report(again.report), report_dump::Report(l.report));
}

TEST(LegacyReport, UnitsAndPapers) {
  EXPECT_EQ(LegacyUnitsToReport(100), 36);
  EXPECT_EQ(LegacyUnitsToReport(25), 9);
  EXPECT_EQ(LegacyUnitsToReport(0), 0);
  EXPECT_EQ(LegacyUnitsToReport(-100), -36);
  // 56 and 240 come to 20.16 and 86.4, so they check the rounding; the values above them convert
  // without a remainder.
  EXPECT_EQ(LegacyUnitsToReport(56), 20);
  EXPECT_EQ(LegacyUnitsToReport(240), 86);
  const struct {
    int width, height, code;
  } papers[] = {
      {2970, 4200, 8},  {2100, 2970, 9},  {2970, 2100, 9},  {1480, 2100, 11}, {2500, 3540, 12}, {1820, 2570, 13},
      {2150, 2750, 15}, {1100, 2200, 27}, {1000, 1480, 43}, {1620, 2290, 28}, {3240, 4580, 29}, {2290, 3240, 30},
      {1140, 1620, 31}, {1140, 2290, 32}, {2500, 3530, 33}, {3530, 2500, 33}, {1760, 2500, 34}, {1760, 1250, 35},
      {1250, 1760, 35}, {1100, 2300, 36}, {2159, 2794, 256}, {0, 0, 256},    {2100, 2971, 256},
  };
  // The list holds turned sheets such as 2970 x 2100, and near misses: 2100 x 2971 is off by a
  // single unit and must give 256, not 9.
  for (const auto& p : papers) EXPECT_EQ(PaperSizeToDevMode(p.width, p.height), p.code) << p.width << "x" << p.height;
}

TEST(ReportFixture, EveryObjectKindFromThePythonWriter) {
  const std::string bytes = Fixture("report_v59_every_kind.ber");
  Loaded l;
  l.file.LoadFromBytes(bytes, "alle.ber");
  EXPECT_EQ(report_dump::Report(l.report), Fixture("report_v59_every_kind.txt"));
  EXPECT_TRUE(l.report.DoublePass);
  EXPECT_EQ(l.file.SortOrder, "KUNDE");
  ASSERT_EQ(l.report.Leading.size(), 1u);
  EXPECT_EQ(l.report.Trailing, "nach dem Ende");
  // Loading and saving must give back every byte, so a value that the reader drops or the writer
  // changes fails here even when the dump does not show it.
  EXPECT_EQ(l.file.SaveToBytes(), bytes);
}

}  // namespace
