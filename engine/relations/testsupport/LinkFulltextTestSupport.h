// The fixture of link-table full-text tests: FulltextTableTest's text table
// "Texte" and word table "Worte" with the relation table "Bezug.rel" (column
// 1 the text, column 2 the word), the field list of the text's name and
// memo, a few texts, and set helpers for the expected results.
#pragma once

#include <initializer_list>
#include <set>
#include <string>

#include "engine/relations/fulltext/VlnLinkFulltext.h"
#include "engine/relations/testsupport/FulltextTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"

class LinkFulltextTableTest : public FulltextTableTest {
 protected:
  void SetUp() override {
    FulltextTableTest::SetUp();
    ASSERT_EQ(CreateSessionTable(*session, "Bezug.rel",
                                 {{"O-Texte", kTypeLink, 0, 0, u"Texte"}, {"R-Worte", kTypeLink, 0, 0, u"Worte"}}),
              0);
    relSlot = session->OpenTable("Bezug.rel", u"", 15, false, 0, false, false);
    ASSERT_GT(relSlot, 0) << Services()->GetErrorText();
  }
  TLinkFtTables Tables() { return {&Texts(), textSlot, &Words(), Table(relSlot)}; }
  // The name and the memo of the text table, or the columns given.
  std::string FieldList(std::initializer_list<int> columns = {2, 3}) {
    std::string list;
    for (int column : columns) {
      if (!list.empty()) list += ',';
      list += static_cast<char>(kFieldEntryColumn);
      list += static_cast<char>(textSlot);
      list += static_cast<char>(column);
      list += '\0';
    }
    return static_cast<char>(list.size()) + list;
  }
  // The text ids a search through the fixture's relation table finds; its
  // status (the count or a negative error) in status when asked for.
  std::set<int32_t> Search(const std::string& query, int32_t* status = nullptr) {
    std::vector<bool> bits(static_cast<size_t>(Texts().GetRecordCount()), false);
    const int32_t n = VlnFullTextSearch(&Words(), hvUtf8ToWide(query), bits, 0, {Table(relSlot)}, "", "");
    if (status) *status = n;
    std::set<int32_t> found;
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) found.insert(static_cast<int32_t>(i + 1));
    return found;
  }
  static std::set<int32_t> Minus(std::set<int32_t> a, const std::set<int32_t>& b) {
    for (int32_t x : b) a.erase(x);
    return a;
  }
  static std::set<int32_t> Union(std::set<int32_t> a, const std::set<int32_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
  }
  void AddTexts() {
    Add("Haus am See", "Ein Hof mit Garten");
    Add("HAUSBOOT", "liegt im Hafen");
    Add("Hof", "ohne Garten und ohne haus");
    Add("Straße", "Grüße aus Köln");
    Add("Garten", "nur Garten");
    Add("hof und haus", "");
  }

  int relSlot = 0;
};
