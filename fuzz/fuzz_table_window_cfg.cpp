// Table-window entries of window configuration files (.cfg) from arbitrary
// bytes, applied to table windows over a small generated table: each is
// restored or reported, never a crash or a leak (see TableWindowCfgFuzz.h).
// The windows need the desktop layers, so only builds with them have this
// target; the process holds one offscreen application and one database.
#include <QApplication>
#include <QDialog>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/window/testsupport/TableWindowCfgFuzz.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelDataWindowCommands.h"
#include "app/shell/model/QelMemberRecords.h"
#include "app/ui/QelMessageBox.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

std::unique_ptr<VlnDataSet::TVlnTable> NewTable() {
  auto table = std::make_unique<VlnDataSet::TVlnTable>();
  table->SetDatabaseName("ProjectDb");
  table->SetTableName("Kunden");
  return table;
}

// Kunden (Nr, Name, Ort, Preis) with two rows in a directory database.
class TEnvironment {
 public:
  TEnvironment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    if (VlnStartEngineInterface() != 0) std::abort();
    const std::string path = temp_.File("db");
    const int32_t maker = VlnCreateSession(path.c_str());
    if (VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr) != 0) std::abort();
    VlnFreeSession(maker);
    database_.SetDatabaseName("ProjectDb");
    database_.SetLocation(path);
    database_.SetConnected(true);
    auto kunden = NewTable();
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
    // Message boxes of reported entries are answered at once.
    SetQelMessageAnswerer([](const TQelMessageRequest&) { return static_cast<int>(idOK); });
    // Dialogs are closed unanswered.
    SetQelDialogAnswerer([](QDialog& dialog) { dialog.reject(); });
  }

  std::unique_ptr<TQelTableWindow> Open(const TQelFormConfiguration* entry) {
    auto window = std::make_unique<TQelTableWindow>();
    window->ElementName = "Kunden";
    window->Caption = "Kunden";
    window->SetTable(NewTable());
    window->SetScripting(&scripting_);
    window->OpenDataSets();
    window->show();
    window->ApplyConfiguration(entry);
    window->Open();
    return window;
  }

 private:
  int argc_ = 1;
  char name_[8] = "fuzz";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  TempDir temp_;
  TVlnDatabase database_;
  TVlnEasyScripting scripting_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  static TEnvironment* environment = new TEnvironment();  // lives as long as the process
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!table_window_cfg_fuzz::Run(bytes, [](const TQelFormConfiguration* entry) { return environment->Open(entry); }))
    std::abort();
  return 0;
}
