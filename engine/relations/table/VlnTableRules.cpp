// Reading a closed table's foreign keys: see VlnTableRules.h.
#include "engine/relations/table/VlnTableRules.h"

#include <memory>

#include "engine/relations/table/VlnTableSwap.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/VlnDataFile1.h"
#include "engine/storage/VlnPageMan.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"

// The list is emptied before the first check and again in both handlers, so a caller that gets a
// negative status finds no rules in it.
int16_t VlnReadTableRules(TVlnServices* services, const std::string& path, const std::u16string& password,
                          TVlnNamedDefs& foreignKeys) {
  foreignKeys.Clear();
  // Records the error with the table's path as its text and yields the status to return: 104 is
  // recorded as 104 and returned as -104.
  auto fail = [&](int number) {
    services->SetError(number, path);
    return static_cast<int16_t>(-number);
  };
  ThvFileSystem* fs = services->FileSystemOf(VlnSplitFileName(path).directory);
  if (!fs) return fail(vleFileNotFoundOrDenied);
  try {
    // Half swapped, the files are neither the old table nor the new one.
    if (VlnSwapPending(*fs, path)) return fail(vleTableLocked);
    // Tested after the pending swap, because midway through one the table's file may be set aside
    // under another name and would be reported as missing instead of locked.
    if (!fs->FileExists(path)) return fail(vleFileNotFoundOrDenied);
    auto storage = std::make_unique<TVlnClientStorage>(VlnPageManager(), services->SessionNumber(), fs);
    storage->SetName(path);
    TVlnDataFile1 file(std::move(storage),
                       [services](int number, const std::string& text) { services->SetError(number, text); });
    file.SetPassword(password);
    file.SetRulesOnly(true);
    file.OpenFile(true, false, nullptr, &foreignKeys);
    file.CloseFile();
  } catch (const EVlnEngine& e) {
    // OpenFile was handed the caller's own list, so a throw partway could leave some rules there
    // that would pass for the full set.
    foreignKeys.Clear();
    services->SetError(e.ErrorNumber(), e.Description());
    return static_cast<int16_t>(-e.ErrorNumber());
  } catch (const std::exception&) {
    // Such an exception carries no engine error number, so it is reported as vleCannotOpenFile
    // with the path.
    foreignKeys.Clear();
    return fail(vleCannotOpenFile);
  }
  return 0;
}
