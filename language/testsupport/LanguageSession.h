// A local session with the language started as a program starts it, on a
// directory database or a single-file database in a fresh folder: tables
// made from column lists, and expressions compiled by the session's coder
// and run by its solver in a given mode, with execution on or off.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/ListedSession.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/VlnLanguage.h"
#include "language/solver/VlnCoreSolver.h"

struct LanguageOutcome {
  int error = 0;
  TVlnVariant value;
  std::u16string errorText;
};

class LanguageSession {
 public:
  struct Column {
    const char* name;
    int type;
    int32_t size = 0;
    uint32_t flags = 0;
    // Enumeration values, or the linked table of a link column.
    std::u16string definition = {};
  };

  // Fails the test (ASSERT in the caller's SetUp through Ok()) when the
  // database cannot be made.
  explicit LanguageSession(bool singleFile) {
    VlnStartLanguage();
    number = StartListedSession(session);
    if (number <= 0) return;
    std::string location = temp.File("db");
    if (singleFile) {
      if (session->CreateDatabase(1, hvAnsiToWide(location), u"", 1, false) != 0) return;
      location += ".vlnd";
    } else {
      std::filesystem::create_directories(location);
    }
    session->SetDatabasePath(location);
    if (session->OpenDatabase() != 0) return;
    solver = dynamic_cast<TVlnCoreSolver*>(session->Services()->Solver());
  }
  ~LanguageSession() {
    EndListedSession(number);
    VlnEndLanguage();
  }
  LanguageSession(const LanguageSession&) = delete;
  LanguageSession& operator=(const LanguageSession&) = delete;

  bool Ok() const { return solver != nullptr; }

  // The new table's slot; 0 when it cannot be made.
  int MakeTable(const std::string& name, const std::vector<Column>& columns) {
    TVlnTable table(session->Services());
    table.FilePath = session->TablePath(name);
    table.SetFileLevel(5);
    for (const Column& c : columns) {
      const int32_t added = table.DataFile()->AddField(c.name, static_cast<uint8_t>(c.type), u"", c.definition, c.flags, c.size);
      if (added < 0) {
        ADD_FAILURE() << "column " << c.name << ": " << added;
        return 0;
      }
    }
    const int16_t created = table.CreateFiles(nullptr, nullptr);
    if (created != 0) {
      ADD_FAILURE() << "create " << name << ": " << created << " " << session->Services()->GetErrorText();
      return 0;
    }
    const int slot = session->OpenTable(name, u"", 15, false, 0, false, false);
    if (slot <= 0) ADD_FAILURE() << "open " << name << ": " << slot << " " << session->Services()->GetErrorText();
    return slot > 0 ? slot : 0;
  }
  TVlnAccessor& Accessor(int slot) { return *solver->GetAccessor(slot); }

  LanguageOutcome Run(int currentTable, const std::u16string& text, uint8_t mode = 3, bool executing = true) {
    TVlnCode code;
    TVlnTableSet used{};
    const int status = session->Services()->Coder()->CompileText(0, currentTable, text, code, used);
    EXPECT_GE(status, 0) << hvWideToUtf8(text) << ": " << hvWideToUtf8(session->Services()->Coder()->ErrorText);
    if (status < 0) return LanguageOutcome{};
    return RunCode(code, mode, executing);
  }
  LanguageOutcome RunCode(const TVlnCode& code, uint8_t mode = 3, bool executing = true) {
    LanguageOutcome o;
    solver->ExecutionEnabled = executing ? 1 : 0;
    int highest = 0;
    int32_t position = 1;
    solver->ErrorText.clear();
    o.error = solver->Evaluate(0, code, highest, o.value, mode, position);
    o.errorText = solver->ErrorText;
    return o;
  }

  TempDir temp;
  TVlnLocalSession* session = nullptr;  // owned by the session list
  TVlnCoreSolver* solver = nullptr;
  int number = 0;
};
