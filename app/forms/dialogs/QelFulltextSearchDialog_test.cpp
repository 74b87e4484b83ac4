/*
 * Tests the keyword search dialog at three levels: its first look as a widget dump and a picture,
 * the search text for each mix of input, and whole searches in a real engine table. For the last,
 * the fixture fills a table with colour words and records the same words in an in-memory SQLite
 * database. A search from the dialog's text must then mark the same records as a search text
 * written by hand and as an SQL query.
 */
#include "app/forms/dialogs/QelFulltextSearchDialog.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/hvCodePage.h"

namespace {

TEST(QelFulltextSearchDialog, FirstStateAndPicture) {
  TQelFulltextSearchDialog dialog;
  dialog.KeywordTableBox()->addItem("Stichworte");
  // The checks run inside the answerer, while QelExecDialog has the dialog open, because geometry,
  // visibility and focus have their final values only then.
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    const std::string dump = DumpWidgetTree(&d);
    // Set VLN_PRINT_DUMPS to have the actual dump printed, for instance to renew the expected text
    // after a change of layout.
    if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << dump;
    EXPECT_EQ(dump, R"(TQelFulltextSearchDialog QelFulltextSearchDialog "Suche mit Schlüsselwörtern" 419x287 visible enabled
  QComboBox KeywordTableBox 199,11 209x22 visible enabled
  QCheckBox DirectBox "Suchbedingung direkt eingeben" 11,128 397x20 visible enabled
  QPlainTextEdit Memo "" 11,154 397x33 visible disabled
  QPushButton OKBtn "OK" 242,254 80x22 visible enabled
  QPushButton CancelBtn "Abbrechen" 328,254 80x22 visible enabled
  QLabel KeywordTableLabel "Zu verwendende Stichworttabelle" 11,11 182x22 visible enabled
  QGroupBox TermsGroup "Suchbegriffe" 11,39 397x83 visible enabled
    QLabel AllLabel "Die folgenden Stichwörter sollen alle vorkommen" 12,29 373x14 visible enabled
    QLineEdit KeywordEdit1 "" 12,49 102x22 visible enabled
    QLabel AndLabel1 "und" 120,49 21x22 visible enabled
    QLineEdit KeywordEdit2 "" 147,49 103x22 visible enabled
    QLabel AndLabel2 "und" 256,49 21x22 visible enabled
    QLineEdit KeywordEdit3 "" 283,49 102x22 visible enabled
  QGroupBox OperatorsGroup "" 11,193 397x55 visible enabled
    QLabel OperatorsLabel "Bedeutung der Operatoren\n, = AND | + = OR | - = NOT" 12,15 373x28 visible enabled
)");
    EXPECT_EQ(d.minimumSize(), QSize(419, 287));
    EXPECT_FALSE(dialog.Memo()->isEnabled());
    // Confirms that showEvent put the focus in the first edit; the combo box was created earlier
    // and would otherwise come first in the tab order.
    EXPECT_EQ(d.focusWidget(), dialog.KeywordEdit(0));
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "FulltextSearchDialog"));
  });
  QelExecDialog(dialog);
}

TEST(QelFulltextSearchDialog, TheSearchTextComesFromTheKeywordsOrTheMemo) {
  TQelFulltextSearchDialog dialog;
  struct Case {
    const char* keywords[3];
    bool direct;
    const char* memo;
    const char* text;
  } cases[] = {
      {{"a", "", "c"}, false, "", "a , c"},
      {{"", "b", ""}, false, "", "b"},
      {{"rot", "blau", "grün"}, false, "", "rot , blau , grün"},
      {{"", "", ""}, false, "", ""},
      {{"rot", "blau", ""}, true, "gelb+grün", "gelb+grün"},
      {{"rot", "", ""}, true, "", ""},
  };
  // One dialog serves all cases, so each case sets the keywords, the memo and the box; nothing is
  // left over from the case before.
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) dialog.KeywordEdit(i)->setText(QString::fromUtf8(c.keywords[i]));
    dialog.Memo()->setPlainText(QString::fromUtf8(c.memo));
    dialog.DirectBox()->setChecked(c.direct);
    EXPECT_EQ(dialog.Memo()->isEnabled(), c.direct);
    EXPECT_EQ(dialog.GetSearchText().toStdString(), c.text);
  }
  // The box switches the memo as it is clicked.
  dialog.show();
  // The last case left the box checked, so this click clears it and the second one checks it
  // again. Both directions are compared with the memo's state.
  QTest::mouseClick(dialog.DirectBox(), Qt::LeftButton);
  EXPECT_EQ(dialog.Memo()->isEnabled(), dialog.DirectBox()->isChecked());
  QTest::mouseClick(dialog.DirectBox(), Qt::LeftButton);
  EXPECT_EQ(dialog.Memo()->isEnabled(), dialog.DirectBox()->isChecked());
  dialog.hide();
  EXPECT_EQ(dialog.GetKeywordTable().toStdString(), "");
  dialog.KeywordTableBox()->addItems({"Tags", "Farben"});
  // Index 1 is "Farben"; the first entry would not show whether the selection is followed or just
  // the head of the list is returned.
  dialog.KeywordTableBox()->setCurrentIndex(1);
  EXPECT_EQ(dialog.GetKeywordTable().toStdString(), "Farben");
}

// Documents of a level-3 table with the keyword relation column "Labels"
// into the keyword table "Tags", indexed by the engine's keyword indexing;
// SQLite holds every document's words as the oracle.
class KeywordSearchTest : public EngineDataSetTest {
 protected:
  // The order matters: the keyword table and its index come first, as the relation column of
  // "Docs" names that table; then the documents are appended; the keyword indexing runs last, over
  // titles that are already there.
  void SetUp() override {
    EngineDataSetTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it must be asked for
    // here before the session is used.
    if (HasFatalFailure()) return;
    Create("Tags", ColumnRecords({{"Word", 1, 40}, {"Id", 9, 1}}));
    const int32_t tags = VlnOpenTable(Session(), Wide("Tags").data(), nullptr, 15, 0, 0);
    ASSERT_GT(tags, 0);
    ASSERT_EQ(VlnCreateIndex(tags, "ByWord", "Word", 0, 0, nullptr), 0) << LastError(Session());
    std::vector<uint8_t> columns = ColumnRecords({{"Title", 1, 60}, {"Id", 9, 1}, {"Labels", 12}});
    // Names the keyword table in the third column record, "Labels". The test later finds the
    // column again by this specification.
    PutTextAt(columns.data() + 2 * kVlnColumnRecordSize, 300, "Tags");
    Create("Docs", columns);
    // Opened with its relation and keyword tables; the component reuses it.
    ASSERT_GT(VlnOpenTable(Session(), Wide("Docs").data(), nullptr, 15, 0, 1), 0) << LastError(Session());
    docs = std::make_unique<VlnDataSet::TVlnTable>();
    docs->SetName("Docs");
    docs->SetDatabaseName("Db");
    docs->SetTableName("Docs");
    docs->Open();
    ASSERT_EQ(docs->TableLevel(), 3);
    ASSERT_EQ(sqlite3_open(":memory:", &oracle), SQLITE_OK);
    sqlite3_exec(oracle, "CREATE TABLE words(rec INTEGER, word TEXT)", nullptr, nullptr, nullptr);
    const char* colours[] = {"rot", "grün", "blau", "gelb", "weiß", "grau"};
    // The modulus spreads the colours unevenly but the same way on every run. For i = 0 only c = 0
    // divides (0 % 3), title "rot"; for i = 1, 20 % 4 and 72 % 8 are 0, title "grün grau"; for i =
    // 4 nothing divides and the title stays empty.
    for (int i = 0; i < 300; ++i) {
      std::string title;
      for (int c = 0; c < 6; ++c)
        if ((i * 7 + c * 13) % (c + 3) == 0) {
          title += std::string(title.empty() ? "" : " ") + colours[c];
          // Uses i + 1 as the record number, so the oracle relies on the engine numbering the
          // appended records from 1 in this order. Inserting other records before or between them
          // would shift the comparison.
          const std::string sql = "INSERT INTO words VALUES(" + std::to_string(i + 1) + ", '" + colours[c] + "')";
          sqlite3_exec(oracle, sql.c_str(), nullptr, nullptr, nullptr);
        }
      docs->Append();
      docs->FieldByName("Title")->SetAsString(title);
      docs->Post();
    }
    std::vector<uint8_t> request(kVlnFulltextLinkRequestSize, 0);
    PutWideAt(request.data(), 0, "Tags");
    PutWideAt(request.data(), 90, "Labels");
    PutWideAt(request.data(), 172, "$Title");
    PutWideAt(request.data(), 684, "_0123456789");
    request[1801] = 1;
    const int32_t relation = VlnFindRelation(Session(), Wide("Docs").data());
    ASSERT_EQ(VlnCreateFulltextLinkIndex(relation, request.data(), nullptr), 0) << LastError(Session());
  }
  void TearDown() override {
    if (oracle != nullptr) sqlite3_close(oracle);
    // The table component is destroyed before the base class takes down what it set up. After a
    // SetUp that stopped early both members may still be null, which is handled.
    docs.reset();
    EngineDataSetTest::TearDown();
  }

  // Returns void because the ASSERT macros need it. The column count is worked out from the byte
  // size, so columns must hold whole column records.
  void Create(const std::string& name, const std::vector<uint8_t>& columns) {
    const std::vector<uint8_t> header = HeaderRecord(name, 3);
    ASSERT_EQ(VlnCreateTable(Session(), header.data(), nullptr,
                             static_cast<int16_t>(columns.size() / kVlnColumnRecordSize), columns.data(), 0, nullptr,
                             0, nullptr, 0, nullptr),
              0)
        << LastError(Session());
  }

  // The request as the data window builds it from the dialog (positions
  // in UTF-16 characters): the relation field, the keyword table, the
  // search text, the word characters, an empty text.
  static std::vector<uint8_t> WindowRequest(const std::u16string& field, const std::u16string& table,
                                            const std::u16string& text) {
    // Zero-filled, so that each text written below is followed by a zero: 44 characters from
    // position 45 end at 88 and leave 89 as zero.
    std::vector<uint8_t> request(kVlnFulltextSearchRequestSize, 0);
    // Writes UTF-16 with the low byte first at twice the character position: position 45 is byte
    // 90, and "ü" (U+00FC) becomes FC 00. Text beyond the given maximum is cut off, so it cannot
    // run into the next field.
    auto put = [&](size_t position, const std::u16string& s, size_t most) {
      for (size_t i = 0; i < std::min(s.size(), most); ++i) {
        request[2 * (position + i)] = static_cast<uint8_t>(s[i]);
        request[2 * (position + i) + 1] = static_cast<uint8_t>(s[i] >> 8);
      }
    };
    put(0, field, 44);
    put(45, table, 44);
    put(301, text, 255);
    put(557, u"_0123456789", 255);
    return request;
  }

  // The marked records after a search with the request.
  std::set<int32_t> Search(const std::vector<uint8_t>& request) {
    const int32_t cursor = docs->CursorHandle();
    // Marks belong to the cursor, which all searches share; without clearing, records of an
    // earlier search could be counted as found.
    VlnClearMarks(cursor);
    EXPECT_EQ(VlnFulltextSearch(cursor, request.data(), 0, nullptr), 0) << LastError(Session());
    // Room for 400 record numbers, more than the 300 documents, so a search that marks everything
    // still fits.
    std::vector<int32_t> marks(400);
    const int32_t count = VlnGetMarkedRecords(cursor, marks.data(), 400);
    // A negative count is taken as 0, as the range would otherwise end before it begins.
    return std::set<int32_t>(marks.begin(), marks.begin() + std::max(count, 0));
  }

  std::set<int32_t> Oracle(const std::string& where) {
    std::set<int32_t> records;
    sqlite3_stmt* query = nullptr;
    // Starts from the records that have at least one word, so documents with an empty title are
    // never candidates. That suits the cases here, each of which asks for at least one word to be
    // present; a condition made of NOT alone would miss those documents.
    const std::string sql = "SELECT rec FROM (SELECT DISTINCT rec FROM words) AS d WHERE " + where;
    EXPECT_EQ(sqlite3_prepare_v2(oracle, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(query) == SQLITE_ROW) records.insert(sqlite3_column_int(query, 0));
    sqlite3_finalize(query);
    return records;
  }

  std::unique_ptr<VlnDataSet::TVlnTable> docs;
  sqlite3* oracle = nullptr;
};

// One condition on the outer record d. The word is pasted between single quotes, so it must not
// contain one itself. Conditions are combined as text: "blau,-grün" becomes Has("blau") + " AND
// NOT " + Has("grün").
std::string Has(const char* word) {
  return std::string("EXISTS (SELECT 1 FROM words w WHERE w.rec = d.rec AND w.word = '") + word + "')";
}

TEST_F(KeywordSearchTest, TheDialogsTextAndTableMarkWhatTheEngineAndSqlFind) {
  TQelFulltextSearchDialog dialog;
  dialog.KeywordTableBox()->addItem("Tags");
  dialog.KeywordTableBox()->setCurrentIndex(0);
  // The text reaches the engine in two spellings: the dialog joins with " , ", while searched has
  // a bare comma, so the cases also show that the spaces do not matter. In the "WEISS" case the
  // keyword must have no effect, because the memo is used.
  struct Case {
    const char* keywords[3];
    const char* memo;      // typed directly when not null
    const char* searched;  // the same search text written by hand
    std::string where;
  } cases[] = {
      {{"rot", "", ""}, nullptr, "rot", Has("rot")},
      {{"grün", "blau", ""}, nullptr, "grün,blau", Has("grün") + " AND " + Has("blau")},
      {{"rot", "", "gelb"}, nullptr, "rot,gelb", Has("rot") + " AND " + Has("gelb")},
      {{"rot+gelb", "", ""}, nullptr, "rot+gelb", Has("rot") + " OR " + Has("gelb")},
      {{"blau", "-grün", ""}, nullptr, "blau,-grün", Has("blau") + " AND NOT " + Has("grün")},
      {{"WEISS", "", ""}, "weiß+grau", "weiß+grau", Has("weiß") + " OR " + Has("grau")},
      {{"", "", ""}, "grau,-rot", "grau,-rot", Has("grau") + " AND NOT " + Has("rot")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.searched);
    // Fills in the open dialog and clicks OK as a user would. The answerer lives for one pass of
    // the loop, so each case brings its own input.
    ScopedDialogAnswerer answerer([&](QDialog&) {
      for (int i = 0; i < 3; ++i) {
        // QTest types ASCII only: the umlauts go in as an input method would.
        dialog.KeywordEdit(i)->clear();
        dialog.KeywordEdit(i)->insert(QString::fromUtf8(c.keywords[i]));
      }
      // Set in both directions, since the dialog is reused and a box checked by one case would
      // otherwise carry over to the next.
      dialog.DirectBox()->setChecked(c.memo != nullptr);
      dialog.Memo()->setPlainText(c.memo != nullptr ? QString::fromUtf8(c.memo) : QString());
      QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
    });
    ASSERT_EQ(QelExecDialog(dialog), QDialog::Accepted);
    // The relation field is the one whose specification is the keyword table.
    std::u16string field;
    TVlnFieldDefs& defs = docs->FieldDefsVln();
    // Stops at the first column whose specification equals the chosen table; field stays empty
    // when none does, which the assertion below reports.
    for (int i = 0; i < defs.Count() && field.empty(); ++i)
      if (hvAnsiToWide(defs[i].Specification) == dialog.GetKeywordTable().toStdU16String())
        field = hvAnsiToWide(defs[i].Name());
    ASSERT_EQ(hvWideToUtf8(field), "Labels");
    const std::set<int32_t> found =
        Search(WindowRequest(field, dialog.GetKeywordTable().toStdU16String(), dialog.GetSearchText().toStdU16String()));
    // Two searches that find nothing would agree with each other and with an empty oracle, so an
    // empty result is ruled out first.
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(found, Search(WindowRequest(u"Labels", u"Tags", hvUtf8ToWide(c.searched))));
    // Equal results from both search texts could still share an engine error; the SQL result does
    // not depend on the engine's search.
    EXPECT_EQ(found, Oracle(c.where));
  }
}

}  // namespace
