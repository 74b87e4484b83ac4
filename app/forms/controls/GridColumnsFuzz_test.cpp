// The grid-columns fuzz target's corpus, replayed in every build, and random
// damage to a good form with a grid (VLN_GRID_FUZZ_ROUNDS, 30 by default) in
// the same checks.  VLN_UPDATE_GRID_CORPUS=1 writes the seed forms into the
// corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/controls/testsupport/GridColumnsFuzz.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/SourceTree.h"

namespace {

using model_files_fuzzing::Outcome;

// Builds small forms holding one grid, serialises them and runs the bytes through the grid fuzz
// check. GridForm turns a column list into form file bytes, with -1 for subtype or entry help
// leaving the created element's own value. One test runs the intact seeds and then the stored
// corpus; the other damages the kEveryKind form at random. Intact seeds must end as Loaded, while
// corpus and damaged input may have any outcome but Broken.
struct Column {
  int16_t type;
  std::string field;
  int16_t subtype = -1;
  int16_t entryHelp = -1;
};

// A form whose one page holds a grid of the columns; `headers` header
// labels (-1: one per column) and `pages` sub-form pages.
std::string GridForm(const std::vector<Column>& columns, int headers = -1, int pages = 2) {
  TQelMask mask;
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 800;
  page->Height = 600;
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "Grid1";
  grid->Right = 400;
  grid->Bottom = 200;
  auto labels = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  // A negative count gives one label per column. An explicit count may disagree with the columns:
  // two columns with headers = 3 yield the captions "Spalte 0" to "Spalte 2" over two editors.
  const int labelCount = headers < 0 ? static_cast<int>(columns.size()) : headers;
  for (int i = 0; i < labelCount; ++i) {
    auto label = std::make_unique<TQelLabelElement>();
    label->Caption = "Spalte " + std::to_string(i);
    label->Right = 60;
    labels->AddElement(std::move(label));
  }
  for (const Column& column : columns) {
    std::unique_ptr<TQelMaskElement> editor = QelCreateMaskElement(column.type);
    // The column's text serves as the data field name or as the formula, depending on which class
    // the factory returned for the type.
    if (auto* field = dynamic_cast<TQelMaskField*>(editor.get())) field->DataField = column.field;
    if (auto* formula = dynamic_cast<TQelExpressionElement*>(editor.get())) {
      formula->Formula = column.field;
      formula->HasFormula = 1;
    }
    if (column.subtype >= 0) editor->Subtype = column.subtype;
    if (auto* input = dynamic_cast<TQelInputField*>(editor.get()); input != nullptr && column.entryHelp >= 0)
      input->EntryHelpKind = column.entryHelp;
    editor->Right = 60;
    editors->AddElement(std::move(editor));
  }
  // Labels are added before editors. With pages = 1 the editor page is still built, but is
  // destroyed on return.
  if (pages >= 1) grid->Mask->AddPage(std::move(labels));
  if (pages >= 2) grid->Mask->AddPage(std::move(editors));
  page->AddElement(std::move(grid));
  mask.AddPage(std::move(page));
  return TQelFormFile::ToBytes(mask);
}

const std::vector<Column> kEveryKind = {{qtInput, "A"},        {qtYesNo, "Aktiv", 0},        {qtYesNo, "Aktiv", 3},
                                        {qtDateTime, "Datum"}, {qtInput, "A", -1, ehLookup}, {qtMemo, "Notiz"},
                                        {qtPicture, "Bild"},   {qtExpression, "B*2"},        {qtInput, "X"},
                                        {qtInput, "Preis"}};

// The names double as corpus file names. Beyond every_kind, the forms cover the edges: no columns,
// more headers than editors, a header page alone, and formulas only, one of them empty.
std::vector<std::pair<std::string, std::string>> Seeds() {
  return {
      {"every_kind.frm", GridForm(kEveryKind)},
      {"empty_pages.frm", GridForm({})},
      {"three_against_two.frm", GridForm({{qtInput, "A"}, {qtInput, "B"}}, 3)},
      {"one_page.frm", GridForm({{qtInput, "A"}}, -1, 1)},
      {"formulas_only.frm", GridForm({{qtExpression, "B*2"}, {qtExpression, ""}})},
  };
}

TEST(GridColumnsFuzz, SeedsAndCorpusPass) {
  for (const auto& [name, bytes] : Seeds()) {
    EXPECT_EQ(grid_columns_fuzz::RunOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), Outcome::Loaded)
        << name;
    // Mere presence of the variable counts, so even a value of 0 writes. Writing precedes the
    // corpus read below, so new seeds are replayed in the same run.
    if (std::getenv("VLN_UPDATE_GRID_CORPUS") != nullptr) {
      std::ofstream out(SourcePath("fuzz/corpus/fuzz_grid_columns") / name, std::ios::binary);
      out << bytes;
    }
  }
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_grid_columns"))
    EXPECT_NE(grid_columns_fuzz::RunOne(input.bytes.data(), input.bytes.size()), Outcome::Broken) << input.name;
}

TEST(GridColumnsFuzz, RandomDamagePasses) {
  const std::string good = GridForm(kEveryKind);
  // The fixed seed makes each run repeat the same damage, so the round number printed on failure
  // is enough to reproduce it.
  std::mt19937 random(74);
  const int rounds = EnvironmentCount("VLN_GRID_FUZZ_ROUNDS", 30);
  for (int round = 0; round < rounds; ++round) {
    std::string bytes = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          bytes[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          // Removes 1 to 8 bytes; erase stops at the end of the string, so position 97 of 100
          // loses at most 3.
          bytes.erase(at, 1 + random() % 8);
          break;
        default:
          bytes.insert(at, 1, static_cast<char>(random() % 256));
          break;
      }
      // The next change takes a remainder by the size, which must not be zero.
      if (bytes.empty()) bytes = "x";
    }
    ASSERT_NE(grid_columns_fuzz::RunOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), Outcome::Broken)
        << round;
  }
}

}  // namespace
