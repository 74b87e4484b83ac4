// The form-file fuzz corpus and the menu fixtures through the menu
// designer's rules: saved twice, the definitions stay as the first save
// left them, and the reader takes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "app/designers/model/menu/testsupport/MenuDesignFuzz.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/TempDir.h"

TEST(MenuDesignFuzz, FormCorpusAndFixturesSaveTwiceAlike) {
  size_t forms = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_form_file")) {
    EXPECT_TRUE(menu_design_fuzz::FormDefinitions(input.Text())) << input.name;
    ++forms;
  }
  EXPECT_GT(forms, 0u);
  namespace fs = std::filesystem;
  for (const char* folder : {"app/forms/model/testdata", "app/designers/model/menu/testdata"})
    for (const auto& entry : fs::directory_iterator(SourceRoot() / folder))
      if (entry.path().extension() == ".frm") {
        EXPECT_TRUE(menu_design_fuzz::FormDefinitions(ReadTestFile(entry.path().string()))) << entry.path();
      }
}

// A standard button's picture taken into a definition reads back.
TEST(MenuDesignFuzz, StandardPictureTakenIntoADefinition) {
  TQelMask mask;
  mask.ToolbarFilter.Absent = false;
  mask.ToolbarFilter.Tools = {{1003, "", ""}, {4242, "", ""}, {0, "", "Trenner"}};
  EXPECT_TRUE(menu_design_fuzz::SavedTwiceAlike(mask));
}

// The fixtures with bytes of their definitions (the form's tail) changed at
// random: whatever loads saves twice alike (VLN_MENU_FUZZ_ROUNDS, 300 by
// default).
TEST(MenuDesignFuzz, ChangedDefinitionBytes) {
  std::mt19937 random(85);
  const int rounds = EnvironmentCount("VLN_MENU_FUZZ_ROUNDS", 300);
  const std::string folder = (SourceRoot() / "app/designers/model/menu/testdata").string();
  std::vector<std::string> forms;
  for (const char* name : {"menus_own.frm", "menus_kept_ids.frm", "menus_caption_changed.frm"})
    forms.push_back(ReadTestFile(folder + "/" + name));
  for (int round = 0; round < rounds; ++round) {
    std::string bytes = forms[static_cast<size_t>(round) % forms.size()];
    // The definitions begin at byte 173 (a form without pages).
    for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
      bytes[173 + random() % (bytes.size() - 173)] = static_cast<char>(random() % 4 == 0 ? 0xFF : random());
    ASSERT_TRUE(menu_design_fuzz::FormDefinitions(bytes)) << round;
  }
}
