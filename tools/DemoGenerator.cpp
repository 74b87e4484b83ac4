// vln_make_demo: writes the demo database application "Einkauf" into a
// folder: the project file "Einkauf.VLN", the database (the folder "Daten"
// or, with --single-file, the file "Daten.vlnd"), the tables Kunden,
// Artikel, Bestellungen (linked to Kunden and Artikel) and Protokoll with a
// user-mode form each (the Kunden form with a grid of the customer's orders
// and a line in Protokoll after every change of a customer; the forms of
// Bestellungen and Artikel also show linked records), the Protokoll module
// whose "OnOpenProject" appends one row, and the compiled program
// "Einkauf.prg".
//
//   vln_make_demo [--rows N] [--single-file] [--password TEXT] [--key N]
//                 [--admin TEXT] [--table-password TEXT] [--table-key N]
//                 FOLDER
//
// --password and --key give the project a master password and key,
// --admin an administrator password; --table-password and --table-key
// encrypt the table Artikel with that password and key and store them in
// the project.
//
// An existing demo in the folder is replaced.  Exit code 0, or 1 with the
// reason on standard error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/model/QelGeneratedForms.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskElement.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelProject.h"
#include "components/database/VlnDatabase.h"
#include "components/dataset/VlnDataSetFieldDefs.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "engine/storage/VlnEncryption.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyScripting.h"

namespace fs = std::filesystem;

namespace {

struct Column {
  const char* name;
  uint8_t type;
  int32_t size;
  std::u16string definition;
};

struct DemoTable {
  const char* name;
  std::vector<Column> columns;
};

const std::vector<DemoTable>& DemoTables() {
  static const std::vector<DemoTable> tables = {
      {"Kunden", {{"Nr", kTypeRecordId, 0, u""}, {"Name", kTypeString, 40, u""}, {"Ort", kTypeString, 30, u""}}},
      {"Artikel", {{"Nr", kTypeRecordId, 0, u""}, {"Name", kTypeString, 40, u""}, {"Preis", kTypeString, 12, u""}}},
      {"Bestellungen",
       {{"Nr", kTypeRecordId, 0, u""},
        {"Kunde", kTypeLink, 0, u"Kunden"},
        {"Name", kTypeString, 40, u""},
        {"Artikel", kTypeLink, 0, u"Artikel"}}},
      {"Protokoll", {{"Nr", kTypeRecordId, 0, u""}, {"Name", kTypeString, 40, u""}}},
  };
  return tables;
}

void Fail(const std::string& what) { throw std::runtime_error(what); }

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) Fail("cannot write " + path.string());
}

TVlnLocalSession& LocalSession(TVlnDatabase& database) {
  auto* local = dynamic_cast<TVlnLocalSession*>(VlnSessionList()->GetSession(database.SessionHandle()));
  if (local == nullptr) Fail("no local session");
  return *local;
}

void CreateTable(TVlnLocalSession& session, const DemoTable& t, const std::u16string& password) {
  TVlnTable table(session.Services());
  table.FilePath = session.TablePath(t.name);
  table.SetFileLevel(5);
  if (!password.empty()) {
    table.DataFile()->SetEncryptionMethod(temBlowfish);
    table.DataFile()->SetPassword(password);
  }
  for (const Column& c : t.columns) {
    // Record ids count from 1: a link holding 0 points at no record, so a
    // first record numbered 0 could never be linked to.
    const int32_t size = c.type == kTypeRecordId ? 1 : c.size;
    if (table.DataFile()->AddField(c.name, c.type, u"", c.definition, 0, size) < 0)
      Fail(std::string("column ") + c.name + " of " + t.name);
  }
  if (table.CreateFiles(nullptr, nullptr) != 0)
    Fail(std::string("cannot create table ") + t.name + ": " + session.Services()->GetErrorText());
}

int FillTable(TVlnLocalSession& session, const std::string& name, int rows, const std::u16string& password = u"") {
  const int slot = session.OpenTable(name, password, 15, false, 0, false, false);
  if (slot <= 0) Fail("cannot open " + name);
  TVlnRelation* relation = session.GetRelation(slot);
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
  for (int i = 1; i <= rows; ++i) {
    relation->InitRecord(record.data());
    relation->PutStringOf(record.data(), 2, name + " " + std::to_string(i), false);
    if (name == "Kunden") relation->PutStringOf(record.data(), 3, i % 2 != 0 ? "Bremen" : "Hamburg", false);
    if (relation->AppendRecord(record.data(), nullptr) <= 0) Fail("cannot fill " + name);
  }
  return slot;
}

const DemoTable& FindDemoTable(const std::string& name) {
  for (const DemoTable& t : DemoTables())
    if (name == t.name) return t;
  Fail("no table " + name);
  return DemoTables().front();
}

void AddFieldDefs(TVlnFieldDefs& defs, const DemoTable& t, const std::vector<std::string>& only = {}) {
  for (const Column& c : t.columns) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
    TVlnFieldDef& def = defs.Add(c.name, VlnEngineTypeToDataType(c.type), false, c.size);
    def.Specification = hvWideToAnsi(c.definition);
  }
}

// The customer's orders below the customer's fields: a grid on
// Bestellungen that follows the form's record over the orders' link.
void AddOrdersGrid(TQelMask& mask) {
  TQelMaskPage& page = mask.GetPage(0);
  // A generated field keeps a Bottom above its Top and gets one line.
  int bottom = 0, right = 0;
  for (int i = 0; i < page.GetElementCount(); ++i) {
    const TQelMaskElement& element = page.GetElement(i);
    bottom = std::max({bottom, static_cast<int>(element.Bottom), element.Top + 60});
    right = std::max(right, static_cast<int>(element.Right));
  }
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "BestellungenGrid";
  grid->Left = 24;
  grid->Top = static_cast<int16_t>(bottom + 40);
  grid->Right = static_cast<int16_t>(right);
  grid->Bottom = static_cast<int16_t>(grid->Top + 360);
  grid->TableName = "Bestellungen";
  grid->MasterName = "Form";
  TFieldDefs plain;
  TVlnFieldDefs defs(plain);
  AddFieldDefs(defs, FindDemoTable("Bestellungen"), {"Name", "Artikel"});
  CreateGridColumns(*grid->Mask, &defs, true);
  const int16_t needed = static_cast<int16_t>(grid->Bottom + 24);
  page.AddElement(std::move(grid));
  if (page.Height < needed) page.Height = needed;
}

// Every change of a customer that was written leaves a line in Protokoll.
constexpr const char* kCustomerLog =
    "NewRec(Protokoll)\n"
    "SetField(Protokoll, 2, 'Kunde ' + GetField(Kunden, 2))\n"
    "PostRec(Protokoll)";

// The generated default form of the table's columns, as a version-59 form
// file: what the project window writes for a new form.  The Kunden form
// also shows the customer's orders and logs its changes.
void WriteForm(const fs::path& file, const DemoTable& t) {
  TFieldDefs plain;
  TVlnFieldDefs defs(plain);
  AddFieldDefs(defs, t);
  TQelMask mask;
  CreateDefaultForm(mask, &defs);
  if (std::string(t.name) == "Kunden") {
    AddOrdersGrid(mask);
    mask.OnAfterLeave = kCustomerLog;
  }
  TQelFormFile::Save(file.string(), mask);
}

std::string ProtocolModule() {
  const std::string t = "Protokoll";
  return "procedure OnOpenProject\n"
         "  NewRec(" + t + ")\n"
         "  SetField(" + t + ", 2, 'Start')\n"
         "  PostRec(" + t + ")\n"
         "endproc\n";
}

struct Options {
  int rows = 100;
  bool singleFile = false;
  std::string password;
  uint32_t key = 0;
  std::string admin;
  std::string tablePassword;
  uint32_t tableKey = 0;
};

constexpr const char* kProtectedTable = "Artikel";

void MakeDemo(const fs::path& folder, const Options& options) {
  const int rows = options.rows;
  const bool singleFile = options.singleFile;
  fs::create_directories(folder);
  const fs::path dataFolder = folder / "Daten";
  const fs::path dataFile = folder / "Daten.vlnd";
  fs::remove_all(dataFolder);
  fs::remove(dataFile);
  const std::string location = singleFile ? dataFile.string() : dataFolder.string();

  TVlnDatabase database;
  database.SetDatabaseName("ProjectDb");
  database.SetLocation(location);
  database.SetDatabaseType(singleFile ? dbtSingleFile : dbtDirectory);
  database.CreateDatabase();
  database.Open();
  TVlnLocalSession& session = LocalSession(database);
  const std::u16string tablePassword =
      options.tablePassword.empty() ? u"" : hvAnsiToWide(options.tablePassword + ";" + std::to_string(options.tableKey));
  for (const DemoTable& t : DemoTables())
    CreateTable(session, t, std::string(t.name) == kProtectedTable ? tablePassword : u"");
  FillTable(session, "Kunden", rows);
  FillTable(session, "Artikel", rows > 0 ? std::max(rows / 10, 1) : 0, tablePassword);
  FillTable(session, "Bestellungen", 0);
  FillTable(session, "Protokoll", 0);

  TQelProject project;
  project.FileName = (folder / "Einkauf.VLN").string();
  project.Name = "Einkauf";
  project.SetDatabaseLocation(location);
  for (const DemoTable& t : DemoTables()) {
    auto family = std::make_unique<TQelProjectFamily>();
    family->Name = t.name;
    family->FileName = session.TablePath(t.name);
    family->SetRights(trAppend | trEdit | trDelete | trIndex);
    if (std::string(t.name) == kProtectedTable && !options.tablePassword.empty()) {
      family->SetPassword(options.tablePassword);
      family->SetKey(project.MasterKey, options.tableKey);  // rewrapped by SetMasterPassword
    }
    const fs::path formFile = folder / (std::string(t.name) + ".frm");
    WriteForm(formFile, t);
    auto form = std::make_unique<TQelProjectForm>(family.get());
    form->Name = t.name;
    form->FileName = formFile.string();
    form->SetUsage(form->GetUsage() | fuUserMode);
    // A customer's orders and an order's article open in these forms.
    if (std::string(t.name) == "Bestellungen" || std::string(t.name) == kProtectedTable)
      form->SetUsage(form->GetUsage() | fuLinkedRecords);
    family->AddElement(std::move(form));
    if (std::string(t.name) == "Protokoll") {
      const fs::path moduleFile = folder / "Protokoll.mod";
      WriteFile(moduleFile, ProtocolModule());
      auto module = std::make_unique<TQelProjectModule>(family.get());
      module->Name = "Modul";
      module->FileName = moduleFile.string();
      family->AddElement(std::move(module));
    }
    project.AddFamily(std::move(family));
  }
  if (!options.password.empty()) project.SetMasterPassword(options.password, options.key);
  if (!options.admin.empty()) project.SetAdminPassword(options.admin);
  project.SaveToFile();

  // The program is compiled against the open tables, as the runtime holds
  // them when it loads it.
  TVlnEasyScripting scripting;
  scripting.DatabaseName = "ProjectDb";
  scripting.SearchPaths = folder.string();
  scripting.Open();
  scripting.AddProjectModule("Protokoll", "", (folder / "Protokoll.mod").string());
  scripting.CompileProject((folder / "Einkauf.prg").string());
  scripting.Close();
  database.Close();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rows" && i + 1 < argc) {
      options.rows = std::atoi(argv[++i]);
    } else if (arg == "--single-file") {
      options.singleFile = true;
    } else if (arg == "--password" && i + 1 < argc) {
      options.password = argv[++i];
    } else if (arg == "--table-password" && i + 1 < argc) {
      options.tablePassword = argv[++i];
    } else if (arg == "--table-key" && i + 1 < argc) {
      options.tableKey = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--key" && i + 1 < argc) {
      options.key = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--admin" && i + 1 < argc) {
      options.admin = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
      folder = arg;
    } else {
      std::fprintf(stderr, "usage: vln_make_demo [--rows N] [--single-file] [--password TEXT] [--key N] [--admin TEXT] [--table-password TEXT] [--table-key N] FOLDER\n");
      return 1;
    }
  }
  if (folder.empty() || options.rows < 0) {
    std::fprintf(stderr, "usage: vln_make_demo [--rows N] [--single-file] [--password TEXT] [--key N] [--admin TEXT] [--table-password TEXT] [--table-key N] FOLDER\n");
    return 1;
  }
  int result = 0;
  VlnStartEngineInterface();
  try {
    MakeDemo(fs::absolute(folder), options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vln_make_demo: %s\n", e.what());
    result = 1;
  }
  VlnEndEngineInterface();
  return result;
}
