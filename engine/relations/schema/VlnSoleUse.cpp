// Sole use of a table across sessions and processes, through the table's
// lock file: an exclusive open of a table in a single-file database keeps
// no lock file and so no other process out, and a table about to be
// restructured, renamed or deleted must have no other user anywhere.
#include "engine/relations/schema/VlnSoleUse.h"

#include <functional>

#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnLocks.h"
#include "foundation/VlnErrors.h"

// The table's lock file opened for this session alone, its header mutex
// kept: other sessions wait at their open until it is let go.  Nothing of
// the lock file's state is written for it, so a failing write cannot leave
// a lock behind.  -104 (recorded) while another session uses the table.
int16_t VlnHoldSoleUse(TVlnTable& table, std::unique_ptr<TVlnLockFile>& holder) {
  TVlnServices* services = table.Services();
  try {
    auto lock = std::make_unique<TVlnLockFile>(services->OSFileSystem());
    lock->SetSessionId(services->SessionId(), 0);
    lock->SetConnectionName(services->ConnectionName());
    lock->Open(table.SideFileBasePath(), table.RelationTableMark != 0);
    if (!lock->EnterIfAlone()) {
      services->SetError(vleTableLocked, table.Name());
      return -vleTableLocked;
    }
    holder = std::move(lock);
  } catch (const EVlnEngine& e) {
    services->SetError(e.ErrorNumber(), e.Description());
    return static_cast<int16_t>(-e.ErrorNumber());
  }
  return 0;
}

void VlnReleaseSoleUse(std::unique_ptr<TVlnLockFile>& holder) {
  if (!holder) return;
  // Each step on its own: a failed write of the lock file must not leave
  // its mutex or lock held.
  auto attempt = [](const std::function<void()>& step) {
    try {
      step();
    } catch (const Exception&) {
    }
  };
  for (int i = 0; i < 4 && holder->InsideHeader(); ++i) attempt([&] { holder->LeaveHeader(); });
  attempt([&] { holder->Close(); });
  holder.reset();
}
