// The captions of selection elements: lines as a string list takes them,
// carried whole through the comma text, also inside a form file that the
// fuzz target loads.
#include "app/forms/model/QelSelectionCaptions.h"

#include <gtest/gtest.h>

#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/testsupport/ModelFilesFuzzing.h"

namespace {

using Texts = std::vector<std::string>;

TEST(SelectionCaptions, LinesComeBackWhole) {
  const std::pair<std::string, Texts> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"x\r\n\r\nz", {"x", "", "z"}},
      {"eins, zwei\r\n\"drei\"\r\n  vier ", {"eins, zwei", "\"drei\"", "  vier "}},
      {"\t,\"\"\r\n x", {"\t,\"\"", " x"}},
      {"\"\r\n,\r\n\"\"\"", {"\"", ",", "\"\"\""}},
  };
  for (const auto& [text, lines] : cases) {
    EXPECT_EQ(QelTextLines(text), lines) << text;
    EXPECT_EQ(QelSelectionCaptions(text), lines) << text;
  }
}

TEST(SelectionCaptions, FormFileTargetChecksThem) {
  TQelMask mask;
  auto page = QelCreateMaskPage(0);
  auto selection = std::make_unique<TQelSelectionField>();
  selection->Subtype = 4;
  selection->Values = {"a", "b", "c"};
  selection->ValueList = "\"x\", y\r\n z \r\n";
  page->AddElement(std::move(selection));
  mask.AddPage(std::move(page));
  EXPECT_EQ(model_files_fuzzing::FormFile(TQelFormFile::ToBytes(mask)), model_files_fuzzing::Outcome::Loaded);
}

}  // namespace
