// A real database for the SQL tests: the language and SQL started as a
// program starts them, a directory database in a temporary folder, level-5
// tables made from column lists, records appended from values (NULL
// included), and SQL or language conditions and expressions evaluated on
// a table's current record.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/sql/VlnSql.h"
#include "engine/sql/expressions/VlnSqlCalculation.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/VlnLanguage.h"
#include "engine/relations/testsupport/ListedSession.h"

// One column of a table that MakeTable creates. MakeTable hands every field on to AddField and
// narrows type to uint8_t on the way, so a type has to fit in 0 to 255.
struct SqlTestColumn {
  const char* name;
  int type;
  int32_t size = 0;
  // A test that gives its own flags replaces both of these defaults; it does not add to them.
  uint32_t flags = kFlagNullByte | kFlagNullDeclared;
  std::u16string expression = {};
  std::u16string definition = {};  // an enumeration's values, "," between them
};

// Fixture whose helpers work on a slot: MakeTable returns one, Append fills its table, and the
// condition and expression helpers bind to it. Parse errors pass through the helpers, so a test
// can expect them.
class SqlDatabaseTest : public ::testing::Test {
 protected:
  // SQL is started on top of the language, and the session after both. A fatal failure here skips
  // the test body, but GoogleTest still runs TearDown.
  void SetUp() override {
    VlnStartLanguage();
    VlnStartSql();
    number = StartListedSession(session);
    ASSERT_GT(number, 0);
    const std::string location = temp.File("db");
    std::filesystem::create_directories(location);
    session->SetDatabasePath(location);
    ASSERT_EQ(session->OpenDatabase(), 0);
  }
  // Undoes SetUp in reverse order. The folder in temp is a member, so it is still there while the
  // session ends.
  void TearDown() override {
    EndListedSession(number);
    VlnEndSql();
    VlnEndLanguage();
  }

  // Defines the table, creates its files and opens it, returning the slot. ASSERT macros need a
  // void function, so failures are recorded with EXPECT and the method goes on: a slot of 0 or
  // below can come back.
  int MakeTable(const std::string& name, const std::vector<SqlTestColumn>& columns,
                const std::vector<std::pair<std::string, std::u16string>>& checks = {}, int level = 5) {
    TVlnTable table(session->Services());
    // The path comes from the session for the same name that OpenTable is given below, so the
    // files created are the ones opened.
    table.FilePath = session->TablePath(name);
    table.SetFileLevel(level);
    // The order of the list is the order of the columns: Append puts its first value into column
    // 1.
    for (const SqlTestColumn& c : columns)
      EXPECT_GE(table.DataFile()->AddField(c.name, static_cast<uint8_t>(c.type), c.expression, c.definition, c.flags, c.size),
                0);
    for (const auto& [checkName, condition] : checks) table.DataFile()->AddConstraint(checkName, condition);
    EXPECT_EQ(table.CreateFiles(nullptr, nullptr), 0);
    const int slot = session->OpenTable(name, u"", 15, false, 0, false, false);
    EXPECT_GT(slot, 0) << session->Services()->GetErrorText();
    return slot;
  }
  TVlnRelation& Relation(int slot) { return *session->GetRelation(slot); }
  TVlnAccessor& Accessor(int slot) { return *session->GetAccessor(slot); }
  // The session's context is shared by all slots, so this call moves it. After Context(1) and then
  // Context(2), a reference kept from the first call also stands on table 2.
  TVlnDbContext& Context(int slot) {
    session->DbContext()->SetCurrentTable(slot);
    return *session->DbContext();
  }

  // The values for columns 1.. in order; the accessor's status.
  int16_t Append(int slot, const std::vector<TVlnVariant>& values) {
    TVlnAccessor& a = Accessor(slot);
    int16_t status = a.Append();
    if (status < 0) return status;
    for (size_t i = 0; i < values.size(); ++i) {
      // A value of type None leaves its column unset, while one from SqlNull stores NULL. With
      // values 7, None and NULL, columns 1 and 3 are set and column 2 is passed over.
      if (values[i].VType == ValueType::None) continue;
      status = a.SetFieldValue(static_cast<int>(i) + 1, values[i]);
      if (status < 0) {
        // Gives up the record begun above, so that a failed value leaves no half-filled append
        // behind. The caller gets the status of the failure, not that of Cancel.
        a.Cancel();
        return status;
      }
    }
    status = a.Post();
    if (status < 0) a.Cancel();
    return status;
  }

  // Parses the whole text as one condition and binds it to the slot's table. It is bound to the
  // shared context, so a later Context call for another slot changes the current table under it.
  std::unique_ptr<TVlnSearchCondition> PreparedCondition(int slot, const std::u16string& text, uint8_t options = 0,
                                                         TVlnSqlVariableList* variables = nullptr) {
    TSqlParser parser;
    parser.SourceText = text;
    auto condition = parser.ParseSearchCondition(session);
    // Without this, text left over after a complete condition would go unnoticed.
    parser.ExpectEndOfStatement();
    TVlnSqlBinding binding;
    binding.Context = &Context(slot);
    binding.Options = options;
    binding.Variables = variables;
    condition->Prepare(binding);
    return condition;
  }
  std::unique_ptr<TVlnExpression> PreparedExpression(int slot, const std::u16string& text,
                                                     TVlnSqlVariableList* variables = nullptr) {
    TSqlParser parser;
    parser.SourceText = text;
    // ParseExpression takes no session, so the parser is given it here; ParseSearchCondition
    // receives it as an argument.
    parser.Start(session);
    auto expression = parser.ParseExpression();
    parser.ExpectEndOfStatement();
    TVlnSqlBinding binding;
    binding.Context = &Context(slot);
    binding.Variables = variables;
    expression->Prepare(binding);
    return expression;
  }
  // A language expression's value on the slot's current record.
  TVlnVariant LanguageValue(int slot, const std::u16string& text) {
    // Compiled afresh on each call and evaluated against whichever record is current, so the test
    // positions the slot's table first.
    auto calculation = VlnCallCalculationFactory(kVlnLanguageKind, session->Services(), text);
    auto* context = dynamic_cast<TVlnContextCalculation*>(calculation.get());
    context->Compile(&Context(slot));
    TVlnVariant value;
    context->Evaluate(&Context(slot), value);
    return value;
  }
  bool LanguageHolds(int slot, const std::u16string& text) {
    auto condition = VlnCallConditionFactory(kVlnLanguageKind, session->Services(), text);
    auto* context = dynamic_cast<TVlnContextCondition*>(condition.get());
    context->Compile(&Context(slot));
    return context->Evaluate(&Context(slot));
  }
  // Reads record n into a buffer of its own and returns the column's text. A failed read gives a
  // marker text instead of a test failure, so a comparison with the expected value shows it.
  std::string Field(int slot, int32_t n, int column) {
    std::vector<uint8_t> record(static_cast<size_t>(Relation(slot).GetRecordSize()) + 1);
    if (Relation(slot).ReadRecord(n, record.data()) < 0) return "<unreadable>";
    std::string text;
    Relation(slot).GetFieldAsString(record.data(), column, text);
    return text;
  }

  TempDir temp;
  // Set by StartListedSession and ended through number; the fixture never deletes it.
  TVlnLocalSession* session = nullptr;
  int number = 0;
};

inline TVlnVariant SqlInt(int64_t n) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, n);
  return v;
}
inline TVlnVariant SqlNull() {
  TVlnVariant v;
  VlnVarSetNull(v);
  return v;
}
inline TVlnVariant SqlText(const std::u16string& s) {
  TVlnVariant v;
  VlnVarSetString(v, s, false);
  return v;
}
inline TVlnVariant SqlReal(double x) {
  TVlnVariant v;
  VlnVarSetFloat(v, false, ValueType::Float, x);
  return v;
}
