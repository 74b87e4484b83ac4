// One fuzz input for the full-text code, shared by the fuzz target and the
// test that replays its corpus.  Byte 0 chooses what the rest is:
//   0: a search text (UTF-16 units, little-endian), parsed and evaluated
//      over a small set of keywords, and stepped;
//   1: 8-bit text scanned by both scanner paths in HTML mode and stripped
//      of HTML;
//   2: the bytes of a ".ift" file, opened (header read) or refused.
// Aborts when an answer breaks the rules; returns normally otherwise.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/relations/fulltext/VlnFulltextIndexFile.h"
#include "engine/relations/fulltext/VlnFulltextScanner.h"
#include "engine/relations/fulltext/VlnHtmlText.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvMemoryFileSystem.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace fulltext_fuzz {

class Keywords : public TVlnFulltextKeywords {
 public:
  std::vector<int32_t> MatchingKeywords(const std::u16string& word) override {
    std::vector<int32_t> ids;
    const char16_t* words[] = {u"Haus", u"Hof", u"Garten", u"Ärger"};
    for (int i = 0; i < 4; ++i)
      if (VlnLikeMatchW(words[i], word, false, u'?', u'*', 0)) ids.push_back(i + 1);
    return ids;
  }
  void ForEachRecord(int32_t id, const std::function<void(int32_t)>& visit) override {
    for (int32_t r = id; r <= 8; r += id) visit(r);
  }
};

inline void Check(bool ok) {
  if (!ok) std::abort();
}

inline void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    auto condition = TVlnFullTextSearchConditionParser::Parse(text);
    Check(!condition->Terms().empty());
    Keywords keywords;
    condition->SetIndex(&keywords);
    TVlnFulltextResult result("f", text, 8);
    condition->Evaluate(result);
    for (auto& term : condition->Terms()) {
      // An or-list steps the pairs of each of its words in turn; a word
      // gives at most every pair of the keywords above (8 + 4 + 2 + 2).
      const auto* orList = dynamic_cast<const TVlnFullTextOrList*>(term.get());
      const size_t words = orList ? orList->Atoms().size() : 1;
      term->Reset();
      size_t steps = 0;
      while (term->Next()) Check(++steps <= 16 * words && term->CurrentRecord() >= 1 && term->CurrentRecord() <= 8);
    }
  } else if (mode == 1) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TFullTextScanner scanner;
    scanner.SetFlags(kScanHtml);
    scanner.SetExtraWordChars(text.substr(0, 3));
    TWordTree tree;
    scanner.ScanText(tree, hvAnsiToWide(text), 1, 1);
    tree.ForEach([](TWordEntry& e) { Check(!e.word.empty() && e.word.size() <= 255); });
    scanner.SetWordSink([](const std::string& w) { Check(!w.empty() && w.size() <= 255); });
    scanner.ScanText8(text);
    Check(VlnStripHtml(text).size() <= text.size() + 2);
  } else {
    static ThvMemoryFileSystem fs;
    const char* name = "\\fuzz.ift";
    const int32_t h = fs.CreateFile(name);
    if (h <= 0) return;
    fs.WriteAt(h, data, 0, static_cast<int32_t>(size));
    fs.CloseFile(h);
    TVlnPageManager pages;
    TVlnFulltextIndexFile index("fuzz", std::make_unique<TVlnClientStorage>(pages, 1, &fs));
    index.SetFileName(name);
    try {
      index.OpenFile();
      Check(index.IsOpen() && index.DictionaryName().size() <= 4096);
      index.Close();
    } catch (const EVlnEngine&) {
      Check(!index.IsOpen());
    }
  }
}

}  // namespace fulltext_fuzz
