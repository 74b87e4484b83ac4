#include "engine/storage/hvFileSystem.h"

ThvFileSystem::ThvFileSystem() : scratch_(kScratchSize) {}

ThvFileSystem::~ThvFileSystem() = default;

std::string ThvFileSystem::GetRootDir() { return "/"; }

bool ThvFileSystem::FileExists(const std::string& name) {
  ThvFindFileRec rec;
  bool found = FindFirst(name, 0, rec);
  bool exists = found && !(rec.attr & faDirectory);
  FindClose(rec);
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
