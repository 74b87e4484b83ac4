// The frame's table component of one project table: the data-set table
// component of the project database, with what opening a project needs of
// it (open with a password, rights and the exclusive flag, the reason of a
// failure) and what the object model reaches through it.  Only the
// frame's CreateTableComponent makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/model/QelHostFrame.h"
#include "components/table/VlnTable.h"

class TVlnDatabase;

class TQelTableComponent : public VlnDataSet::TVlnTable, public TQelOpenTable {
 public:
  explicit TQelTableComponent(TVlnDatabase& database) : database_(database) {}

  // The table's full file name, as the project stores it (8-bit text).
  std::string FileName;

  // Opens the table with the project's rights for it: 0,
  // kVlnStatusWrongPassword when the password does not fit, another
  // negative status otherwise (LastError tells why).  The password text is
  // "password;key" or empty.
  int32_t OpenWithPassword(const std::string& password, uint8_t rights, bool exclusive);
  std::string LastError;

  bool Active() const override { return TVlnTable::Active(); }
  std::vector<std::string> IndexNames() const override;
  TVlnScriptingTable* ScriptingTable() override { return Active() ? TVlnTable::ScriptingTable() : nullptr; }

 private:
  TVlnDatabase& database_;
};
