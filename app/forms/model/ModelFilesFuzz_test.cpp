// The corpora of the project, form and window configuration fuzz targets,
// replayed in every build.
#include <gtest/gtest.h>

#include "app/forms/model/testsupport/ModelFilesFuzzing.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

using model_files_fuzzing::Outcome;

// One loader with its corpus name. minLoaded is the least number of inputs that must load; without
// it an empty corpus, or a loader refusing everything, would pass.
struct Target {
  const char* name;
  Outcome (*run)(std::string_view);
  int minLoaded;
};

TEST(ModelFilesFuzzCorpus, EveryInputLoadsAndWritesBackOrIsRefused) {
  const Target targets[] = {
      {"fuzz_project_file", model_files_fuzzing::ProjectFile, 5},
      {"fuzz_form_file", model_files_fuzzing::FormFile, 12},
      {"fuzz_window_configuration", model_files_fuzzing::WindowConfigurationFile, 5},
  };
  for (const Target& t : targets) {
    int loaded = 0;
    for (const FuzzInput& input : ReadFuzzCorpus(t.name)) {
      // Names the corpus and input in a failure message, since the loop runs many inputs through
      // the same check.
      SCOPED_TRACE(std::string(t.name) + "/" + input.name);
      const Outcome outcome = t.run(input.Text());
      // A refusal is a valid outcome for an input.
      EXPECT_NE(outcome, Outcome::Broken);
      if (outcome == Outcome::Loaded) ++loaded;
    }
    EXPECT_GE(loaded, t.minLoaded) << t.name;
  }
}

TEST(ModelFilesFuzzCorpus, DamagedInputsAreRefused) {
  EXPECT_EQ(model_files_fuzzing::ProjectFile("WVLNPJ\x14"), Outcome::Refused);
  EXPECT_EQ(model_files_fuzzing::FormFile("WVLNMS\x3b\x00\xff\x7f"), Outcome::Refused);
  // The length is given because the literal holds zero bytes, where a plain string would end: 6
  // letters and 7 bytes make 13.
  EXPECT_EQ(model_files_fuzzing::WindowConfigurationFile(std::string_view("WVLNCF\x13\x00\x00\xff\xff\xff\x7f", 13)),
            Outcome::Refused);
}

}  // namespace
