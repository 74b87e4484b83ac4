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
