#include "engine/storage/hvFileSystem.h"

#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "platform/hvErrorCodes.h"

ThvFileSystem::ThvFileSystem() : scratch_(kScratchSize) {}

ThvFileSystem::~ThvFileSystem() = default;

std::string ThvFileSystem::GetRootDir() { return "/"; }

// True for a file (not a folder) of that name.  A look-up the storage's lock
// refused (a single file another process keeps past its retries) raises
// EVlnEngine 104 with the name: it is never taken for absence.
bool ThvFileSystem::FileExists(const std::string& name) {
  ThvFindFileRec rec;
  const bool found = FindFirst(name, 0, rec);
  // Not seen because another holder of the storage's lock refused the
  // look-up: answering "absent" would let a caller skip deleting a file
  // that is still there, or create one over it.
  const bool refused = !found && GetLastError() == ERROR_SHARING_VIOLATION;
  const bool exists = found && !(rec.attr & faDirectory);
  FindClose(rec);
  if (refused) VlnRaiseEngineError(vleTableLocked, name);
  return exists;
}

bool hvFindNextListed(ThvFindFileRec& rec) {
  auto* state = dynamic_cast<ThvListedFindState*>(rec.state.get());
  if (!state) return false;
  constexpr uint32_t kFiltered = faHidden | faSysFile | faDirectory;
  while (state->next < state->entries.size()) {
    const ThvDirEntry& e = state->entries[state->next++];
    if (e.attr & kFiltered & ~state->attr) continue;
    rec.time = e.time;
    rec.size = e.size;
    rec.attr = e.attr;
    rec.name = e.name;
    return true;
  }
  return false;
}
