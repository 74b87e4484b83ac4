/*
 * Checks the project model in memory: tables hold elements, a form holds a bound module, and both
 * levels are searched by name, file name or script object. Most tests work on a small two-table
 * project built by a shared struct, others on bare objects. Further tests cover how passwords and
 * table keys are held, how flag words keep foreign bits, how an element is cloned into another
 * table, and how the database location is derived. Only the location test touches the disk.
 */
#include "app/shell/model/QelProject.h"

#include <gtest/gtest.h>

#include "app/shell/model/QelTextFolding.h"
#include "foundation/hvObject.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Kunden (Eingabe form, Liste report, Modul module) and Artikel (Suche form).
struct SmallProject {
  // Builds each table completely before handing it to the project, which then owns it and its
  // elements.
  SmallProject() {
    project.FileName = "/home/anna/Projekt/Auftrag.vln";
    auto kunden = std::make_unique<TQelProjectFamily>();
    kunden->Name = "Kunden";
    kunden->FileName = "/home/anna/Projekt/Daten/Kunden.dat";
    auto form = std::make_unique<TQelProjectForm>();
    form->Name = "Eingabe";
    form->FileName = "/home/anna/Projekt/Eingabe.frm";
    form->GetModule().Name = "Modul_Eingabe";
    form->GetModule().FileName = "/home/anna/Projekt/Eingabe.mod";
    // The raw pointer is taken before the move and stays valid for as long as the form remains in
    // its table.
    eingabe = form.get();
    kunden->AddElement(std::move(form));
    auto report = std::make_unique<TQelProjectReport>();
    report->Name = "Liste";
    report->FileName = "/home/anna/Projekt/Liste.ber";
    kunden->AddElement(std::move(report));
    auto module = std::make_unique<TQelProjectModule>();
    module->Name = "Modul";
    module->FileName = "/home/anna/Projekt/Kunden.mod";
    kunden->AddElement(std::move(module));
    project.AddFamily(std::move(kunden));

    auto artikel = std::make_unique<TQelProjectFamily>();
    artikel->Name = "Artikel";
    artikel->FileName = "/home/anna/Lager/Artikel.dat";
    auto suche = std::make_unique<TQelProjectForm>();
    suche->Name = "Suche";
    // Upper case on purpose: the lookups by file name must find it as "Suche.frm".
    suche->FileName = "/home/anna/Projekt/SUCHE.FRM";
    artikel->AddElement(std::move(suche));
    project.AddFamily(std::move(artikel));
  }
  TQelProject project;
  TQelProjectForm* eingabe = nullptr;
};

TEST(ProjectModel, InitialValues) {
  TQelProject p;
  EXPECT_EQ(p.Version, 1);
  EXPECT_EQ(p.Revision, 1);
  EXPECT_EQ(p.FormatVersion, 20);
  EXPECT_EQ(p.MasterKey, 0u);
  EXPECT_EQ(p.GetFamilyCount(), 0);
  TQelProjectFamily f;
  EXPECT_EQ(f.GetPosition(), tpProject);
  EXPECT_EQ(f.GetRights(), trAppend | trEdit | trDelete | trIndex);
  EXPECT_FALSE(f.GetExclusive());
  TQelProjectForm form;
  // All bits are set except 0x0100, which is why the initial usage below lacks fuFormContext
  // alone.
  EXPECT_EQ(form.Flags, 0xFEFF);
  EXPECT_EQ(form.GetRights(), frAppend | frEdit | frDelete);
  EXPECT_EQ(form.GetUsage(), fuUserMode | fuLinkedRecords | fuAllowClose | fuShowPanel);
  // The bound module points back to the form that holds it.
  EXPECT_EQ(&form.GetModule().Form->GetModule(), &form.GetModule());
}

TEST(ProjectModel, Lookups) {
  SmallProject s;
  TQelProject& p = s.project;
  TQelProjectFamily& kunden = p.GetFamily(0);
  TQelProjectFamily& artikel = p.GetFamily(1);
  struct FamilyCase {
    const char* text;
    TQelProjectFamily* expected;
  };
  // A text matches by table name or by file name with its extension, whatever the folder,
  // separator or case. "Kunden.txt" fails because of the extension, and "Kunde" because a mere
  // beginning is not enough.
  const FamilyCase families[] = {
      {"Kunden", &kunden},
      {"kunden", &kunden},
      {"KUNDEN", &kunden},
      {"C:\\Andere\\KUNDEN.DAT", &kunden},  // the file-name parts compared
      {"/elsewhere/kunden.dat", &kunden},
      {"Artikel", &artikel},
      {"Kunde", nullptr},
      {"Kunden.txt", nullptr},
      {"", nullptr},
  };
  for (const auto& c : families) EXPECT_EQ(p.FindFamilyByName(c.text), c.expected) << c.text;
  // This lookup compares the whole path, still ignoring case, so the same file name in another
  // folder finds nothing.
  EXPECT_EQ(p.FindFamilyByFileName("/home/anna/projekt/daten/KUNDEN.DAT"), &kunden);
  EXPECT_EQ(p.FindFamilyByFileName("/home/anna/Kunden.dat"), nullptr);

  struct ElementCase {
    const char* text;
    const char* expectedName;  // nullptr: none
  };
  // The text is split at the first dot: "Kunden.Eingabe.Modul_Eingabe" looks in Kunden for an
  // element called "Eingabe.Modul_Eingabe". Both parts are needed, and the element must belong to
  // the named table.
  const ElementCase qualified[] = {
      {"Kunden.Eingabe", "Eingabe"},
      {"kunden.LISTE", "Liste"},
      {"Kunden.Eingabe.Modul_Eingabe", nullptr},  // the rest keeps its dot
      {".Eingabe", nullptr},
      {"Eingabe", nullptr},
      {"Artikel.Eingabe", nullptr},
      {"Kunden.", nullptr},
  };
  for (const auto& c : qualified) {
    TQelProjectElement* e = p.FindElementByQualifiedName(c.text);
    if (c.expectedName) {
      ASSERT_NE(e, nullptr) << c.text;
      EXPECT_EQ(e->Name, c.expectedName) << c.text;
    } else {
      EXPECT_EQ(e, nullptr) << c.text;
    }
  }
  ASSERT_NE(p.FindElementByName("suche"), nullptr);
  // The form was created without a table, so this link was set when it was added.
  EXPECT_EQ(p.FindElementByName("suche")->Family, &artikel);
  EXPECT_EQ(p.FindElementByName("Modul_Eingabe"), nullptr);  // form-bound modules are not found by name

  // By file name the form-bound modules are found too, unlike by name. Such a module is still no
  // element of the table, so FindFamilyOfElement gives null for it below.
  EXPECT_EQ(p.FindElementByFileName("/home/anna/Projekt/eingabe.MOD"), &s.eingabe->GetModule());
  EXPECT_EQ(p.FindElementByFileName("/home/anna/Projekt/Suche.frm")->Name, "Suche");
  EXPECT_EQ(p.FindElementByFileNameOnly("EINGABE.mod"), &s.eingabe->GetModule());
  EXPECT_EQ(p.FindElementByFileNameOnly("/x/Liste.ber")->Name, "Liste");
  EXPECT_EQ(p.FindElementByFileNameOnly("Fehlt.ber"), nullptr);
  EXPECT_EQ(p.FindFamilyOfElement(s.eingabe), &kunden);
  EXPECT_EQ(p.FindFamilyOfElement(&s.eingabe->GetModule()), nullptr);

  EXPECT_EQ(kunden.FindModule()->Name, "Modul");
  EXPECT_EQ(kunden.FindUserModeForm(), s.eingabe);
  // Without fuUserMode the only form of Kunden no longer qualifies.
  s.eingabe->SetUsage(fuShowPanel);
  EXPECT_EQ(kunden.FindUserModeForm(), nullptr);
  EXPECT_EQ(artikel.FindLinkedRecordsForm()->Name, "Suche");
  EXPECT_EQ(kunden.GetTableFileName(), "Kunden.dat");

  EXPECT_EQ(s.eingabe->GetCompleteName(), "Kunden.Eingabe");
  EXPECT_EQ(s.eingabe->GetModule().GetCompleteName(), "Kunden.Eingabe.Modul_Eingabe");

  kunden.ScriptObject = 11;
  // Setting entry 3 extends the list to four entries; the ones skipped read as 0.
  artikel.SetIndexObject(3, 44);
  EXPECT_EQ(artikel.GetIndexObjectCount(), 4);
  EXPECT_EQ(artikel.GetIndexObject(1), 0);
  TQelProjectFamily* found = nullptr;
  int index = -1;
  EXPECT_TRUE(p.FindFamilyByIndexObject(44, found, index));
  EXPECT_EQ(found, &artikel);
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(p.FindFamilyByIndexObject(45, found, index));
  EXPECT_EQ(p.FindFamilyByScriptObject(11), &kunden);
  s.eingabe->ScriptObject = 12;
  EXPECT_EQ(p.FindElementByScriptObject(12), s.eingabe);
  // With two tables, 2 is the first index out of range.
  EXPECT_THROW(p.GetFamily(2), EListError);
  EXPECT_THROW(kunden.GetElement(-1), EListError);
}

TEST(ProjectModel, PasswordScrambling) {
  struct Case {
    std::string clear;
    std::string held;
    std::string readBack;
  };
  // Held reversed with every byte inverted: "abc" becomes 63 62 61 and then 9C 9D 9E. At most 40
  // characters are kept, so 45 times 'x' (0x78) gives 40 times 0x87. The literals are split after
  // \xC4 because the escape would otherwise take in the digit that follows.
  const Case cases[] = {
      {"", "", ""},
      {"abc", "\x9C\x9D\x9E", "abc"},  // reversed, every byte inverted
      {"\xC4" "1", "\xCE\x3B", "\xC4" "1"},
      {std::string(45, 'x'), std::string(40, static_cast<char>(0x87)), std::string(40, 'x')},
  };
  for (const Case& c : cases) {
    TQelProject p;
    p.SetAdminPassword(c.clear);
    EXPECT_EQ(p.ScrambledAdminPassword, c.held) << c.clear;
    EXPECT_EQ(p.GetAdminPassword(), c.readBack);
    p.SetMasterPassword(c.clear, 0);
    EXPECT_EQ(p.ScrambledMasterPassword, c.held);
    EXPECT_EQ(p.GetMasterPassword(), c.readBack);
    TQelProjectFamily f;
    f.SetPassword(c.clear);
    EXPECT_EQ(f.ScrambledPassword, c.held);
    EXPECT_EQ(f.GetPassword(), c.readBack);
  }
}

TEST(ProjectModel, KeyWrappingAndMasterKeyChange) {
  struct Case {
    uint32_t master;
    uint32_t table;
    uint32_t stored;
  };
  // The stored key is the table key XOR the master key: 0xFFFFFFFF with 0x0F0F0F0F gives
  // 0xF0F0F0F0. A master key of 0 stores the table key as it is, and equal keys store 0. Applying
  // the same master key again restores the table key.
  const Case wraps[] = {
      {0, 0, 0},
      {0, 0xFFFFFFFF, 0xFFFFFFFF},
      {0x0F0F0F0F, 0xFFFFFFFF, 0xF0F0F0F0},
      {0x80000000, 0x00000001, 0x80000001},
      {4294967295u, 4294967295u, 0},
  };
  for (const Case& c : wraps) {
    TQelProjectFamily f;
    f.SetKey(c.master, c.table);
    EXPECT_EQ(f.StoredKey, c.stored);
    EXPECT_EQ(f.UnwrapKey(c.master), c.table);
  }

  struct Change {
    uint32_t oldMaster;
    uint32_t newMaster;
  };
  // Covers setting a first master key, keeping it, replacing it and removing it.
  const Change changes[] = {{0, 0}, {0, 0x12345678}, {0x12345678, 0x12345678}, {0xFFFFFFFF, 1}, {7, 0}};
  const uint32_t tableKeys[] = {0, 99, 0xDEADBEEF};
  for (const Change& c : changes) {
    SmallProject s;
    s.project.MasterKey = c.oldMaster;
    // An odd old master key shifts the choice by one, so the tables get 99 and 0xDEADBEEF instead
    // of 0 and 99. The tables must be wrapped with the key held in MasterKey, as the change
    // unwraps them with it.
    for (int i = 0; i < 2; ++i) s.project.GetFamily(i).SetKey(c.oldMaster, tableKeys[i + (c.oldMaster & 1)]);
    const uint32_t stored0 = s.project.GetFamily(0).StoredKey;
    s.project.SetMasterPassword("neu", c.newMaster);
    EXPECT_EQ(s.project.MasterKey, c.newMaster);
    EXPECT_EQ(s.project.GetMasterPassword(), "neu");
    // The stored values change with the master key, but each table key must come out the same;
    // only when both master keys are equal may the stored value stay.
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(s.project.GetFamily(i).UnwrapKey(c.newMaster), tableKeys[i + (c.oldMaster & 1)]);
    if (c.oldMaster == c.newMaster) {
      EXPECT_EQ(s.project.GetFamily(0).StoredKey, stored0);
    }
  }
}

TEST(ProjectModel, FlagWordsKeepTheirOtherBits) {
  TQelProjectForm form;
  // Rights occupy the low three bits: 0x0E08 becomes 0x0E0A with frEdit. Usage then adds 0x4100
  // and leaves 0x0E0A in place, giving 0x4F0A.
  form.Flags = 0x0E08;
  form.SetRights(frEdit);
  EXPECT_EQ(form.Flags, 0x0E0A);
  form.SetUsage(fuFormContext | fuAllowClose);
  EXPECT_EQ(form.Flags, 0x4F0A);
  TQelProjectFamily f;
  f.Flags = 0x8020;
  f.SetRights(trIndex);
  f.SetExclusive(true);
  EXPECT_EQ(f.Flags, 0x8038);
  // Only the low part holds the position; the 0x0300 above it must survive the change.
  f.PositionWord = 0x0301;
  f.SetPosition(tpInstall);
  EXPECT_EQ(f.PositionWord, 0x0302);
  EXPECT_EQ(f.GetPosition(), tpInstall);

  TQelProject p;
  // Only the word 1 means atSDI; values without a meaning read as atMDI, just as unknown help
  // levels below read as hlNone.
  const std::pair<uint16_t, TApplicationType> appTypes[] = {{0, atMDI}, {1, atSDI}, {2, atMDI}, {0xFFFF, atMDI}};
  for (auto [word, type] : appTypes) {
    p.ApplicationTypeWord = word;
    EXPECT_EQ(p.GetApplicationType(), type) << word;
  }
  const std::pair<uint16_t, THelpLevel> levels[] = {{0, hlNone}, {1, hlStandard}, {2, hlContext}, {3, hlNone}};
  for (auto [word, level] : levels) {
    p.HelpLevelWord = word;
    EXPECT_EQ(p.GetHelpLevel(), level) << word;
  }
  // A word other than 0 and 0xFFFF reads as true as well, but setting true rewrites it as 0xFFFF.
  p.IncludePasswordWord = 5;
  EXPECT_TRUE(p.GetIncludePassword());
  p.SetIncludePassword(true);
  EXPECT_EQ(p.IncludePasswordWord, 0xFFFF);
}

TEST(ProjectModel, CloneAndMoveBetweenTables) {
  SmallProject s;
  TQelProjectFamily& kunden = s.project.GetFamily(0);
  TQelProjectFamily& artikel = s.project.GetFamily(1);
  s.eingabe->Flags = 0x2009;  // bit 0x0008 carries no flag: not copied
  s.eingabe->Extra = 42;
  s.eingabe->ScriptObject = 9;
  std::unique_ptr<TQelProjectElement> clone = s.eingabe->Clone(&artikel);
  // The typed pointer is taken while the test still owns the clone; the move in AddElement leaves
  // clone empty.
  auto* form = dynamic_cast<TQelProjectForm*>(clone.get());
  ASSERT_NE(form, nullptr);
  artikel.AddElement(std::move(clone));
  kunden.RemoveElement(s.eingabe);  // frees the source
  EXPECT_EQ(form->Name, "Eingabe");
  EXPECT_EQ(form->FileName, "/home/anna/Projekt/Eingabe.frm");
  // The clone starts from the initial 0xFEFF and takes over only the rights and usage bits, mask
  // 0xF107. That leaves 0x0EF8, and the source's 0x2001 makes it 0x2EF9.
  EXPECT_EQ(form->Flags, 0x2EF9);
  EXPECT_EQ(form->Extra, 42);
  EXPECT_EQ(form->ScriptObject, 9);
  EXPECT_EQ(form->Family, &artikel);
  EXPECT_EQ(form->GetModule().Form, form);
  // The bound module must follow its form to the new table, or its complete name would still begin
  // with Kunden.
  EXPECT_EQ(form->GetModule().Family, &artikel);
  EXPECT_EQ(form->GetModule().Name, "Modul_Eingabe");
  EXPECT_EQ(form->GetModule().GetCompleteName(), "Artikel.Eingabe.Modul_Eingabe");
  EXPECT_TRUE(form->HasModule());
  EXPECT_EQ(kunden.GetElementCount(), 2);

  TQelProjectReport report;
  report.Name = "R";
  // A clone keeps the class of its source and may be made without a table.
  EXPECT_NE(dynamic_cast<TQelProjectReport*>(report.Clone(nullptr).get()), nullptr);
  TQelProjectJob job;
  EXPECT_NE(dynamic_cast<TQelProjectJob*>(job.Clone(nullptr).get()), nullptr);
}

TEST(ProjectModel, DatabaseLocation) {
  TempDir dir;
  TQelProject p;
  p.FileName = dir.File("Adressen.vln");
  // With no location set, the answer is the project's folder until a .vlnd file with the project's
  // base name lies beside it.
  EXPECT_EQ(p.GetDatabaseLocation(), dir.Path().string());
  WriteTestFile(dir.File("ADRESSEN.VLND"), "x");  // found whatever its case
  // Compared without regard to case, as the file on disk is spelled differently from the project.
  EXPECT_EQ(QelSameText(p.GetDatabaseLocation(), dir.File("Adressen.vlnd")), true);
  p.SetDatabaseLocation("/srv/Daten/");
  EXPECT_EQ(p.GetDatabaseLocation(), "/srv/Daten/");
  EXPECT_EQ(p.Database.GetDatabaseType(), dtDirectory);
  p.SetDatabaseLocation("/srv/Daten.vlnd");
  // The type follows from the extension of the location. The folder is then the one containing the
  // file, while a directory location is its own folder, completed with the closing slash.
  EXPECT_EQ(p.Database.GetDatabaseType(), dtSingleFile);
  EXPECT_EQ(p.DatabaseFolder(), "/srv/");
  p.SetDatabaseLocation("/srv/Daten");
  EXPECT_EQ(p.DatabaseFolder(), "/srv/Daten/");
}

}  // namespace
