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
#include "app/reports/model/frReportEngine.h"

class TQelMask;
class TQelMessenger;
class TDataSet;
class TDataSource;
namespace VlnDataSet {
class TVlnTable;
}

extern const char* const kReportWrongFileType;
extern const char* const kReportTooOld;
extern const char* const kReportForeign;
extern const char* const kReportPrimaryTableNotLinked;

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

// The message of a run error from the error text the run recorded: its last
// line (lines end at carriage returns), and when a line stands before it,
// two carriage returns and that line with its first "Object" (any case)
// made "Element".
std::string ReportRunErrorMessage(const std::string& errorText);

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

  // ---- the report's own tables (hvReportTables.cpp)

  // One table component, data source and report data set for each table
  // of the list that is a table component (others are skipped), in list
  // order; the tables are not opened here.
  void SetTables(const std::vector<TDataSet*>& list);
  // The first table whose base name is `name`, compared by the
  // application's case folding; none when no table has it.
  VlnDataSet::TVlnTable* FindTable(const std::string& name) const;
  VlnDataSet::TVlnTable* GetPrimaryTable() const { return FindTable(PrimaryTableName); }
  TDataSource* FindDataSource(const TDataSet* table) const;
  // The report data set of that name ("FR_" + the source's component name).
  ReportDataSet* FindReportDataSet(const std::string& name) const;
  // Makes the table of that name the session's primary table and links
  // every table to its parent in the session's link model, then opens all
  // tables; failures are shown by the messenger and do not stop it.
  void SetPrimaryTable(const std::string& name);
  // Before a run: marks the primary table's records that fulfil Selection
  // (the marks grow) and orders it by SortOrder: "Markierung" the marked
  // records, "Nummer" record numbers (with a selection: the marked records
  // in number order), an index name that index (with a selection: the
  // marked records sorted by it), empty the table's current order
  // `currentIndex` (with a selection: the marks sorted by it).  Raises the
  // engine's error for a selection or index it refuses.
  void ApplyOrderAndSelection(const std::string& currentIndex);
  // The name of the primary table's report data set after SetPrimaryTable.
  std::string PrimaryDataSet;
  TQelMessenger* Messenger = nullptr;

  TfrReport* Report = nullptr;
  std::string SortOrder;
  std::string Selection;
  std::string PrimaryTableName;
  std::string FileName;  // of the report last loaded
  ThvLegacyHeader Legacy;
  std::vector<ThvReportVariable> Variables;
  std::unique_ptr<TQelMask> LegacyForm;

  std::vector<std::unique_ptr<VlnDataSet::TVlnTable>> Tables;
  std::vector<std::unique_ptr<TDataSource>> DataSources;
  std::vector<std::unique_ptr<ReportDataSet>> ReportDataSets;
  std::vector<std::string> ReportDataSetNames;

 private:
  void ReadBody(const std::string& bytes, int version);
  void ClearTables();
  std::string loadError_;
};
