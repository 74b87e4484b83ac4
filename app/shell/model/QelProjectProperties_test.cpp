// The project's items as the object inspector sees them, over the demo
// application's project (made by the demo generator): one row per
// published property with its German name, editor kind, shown value, value
// list, visibility, read-only state and dialog button; then the values the
// items set themselves and the texts the published interface refuses.
#include "app/shell/model/QelProjectProperties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "app/shell/model/QelMessenger.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Replies kQelAnswerOK to every question, so no test waits for a person, and keeps each one as
// "caption: text" for comparison. The two int arguments play no part in what is recorded.
class RecordingMessenger : public TQelMessenger {
 public:
  int Ask(const std::string& text, const std::string& caption, int, int) override {
    Messages.push_back(caption + ": " + text);
    return kQelAnswerOK;
  }
  std::vector<std::string> Messages;
};

// One line per published property: name | display | kind | shown | list |
// visible | read-only | dialog (texts in UTF-8).
std::string Rows(TQelInspectorItem& item) {
  std::ostringstream out;
  // The rows follow the order of GetPublishedProperties, so the expected texts below fix that
  // order as well as the contents.
  for (const TQelPublishedProperty& property : item.GetPublishedProperties()) {
    const std::string& name = property.Name;
    // Both texts are seeded before the item is asked: a property for which it supplies nothing
    // still shows its own name and its published text. CompleteName therefore appears as its own
    // display name.
    std::string display = name, value = item.GetPublishedText(name), list;
    item.GetPropertyDisplayName(name, display);
    item.GetPropertyValue(name, value);
    // The separator goes in front of every entry but the first; a property without a value list
    // leaves the column empty.
    for (const std::string& entry : item.GetPropertyValues(name)) list += (list.empty() ? "" : ";") + entry;
    bool dialog = false;
    item.HasPropertyDialog(name, dialog);
    // Display, value and list leave the item in the ANSI code page and are converted here, because
    // the expected literals are UTF-8. The flags print as 1 or 0, the editor kind as its number.
    out << name << "|" << hvAnsiToUtf8(display) << "|" << int(item.GetPropertyEditorKind(name)) << "|"
        << hvAnsiToUtf8(value) << "|" << hvAnsiToUtf8(list) << "|" << item.IsPropertyVisible(name) << "|"
        << item.IsPropertyReadOnly(name) << "|" << dialog << "\n";
  }
  return out.str();
}

// The demo project is generated once for the whole suite, but each test loads it into a project of
// its own. Changes in memory therefore do not reach the next test, while files written into the
// folder stay there for the rest of the suite.
class ProjectInspectableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    demo_ = new TempDir;
    // Without VLN_TEST_BIN_DIR the generator is looked for under tools in the current directory.
    const char* bin = std::getenv("VLN_TEST_BIN_DIR");
    // The quotes keep a folder with blanks together as one shell argument. Only standard output is
    // discarded, so error output of the generator still shows.
    const std::string command =
        std::string(bin != nullptr ? bin : ".") + "/tools/vln_make_demo --rows 0 '" + demo_->Path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // The pointer goes back to null, the state that SetUp tests for.
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
  }
  void SetUp() override {
    // A fatal check, since the next line dereferences the pointer.
    ASSERT_NE(demo_, nullptr);
    project.FileName = demo_->File("Einkauf.VLN");
    project.LoadFromFile();
    // Tests that expect a message read it from this recorder; the project item gets it through the
    // services handed to QelInspectProject.
    services.Messenger = &messenger;
  }
  // The demo project must hold a table "Kunden", as the result is dereferenced unchecked.
  // KundenForm in turn needs a form as element 0 of that table; another class would end in
  // std::bad_cast.
  TQelProjectFamily& Kunden() { return *project.FindFamilyByName("Kunden"); }
  TQelProjectForm& KundenForm() { return dynamic_cast<TQelProjectForm&>(Kunden().GetElement(0)); }
  std::string Folder() const { return demo_->Path().string(); }

  static TempDir* demo_;
  TQelProject project;
  RecordingMessenger messenger;
  TQelInspectorServices services;
};
TempDir* ProjectInspectableTest::demo_ = nullptr;

TEST_F(ProjectInspectableTest, RowsOfTheProject) {
  // Values other than the initial ones show that the rows are read from the project: the initial
  // Version is 1, the row must say 3.
  project.Version = 3;
  project.Authors = "Anna";
  auto item = QelInspectProject(project, services);
  EXPECT_EQ(item->Item(), &project);
  EXPECT_EQ(Rows(*item),
            "ApplicationType|Applikationstyp|1|Mehrfensteranwendung|Mehrfensteranwendung;Einfensteranwendung|1|0|0\n"
            "HelpLevel|Hilfe|1|Keine|Keine;Standard;Kontextsensitiv|1|0|0\n"
            "IconFile|Symbol|3|||1|0|0\n"
            "IncludePassword|Password einbinden|1|False||1|0|0\n"
            "Authors|Autoren|3|Anna||1|0|1\n"
            "Copyright|Copyright|3|||1|0|1\n"
            "Description|Beschreibung|3|||1|0|1\n"
            "Edition|Edition|3|||1|0|1\n"
            "FileName|Pfad|0|" + project.FileName + "||1|1|0\n"
            "Name|Titel|0|Einkauf||1|0|0\n"
            "Revision|Revision|0|1||1|0|0\n"
            "Version|Version|0|3||1|0|0\n"
            "Tag|Tag|0|0||0|0|0\n");
}

TEST_F(ProjectInspectableTest, RowsOfTheDatabaseRecord) {
  auto item = QelInspectDatabase(project.Database);
  EXPECT_EQ(Rows(*item),
            "Location|Pfad|0|" + project.Database.Location + "||1|0|0\n"
            "DatabaseType|Datenbanktyp|0|dtDirectory||1|1|0\n"
            "Name|Titel|0|||0|1|0\n"
            "Tag|Tag|0|0||0|0|0\n");
  // Location is the one editable property, assigned by the inspector.
  EXPECT_FALSE(item->SetPropertyValue("Location", "/daten/x.vlnd"));
  EXPECT_TRUE(item->SetPublishedText("Location", "/daten/x.vlnd"));
  EXPECT_EQ(project.Database.Location, "/daten/x.vlnd");
  // The type follows from the location: the row above still said dtDirectory, and the new name
  // ending in .vlnd turns it into dtSingleFile without anyone assigning it. Being derived, it
  // refuses a text of its own in the next line.
  EXPECT_EQ(item->GetPublishedText("DatabaseType"), "dtSingleFile");
  EXPECT_FALSE(item->SetPublishedText("DatabaseType", "dtDirectory"));
}

TEST_F(ProjectInspectableTest, RowsOfATable) {
  // Two rights are enough to show the list form. The shown value carries the German member names,
  // whereas the published text of the same property uses identifiers such as trAppend.
  Kunden().SetRights(trAppend | trEdit);
  auto item = QelInspectFamily(Kunden());
  EXPECT_EQ(Rows(*item),
            "FileName|Pfad|3|" + Kunden().FileName + "||1|1|1\n"
            "Name|Titel|0|Kunden||1|1|0\n"
            "Position|Suchpfad|1|Projekt|Lokal;Projekt;Resident|1|0|0\n"
            "Rights|Rechte|0|[Neueingabe,Editieren]||1|0|0\n"
            "Exclusive|Exklusiv|0|False||1|0|0\n"
            "Tag|Tag|0|0||0|0|0\n");
  // Members of a set are translated by the same call as property names. One string serves here as
  // both name and result, so the call has to cope with the two being the same object.
  std::string member = "trDelete";
  item->GetPropertyDisplayName(member, member);
  EXPECT_EQ(hvAnsiToUtf8(member), "Löschen");
}

TEST_F(ProjectInspectableTest, RowsOfElements) {
  // The job is appended behind the form, the only element the demo table has, and so becomes
  // element 1, which is inspected further down. Ownership passes to the table with the move.
  auto job = std::make_unique<TQelProjectJob>(&Kunden());
  job->Name = "Monat";
  job->FileName = Folder() + "/Monat.job";
  Kunden().AddElement(std::move(job));
  KundenForm().SetRights(frEdit);
  KundenForm().SetUsage(fuUserMode | fuFormContext);
  // Unlike the rights of a table, the form's Rights and Usage are shown with their identifiers.
  // The German names are available only member by member, which the loop below checks.
  auto form = QelInspectElement(KundenForm());
  EXPECT_EQ(Rows(*form),
            "Name|Titel|0|Kunden||1|0|0\n"
            "CompleteName|CompleteName|0|Kunden.Kunden||0|1|0\n"
            "FileName|Pfad|3|" + KundenForm().FileName + "||1|1|1\n"
            "Tag|Tag|0|0||0|0|0\n"
            "Rights|Rechte|0|[frEdit]||1|0|0\n"
            "Usage|Verwendung|0|[fuUserMode,fuFormContext]||1|0|0\n");
  const struct {
    const char* member;
    const char* german;
  } members[] = {{"frAppend", "Neueingabe"},         {"frEdit", "Editieren"},
                 {"frDelete", "Löschen"},             {"fuUserMode", "DatensätzeBearbeiten"},
                 {"fuLinkedRecords", "VerknüpfteDatensätze"}, {"fuAllowClose", "SchließenZulassen"},
                 {"fuShowPanel", "AdlPanelAnzeigen"}, {"fuFormContext", "FormularbezogeneMakros"}};
  for (const auto& m : members) {
    // Starting from the identifier means that a member without a translation fails the comparison
    // with its own name in the output.
    std::string display = m.member;
    form->GetPropertyDisplayName(m.member, display);
    EXPECT_EQ(hvAnsiToUtf8(display), m.german) << m.member;
  }
  auto monat = QelInspectElement(Kunden().GetElement(1));
  EXPECT_EQ(Rows(*monat),
            "Name|Titel|0|Monat||1|0|0\n"
            "CompleteName|CompleteName|0|Kunden.Monat||0|1|0\n"
            "FileName|Pfad|3|" + Folder() + "/Monat.job||1|1|1\n"
            "Tag|Tag|0|0||0|0|0\n");
  // A form-bound module is an element too.
  auto bound = QelInspectElement(KundenForm().GetModule());
  // The module belongs to the form and is not in the table's element list, yet the same function
  // inspects it; its published name must agree with what the module itself reports.
  EXPECT_EQ(bound->GetPublishedText("CompleteName"), KundenForm().GetModule().GetCompleteName());
  // Starts as false so that the true below must come from the call. A return of false with
  // doDefault true hands the editing over to the inspector's own editor.
  bool doDefault = false;
  EXPECT_FALSE(monat->EditPropertyInDialog("FileName", doDefault));
  EXPECT_TRUE(doDefault);
  EXPECT_FALSE(monat->SetPropertyValue("Name", "Jahr"));
}

TEST_F(ProjectInspectableTest, ProjectSetsItsOwnValues) {
  auto item = QelInspectProject(project, services);
  // Version and Revision accept every text as handled and turn an unusable one into 0: "abc" is no
  // number, "40000" lies above the int16_t limit of 32767, and "-1" is negative. 32767 itself
  // still passes.
  const struct {
    const char* name;
    const char* text;
    bool handled;
    int16_t version, revision;
  } cases[] = {
      {"Version", "0", true, 0, 1},     {"Version", "40000", true, 0, 1}, {"Version", "abc", true, 0, 1},
      {"Version", "7", true, 7, 1},     {"Revision", "0", true, 1, 0},    {"Revision", "-1", true, 1, 0},
      {"Revision", "32767", true, 1, 32767},
  };
  for (const auto& c : cases) {
    // Both numbers restart at 1 for each case, so a write to the wrong one of the two would show.
    project.Version = 1;
    project.Revision = 1;
    EXPECT_EQ(item->SetPropertyValue(c.name, c.text), c.handled) << c.name << " " << c.text;
    EXPECT_EQ(project.Version, c.version) << c.name << " " << c.text;
    EXPECT_EQ(project.Revision, c.revision) << c.name << " " << c.text;
  }
  // The item takes the German text from its value list, not the identifier atSDI.
  EXPECT_TRUE(item->SetPropertyValue("ApplicationType", "Einfensteranwendung"));
  EXPECT_EQ(project.GetApplicationType(), atSDI);
  // Another case is left to the inspector, whose own text it is not either.
  EXPECT_FALSE(item->SetPropertyValue("ApplicationType", "einfensteranwendung"));
  EXPECT_FALSE(item->SetPublishedText("ApplicationType", "einfensteranwendung"));
  EXPECT_EQ(project.GetApplicationType(), atSDI);
  EXPECT_TRUE(item->SetPropertyValue("HelpLevel", "Kontextsensitiv"));
  EXPECT_EQ(project.GetHelpLevel(), hlContext);
  // False means that the item does not handle the property itself; the inspector then writes it
  // through SetPublishedText.
  EXPECT_FALSE(item->SetPropertyValue("Name", "Neu"));
  EXPECT_FALSE(item->SetPropertyValue("IncludePassword", "True"));
}

TEST_F(ProjectInspectableTest, IconFileTakesOnlyASupportedIcon) {
  const std::string good = Folder() + "/gut.ico", bad = Folder() + "/schlecht.ico";
  // The explicit length of 10 is needed because the content starts with zero bytes, at which a
  // plain C string would end. The two files differ in their seventh and eighth bytes alone.
  WriteTestFile(good, std::string("\0\0\1\0\1\0\x20\x20\x10\0", 10));
  WriteTestFile(bad, std::string("\0\0\1\0\1\0\x10\x10\x10\0", 10));
  auto item = QelInspectProject(project, services);
  EXPECT_TRUE(item->SetPropertyValue("IconFile", good));
  EXPECT_EQ(project.IconFile, good);
  EXPECT_TRUE(messenger.Messages.empty());
  // A refused icon counts as handled too: the property is emptied instead of keeping the previous
  // path, and the user gets one message.
  EXPECT_TRUE(item->SetPropertyValue("IconFile", bad));
  EXPECT_EQ(project.IconFile, "");
  ASSERT_EQ(messenger.Messages.size(), 1u);
  EXPECT_EQ(messenger.Messages[0], "Information: Das Icon '" + bad +
                                       "' existiert nicht oder weist nicht das unterstützte Format (32x32 "
                                       "Pixel/16 Farben) auf.");
  // Assigned directly to have something to clear. The empty text removes the icon without a check,
  // so the message count stays at 1.
  project.IconFile = good;
  EXPECT_TRUE(item->SetPropertyValue("IconFile", ""));
  EXPECT_EQ(project.IconFile, "");
  EXPECT_EQ(messenger.Messages.size(), 1u);
}

TEST_F(ProjectInspectableTest, LongTextsGoThroughTheTextDialog) {
  std::string shown;
  bool answer = false;
  services.EditText = [&](std::string& text) {
    shown = text;
    text = "Anna\r\nBert";
    return answer;
  };
  project.Authors = "Anna";
  auto item = QelInspectProject(project, services);
  bool doDefault = true;
  EXPECT_FALSE(item->EditPropertyInDialog("Authors", doDefault));
  EXPECT_FALSE(doDefault);  // cancelled: neither changed nor the inspector's own editor
  EXPECT_EQ(shown, "Anna");
  EXPECT_EQ(project.Authors, "Anna");
  answer = true;
  EXPECT_TRUE(item->EditPropertyInDialog("Authors", doDefault));
  EXPECT_EQ(project.Authors, "Anna\r\nBert");
  // IconFile has a dialog too, but not the text dialog; the item leaves it to the inspector and
  // says so through doDefault.
  EXPECT_FALSE(item->EditPropertyInDialog("IconFile", doDefault));
  EXPECT_TRUE(doDefault);
}

TEST_F(ProjectInspectableTest, TablePositionTakesTheGermanTexts) {
  auto item = QelInspectFamily(Kunden());
  // The cases build on each other: "projekt" differs in case from the listed text, is not handled,
  // and must leave the tpInstall set by the row before it.
  const struct {
    const char* text;
    bool handled;
    TTablePosition position;
  } cases[] = {{"Lokal", true, tpLocal}, {"Resident", true, tpInstall}, {"projekt", false, tpInstall},
               {"Projekt", true, tpProject}};
  for (const auto& c : cases) {
    EXPECT_EQ(item->SetPropertyValue("Position", c.text), c.handled) << c.text;
    EXPECT_EQ(Kunden().GetPosition(), c.position) << c.text;
  }
  EXPECT_FALSE(item->SetPropertyValue("Rights", "[trEdit]"));
}

// What the inspector writes itself: a text of the property's type, else
// nothing changes.
TEST_F(ProjectInspectableTest, PublishedTextsOfTheirType) {
  // One item per kind of object serves all cases, so a refused text can be checked against the
  // value that an earlier accepted row left behind.
  auto project_item = QelInspectProject(project, services);
  auto table = QelInspectFamily(Kunden());
  auto form = QelInspectElement(KundenForm());
  // Set texts may contain blanks and any case and come back in declaration order: "[ trIndex ,
  // TRAPPEND ]" reads back as "[trAppend,trIndex]". One foreign member refuses the whole text.
  // Position wants its identifier here, the reverse of SetPropertyValue, and Version refuses
  // "40000" where SetPropertyValue stores 0. An unknown property reads as an empty text.
  const struct {
    TQelInspectorItem* item;
    const char* name;
    const char* text;
    bool accepted;
    const char* after;
  } cases[] = {
      {table.get(), "Rights", "[trAppend,trEdit]", true, "[trAppend,trEdit]"},
      {table.get(), "Rights", "[ trIndex , TRAPPEND ]", true, "[trAppend,trIndex]"},
      {table.get(), "Rights", "[]", true, "[]"},
      {table.get(), "Rights", "[trAppend,frEdit]", false, "[]"},
      {table.get(), "Rights", "[trAppend", false, "[]"},
      {table.get(), "Exclusive", "True", true, "True"},
      {table.get(), "Exclusive", "ja", false, "True"},
      {table.get(), "Position", "tpLocal", true, "tpLocal"},
      {table.get(), "Position", "Lokal", false, "tpLocal"},
      {table.get(), "Tag", "12", true, "12"},
      {table.get(), "Tag", "1x", false, "12"},
      {form.get(), "Usage", "[fuShowPanel,fuAllowClose]", true, "[fuAllowClose,fuShowPanel]"},
      {form.get(), "Usage", "[fuNothing]", false, "[fuAllowClose,fuShowPanel]"},
      {form.get(), "CompleteName", "X.Y", false, "Kunden.Kunden"},
      {project_item.get(), "Version", "40000", false, "1"},
      {project_item.get(), "Version", "-5", true, "-5"},
      {project_item.get(), "Revision", "", false, "1"},
      {project_item.get(), "IncludePassword", "True", true, "True"},
      {project_item.get(), "HelpLevel", "hlStandard", true, "hlStandard"},
      {project_item.get(), "Unknown", "1", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.item->SetPublishedText(c.name, c.text), c.accepted) << c.name << " " << c.text;
    EXPECT_EQ(c.item->GetPublishedText(c.name), c.after) << c.name << " " << c.text;
  }
  // Reads the objects directly, to show that the accepted texts arrived in them and not just in
  // the inspector items.
  EXPECT_EQ(KundenForm().GetUsage(), fuAllowClose | fuShowPanel);
  EXPECT_TRUE(project.GetIncludePassword());
}

TEST(ProjectPropertyHints, OneNameAndOneFileLinePerElementClass) {
  TQelProjectFamily family;
  // The elements only refer to the table and are not added to it, so they can live on the stack
  // next to it.
  TQelProjectForm form(&family);
  TQelProjectReport report(&family);
  TQelProjectJob job(&family);
  TQelProjectModule module(&family);
  std::vector<std::string> lines;
  // The list type is spelled out because the four pointers have different classes, from which no
  // common element type can be deduced.
  for (const TQelProjectElement* element : std::initializer_list<const TQelProjectElement*>{&form, &report, &job, &module})
    QelAddPropertyHints(*element, lines);
  std::string joined;
  for (const std::string& line : lines) joined += hvAnsiToUtf8(line) + "\n";
  EXPECT_EQ(joined,
            "TQelProjectForm.Name=Name des Formulars\n"
            "TQelProjectForm.FileName=Vollständiger Dateiname des Formulars *.frm\n"
            "TQelProjectReport.Name=Name des Breichtes\n"
            "TQelProjectReport.FileName=Vollständiger Dateiname des Berichts *.ber\n"
            "TQelProjectJob.Name=Name des Jobs\n"
            "TQelProjectJob.FileName=Vollständiger Dateiname des Jobs *.job\n"
            "TQelProjectModule.Name=Name des Modules\n"
            "TQelProjectModule.FileName=Vollständiger Dateiname des Moduls *.mod\n");
}

TEST(InspectorTexts, SetsIntegersAndBooleans) {
  // Bit i of a set stands for entry i of the names, so 0b101 selects "a" and "c".
  const std::vector<std::string> members{"a", "b", "c"};
  EXPECT_EQ(QelSetText(members, 0b101), "[a,c]");
  EXPECT_EQ(QelSetText(members, 0), "[]");
  // The start value matches no result, so the first parse must have written it. The brackets may
  // be missing, but an empty entry as in "[a,,b]" refuses the text and leaves bits as they were.
  uint32_t bits = 99;
  EXPECT_TRUE(QelParseSetText("b", members, bits));
  EXPECT_EQ(bits, 0b010u);
  EXPECT_FALSE(QelParseSetText("[a,,b]", members, bits));
  EXPECT_EQ(bits, 0b010u);
  int64_t value = 0;
  EXPECT_TRUE(QelParseIntegerText("-32768", -32768, 32767, value));
  EXPECT_EQ(value, -32768);
  // Both limits are inclusive, so 32768 is the first value too many. The last text would not even
  // fit into 64 bits, and a leading blank is not skipped.
  for (const char* bad : {"", "-", "+", "32768", "1.5", " 1", "99999999999999999999999"})
    EXPECT_FALSE(QelParseIntegerText(bad, -32768, 32767, value)) << bad;
  bool flag = false;
  // The case of the word does not matter; a number is not accepted as a boolean.
  EXPECT_TRUE(QelParseBooleanText("true", flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(QelParseBooleanText("1", flag));
}

}  // namespace
