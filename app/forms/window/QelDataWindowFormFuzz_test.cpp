// The form-file fuzz target's corpus (fuzz/corpus/fuzz_form_file) through
// its window check: every form that loads builds its controls in a data
// window, opens, and saves a form that loads and builds again.
#include <gtest/gtest.h>

#include <QDialog>

#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/forms/window/testsupport/FormControlsFuzz.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

TEST_F(DataWindowTest, FormFileCorpusBuildsOpensAndSavesItsControls) {
  ScopedMessageAnswers answers;
  ScopedDialogAnswerer dialogs([](QDialog& dialog) { dialog.reject(); });
  auto newWindow = [this] {
    auto window = NewWindow();
    window->OnGetTable = [this](TQelDataWindow&, const std::string& name) -> VlnDataSet::TVlnTable* {
      return VlnUpperTableBaseName(name) == "KUNDEN" ? NewTable().release() : nullptr;
    };
    return window;
  };
  int loaded = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_form_file")) {
    SCOPED_TRACE(input.name);
    const model_files_fuzzing::Outcome outcome = model_files_fuzzing::FormFile(input.Text(), [&](const TQelMask& mask) {
      return form_controls_fuzz::BuildsControls(mask, newWindow, temp.Path().string());
    });
    EXPECT_NE(outcome, model_files_fuzzing::Outcome::Broken);
    if (outcome == model_files_fuzzing::Outcome::Loaded) ++loaded;
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
