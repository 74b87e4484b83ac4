// The merged result column of each kind of column pair: the type it takes,
// its width and nullability, and the pairs that do not fit (error 44 with
// both type names).  The solver is the language's, as a session has it.
#include "engine/sql/plans/VlnSetOperationColumns.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"

namespace {

using ColumnMaker = std::function<std::unique_ptr<TVlnColumnDef>()>;

// Small makers build the operand columns, and a table pairs them with the type, width and
// nullability the merged column must have, or with the error text. One loop merges each pair with
// the session's solver and checks the outcome. Time precision and the relation column need checks
// of their own and have a separate test. Makers return functions, so a case holds a recipe and its
// columns are built when its turn comes.
ColumnMaker Text(int type, int characters, bool nullable = false) {
  return [=] {
    return std::unique_ptr<TVlnColumnDef>(std::make_unique<TVlnStringColumnDef>(
        "t", static_cast<int16_t>(type), nullable ? kFlagNullByte | kFlagNullDeclared : 0u, characters));
  };
}
ColumnMaker Plain(int type, bool nullable = false) {
  return [=] { return VlnCreateColumnDef(type, "p", nullable ? 0x20 | kFlagNullDeclared : 0u); };
}
ColumnMaker Time(int16_t precision) {
  return [=] { return std::unique_ptr<TVlnColumnDef>(std::make_unique<TVlnTimeColumnDef>("z", kTypeTime, 0, precision)); };
}
// The returned function holds its own copy of the list, which is why it can hand the column's
// constructor a pointer to it after this call has ended.
ColumnMaker Enum(std::vector<std::string> values) {
  return [=] {
    return std::unique_ptr<TVlnColumnDef>(std::make_unique<TVlnEnumColumnDef>("e", kTypeEnum, 0, &values));
  };
}

struct MergeCase {
  const char* what;
  ColumnMaker left, right;
  int type;        // of the merged column; -1: error 44
  int characters;  // text columns only
  bool nullable;
  const char* error = "";
};

class SetColumnMergeTest : public SqlDatabaseTest {};

TEST_F(SetColumnMergeTest, PairsMergeIntoColumnsBothFit) {
  // Several pairs fit only in the second order tried. A small integer does not take a record id,
  // but a record id takes a small integer, and a record id merges into an integer column. Likewise
  // the float takes the integer on its left, so the result is a float. Text keeps the larger
  // capacity, 40 for 20 and 40, whichever side it is on. Blob and text fit in neither order, and
  // the error names the left type first.
  const MergeCase cases[] = {
      {"wider text", Text(kTypeString, 20), Text(kTypeString, 40), kTypeString, 40, false},
      {"wider text on the left", Text(kTypeString, 40, true), Text(kTypeString, 20), kTypeString, 40, true},
      {"wide and narrow text", Text(kTypeWideString, 10), Text(kTypeString, 30), kTypeWideString, 30, false},
      {"character into text", Text(kTypeChar, 1), Text(kTypeString, 12), kTypeString, 12, false},
      {"integer and float", Plain(kTypeLongInt), Plain(kTypeFloat, true), kTypeFloat, 0, true},
      {"record id and integer", Plain(kTypeRecordId), Plain(kTypeLongInt), kTypeLongInt, 0, false},
      {"small integer and record id", Plain(kTypeSmallInt), Plain(kTypeRecordId), kTypeLongInt, 0, false},
      {"date and date", Plain(kTypeDate), Plain(kTypeDate, true), kTypeDate, 0, true},
      {"same enumeration", Enum({"Rot", "Blau"}), Enum({"Rot", "Blau"}), kTypeEnum, 0, false},
      {"text and integer", Text(kTypeString, 10), Plain(kTypeLongInt), -1, 0, false, "String<->LongInt"},
      {"date and integer", Plain(kTypeDate), Plain(kTypeLongInt), -1, 0, false, "Date<->LongInt"},
      {"other enumeration", Enum({"Rot"}), Enum({"Herz"}), -1, 0, false, "Enum<->Enum"},
      {"blob and text", Plain(kTypeBlob), Text(kTypeString, 10), -1, 0, false, "Blob<->String"},
      {"record id and date", Plain(kTypeRecordId), Plain(kTypeDate), -1, 0, false, "RecordId<->Date"},
  };
  // Without a solver no ordinary pair fits, and even two text columns would end in error 44.
  TVlnSolver* solver = session->Services()->Solver();
  ASSERT_NE(solver, nullptr);
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto left = c.left();
    const auto right = c.right();
    // For these cases a normal return is the failure, and there is no merged column for the checks
    // below.
    if (c.type < 0) {
      try {
        VlnMergeSetColumns(*left, *right, solver);
        ADD_FAILURE() << "merged";
      } catch (const EVlnEngine& e) {
        EXPECT_EQ(e.ErrorNumber(), 44);
        EXPECT_EQ(hvWideToUtf8(e.Description()), c.error);
      }
      continue;
    }
    const auto merged = VlnMergeSetColumns(*left, *right, solver);
    EXPECT_EQ(merged->ColumnType, c.type);
    EXPECT_EQ(merged->Name, left->Name) << "the left column names the result";
    // One nullable side is enough: in "integer and float" it is the right one, in "wider text on
    // the left" the left.
    EXPECT_EQ(merged->IsNullDeclared(), c.nullable);
    EXPECT_EQ(merged->Flags & kFlagCalculated, 0u);
    // 0 marks a column that is not text, whose capacity is not compared.
    if (c.characters) {
      EXPECT_EQ(VlnStringCapacity(merged->ColumnType, merged->Size, merged->Flags), c.characters);
    }
  }
}

TEST_F(SetColumnMergeTest, TimesKeepTheFinerPrecisionAndLinksFitAnything) {
  TVlnSolver* solver = session->Services()->Solver();
  const auto coarse = Time(2)(), fine = Time(4)();
  const auto merged = VlnMergeSetColumns(*coarse, *fine, solver);
  // The cast to a reference throws when the merged column is not a time column, so this line
  // checks the type as well as the larger of 2 and 4.
  EXPECT_EQ(dynamic_cast<TVlnTimeColumnDef&>(*merged).Precision, 4);
  const auto relation = std::make_unique<TVlnAdlColumnDef>("r", kTypeRelation, 0, "Kunde");
  const auto text = Text(kTypeString, 10)();
  const auto wide = VlnMergeSetColumns(*relation, *text, solver);
  EXPECT_EQ(wide->ColumnType, kTypeWideString);
  // The width is fixed for a relation column; the 10 characters of the text operand play no part
  // in it.
  EXPECT_EQ(VlnStringCapacity(wide->ColumnType, wide->Size, wide->Flags), 255);
}

}  // namespace
