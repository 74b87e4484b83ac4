// The import and export wizard over many rows beside the batch move alone:
// a delimited text file imported into a table, and the table exported to
// a text file again, once through TVlnBatchMove set up by hand and once
// through the wizard's pages (file name, preview, mapping, mode,
// transfer).  The difference is what the wizard adds: its previews read
// only the first rows, so it must stay small whatever the row count.
// Prints the time and the peak resident memory of each step.  Runs
// offscreen.
//
// Usage: wizard_transfer [rows] (default 1,000,000).
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/designers/tools/VlnBatchMoveWizardFrm.h"
#include "bench/process_memory/ProcessMemory.h"
#include "components/batchmove/VlnBatchMove.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

namespace {

void Step(const char* what, int32_t rows, const std::function<std::string()>& work) {
  ProcessMemory::ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  const std::string outcome = work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-30s %9d rows %8.2f s %10.0f rows/s  peak %8lld KiB  %s\n", what, rows, seconds,
              seconds > 0 ? rows / seconds : 0.0, static_cast<long long>(ProcessMemory::PeakKiB()), outcome.c_str());
}

std::unique_ptr<VlnDataSet::TVlnTable> Table(const std::string& name) {
  auto table = std::make_unique<VlnDataSet::TVlnTable>();
  table->SetName(name);
  table->SetDatabaseName("Bench");
  table->SetTableName(name);
  table->FieldDefsVln().Add("Name", dtString, false, 20);
  table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
  table->FieldDefsVln().Add("Betrag", dtFloat, false, 0);
  table->CreateTable();
  table->Open();
  return table;
}

// The wizard on the table through every page it shows, as a person would
// go: the file named, the columns assigned by name, the defaults kept.
std::string RunWizard(VlnDataSet::TVlnTable& table, bool import, const std::string& file) {
  TVlnBatchMoveWizardForm form;
  form.SetMode(true);
  form.SetTable(&table);
  form.SetAllowedDirections(import ? 0 : 1);
  form.show();
  form.FileNameEdit()->setText(QString::fromStdString(file));
  form.FileNameEditChange();
  form.FileNameEditExit();
  for (int steps = 0; form.CurrentPage() != wpTransfer && steps < kWizardPageCount; ++steps) {
    form.ContinueButtonClick();
    if (form.CurrentPage() == wpColumnMapping) form.AutoAssignBtnClick();
  }
  form.ContinueButtonClick();
  return form.ResultMemo()->toPlainText().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString();
}

std::string Moved(const TVlnBatchMove& move) { return std::to_string(move.MovedCount) + " moved"; }

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vln-wizard-transfer";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "db").string();
  const std::string source = (dir / "quelle.txt").string();
  if (VlnStartEngineInterface() != 0) return 1;
  const int32_t maker = VlnCreateSession(path.c_str());
  if (maker <= 0 || VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr) != 0) return 1;
  VlnFreeSession(maker);
  int status = 0;
  try {
    TVlnDatabase database;
    database.SetDatabaseName("Bench");
    database.SetLocation(path);
    database.SetConnected(true);
    Step("write the text file", rows, [&] {
      std::ofstream out(source, std::ios::binary);
      out << "\"Name\";\"Nr\";\"Betrag\"\r\n";
      for (int32_t i = 0; i < rows; ++i)
        out << "\"Kunde " << i << "\";\"" << i << "\";\"" << i / 4 << "." << (i % 4) * 25 << "\"\r\n";
      return std::string();
    });

    auto alone = Table("Allein");
    auto wizard = Table("Assistent");
    TVlnBatchMove importer;
    importer.SetVlnDataSet(alone.get());
    importer.FileName = source;
    importer.FileType = tffSDF;
    importer.Quote = '"';
    importer.Separator = ';';
    importer.ColumnNames = true;
    importer.SetMappings({"Name=$1", "Nr=$2", "Betrag=$3"});
    Step("batch move: text -> table", rows, [&] {
      importer.Execute();
      return Moved(importer);
    });
    Step("wizard: text -> table", rows, [&] { return RunWizard(*wizard, true, source); });

    TVlnBatchMove exporter;
    exporter.SetVlnDataSet(alone.get());
    exporter.Direction = bmdExport;
    exporter.FileName = (dir / "allein.txt").string();
    exporter.FileType = tffSDF;
    exporter.Quote = '"';
    exporter.Separator = ';';
    exporter.ColumnNames = true;
    Step("batch move: table -> text", rows, [&] {
      exporter.Execute();
      return Moved(exporter);
    });
    Step("wizard: table -> text", rows, [&] { return RunWizard(*wizard, false, (dir / "assistent.txt").string()); });
    alone->Close();
    wizard->Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wizard_transfer: %s\n", e.what());
    status = 1;
  }
  VlnEndEngineInterface();
  std::filesystem::remove_all(dir);
  return status;
}
