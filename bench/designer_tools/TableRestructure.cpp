// The table designer and the index manager over many rows beside the
// table component alone: a restructure that adds a column, once through
// AlterTable set up by hand and once through the designer (a column added,
// OK, the change list confirmed); then an index over a text column, once
// through AddIndex and once through the manager's new-index dialog.  The
// difference is what the windows add; it must stay small whatever the row
// count.  Prints the time and the peak resident memory of each step.  Runs
// offscreen.
//
// VLN_BENCH_ROWS rows per table (20,000 unless set; the full size is
// 1,000,000).
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/designers/table/VlnDiffDlg.h"
#include "app/designers/table/VlnIndexManagerFrm.h"
#include "app/designers/table/VlnNewIndexDlg.h"
#include "app/designers/table/VlnTableDesigner.h"
#include "app/ui/QelMessageBox.h"
#include "bench/process_memory/ProcessMemory.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/EnvironmentCount.h"

namespace {

void Step(const char* what, int32_t rows, const std::function<std::string()>& work) {
  ProcessMemory::ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  const std::string outcome = work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-30s %9d rows %8.2f s %10.0f rows/s  peak %8lld KiB  %s\n", what, rows, seconds,
              seconds > 0 ? rows / seconds : 0.0, static_cast<long long>(ProcessMemory::PeakKiB()), outcome.c_str());
}

std::unique_ptr<VlnDataSet::TVlnTable> Component(const std::string& name) {
  auto table = std::make_unique<VlnDataSet::TVlnTable>();
  table->SetName(name);
  table->SetDatabaseName("Bench");
  table->SetTableName(name);
  return table;
}

// A level-3 table: Nr (AutoNummer shown by Name), Name, Ort, Betrag.
void MakeTable(const std::string& name, int32_t rows) {
  auto table = Component(name);
  table->SetTableLevel(3);
  table->FieldDefsVln().Add("Nr", dtAutoInc, false, 0).Specification = "Name";
  table->FieldDefsVln().Add("Name", dtString, false, 20);
  table->FieldDefsVln().Add("Ort", dtString, false, 20);
  table->FieldDefsVln().Add("Betrag", dtFloat, false, 0);
  table->CreateTable();
  table->Open();
  for (int32_t i = 0; i < rows; ++i) {
    table->Append();
    table->FieldByName("Name")->SetAsString("Kunde " + std::to_string(i));
    table->FieldByName("Ort")->SetAsString("Ort " + std::to_string(i % 997));
    table->FieldByName("Betrag")->SetAsFloat(i / 4.0);
    table->Post();
  }
  table->Close();
}

std::string Records(VlnDataSet::TVlnTable& table) {
  const bool wasOpen = table.Active();
  if (!wasOpen) table.Open();
  const std::string text =
      std::to_string(table.GetRecordCount()) + " records, " + std::to_string(table.FieldDefsVln().Count()) + " columns";
  if (!wasOpen) table.Close();
  return text;
}

// The designer on the table as a person would go: a column added at the
// end, OK, the change list confirmed.
std::string RunDesigner(VlnDataSet::TVlnTable& table) {
  const TQelDialogAnswerer previous = SetQelDialogAnswerer([](QDialog& d) {
    if (auto* changes = qobject_cast<TTableStructureDifferenceDlg*>(&d))
      changes->OkBtn()->click();
    else
      d.reject();
  });
  TVlnTableDesigner designer;
  designer.SetTable(&table);
  designer.show();
  designer.ColumnListView()->setCurrentItem(
      designer.ColumnListView()->topLevelItem(designer.ColumnListView()->topLevelItemCount() - 1));
  designer.AddColumnAction()->trigger();
  const bool applied = designer.ApplyChanges();
  SetQelDialogAnswerer(previous);
  return applied ? Records(table) : "refused";
}

// The manager's new-index dialog: the name typed, Ort inserted, OK.
std::string RunManager(VlnDataSet::TVlnTable& table) {
  const TQelDialogAnswerer previous = SetQelDialogAnswerer([](QDialog& d) {
    auto* dialog = qobject_cast<TIndexDefinition*>(&d);
    if (!dialog || !dialog->IndexNameEdit()->text().isEmpty()) {
      d.reject();  // shown again after a failure: given up
      return;
    }
    dialog->IndexNameEdit()->setText(QStringLiteral("OrtVerw"));  // below level 4 index files share the folder
    const auto found = dialog->ColumnsListBox()->findItems(QStringLiteral("Ort"), Qt::MatchExactly);
    if (found.size() == 1) dialog->ColumnsListBox()->setCurrentItem(found[0]);
    dialog->InsertBtn()->click();
    dialog->OKBtn()->click();
  });
  TIndexManagerFrm manager;
  manager.SetTable(&table);
  manager.show();
  manager.NewIndexAct()->trigger();
  SetQelDialogAnswerer(previous);
  table.UpdateIndexDefs();
  return std::to_string(table.IndexDefs().Count()) + " indexes";
}

}  // namespace

// A message the windows show (a failure) is printed and answered with
// its default: a bench never waits for a person.
int PrintMessage(const TQelMessageRequest& request) {
  std::printf("message: %s\n", request.text.toStdString().c_str());
  return request.buttons == mbYesNo ? idNo : idOK;
}

int main(int argc, char** argv) {
  const int32_t rows = EnvironmentCount("VLN_BENCH_ROWS", 20000);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vln-table-restructure";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "db").string();
  if (VlnStartEngineInterface() != 0) return 1;
  const int32_t maker = VlnCreateSession(path.c_str());
  if (maker <= 0 || VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr) != 0) return 1;
  VlnFreeSession(maker);
  int status = 0;
  SetQelMessageAnswerer(PrintMessage);
  try {
    TVlnDatabase database;
    database.SetDatabaseName("Bench");
    database.SetLocation(path);
    database.SetConnected(true);
    Step("fill two tables", 2 * rows, [&] {
      MakeTable("Allein", rows);
      MakeTable("Designer", rows);
      return std::string();
    });

    auto alone = Component("Allein");
    auto designed = Component("Designer");
    Step("AlterTable: add a column", rows, [&] {
      alone->Open();
      alone->FieldDefsVln().Add("Spalte5", dtString, false, 20);
      alone->AlterTable();
      alone->Close();
      return Records(*alone);
    });
    Step("designer: add a column", rows, [&] { return RunDesigner(*designed); });

    Step("AddIndex: Ort", rows, [&] {
      alone->Open();
      alone->AddIndex("OrtIdx", "Ort", 0, "");
      alone->UpdateIndexDefs();
      const std::string outcome = std::to_string(alone->IndexDefs().Count()) + " indexes";
      alone->Close();
      return outcome;
    });
    Step("manager: index on Ort", rows, [&] {
      designed->Open();
      const std::string outcome = RunManager(*designed);
      designed->Close();
      return outcome;
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "table_restructure: %s\n", e.what());
    status = 1;
  }
  VlnEndEngineInterface();
  std::filesystem::remove_all(dir);
  return status;
}
