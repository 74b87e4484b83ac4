// Import and export of many rows through the flat interface, one run per
// format: a cursor's table exported to a native table, delimited text, a
// dBase file and an XML data packet, and the native, text and dBase files
// imported again into empty tables (append mode, then copy mode in one
// transaction).  Prints the time and the peak resident memory of each step.
//
// Usage: flat_transfer [rows] (default 1,000,000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/process_memory/ProcessMemory.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/relation/VlnRelation.h"
#include "foundation/VlnDate.h"

namespace {

// Times one call and prints a line for it. The peak is reset before the clock starts, so the
// memory figure belongs to this step and the reset is not timed. The result is only printed: a
// failed step does not stop the run. The rate is rows divided by seconds, so 1,000,000 rows in 2 s
// print as 500000 rows/s, and a time of zero prints 0 instead of dividing.
void Step(const char* what, int32_t rows, const std::function<int32_t()>& work) {
  ProcessMemory::ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  const int32_t result = work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-30s %9d rows %8.2f s %10.0f rows/s  peak %8lld KiB  result %d\n", what, rows, seconds,
              seconds > 0 ? rows / seconds : 0.0, static_cast<long long>(ProcessMemory::PeakKiB()), result);
}

// Stores the low byte first whatever the byte order of the machine, so 0x0102 becomes 02 01.
void PutWord(uint8_t* p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutInt(uint8_t* p, size_t at, int32_t v) {
  // The cast to unsigned comes before the shift so that negative values yield their two's
  // complement bytes; 1000 (0x3E8) becomes E8 03 00 00.
  for (int i = 0; i < 4; ++i) p[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// One column as MakeTable writes it into a column record: the name from byte 2, the type at 556
// and the size at 560.
struct Column {
  const char* name;
  uint16_t type;
  int32_t size;
};

// Creates and opens a table of the columns; its relation handle.
int32_t MakeTable(int32_t session, const char* name, const std::vector<Column>& columns) {
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
  std::memcpy(header.data(), name, std::strlen(name));
  PutWord(header.data(), 256, 5);
  header[262] = 1;
  PutInt(header.data(), 264, 1000);
  std::vector<uint8_t> records(columns.size() * kVlnColumnRecordSize, 0);
  for (size_t i = 0; i < columns.size(); ++i) {
    uint8_t* r = records.data() + i * kVlnColumnRecordSize;
    std::memcpy(r + 2, columns[i].name, std::strlen(columns[i].name));
    PutWord(r, 556, columns[i].type);
    PutInt(r, 560, columns[i].size);
  }
  // A failed creation returns -1 before anything is opened, which the check for a handle of zero
  // or less in main catches for the source table.
  if (VlnCreateTable(session, header.data(), nullptr, static_cast<int16_t>(columns.size()), records.data(), 0, nullptr,
                     0, nullptr, 0, nullptr) != 0)
    return -1;
  std::vector<uint16_t> wide(name, name + std::strlen(name));
  wide.push_back(0);
  return VlnOpenTable(session, wide.data(), nullptr, 15, 0, 0);
}

// Passed as the callback of every export and import; it ignores its arguments and prints nothing,
// so no output of its own adds to the measured times.
int16_t Quiet(int32_t, int32_t) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vln-flat-transfer";
  // Clears what an interrupted run may have left, so that the database and its tables can be
  // created anew.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "db").string();
  if (VlnStartEngineInterface() != 0) return 1;
  const int32_t session = VlnCreateSession(db.c_str());
  // The order matters: the database is created first and the session connected to it afterwards,
  // and the first failure skips the rest.
  if (session <= 0 || VlnCreateDatabase(session, 0, db.c_str(), 0, 1, nullptr) != 0 ||
      VlnConnectDatabase(session, db.c_str(), nullptr, nullptr, 0, 0) != 0)
    return 1;
  const std::vector<Column> columns = {{"Name", 1, 20}, {"Zahl", 16, 0}, {"Betrag", 3, 2}, {"Datum", 6, 0}};
  const int32_t source = MakeTable(session, "Quelle", columns);
  if (source <= 0) return 1;
  Step("fill table", rows, [&] {
    // The low byte of the handle selects the relation in the session. The rows go straight into
    // it, so this step does not measure the flat interface.
    TVlnRelation* relation = VlnApi::LocalSession(session)->GetRelation(source & 0xFF);
    std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
    if (relation->WriteLock() < 0) return -1;
    // Every value follows from i, so each run stores the same rows: i = 5 gives "Kunde 5", 5, 1.25
    // and 6 June 2005. The day never passes 28 and is therefore valid in every month.
    for (int32_t i = 0; i < rows; ++i) {
      relation->InitRecord(record.data());
      relation->PutStringOf(record.data(), 1, "Kunde " + std::to_string(i), false);
      relation->PutIntegerOf(record.data(), 2, i, false);
      relation->PutFloatOf(record.data(), 3, i * 0.25, false);
      relation->PutIntegerOf(record.data(), 4, VlnPackDate(2000 + i % 50, 1 + i % 12, 1 + i % 28), false);
      if (relation->AppendRecord(record.data(), nullptr) < 0) return -1;
    }
    relation->ReleaseWriteLock();
    // Flushing inside the step counts the writing of the changes in its time, and its return value
    // becomes the printed result.
    return static_cast<int32_t>(relation->Flush());
  });
  // All four exports read through this one cursor on the filled table.
  const int32_t cursor = VlnOpenCursor(source, "c");
  const std::string text = (dir / "quelle.txt").string(), dbf = (dir / "quelle.dbf").string(),
                    xml = (dir / "quelle.xml").string();
  Step("export native", rows, [&] { return VlnExportNative(cursor, "Nativ", nullptr, "", Quiet); });
  // The quote, the separator and the two numbers after them must agree with those of the text
  // imports below, which read this file back.
  Step("export text", rows, [&] { return VlnExportText(cursor, text.c_str(), '"', ';', 1, 0, nullptr, "", Quiet); });
  Step("export dBase", rows, [&] { return VlnExportDBase(cursor, dbf.c_str(), 0, nullptr, "", Quiet); });
  Step("export XML", rows, [&] { return VlnExportXml(cursor, xml.c_str(), nullptr, "", Quiet); });

  int32_t rejected = 0;
  // The target table is created and opened outside the step, so only the import itself is timed;
  // the text and dBase targets are handled likewise.
  const int32_t fromNative = VlnOpenCursor(MakeTable(session, "AusNativ", columns), "n");
  Step("import native", rows, [&] {
    return VlnImportNative(fromNative, "Nativ", nullptr, 0, kVlnBatchAppend, nullptr, "", 0, 0, Quiet, &rejected);
  });
  const int32_t fromText = VlnOpenCursor(MakeTable(session, "AusText", columns), "t");
  Step("import text", rows, [&] {
    return VlnImportText(fromText, text.c_str(), kVlnBatchAppend, '"', ';', 1, 0, nullptr, "", 0, 0, Quiet, &rejected);
  });
  const int32_t fromDbf = VlnOpenCursor(MakeTable(session, "AusDbf", columns), "d");
  Step("import dBase", rows, [&] {
    return VlnImportDBase(fromDbf, dbf.c_str(), kVlnBatchAppend, 0, nullptr, "", 0, 0, Quiet, &rejected);
  });
  // Uses the cursor of the text import above, so it has to run after it and meets a table that was
  // already imported into.
  Step("import text, copy mode", rows, [&] {
    return VlnImportText(fromText, text.c_str(), kVlnBatchCopy, '"', ';', 1, 0, nullptr, "", 0, 0, Quiet, &rejected);
  });
  // The engine ends before the folder is removed, so that the files are not deleted beneath its
  // open tables.
  VlnEndEngineInterface();
  std::filesystem::remove_all(dir);
  return 0;
}
