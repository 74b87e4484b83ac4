// A started local session with a directory database holding a text table
// "Texte" (Id, Name string 60, Notiz memo) and a dictionary "Worte" (Wort
// string 40, Id, index on Wort), both opened by the session, and a plain
// model of full-text search that tests compare the index with: texts cut at
// the 34 delimiters written out here again, words compared without case
// (Windows-1252 letters), "*" and "?" matched by a small recursive matcher.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/fulltext/VlnFulltextIndexFile.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "foundation/hvCodePage.h"

// One term of a search as the model evaluates it: records with a word
// matching any of the patterns, or, negated, records with none matching the
// one pattern.
struct ModelTerm {
  bool negated = false;
  std::vector<std::string> patterns;  // UTF-8
};

class FulltextModel {
 public:
  static std::vector<std::string> Words(const std::string& ansi) {
    static const std::string delimiters = std::string(" \t\n\r\xB0^!\"\xA7$%&/\\()[]{}=\xB4`+-~'#,.;:@|");
    std::vector<std::string> words;
    std::string word;
    for (char c : ansi + " ") {
      if (delimiters.find(c) != std::string::npos) {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    return words;
  }
  static unsigned char Lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
  }
  static bool Match(const std::string& text, size_t t, const std::string& pattern, size_t p) {
    if (p == pattern.size()) return t == text.size();
    if (pattern[p] == '*') return Match(text, t, pattern, p + 1) || (t < text.size() && Match(text, t + 1, pattern, p));
    if (t == text.size()) return false;
    if (pattern[p] == '?' || Lower(static_cast<unsigned char>(text[t])) == Lower(static_cast<unsigned char>(pattern[p])))
      return Match(text, t + 1, pattern, p + 1);
    return false;
  }
  // Records (1-based) of the texts (8-bit) that the terms select (AND).
  static std::set<int32_t> Evaluate(const std::vector<std::string>& texts, const std::vector<ModelTerm>& terms) {
    std::set<int32_t> found;
    for (size_t r = 0; r < texts.size(); ++r) {
      const std::vector<std::string> words = Words(texts[r]);
      bool all = true;
      for (const ModelTerm& term : terms) {
        bool any = false;
        for (const std::string& pattern : term.patterns) {
          for (const std::string& word : words) any = any || Match(word, 0, hvUtf8ToAnsi(pattern), 0);
        }
        all = all && (any != term.negated);
      }
      if (all) found.insert(static_cast<int32_t>(r + 1));
    }
    return found;
  }
};

class FulltextTableTest : public ShopSessionTest {
 protected:
  void SetUp() override {
    ShopSessionTest::SetUp();
    if (SingleFile()) {
      ASSERT_EQ(session->CreateDatabase(1, hvAnsiToWide(temp.File("Laden")), u"", 1, false), 0);
      session->SetDatabasePath(temp.File("Laden.vlnd"));
      ASSERT_EQ(session->OpenDatabase(), 0);
    } else {
      OpenShop();
    }
    ASSERT_EQ(CreateSessionTable(*session, "Worte", {{"Wort", kTypeString, 40}, {"Id", kTypeRecordId, 1}}), 0);
    ASSERT_EQ(CreateSessionTable(*session, "Texte",
                                 {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 60}, {"Notiz", kTypeMemo}}),
              0);
    wordSlot = session->OpenTable("Worte", u"", 15, false, 0, false, false);
    textSlot = session->OpenTable("Texte", u"", 15, false, 0, false, false);
    ASSERT_GT(wordSlot, 0) << Services()->GetErrorText();
    ASSERT_GT(textSlot, 0) << Services()->GetErrorText();
    ASSERT_GE(Words().CreateIndex("ByWort", u"Wort", nullptr, 0, false), 0) << Services()->GetErrorText();
  }

  // Tests that run in a single-file database too say so here.
  virtual bool SingleFile() const { return false; }
  TVlnTable& Texts() { return *Table(textSlot); }
  TVlnTable& Words() { return *Table(wordSlot); }
  int16_t MakeIndex() { return Texts().CreateFulltextIndex("Volltext", "Name,Notiz", nullptr, "Worte"); }
  TVlnFulltextIndexFile& Index() { return dynamic_cast<TVlnFulltextIndexFile&>(*Texts().GetFulltextIndex(1)); }

  // Name and memo given in UTF-8; the model keeps "name memo" in 8-bit.
  int32_t Add(const std::string& name, const std::string& memo = {}) {
    const int32_t n = AppendNamed(Texts(), hvUtf8ToAnsi(name), hvUtf8ToAnsi(memo));
    if (n > 0) model.push_back(hvUtf8ToAnsi(name + " " + memo));
    return n;
  }
  int16_t Change(int32_t n, const std::string& name) {
    TVlnAccessor accessor(static_cast<uint16_t>(number), "Change", static_cast<uint16_t>(textSlot));
    int16_t status = accessor.GoToRecord(n);
    if (status == 0) status = accessor.Edit();
    if (status == 0) status = accessor.SetFieldAsString(2, hvUtf8ToAnsi(name), false);
    if (status == 0) status = accessor.Post();
    if (status == 0) {
      std::string memo;
      accessor.ReadMemo(3, memo, -1);
      model[static_cast<size_t>(n - 1)] = hvUtf8ToAnsi(name) + " " + memo;
    }
    return status;
  }
  int16_t Remove(int32_t n) {
    TVlnAccessor accessor(static_cast<uint16_t>(number), "Remove", static_cast<uint16_t>(textSlot));
    int16_t status = accessor.GoToRecord(n);
    if (status == 0) status = accessor.Delete();
    if (status == 0) {
      // The last record fills the gap.
      model[static_cast<size_t>(n - 1)] = model.back();
      model.pop_back();
    }
    return status;
  }
  std::set<int32_t> Search(const std::string& text) {
    TVlnFulltextResult result("r", hvUtf8ToWide(text), Texts().GetRecordCount());
    EXPECT_EQ(Texts().FulltextSearch("Volltext", hvUtf8ToWide(text), result, 1, 0), 0) << Services()->GetErrorText();
    std::set<int32_t> found;
    for (int32_t r = 1; r <= result.GetRecordCapacity(); ++r)
      if (result.Contains(r)) found.insert(r);
    return found;
  }

  int wordSlot = 0;
  int textSlot = 0;
  std::vector<std::string> model;
};
