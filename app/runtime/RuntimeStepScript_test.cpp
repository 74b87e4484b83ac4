// The step script's lines: each verb with its argument, the lines that are
// no steps, and the errors that name the line.
#include <gtest/gtest.h>

#include <string>

#include "app/runtime/RuntimeStepScript.h"
#include "app/ui/QelMessageBox.h"

namespace {

TEST(RuntimeStepScript, LinesGiveTheirStepOrNothingOrAnErrorNamingTheLine) {
  struct Case {
    const char* text;
    bool parsed;
    // Compared only for rows that parse; the others carry Open and an empty argument just to fill
    // the row.
    TRuntimeStepVerb verb;
    const char* argument;
    const char* error;
  };
  // In "type  Meier " the first space separates and the second belongs to the argument, which
  // gives " Meier ".
  const Case cases[] = {
      {"open &Tabelle|Kunden", true, TRuntimeStepVerb::Open, "&Tabelle|Kunden", ""},
      {"focus NameEdit\r\n", true, TRuntimeStepVerb::Focus, "NameEdit", ""},
      {"type  Meier ", true, TRuntimeStepVerb::Type, " Meier ", ""},
      {"  key Alt+O", true, TRuntimeStepVerb::Key, "Alt+O", ""},
      {"answer yes", true, TRuntimeStepVerb::Answer, "yes", ""},
      {"dump record", true, TRuntimeStepVerb::Dump, "record", ""},
      {"dump controls", true, TRuntimeStepVerb::Dump, "controls", ""},
      {"", false, TRuntimeStepVerb::Open, "", ""},
      {"   ", false, TRuntimeStepVerb::Open, "", ""},
      {"# a comment", false, TRuntimeStepVerb::Open, "", ""},
      {"type", false, TRuntimeStepVerb::Open, "", "line 7: \"type\" needs an argument"},
      {"press F4", false, TRuntimeStepVerb::Open, "", "line 7: unknown step \"press\""},
      {"Key F4", false, TRuntimeStepVerb::Open, "", "line 7: unknown step \"Key\""},
      {"answer maybe", false, TRuntimeStepVerb::Open, "", "line 7: unknown answer \"maybe\""},
      {"dump tree", false, TRuntimeStepVerb::Open, "", "line 7: unknown dump \"tree\""},
      {"open Kunden", false, TRuntimeStepVerb::Open, "", "line 7: \"open\" needs MENU|ITEM"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    TRuntimeStep step;
    // Starts non-empty, so the comparison below fails unless the parser clears the error, on
    // success and for blank lines too.
    std::string error = "stale";
    EXPECT_EQ(ParseRuntimeStep(k.text, 7, step, error), k.parsed);
    EXPECT_EQ(error, k.error);
    if (!k.parsed) continue;
    EXPECT_EQ(step.verb, k.verb);
    EXPECT_EQ(step.argument, k.argument);
    EXPECT_EQ(step.line, 7);
  }
}

// The parser keeps its own copy of the codes: they must be the box's.
TEST(RuntimeStepScript, AnswersAreTheMessageBoxCodes) {
  EXPECT_EQ(RuntimeStepAnswer("ok"), idOK);
  EXPECT_EQ(RuntimeStepAnswer("cancel"), idCancel);
  EXPECT_EQ(RuntimeStepAnswer("yes"), idYes);
  EXPECT_EQ(RuntimeStepAnswer("no"), idNo);
  // Names match by exact case: "Yes" finds no entry and gives 0, which the parser reports as an
  // unknown answer.
  EXPECT_EQ(RuntimeStepAnswer("Yes"), 0);
}

}  // namespace
