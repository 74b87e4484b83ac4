// The keyword buffer's own memory: a node names the text of the spelling
// that made it, and a buffer emptied after an index build gives back what
// the build gathered, so that a session does not keep a build's peak for the
// rest of its life.
#include "engine/relations/fulltext/VlnKeywordBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"

namespace {

// Words over records the way a build adds them: many words, each in many
// records.
void FillLikeABuild(TKeywordBuffer& buffer, int words, int records) {
  for (int r = 1; r <= records; ++r) {
    for (int w = 0; w < words; ++w) {
      const std::string word = "wort" + std::to_string((w * 7 + r) % words);
      if (buffer.IsWide()) {
        buffer.AddChange(std::u16string_view(hvAnsiToWide(word)), r, 1);
      } else {
        buffer.AddChange(std::string_view(word), r, 1);
      }
    }
  }
}

}  // namespace

TEST(FulltextKeywordBufferMemory, ANodeKeepsTheTextOfTheSpellingThatMadeIt) {
  for (bool wide : {false, true}) {
    TKeywordBuffer buffer(wide);
    const std::vector<std::string> spellings = {"Straße", "STRASSE", "strasse", "Wort", "WORT", "wort", "Ähre"};
    for (const std::string& utf8 : spellings) {
      const std::string ansi = hvWideToAnsi(hvUtf8ToWide(utf8));
      if (wide) {
        buffer.AddChange(std::u16string_view(hvUtf8ToWide(utf8)), 1, 1);
      } else {
        buffer.AddChange(std::string_view(ansi), 1, 1);
      }
    }
    std::vector<std::string> texts;
    buffer.ForEachNode([&](const TKeywordNode& node) {
      texts.push_back(wide ? hvWideToUtf8(std::u16string(buffer.WideText(node)))
                           : hvWideToUtf8(hvAnsiToWide(buffer.AnsiText(node))));
    });
    // Sharp s stays apart from "ss"; case is ignored; the first spelling
    // names the node.  (The order is the collation's, not asked here.)
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"STRASSE", "Straße", "Wort", "Ähre"})) << wide;
  }
}

TEST(FulltextKeywordBufferMemory, AnEmptiedBufferGivesBackWhatABuildGathered) {
  for (bool wide : {false, true}) {
    TKeywordBuffer buffer(wide);
    FillLikeABuild(buffer, 2000, 200);
    ASSERT_GE(buffer.ElementCapacity(), 400000u);
    buffer.Clear();
    EXPECT_LE(buffer.ElementCapacity(), 16000u) << wide;
    // Emptied, it works as new, its nodes named by the new spellings.
    FillLikeABuild(buffer, 3, 2);
    int nodes = 0;
    buffer.ForEachNode([&](const TKeywordNode& node) {
      ++nodes;
      const std::string text = wide ? hvWideToAnsi(std::u16string(buffer.WideText(node)))
                                    : std::string(buffer.AnsiText(node));
      EXPECT_EQ(text.rfind("wort", 0), 0u) << text;
    });
    EXPECT_EQ(nodes, 3) << wide;
    EXPECT_EQ(buffer.ElementCount(), 6u) << wide;
  }
}

TEST(FulltextKeywordBufferMemory, ReleasedElementsLeaveTheNodesAndTheirTexts) {
  TKeywordBuffer buffer;
  FillLikeABuild(buffer, 100, 100);
  buffer.ReleaseElements();
  EXPECT_EQ(buffer.ElementCapacity(), 0u);
  int nodes = 0;
  buffer.ForEachNode([&](const TKeywordNode& node) {
    ++nodes;
    EXPECT_EQ(node.first, -1);
    EXPECT_EQ(buffer.AnsiText(node).rfind("wort", 0), 0u);
  });
  EXPECT_EQ(nodes, 100);
  // A change after the release starts a chain again.
  buffer.AddChange(std::string_view("wort5"), 7, 2);
  EXPECT_EQ(buffer.ElementCount(), 1u);
}
