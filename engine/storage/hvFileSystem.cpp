#include "engine/storage/hvFileSystem.h"

#include "engine/storage/hvOSFileSystem.h"

#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "platform/hvErrorCodes.h"

ThvFileSystem::ThvFileSystem() : scratch_(kScratchSize) {}

ThvFileSystem::~ThvFileSystem() = default;

std::string ThvFileSystem::GetRootDir() { return "/"; }

// True for a file (not a folder) of that name.  A look-up the storage's lock
// refused (a single file another process keeps past its retries) raises
// EVlnEngine 104 with the name: it is never taken for absence.
bool ThvFileSystem::FileExists(const std::string& name) { return AnyFileExists({name}); }

namespace {

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

size_t NamePartAt(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? 0 : cut + 1;
}

// One mask that every name matches: the names share their folder and their
// length, and "?" stands where they differ.  Empty when there is none.
std::string CommonMask(const std::vector<std::string>& names) {
  std::string mask = names.front();
  const size_t folderEnd = NamePartAt(mask);
  if (HasWildcard(mask.substr(folderEnd))) return std::string();
  for (const std::string& name : names) {
    if (name.size() != mask.size() || NamePartAt(name) != folderEnd || HasWildcard(name.substr(folderEnd))) {
      return std::string();
    }
    if (name.compare(0, folderEnd, mask, 0, folderEnd) != 0) return std::string();
    for (size_t i = folderEnd; i < name.size(); ++i) {
      if (name[i] != mask[i]) mask[i] = '?';
    }
  }
  return folderEnd < mask.size() ? mask : std::string();
}

}  // namespace

bool ThvFileSystem::AnyFileExists(const std::vector<std::string>& names) {
  if (names.empty()) return false;
  for (const std::string& name : names) {
    if (IsFileAsWritten(name)) return true;
  }
  // Only the operating system's folders take "?" as the listings do: the
  // single file's directory knows no wildcard but a leading "*".
  std::string mask = dynamic_cast<ThvOSFileSystem*>(this) ? CommonMask(names) : std::string();
  // Names no single mask covers are looked for one by one, each as written.
  if (mask.empty() && names.size() > 1) {
    for (const std::string& name : names) {
      if (AnyFileExists({name})) return true;
    }
    return false;
  }
  // A single name is its own mask, as given (wildcards and all), and every
  // match answers it; a mask of several names is checked against each.
  const bool single = names.size() == 1;
  if (single) mask = names.front();
  ThvFindFileRec rec;
  bool found = FindFirst(mask, 0, rec);
  // Not seen because another holder of the storage's lock refused the
  // look-up: answering "absent" would let a caller skip deleting a file
  // that is still there, or create one over it.
  const bool refused = !found && GetLastError() == ERROR_SHARING_VIOLATION;
  bool exists = false;
  while (found && !exists) {
    if (!(rec.attr & faDirectory)) {
      exists = single;
      for (const std::string& name : names) {
        if (hvSameFileName(rec.name, name.substr(NamePartAt(name)))) exists = true;
      }
    }
    if (!exists) found = FindNext(rec);
  }
  FindClose(rec);
  if (refused) VlnRaiseEngineError(vleTableLocked, names.front());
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
