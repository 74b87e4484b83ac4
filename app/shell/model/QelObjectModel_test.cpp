// The object model registered with a real scripting session on a real
// database: the classes, their members and numbers, the objects and what
// programs read through them, taking it back and registering it again, and
// the modules a module may use.
#include "app/shell/model/QelObjectModel.h"

#include <gtest/gtest.h>

#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelScriptNames.h"
#include "app/shell/model/testsupport/ObjectModelFixtures.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

// With the 12 characters of "FamilyClass_" in front this makes 42, two more than a class name may
// have, so the class of this table loses the final "34" while its member name stays whole.
const std::string kLongTable = "Abcdefghijklmnopqrstuvwxyz1234";  // 30 characters

// Kunden: a report named with blanks around "Neue Kunden", one named
// 2Kunden (no identifier), a report and the table module; four indexes, the
// third named with "!" (no identifier).  Lager: not opened.  Artikel and a
// table of 30 characters: one report each.
class ProjectModelTest : public ObjectModelTest {
 protected:
  // The order of the AddTable calls matters: the tests address the tables as GetFamily(0) to
  // GetFamily(2), which are Kunden, Lager and Artikel. The order of Kunden's elements matters too,
  // because their member numbers follow from it.
  void SetUp() override {
    ObjectModelTest::SetUp();
    TQelProjectFamily& kunden =
        AddTable("Kunden", true, {"Kunden.inr", "Kunden.ID", "Bad!Name.ix", "Kunden_Name.ix"});
    AddElement<TQelProjectReport>(kunden, " Neue Kunden ", "Neu.ber");
    AddElement<TQelProjectReport>(kunden, "2Kunden", "Zwei.ber");
    AddElement<TQelProjectReport>(kunden, "Liste", "Liste.ber");
    AddElement<TQelProjectModule>(kunden, "Modul", "Kunden.mod");
    AddElement<TQelProjectReport>(AddTable("Lager", false), "Bestand", "Bestand.ber");
    AddElement<TQelProjectReport>(AddTable("Artikel"), "Preise", "Preise.ber");
    AddElement<TQelProjectReport>(AddTable(kLongTable), "Liste", "Lang.ber");
  }
  // Runs the statements in a module of their own and returns the hints
  // they traced.
  std::vector<std::string> Run(const std::string& declarations, const std::string& statements) {
    // Each call writes the same file again, so a test that runs several programs keeps only the
    // last one on disk.
    const std::string file = dir.File("Probe.mod");
    // The declarations stand before the procedure and therefore belong to the module, not to
    // Probe. The text is converted because the literals here are UTF-8 while the session is given
    // ANSI source.
    WriteTestFile(file, hvUtf8ToAnsi(declarations + "procedure Probe\n" + statements + "endproc\n"));
    scripting.CompileFile(nullptr, file);
    scripting.LoadProgram(file);
    TVlnEasyModule module;
    module.Scripting = &scripting;
    module.FileName = file;
    // Cleared right before the execution, so that the returned list holds only what this run adds
    // and nothing from an earlier one.
    frame.Hints.clear();
    module.ExecuteStatement(0, "Probe");
    return frame.Hints;
  }
};

TEST_F(ProjectModelTest, ClassesHaveTheirMembersAndNumbers) {
  Model().RegisterObjectModel();
  ASSERT_TRUE(Model().Registered());
  // Built by hand instead of through QelTableClassName, so that the cut to 40 characters is
  // checked independently of the function that makes it.
  const std::string longClass = ("FamilyClass_" + kLongTable).substr(0, 40);
  EXPECT_EQ(longClass.size(), 40u);
  struct Case {
    std::string className;
    std::vector<std::string> members;
  };
  // A member reads as its number, its name and its type, the type being a number or the name of a
  // class. An empty list does not tell an unregistered class from one without members:
  // FamilyClass_Lager is the former, Report the latter, which is why Lager is checked again below.
  const std::vector<Case> cases = {
      {"ProjectElement", {"1 FileName: 3", "2 CompleteName: 3"}},
      // A skipped name keeps the numbering of the elements after it.
      {"FamilyClass_Kunden",
       {"1 Neue_Kunden: ProjectElement", "3 Liste: ProjectElement", "4 Modul: ProjectElement",
        "50 Index_RecordId: ProjectElement", "51 Index_Standard: ProjectElement",
        "53 Index_Kunden_Name: ProjectElement"}},
      {"FamilyClass_Lager", {}},
      {"FamilyClass_Artikel", {"1 Preise: ProjectElement"}},
      {longClass, {"1 Liste: ProjectElement"}},
      // The table that did not open has no member: the numbers close up.
      {"Project", {"1 Kunden: FamilyClass_Kunden", "2 Artikel: FamilyClass_Artikel", "3 " + kLongTable + ": " + longClass}},
      {"Report", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassMembers(c.className), c.members) << c.className;
  EXPECT_FALSE(ClassRegistered("FamilyClass_Lager"));
  // Whatever was left out holds handle 0: the table that did not open, the element 2Kunden at
  // position 1 and the index "Bad!Name.ix" at position 2. The index still has its place in the
  // list, since GetIndexObject would raise for a position that does not exist.
  EXPECT_EQ(project.GetFamily(1).ScriptClass, 0);
  EXPECT_EQ(project.GetFamily(1).ScriptObject, 0);
  EXPECT_EQ(project.GetFamily(0).GetElement(1).ScriptObject, 0);
  EXPECT_EQ(project.GetFamily(0).GetIndexObject(2), 0);

  const std::vector<std::string> dataWindow = ClassMembers("DataWnd");
  // The numbers come in two blocks: positions 0 to 37 count up from 1001, and positions 38 to 58
  // are the 21 members 1201 to 1221. The size is asserted first because the checks after it index
  // into the list.
  ASSERT_EQ(dataWindow.size(), 59u);
  EXPECT_EQ(dataWindow.front(), "1001 Cancel: 0");
  EXPECT_EQ(dataWindow[31], "1032 FindControl: Control");
  EXPECT_EQ(dataWindow[38], "1201 RowNum: 1");
  EXPECT_EQ(dataWindow.back(), "1221 BySelection: 1");

  const std::vector<std::string> global = ClassMembers(":QelGlobal");
  // The global class has 42 members of its own and then repeats the 59 of the data window under
  // new numbers. Number 31 is left out, so position 29 is member 30 but position 30 is member 32;
  // from there on the number is the position plus 2, up to 100 + 2 = 102 at the end.
  ASSERT_EQ(global.size(), 42u + 59u);
  EXPECT_EQ(global[0], "1 Message: 1");
  EXPECT_EQ(global[29], "30 Projekt: Project");
  EXPECT_EQ(global[30], "32 SetKey: 0");  // no member 31
  EXPECT_EQ(global[41], "43 ImportODBC: 1");
  EXPECT_EQ(global[42], "44 Cancel: 0");
  EXPECT_EQ(global.back(), "102 BySelection: 1");

  for (const std::string& name : QelControlScriptClassNames()) EXPECT_TRUE(ClassRegistered(name)) << name;
}

TEST_F(ProjectModelTest, ProgramsReachTablesElementsAndIndexes) {
  Model().RegisterObjectModel();
  // The variables are declared with the registered class names, so the program depends on the
  // classes already when it is compiled, not only when it runs.
  const std::string declarations = "dim p: Project\ndim k: FamilyClass_Kunden\n";
  // Reaches every kind of object once: elements directly and through variables, two indexes, a
  // module, and the table whose class name was cut but whose member name was not.
  const std::vector<std::string> traced = Run(declarations,
                                              "p := Projekt\n"
                                              "k := p.Kunden\n"
                                              "Trace(k.Liste.FileName)\n"
                                              "Trace(k.Neue_Kunden.CompleteName)\n"
                                              "Trace(p.Artikel.Preise.CompleteName)\n"
                                              "Trace(GetFileName(k.Index_RecordId))\n"
                                              "Trace(GetFileName(k.Index_Standard))\n"
                                              "Trace(GetCompleteObjectName(k.Modul))\n"
                                              "Trace(GetFileName(p." + kLongTable + ".Liste))\n");
  // The complete name keeps the blanks of " Neue Kunden " although the program had to write
  // Neue_Kunden: only the member name is adapted, the element keeps its own. An element's file
  // name comes back as a full path, an index's as the bare name the table was given.
  const std::vector<std::string> expected = {dir.File("Liste.ber"), "Kunden. Neue Kunden ", "Artikel.Preise",
                                             "Kunden.inr",           "Kunden.ID",             "Kunden.Modul",
                                             dir.File("Lang.ber")};
  EXPECT_EQ(traced, expected);
}

TEST_F(ProjectModelTest, ObjectCallbacksAnswerAsTheContractSays) {
  Model().RegisterObjectModel();
  TQelProjectFamily& kunden = project.GetFamily(0);
  TQelProjectScriptObjects& objects = Model().ProjectObjects();
  // This local frame hides the fixture's member of the same name, which Run uses to collect the
  // hints.
  TUserStackBuilder frame;
  struct Case {
    const char* what;
    std::function<void(int16_t&, TUserStackBuilder*)> call;
    int16_t status;
    int64_t handle;  // -1: not read
  };
  // Gives each callback a fresh frame with two values on it, then compares the status and, where
  // the case asks for it, the handle left in entry 0.
  auto call = [&](const Case& c) {
    frame.NewFrame();
    frame.PushInt64(-7);
    frame.PushInt64(0);
    // No case expects 99, so a callback that forgets to set its status fails the check.
    int16_t status = 99;
    c.call(status, &frame);
    EXPECT_EQ(status, c.status) << c.what;
    if (c.handle >= 0) {
      EXPECT_EQ(frame.Entry(0)->Integer, c.handle) << c.what;
    }
  };
  // Read after the registration, because the table has no handle before it.
  const int32_t table = kunden.ScriptObject;
  // Members from 1 on are elements and members from 50 on are indexes, so 50 is index 0 and 60
  // would be index 10, which a table with four does not have. Asking a table or the project for
  // something absent still succeeds with handle 0. Project member 2 is the family at position 2,
  // because Lager at position 1 takes no number, and member 4 lies behind the three opened tables.
  const std::vector<Case> cases = {
      {"element 1", [&](int16_t& s, TUserStackBuilder* f) { objects.CallFamilyClass(table, 1, s, f); }, 0,
       kunden.GetElement(0).ScriptObject},
      {"skipped element 2", [&](int16_t& s, TUserStackBuilder* f) { objects.CallFamilyClass(table, 2, s, f); }, 0, 0},
      {"no element 9", [&](int16_t& s, TUserStackBuilder* f) { objects.CallFamilyClass(table, 9, s, f); }, 0, 0},
      {"member 50: first index", [&](int16_t& s, TUserStackBuilder* f) { objects.CallFamilyClass(table, 50, s, f); },
       0, kunden.GetIndexObject(0)},
      {"no index 60", [&](int16_t& s, TUserStackBuilder* f) { objects.CallFamilyClass(table, 60, s, f); }, 0, 0},
      {"unknown table", [&](int16_t& s, TUserStackBuilder* f) { objects.CallFamilyClass(99999, 1, s, f); }, 0, 0},
      {"project member 2", [&](int16_t& s, TUserStackBuilder* f) { objects.CallProjectFunction(2, s, f); }, 0,
       project.GetFamily(2).ScriptObject},
      {"project member 4", [&](int16_t& s, TUserStackBuilder* f) { objects.CallProjectFunction(4, s, f); }, 0, 0},
      {"index object's member", [&](int16_t& s, TUserStackBuilder* f) {
         // An index object has a handle but is no project element, so asking it for an element's
         // member gives status -1, the same as for handle 0.
         objects.CallProjectElementClass(kunden.GetIndexObject(0), 1, s, f);
       }, -1, -1},
      {"no object", [&](int16_t& s, TUserStackBuilder* f) { objects.CallProjectElementClass(0, 1, s, f); }, -1, -1},
  };
  for (const Case& c : cases) call(c);
  // Without this the index cases would prove little: with a handle of 0, member 50 would look like
  // a missing member and the index object like no object at all.
  EXPECT_NE(kunden.GetIndexObject(0), 0);
}

TEST_F(ProjectModelTest, RegisteredUnregisteredAndRegisteredAgain) {
  const std::string longClass = QelTableClassName(kLongTable);
  // A second registration succeeds only if the first one released every name, since a name still
  // in use is refused. Three rounds also show that taking back works after a repeated
  // registration.
  for (int round = 0; round < 3; ++round) {
    Model().RegisterObjectModel();
    EXPECT_TRUE(ClassRegistered(longClass)) << round;
    EXPECT_GT(Model().ProjectObject(), 0);
    // Calls a global function to show that the classes also work in this round and are not merely
    // listed. The value is 1 + 2 * 256 + 3 * 65536 = 197121.
    EXPECT_EQ(Eval("RGB(1, 2, 3)"), "I:197121") << round;
    Model().UnregisterObjectModel();
    EXPECT_FALSE(Model().Registered());
    for (const std::string& name : {std::string(":QelGlobal"), std::string("Project"), std::string("ProjectElement"),
                                    std::string("DataWnd"), std::string("Report"), std::string("Control"),
                                    std::string("Line"), std::string("FamilyClass_Kunden"), longClass})
      EXPECT_FALSE(ClassRegistered(name)) << name << " round " << round;
    // Handles must not outlive the registration, or a lookup by handle could find an object the
    // session has given up. The index handles are dropped as a list, so their count falls to 0
    // instead of the entries being zeroed.
    EXPECT_EQ(project.GetFamily(0).ScriptObject, 0);
    EXPECT_EQ(project.GetFamily(0).GetElement(0).ScriptObject, 0);
    EXPECT_EQ(project.GetFamily(0).GetIndexObjectCount(), 0);
    EXPECT_EQ(Model().ProjectObject(), 0);
  }
}

TEST_F(ProjectModelTest, AFailedRegistrationIsTakenBack) {
  // A class of that name is registered already: the registration of
  // "Report" fails, and what was registered before it is taken back.
  scripting.RegisterClass("Report", "", -1, nullptr);
  // Yields the text of the exception, or an empty string if none came. An empty string fails the
  // prefix check that follows, so a registration that wrongly succeeds is noticed there.
  const std::string raised = [&] {
    try {
      Model().RegisterObjectModel();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  }();
  // Searching backwards from position 0 can match only at the start, so this compares the prefix
  // and leaves the rest of the message open.
  EXPECT_EQ(raised.rfind("Registering easy class Report", 0), 0u) << raised;
  EXPECT_FALSE(Model().Registered());
  EXPECT_FALSE(ClassRegistered("ProjectElement"));
  EXPECT_FALSE(ClassRegistered("DataWnd"));
  // With the name free again the same model registers without further preparation, so the failed
  // attempt left nothing that blocks it.
  scripting.UnregisterClass("Report");
  Model().RegisterObjectModel();
  EXPECT_TRUE(Model().Registered());
}

TEST_F(ProjectModelTest, ModuleUsesLists) {
  TQelProjectFamily& kunden = project.GetFamily(0);
  AddElement<TQelProjectModule>(kunden, "Hilfen", "Hilfen.mod");
  // The module's name and its file name differ on purpose: the lists expect "Eingabe", taken from
  // Eingabe.mod, and not "Modul_Eingabe". In the same way Kunden's element "Modul" appears as
  // "Kunden".
  auto& form = AddElement<TQelProjectForm>(kunden, "Eingabe", "Eingabe.frm");
  form.GetModule().Name = "Modul_Eingabe";
  form.GetModule().FileName = dir.File("Eingabe.mod");
  // This form gets no module file, so its list ends with the table's main module.
  AddElement<TQelProjectForm>(kunden, "Ohne", "Ohne.frm");
  // Artikel gets its module before Lager does, yet the lists name Lager first: the order of the
  // tables counts, not the order of adding. Lager takes part although it is not open.
  AddElement<TQelProjectModule>(project.GetFamily(2), "Artikelmodul", "Artikel.mod");
  AddElement<TQelProjectModule>(project.GetFamily(1), "Lagermodul", "Lager.mod");
  struct Case {
    std::string name;
    bool restricted;
    std::string list;
  };
  // For "Kunden.Eingabe" unrestricted, Lager and Artikel come from the other tables, Hilfen is
  // Kunden's further module, Kunden its main module and Eingabe the form's. The restricted list
  // drops the first two. Names are compared without regard to case, as "kunden.ohne" shows.
  const std::vector<Case> cases = {
      // Other tables' modules first (unrestricted), then the table's own
      // without its main module, the main module, the form's module.
      {"Kunden.Eingabe", false, "Lager,Artikel,Hilfen,Kunden,Eingabe"},
      {"Kunden.Eingabe", true, "Hilfen,Kunden,Eingabe"},
      {"kunden.ohne", true, "Hilfen,Kunden"},
      {"Kunden", false, "Lager,Artikel,Hilfen,Kunden"},
      {"Kunden", true, "Hilfen,Kunden"},
      {"Artikel", true, "Artikel"},
      // An element that is no form has no table: the module's own name.
      {"Kunden.Liste", false, "Probe"},
      {"Unbekannt", false, "Probe"},
      {"", true, "Probe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Model().ModuleUsesList(c.name, dir.File("Probe.mod"), c.restricted), c.list)
        << c.name << (c.restricted ? " restricted" : "");

  // A list the session does not know is shown, not raised.
  TVlnEasyModule module;
  module.Scripting = &scripting;
  module.FileName = dir.File("Probe.mod");
  Model().GetModuleUses("Kunden", module, true);
  // Exactly one message also shows that none of the ModuleUsesList calls above put one up.
  ASSERT_EQ(messages.Asked.size(), 1u);
  EXPECT_EQ(messages.Asked[0].text, "Modul nicht gefunden. Übersetzen Sie die Anwendung neu.");
  EXPECT_EQ(messages.Asked[0].caption, "Information");
  EXPECT_EQ(messages.Asked[0].icon, kQelIconInformation);
}

TEST(ScriptNames, MemberAndClassNames) {
  struct Case {
    std::string name, member;
    bool identifier;
  };
  // Outer blanks are removed and inner ones become underscores; nothing else is changed, so a name
  // with "!" or a leading digit comes back as it was and is then refused as an identifier. A
  // hyphen and umlauts are accepted. The length limit lies between 39 characters, accepted, and
  // 40, refused.
  const std::vector<Case> cases = {
      {" Neue Kunden ", "Neue_Kunden", true}, {"2Kunden", "2Kunden", false}, {"Kunden", "Kunden", true},
      {"   ", "", false},                     {"Größe", "Größe", true},       {"A-b", "A-b", true},
      {"Preis!", "Preis!", false},            {std::string(39, 'a'), std::string(39, 'a'), true},
      {std::string(40, 'a'), std::string(40, 'a'), false},
  };
  for (const Case& c : cases) {
    // The naming functions are given ANSI text, where an umlaut is one byte, so both the input and
    // the expected name are converted before they are compared.
    const std::string name = hvUtf8ToAnsi(c.name);
    EXPECT_EQ(QelScriptMemberName(name), hvUtf8ToAnsi(c.member)) << c.name;
    // Judges the adapted name, not the original: " Neue Kunden " is accepted only because its
    // blanks are replaced first.
    EXPECT_EQ(QelIsScriptMemberName(QelScriptMemberName(name)), c.identifier) << c.name;
  }
  struct IndexCase {
    const char* file;
    const char* member;
  };
  // The extension decides, in either case: .inr and .ID have fixed names, while other files give
  // their name without the extension. A name that has no extension is used whole.
  const IndexCase indexes[] = {{"Kunden.inr", "Index_RecordId"}, {"KUNDEN.INR", "Index_RecordId"},
                               {"Kunden.ID", "Index_Standard"},  {"Kunden_Name.ix", "Index_Kunden_Name"},
                               {"Name", "Index_Name"}};
  for (const IndexCase& c : indexes) EXPECT_EQ(QelIndexMemberName(c.file), c.member) << c.file;
  EXPECT_EQ(QelTableClassName("Kunden"), "FamilyClass_Kunden");
  // 12 characters of prefix leave room for 28 of the 30, which makes 40.
  EXPECT_EQ(QelTableClassName(std::string(30, 'x')), "FamilyClass_" + std::string(28, 'x'));
  TQelProjectFamily family;
  family.Name = "Kunden";
  // The form keeps a plain pointer to the family and reads its name for the class name, so the
  // family has to be declared first and live longer.
  TQelProjectForm form(&family);
  form.Name = "Eingabe";
  EXPECT_EQ(TQelObjectModel::GetFormClassName(form), "FormClass_Kunden_Eingabe");
}

}  // namespace

namespace {

TEST_F(ObjectModelTest, ControlClassesRegisteredAndUnregistered) {
  // Registers the control classes directly in the session, without the object model, so this test
  // needs no project.
  RegisterControlScriptClasses(scripting);
  const std::vector<std::string> common = {"1 Color: 1", "2 Visible: 1", "3 Left: 1",  "4 Top: 1",
                                           "5 Width: 1", "6 Height: 1", "7 Hint: 3"};
  // Puts a control's own members behind the seven that all controls share, which is the order
  // ClassMembers is expected to return.
  auto with = [&](std::vector<std::string> own) {
    std::vector<std::string> all = common;
    all.insert(all.end(), own.begin(), own.end());
    return all;
  };
  struct Case {
    const char* name;
    std::vector<std::string> members;
  };
  // A number belongs to the member's name, not to its place in the class: Text is 8 wherever it
  // occurs, and Reference therefore goes from 8 straight to 13.
  const std::vector<Case> cases = {
      {"Control", common},
      {"Label", with({"8 Text: 3"})},
      {"CalcLabel", with({"12 Formula: 3"})},
      {"Reference", with({"8 Text: 3", "13 OnClick: 3"})},
      {"CheckBox", with({"8 Text: 3", "11 Checked: 1"})},
      {"PageControl", with({"14 ViewPage: 1"})},
      {"RadioGroup", with({"8 Text: 3", "15 ItemIndex: 1"})},
      {"Timer", with({"9 Enabled: 1", "10 Interval: 1"})},
      {"Image", with({"16 FileName: 3"})},
      {"Line", common},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassMembers(c.name), c.members) << c.name;
  const std::vector<std::string> grid = ClassMembers("DataGrid");
  // The grid has the seven common members and then 21 more numbered 1201 to 1221, the same range
  // that closes the data window's list.
  ASSERT_EQ(grid.size(), 7u + 21u);
  EXPECT_EQ(grid[7], "1201 RowNum: 1");
  EXPECT_EQ(grid.back(), "1221 BySelection: 1");
  EXPECT_EQ(QelControlScriptClassNames().size(), 20u);
  // The same names again are refused with the session's error.
  try {
    // The error must name Control, so the second attempt is refused at that class.
    RegisterControlScriptClasses(scripting);
    ADD_FAILURE() << "registered twice";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Registering easy class Control", 0), 0u) << e.what();
  }
  // One call is enough to remove all the classes, even after the refused second registration.
  UnregisterControlScriptClasses(scripting);
  for (const std::string& name : QelControlScriptClassNames()) EXPECT_FALSE(ClassRegistered(name)) << name;
}

}  // namespace
