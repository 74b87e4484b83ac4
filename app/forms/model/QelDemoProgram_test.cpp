// The demo's kind of application compiled and run in a process that links
// no desktop library: four tables (Kunden with its record-id and standard
// indexes, Artikel, Bestellungen, Protokoll), a form with a bound module,
// the object model registered, the project's modules compiled against it
// into one program, "OnOpenProject" appending one Protokoll row, and a
// module that uses ":QelGlobal" members, data-window commands, "Project"
// members, table classes, element and index members.
#include <gtest/gtest.h>

#include "app/forms/model/QelFormClass.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelProjectRuns.h"
#include "app/shell/model/testsupport/ObjectModelFixtures.h"
#include "engine/relations/relation/VlnRelation.h"

namespace {

class DemoProgramTest : public ObjectModelTest {
 protected:
  TQelProjectFamily& Table(const std::string& name, std::vector<std::string> indexes = {}) {
    TQelProjectFamily& family = AddTable(name, true, std::move(indexes));
    TQelMask mask;
    auto page = std::make_unique<TQelMaskPage>();
    auto field = std::make_unique<TQelInputField>();
    field->Name = "Name";
    field->DataField = "Name";
    page->AddElement(std::move(field));
    mask.AddPage(std::move(page));
    TQelFormFile::Save(dir.File(name + ".frm"), mask);
    TQelProjectForm& form = AddElement<TQelProjectForm>(family, "Eingabe", name + ".frm");
    form.SetUsage(form.GetUsage() | fuUserMode);
    return family;
  }
  void Module(TQelProjectFamily& family, const std::string& name, const std::string& source,
              const std::string& className = "") {
    WriteTestFile(dir.File(name + ".mod"), hvUtf8ToAnsi(source));
    scripting.AddProjectModule(family.Name, className, dir.File(name + ".mod"));
  }
  int RecordCount(const std::string& table) { return db.session->GetRelation(Slots.at(table))->GetRecordCount(); }
  TQelFormClassRegistrar forms{messages};
};

TEST_F(DemoProgramTest, ModulesCompileAndRunAgainstTheObjectModel) {
  TQelProjectFamily& kunden = Table("Kunden", {"Kunden.inr", "Kunden.id"});
  Table("Artikel");
  Table("Bestellungen");
  TQelProjectFamily& protokoll = Table("Protokoll");
  AddElement<TQelProjectModule>(kunden, "Modul", "Kunden.mod");
  AddElement<TQelProjectModule>(protokoll, "Modul", "Protokoll.mod");
  TQelProjectForm& eingabe = dynamic_cast<TQelProjectForm&>(kunden.GetElement(0));
  eingabe.GetModule().Name = "Modul_Eingabe";
  eingabe.GetModule().FileName = dir.File("Eingabe.mod");

  Model(&forms).RegisterObjectModel();
  ASSERT_GT(eingabe.ScriptClass, 0);
  ASSERT_GT(eingabe.GetModule().ScriptObject, 0);
  const std::string p = std::to_string(Slots.at("Protokoll"));

  Module(kunden, "Kunden",
         "dim p: Project\n"
         "dim k: FamilyClass_Kunden\n"
         "procedure Pruefe\n"
         "  p := Projekt\n"
         "  k := p.Kunden\n"
         "  Trace(GetFileName(k.Index_RecordId))\n"
         "  Trace(GetFileName(k.Index_Standard))\n"
         "  Trace(k.Eingabe.CompleteName)\n"
         "  Trace(GetCompleteObjectName(p.Bestellungen.Eingabe))\n"
         "  Trace(BaseDir)\n"
         "  if RGB(300, 0, 0) = 44\n"
         "    Trace('RGB')\n"
         "  end\n"
         "  Cancel\n"
         "  BySelection('Name = 1', 0, 0)\n"
         "endproc\n");
  Module(protokoll, "Protokoll",
         "procedure OnOpenProject\n"
         "  NewRec(" + p + ")\n"
         "  SetField(" + p + ", 2, 'Start')\n"
         "  PostRec(" + p + ")\n"
         "endproc\n");
  Module(kunden, "Eingabe", "procedure Zeige\n  Trace('Formular')\nendproc\n",
         TQelObjectModel::GetFormClassName(eingabe));
  scripting.CompileProject(dir.File("Einkauf.prg"));
  scripting.LoadProgram(dir.File("Einkauf.prg"));

  TQelProjectRuns runs(Model());
  runs.RunProjectEvent("OnOpenProject");
  EXPECT_TRUE(frame.RuntimeErrors.empty()) << frame.RuntimeErrors.front();
  EXPECT_EQ(RecordCount("Protokoll"), 1);

  TVlnEasyModule module;
  module.Scripting = &scripting;
  module.FileName = dir.File("Kunden.mod");
  runs.ExecuteMacro("", module, false, false, 0, "Pruefe");
  EXPECT_TRUE(frame.RuntimeErrors.empty()) << frame.RuntimeErrors.front();
  const std::vector<std::string> expected = {"Kunden.inr", "Kunden.id", "Kunden.Eingabe", "Bestellungen.Eingabe",
                                             dir.Path().string() + "/", "RGB"};
  EXPECT_EQ(frame.Hints, expected);
  // The two data-window commands (members 44 and 102) found no data window.
  ASSERT_EQ(messages.Asked.size(), 2u);
  EXPECT_NE(messages.Asked[0].text.find("\"Cancel\""), std::string::npos);
  EXPECT_NE(messages.Asked[1].text.find("\"BySelection\""), std::string::npos);

  // The form-bound module's object answers its complete name.
  frame.Hints.clear();
  scripting.ExecuteStatement(eingabe.GetModule().ScriptObject, "Trace(CompleteName)", &module);
  EXPECT_EQ(frame.Hints, std::vector<std::string>{"Kunden.Eingabe.Modul_Eingabe"});
}

}  // namespace
