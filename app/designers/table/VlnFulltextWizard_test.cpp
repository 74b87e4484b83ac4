/*
 * Clicks through the full-text index wizard as a user would and compares the index it builds with
 * what SQLite finds in the same rows. The fixture writes every test document both to an engine
 * table and to an in-memory SQLite table, so Holding supplies the record numbers that Found must
 * return. Execute runs the wizard modally, so the clicks sit in a callback that is installed
 * before the call. A search through Found needs the keyword table attached to the document table
 * first, and the tests detach it again before a local keyword table goes out of scope.
 */
#include "app/designers/table/VlnFulltextWizard.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "app/designers/table/VlnTableDesigns.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"

using VlnDataSet::TVlnTable;
using namespace VlnFulltextWizard;

namespace {

// Number of documents to create. An unset variable, text that is not a number, zero and negative
// values all give 60.
int Rows() {
  const char* text = std::getenv("VLN_FULLTEXT_WIZARD_ROWS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 60;
}

std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
  return items;
}

// Folds ASCII letters so that keywords compare equal whatever case the keyword table stores them
// in. The lambda takes unsigned char because tolower has undefined behaviour for negative char
// values, which the bytes of an umlaut can be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// No word is contained in another and none holds a space or a quote, so AddDoc can join them with
// spaces and put them into SQL text as they stand. AddDoc relies on there being eight of them.
const char* const kWords[] = {"apfel", "birne", "kirsche", "pflaume", "traube", "melone", "zitrone", "feige"};

}  // namespace

// Keeps the engine tables and their SQLite double together. A row added to the documents by any
// way other than AddDoc is missing from the oracle, and the comparisons then fail.
class FulltextWizardTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    // An in-memory database belongs to its connection, so each test starts with an empty oracle.
    ASSERT_EQ(sqlite3_open(":memory:", &oracle), SQLITE_OK);
    sqlite3_exec(oracle, "CREATE TABLE Docs(Nr INTEGER, Titel TEXT, Text TEXT)", nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The tables are destroyed before the base fixture's TearDown, while what that fixture set up
    // for them still exists.
    tables.clear();
    if (oracle != nullptr) sqlite3_close(oracle);
    EngineDataSetTest::TearDown();
  }

  // Creates the table, opens it and keeps it until TearDown. The vector holds pointers, so a
  // returned reference stays valid when later calls make the vector grow. String columns get a
  // size of 60, other types 0.
  TVlnTable& Table(const std::string& name, const std::vector<std::pair<std::string, TVlnDataType>>& columns,
                   int32_t level = 3) {
    auto table = std::make_unique<TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    table->SetTableLevel(level);
    for (const auto& [column, type] : columns)
      table->FieldDefsVln().Add(column, type, false, type == dtString || type == dtWideString ? 60 : 0);
    table->CreateTable();
    table->Open();
    tables.push_back(std::move(table));
    return *tables.back();
  }

  // The documents: titles and memo texts made of the fruit words, the same
  // rows in SQLite.
  TVlnTable& Docs() {
    TVlnTable& docs = Table("Docs", {{"Nr", dtAutoInc}, {"Titel", dtString}, {"Text", dtMemo}, {"Menge", dtInteger}});
    for (int i = 0; i < Rows(); ++i) AddDoc(docs, i);
    return docs;
  }
  // Adds document i to both stores. The extra text goes into an SQL literal unchanged, so it must
  // not contain a single quote.
  void AddDoc(TVlnTable& docs, int i, const std::string& extra = "") {
    std::string title = kWords[i % 8];
    std::string text;
    // Word w goes into the text when i * 5 + w * 3 is divisible by w + 2, which spreads the words
    // unevenly. For i = 0 this picks w = 0, 1 and 4, giving "apfel birne traube"; for i = 1 it
    // picks none and the text stays empty. For w = 3 the remainder is 4 whatever i is, so
    // "pflaume" occurs in titles alone.
    for (int w = 0; w < 8; ++w)
      if ((i * 5 + w * 3) % (w + 2) == 0) text += std::string(text.empty() ? "" : " ") + kWords[w];
    if (!extra.empty()) text += " " + extra;
    docs.Append();
    docs.FieldByName("Titel")->SetAsString(title);
    docs.FieldByName("Text")->SetAsString(text);
    docs.Post();
    // Read after Post, so the SQLite row carries the number the engine assigned; both searches
    // report records by this number.
    const std::string nr = docs.FieldByName("Nr")->AsString();
    const std::string insert = "INSERT INTO Docs VALUES(" + nr + ", '" + title + "', '" + text + "')";
    sqlite3_exec(oracle, insert.c_str(), nullptr, nullptr, nullptr);
  }

  // Returns the first column of each row as text; that column must not be NULL, since a
  // std::string is built from the pointer. If the statement cannot be prepared, the failure is
  // recorded, the query stays null, the step yields no row and the result is empty.
  std::vector<std::string> Query(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(oracle, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(query) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    return rows;
  }
  // The records holding the word, by the table's keyword search.
  static std::vector<std::string> Found(TVlnTable& docs, const std::string& word) {
    // The filter works through the keyword table currently attached to docs. Both the word and the
    // filter switch are reset below, so the next search starts from the unfiltered table.
    docs.SetWordFilter(word);
    docs.SetFiltered(true);
    std::vector<std::string> numbers;
    for (docs.First(); !docs.Eof(); docs.Next()) numbers.push_back(docs.FieldByName("Nr")->AsString());
    docs.SetFiltered(false);
    docs.SetWordFilter("");
    // Sorts as text, so "10" comes before "2". Holding sorts the same way, which is what makes the
    // two lists comparable.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }
  // Finds whole words by padding the searched text with a space on each side. Title "apfel" with
  // text "apfel birne traube" becomes " apfel apfel birne traube ", so '% traube %' matches
  // although the word stands last. LIKE ignores the case of ASCII letters.
  std::vector<std::string> Holding(const std::string& word, const std::string& columns) {
    auto rows = Query("SELECT Nr FROM Docs WHERE (' ' || " + columns + " || ' ') LIKE '% " + word + " %'");
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Works the wizard through a new index: names, every column, the limits,
  // then the run.
  static void WorkNewIndex(TVlnFulltextWizard& w, const char* keywordTable, const char* relationColumn) {
    // The choice page comes up only when the table already has a keyword table; otherwise the
    // wizard opens on the names page.
    if (w.ActivePage() == wpChoose) {
      w.NewIndexRBtn()->click();
      QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    }
    ASSERT_EQ(w.ActivePage(), wpNames);
    w.TableSelectEdit()->setText(QString::fromUtf8(keywordTable));
    w.FieldSelectEdit()->setText(QString::fromUtf8(relationColumn));
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    ASSERT_EQ(w.ActivePage(), wpColumns);
    // With no column chosen yet, Next must stay disabled, as there would be nothing to index.
    EXPECT_FALSE(w.NextBtn()->isEnabled());
    QTest::mouseClick(w.InsertAllBtn(), Qt::LeftButton);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    ASSERT_EQ(w.ActivePage(), wpLimits);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    ASSERT_EQ(w.ActivePage(), wpRun);
    EXPECT_EQ(w.NextBtn()->text(), QStringLiteral("Ausführen"));
    // On the run page the same button starts the indexing, and the wizard then closes by itself.
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
  }

  // Runs a whole wizard and returns the result of Execute. The wizard is destroyed on return,
  // along with the keyword table component it owns. The name is written to made only in new-index
  // mode, so the caller's string is otherwise left as it was.
  int RunNewIndex(TVlnTable& docs, const char* keywordTable, const char* relationColumn, std::string* made = nullptr) {
    TVlnFulltextWizard wizard;
    wizard.FinishPauseMs = 0;
    EXPECT_TRUE(wizard.SetTable(&docs));
    // Must exist before Execute, which does not return until the dialog closes. The cast relies on
    // the wizard being the one dialog that appears here.
    ScopedDialogAnswerer answerer([&](QDialog& d) { WorkNewIndex(static_cast<TVlnFulltextWizard&>(d), keywordTable, relationColumn); });
    const int result = wizard.Execute();
    if (made != nullptr && wizard.NewIndexMode()) *made = wizard.KeywordTableName();
    return result;
  }

  std::vector<std::unique_ptr<TVlnTable>> tables;
  sqlite3* oracle = nullptr;
};

TEST_F(FulltextWizardTest, NewIndexFindsWhatSqliteFinds) {
  TVlnTable& docs = Docs();
  std::string made;
  ASSERT_EQ(RunNewIndex(docs, "Worte", "Stichwörter", &made), 1);
  EXPECT_EQ(made, "Worte");
  // The relation column leads to the new keyword table; the table kept its
  // level and every record.
  ASSERT_NE(docs.FieldDefsVln().Find("Stichwörter"), nullptr);
  EXPECT_EQ(docs.FieldDefsVln().GetByName("Stichwörter").DataTypeVln(), dtRelation);
  EXPECT_EQ(docs.RecordCount(), Rows());
  EXPECT_EQ(docs.FullTextTable(), nullptr) << "the wizard's keyword component went with it";

  TVlnTable keywords;
  keywords.SetDatabaseName("Db");
  keywords.SetTableName("Worte");
  keywords.Open();
  ASSERT_EQ(keywords.FieldDefsVln().Count(), 3);
  EXPECT_EQ(keywords.FieldDefsVln()[0].Name(), "Stichwort");
  EXPECT_EQ(keywords.FieldDefsVln()[0].DataTypeVln(), dtString);
  // The test leaves the length field alone, so this is the wizard's default maximum word length.
  EXPECT_EQ(keywords.FieldDefsVln()[0].Size(), 20);
  EXPECT_EQ(keywords.FieldDefsVln()[1].DataTypeVln(), dtSmallInt);
  EXPECT_EQ(keywords.FieldDefsVln()[2].DataTypeVln(), dtAutoInc);
  std::set<std::string> words;
  for (keywords.First(); !keywords.Eof(); keywords.Next())
    words.insert(Lower(keywords.FieldByName("Stichwort")->AsString()));
  // Words that occur in no row are left out, because the row count can be set from outside. With a
  // single row the expected set is apfel, birne and traube; with 60 rows it is all eight words.
  std::set<std::string> expected;
  for (const char* word : kWords)
    if (!Holding(word, "Titel || ' ' || Text").empty()) expected.insert(word);
  EXPECT_EQ(words, expected);

  docs.SetFullTextTable(&keywords);
  for (const char* word : kWords) EXPECT_EQ(Found(docs, word), Holding(word, "Titel || ' ' || Text")) << word;
  // The keyword table is a local that dies at the end of this test, while docs lives on until
  // TearDown.
  docs.SetFullTextTable(nullptr);
}

TEST_F(FulltextWizardTest, RefillsTheChosenOfTwoKeywordTables) {
  TVlnTable& docs = Docs();
  ASSERT_EQ(RunNewIndex(docs, "Worte", "Stichwörter"), 1);
  ASSERT_EQ(RunNewIndex(docs, "Titelworte", "Titelwörter"), 1);
  // "quitte" is in no other document, so after the refill exactly this record must be found. Row 1
  // has no text of its own, so the word comes from the extra text alone.
  AddDoc(docs, 1, "quitte");

  TVlnFulltextWizard wizard;
  wizard.FinishPauseMs = 0;
  ASSERT_TRUE(wizard.SetTable(&docs));
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    auto& w = static_cast<TVlnFulltextWizard&>(d);
    ASSERT_EQ(w.ActivePage(), wpChoose);
    EXPECT_FALSE(w.PrevBtn()->isVisible());
    std::vector<std::string> entries;
    for (int i = 0; i < w.RelTablesComboBox()->count(); ++i)
      entries.push_back(w.RelTablesComboBox()->itemText(i).toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"Stichwörter, Worte", "Titelwörter, Titelworte"}));
    // The second choice takes effect on leaving the page; the names page
    // is skipped.
    w.RelTablesComboBox()->setCurrentIndex(1);
    // Neither radio button was clicked: refilling an existing index is the preselected mode when
    // the table has one.
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    ASSERT_EQ(w.ActivePage(), wpColumns);
    EXPECT_EQ(w.FieldSelectEdit()->text(), QStringLiteral("Titelwörter"));
    EXPECT_EQ(w.TableSelectEdit()->text(), QStringLiteral("Titelworte"));
    EXPECT_FALSE(w.TableSelectEdit()->isEnabled());
    QTest::mouseClick(w.InsertAllBtn(), Qt::LeftButton);
    // In refill mode Prev leads from the columns straight back to the choice, skipping the names
    // page here too. Leaving the choice page a second time must not disturb the run, so the
    // columns are inserted again before going on.
    QTest::mouseClick(w.PrevBtn(), Qt::LeftButton);
    EXPECT_EQ(w.ActivePage(), wpChoose);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    QTest::mouseClick(w.InsertAllBtn(), Qt::LeftButton);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
  });
  ASSERT_EQ(wizard.Execute(), 1);
  EXPECT_FALSE(wizard.NewIndexMode());

  TVlnTable keywords;
  keywords.SetDatabaseName("Db");
  keywords.SetTableName("Titelworte");
  keywords.Open();
  docs.SetFullTextTable(&keywords);
  EXPECT_EQ(Found(docs, "quitte"), Holding("quitte", "Titel || ' ' || Text"));
  EXPECT_EQ(Found(docs, "apfel"), Holding("apfel", "Titel || ' ' || Text"));
  docs.SetFullTextTable(nullptr);
}

TEST_F(FulltextWizardTest, CancelChangesNothing) {
  TVlnTable& docs = Docs();
  TVlnTable& previous = Table("Alt", {{"Wort", dtString}, {"Nr", dtAutoInc}});
  docs.SetFullTextTable(&previous);
  // One round for each page on which the user may cancel. The document table has no relation
  // column, so the wizard starts on the names page, and the attached keyword table "Alt" does not
  // change that.
  for (int stop = wpNames; stop <= wpRun; ++stop) {
    TVlnFulltextWizard wizard;
    ASSERT_TRUE(wizard.SetTable(&docs));
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      auto& w = static_cast<TVlnFulltextWizard&>(d);
      // Table name and columns are filled in beforehand, while the columns page is still hidden,
      // so that Next is enabled on every page on the way. The relation column keeps its default
      // name.
      w.TableSelectEdit()->setText(QStringLiteral("Worte"));
      QTest::mouseClick(w.InsertAllBtn(), Qt::LeftButton);
      while (w.ActivePage() < stop && w.NextBtn()->isEnabled()) QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
      // The loop above also ends when Next is disabled, so a wizard that gets stuck fails here
      // instead of looping forever. For the run page the loop stops on arrival, and the indexing
      // is not started.
      EXPECT_EQ(w.ActivePage(), stop);
      QTest::mouseClick(w.CancelBtn(), Qt::LeftButton);
    });
    EXPECT_EQ(wizard.Execute(), 2);
    // The wizard may attach its own keyword table while it is open, so the earlier one has to be
    // back after each cancel.
    EXPECT_EQ(docs.FullTextTable(), &previous) << stop;
  }
  EXPECT_EQ(docs.FieldDefsVln().Find("Stichwörter"), nullptr);
  TVlnTable keywords;
  keywords.SetDatabaseName("Db");
  keywords.SetTableName("Worte");
  EXPECT_FALSE(keywords.Exists());
  docs.SetFullTextTable(nullptr);
}

TEST_F(FulltextWizardTest, TablesItCannotIndex) {
  // Each case lacks one requirement: the first has a text column but no auto-increment column, the
  // second has the auto-increment column but only a number and a date besides.
  const struct {
    std::vector<std::pair<std::string, TVlnDataType>> columns;
    const char* message;
  } cases[] = {
      {{{"Nr", dtInteger}, {"Titel", dtString}}, kNoAutoIncText},
      {{{"Nr", dtAutoInc}, {"Menge", dtInteger}, {"Wann", dtDate}}, kNoTextColumnText},
  };
  int n = 0;
  for (const auto& c : cases) {
    TVlnTable& table = Table("T" + std::to_string(++n), c.columns);
    // Created anew in each pass, so the count below covers this table's message alone.
    ScopedMessageAnswers messages;
    TVlnFulltextWizard wizard;
    EXPECT_FALSE(wizard.SetTable(&table));
    EXPECT_FALSE(wizard.Ready());
    ASSERT_EQ(messages.Asked().size(), 1u);
    EXPECT_EQ(messages.Asked()[0].text.toStdString(), c.message);
  }
}

TEST_F(FulltextWizardTest, UnicodeBoxAndNames) {
  // Only a wide string column: the box is shown checked and lists it.
  TVlnTable& wide = Table("Breit", {{"Nr", dtAutoInc}, {"Titel", dtWideString}, {"Stichwörter", dtInteger}});
  ScopedMessageAnswers messages;
  TVlnFulltextWizard wizard;
  ASSERT_TRUE(wizard.SetTable(&wide));
  // Shown without Execute, so the test can work it step by step; isVisible is false for any child
  // of a window that is not shown.
  wizard.show();
  EXPECT_EQ(wizard.ActivePage(), wpNames);
  EXPECT_FALSE(wizard.PrevBtn()->isVisible());
  EXPECT_TRUE(wizard.UseUnicodeCheckBox()->isVisible());
  EXPECT_TRUE(wizard.UseUnicodeCheckBox()->isChecked());
  EXPECT_EQ(Items(wizard.ColumnsListBox()), std::vector<std::string>{"Titel"});
  // The table has a column "Stichwörter": no default, Next waits for both
  // names.
  EXPECT_EQ(wizard.FieldSelectEdit()->text(), QString());
  EXPECT_FALSE(wizard.NextBtn()->isEnabled());
  wizard.TableSelectEdit()->setText(QStringLiteral("Worte"));
  EXPECT_FALSE(wizard.NextBtn()->isEnabled());
  // The name differs from the existing column only in case, so the comparison must ignore case for
  // the umlaut as well.
  wizard.FieldSelectEdit()->setText(QStringLiteral("STICHWÖRTER"));
  EXPECT_FALSE(wizard.NextBtn()->isEnabled()) << "a column of that name exists";
  wizard.FieldSelectEdit()->setText(QStringLiteral("WORTE"));
  EXPECT_TRUE(wizard.NextBtn()->isEnabled());
  // A clash with an existing column disables Next while typing, but equal table and column names
  // are noticed only on leaving the page, with a message and no page change.
  QTest::mouseClick(wizard.NextBtn(), Qt::LeftButton);
  EXPECT_EQ(wizard.ActivePage(), wpNames);
  ASSERT_EQ(messages.Asked().size(), 1u);
  EXPECT_EQ(messages.Asked()[0].text.toStdString(), kSameNamesText);
  wizard.FieldSelectEdit()->setText(QStringLiteral("Verweise"));
  QTest::mouseClick(wizard.NextBtn(), Qt::LeftButton);
  EXPECT_EQ(wizard.ActivePage(), wpColumns);
  // Moves keep both lists sorted and select as the user expects.
  QTest::mouseClick(wizard.InsertBtn(), Qt::LeftButton);
  EXPECT_TRUE(Items(wizard.ColumnsListBox()).empty());
  EXPECT_EQ(Items(wizard.FTFieldsListBox()), std::vector<std::string>{"Titel"});
  EXPECT_TRUE(wizard.NextBtn()->isEnabled());
  QTest::mouseClick(wizard.PrevBtn(), Qt::LeftButton);
  // Unchecking the box empties both lists.
  wizard.UseUnicodeCheckBox()->click();
  EXPECT_TRUE(Items(wizard.ColumnsListBox()).empty());
  EXPECT_TRUE(Items(wizard.FTFieldsListBox()).empty());
  // Checking the box again offers the wide column as a source once more; the earlier choice is not
  // brought back.
  wizard.UseUnicodeCheckBox()->click();
  EXPECT_EQ(Items(wizard.ColumnsListBox()), std::vector<std::string>{"Titel"});
  QTest::mouseClick(wizard.CancelBtn(), Qt::LeftButton);
}

TEST_F(FulltextWizardTest, TheFramesWayIn) {
  TVlnTable& docs = Docs();
  TVlnTable& plain = Table("Ohne", {{"Nr", dtInteger}, {"Titel", dtString}});
  // The designs are a global setting, so the previous one is kept and put back at the end for the
  // tests that follow.
  IQelTableDesigns* previous = QelSetTableDesigns(&VlnTableDesigns());
  // Starts with some text, so the check after the cancelled wizard shows that the call really
  // overwrites it.
  std::string made = "x";
  QString caption;
  int shown = 0;
  {
    ScopedMessageAnswers messages;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      ++shown;
      caption = d.windowTitle();
      QTest::mouseClick(static_cast<TVlnFulltextWizard&>(d).CancelBtn(), Qt::LeftButton);
    });
    EXPECT_FALSE(QelTableDesigns()->FulltextIndexWizard(nullptr, docs, made));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(caption, QStringLiteral("Fulltext Index"));
    EXPECT_EQ(made, "");
    // A table the wizard cannot index: its message, no wizard.
    EXPECT_FALSE(QelTableDesigns()->FulltextIndexWizard(nullptr, plain, made));
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(messages.Asked().size(), 1u);
    EXPECT_EQ(messages.Asked()[0].text.toStdString(), kNoAutoIncText);
  }
  QelSetTableDesigns(previous);
}

// Every page as it is shown on the way through a new index: the choice
// (the table has a keyword table already), names, columns, limits and the
// run page before it runs.
TEST_F(FulltextWizardTest, PagesLookAsDesigned) {
  TVlnTable& docs = Docs();
  // Gives the table a keyword table, without which the choice page would be skipped.
  ASSERT_EQ(RunNewIndex(docs, "Worte", "Stichwörter"), 1);
  // Indexed by the page value, so the order must follow the page enumeration, starting with the
  // choice page.
  const char* const names[] = {"FulltextWizardChoose", "FulltextWizardNames", "FulltextWizardColumns",
                               "FulltextWizardLimits", "FulltextWizardRun"};
  TVlnFulltextWizard wizard;
  ASSERT_TRUE(wizard.SetTable(&docs));
  std::vector<int> seen;
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    auto& w = static_cast<TVlnFulltextWizard&>(d);
    // Without this the wizard would stay in refill mode and pass over the names page.
    w.NewIndexRBtn()->click();
    for (int page = wpChoose; page <= wpRun; ++page) {
      SCOPED_TRACE(names[page]);
      ASSERT_EQ(w.ActivePage(), page);
      if (page == wpNames) {
        // The default column name is taken by the first index, so both names have to be entered
        // before Next is enabled.
        w.TableSelectEdit()->setText(QStringLiteral("Titelworte"));
        w.FieldSelectEdit()->setText(QStringLiteral("Titelwörter"));
      }
      // Moving one of the two text columns leaves an entry in each list for the picture.
      if (page == wpColumns) QTest::mouseClick(w.InsertBtn(), Qt::LeftButton);
      // Lets pending layout and paint events finish, so the dump and the picture show the settled
      // page.
      QCoreApplication::processEvents();
      EXPECT_TRUE(MatchesGoldenText(DumpWidgetTree(&w), names[page]));
      EXPECT_TRUE(MatchesGolden(GrabWidget(&w), names[page]));
      seen.push_back(page);
      if (page < wpRun) QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    }
    QTest::mouseClick(w.CancelBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(wizard.Execute(), 2);
  // A failed ASSERT inside the callback leaves just the callback, so this confirms that all pages
  // were reached.
  EXPECT_EQ(seen.size(), 5u);
}

// The keyword table's "Häufigkeit" is the number of records a word occurs
// in; a word in as many records as the limit or more is left out, and so
// are the words of the stop-word file (whatever their case there).
TEST_F(FulltextWizardTest, FrequencyLimitAndStopWords) {
  TVlnTable& docs = Docs();
  const std::string columns = "Titel || ' ' || Text";
  std::map<std::string, int> counts;
  int most = 0;
  // Counts records, not occurrences: "apfel" as title and again in the text of one document counts
  // once. With 60 rows "apfel" is in 30 documents, the highest count, and "birne" follows with 25.
  for (const char* word : kWords) {
    counts[word] = static_cast<int>(Holding(word, columns).size());
    most = std::max(most, counts[word]);
  }
  const std::string stopWords = temp.File("stop.txt");
  {
    // The inner block closes the file, so its content is written out before the wizard reads it.
    std::ofstream out(stopWords);
    out << "BIRNE\nzitrone\n";
  }
  TVlnFulltextWizard wizard;
  wizard.FinishPauseMs = 0;
  ASSERT_TRUE(wizard.SetTable(&docs));
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    auto& w = static_cast<TVlnFulltextWizard&>(d);
    w.TableSelectEdit()->setText(QStringLiteral("Worte"));
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    QTest::mouseClick(w.InsertAllBtn(), Qt::LeftButton);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    ASSERT_EQ(w.ActivePage(), wpLimits);
    // Using the highest count as the limit tests the boundary itself: with 60 rows the limit is
    // 30, and "apfel", in exactly 30 records, must be left out.
    w.UpperLimitEdit()->setText(QString::number(most));
    w.ConterWordsFile()->setText(QString::fromStdString(stopWords));
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
  });
  ASSERT_EQ(wizard.Execute(), 1);

  std::map<std::string, int> expected;
  for (const auto& [word, count] : counts)
    if (count > 0 && count < most && word != "birne" && word != "zitrone") expected[word] = count;
  // Guards the test data: eight words less two stop words leaves six, so fewer than six means the
  // limit took effect. With 60 rows five remain: kirsche 15, pflaume 8, traube 15, melone 14 and
  // feige 13.
  ASSERT_LT(expected.size(), counts.size() - 2) << "the limit leaves a word out";
  TVlnTable keywords;
  keywords.SetDatabaseName("Db");
  keywords.SetTableName("Worte");
  keywords.Open();
  std::map<std::string, int> stored;
  for (keywords.First(); !keywords.Eof(); keywords.Next())
    stored[Lower(keywords.FieldByName("Stichwort")->AsString())] =
        static_cast<int>(keywords.FieldByName("Häufigkeit")->AsInteger());
  EXPECT_EQ(stored, expected);
}
