// Relation lines compiled in a real session: the virtual relations they
// open, the links and tables they give the session's link model, the lines
// after them compiling against both, each list replacing the one before,
// and the faulty lists with their errors.
#include <gtest/gtest.h>

#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "language/compiler/VlnCompiler.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/LanguageSession.h"

namespace {

// Each test compiles its lines against two open tables in a real session and then asks that
// session, not the compiler, what the relation line left behind.
class CompilerRelationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    customers = db.MakeTable("Kunde", {{"Id", kTypeRecordId}, {"Name", kTypeString, 20}});
    orders = db.MakeTable("Auftrag", {{"Nr", kTypeRecordId}, {"Kunde", kTypeLongInt}, {"Betrag", kTypeFloat}});
    ASSERT_GT(customers, 0);
    ASSERT_GT(orders, 0);
  }
  // Gives 0 or the positive error number. The compiler is cleared before each text, while virtual
  // relations and links belong to the session and stay until the next relation line replaces them.
  int Compile(const std::string& text) {
    compiler.Clear();
    compiler.SetModuleMode(true);
    return compiler.CompileText(text, true, "rel.mod");
  }
  TVlnAdlModel& Model() { return *db.session->LinkModel(); }
  // False both for an unknown name and for an ordinary table; the slot is tested first because an
  // unknown name has no relation to look at.
  bool IsVirtual(const std::string& name) {
    const int slot = db.session->FindTable(name);
    return slot > 0 && dynamic_cast<TVlnVirtualRelation*>(db.session->GetRelation(slot)) != nullptr;
  }

  // The print output and the compiler are built from the session's services, so db must stay
  // declared before them: members are constructed in this order and destroyed in reverse.
  LanguageSession db{false};
  TRecordingPrintOut printOut{1, &VlnVariablesOf(*db.session->Services())};
  TVlnCompiler compiler{*db.session->Services(), printOut};
  int customers = 0;
  int orders = 0;
};

TEST_F(CompilerRelationsTest, LaterLinesCompileAgainstTheVirtualRelations) {
  // Has to come first, since the relation line below leaves Kaeufer open in the session.
  EXPECT_NE(Compile("let n := Kaeufer.Name"), 0) << "unknown before the relation line";
  ASSERT_EQ(Compile("relation Kaeufer = Kunde, Auftrag\nlet n := Kaeufer.Name"), 0)
      << hvWideToAnsi(compiler.FirstError().Argument);
  EXPECT_TRUE(IsVirtual("Kaeufer"));
  EXPECT_FALSE(IsVirtual("Kunde"));
  TVlnTableSet expected{};
  // Kunde is missing from the expected set because it appears only as the source of Kaeufer;
  // Auftrag stands alone as an item.
  VlnSetInclude(expected, orders);
  EXPECT_EQ(Model().RequestedTables(), expected) << "only plain names are linked tables";
}

TEST_F(CompilerRelationsTest, LinkConditionsBecomeUserLinks) {
  // The first item contains an equals sign but starts with "$", which makes it a link condition
  // and not a virtual relation.
  ASSERT_EQ(Compile("relation $Auftrag[Kunde]=$Kunde[Id], Kunde, Auftrag"), 0)
      << hvWideToAnsi(compiler.FirstError().Argument);
  EXPECT_EQ(Model().GetUserLinkCount(), 1);
  // Links are numbered from 1, and the user link is looked for at the end of the list.
  const TVlnLinkRecord* link = Model().Link(Model().GetLinkCount());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->leftTable, orders);
  EXPECT_EQ(link->rightTable, customers);
}

TEST_F(CompilerRelationsTest, EachListReplacesTheOneBefore) {
  // The second line must undo both effects of the first within one compile: the relation Erst and
  // the link condition.
  ASSERT_EQ(Compile("relation Erst = Kunde, $Auftrag[Kunde]=$Kunde[Id]\nrelation Zweit = Kunde\nlet n := Zweit.Name"), 0)
      << hvWideToAnsi(compiler.FirstError().Argument);
  EXPECT_FALSE(IsVirtual("Erst"));
  EXPECT_LT(db.session->FindTable("Erst"), 1) << "closed";
  EXPECT_TRUE(IsVirtual("Zweit"));
  EXPECT_EQ(Model().GetUserLinkCount(), 0);
  EXPECT_NE(Compile("relation Kunde\nlet n := Erst.Name"), 0) << "gone for the lines after";
}

// Columns count from 1, so the first item after "relation " is at column 10. The column is that of
// the item even when the argument is only part of it: in "relation Kunde, V = Nirgends" the error
// names Nirgends but points at V in column 17. A trailing comma leaves an empty item just behind
// it, at column 16.
TEST_F(CompilerRelationsTest, FaultyListsGiveTheirErrorAtTheItem) {
  const struct {
    const char* source;
    // 0 marks the row whose number is left to the link model; its null argument is then not read.
    int number;
    const char* argument;
    int32_t column;
  } cases[] = {
      {"relation Nirgends", 88, "Nirgends", 10},
      {"relation Kunde, V = Nirgends", 88, "Nirgends", 17},
      {"relation Kunde,,Auftrag", 41, "", 16},
      {"relation Kunde,", 41, "", 16},
      {"relation 1 + 2", 41, "1 + 2", 10},
      {"relation V = (Kunde)", 41, "V = (Kunde)", 10},
      {"relation Kunde, $Auftrag[Nope]=$Kunde[Id]", 0, nullptr, 17},
      {"  relation   Kunde ,  Nirgends", 88, "Nirgends", 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const int status = Compile(c.source);
    if (c.number == 0) {
      EXPECT_GT(status, 0) << "the link model's own error";
    } else {
      EXPECT_EQ(status, c.number);
      EXPECT_EQ(hvWideToAnsi(compiler.FirstError().Argument), c.argument);
    }
    EXPECT_EQ(compiler.FirstError().Line, 1);
    EXPECT_EQ(compiler.FirstError().Column, c.column);
  }
}

}  // namespace
