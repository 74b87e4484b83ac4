// The full-text search of a data window over a level-3 table whose
// relation column "Labels" points into the keyword table "Tags": the
// records marked equal those of the engine's search called directly and
// of SQLite's join over the same keyword pairs; the dialog's keyword
// tables, the questions and the restriction; no keyword table gives the
// "Volltext-Index" message.
#include "app/forms/window/QelDataWindowKeywords.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <set>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelGridTableModel.h"
#include "app/forms/dialogs/QelFulltextSearchDialog.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"

namespace {

// The fixture builds a keyword table Tags and a level-3 table Docs, opens a window over Docs and
// writes the same record and word pairs twice: into the titles of Docs and into an in-memory
// SQLite table. The full-text link index is created last, over the finished titles. The tests then
// run a search, read the marks from the cursor of the window's main table, and compare them with
// Oracle, which asks SQLite, or with Direct, which asks the engine. Marks and order stay on that
// cursor between searches, so a test has to clear them before the next one.
class WindowKeywordTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it is asked for here
    // before the database is used.
    if (HasFatalFailure()) return;
    const int32_t session = database->SessionHandle();
    Create("Tags", ColumnRecords({{"Word", 1, 40}, {"Id", 9, 1}}));
    const int32_t tags = VlnOpenTable(session, Wide("Tags").data(), nullptr, 15, 0, 0);
    ASSERT_GT(tags, 0);
    ASSERT_EQ(VlnCreateIndex(tags, "ByWord", "Word", 0, 0, nullptr), 0) << LastError(session);
    std::vector<uint8_t> columns = ColumnRecords({{"Title", 1, 60}, {"Id", 9, 1}, {"Labels", 12}});
    // Labels is the third column record and so starts at twice the record size; the name of the
    // table it points to is put at position 300 of it.
    PutTextAt(columns.data() + 2 * kVlnColumnRecordSize, 300, "Tags");
    Create("Docs", columns);
    ASSERT_GT(VlnOpenTable(session, Wide("Docs").data(), nullptr, 15, 0, 1), 0) << LastError(session);
    window = std::make_unique<TQelDataWindow>();
    window->SetTable(NewTable("Docs"));
    window->OpenDataSets();
    VlnDataSet::TVlnTable& docs = *window->MainTable();
    ASSERT_EQ(docs.TableLevel(), 3);
    ASSERT_EQ(sqlite3_open(":memory:", &oracle), SQLITE_OK);
    sqlite3_exec(oracle, "CREATE TABLE words(rec INTEGER, word TEXT)", nullptr, nullptr, nullptr);
    const char* colours[] = {"rot", "grün", "blau", "gelb", "weiß", "grau"};
    // Colour c goes into title i when (i * 7 + c * 13) % (c + 3) is 0. For i = 0 only c = 0 fits,
    // giving "rot"; for i = 1 c = 1 (20 % 4) and c = 5 (72 % 8) fit, giving "grün grau".
    for (int i = 0; i < 120; ++i) {
      std::string title;
      for (int c = 0; c < 6; ++c)
        if ((i * 7 + c * 13) % (c + 3) == 0) {
          title += std::string(title.empty() ? "" : " ") + colours[c];
          // Record numbers count from 1 in the order of appending, so loop index i is record i + 1
          // on both sides of the comparison.
          const std::string sql = "INSERT INTO words VALUES(" + std::to_string(i + 1) + ", '" + colours[c] + "')";
          sqlite3_exec(oracle, sql.c_str(), nullptr, nullptr, nullptr);
        }
      // A record is appended even when no colour fits, as for i = 4; leaving it out would shift
      // the record numbers against those stored in SQLite.
      docs.Append();
      docs.FieldByName("Title")->SetAsString(title);
      docs.Post();
    }
    std::vector<uint8_t> request(kVlnFulltextLinkRequestSize, 0);
    PutWideAt(request.data(), 0, "Tags");
    PutWideAt(request.data(), 90, "Labels");
    PutWideAt(request.data(), 172, "$Title");
    PutWideAt(request.data(), 684, "_0123456789");
    // The index is built after the records exist. Its request carries the same keyword table,
    // relation column and "_0123456789" string that Direct later puts into its search request.
    request[1801] = 1;
    const int32_t relation = VlnFindRelation(session, Wide("Docs").data());
    ASSERT_EQ(VlnCreateFulltextLinkIndex(relation, request.data(), nullptr), 0) << LastError(session);
  }
  void TearDown() override {
    // The window goes first, before the base class tears down what the window's tables work on.
    // The SQLite handle is still null when SetUp stopped early.
    window.reset();
    if (oracle != nullptr) sqlite3_close(oracle);
    DataWindowTest::TearDown();
  }

  // The column count is derived from the buffer size, so Docs with its three records passes 3. A
  // failing assertion leaves only this function; SetUp goes on and stops at its check of the
  // handle from VlnOpenTable.
  void Create(const std::string& name, const std::vector<uint8_t>& columns) {
    const std::vector<uint8_t> header = HeaderRecord(name, 3);
    ASSERT_EQ(VlnCreateTable(database->SessionHandle(), header.data(), nullptr,
                             static_cast<int16_t>(columns.size() / kVlnColumnRecordSize), columns.data(), 0, nullptr,
                             0, nullptr, 0, nullptr),
              0)
        << LastError(database->SessionHandle());
  }

  // The buffer of 400 has room for more than the 120 records. A negative status is taken as 0 and
  // gives an empty set, and the set makes comparisons independent of the order of the marks.
  std::set<int32_t> Marks() {
    const int32_t cursor = window->MainTable()->CursorHandle();
    std::vector<int32_t> marks(400);
    const int32_t count = VlnGetMarkedRecords(cursor, marks.data(), 400);
    return std::set<int32_t>(marks.begin(), marks.begin() + std::max(count, 0));
  }
  // The condition is evaluated once per distinct record, under the alias d that Has refers to.
  // Records without a word have no row in words and so cannot appear. If preparing fails, the
  // query stays null, stepping it yields no row and finalizing null does nothing.
  std::set<int32_t> Oracle(const std::string& where) {
    std::set<int32_t> records;
    sqlite3_stmt* query = nullptr;
    const std::string sql = "SELECT rec FROM (SELECT DISTINCT rec FROM words) AS d WHERE " + where;
    EXPECT_EQ(sqlite3_prepare_v2(oracle, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(query) == SQLITE_ROW) records.insert(sqlite3_column_int(query, 0));
    sqlite3_finalize(query);
    return records;
  }
  // The engine's search called directly, as the dialog's request asks it.
  std::set<int32_t> Direct(const std::u16string& text) {
    const int32_t cursor = window->MainTable()->CursorHandle();
    // Clearing before the search keeps older marks out of the result; clearing again after reading
    // them leaves the cursor without marks for the search under test.
    VlnClearMarks(cursor);
    std::vector<uint8_t> request(kVlnFulltextSearchRequestSize, 0);
    // Positions count 16-bit units, stored low byte first: the text for position 45 begins at byte
    // 90. The buffer starts zeroed, so a shorter text is followed by zeros.
    auto put = [&](size_t position, const std::u16string& s) {
      for (size_t i = 0; i < s.size(); ++i) {
        request[2 * (position + i)] = static_cast<uint8_t>(s[i]);
        request[2 * (position + i) + 1] = static_cast<uint8_t>(s[i] >> 8);
      }
    };
    put(0, u"Labels");
    put(45, u"Tags");
    put(301, text);
    put(557, u"_0123456789");
    EXPECT_EQ(VlnFulltextSearch(cursor, request.data(), 0, nullptr), 0);
    std::set<int32_t> marks = Marks();
    VlnClearMarks(cursor);
    return marks;
  }

  std::unique_ptr<TQelDataWindow> window;
  sqlite3* oracle = nullptr;
};

// The test is a subquery on the whole record, not on one row of words. That is why two of them can
// be joined with AND: a single row holds one word and could never match both.
std::string Has(const char* word) {
  return std::string("EXISTS (SELECT 1 FROM words w WHERE w.rec = d.rec AND w.word = '") + word + "')";
}

// In a search text a comma means that both words are needed and a plus that either will do. By the
// title rule "rot , blau" has 8 hits, "gelb+grau" 30 (20 and 15 less 5 shared) and "grün , blau ,
// rot" 2, records 58 and 118. "violett" is in no title, so its condition is the constant 0.
TEST_F(WindowKeywordTest, MarkedRecordsEqualTheDirectSearchAndTheJoin) {
  struct Case {
    std::u16string text;
    std::string where;
  } cases[] = {
      {u"rot", Has("rot")},
      {u"rot , blau", Has("rot") + " AND " + Has("blau")},
      {u"gelb+grau", Has("gelb") + " OR " + Has("grau")},
      {u"grün , blau , rot", Has("grün") + " AND " + Has("blau") + " AND " + Has("rot")},
      {u"violett", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hvWideToUtf8(c.text));
    const std::set<int32_t> direct = Direct(c.text);
    VlnClearMarks(window->MainTable()->CursorHandle());
    const int32_t found = QelRunKeywordSearch(*window, "Tags", c.text);
    EXPECT_EQ(Marks(), Oracle(c.where));
    EXPECT_EQ(Marks(), direct);
    EXPECT_EQ(found, static_cast<int32_t>(direct.size())) << "the count is the marks'";
    VlnClearMarks(window->MainTable()->CursorHandle());
  }
}

// The message expected depends on the answer value and the hits: with hits, kQelKeywordsAsk puts
// the question and the reply decides; without hits it gives the information text. The two other
// values ask nothing and settle the view themselves.
TEST_F(WindowKeywordTest, TheDialogOffersTheKeywordTablesAndTheAnswerDecidesTheView) {
  struct Case {
    const char* keyword;
    int32_t answer;
    std::deque<int> replies;
    const char* asked;  // caption and text, "" for none
    bool restricted;
  } cases[] = {
      {"rot", kQelKeywordsAsk, {idYes}, "Bestätigen: Es wurden %1 Datensätze gefunden. Wollen Sie die Anzeige auf diese Datensätze beschränken?", true},
      {"rot", kQelKeywordsAsk, {idNo}, "Bestätigen: Es wurden %1 Datensätze gefunden. Wollen Sie die Anzeige auf diese Datensätze beschränken?", false},
      {"violett", kQelKeywordsAsk, {}, "Information: Kein passender Datensatz gefunden.", false},
      {"blau", kQelKeywordsRestrict, {}, "", true},
      {"blau", kQelKeywordsMarkOnly, {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " " + std::to_string(c.answer));
    const int32_t cursor = window->MainTable()->CursorHandle();
    // The case before may have left the cursor restricted to its marks; order and marks are both
    // reset so that each case starts from the full table.
    VlnSetMarkOrder(cursor, 0);
    VlnClearMarks(cursor);
    const size_t expected = Oracle(Has(c.keyword)).size();
    std::vector<std::string> offered;
    // The answerer works while the search has its dialog open, so the offered table names are read
    // there, before the click on OK ends it.
    ScopedDialogAnswerer dialog([&](QDialog& d) {
      auto& search = dynamic_cast<TQelFulltextSearchDialog&>(d);
      for (int i = 0; i < search.KeywordTableBox()->count(); ++i)
        offered.push_back(search.KeywordTableBox()->itemText(i).toStdString());
      search.KeywordEdit(0)->setText(QString::fromUtf8(c.keyword));
      search.OKBtn()->click();
    });
    ScopedMessageAnswers answers(c.replies);
    EXPECT_EQ(QelSearchByKeywords(*window, c.answer), static_cast<int32_t>(expected));
    EXPECT_EQ(offered, std::vector<std::string>{"Tags"});
    std::string asked = c.asked;
    // The placeholder takes the count from SQLite, so "rot" expects the question with 40 records.
    const size_t at = asked.find("%1");
    if (at != std::string::npos) asked.replace(at, 2, std::to_string(expected));
    std::vector<std::string> texts;
    for (const TQelMessageRequest& r : answers.Asked()) texts.push_back(r.caption.toStdString() + ": " + r.text.toStdString());
    EXPECT_EQ(texts, asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{asked});
    // Order -2 is how the cursor shows that it runs over the marks; the record count then equals
    // the number of hits.
    EXPECT_EQ(VlnGetOrder(cursor) == -2, c.restricted);
    if (c.restricted) {
      EXPECT_EQ(window->MainTable()->GetRecordCount(), static_cast<int32_t>(expected));
    }
  }
  // Cancelled: nothing marked.
  VlnSetMarkOrder(window->MainTable()->CursorHandle(), 0);
  // The last case only marked its hits, so they are removed here; otherwise the check for no marks
  // after cancelling could not hold.
  VlnClearMarks(window->MainTable()->CursorHandle());
  ScopedDialogAnswerer cancel([](QDialog& d) { d.reject(); });
  ScopedMessageAnswers answers;
  EXPECT_EQ(QelSearchByKeywords(*window, kQelKeywordsAsk), 0);
  EXPECT_TRUE(Marks().empty());
  EXPECT_TRUE(answers.Asked().empty());
}

// A window over Docs whose grid shows the main table: after a search that
// keeps all records the grid selects exactly the found ones, and the table
// stays on its record; a search that restricts the view shows the found
// records alone.
TEST_F(WindowKeywordTest, TheGridsSelectTheFoundRecords) {
  window.reset();
  TQelMask mask;
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 800;
  page->Height = 500;
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "Liste";
  grid->Left = 10, grid->Top = 10, grid->Right = 500, grid->Bottom = 400;
  grid->TableName = "#";
  grid->GridOptions = 255;
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  auto label = std::make_unique<TQelLabelElement>();
  label->Caption = "Title";
  label->Right = 300, label->Bottom = 12;
  headers->AddElement(std::move(label));
  auto edit = std::make_unique<TQelInputField>();
  edit->DataField = "Title";
  edit->Right = 300, edit->Bottom = 12;
  editors->AddElement(std::move(edit));
  // The grid's own mask gets two pages in this order: the captions first, then the input fields,
  // with label and field of the same size.
  grid->Mask->AddPage(std::move(headers));
  grid->Mask->AddPage(std::move(editors));
  page->AddElement(std::move(grid));
  mask.AddPage(std::move(page));
  window = std::make_unique<TQelDataWindow>();
  window->SetTable(NewTable("Docs"));
  window->SetScripting(&scripting);
  window->LoadForm(WriteForm(mask, "Docs.frm"));
  window->OpenDataSets();
  auto* list = qobject_cast<TQelDataGrid*>(window->FindControlByName("Liste"));
  ASSERT_NE(list, nullptr);
  VlnDataSet::TVlnTable& docs = *window->MainTable();
  // Record 7 has the title "rot" and is no hit for "grün", so a search that moved the table to one
  // of its hits would be noticed below.
  docs.GotoRecordNo(7);

  const std::set<int32_t> expected = Oracle(Has("grün"));
  ASSERT_FALSE(expected.empty());
  // Both answerers live for one call only. No replies are prepared, since neither of the answers
  // used here leads to a question.
  auto search = [&](int32_t answer) {
    ScopedDialogAnswerer dialog([&](QDialog& d) {
      auto& fulltext = dynamic_cast<TQelFulltextSearchDialog&>(d);
      fulltext.KeywordEdit(0)->setText(QStringLiteral("grün"));
      fulltext.OKBtn()->click();
    });
    ScopedMessageAnswers answers;
    return QelSearchByKeywords(*window, answer);
  };
  EXPECT_EQ(search(kQelKeywordsMarkOnly), static_cast<int32_t>(expected.size()));
  const std::set<int32_t>& selected = list->Model()->SelectedRecords();
  EXPECT_EQ(std::set<int32_t>(selected.begin(), selected.end()), expected);
  EXPECT_EQ(docs.GetCurrentRecordNo(), 7);
  EXPECT_NE(VlnGetOrder(docs.CursorHandle()), -2) << "all records stay shown";

  VlnClearMarks(docs.CursorHandle());
  EXPECT_EQ(search(kQelKeywordsRestrict), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(VlnGetOrder(docs.CursorHandle()), -2);
  EXPECT_EQ(docs.GetRecordCount(), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(window->StatusTexts()[4], "Auswahl");
}

// This runs on the base fixture's own table rather than on Docs. The dialog answerer fails the
// test if a dialog opens at all.
TEST_F(DataWindowTest, ATableWithoutKeywordTablesAsksForAFullTextIndex) {
  auto window = NewWindow();
  window->OpenDataSets();
  ScopedMessageAnswers answers;
  ScopedDialogAnswerer never([](QDialog&) { ADD_FAILURE() << "no dialog without a keyword table"; });
  EXPECT_EQ(QelSearchByKeywords(*window, kQelKeywordsAsk), 0);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Information");
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Sie müssen zunächst einen Volltext-Index für die Tabelle erstellen.");
}

TEST(KeywordTableNames, NulSeparatedNamesUpToTheDoubleNul) {
  // The second "Tags" is dropped and "Rest" lies behind the double NUL, so two names remain.
  const char answer[] = "Tags\0Farben\0Tags\0\0Rest\0";
  EXPECT_EQ(QelKeywordTableNames(answer, sizeof answer), (std::vector<std::string>{"Tags", "Farben"}));
  // A comma separates names as well as a NUL does.
  const char one[] = "A,B\0\0";
  EXPECT_EQ(QelKeywordTableNames(one, sizeof one), (std::vector<std::string>{"A", "B"}));
  const char none[] = "\0\0";
  EXPECT_TRUE(QelKeywordTableNames(none, sizeof none).empty());
}

}  // namespace
