/*
 * Finds the user's configuration folder from the environment and keeps typed values under
 * registry-style keys in an INI file object. Methods that take a key first bring it to one form
 * with KeyPath and use the result as the section name. Writers put a type tag before the value;
 * readers check that tag and strip it. Changes stay in ini_ until Save passes them on to the file.
 */
#include "platform/hvUserSettings.h"

#include <cstdlib>

#include "platform/hvOSPath.h"

namespace {

const char kDword[] = "dword:";
const char kString[] = "sz:";

// Searching backwards from position 0 can match only at the start; case counts.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "\Software\X\" and "Software\X" are the same key.
std::string KeyPath(const std::string& key) {
  // Only outer backslashes go; those between the parts of the path stay.
  size_t b = 0, e = key.size();
  while (b < e && key[b] == '\\') ++b;
  while (e > b && key[e - 1] == '\\') --e;
  return key.substr(b, e - b);
}

bool IsAbsoluteFolder(const char* v) { return v && v[0] == '/'; }

}  // namespace

std::string hvUserConfigFolder() {
  std::string native;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // The slash is added back by the caller, so "/home/u/" gives "/home/u/.config/" and a plain "/"
  // stays "/".
  auto withoutSlashes = [](std::string folder) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
  };
  // A relative XDG_CONFIG_HOME is passed over as if unset, and HOME is tried next.
  if (IsAbsoluteFolder(xdg))
    native = withoutSlashes(xdg) + "/";
  else if (IsAbsoluteFolder(home))
    native = withoutSlashes(home) + "/.config/";
  else
    return std::string();
  return hvEngineName(native);
}

ThvRegistry::ThvRegistry(std::string fileName) : ini_(std::move(fileName)) {}

bool ThvRegistry::KeyExists(const std::string& key) const { return ini_.SectionExists(KeyPath(key)); }

void ThvRegistry::CreateKey(const std::string& key) { ini_.AddSection(KeyPath(key)); }

void ThvRegistry::DeleteKey(const std::string& key) {
  const std::string path = KeyPath(key);
  // The final backslash keeps siblings apart: deleting "Software\X" also takes "Software\X\Y" but
  // leaves "Software\XY".
  const std::string below = path + "\\";
  for (const std::string& section : ini_.ReadSections()) {
    if (hvSameIniName(section, path) ||
        (section.size() > below.size() && hvSameIniName(section.substr(0, below.size()), below)))
      ini_.EraseSection(section);
  }
}

std::vector<std::string> ThvRegistry::ValueNames(const std::string& key) const {
  return ini_.ReadSection(KeyPath(key));
}

ThvRegistryRead ThvRegistry::ReadInteger(const std::string& key, const std::string& name, int32_t& value) const {
  const std::string path = KeyPath(key);
  // Asked first, so that a missing value is not taken for one of the wrong type.
  if (!ini_.ValueExists(path, name)) return ThvRegistryRead::Missing;
  const std::string stored = ini_.ReadString(path, name, "");
  if (!StartsWith(stored, kDword)) return ThvRegistryRead::WrongType;
  int32_t v;
  // sizeof counts the closing zero, so 6 characters are cut and "dword:10" leaves "10". Text that
  // is no 32-bit number also counts as the wrong type, and value stays untouched.
  if (!hvTextToInt32(stored.substr(sizeof(kDword) - 1), v)) return ThvRegistryRead::WrongType;
  value = v;
  return ThvRegistryRead::Ok;
}

ThvRegistryRead ThvRegistry::ReadString(const std::string& key, const std::string& name, std::string& value) const {
  const std::string path = KeyPath(key);
  if (!ini_.ValueExists(path, name)) return ThvRegistryRead::Missing;
  const std::string stored = ini_.ReadString(path, name, "");
  if (!StartsWith(stored, kString)) return ThvRegistryRead::WrongType;
  value = stored.substr(sizeof(kString) - 1);
  return ThvRegistryRead::Ok;
}

void ThvRegistry::WriteInteger(const std::string& key, const std::string& name, int32_t value) {
  ini_.WriteString(KeyPath(key), name, kDword + std::to_string(value));
}

void ThvRegistry::WriteString(const std::string& key, const std::string& name, const std::string& value) {
  ini_.WriteString(KeyPath(key), name, kString + value);
}

bool ThvRegistry::Save() { return ini_.UpdateFile(); }
