// The current user's settings: where they live and the file that stands in
// for the registry the design keeps them in.
//
// The per-user configuration folder is $XDG_CONFIG_HOME, else ~/.config
// (only absolute paths count).  Registry keys keep their paths
// ("Software\Halvane\VorlaneDB Studio 4\History"): the settings file is an
// INI file with one section per key and one line per value, the type before
// the value ("MaxHistory=dword:10", "LpApp1=sz:/home/anna/Einkauf.vln"), so
// that a value read as the wrong type is noticed as the registry would.
// Key paths and value names are compared without regard to case.  Changes
// are written when Save is called, in one step (the INI file's save).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hvIniFile.h"

// The per-user configuration folder as an engine name with a final "/", or
// the empty text when the environment names none.
std::string hvUserConfigFolder();

enum class ThvRegistryRead { Ok, Missing, WrongType };

class ThvRegistry {
 public:
  // Reads the settings file now (a missing file holds no keys).
  explicit ThvRegistry(std::string fileName);

  const std::string& FileName() const { return ini_.FileName(); }

  bool KeyExists(const std::string& key) const;
  // Creates the key (without values) when it does not exist.
  void CreateKey(const std::string& key);
  // Removes the key with its values and every key below it.
  void DeleteKey(const std::string& key);
  // The names of the key's values, in file order.
  std::vector<std::string> ValueNames(const std::string& key) const;

  ThvRegistryRead ReadInteger(const std::string& key, const std::string& name, int32_t& value) const;
  ThvRegistryRead ReadString(const std::string& key, const std::string& name, std::string& value) const;
  // Writing into a missing key creates it.  A line break in a text is
  // stored as a blank.
  void WriteInteger(const std::string& key, const std::string& name, int32_t value);
  void WriteString(const std::string& key, const std::string& name, const std::string& value);

  // Writes the changes; false with the last error set when it could not.
  bool Save();

 private:
  ThvIniFile ini_;
};
