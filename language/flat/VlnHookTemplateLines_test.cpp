// The print output of a session's programs lays template lines out: the
// interpreter hands their code to the output's template line, whose items
// the session's solver reads, and runs a line again while a rest of it
// goes on on the next page.  Hooks: characters 30 x 50, a sheet of 20
// characters and 6 lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/code/VlnExpressionCode.h"
#include "language/flat/VlnFlatHooks.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/print/testsupport/RecordingPrintHooks.h"
#include "language/statements/VlnStatementCode.h"
#include "language/testsupport/LanguageDatabase.h"

namespace {

std::string Num(int32_t n) {
  TVlnCode code;
  VlnEmitIntegerConstant(code, n);
  return code;
}

class HookTemplateLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    customers = db.MakeTable("Kunden", {{"Nr", kTypeRecordId}, {"Name", kTypeString, 40}});
    TVlnAccessor& a = db.Accessor(customers);
    ASSERT_EQ(a.Append(), 0);
    ASSERT_GE(a.SetFieldAsWideString(2, u"aa bb cc dd", false), 0);
    ASSERT_GE(a.Post(), 0);
    ASSERT_EQ(a.GoToRecord(1), 0);
    db.session->DbContext()->SetCurrentTable(customers);
    db.Solver().ExecutionEnabled = 1;
  }
  TVlnCode Code(const std::u16string& text) {
    TVlnCode code;
    TVlnTableSet used;
    EXPECT_EQ(db.session->Services()->Coder()->CompileText(0, customers, text, code, used), 0);
    return code;
  }
  // A program that prints the template line and ends it.
  static TVlnCode Program(const std::string& bytes) {
    TVlnStatementCode code;
    EXPECT_EQ(code.EmitWithString(sopText, bytes), 0);
    EXPECT_EQ(code.EmitOpcode(sopPrintTemplate), 0);
    EXPECT_EQ(code.EmitOpcode(sopLineEnd), 0);
    EXPECT_EQ(code.EmitOpcode(sopEnd), 0);
    return code.Code();
  }

  RecordingPrintHooksScope hooks;
  LanguageDatabase db{false};
  int customers = 0;
};

// A field of four cells over as many lines as it needs, returning to its
// first line (P), near the page's end: the lines that fit print, the rest
// waits in its slot, and the whole line is run again on the next page (its
// line breaks too), where the other items print empty.
TEST_F(HookTemplateLinesTest, ARestGoesOnOnTheNextPage) {
  TVlnHookPrintOut printOut(static_cast<uint16_t>(db.number), nullptr);
  TVlnInterpreter interpreter(*db.session->Services(), &printOut);
  const TVlnCode literal = Code(u"'x'");
  const std::string line = "////" + literal + Code(u"Name") + ":" + Num(4) + Num(0) + Num(-1) + Num(0);
  ASSERT_EQ(interpreter.Run(Program(line)), 0) << hvWideToUtf8(interpreter.LastErrorArgument());
  EXPECT_EQ(printOut.Close(), 0);
  EXPECT_EQ(hooks.Drawn(), (std::vector<std::string>{"page", "text 0,200 x", "text 30,200 aa", "text 30,250 bb", "page",
                                                     "text 0,200 cc", "text 0,250 dd"}));
  EXPECT_FALSE(printOut.HasOverflowText());
}

// A status of a template line is the run's error, with the byte it
// stopped at as its argument.
TEST_F(HookTemplateLinesTest, AStatusOfTheLineIsTheRunsErrorWithItsByte) {
  TVlnHookPrintOut printOut(static_cast<uint16_t>(db.number), nullptr);
  TVlnInterpreter interpreter(*db.session->Services(), &printOut);
  db.Solver().ErrorText = u"ein alter Fehler";
  const TVlnCode name = Code(u"Name");
  EXPECT_EQ(interpreter.Run(Program(name + "/" + std::string(1, static_cast<char>(205)))), -kVlnTemplateBadCode);
  EXPECT_EQ(interpreter.LastErrorArgument(), hvAnsiToWide(std::to_string(name.size() + 2)));
  EXPECT_EQ(printOut.Close(), 0);
  EXPECT_EQ(hooks.Drawn(), (std::vector<std::string>{"page", "text 0,0 aa bb cc dd"}));
}

}  // namespace
