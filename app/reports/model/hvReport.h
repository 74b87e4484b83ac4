// The report file (.ber) and what the report adapter keeps of it: the sort
// order and selection of the report's primary table and the header values
// of a version-43 file.  Little-endian:
//
//   0  6 bytes  "WVLNRP"
//   6  i16      version
//   8  body     43: the legacy body (hvReportLegacy.h), converted on load;
//               44 to 55: the report stream (frReportStream.h) to the end;
//               56 and above: str SortOrder, str Selection (u16 byte count,
//               bytes), then the report stream to the end.
//
// A file of version 44 or above may end after its version: one empty page.
// Versions below 43 are refused; versions above 59 are read like 59.  Files
// are written as version 59, whole or not at all (a temporary file renamed
// into place).  After a failed load, saving is refused with the load's
// message, so a report that could not be read never overwrites its file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/model/frReport.h"

class TQelMask;

extern const char* const kReportWrongFileType;
extern const char* const kReportTooOld;
extern const char* const kReportForeign;

constexpr int kReportFileVersion = 59;
constexpr int kReportLegacyVersion = 43;
constexpr int kReportStringsVersion = 56;

struct ThvReportVariable {
  std::string Name;
  uint8_t Value = 0;
};

// The header of a version-43 file, kept as read (lengths in 0.1 mm).
struct ThvLegacyHeader {
  std::string Leading;
  int16_t Reserved1 = 0;
  int32_t PageWidth = 0, PageHeight = 0;
  int16_t Orientation = 1;  // 1 portrait, 2 landscape
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  int16_t Columns = 1;
  int32_t ColumnGap = 0;
  int32_t Reserved2 = 0;
  int16_t Reserved3 = 0;
  int32_t BackgroundKind = 0;  // when a background picture is stored
  std::string Background;      // its bytes
  uint32_t BackgroundColor = 0xFFFFFF;
};

class ThvReport {
 public:
  ThvReport();
  ~ThvReport();
  ThvReport(const ThvReport&) = delete;
  ThvReport& operator=(const ThvReport&) = delete;

  // The report the file is read into and written from (not owned).
  void AttachReport(TfrReport* report) { Report = report; }

  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  // The same on bytes: fileName only names the report.
  void LoadFromBytes(const std::string& bytes, const std::string& fileName);
  std::string SaveToBytes() const;

  // The message of the last failed load; empty after a good one.
  const std::string& LoadError() const { return loadError_; }

  TfrReport* Report = nullptr;
  std::string SortOrder;
  std::string Selection;
  std::string PrimaryTableName;
  std::string FileName;  // of the report last loaded
  ThvLegacyHeader Legacy;
  std::vector<ThvReportVariable> Variables;
  std::unique_ptr<TQelMask> LegacyForm;

 private:
  void ReadBody(const std::string& bytes, int version);
  std::string loadError_;
};
