// A local session on a fresh database (a directory or a single file) with
// the language started as a program starts it: tables made from column
// lists, records appended through the accessor, and expression texts
// compiled by the session's coder and evaluated by its solver.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/session/VlnSolver.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/VlnLanguage.h"
#include "engine/relations/testsupport/ListedSession.h"

struct LanguageColumn {
  const char* name;
  int type;
  int32_t size = 0;
  uint32_t flags = 0;
  std::u16string expression = {};
  // The linked table of a link or relation column.
  const char16_t* spec = u"";
};

class LanguageDatabase {
 public:
  explicit LanguageDatabase(bool singleFile) {
    Start();
    location = temp.File("db");
    if (singleFile) {
      EXPECT_EQ(session->CreateDatabase(1, hvAnsiToWide(location), u"", 1, false), 0);
      location += ".vlnd";
    } else {
      std::filesystem::create_directories(location);
    }
    session->SetDatabasePath(location);
    EXPECT_EQ(session->OpenDatabase(), 0);
  }
  // A second session (another process's) on a database that exists.
  explicit LanguageDatabase(const std::string& existing) : location(existing) {
    Start();
    session->SetDatabasePath(location);
    EXPECT_EQ(session->OpenDatabase(), 0);
  }
  ~LanguageDatabase() {
    EndListedSession(number);
    VlnEndLanguage();
  }
  LanguageDatabase(const LanguageDatabase&) = delete;
  LanguageDatabase& operator=(const LanguageDatabase&) = delete;

  // Creates and opens the table (level 5, with its check rules); its slot
  // (0 when it is only created).
  int MakeTable(const std::string& name, const std::vector<LanguageColumn>& columns,
                const std::vector<std::pair<std::string, std::u16string>>& checks = {}, bool open = true) {
    TVlnTable table(session->Services());
    table.FilePath = session->TablePath(name);
    table.SetFileLevel(5);
    for (const LanguageColumn& c : columns)
      EXPECT_GE(table.DataFile()->AddField(c.name, static_cast<uint8_t>(c.type), c.expression, c.spec, c.flags, c.size),
                0);
    for (const auto& [checkName, condition] : checks) table.DataFile()->AddConstraint(checkName, condition);
    EXPECT_EQ(table.CreateFiles(nullptr, nullptr), 0);
    if (!open) return 0;
    const int slot = session->OpenTable(name, u"", 15, false, 0, false, false);
    EXPECT_GT(slot, 0) << session->Services()->GetErrorText();
    return slot;
  }
  TVlnRelation& Relation(int slot) { return *session->GetRelation(slot); }
  TVlnAccessor& Accessor(int slot) { return *session->GetAccessor(slot); }

  // Appends through the accessor; integer columns by number.
  int16_t Append(int slot, const std::vector<std::pair<int, int32_t>>& values) {
    TVlnAccessor& a = Accessor(slot);
    int16_t status = a.Append();
    if (status < 0) return status;
    for (auto [column, value] : values) Relation(slot).PutIntegerOf(a.GetRecordBuffer(), column, value, false);
    status = a.Post();
    if (status < 0) a.Cancel();
    return status;
  }

  // Compiles the text with the slot as the current table and evaluates it
  // while executing; 0, the solver's error, or the coder's negative status.
  int Run(int slot, const std::u16string& text, TVlnVariant& value) {
    session->DbContext()->SetCurrentTable(slot);
    TVlnCode code;
    TVlnTableSet used;
    const int status = session->Services()->Coder()->CompileText(0, slot, text, code, used);
    if (status < 0) return status;
    TVlnSolver& solver = *session->Services()->Solver();
    solver.ExecutionEnabled = 1;
    int highest = 0;
    int32_t position = 1;
    return solver.Evaluate(0, code, highest, value, 3, position);
  }
  TVlnSolver& Solver() { return *session->Services()->Solver(); }
  // The text with every "#" replaced by the slot's number.
  static std::string WithSlot(std::string text, int slot) {
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#'))
      text.replace(at, 1, std::to_string(slot));
    return text;
  }
  // Run's value rendered for comparisons: "I:5", "S:text", "T<type>:text",
  // or "E<number> <error text>".
  std::string Rendered(int slot, const std::string& text) {
    TVlnVariant v;
    const int error = Run(slot, hvAnsiToWide(text), v);
    return error != 0 ? RenderedError(error) : RenderedValue(v);
  }
  std::string RenderedError(int error) {
    return "E" + std::to_string(error) + " " + hvWideToAnsi(Solver().ErrorText);
  }
  static std::string RenderedValue(const TVlnVariant& v) {
    if (v.VType == ValueType::String) return "S:" + hvWideToAnsi(v.Str);
    return (v.VType == ValueType::Integer ? "I:" : "T" + std::to_string(v.VType) + ":") + VlnVarToStr(v);
  }
  int OpenTable(const std::string& name) { return session->OpenTable(name, u"", 15, false, 0, false, false); }

  TempDir temp;
  std::string location;

 private:
  void Start() {
    VlnStartLanguage();
    number = StartListedSession(session);
    EXPECT_GT(number, 0);
  }

 public:
  TVlnLocalSession* session = nullptr;
  int number = 0;
};
