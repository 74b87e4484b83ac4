/*
 * Runs the index dialog's text rules, the password key text and the stored fuzz inputs against
 * fixed expectations. Most tests are tables of input and result walked by one loop, with the
 * UTF-16 results turned into UTF-8 so that they compare with plain literals. Field texts are
 * tested in both directions: descriptions become a stored list, and a stored list plus its
 * descending list becomes descriptions again. The last test reads its inputs from the source tree,
 * so it needs that folder at run time.
 */
#include "app/designers/model/table/VlnIndexDefinitionRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/designers/model/table/VlnPasswordKeyText.h"
#include "app/designers/model/table/testsupport/IndexTextFuzz.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/SourceTree.h"

using namespace VlnIndexDesign;

namespace {
std::string U8(const std::u16string& s) { return hvWideToUtf8(s); }
std::u16string W(const char* s) { return hvUtf8ToWide(s); }
}  // namespace

TEST(VlnIndexDefinitionRules, DescriptionLines) {
  const struct {
    TIndexDescription d;
    int32_t size;
    const char* line;
  } cases[] = {
      {{u"Name", 0, true}, 30, "1. Name, aufsteigend"},
      {{u"Name", 30, true}, 30, "1. Name, aufsteigend"},  // the whole column: no length shown
      {{u"Name", 10, false}, 30, "1. Name:10, absteigend"},
      {{u"Nr", 0, false}, 0, "1. Nr, absteigend"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(DescriptionLine(1, c.d, c.size)), c.line);
  // Shown without length, yet carried in the field list once chosen.
  EXPECT_EQ(U8(FieldList({{u"Name", 30, true}}, flmAll)), "Name:30");
}

// A length of 0 adds no suffix, so "Nr" stays bare while "Ort" becomes "Ort:10". The descending
// list uses the same form and keeps list order.
TEST(VlnIndexDefinitionRules, FieldLists) {
  const std::vector<TIndexDescription> list = {{u"Name", 0, true}, {u"Ort", 10, false}, {u"Nr", 0, false}};
  EXPECT_EQ(U8(FieldList(list, flmAll)), "Name;Ort:10;Nr");
  EXPECT_EQ(U8(FieldList(list, flmDescending)), "Ort:10;Nr");
  EXPECT_EQ(U8(FieldList({}, flmAll)), "");
}

// Descending names are matched as whole entries, ignoring case and order: "kundennr;NR" marks both
// columns of "Nr;KundenNr". A length that is no number counts as 0, and "Ort:10" in the descending
// list still finds the column "Ort".
TEST(VlnIndexDefinitionRules, ReadingStoredFieldsBack) {
  const struct {
    const char* fields;
    const char* descending;
    const char* lines;  // name:length:a/d joined by " "
  } cases[] = {
      {"Name;Ort:10", "", "Name:0:a Ort:10:a"},
      {"Nr;KundenNr", "KundenNr", "Nr:0:a KundenNr:0:d"},  // "Nr" is only part of "KundenNr"
      {"Nr;KundenNr", "kundennr;NR", "Nr:0:d KundenNr:0:d"},
      {"Ort:x", "", "Ort:0:a"},
      {"Ort:10", "Ort:10", "Ort:10:d"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const TIndexDescription& d : ParseFieldsText(W(c.fields), W(c.descending)))
      text += (text.empty() ? "" : " ") + U8(d.Name) + ":" + std::to_string(d.Length) + ":" + (d.Ascending ? "a" : "d");
    EXPECT_EQ(text, c.lines) << c.fields;
  }
}

TEST(VlnIndexDefinitionRules, ChangeDetection) {
  const TIndexShape kept{u"Kunden", 2, u"", u"Name;Ort", u"Ort"};
  const struct {
    TIndexShape now;
    bool changed;
  } cases[] = {
      {kept, false},
      {{u"Kunden.idx", 2, u"", u"Name;Ort", u"Ort"}, false},  // only the extension differs
      {{u"Kunden2", 2, u"", u"Name;Ort", u"Ort"}, true},
      {{u"kunden", 2, u"", u"Name;Ort", u"Ort"}, true},  // exact
      {{u"Kunden", 0, u"", u"Name;Ort", u"Ort"}, true},
      {{u"Kunden", 2, u"", u"Name;Ort:5", u"Ort"}, true},
      {{u"Kunden", 2, u"", u"Name;Ort", u""}, true},
      {{u"Kunden", 18, u"(Name)", u"", u""}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsChanged(kept, c.now), c.changed) << U8(c.now.Name) << " " << U8(c.now.Fields);
  // With 16 as second value the field lists do not count, so "x" and "y" are no change. The
  // expression is compared exactly: "upper" for "Upper" is one.
  const TIndexShape calc{u"Ausdruck", 16, u"Upper(Name)", u"", u""};
  EXPECT_FALSE(IsChanged(calc, {u"Ausdruck", 16, u"Upper(Name)", u"x", u"y"}));
  EXPECT_TRUE(IsChanged(calc, {u"Ausdruck", 16, u"upper(Name)", u"", u""}));
}

// Each refused row lacks one thing that a neighbouring accepted row has. In the fulltext rows the
// last number decides whether the closing text matters: with 2 an empty one passes, with 1 a blank
// one is refused.
TEST(VlnIndexDefinitionRules, OkButtonState) {
  const struct {
    TIndexDialogState s;
    bool enabled;
  } cases[] = {
      {{u"", ikHierarchical, 1, u"", 0, 0, u""}, false},
      {{u"I", ikHierarchical, 0, u"", 0, 0, u""}, false},
      {{u"I", ikHierarchical, 1, u"", 0, 0, u""}, true},
      {{u"I", ikCalculated, 0, u"  ", 0, 0, u""}, false},
      {{u"I", ikCalculated, 0, u"Name", 0, 0, u""}, true},
      {{u"I", ikFulltext, 0, u"", 0, 2, u""}, false},
      {{u"I", ikFulltext, 1, u"", 1, 0, u""}, false},
      {{u"I", ikFulltext, 0, u"", 1, 2, u""}, true},
      {{u"I", ikFulltext, 0, u"", 1, 1, u" "}, false},
      {{u"I", ikFulltext, 0, u"", 1, 1, u"Stichworte"}, true},
  };
  // The states have no short text to print, so the row number identifies a failing case.
  int i = 0;
  for (const auto& c : cases) EXPECT_EQ(OkEnabled(c.s), c.enabled) << i++;
  // Only plain digits within int32_t pass: "1e6" is refused for its letter, 3000000000 because it
  // exceeds 2147483647.
  int32_t capacity = 0;
  EXPECT_TRUE(ParseCapacity(u"10000000", capacity));
  EXPECT_EQ(capacity, 10000000);
  for (const char16_t* bad : {u"", u"viel", u"1e6", u"3000000000"}) EXPECT_FALSE(ParseCapacity(bad, capacity));
}

// Both "," and ";" separate entries on input, and "; " joins them on output. The "-" comes from
// the descending list alone: the one typed before "Name" is dropped, while "Ort:10" gains one and
// keeps its length. The last row is a message rather than a column list and comes out in German.
TEST(VlnIndexDefinitionRules, ManagerDefinitionColumn) {
  const struct {
    const char* fields;
    const char* descending;
    const char* shown;
  } cases[] = {
      {"Nr;KundenNr", "KundenNr", "Nr; -KundenNr"},
      {"Name, Ort", "ort", "Name; -Ort"},
      {" -Name ;Ort:10", "Ort", "Name; -Ort:10"},
      {"DEFECT, DELETE AND RECREATE", "", "DEFEKT; LÖSCHEN UND NEU ERSTELLEN"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(ManagerDefinition(W(c.fields), W(c.descending))), c.shown) << c.fields;
  EXPECT_EQ(U8(ExpressionInfo(40)),
            "Bitte geben Sie einen VorlaneDB Ausdruck ein (maximal 40 Zeichen). Beispiel:\r\n\r\nAbs(Debit)\r\n"
            "Nachname + \" \" + Vorname");
}

TEST(VlnPasswordKeyText, Cases) {
  const struct {
    std::u16string password;
    std::u16string key;
    bool ok;
    // nullptr where no literal is given; an accepted row then compares with the password itself.
    const char* text;
  } cases[] = {
      {u"geheim", u"", true, "geheim"},
      {u"", u"123", true, ";123"},
      {u"geheim", u"12x", true, "geheim;12x"},
      {std::u16string(80, u'p'), u"", true, nullptr},
      {std::u16string(79, u'p'), u"1", false, nullptr},  // 81 with the ";"
      {std::u16string(81, u'p'), u"", false, nullptr},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that a refused call which still wrote to the text would be noticed.
    std::u16string text = u"vorher";
    EXPECT_EQ(VlnPasswordKeyText(c.password, c.key, text), c.ok);
    if (!c.ok) EXPECT_EQ(U8(text), "vorher");  // refused, never cut
    else if (c.text != nullptr) EXPECT_EQ(U8(text), c.text);
    else EXPECT_EQ(text, c.password);
  }
}

// The fuzz target's corpus, replayed in every build.
TEST(VlnIndexDefinitionRules, FuzzCorpus) {
  const std::filesystem::path folder = SourcePath("fuzz/corpus/fuzz_index_texts");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration. Binary mode above hands the bytes over unchanged.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(indextext_fuzz::RunOne(bytes.data(), bytes.size())) << entry.path();
    ++files;
  }
  // Without a minimum, an empty folder would pass with nothing replayed.
  EXPECT_GE(files, 3);
}
