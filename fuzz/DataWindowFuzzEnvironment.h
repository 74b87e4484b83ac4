// The process-wide surroundings of the fuzz targets that open real data or
// table windows: one offscreen application, a directory database
// "ProjectDb" with Kunden (Nr, Name, Ort, Preis) of two rows, a scripting
// session with the window classes, the built control classes, and message
// boxes and dialogs answered at once.  One instance per process, shared by
// every target the replay program holds.
#pragma once

#include <QApplication>
#include <QDialog>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

#include "app/forms/controls/QelControlFactory.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelDataWindowCommands.h"
#include "app/shell/model/QelMemberRecords.h"
#include "app/ui/QelMessageBox.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyScripting.h"

class TDataWindowFuzzEnvironment {
 public:
  TDataWindowFuzzEnvironment() {
    if (QApplication::instance() == nullptr) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    if (VlnStartEngineInterface() != 0) std::abort();
    const std::string path = temp_.File("db");
    const int32_t maker = VlnCreateSession(path.c_str());
    if (VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr) != 0) std::abort();
    VlnFreeSession(maker);
    database_.SetDatabaseName("ProjectDb");
    database_.SetLocation(path);
    database_.SetConnected(true);
    auto kunden = NewTable("Kunden");
    kunden->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    kunden->FieldDefsVln().Add("Name", dtString, false, 30);
    kunden->FieldDefsVln().Add("Ort", dtString, false, 30);
    kunden->FieldDefsVln().Add("Preis", dtInteger, false, 0);
    kunden->CreateTable();
    kunden->Open();
    for (auto [nr, name] : {std::tuple{1, "Albrecht"}, std::tuple{2, "Berger"}}) {
      kunden->Append();
      kunden->FieldByName("Nr")->SetAsInteger(nr);
      kunden->FieldByName("Name")->SetAsString(name);
      kunden->Post();
    }
    kunden->Close();
    scripting_.DatabaseName = "ProjectDb";
    scripting_.SearchPaths = temp_.Path().string();
    scripting_.DefaultFunctions = true;
    scripting_.Open();
    RegisterControlScriptClasses(scripting_);
    QelRegisterMemberClass(scripting_, "DataWnd", "", QelDataWindowClassMembers());
    QelStartControls();
    // Message boxes of reported entries and elements are answered at once.
    SetQelMessageAnswerer([](const TQelMessageRequest&) { return static_cast<int>(idOK); });
    // Dialogs are closed unanswered.
    SetQelDialogAnswerer([](QDialog& dialog) { dialog.reject(); });
  }
  TDataWindowFuzzEnvironment(const TDataWindowFuzzEnvironment&) = delete;
  TDataWindowFuzzEnvironment& operator=(const TDataWindowFuzzEnvironment&) = delete;

  // A table component of the database, not opened.
  static std::unique_ptr<VlnDataSet::TVlnTable> NewTable(const std::string& name) {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName("ProjectDb");
    table->SetTableName(name);
    return table;
  }

  TVlnEasyScripting& Scripting() { return scripting_; }
  std::string Folder() const { return temp_.Path().string(); }

 private:
  int argc_ = 1;
  char name_[8] = "fuzz";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  TempDir temp_;
  TVlnDatabase database_;
  TVlnEasyScripting scripting_;
};

// Made on first use; lives as long as the process.
inline TDataWindowFuzzEnvironment& DataWindowFuzzEnvironment() {
  static auto* environment = new TDataWindowFuzzEnvironment();
  return *environment;
}
