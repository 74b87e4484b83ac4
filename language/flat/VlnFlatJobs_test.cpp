// Jobs and reports run for a cursor through the flat interface, as the
// application runs them for a data window: the job sees the cursor's table
// (its current record and marked records when asked), a report pages
// through the hooks with its header and footer, the print output goes to
// the hooks or into an HTML file, and a module compiles with its table's
// columns only when it is given the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "foundation/testsupport/SourceTree.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/access/VlnAccessor.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnBookmarks.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/testsupport/LanguageSession.h"

namespace {

// What the hooks were asked, one line per call.  A page holds five lines
// of 68 units at 254 units per inch: a footer line of the default font
// keeps one of them free.
std::vector<std::string> drawn;

int16_t BeginDocument() { return drawn.push_back("begin doc"), 0; }
int16_t BeginPage() { return drawn.push_back("begin page"), 0; }
int16_t EndPage() { return drawn.push_back("end page"), 0; }
int16_t EndDocument() { return drawn.push_back("end doc"), 0; }
void Resolution(int32_t* x, int32_t* y) { *x = *y = 254; }
void SheetSize(int32_t* width, int32_t* height) {
  *width = 800;
  *height = 5 * 68;
}
// A printer that fails: the hook throws.
bool printerFails = false;

void TextOut(int32_t, int32_t y, const uint16_t* text) {
  if (printerFails) throw std::runtime_error("Drucker nicht bereit");
  std::u16string wide;
  for (; *text != 0; ++text) wide.push_back(static_cast<char16_t>(*text));
  drawn.push_back(std::to_string(y / 68) + ": " + hvWideToUtf8(wide));
}
void CharMetrics(int32_t* width, int32_t* height) {
  *width = 20;
  *height = 68;
}
// The print output measures "A" for its line height: the character metrics'.
void TextExtent(const uint16_t* text, int32_t n, int32_t* width, int32_t* height) {
  int32_t length = 0;
  while (text[length] != 0) ++length;
  *width = 20 * (n < 0 ? length : std::min(n, length));
  *height = 68;
}

std::vector<std::string> Golden(const std::string& name) {
  std::ifstream in(SourcePath(std::filesystem::path("language") / "flat" / "testdata" / name));
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FlatJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    session = db.number;
    slot = db.MakeTable("Kunden", {{"Nr", kTypeRecordId}, {"Name", kTypeString, 30}});
    ASSERT_GT(slot, 0);
    TVlnRelation* relation = db.session->GetRelation(slot);
    for (const char* name : {"Anna", "Bert", "Carl", "Dora", "Emil"}) {
      std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
      relation->InitRecord(record.data());
      relation->PutStringOf(record.data(), 2, name, false);
      ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
    }
    cursor = VlnCursorTableOpen((session - 1) * 256 + slot, "Kunden");
    ASSERT_GT(cursor, 0);
    drawn.clear();
    printerFails = false;
    VlnSetPrintHooks(BeginDocument, BeginPage, EndPage, EndDocument);
    VlnSetRenderHooks(Resolution, SheetSize, TextOut, CharMetrics, TextExtent, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    VlnSetPrintHooks(nullptr, nullptr, nullptr, nullptr);
    VlnSetRenderHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    VlnFreeCompiler(session);
    VlnCursorTableClose(cursor);
  }

  // Writes the job, compiles it for the cursor's table and loads it.
  void Load(const std::string& name, const std::string& text) {
    WriteTestFile(dir.File(name), text);
    ASSERT_EQ(VlnCompileFile(session, dir.File(name).c_str(), cursor), 0) << LastError();
    const std::string program = dir.File(name.substr(0, name.find('.')) + ".DBJ");
    ASSERT_EQ(VlnLoadProgram(session, program.c_str()), 0) << LastError();
  }
  std::string LastError() {
    char text[256] = {};
    int16_t code = 0;
    VlnGetLastError(session, &code, text, 255);
    const int number = -code;
    return std::to_string(number) + " " + text;
  }
  // The drawn text lines only; the pieces a line is drawn in (a printed
  // form's text, then the line's own) make one line.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::string row;
    bool joinable = false;
    for (const std::string& d : drawn) {
      const size_t colon = d.find(": ");
      if (colon == std::string::npos) {
        joinable = false;
        continue;
      }
      if (joinable && d.substr(0, colon) == row) {
        lines.back() += d.substr(colon + 2);
        continue;
      }
      row = d.substr(0, colon);
      joinable = true;
      lines.push_back(d.substr(colon + 2));
    }
    return lines;
  }

  LanguageSession db{false};
  TempDir dir;
  int32_t session = 0;
  int slot = 0;
  int16_t cursor = 0;
};

// The variable most recently declared, as text.
std::string LastVariable(int32_t session, int32_t index = 1) {
  char name[64] = {}, value[256] = {};
  EXPECT_EQ(VlnGetVariable(session, index, name, 63, value, 255), 0);
  return value;
}

TEST_F(FlatJobTest, AModuleWalksTheMarkedRecordsOfItsCursorOnlyWhenAsked) {
  WriteTestFile(dir.File("marked.mod"),
                "dim n: Integer\ndim namen: String\nn := 0\nnamen := ''\nsetaccess Markierung\n"
                "sub Nr > 0\n  n := n + 1\n  namen := namen + Name + ' '\nendsub\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("marked.mod").c_str(), cursor), 0) << LastError();
  ASSERT_EQ(VlnLoadProgram(session, dir.File("marked.PRG").c_str()), 0) << LastError();
  TVlnCursor* c = VlnGetCursor(cursor);
  c->MarkList().Add(2);
  c->MarkList().Add(4);
  struct Case {
    uint8_t marked;
    const char* names;
    const char* count;
  };
  for (const Case& k : {Case{1, "\"Bert Dora \"", "2"}, Case{0, "\"\"", "0"}}) {
    SCOPED_TRACE(static_cast<int>(k.marked));
    ASSERT_EQ(VlnRunJob(cursor, dir.File("marked.mod").c_str(), "", kVlnOutputModeHooks, k.marked, 0), 0)
        << LastError();
    EXPECT_EQ(LastVariable(session, 1), k.names);
    EXPECT_EQ(LastVariable(session, 2), k.count);
    // The cursor has its marks back and its own order.
    EXPECT_EQ(c->MarkList().Count(), 2);
    EXPECT_FALSE(c->MarkOrder());
  }
}

// A module runs once, on the record its table's accessor is on: the
// cursor's current record with the marked flag, else the first.
TEST_F(FlatJobTest, AModuleSeesTheCursorsCurrentRecordWithTheMarkedFlag) {
  WriteTestFile(dir.File("kunde.mod"), "dim s: String\ns := Name\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("kunde.mod").c_str(), cursor), 0) << LastError();
  ASSERT_EQ(VlnLoadProgram(session, dir.File("kunde.PRG").c_str()), 0) << LastError();
  ASSERT_EQ(VlnGetCursor(cursor)->GoToRecord(3), 3);
  struct Case {
    uint8_t marked;
    const char* value;
  };
  for (const Case& k : {Case{1, "\"Carl\""}, Case{0, "\"Anna\""}}) {
    ASSERT_EQ(VlnRunJob(cursor, "kunde.mod", "", kVlnOutputModeHooks, k.marked, 0), 0) << LastError();
    EXPECT_EQ(LastVariable(session), k.value);
  }
  EXPECT_EQ(VlnGetCursor(cursor)->GetRecordNo(), 3);
}

TEST_F(FlatJobTest, InvalidCursorsAndMissingModulesRunNothing) {
  Load("set.job", ".dim x: Integer\n.let x := 7\nGelaufen\n");
  struct Case {
    const char* what;
    int16_t cursor;
    std::string module;
    int16_t status;
  };
  const std::vector<Case> cases = {
      {"no cursor", 0, "set.job", kVlnFlatInvalidTableHandle},
      {"a closed handle", static_cast<int16_t>(cursor + 1), "set.job", kVlnFlatInvalidTableHandle},
      {"beyond the table", 300, "set.job", kVlnFlatInvalidTableHandle},
      {"a module the program does not have", cursor, "other.job", kVlnFlatOk},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    drawn.clear();
    EXPECT_EQ(VlnRunJob(k.cursor, k.module.c_str(), "", kVlnOutputModeHooks, 0, 0), k.status);
    EXPECT_TRUE(drawn.empty());
  }
  // The folder before the module's name does not matter.
  EXPECT_EQ(VlnRunJob(cursor, "/somewhere/else/set.job", "", kVlnOutputModeHooks, 0, 0), 0);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Gelaufen"});
}

TEST_F(FlatJobTest, RunErrorsAreRunFailuresWithTheSessionsError) {
  Load("fails.job", ".dim x: Integer\n.let x := 1 div 0\n");
  EXPECT_EQ(VlnRunJob(cursor, "fails.job", "", kVlnOutputModeHooks, 0, 0), kVlnFlatRunFailed);
  EXPECT_EQ(LastError().substr(0, 4), "178 ");
}

// An exception inside the run is the run's failure (error 123 with its
// message); the cursor gets its marks back, the document is ended and the
// next run prints afresh.
TEST_F(FlatJobTest, AnExceptionInsideTheRunIsItsFailureAndEverythingIsGivenBack) {
  Load("zeilen.job", "Erste\nZweite\n");
  TVlnCursor* c = VlnGetCursor(cursor);
  c->MarkList().Add(5);
  printerFails = true;
  EXPECT_EQ(VlnRunJob(cursor, "zeilen.job", "", kVlnOutputModeHooks, 1, 0), kVlnFlatException);
  EXPECT_EQ(LastError(), "123 Ausnahme: Drucker nicht bereit");
  EXPECT_EQ(c->MarkList().Count(), 1);
  EXPECT_EQ(drawn, (std::vector<std::string>{"begin doc", "begin page", "end page", "end doc"}));
  printerFails = false;
  drawn.clear();
  ASSERT_EQ(VlnRunJob(cursor, "zeilen.job", "", kVlnOutputModeHooks, 1, 0), 0) << LastError();
  EXPECT_EQ(drawn, (std::vector<std::string>{"begin doc", "begin page", "0: Erste", "1: Zweite", "end page",
                                             "end doc"}));
}

// A run's relation list is the run's own: the user links and virtual
// relations it adds are gone afterwards, the session's own stay.
TEST_F(FlatJobTest, TheRelationListOfARunIsCleanedAfterIt) {
  WriteTestFile(dir.File("rel.mod"),
                "relation Kaeufer = Kunden, $Kunden[Nr]=$Kunden[Nr], Kunden\ndim s: String\ns := Kaeufer.Name\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("rel.mod").c_str(), cursor), 0) << LastError();
  ASSERT_EQ(VlnLoadProgram(session, dir.File("rel.PRG").c_str()), 0) << LastError();
  auto virtualCount = [&] {
    int n = 0;
    for (int s = 1; s <= 254; ++s) n += dynamic_cast<TVlnVirtualRelation*>(db.session->GetRelation(s)) != nullptr;
    return n;
  };
  TVlnAdlModel* links = db.session->LinkModel();
  ASSERT_NE(links, nullptr);
  links->ClearUserLinks();
  for (int s = 1; s <= 254; ++s)
    if (dynamic_cast<TVlnVirtualRelation*>(db.session->GetRelation(s)) != nullptr) db.session->CloseTable(s, false, true);
  ASSERT_EQ(virtualCount(), 0);
  ASSERT_EQ(VlnRunJob(cursor, "rel.mod", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
  EXPECT_EQ(links->GetUserLinkCount(), 0);
  EXPECT_EQ(virtualCount(), 0);
}

// A report over the table's five records, four lines to a page and one kept
// for the footer: each page through the hooks with its header, the footer
// at the bottom of every full page, and at the bottom of the last one only
// with FL.
TEST_F(FlatJobTest, AReportPagesThroughTheHooksWithHeaderAndFooter) {
  struct Case {
    const char* fl;
    const char* golden;
  };
  for (const Case& k : {Case{".FL 1\n", "report_fl.transcript"}, Case{"", "report_no_fl.transcript"}}) {
    SCOPED_TRACE(k.golden);
    Load("liste.txt", std::string(".report\n") + k.fl + ".header\nSeite $Seite\n.footer\nEnde Seite $Seite\n.data\n$(Name)\n");
    drawn.clear();
    ASSERT_EQ(VlnRunJob(cursor, "liste.txt", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
    EXPECT_EQ(drawn, Golden(k.golden));
    VlnUnloadProgram(session);
  }
}

// A template line is laid out by the page layout: a line longer than the
// sheet (40 characters of 20 units) wraps at its last blank that fits and
// goes on on the next line, where a whole line would be cut at the margin.
TEST_F(FlatJobTest, ALongTemplateLineWrapsAtTheRightMargin) {
  Load("lang.txt", ".report\n.data\n$(Name) wohnt in einer Stadt mit einem sehr langen Namen\n");
  drawn.clear();
  ASSERT_EQ(VlnRunJob(cursor, "lang.txt", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
  ASSERT_GE(drawn.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + 5),
            (std::vector<std::string>{"begin doc", "begin page", "0: Anna wohnt in einer Stadt mit einem",
                                      "1: sehr langen Namen", "2: Bert wohnt in einer Stadt mit einem"}));
  VlnUnloadProgram(session);
}

// A "$(...)" item's format suffix reaches the template line: a text cut to
// its width, a number with the decimals given, and with F the thousands.
TEST_F(FlatJobTest, FormatSuffixesOfTemplateItems) {
  Load("format.txt", ".report\n.data\n$(Name:2) $(Nr:6.2) $((Nr * 1000):8F)\n");
  drawn.clear();
  ASSERT_EQ(VlnRunJob(cursor, "format.txt", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  // The record numbers count from 0.
  EXPECT_EQ(lines[0], "An 0,00 0");
  EXPECT_EQ(lines[1], "Be 1,00 1.000");
  VlnUnloadProgram(session);
}

// A text item over several lines (width 4, no line limit) that reaches the
// page's end breaks the page inside the item: the footer ends the page,
// the header begins the next one and the item goes on below it.
TEST_F(FlatJobTest, AMultiLineItemBreaksThePageInsideItself) {
  Load("spalte.txt", ".report\n.header\nKopf $Seite\n.footer\nFuss $Seite\n.data\n?Nr = 0/$(('aa bb cc dd ee'):4.0)\n");
  drawn.clear();
  ASSERT_EQ(VlnRunJob(cursor, "spalte.txt", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
  // Without FL the last page has no footer.
  EXPECT_EQ(drawn,
            (std::vector<std::string>{"begin doc", "begin page", "0: Kopf 1", "1: aa", "2: bb", "3: cc", "4: Fuss 1",
                                      "end page", "begin page", "0: Kopf 2", "1: dd", "2: ee", "end page", "end doc"}));
  VlnUnloadProgram(session);
}

TEST_F(FlatJobTest, OutputModeFourWritesAnEscapedHtmlFile) {
  TVlnRelation* relation = db.session->GetRelation(slot);
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
  relation->InitRecord(record.data());
  relation->PutStringOf(record.data(), 2, "Tom & <script>", false);
  ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
  Load("html.txt", ".report\n.PL 4\n.header\nSeite $Seite\n.data\n$(Name)\n");
  const std::string html = dir.File("out.html");
  ASSERT_EQ(VlnRunJob(cursor, "html.txt", html.c_str(), kVlnOutputModeHtml, 0, 0), 0) << LastError();
  EXPECT_TRUE(drawn.empty()) << "the file takes the output, not the hooks";
  // The head, each line ended by "<br>", the end; a page break writes
  // nothing into HTML.
  EXPECT_EQ(ReadAll(html),
            "<html>\r\n<head>\r\n"
            "  <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n"
            "</head>\r\n<body>\r\n"
            "Seite 1<br>\r\nAnna<br>\r\nBert<br>\r\nCarl<br>\r\n"
            "Seite 2<br>\r\nDora<br>\r\nEmil<br>\r\nTom &amp; &lt;script&gt;<br>\r\n"
            "</body>\r\n</html>\r\n");
  // A file that cannot be made: the run fails with the write error naming
  // the file, and nothing is printed.
  const std::string refused = dir.File("no/such/folder/out.html");
  EXPECT_EQ(VlnRunJob(cursor, "html.txt", refused.c_str(), kVlnOutputModeHtml, 0, 0), kVlnFlatRunFailed);
  EXPECT_EQ(LastError(), "3 Fehler beim Schreiben in Datei \"" + refused + "\"");
  EXPECT_FALSE(std::filesystem::exists(refused));
  // The next run prints through the hooks again.
  ASSERT_EQ(VlnRunJob(cursor, "html.txt", "", kVlnOutputModeHooks, 0, 0), 0);
  EXPECT_EQ(Lines().front(), "Seite 1");
}

// Two tables with a column "Name": a module's bare name is the column of
// the table whose handle it compiles with.
TEST_F(FlatJobTest, AModuleCompilesInTheContextOfItsTablesHandle) {
  const int places = db.MakeTable("Orte", {{"Nr", kTypeRecordId}, {"Name", kTypeString, 30}});
  ASSERT_GT(places, 0);
  TVlnRelation* relation = db.session->GetRelation(places);
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
  relation->InitRecord(record.data());
  relation->PutStringOf(record.data(), 2, "Berlin", false);
  ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
  const int16_t placeCursor = VlnCursorTableOpen((session - 1) * 256 + places, "Orte");
  ASSERT_GT(placeCursor, 0);
  WriteTestFile(dir.File("spalten.mod"), "dim s: String\ns := Name\n");
  struct Case {
    int16_t compiledWith;
    const char* value;
  };
  for (const Case& k : {Case{placeCursor, "\"Berlin\""}, Case{cursor, "\"Anna\""}}) {
    ASSERT_EQ(VlnCompileFile(session, dir.File("spalten.mod").c_str(), k.compiledWith), 0) << LastError();
    ASSERT_EQ(VlnLoadProgram(session, dir.File("spalten.PRG").c_str()), 0) << LastError();
    ASSERT_EQ(VlnRunJob(placeCursor, "spalten.mod", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
    EXPECT_EQ(LastVariable(session), k.value);
    VlnUnloadProgram(session);
  }
  EXPECT_EQ(VlnCompileFile(session, dir.File("spalten.mod").c_str(), static_cast<int16_t>(placeCursor + 1)),
            kVlnFlatInvalidTableHandle);
  VlnCursorTableClose(placeCursor);
}

// The print form of an expression prints its argument onto the line being
// built, as the items of a text line print, before the text line's own.
TEST_F(FlatJobTest, ThePrintFormPrintsOntoTheLineBeingBuilt) {
  Load("druck.txt", ".report\n.dim s: String\n.data\n!s := Print(Name + ': ')\ngedruckt\n");
  ASSERT_EQ(VlnRunJob(cursor, "druck.txt", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Anna: gedruckt", "Bert: gedruckt", "Carl: gedruckt", "Dora: gedruckt",
                                               "Emil: gedruckt"}));
  // Its argument's error is the statement's error.
  VlnUnloadProgram(session);
  Load("fehler.txt", ".dim s: String\n!s := Print(1 div 0)\nnie\n");
  EXPECT_EQ(VlnRunJob(cursor, "fehler.txt", "", kVlnOutputModeHooks, 0, 0), kVlnFlatRunFailed);
  EXPECT_EQ(LastError().substr(0, 4), "178 ");
}

// A class with Reset and Calculate is an aggregate: each section resets
// its instance and feeds it every record; each argument list has its own.
TEST_F(FlatJobTest, UserAggregateClassesAreFedByTheSectionsOfAProgram) {
  WriteTestFile(dir.File("Spanne.mod"),
                "class\n"
                "dim Klein, Gross: Real\n"
                "dim Leer: Integer\n"
                "procedure Reset\n  Leer := 1\n  Klein := 0\n  Gross := 0\nendproc\n"
                "procedure Calculate(x: Real): Real\n"
                "  if Leer = 1\n    Klein := x\n    Gross := x\n    Leer := 0\n  end\n"
                "  if x < Klein\n    Klein := x\n  end\n"
                "  if x > Gross\n    Gross := x\n  end\n"
                "  return Gross - Klein\nendproc\n");
  ASSERT_EQ(VlnSetSearchPaths(session, dir.Path().string().c_str()), kVlnFlatOk);
  WriteTestFile(dir.File("spanne_main.mod"),
                "uses Spanne\n"
                "dim alle, doppelt, spaete: Real\n"
                "sub Name <> ''\nendsub\n"
                "alle := Spanne(Nr)\n"
                "doppelt := Spanne(Nr * 2)\n"
                "sub Name > 'C'\nendsub\n"
                "spaete := Spanne(Nr)\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("spanne_main.mod").c_str(), cursor), 0) << LastError();
  ASSERT_EQ(VlnLoadProgram(session, dir.File("spanne_main.PRG").c_str()), 0) << LastError();
  ASSERT_EQ(VlnRunJob(cursor, "spanne_main.mod", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
  struct Expected {
    const char16_t* name;
    double value;
  };
  for (const Expected& e : {Expected{u"alle", 4}, Expected{u"doppelt", 8}, Expected{u"spaete", 2}}) {
    const LanguageOutcome outcome = db.Run(0, e.name);
    EXPECT_EQ(outcome.error, 0) << hvWideToAnsi(outcome.errorText);
    EXPECT_DOUBLE_EQ(VlnVarAsFloat(outcome.value), e.value) << hvWideToAnsi(e.name);
  }
  VlnUnloadProgram(session);
}

// NB 1 switches the user-break test off while the program runs: a break
// the user asks for no longer stops it.
TEST_F(FlatJobTest, NbSwitchesTheUserBreakTestOff) {
  int asked = 0;
  struct Case {
    const char* settings;
    const char* n;
    const char* m;
  };
  for (const Case& k : {Case{"", nullptr, "0"}, Case{".NB 1\n", "30", "1"}}) {
    SCOPED_TRACE(k.settings);
    asked = 0;
    db.session->BreakAllowed = true;
    WriteTestFile(dir.File("schleife.mod"), std::string(k.settings) +
                                                "dim n, m: Integer\nn := 0\nm := 0\n"
                                                "while n < 30\n  n := n + 1\nend\nm := 1\n");
    ASSERT_EQ(VlnCompileFile(session, dir.File("schleife.mod").c_str(), cursor), 0) << LastError();
    ASSERT_EQ(VlnLoadProgram(session, dir.File("schleife.PRG").c_str()), 0) << LastError();
    // The user breaks after the sixth question.
    db.session->SetBreakCallback([&asked] { return ++asked > 5; });
    const int16_t status = VlnRunJob(cursor, "schleife.mod", "", kVlnOutputModeHooks, 0, 0);
    db.session->SetBreakCallback(nullptr);
    EXPECT_EQ(LastVariable(session, 1), k.m);
    if (k.n) {
      EXPECT_EQ(status, 0) << LastError();
      EXPECT_EQ(LastVariable(session, 2), k.n);
      EXPECT_LE(asked, 5) << "the test is asked no more once NB 1 has run";
    } else {
      EXPECT_NE(LastVariable(session, 2), "30") << "the break stops the loop";
    }
    VlnUnloadProgram(session);
  }
  db.session->BreakAllowed = true;
}

// A halt inside a section ends its walk; the program stops with it unless
// NB 1 has switched the user-break test off: then it goes on after the
// section.
TEST_F(FlatJobTest, AStopInsideASectionEndsTheProgramOnlyWhileTheBreakTestIsOn) {
  struct Case {
    const char* settings;
    const char* m;
  };
  for (const Case& k : {Case{"", "0"}, Case{".NB 1\n", "1"}}) {
    SCOPED_TRACE(k.settings);
    db.session->BreakAllowed = true;
    WriteTestFile(dir.File("halt.mod"), std::string(k.settings) +
                                            "dim k, n, m: Integer\nn := 0\nm := 0\n"
                                            "sub Nr > 0\n  n := n + 1\n  if n = 2\n    k := Halt\n  end\nendsub\n"
                                            "m := 1\n");
    ASSERT_EQ(VlnCompileFile(session, dir.File("halt.mod").c_str(), cursor), 0) << LastError();
    ASSERT_EQ(VlnLoadProgram(session, dir.File("halt.PRG").c_str()), 0) << LastError();
    VlnRunJob(cursor, "halt.mod", "", kVlnOutputModeHooks, 0, 0);
    EXPECT_EQ(LastVariable(session, 1), k.m);
    EXPECT_EQ(LastVariable(session, 2), "2") << "the walk ends at the halt";
    VlnUnloadProgram(session);
  }
  db.session->BreakAllowed = true;
}

// SV switches the solver's option while the program runs: with it a Real
// no longer goes into an Integer variable.
TEST_F(FlatJobTest, SvSwitchesTheSolversOptionWhileTheProgramRuns) {
  WriteTestFile(dir.File("sv.mod"),
                "dim i, a, b: Integer\ndim r: Real\nr := 2.5\na := 0\nb := 0\n"
                "try\n  i := r\n  a := 1\nexcept\n  a := 2\nend\n"
                ".SV 1\n"
                "try\n  i := r\n  b := 1\nexcept\n  b := 2\nend\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("sv.mod").c_str(), cursor), 0) << LastError();
  ASSERT_EQ(VlnLoadProgram(session, dir.File("sv.PRG").c_str()), 0) << LastError();
  ASSERT_EQ(VlnRunJob(cursor, "sv.mod", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
  EXPECT_EQ(LastVariable(session, 3), "1") << "without SV the Real is converted";
  EXPECT_EQ(LastVariable(session, 2), "2") << "with SV it is refused";
  VlnUnloadProgram(session);
}

// AK sets the services' option when the line runs.
TEST_F(FlatJobTest, AkSetsTheServicesOptionWhenTheLineRuns) {
  TVlnServices& services = *db.session->Services();
  WriteTestFile(dir.File("ak.mod"), "dim a: Integer\n.AK 1\na := 1\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("ak.mod").c_str(), cursor), 0) << LastError();
  services.SetAkOption(0);
  ASSERT_EQ(VlnLoadProgram(session, dir.File("ak.PRG").c_str()), 0) << LastError();
  ASSERT_EQ(VlnRunJob(cursor, "ak.mod", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
  EXPECT_EQ(services.AkOption(), 1);
  VlnUnloadProgram(session);
  WriteTestFile(dir.File("ak0.mod"), "dim a: Integer\n.AK 0\na := 1\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("ak0.mod").c_str(), cursor), 0) << LastError();
  services.SetAkOption(1);
  ASSERT_EQ(VlnLoadProgram(session, dir.File("ak0.PRG").c_str()), 0) << LastError();
  ASSERT_EQ(VlnRunJob(cursor, "ak0.mod", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
  EXPECT_EQ(services.AkOption(), 0);
  VlnUnloadProgram(session);
}

}  // namespace

namespace {

// A section's body runs for exactly the records its condition holds for,
// whether the condition ranges over the record-id column, an indexed
// column or a text column without an index: the ids it walks are those a
// plain loop over the records finds.
TEST_F(FlatJobTest, ASectionWalksEveryRecordItsConditionHoldsFor) {
  // The record-id column's size is the start of its numbering.
  for (const int32_t start : {0, 1}) {
    SCOPED_TRACE(start);
    const std::string tableName = "Werte" + std::to_string(start);
    const int values =
        db.MakeTable(tableName, {{"Nr", kTypeRecordId, start}, {"Name", kTypeString, 30}, {"Zahl", kTypeLongInt}});
    ASSERT_GT(values, 0);
    TVlnRelation* relation = db.session->GetRelation(values);
    const std::vector<std::pair<const char*, int32_t>> rows = {{"Anna", 5}, {"Bert", 3}, {"Carl", 8}, {"Dora", 3},
                                                               {"Emil", 1}, {"Fred", 9}, {"Gert", 5}, {"Hugo", 2}};
    for (const auto& [name, number] : rows) {
      std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
      relation->InitRecord(record.data());
      relation->PutStringOf(record.data(), 2, name, false);
      relation->PutIntegerOf(record.data(), 3, number, false);
      ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
    }
    auto* table = dynamic_cast<TVlnTable*>(relation);
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->CreateIndex("NachZahl", u"Zahl", {}, 0, false), 0);
    const int16_t valueCursor = VlnCursorTableOpen((session - 1) * 256 + values, tableName.c_str());
    ASSERT_GT(valueCursor, 0);
    struct Row {
      int32_t nr;
      std::string name;
      int32_t number;
    };
    // The oracle: every record in record order, read field by field.
    std::vector<Row> plain;
    {
      TVlnAccessor& accessor = db.Accessor(values);
      accessor.PushState();
      accessor.SetOrder(kOrderRecord, 0);
      for (int16_t status = accessor.First(); status == 0; status = accessor.Next()) {
        TVlnVariant nr, name, number;
        ASSERT_GE(accessor.GetFieldData(1, nr), 0);
        ASSERT_GE(accessor.GetFieldData(2, name), 0);
        ASSERT_GE(accessor.GetFieldData(3, number), 0);
        plain.push_back(Row{static_cast<int32_t>(nr.Num), hvWideToAnsi(name.Str), static_cast<int32_t>(number.Num)});
      }
      accessor.PopState();
    }
    ASSERT_EQ(plain.size(), rows.size());
    // With start 0 the first record's id is 0, and "Nr > 0" rightly leaves
    // it out.
    EXPECT_EQ(plain.front().nr, start);
    EXPECT_EQ(plain.back().nr, start + static_cast<int32_t>(rows.size()) - 1);
    struct Case {
      const char* condition;
      bool (*holds)(const Row&);
    };
    const Case cases[] = {
        {"Nr > 0", [](const Row& r) { return r.nr > 0; }},
        {"Nr > 2", [](const Row& r) { return r.nr > 2; }},
        {"Nr >= 3", [](const Row& r) { return r.nr >= 3; }},
        {"Nr < 4", [](const Row& r) { return r.nr < 4; }},
        {"Nr <= 4", [](const Row& r) { return r.nr <= 4; }},
        {"Nr = 5", [](const Row& r) { return r.nr == 5; }},
        {"Nr = 1", [](const Row& r) { return r.nr == 1; }},
        {"Nr = 7", [](const Row& r) { return r.nr == 7; }},
        {"Nr = 0", [](const Row& r) { return r.nr == 0; }},
        {"Nr = 8", [](const Row& r) { return r.nr == 8; }},
        {"Nr > 8", [](const Row& r) { return r.nr > 8; }},
        {"Nr < 1", [](const Row& r) { return r.nr < 1; }},
        {"Nr von 3 bis 6", [](const Row& r) { return r.nr >= 3 && r.nr <= 6; }},
        {"Nr >= 3 and Nr <= 6", [](const Row& r) { return r.nr >= 3 && r.nr <= 6; }},
        {"Nr > 2 and Nr < 7", [](const Row& r) { return r.nr > 2 && r.nr < 7; }},
        {"Zahl > 3", [](const Row& r) { return r.number > 3; }},
        {"Zahl >= 3", [](const Row& r) { return r.number >= 3; }},
        {"Zahl < 5", [](const Row& r) { return r.number < 5; }},
        {"Zahl <= 5", [](const Row& r) { return r.number <= 5; }},
        {"Zahl = 3", [](const Row& r) { return r.number == 3; }},
        {"Zahl von 2 bis 5", [](const Row& r) { return r.number >= 2 && r.number <= 5; }},
        {"Zahl > 2 and Zahl < 9", [](const Row& r) { return r.number > 2 && r.number < 9; }},
        {"Name > 'C'", [](const Row& r) { return r.name > "C"; }},
        {"Name >= 'Dora'", [](const Row& r) { return r.name >= "Dora"; }},
        {"Name < 'D'", [](const Row& r) { return r.name < "D"; }},
        {"Name <= 'Emil'", [](const Row& r) { return r.name <= "Emil"; }},
        {"Name = 'Carl'", [](const Row& r) { return r.name == "Carl"; }},
        {"Name von 'B' bis 'F'", [](const Row& r) { return r.name >= "B" && r.name <= "F"; }},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.condition);
      std::vector<int32_t> expected;
      for (const Row& r : plain)
        if (k.holds(r)) expected.push_back(r.nr);
      WriteTestFile(dir.File("ids.mod"), std::string("dim n: Integer\ndim ids: String\nn := 0\nids := ''\nsub ") +
                                             k.condition + "\n  n := n + 1\n  ids := ids + Str(Nr) + ' '\nendsub\n");
      ASSERT_EQ(VlnCompileFile(session, dir.File("ids.mod").c_str(), valueCursor), 0) << LastError();
      ASSERT_EQ(VlnLoadProgram(session, dir.File("ids.PRG").c_str()), 0) << LastError();
      ASSERT_EQ(VlnRunJob(valueCursor, "ids.mod", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
      EXPECT_EQ(LastVariable(session, 2), std::to_string(expected.size()));
      std::string text = LastVariable(session, 1);
      std::replace(text.begin(), text.end(), '"', ' ');
      std::vector<int32_t> walked;
      std::istringstream ids(text);
      for (int32_t id = 0; ids >> id;) walked.push_back(id);
      std::sort(walked.begin(), walked.end());
      EXPECT_EQ(walked, expected);
      VlnUnloadProgram(session);
    }
    VlnCursorTableClose(valueCursor);
  }
}

}  // namespace

namespace {

// A report's data part walks the records of its table even when none of
// its lines reads a column: it prints a line per record, and its lines'
// errors are the run's error, not a silent success.  The same holds for a
// report loaded after another program had been loaded and unloaded.
TEST_F(FlatJobTest, ADataPartThatReadsNoColumnStillWalksItsRecords) {
  struct Case {
    const char* file;
    const char* program;
    const char* before;
  };
  const Case cases[] = {
      {nullptr, nullptr, "nothing before"},
      {"vorher.txt", "vorher.DBJ", ".dim x: Integer\n.let x := 7\nGelaufen\n"},
      {"vorher.txt", "vorher.DBJ", ".report\n.data\nZeile\n"},
      {"vorher.mod", "vorher.PRG", "dim x: Integer\nx := 7\n"},
      {"vorher.mod", "vorher.PRG", "dim x: Integer\nsub Nr > 0\n  x := Nr\nendsub\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.before);
    if (k.file) {
      WriteTestFile(dir.File(k.file), k.before);
      ASSERT_EQ(VlnCompileFile(session, dir.File(k.file).c_str(), cursor), 0) << LastError();
      ASSERT_EQ(VlnLoadProgram(session, dir.File(k.program).c_str()), 0) << LastError();
      ASSERT_EQ(VlnRunJob(cursor, k.file, "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
      VlnUnloadProgram(session);
    }
    drawn.clear();
    Load("zeile.txt", ".report\n.data\nZeile\n");
    EXPECT_EQ(VlnRunJob(cursor, "zeile.txt", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
    EXPECT_EQ(Lines(), std::vector<std::string>(5, "Zeile"));
    VlnUnloadProgram(session);
    drawn.clear();
    Load("bericht.txt", ".report\n.data\n$(Name)\n");
    EXPECT_EQ(VlnRunJob(cursor, "bericht.txt", "", kVlnOutputModeHooks, 0, 0), 0) << LastError();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Anna", "Bert", "Carl", "Dora", "Emil"}));
    VlnUnloadProgram(session);
    drawn.clear();
    Load("fehler.txt", ".report\n.dim s: String\n.data\n!s := Str(1 div 0)\nnie\n");
    EXPECT_EQ(VlnRunJob(cursor, "fehler.txt", "", kVlnOutputModeHooks, 0, 0), kVlnFlatRunFailed);
    EXPECT_EQ(LastError().substr(0, 4), "178 ");
    EXPECT_TRUE(Lines().empty());
    VlnUnloadProgram(session);
  }
}

}  // namespace
