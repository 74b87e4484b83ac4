// Import and export of many rows through the external formats: dBase files
// (whole-table export and import) and delimited text (the row loop over a
// native table), each with a progress callback, and an export aborted
// half-way.  Prints the time and the peak resident memory of each step.
//
// Usage: external_transfer [rows] (default 1,000,000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/process_memory/ProcessMemory.h"
#include "engine/relations/external/VlnDBaseTransfer.h"
#include "engine/relations/external/VlnExtVln.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/VlnDate.h"

namespace {

// Resets the peak before work() runs, so the printed memory belongs to this step and not to an
// earlier one. The rows argument is not measured: it only labels the line and feeds the rate. A
// non-zero status is printed and nothing more, so the later steps still run.
void Step(const char* what, int32_t rows, const std::function<int()>& work) {
  ProcessMemory::ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  const int status = work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-34s %9d rows %8.2f s %10.0f rows/s  peak %8lld KiB  status %d\n", what, rows, seconds,
              seconds > 0 ? rows / seconds : 0.0, static_cast<long long>(ProcessMemory::PeakKiB()), status);
}

// Copies row by row, matching columns by 0-based index, so the caller must open both tables and
// give the target its columns in the source's order. Returns 0 at the end of the source, or 114
// when progress answers 1.
int CopyRows(TExternalTable& from, TExternalTable& to, const std::function<int(int64_t, int64_t)>& progress) {
  int rows = 0;
  for (from.First(); !from.Eof(); from.Next()) {
    // The count rises before the test and the row is appended after it: a stop at row 50000 leaves
    // 49999 rows in the target. Shorter tables never call progress.
    if (++rows % 50000 == 0 && progress(from.Position(), from.Size()) == 1) return 114;
    to.Append();
    for (int i = 0; i < from.ColumnCount(); ++i) to.SetValue(i, from.GetValue(i));
    to.Post();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vln-external-transfer";
  // The directory name is fixed, so leftovers of a run that ended early must go before the tables
  // are created again.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  VlnCreateSessionList();
  VlnCreateRelationList();
  auto* session = new TVlnLocalSession;
  const int number = VlnSessionList()->Add(session);
  if (number <= 0 || session->Start(static_cast<uint16_t>(number)) != 0) return 1;
  session->SetDatabasePath(dir.string());
  if (session->OpenDatabase() != 0) return 1;

  {
    // The block destroys this table object before the session opens the same table by name below.
    TVlnTable table(session->Services());
    table.FilePath = session->TablePath("Quelle");
    table.SetFileLevel(5);
    TVlnDataFile1* data = table.DataFile();
    data->AddField("Name", kTypeString, u"", u"", 0, 20);
    data->AddField("Zahl", kTypeLongInt, u"", u"", 0, 0);
    data->AddField("Betrag", kTypeFloat, u"", u"", 0, 2);
    data->AddField("Datum", kTypeDate, u"", u"", 0, 0);
    if (table.CreateFiles(nullptr, nullptr) != 0) return 1;
  }
  const int slot = session->OpenTable("Quelle", u"", 15, false, 0, false, false);
  if (slot <= 0) return 1;
  TVlnRelation* relation = session->GetRelation(slot);
  Step("fill native table", rows, [&] {
    // One buffer serves every row; InitRecord resets it each time so that no value carries over.
    std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
    for (int32_t i = 0; i < rows; ++i) {
      relation->InitRecord(record.data());
      // Field numbers start at 1 and follow the order of the AddField calls.
      relation->PutStringOf(record.data(), 1, "Kunde " + std::to_string(i), false);
      relation->PutIntegerOf(record.data(), 2, i, false);
      relation->PutFloatOf(record.data(), 3, i * 0.25, false);
      // Days stay within 1 to 28, so the date is valid in every month: i = 13 gives 14 February
      // 2013.
      relation->PutIntegerOf(record.data(), 4, VlnPackDate(2000 + i % 50, 1 + i % 12, 1 + i % 28), false);
      if (relation->AppendRecord(record.data(), nullptr) < 0) return 1;
    }
    return static_cast<int>(relation->Flush());
  });
  session->CloseTable(slot, false, true);

  int32_t calls = 0;
  // Returning 0 lets the transfer go on. Export and import add to the same counter; the aborted
  // export has its own callback and is not counted.
  auto count = [&](int32_t, int32_t) {
    ++calls;
    return 0;
  };
  const std::string dbf = (dir / "quelle.dbf").string();
  Step("dBase export", rows, [&] { return VlnExportDBaseFile(*session, "Quelle", dbf, 0, count); });
  Step("dBase import", rows, [&] { return VlnImportDBaseFile(*session, dbf, "AusDbf", 3, count); });
  Step("dBase export aborted half-way", rows / 2, [&] {
    // Answers 1 from the halfway point on: with a total of 1,000,000, at the first call where k is
    // 500,000 or more.
    return VlnExportDBaseFile(*session, "Quelle", (dir / "halb.dbf").string(), 0,
                              [&](int32_t k, int32_t total) { return k >= total / 2 ? 1 : 0; });
  });
  std::printf("progress calls: %d; aborted export left a file: %s\n", calls,
              std::filesystem::exists(dir / "halb.dbf") ? "yes" : "no");

  ThvOSFileSystem fs;
  const std::string csv = (dir / "quelle.csv").string();
  auto progress = [](int64_t, int64_t) { return 0; };
  Step("delimited text export", rows, [&] {
    TExtVlnTable from(static_cast<uint16_t>(number));
    from.SetFileName("Quelle");
    from.Open();
    TPlainTextTable to(&fs);
    to.WritingMode = true;
    // The columns come from the opened source, which gives both tables the same indexes for
    // CopyRows.
    for (int i = 0; i < from.ColumnCount(); ++i) to.AddColumn(from.ColumnName(i), from.ColumnType(i), from.ColumnSize(i));
    to.SetFileName(csv);
    to.Open();
    const int status = CopyRows(from, to, progress);
    to.Close();
    from.Close();
    return status;
  });
  Step("delimited text import", rows, [&] {
    TPlainTextTable from(&fs);
    from.SetFileName(csv);
    from.Open();
    // Opened only as a template for the target's columns; the rows come from the text file.
    const int source = session->OpenTable("Quelle", u"", 15, false, 0, false, false);
    TExtVlnTable to(static_cast<uint16_t>(number));
    to.WritingMode = true;
    // Relation columns count from 1 while CopyRows counts from 0, so column 1 here becomes index 0
    // there.
    for (int c = 1; c <= session->GetRelation(source)->ColumnCount(); ++c) {
      TVlnFieldSpec column;
      session->GetRelation(source)->GetColumnInfo(c, column);
      to.AddColumnSpec(column);
    }
    to.SetFileName("AusText");
    to.Open();
    const int status = CopyRows(from, to, progress);
    to.FinishImport();
    to.Close();
    from.Close();
    session->CloseTable(source, false, true);
    return status;
  });

  VlnSessionList()->Remove(number);
  VlnFreeSessionList();
  VlnFreeRelationList();
  std::filesystem::remove_all(dir);
  return 0;
}
