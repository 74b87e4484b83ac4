/*
 * Opens a project table through the database, turning exceptions into status codes, and lists its
 * indexes.
 */
#include "app/shell/QelTableComponent.h"

#include <exception>

#include "components/database/VlnDatabase.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

int32_t TQelTableComponent::OpenWithPassword(const std::string& password, uint8_t rights, bool exclusive) {
  Close();
  LastError.clear();
  Password = hvAnsiToWide(password);
  SetExclusive(exclusive);
  try {
    // The relation is opened with the rights the project grants; the
    // component then finds it open under its name.
    database_.OpenTable(TableName(), Password, exclusive, rights, FlushMode);
    Open();
  } catch (const EVorlaneDBError& e) {
    LastError = e.what();
    // A code of 0 or above is replaced, since returning 0 would tell the caller the table is open.
    return e.ErrorCode < 0 ? e.ErrorCode : kVlnStatusCannotOpenTable;
  } catch (const std::exception& e) {
    LastError = e.what();
    return kVlnStatusCannotOpenTable;
  }
  return 0;
}

std::vector<std::string> TQelTableComponent::IndexNames() const {
  std::vector<std::string> names;
  if (!Active()) return names;
  // Refreshing the index definitions needs a non-const component; they are reread only when marked
  // out of date. A closed table gives an empty list.
  auto& self = const_cast<TQelTableComponent&>(*this);
  if (!self.IndexDefs().Updated) self.UpdateIndexDefs();
  for (int i = 0; i < self.IndexDefs().Count(); ++i) names.push_back(self.IndexDefs()[i].Name);
  return names;
}
