// CONTAINS in WHERE over a real table with a full-text index: the rows a
// query selects are those whose title holds the word, computed plainly
// here from the same titles (words split at blanks, compared without
// case); negation, two searches over one table, a parameter, a join, rows
// added after the index was built; the errors of a table without index and
// of FULLTEXTRANK.
#include "engine/sql/plans/VlnQueryFulltext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sql/testsupport/SqliteOracleTest.h"
#include "foundation/VlnErrors.h"

namespace {

// A title's number is its position plus one. "Hausboot" matches only the prefix search "Haus*",
// and "Gartenhaus" matches neither "Haus" nor "Haus*", because a word has to begin with the
// pattern.
const char* const kTitles[] = {"Das Haus am See",  "Garten und Haus", "Der Garten",   "Hausboot auf dem Fluss",
                               "haus ohne Garten", "Ein Baum",        "See und Baum", "Das Gartenhaus"};

class FulltextQueryTest : public SqliteOracleTest {
 protected:
  // The order matters: the word table and its index exist before the full-text index that names
  // "Worte". Titles 1 to 4 are then indexed when it is built, 5 to 8 as they are appended, so the
  // searches cover both ways.
  void SetUp() override {
    SqliteOracleTest::SetUp();
    worte = MakeTable("Worte", {{"Wort", kTypeString, 40}, {"Id", kTypeRecordId, 1, 0}});
    texte = MakeTable("Texte", {{"Nr", kTypeLongInt}, {"Titel", kTypeString, 60}});
    kunde = MakeTable("Kunde", {{"nr", kTypeLongInt}, {"name", kTypeString, 20}});
    ASSERT_GE(Table(worte).CreateIndex("ByWort", u"Wort", nullptr, 0, false), 0) << session->Services()->GetErrorText();
    // Half of the rows before the index is built, half after.
    const size_t half = std::size(kTitles) / 2;
    for (size_t i = 0; i < half; ++i) AddText(i);
    ASSERT_EQ(Table(texte).CreateFulltextIndex("Volltext", "Titel", nullptr, "Worte"), 0)
        << session->Services()->GetErrorText();
    for (size_t i = half; i < std::size(kTitles); ++i) AddText(i);
    for (int nr : {1, 2, 5, 7}) {
      ASSERT_EQ(Append(kunde, {SqlInt(nr), SqlText(u"K" + hvAnsiToWide(std::to_string(nr)))}), 0);
    }
  }
  // The cast to a reference throws std::bad_cast if the slot holds a relation that is not a table.
  TVlnTable& Table(int slot) { return dynamic_cast<TVlnTable&>(Relation(slot)); }
  void AddText(size_t i) {
    ASSERT_EQ(Append(texte, {SqlInt(static_cast<int64_t>(i) + 1), SqlText(hvUtf8ToWide(kTitles[i]))}), 0)
        << session->Services()->GetErrorText();
  }

  // The numbers of the titles holding a word equal to the pattern, or
  // beginning with it when it ends in "*", without regard to case.
  static std::vector<int> Holding(const std::string& pattern, bool holding = true) {
    auto lower = [](std::string s) {
      // The parameter is an unsigned char because std::tolower is undefined for negative values
      // other than EOF.
      std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
      return s;
    };
    const bool prefix = pattern.back() == '*';
    const std::string wanted = lower(prefix ? pattern.substr(0, pattern.size() - 1) : pattern);
    std::vector<int> found;
    for (size_t i = 0; i < std::size(kTitles); ++i) {
      std::istringstream words(kTitles[i]);
      bool any = false;
      for (std::string word; words >> word;)
        any = any || (prefix ? lower(word).rfind(wanted, 0) == 0 : lower(word) == wanted);
      if (any == holding) found.push_back(static_cast<int>(i) + 1);
    }
    return found;
  }
  static std::vector<std::string> Texts(const std::vector<int>& numbers) {
    std::vector<std::string> rows;
    for (int n : numbers) rows.push_back(std::to_string(n));
    return rows;
  }
  // std::set_intersection requires both inputs sorted. "Garten" gives 2, 3, 5; with the customers
  // 1, 2, 5, 7 this leaves 2 and 5.
  static std::vector<int> Both(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
  }

  int worte = 0, texte = 0, kunde = 0;
};

TEST_F(FulltextQueryTest, SelectedRowsHoldTheWord) {
  struct Case {
    const char* sql;
    std::vector<int> expected;
  };
  // In the OR case "Baum" gives 6 and 7, "See" 1 and 7, and the comparison adds 3. Title 7 holds
  // both words but is expected once.
  const Case cases[] = {
      {"SELECT Nr FROM Texte WHERE CONTAINS('Haus' IN *)", Holding("Haus")},
      {"SELECT Nr FROM Texte WHERE CONTAINS('GARTEN' IN Texte.*)", Holding("garten")},
      {"SELECT Nr FROM Texte WHERE CONTAINS('Haus*' IN *)", Holding("Haus*")},
      {"SELECT Nr FROM Texte WHERE NOT CONTAINS('Haus' IN *)", Holding("Haus", false)},
      {"SELECT Nr FROM Texte WHERE CONTAINS('Haus' IN *) AND NOT CONTAINS('Garten' IN *)",
       Both(Holding("Haus"), Holding("Garten", false))},
      {"SELECT Nr FROM Texte WHERE CONTAINS('Baum' IN *) OR CONTAINS('See' IN *) OR Nr = 3",
       {1, 3, 6, 7}},
      {"SELECT Nr FROM Texte WHERE CONTAINS('Wolke' IN *)", {}},
      {"SELECT t.Nr FROM Texte t, Kunde k WHERE k.nr = t.Nr AND CONTAINS('Garten' IN t.*)",
       Both(Holding("Garten"), {1, 2, 5, 7})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Both sides are sorted, so the order in which the query returns its rows is not checked.
    EXPECT_EQ(Sorted(Run(c.sql)), Sorted(Texts(c.expected)));
  }
}

TEST_F(FulltextQueryTest, TheSearchTextIsReadAtEachExecution) {
  TVlnStatement statement(session);
  ASSERT_EQ(statement.Parse(u"SELECT Nr FROM Texte WHERE CONTAINS(:wort IN *)"), 0);
  ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
  TVlnSqlVariable* wort = statement.Parameters.FindByName("wort");
  ASSERT_NE(wort, nullptr);
  // Reader() works on this slot, so it has to be set after Prepare and before the rows are read.
  resultSlot = statement.GetQueryResult();
  for (const char* word : {"See", "Baum", "Fluss"}) {
    // Only the value changes between the runs; the statement is not prepared again. The expected
    // titles differ each time (1 and 7, then 6 and 7, then 4), so a result kept from the previous
    // word would be noticed.
    wort->Value = SqlText(hvUtf8ToWide(word));
    ASSERT_EQ(statement.Execute(), 0) << session->Services()->GetErrorText();
    EXPECT_EQ(Sorted(Rows(*Reader())), Sorted(Texts(Holding(word)))) << word;
  }
}

TEST_F(FulltextQueryTest, SearchesThatCannotRunFailTheStatement) {
  // Kunde has no full-text index. Both statements parse and prepare without error, because the
  // searches start only at execution.
  const std::pair<const char16_t*, int> cases[] = {
      {u"SELECT nr FROM Kunde WHERE CONTAINS('Haus' IN *)", -vleIndexMissing},
      {u"SELECT Nr FROM Texte WHERE FULLTEXTRANK('Haus', Titel) > 0", -52},
  };
  for (const auto& [sql, error] : cases) {
    SCOPED_TRACE(hvWideToUtf8(sql));
    TVlnStatement statement(session);
    ASSERT_EQ(statement.Parse(sql), 0) << session->Services()->GetErrorText();
    ASSERT_GE(statement.Prepare(), 0) << session->Services()->GetErrorText();
    // Execute answers with the same general status for both; the cause has to be read from the
    // services. For the missing index that is the table's own error, which the failed search
    // leaves in place.
    EXPECT_EQ(statement.Execute(), -60);
    EXPECT_EQ(session->Services()->ErrorNumber(), error) << session->Services()->GetErrorText();
  }
}

}  // namespace
