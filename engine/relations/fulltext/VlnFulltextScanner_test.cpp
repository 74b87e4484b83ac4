// The full-text scanner: word characters of both paths, HTML texts and
// entities, stop-word files, the word tree's balance and limits, and the
// "#" file references that may not leave the database folder.
#include "engine/relations/fulltext/VlnFulltextScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "engine/relations/fulltext/VlnHtmlText.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

using Words = std::vector<std::string>;

// Words of the wide path, in tree order, as UTF-8.
Words WideWords(TFullTextScanner& scanner, const std::string& utf8, TWordTree* into = nullptr) {
  // Without a tree passed in, the words go into a local one, so the answer holds just this text. A
  // tree passed in keeps what earlier calls put there.
  TWordTree own;
  TWordTree& tree = into ? *into : own;
  scanner.ScanText(tree, hvUtf8ToWide(utf8), 0, 1);
  Words words;
  tree.ForEach([&](TWordEntry& e) { words.push_back(hvWideToUtf8(e.word)); });
  return words;
}

// Words of the 8-bit path in the order emitted, as UTF-8.
Words AnsiWords(TFullTextScanner& scanner, const std::string& utf8) {
  Words words;
  // Each call installs its own sink, so words of an earlier call on the same scanner do not mix
  // in. The words arrive in text order and repeats are kept, unlike in the tree.
  scanner.SetWordSink([&](const std::string& w) { words.push_back(hvAnsiToUtf8(w)); });
  scanner.ScanText8(hvUtf8ToAnsi(utf8));
  return words;
}

TEST(FulltextScanner, WordCharactersOfBothPaths) {
  TFullTextScanner scanner;
  // Wide: letters A-Z, umlauts, sharp s, digits, "-", "@", "_"; é is none.
  EXPECT_EQ(WideWords(scanner, "Straße-Nr@ab_9 été Ölkanne"), (Words{"Ölkanne", "Straße-Nr@ab_9", "t"}));
  // 8-bit: the Windows-1252 letters, no digits or signs.
  EXPECT_EQ(AnsiWords(scanner, "Straße-Nr@ab_9 été µ"), (Words{"Straße", "Nr", "ab", "été", "µ"}));
  // Checks all 256 codes, not samples: 215 and 247 are the multiplication and division signs,
  // which lie in the middle of the accented letters from 192 to 255 and must not count as letters.
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 138 || c == 140 || c == 154 ||
                        c == 156 || c == 159 || c == 181 || (c >= 192 && c <= 255 && c != 215 && c != 247);
    EXPECT_EQ(VlnIsFtLetter(static_cast<char16_t>(c)), letter) << c;
  }
  // Extra characters extend the built-in letters. Without them "ab_9" above gave just "ab"; with
  // "_" and the digits "ab_12" stays one word.
  scanner.SetExtraWordChars("_0123456789");
  EXPECT_EQ(AnsiWords(scanner, "ab_12 x"), (Words{"ab_12", "x"}));
}

TEST(FulltextScanner, HtmlTagsAreSkippedAndEntitiesContinueTheWord) {
  TFullTextScanner html;
  html.SetFlags(kScanHtml);
  const std::string text = "<b>Gr&uuml;n</b> <a href=\"x y\">Haus</a>";
  EXPECT_EQ(WideWords(html, text), (Words{"Grün", "Haus"}));
  EXPECT_EQ(AnsiWords(html, text), (Words{"Grün", "Haus"}));
  // A tag goes on into the next text.
  TWordTree tree;
  // The scanner keeps its place in the markup between calls. The first text ends inside a tag, so
  // "gnoriert" in the second still belongs to it, and just "Eins" and "Zwei" are counted.
  html.ScanText(tree, u"Eins <i", 0, 1);
  html.ScanText(tree, u"gnoriert> Zwei", 0, 1);
  EXPECT_EQ(tree.Count(), 2);
  // A numeric entity does not decode in the scanner: the word ends there.
  EXPECT_EQ(AnsiWords(html, "Gr&#252;n"), (Words{"Gr", "n"}));
  // Outside HTML mode "<" and "&" are ordinary delimiters.
  TFullTextScanner plain;
  // Tree order, not text order: "b" occurs in both tags but is one entry, and "uuml" sorts behind
  // the "n" that follows it in the text.
  EXPECT_EQ(WideWords(plain, "<b>Gr&uuml;n</b>"), (Words{"b", "Gr", "n", "uuml"}));
}

TEST(FulltextScanner, EntityTable) {
  // The odd rows matter: an accent on a letter that cannot carry it leaves the bare letter ("xuml"
  // gives x), an unknown name gives "?", "Aplig" gives 0, and a number is cut to one byte, as 321
  // - 256 = 65.
  const struct {
    const char* name;
    int result;
  } cases[] = {{"auml", 228}, {"Auml", 196}, {"OUML", 214}, {"xuml", 'x'},  {"eacute", 233}, {"Ograve", 210},
               {"icirc", 238}, {"aring", 229}, {"oslash", 248}, {"cslash", 162}, {"ntilde", 241}, {"AElig", 198},
               {"aelig", 230}, {"szlig", 223}, {"Aplig", 0},     {"xylig", 'x'},  {"copy", 169},   {"AMP", 38},
               {"quot", 34},   {"lt", 60},     {"gt", 62},       {"reg", 174},    {"trade", 153},  {"nbsp", 32},
               {"#65", 65},    {"#321", 65},   {"#", '?'},       {"foo", '?'},    {"", '?'}};
  for (const auto& c : cases) EXPECT_EQ(VlnHtmlEntityChar(c.name), c.result) << c.name;
}

TEST(FulltextScanner, StrippingHtmlFromAValue) {
  // Unlike the scanner, stripping a value does decode numeric entities. An unknown entity and a
  // lone "&" stay in the text as they are.
  const struct {
    const char* html;
    const char* text;
  } cases[] = {{"<p>Gr&uuml;n &amp; blau</p>", "Grün & blau"},
               {"&quot;Zitat&quot; &foo; bleibt", "\"Zitat\" &foo; bleibt"},
               {"Gr&#252;n", "Grün"},
               {"a & b", "a & b"},
               {"Ende&", "Ende&"}};
  for (const auto& c : cases) {
    TVlnVariant value;
    VlnVarSetString(value, hvUtf8ToWide(c.html), false);
    VlnVarStripHtml(value);
    EXPECT_EQ(hvAnsiToUtf8(VlnVarToStr(value)), c.text) << c.html;
  }
}

TEST(FulltextScanner, StopWordFilesAreSortedWithoutDuplicates) {
  TempDir dir;
  const std::string file = dir.File("stop.txt");
  // The stream is a temporary, destroyed at the end of the statement. That flushes and closes the
  // file before it is loaded.
  std::ofstream(file) << "und\r\nUND\r\nder\r\n";
  TVlnStopWords stop = VlnLoadStopWords(file);
  EXPECT_EQ(stop.Words(), (Words{"der", "und"}));
  // LF, CR LF and a lone CR all end a line, and the empty line gives no entry.
  std::ofstream(dir.File("lf.txt")) << "und\nUND\n\nder\rdie";
  EXPECT_EQ(VlnLoadStopWords(dir.File("lf.txt")).Words(), (Words{"der", "die", "und"}));
  std::string many;
  for (int i = 0; i < 200; ++i) many += "wort" + std::to_string(i) + "\n";
  std::ofstream(dir.File("many.txt")) << many;
  EXPECT_EQ(VlnLoadStopWords(dir.File("many.txt")).Words().size(), 200u);
  EXPECT_TRUE(VlnLoadStopWords("").Words().empty());
  // A missing file gives an empty list, the same as an empty file name, and no error.
  EXPECT_TRUE(VlnLoadStopWords(dir.File("fehlt.txt")).Words().empty());
  TFullTextScanner scanner(&stop);
  // Stop words match without regard to case: "DER" is dropped by "der". "Hund" stays although it
  // contains "und", since whole words are compared.
  EXPECT_EQ(WideWords(scanner, "Hund und Katze, DER Garten"), (Words{"Garten", "Hund", "Katze"}));
  EXPECT_EQ(AnsiWords(scanner, "Und der Baum"), (Words{"Baum"}));
}

// Measures the height from the links and checks at each node that the stored balance is right
// minus left and that the two sides differ by at most one. An empty link counts 0, a leaf 1.
int Height(const TWordEntry* node) {
  if (!node) return 0;
  const int l = Height(node->left.get()), r = Height(node->right.get());
  EXPECT_EQ(node->balance, r - l) << hvWideToUtf8(node->word);
  EXPECT_LE(std::abs(r - l), 1);
  return 1 + std::max(l, r);
}

TEST(FulltextScanner, TheWordTreeStaysBalancedAndOrdered) {
  TFullTextScanner scanner;
  TWordTree tree;
  // A fixed seed makes each run insert the same words. With 3000 draws from 2000 possible words
  // many repeat, so both finding and inserting are exercised.
  std::mt19937 random(7);
  std::set<std::string> distinct;
  for (int i = 0; i < 3000; ++i) {
    const std::string word = "w" + std::to_string(random() % 2000);
    distinct.insert(word);
    scanner.AddWord(tree, hvUtf8ToWide(word), true, 0, i + 1);
  }
  EXPECT_EQ(tree.Count(), static_cast<int32_t>(distinct.size()));
  // An AVL tree is at most about 1.44 * log2(n + 2) high. For 2000 words the limit here would be
  // 15, while a tree without rotations could grow far deeper.
  EXPECT_LE(Height(tree.Root()), static_cast<int>(1.45 * std::log2(distinct.size() + 2)));
  Words seen;
  tree.ForEach([&](TWordEntry& e) { seen.push_back(hvWideToUtf8(e.word)); });
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(),
                             [](const std::string& a, const std::string& b) { return VlnCompareShortStr(a, b) < 0; }));
  // Ids start at 1 and just a new word uses one up; a repeated word must not advance the counter.
  EXPECT_EQ(scanner.NextWordId(), static_cast<int32_t>(distinct.size()) + 1);
}

TEST(FulltextScanner, RecordListsAndTheirLimits) {
  TFullTextScanner scanner;
  scanner.SetMaxRecordsPerWord(2);
  scanner.SetWeight(5);
  TWordTree tree;
  // Records 1 and 2 hold both words, record 3 just "oft". The third record takes "oft" past the
  // limit of 2, while "selten" stays at 2. The second "oft" within one text must not be listed
  // again.
  for (int32_t r = 1; r <= 3; ++r) scanner.ScanText(tree, r == 3 ? u"oft" : u"oft selten oft", 100 + r, r);
  TWordEntry* often = tree.Find("OFT");
  ASSERT_NE(often, nullptr);
  EXPECT_TRUE(often->records.empty());
  TWordEntry* rare = tree.Find("selten");
  ASSERT_NE(rare, nullptr);
  ASSERT_EQ(rare->records.size(), 2u);
  EXPECT_EQ(rare->records[1].recordNo, 2);
  EXPECT_EQ(rare->records[1].recordId, 102);
  EXPECT_EQ(rare->records[1].weight, 5);
  // Just the two records of "selten" still count; the memory of the emptied "oft" list has been
  // given back.
  EXPECT_EQ(scanner.MemoryUsed(), 16 * 2);
  // Without new words only known ones take records; loaded words keep id.
  TFullTextScanner known;
  known.SetFlags(kScanNoNewWords);
  TWordTree words;
  // A word loaded from the word table brings its id and count but no occurrence. The list size of
  // 1 checked below therefore comes from the scan alone.
  known.AddWord(words, u"Haus", false, 0, 0, 42, 7);
  known.ScanText(words, u"Haus Boot", 1, 1);
  EXPECT_EQ(words.Count(), 1);
  EXPECT_EQ(words.Find("haus")->wordId, 42);
  EXPECT_EQ(words.Find("haus")->records.size(), 1u);
  // Words of the exclusion tree are not added for the record.
  TFullTextScanner excluding;
  // The exclusion tree is filled by the same ScanText as any other tree. It must be filled before
  // the record's texts are scanned, as it is consulted for each of their words.
  excluding.ScanText(excluding.Exclusions(), u"Boot", 0, 1);
  TWordTree kept;
  excluding.ScanText(kept, u"Haus Boot", 0, 1);
  EXPECT_EQ(kept.Count(), 1);
}

TEST(FulltextScanner, FileReferencesStayInsideTheDatabaseFolder) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("Texte", {{"Name", kTypeString, 80}}), 0);
  auto table = db.OpenTable("Texte");
  ASSERT_TRUE(table);
  const std::string folder = db.Directory();
  // The names are appended without a separator, so Directory() has to end in one.
  std::filesystem::create_directories(folder + "sub");
  std::ofstream(folder + "sub/worte.txt") << "Apfel Birne\r\n" << std::string(130, 'a') << " Ende\r\n";
  TempDir outside;
  std::ofstream(outside.File("geheim.txt")) << "Geheimnis\r\n";
  // The link lies inside the folder but its target does not, so checking the name alone would let
  // it through.
  std::filesystem::create_symlink(outside.File("geheim.txt"), folder + "link.txt");

  TFullTextScanner scanner;
  scanner.SetDatabaseFolder(folder);
  // Both paths agree on files whose words are plain letters.
  auto scan = [&](const std::string& text, bool comparePaths = false) {
    // No record is appended: a zeroed buffer of the record's size, with column 1 written into it,
    // is enough for scanning a column.
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
    table->PutStringOf(record.data(), 1, text, false);
    TWordTree tree;
    scanner.ScanColumn(*table, record.data(), 1, tree, 0, 1);
    Words words;
    tree.ForEach([&](TWordEntry& e) { words.push_back(hvWideToUtf8(e.word)); });
    Words eight;
    scanner.SetWordSink([&](const std::string& w) { eight.push_back(w); });
    scanner.ScanColumn8(*table, record.data(), 1);
    // The 8-bit path delivers text order and the tree its own collation. Sorting both by bytes
    // makes them comparable, which is why "Verweis" stands before "kein" in the expected lists.
    std::sort(eight.begin(), eight.end());
    std::sort(words.begin(), words.end());
    if (comparePaths) {
      EXPECT_EQ(eight, words) << text;
    }
    return words;
  };
  // A long line goes on into the next one: its word is not cut.
  EXPECT_EQ(scan("#sub/worte.txt", true), (Words{"Apfel", "Birne", "Ende", std::string(130, 'a')}));
  EXPECT_EQ(scan("#sub\\worte.txt", true), (Words{"Apfel", "Birne", "Ende", std::string(130, 'a')}));
  // A name that may be followed but has no file gives no words at all; it does not fall back to
  // "fehlt" and "txt" as ordinary text.
  EXPECT_TRUE(scan("#fehlt.txt").empty());
  // Names that would leave the folder are ordinary text.
  EXPECT_EQ(scan("#../x/geheim"), (Words{"geheim", "x"}));
  // An absolute name is not followed, so the text gives the same words with and without "#", those
  // of the path and not of the file.
  EXPECT_EQ(scan("#" + outside.File("geheim.txt")), scan(outside.File("geheim.txt")));
  EXPECT_EQ(scan("#link.txt"), (Words{"link", "txt"}));
  EXPECT_EQ(scan("kein #Verweis"), (Words{"Verweis", "kein"}));
}

}  // namespace

namespace {

// Builds a compiled list: one length byte, which does not count itself, then the entries with
// separators between them. Two column entries of 4 bytes give 4 + 1 + 4 = 9. The body must stay
// below 256 bytes to fit the length byte.
std::string FieldList(const std::vector<std::string>& entries, char separator = ',') {
  std::string body;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) body += separator;
    body += entries[i];
  }
  return std::string(1, static_cast<char>(body.size())) + body;
}

// A column entry is four bytes: kind, slot, then the column number with its low byte first, so
// column 2 is stored as 2, 0.
std::string Column(int slot, int column) {
  return {static_cast<char>(kFieldEntryColumn), static_cast<char>(slot), static_cast<char>(column & 0xFF),
          static_cast<char>(column >> 8)};
}

TEST(FulltextScanner, FieldListsNameTheColumnsOfARecord) {
  TableTestDatabase db;
  ASSERT_EQ(db.CreateTable("Texte", {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 30}, {"Notiz", kTypeMemo}}),
            0);
  auto table = db.OpenTable("Texte");
  ASSERT_TRUE(table);
  ASSERT_EQ(AppendNamed(*table, "Haus Boot", "Zeile eins\r\nZeile zwei"), 1);
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  ASSERT_EQ(table->ReadRecord(1, record.data()), 0);
  auto scan = [&](const std::string& list, TWordTree& tree) {
    // A new scanner for each list, with neither a table lookup nor a member path follower, so the
    // failures below come from the list alone.
    TFullTextScanner scanner;
    return scanner.ScanRecord(*table, 3, 1, record.data(), tree, list);
  };
  TWordTree tree;
  EXPECT_EQ(scan(FieldList({Column(3, 2), Column(3, 3)}), tree), 0);
  Words words;
  tree.ForEach([&](TWordEntry& e) {
    words.push_back(hvWideToUtf8(e.word));
    // The id comes from the record-id column of the table, not from the call. at(0) throws if a
    // word has no record.
    EXPECT_EQ(e.records.at(0).recordId, 1);
  });
  EXPECT_EQ(words, (Words{"Boot", "eins", "Haus", "Zeile", "zwei"}));
  TWordTree other;
  EXPECT_EQ(scan(FieldList({Column(3, 2), Column(3, 3)}, ';'), other), -1);
  EXPECT_EQ(scan(FieldList({std::string(1, static_cast<char>(kFieldEntryMemberPath)) + "xyz"}), other), -1);
  // Without a lookup function a column of another slot answers 0; the last case shows that a
  // lookup which finds no record answers -1.
  EXPECT_EQ(scan(FieldList({Column(4, 2)}), other), 0);
  TFullTextScanner scanner;
  TVlnRelation* linked = table.get();
  EXPECT_EQ(scanner.ScanRecord(*table, 3, 1, record.data(), other, FieldList({Column(4, 2)}),
                               [&](int slot, TVlnRelation*& relation) -> const uint8_t* {
                                 relation = slot == 4 ? linked : nullptr;
                                 return slot == 4 ? record.data() : nullptr;
                               }),
            0);
  EXPECT_EQ(scanner.ScanRecord(*table, 3, 1, record.data(), other, FieldList({Column(5, 2)}),
                               [](int, TVlnRelation*& relation) -> const uint8_t* {
                                 relation = nullptr;
                                 return nullptr;
                               }),
            -1);
}

}  // namespace
