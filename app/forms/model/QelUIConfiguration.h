// The window configuration file (.cfg): per user and project, which element
// windows were open, where, and how they were set up.
//
//   "WVLNCF", i16 version (19 written)
//   version 19: u8 window state, i32 entry count, per entry i32 kind, u8
//     editor flag and the entry's own record (QelFormConfiguration.h,
//     QelWindowConfiguration.h)
//   versions 15 to 18: u8 window state, i32 entry count, per entry the base
//     record, then for a table window (17 and 18 only) i16 mask version and
//     mask stream; for a data or table window its grid format list, for
//     another entry a text and an i32 (dropped); then a text that is the
//     sort order of a data or table window in version 18 and dropped
//     otherwise
//
// An entry is identified by name (without regard to case), kind and editor
// flag; the first match counts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/model/QelFormConfiguration.h"

constexpr int kQelConfigurationVersion = 19;

class TQelUIConfiguration {
 public:
  TQelFormConfiguration* Find(const std::string& name, int32_t kind, uint8_t editorFlag) const;
  // Editor flag set: the base record; kind 3 a table window's, kind 4 a
  // data window's, any other kind the base record.  Not added.
  static std::unique_ptr<TQelFormConfiguration> CreateEntry(int32_t kind, uint8_t editorFlag);
  void Remove(const std::string& name, int32_t kind, uint8_t editorFlag);
  // Moves an entry of the list to its front.
  void MoveToFront(TQelFormConfiguration* entry);
  // Inserts a new entry at the front.
  void MoveToFront(std::unique_ptr<TQelFormConfiguration> entry);
  // Minimised (1) is kept as normal (0).
  void SetWindowState(uint8_t state) { WindowState = state == 1 ? 0 : state; }

  // Empties the list, then reads the body of that version (nothing for a
  // version above 19).  Raises EStreamError on a damaged body; what was
  // read before stays in the list.
  void LoadFromStream(ThvStream& s, int version);
  void ReadLegacy(ThvStream& s, int version);
  void SaveToStream(ThvStream& s) const;

  uint8_t WindowState = 0;  // 0 normal, 2 maximised
  std::vector<std::unique_ptr<TQelFormConfiguration>> Entries;
};

enum class TQelConfigurationLoad {
  Missing,     // no file: nothing restored
  Loaded,
  Renamed,     // version 14 or lower: moved aside as ".cf3", nothing restored
  TooNew,      // above 19: nothing restored, the file stays
};

extern const char* const kQelWrongCfgFile;
extern const char* const kQelCfgNotLoaded;

struct TQelConfigurationFile {
  // Raises "Wrong cfg file type." for other magic; a damaged body raises
  // "Die Projektkonfiguration kann nicht geladen werden.\r\n" and the
  // reason, the list keeping what was read before.
  static TQelConfigurationLoad Load(const std::string& fileName, TQelUIConfiguration& config);
  static TQelConfigurationLoad FromBytes(const std::string& bytes, TQelUIConfiguration& config);
  static std::string ToBytes(const TQelUIConfiguration& config);
  // Through a temporary file: a failed save leaves the old file.
  static void Save(const std::string& fileName, const TQelUIConfiguration& config);
};
