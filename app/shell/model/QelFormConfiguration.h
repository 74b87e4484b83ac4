// The saved placement of one window, as the window configuration file keeps
// it: the base record every window has, to which the data and table windows
// add their own data (they derive and use the file's version to read it).
//
// Stream record (little-endian, no padding): name as stream text, kind i32,
// open flag u8, editor flag u8, left, top, width, height i32 each.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/hvStream.h"

class TQelFormConfiguration {
 public:
  TQelFormConfiguration() = default;
  virtual ~TQelFormConfiguration() = default;
  TQelFormConfiguration(const TQelFormConfiguration&) = default;
  TQelFormConfiguration& operator=(const TQelFormConfiguration&) = default;

  // The base record ignores the version; derived records use it.
  virtual void ReadFromStream(ThvStream& s, int version);
  virtual void WriteToStream(ThvStream& s) const;

  // The placement is meaningful only when both sizes are above 0.
  bool HasPlacement() const { return Width > 0 && Height > 0; }

  std::string Name;  // the window's element name (Windows-1252)
  int32_t Kind = 0;
  uint8_t OpenFlag = 0;  // 1: the window was open when saved and is reopened
  uint8_t EditorFlag = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};
