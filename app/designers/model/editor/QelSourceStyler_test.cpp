/*
 * Checks the highlighter in three ways: its word sets against the keyword and print setting
 * tables, its spans against hand-written lines, and its comment state against the compiler's
 * corpus file. The corpus test feeds each line the CommentOpen of the line before, as an editor
 * would, and starts over at each source header. It needs that file on disk; the other two tests
 * need no files.
 */
#include "app/designers/model/editor/QelSourceStyler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/designers/model/editor/QelSourceFile.h"
#include "foundation/hvCodePage.h"
#include "language/print/VlnPrintSettings.h"
#include "language/statements/VlnStatementKeywords.h"

namespace {

using K = TQelStyleKind;

std::u16string W(const char* utf8) { return hvUtf8ToWide(utf8); }

// Upper case by hand, independent of the styler's folding.
std::u16string Upper(std::u16string s) {
  for (char16_t& c : s)
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<char16_t>(c - 0x20);
  return s;
}

TEST(QelSourceStylerTest, KeywordsAreTheStatementTableInAnyCase) {
  std::unordered_set<std::u16string> table;
  // The names go in unfolded, so comparing them with the styler's folded set also demands that the
  // table holds them in lower case.
  for (int n = 1; n <= kVlnStatementKeywordCount; ++n) table.insert(hvAnsiToWide(VlnStatementKeywordAt(n).Name));
  TQelSourceStyler module(TQelSourceStyler::Module);
  EXPECT_EQ(module.Keywords(), table);
  EXPECT_TRUE(table.count(W("primärtabelle")));
  for (const std::u16string& word : table) {
    EXPECT_TRUE(module.IsKeyword(Upper(word))) << hvWideToUtf8(word);
    std::u16string mixed = word;
    mixed[0] = Upper(mixed.substr(0, 1))[0];
    // Every keyword, alone on a line, is one keyword span, whatever its case.
    EXPECT_EQ(module.StyleLine(mixed, false).Spans,
              (std::vector<TQelStyleSpan>{{0, static_cast<int32_t>(word.size()), K::Keyword}}))
        << hvWideToUtf8(word);
  }
  // PA is a print setting, so the module styler must not know it, while the job styler below must.
  EXPECT_FALSE(module.IsKeyword(u"PA"));

  TQelSourceStyler job(TQelSourceStyler::Job);
  std::unordered_set<std::u16string> jobWords = table;
  std::u16string codes(VlnPrintSettingCodes);
  for (size_t at = 0; at < codes.size(); at += 3) {
    // Stricter than the styler's own loop: the last code needs its "|" as well.
    ASSERT_EQ(codes[at + 2], u'|');
    jobWords.insert(std::u16string{static_cast<char16_t>(codes[at] + 0x20), static_cast<char16_t>(codes[at + 1] + 0x20)});
  }
  EXPECT_EQ(job.Keywords(), jobWords);
  // The sum holds only if the 34 codes differ from each other and from the statement keywords,
  // because a set swallows duplicates.
  EXPECT_EQ(job.Keywords().size(), table.size() + 34);
  EXPECT_TRUE(job.IsKeyword(u"PA") && job.IsKeyword(u"sv") && job.IsKeyword(u"Hl"));
}

// Spans are {start, length, kind} in UTF-16 units, counted after the conversion from UTF-8. In "x
// := 1 .. end" the comment starts at 7 and takes the remaining 6 of 13 units, so the "end" inside
// it gets no keyword span.
TEST(QelSourceStylerTest, LineCases) {
  TQelSourceStyler styler(TQelSourceStyler::Module);
  struct Case {
    const char* line;
    bool open;
    std::vector<TQelStyleSpan> spans;
    bool openAfter;
  } cases[] = {
      {"x := 1", false, {}, false},
      {"IF x > 1", false, {{0, 2, K::Keyword}}, false},
      {"endif iffy if2 2if", false, {}, false},  // whole words only
      {"x := 1 .. end", false, {{7, 6, K::Comment}}, false},
      {"..", false, {{0, 2, K::Comment}}, false},
      {"x := 1.5", false, {}, false},
      {"s := 'a..b' .. c", false, {{5, 6, K::String}, {12, 4, K::Comment}}, false},
      {"s := \"it's\"", false, {{5, 6, K::String}}, false},
      {"s := 'say \"hi\"' if", false, {{5, 10, K::String}, {16, 2, K::Keyword}}, false},
      {"s := 'open", false, {{5, 5, K::String}}, false},
      {"s := '{' if", false, {{5, 3, K::String}, {9, 2, K::Keyword}}, false},
      {"{ note } if", false, {{0, 8, K::Comment}, {9, 2, K::Keyword}}, false},
      {"x {'} y", false, {{2, 3, K::Comment}}, false},
      {"if { open", false, {{0, 2, K::Keyword}, {3, 6, K::Comment}}, true},
      {"still 'in' comment", true, {{0, 18, K::Comment}}, true},
      {"", true, {}, true},
      {"", false, {}, false},
      {"end } if", true, {{0, 5, K::Comment}, {6, 2, K::Keyword}}, false},
      {"} { again", true, {{0, 1, K::Comment}, {2, 7, K::Comment}}, true},
      {"x .. } y", true, {{0, 6, K::Comment}}, false},  // ".." inside "{ }" is text
      {"Größe := fuß", false, {{9, 3, K::Keyword}}, false},
      {"FUSS Primärdatei", false, {{0, 4, K::Keyword}, {5, 11, K::Keyword}}, false},
  };
  for (const Case& c : cases) {
    TQelStyledLine styled = styler.StyleLine(W(c.line), c.open);
    EXPECT_EQ(styled.Spans, c.spans) << c.line;
    EXPECT_EQ(styled.CommentOpen, c.openAfter) << c.line;
  }
}

// Every source of the compiler's corpus ends with no "{" comment open:
// the highlighter and the compiler read comments alike.
TEST(QelSourceStylerTest, CompilerCorpusEndsWithNoCommentOpen) {
  const char* root = std::getenv("VLN_SOURCE_DIR");
  // Without VLN_SOURCE_DIR the root is found from this source's own path, whose directory lies
  // four levels below it.
  std::filesystem::path base = root != nullptr ? std::filesystem::path(root)
                                              : std::filesystem::path(__FILE__).parent_path() / "../../../..";
  std::string path = (base / "language/compiler/testdata/compiler_corpus.txt").string();
  std::vector<std::u16string> lines = QelLoadSourceFile(path);
  ASSERT_GT(lines.size(), 50u);
  TQelSourceStyler module(TQelSourceStyler::Module), job(TQelSourceStyler::Job);
  int sources = 0;
  bool open = false;
  std::string name;
  const TQelSourceStyler* styler = &module;
  // Runs when the next header arrives and once more after the loop, since the last source has no
  // header behind it. Before the first header the name is empty and nothing is checked.
  auto finish = [&] {
    if (!name.empty()) {
      EXPECT_FALSE(open) << name;
    }
  };
  for (const std::u16string& line : lines) {
    // Lines starting with "#" are skipped only before the first header; inside a source they are
    // styled like the rest.
    if (line.rfind(u"#", 0) == 0 && name.empty()) continue;
    if (line.rfind(u"=== ", 0) == 0) {
      finish();
      name = hvWideToUtf8(line);
      styler = line.find(u" job") != std::u16string::npos ? &job : &module;
      // Without this reset, one source with an unclosed comment would make the following ones fail
      // too.
      open = false;
      ++sources;
      continue;
    }
    open = styler->StyleLine(line, open).CommentOpen;
  }
  finish();
  // If no header were recognised, the name would stay empty and no comment check would run; this
  // count catches that.
  EXPECT_GT(sources, 10);
}

}  // namespace
