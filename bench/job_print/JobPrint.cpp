// A database job over many rows run into each print target the frame
// offers: a Windows text file, a PDF printer printing directly, and the
// recording of the job preview.  Prints pages per second and the peak
// resident memory of each run.
//
// Usage: QT_QPA_PLATFORM=offscreen job_print [rows] (default 100,000).
#include <QApplication>
#include <QPageSize>
#include <QPrinter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/print/QelCurrentPrinter.h"
#include "app/print/QelJobOutput.h"
#include "app/print/hvPrinterRenderer.h"
#include "bench/process_memory/ProcessMemory.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "language/VlnLanguage.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnScriptingDatabase.h"

namespace {

// Builds a table of generated rows in a temporary folder, runs one small report over it through
// several print paths, and prints speed and peak memory for each. The two adapter classes hand the
// scripting layer a session and a cursor that main has already opened. Step times one run and
// takes the count the run returns. The steps share one module, one printer and one cursor, so they
// run one after another, and the last step needs the pages recorded by the step before it.
class BenchDatabase : public TVlnScriptingDatabase {
 public:
  explicit BenchDatabase(int32_t session) : session_(session) { VlnRegisterDatabase(this); }
  ~BenchDatabase() override { VlnUnregisterDatabase(this); }
  std::string DatabaseName() const override { return "BenchDb"; }
  bool Connected() const override { return true; }
  int32_t SessionHandle() const override { return session_; }

 private:
  int32_t session_;
};

// Wraps an open cursor without owning it: main closes the cursor after the program is unloaded. It
// offers no current record (-1), no record buffer and a record size of 0.
class BenchTable : public TVlnScriptingTable {
 public:
  explicit BenchTable(int16_t cursor) : cursor_(cursor) {}
  int16_t CursorHandle() const override { return cursor_; }
  int32_t CurrentRecordNo() const override { return -1; }
  bool Editing() const override { return false; }
  const uint8_t* ActiveBuffer() const override { return nullptr; }
  int32_t RecordSize() const override { return 0; }

 private:
  int16_t cursor_;
};

// work gives the count of what it made: pages, or lines for a text file
// (which keeps no pages).
void Step(const char* what, const char* unit, const std::function<int()>& work) {
  // The peak is reset before the work and read after it, so a run does not report the peak of an
  // earlier one.
  ProcessMemory::ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  const int pages = work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-24s %8d %-5s %8.2f s %10.1f %s/s  peak %8lld KiB\n", what, pages, unit, seconds,
              seconds > 0 ? pages / seconds : 0.0, unit, static_cast<long long>(ProcessMemory::PeakKiB()));
}

// Counts the pages it prints.
class CountingRenderer : public ThvPrinterRenderer {
 public:
  using ThvPrinterRenderer::ThvPrinterRenderer;
  void BeginPage() override {
    ++Pages;
    ThvPrinterRenderer::BeginPage();
  }
  int Pages = 0;
};

// Starts at 1 and adds one for each line feed: "a\nb" gives 2, an empty file 1, a file that can't
// be opened 0. Called inside the timed step, so its reading time counts too.
int CountLines(const std::string& file) {
  int pages = 1;
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return 0;
  for (int c; (c = std::fgetc(f)) != EOF;) pages += c == '\n';
  std::fclose(f);
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  QApplication app(argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vln-job-print";
  // The folder name is the same for every run, so whatever an earlier run left is removed first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  VlnStartLanguage();
  VlnCreateSessionList();
  VlnCreateRelationList();
  auto* session = new TVlnLocalSession;
  const int number = VlnSessionList()->Add(session);
  if (number <= 0 || session->Start(static_cast<uint16_t>(number)) != 0) return 1;
  session->SetDatabasePath(dir.string());
  if (session->OpenDatabase() != 0) return 1;
  {
    // The block ends the table object's life before the session opens the same table below.
    TVlnTable table(session->Services());
    table.FilePath = session->TablePath("Kunden");
    table.SetFileLevel(5);
    table.DataFile()->AddField("Nr", kTypeRecordId, u"", u"", 0, 0);
    table.DataFile()->AddField("Name", kTypeString, u"", u"", 0, 40);
    if (table.CreateFiles(nullptr, nullptr) != 0) return 1;
  }
  const int slot = session->OpenTable("Kunden", u"", 15, false, 0, false, false);
  if (slot <= 0) return 1;
  TVlnRelation* relation = session->GetRelation(slot);
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
  for (int32_t i = 0; i < rows; ++i) {
    relation->InitRecord(record.data());
    // Field 2 is Name. \xfc is the single ANSI byte for ü; the escape ends there because the
    // following l is no hex digit.
    relation->PutStringOf(record.data(), 2, "Kunde M\xfcller Nummer " + std::to_string(i), false);
    if (relation->AppendRecord(record.data(), nullptr) <= 0) return 1;
  }
  // Session and slot are packed into one handle: session 1, slot 3 gives 3; session 2, slot 3
  // gives 259.
  const int16_t cursor = VlnCursorTableOpen((number - 1) * 256 + slot, "Kunden");
  if (cursor <= 0) return 1;

  BenchDatabase database(number);
  BenchTable table(cursor);
  TVlnEasyScripting scripting;
  // Must equal what BenchDatabase::DatabaseName returns.
  scripting.DatabaseName = "BenchDb";
  scripting.SearchPaths = dir.string();
  scripting.Open();
  TVlnEasyModule module;
  module.Scripting = &scripting;
  module.FileName = (dir / "liste.job").string();
  module.PrimaryTable = &table;
  module.AddTableHandle(cursor);
  module.SetModuleText({".report", ".header", "Kundenliste Seite $Seite", ".data", "$(Nr) $(Name)"});
  scripting.LoadProgram(module.FileName);

  QPrinter& printer = QelCurrentPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(300);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setOutputFileName(QString::fromStdString((dir / "liste.pdf").string()));

  std::printf("job over %d rows\n", rows);
  const std::string text = (dir / "liste.txt").string();
  Step("Windows text file", "lines", [&] {
    QelPrintJob(module, "liste", TQelOutputChoice{3, 2, text}, false);
    return CountLines(text);
  });
  Step("PDF printer, direct", "pages", [&] {
    CountingRenderer renderer(printer);
    renderer.RecordMode = 0;
    QelRunJobOnRenderer(module, renderer, false);
    return renderer.Pages;
  });
  // Declared outside the step because the next one prints the pages it holds.
  ThvPrinterRenderer recording(printer);
  Step("preview recording", "pages", [&] {
    QelRunJobOnRenderer(module, recording, false);
    return recording.GetPageCount();
  });
  Step("recorded pages to PDF", "pages", [&] {
    recording.PrintRecordedPages();
    return recording.GetPageCount();
  });
  // The program goes before the cursor its module uses, and the folder last, once the cursor on
  // its table is closed.
  scripting.UnloadProgram();
  scripting.Close();
  VlnCursorTableClose(cursor);
  std::filesystem::remove_all(dir);
  return 0;
}
