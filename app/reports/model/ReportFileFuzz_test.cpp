// The corpus of the report file's fuzz target, replayed in every build.
#include <gtest/gtest.h>

#include "app/reports/model/testsupport/ReportFileFuzzing.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

using report_file_fuzzing::Outcome;

// Either outcome, loaded or refused, is acceptable for a single input; Broken is the failure.
TEST(ReportFileFuzzCorpus, EveryInputLoadsAndWritesBackOrIsRefused) {
  int loaded = 0, refused = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_report_file")) {
    SCOPED_TRACE(input.name);
    const Outcome outcome = report_file_fuzzing::ReportFile(input.Text());
    EXPECT_NE(outcome, Outcome::Broken);
    if (outcome == Outcome::Loaded) ++loaded;
    if (outcome == Outcome::Refused) ++refused;
  }
  // Minimum counts, so that a missing corpus or a reader that refuses everything cannot pass
  // unnoticed.
  EXPECT_GE(loaded, 12);
  EXPECT_GE(refused, 4);
}

TEST(ReportFileFuzzCorpus, TheFormFixturesEveryElementReportLoads) {
  int seen = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_report_file")) {
    if (input.name != "v43_every_element.ber") continue;
    ++seen;
    EXPECT_EQ(report_file_fuzzing::ReportFile(input.Text()), Outcome::Loaded);
  }
  // Without this count, a renamed or missing fixture would skip the loop body and the test would
  // still pass.
  EXPECT_EQ(seen, 1);
}

}  // namespace
