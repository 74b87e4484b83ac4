// The declarations a loaded program runs before anything else: taken from
// the compiled code in the order of the main code, one per declared
// variable, without assignments to names declared before, procedure bodies
// or any other statement; inside blocks and after "exit" as well, since
// the walk decides no condition.
#include "language/compiler/VlnDeclarationCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/compiler/testsupport/CompilerTestSession.h"
#include "language/store/VlnVariables.h"

namespace {

// Each instruction of the code as "opcode" or "assign <name>".
std::vector<std::string> Instructions(const TVlnCode& code, VlnVariables::TVlnVariables& store) {
  std::vector<std::string> seen;
  int32_t position = 1;
  while (position <= static_cast<int32_t>(code.size())) {
    TVlnStatementInstruction instruction;
    if (VlnReadStatementInstruction(code, position, instruction) < 0) {
      seen.push_back("unreadable");
      break;
    }
    if (instruction.Opcode == sopAssign) {
      const TVlnVariable* variable = store.Variable(instruction.Number);
      seen.push_back("assign " + (variable ? variable->Name() : std::string("?")));
    } else {
      seen.push_back(VlnStatementOpcodeName(instruction.Opcode));
    }
  }
  return seen;
}

TEST(DeclarationCodeTest, OnlyDeclarationsWithTheirValuesInTheOrderOfTheMainCode) {
  CompilerTestSession s;
  s.compiler->LineMarkers = true;
  ASSERT_EQ(s.Compile("dim vorher: Integer\n"
                      "var Erste: Integer := 1\n"
                      "let vorher := 2\n"
                      "procedure P(): Integer\n"
                      "  let innen := 3\n"
                      "  var auch: Integer := 4\n"
                      "  return innen + auch\n"
                      "endproc\n"
                      "let Zweite := Erste + 1\n"
                      "Erste := 5\n"
                      "let Zweite := 6\n"
                      "if Erste > 1\n"
                      "  var Dritte: Integer := P()\n"
                      "end\n"
                      "exit\n"
                      "let Vierte := 7\n",
                      true),
            0);
  VlnVariables::TVlnVariables& store = s.db.Store();
  const std::vector<std::string> expected = {
      "sopLine", "sopEvaluate", "assign Erste", "sopLine", "sopEvaluate", "assign Zweite",
      "sopLine", "sopEvaluate", "assign Dritte", "sopLine", "sopEvaluate", "assign Vierte", "sopEnd"};
  EXPECT_EQ(Instructions(VlnDeclarationCode(s.compiler->Code().Code(), store), store), expected);
}

// The walk ends at the main code's end and never goes backwards: a
// program without declarations gives only the end, and code that cannot
// be read ends the walk with what was taken.
TEST(DeclarationCodeTest, EndsAtTheEndAndAtDamage) {
  CompilerTestSession s;
  ASSERT_EQ(s.Compile("dim nurDim: Integer\nnurDim := 1\n", true), 0);
  VlnVariables::TVlnVariables& store = s.db.Store();
  EXPECT_EQ(Instructions(VlnDeclarationCode(s.compiler->Code().Code(), store), store),
            (std::vector<std::string>{"sopEnd"}));

  ASSERT_EQ(s.Compile("var Neu: Integer := 1\n", true), 0);
  // The declaration's expression cut inside its length.
  const TVlnCode damaged = s.compiler->Code().Code().substr(0, 4);
  EXPECT_EQ(VlnDeclarationCode(damaged, store), std::string(1, static_cast<char>(sopEnd)));
}

}  // namespace
