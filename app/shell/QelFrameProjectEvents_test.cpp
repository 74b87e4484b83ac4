// The project window's events, raised directly on a frame with the demo
// application open: renaming and removing elements (windows and saved
// placements follow), adding a write-protected table, and a table file
// change that fails.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiSubWindow>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/forms/model/QelUIConfiguration.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/QelTableDesigns.h"
#include "app/shell/model/QelFormConfiguration.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// A window whose close query answers with the Allow switch, which starts at false, so opening one
// is enough to have a window that will not go.
class RefusingForm : public TQelStandardForm {
 public:
  bool CloseQuery() override { return Allow; }
  bool Allow = false;
};

// Opens windows on the demo frame and keeps saved placements in the configuration file the frame
// names for its project, so a test can compare what an event did on the screen with what it did on
// disk.
class ProjectEventsTest : public DemoFrameTest {
 protected:
  // Kind, name and editor flag together identify an element's window for the frame, so they are
  // set before the window is handed over. AddChild takes the window; the tests never delete it.
  template <typename Form = TQelStandardForm>
  Form* OpenWindow(int32_t kind, const std::string& name, bool editor) {
    auto* window = new Form();
    window->WindowKind = kind;
    window->ElementName = name;
    window->EditorFlag = editor ? 1 : 0;
    window->setWindowTitle(QString::fromStdString(name));
    frame->AddChild(window);
    window->show();
    return window;
  }
  std::string ConfigFile() const { return frame->GetUserDataFileName(frame->ProjectFileName, ".cfg"); }
  void SaveEntries(const std::vector<std::tuple<std::string, int32_t, uint8_t>>& entries) {
    TQelUIConfiguration config;
    for (const auto& [name, kind, editor] : entries) {
      auto entry = TQelUIConfiguration::CreateEntry(kind, editor);
      entry->Name = name;
      entry->Kind = kind;
      entry->EditorFlag = editor;
      entry->Width = entry->Height = 100;
      config.Entries.push_back(std::move(entry));
    }
    // The folder for user data may not exist yet, and saving needs it; an existing folder is left
    // as it is.
    std::filesystem::create_directories(std::filesystem::path(ConfigFile()).parent_path());
    TQelConfigurationFile::Save(ConfigFile(), config);
  }
  // A failed load is reported but does not stop the test, so the comparison that follows then
  // fails as well. An entry reads as name, kind and editor flag, as in "Kunden.Kartei 4 0".
  std::vector<std::string> SavedEntries() const {
    TQelUIConfiguration config;
    EXPECT_EQ(TQelConfigurationFile::Load(ConfigFile(), config), TQelConfigurationLoad::Loaded);
    std::vector<std::string> names;
    for (const auto& e : config.Entries)
      names.push_back(e->Name + " " + std::to_string(e->Kind) + " " + std::to_string(e->EditorFlag));
    return names;
  }
  // Name and title are listed together, so a rename that reaches only one of them shows up.
  // Children that are no standard forms give a null cast and are left out.
  std::vector<std::string> Windows() const {
    std::vector<std::string> names;
    for (QWidget* child : frame->Children())
      if (auto* w = qobject_cast<TQelStandardForm*>(child))
        names.push_back(w->ElementName + " " + w->windowTitle().toStdString());
    return names;
  }
};

}  // namespace

TEST_F(ProjectEventsTest, RenameRecaptionsWindowsAndRenamesSavedEntries) {
  OpenWindow(4, "Kunden.Kunden", false);
  OpenWindow(4, "Kunden.Kunden", true);
  OpenWindow(4, "kunden.kunden", false);  // names compare exactly
  // Only the first two entries match in both name and kind. The third has the same name under kind
  // 5 and must keep it.
  SaveEntries({{"Kunden.Kunden", 4, 0}, {"Kunden.Kunden", 4, 1}, {"Kunden.Kunden", 5, 0}, {"Artikel.Artikel", 4, 0}});
  frame->ProjectWindowRenameElement("Kunden.Kunden", "Kunden.Kartei", 4);
  EXPECT_EQ(Windows(), (std::vector<std::string>{"Kunden.Kartei Kunden.Kartei", "Kunden.Kartei Kunden.Kartei",
                                                 "kunden.kunden kunden.kunden"}));
  EXPECT_EQ(SavedEntries(), (std::vector<std::string>{"Kunden.Kartei 4 0", "Kunden.Kartei 4 1", "Kunden.Kunden 5 0",
                                                      "Artikel.Artikel 4 0"}));
  // Tables and the data model are not renamed this way.
  frame->ProjectWindowRenameElement("Kunden.Kartei", "Kunden.X", 2);
  // The entry still has the name given by the first rename, so the call with kind 2 passed it by.
  EXPECT_EQ(SavedEntries().front(), "Kunden.Kartei 4 0");
}

TEST_F(ProjectEventsTest, RemovalClosesWindowsAndDropsEntries) {
  OpenWindow(6, "Kunden.Liste", true);
  OpenWindow(6, "Kunden.Liste", false);
  OpenWindow(6, "Kunden.Andere", false);
  SaveEntries({{"Kunden.Liste", 6, 1}, {"Kunden.Liste", 6, 0}, {"Kunden.Andere", 6, 0}});
  // Starts at the opposite of the expected answer, so a call that never writes it fails the test.
  bool may = false;
  frame->ProjectWindowCanRemoveElement("Kunden.Liste", may, 6);
  EXPECT_TRUE(may);
  frame->ProjectWindowRemoveElement("Kunden.Liste", 6);
  // Closing can finish through queued events, so these run before the remaining windows are
  // listed.
  QCoreApplication::processEvents();
  EXPECT_EQ(Windows(), std::vector<std::string>{"Kunden.Andere Kunden.Andere"});
  EXPECT_EQ(SavedEntries(), std::vector<std::string>{"Kunden.Andere 6 0"});
}

TEST_F(ProjectEventsTest, AWindowThatRefusesToCloseRefusesTheRemoval) {
  OpenWindow<RefusingForm>(4, "Kunden.Kunden", false);
  bool may = true;
  // The question is not free of effects: to learn whether the element may go, the frame tries to
  // close its windows. The refusing one turns the answer from true to false.
  frame->ProjectWindowCanRemoveElement("Kunden.Kunden", may, 4);
  EXPECT_FALSE(may);
  // A table's removal closes its windows except forms.
  OpenWindow(6, "Kunden.Liste", true);
  // The answer is still false from the call before, so true must be written anew. The refusing
  // form belongs to the table but is not asked, while the window of kind 6 is closed by this call
  // alone.
  frame->ProjectWindowCanRemoveElement("Kunden", may, 2);
  EXPECT_TRUE(may);
  QCoreApplication::processEvents();
  EXPECT_EQ(Windows(), std::vector<std::string>{"Kunden.Kunden Kunden.Kunden"});
}

TEST_F(ProjectEventsTest, RemovingATableFreesItsComponent) {
  ASSERT_NE(frame->FindOpenTable("Protokoll"), nullptr);
  // The count is taken first, so the test sees that exactly one component went and no other table
  // was closed along with it.
  const size_t before = frame->OpenTables().size();
  frame->ProjectWindowRemoveElement("Protokoll", 2);
  EXPECT_EQ(frame->OpenTables().size(), before - 1);
}

// Whichever answer is given, the table joins the project and opens; the answer decides only
// whether the file gets its write permission back.
TEST_F(ProjectEventsTest, AddingAWriteProtectedTableAsksTheReadOnlyQuestion) {
  // A copy of the Kunden table under another name, its data file
  // write-protected.
  const std::filesystem::path data = demo.Path() / "Daten";
  // The copies land in the folder being walked, and the walk may meet them, but their names begin
  // with "Kopie" and so are not copied again.
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    // A match at position 0 means the name starts with "Kunden."; substr(6) keeps the dot, so
    // "Kunden.dat" becomes "Kopie.dat".
    if (name.rfind("Kunden.", 0) == 0)
      std::filesystem::copy_file(entry.path(), data / ("Kopie" + name.substr(6)));
  }
  const std::string file = (data / "Kopie.dat").string();
  ASSERT_TRUE(std::filesystem::exists(file));
  struct Case {
    int answer;
    bool writable;
  };
  // Each pass protects the file again and ends with the table taken out of the project, so the
  // second answer meets the same start as the first.
  for (const Case c : {Case{idNo, false}, Case{idYes, true}}) {
    ::chmod(file.c_str(), 0444);
    auto family = std::make_unique<TQelProjectFamily>();
    family->Name = "Kopie";
    family->FileName = file;
    family->SetRights(trAppend | trEdit | trDelete | trIndex);
    // The pointer is moved into the project next, so the family is reached through this reference
    // from then on.
    TQelProjectFamily& added = *family;
    frame->Project()->AddFamily(std::move(family));
    ScopedMessageAnswers answers({c.answer});
    bool done = false;
    frame->ProjectWindowAddTable(added, done, false);
    EXPECT_TRUE(done);
    // Must stop the test on failure, as the next checks read the first question.
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(),
              "Tabelle 'Kopie.dat' ist schreibgeschützt - Schreibschutz jetzt entfernen?");
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Bestätigen");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ((info.st_mode & S_IWUSR) != 0, c.writable);
    TQelTableComponent* table = frame->FindOpenTable("Kopie");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->Active());
    // Without the write bit the table is opened without rights.
    frame->ProjectWindowRemoveElement("Kopie", 2);
    // Removing the element dropped the open component; the family itself has to go too, or the
    // next pass would add a second "Kopie".
    frame->Project()->RemoveFamily(&added);
  }
}

// The table designer on a new table: it makes the table (two columns) and
// a password typed on its table page, or is cancelled.
class NewTableDesigns : public IQelTableDesigns {
 public:
  bool DesignTable(QWidget*, VlnDataSet::TVlnTable& table, bool newTable, std::u16string& typedKey) override {
    // Noted before the answer is given, so cancelled calls are counted too.
    calls.push_back(table.GetTableBaseName() + (newTable ? " new" : " stored"));
    // Cancelling returns before the table is touched, so no file is made.
    if (!Ok) return false;
    table.SetTableLevel(3);
    table.FieldDefsVln().Add("Nr", dtAutoInc, false, 0);
    table.FieldDefsVln().Add("Name", dtString, false, 20);
    table.CreateTable();
    // The typed text carries two parts split by a semicolon: the password, and a number that the
    // project stores as a wrapped key.
    typedKey = u"geheim;4711";
    return true;
  }
  void ShowTableStructure(QWidget*, VlnDataSet::TVlnTable&) override {}
  bool FulltextIndexWizard(QWidget*, VlnDataSet::TVlnTable&, std::string&) override { return false; }
  bool Ok = false;
  std::vector<std::string> calls;
};

// A new table goes through the designer before it joins the project: a
// cancelled designer adds nothing; after OK the table is in the project,
// open, with the password typed in the designer stored with it.
TEST_F(ProjectEventsTest, ANewTableIsDesignedFirstAndKeepsItsTypedPassword) {
  NewTableDesigns designs;
  // The designer is set for the whole program, so the one found here is put back at the end;
  // designs lives only as long as this test.
  IQelTableDesigns* previous = QelSetTableDesigns(&designs);
  const std::string file = (demo.Path() / "Daten" / "Neu.dat").string();
  const int families = frame->Project()->GetFamilyCount();
  const size_t tables = frame->OpenTables().size();
  // No answers are prepared, as no message is expected; any that comes is reported as a failure
  // below.
  ScopedMessageAnswers answers;

  frame->ProjectWindow()->AddTable(file, true);
  // The designer sees the base name in capitals although the file is "Neu.dat".
  EXPECT_EQ(designs.calls, std::vector<std::string>{"NEU new"});
  EXPECT_EQ(frame->Project()->GetFamilyCount(), families);
  EXPECT_EQ(frame->OpenTables().size(), tables);
  EXPECT_EQ(frame->FindOpenTable("Neu"), nullptr);

  designs.Ok = true;
  // The same file is added again, which also shows that the cancelled attempt left nothing in the
  // way.
  frame->ProjectWindow()->AddTable(file, true);
  EXPECT_EQ(designs.calls, (std::vector<std::string>{"NEU new", "NEU new"}));
  const TQelProjectFamily* family = frame->Project()->FindFamilyByName("Neu");
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->GetPassword(), "geheim");
  // The number is not readable from the family alone: it takes the project's master key to unwrap
  // it.
  EXPECT_EQ(family->UnwrapKey(frame->Project()->MasterKey), 4711u);
  const TQelTableComponent* table = frame->FindOpenTable("Neu");
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->Active());
  EXPECT_TRUE(frame->ProjectWindow()->Modified());
  for (const auto& asked : answers.Asked()) ADD_FAILURE() << asked.text.toStdString();
  QelSetTableDesigns(previous);
  // The demo's copy is not saved.
  frame->ProjectWindow()->SetModified(false);
}

TEST_F(ProjectEventsTest, AFailedFileChangeLeavesTheComponentOpenOnItsOldFile) {
  TQelTableComponent* table = frame->FindOpenTable("Kunden");
  ASSERT_TRUE(table->Active());
  // A copy, as the component's own name changes when a file is taken.
  const std::string oldFile = table->FileName;
  bool done = false;
  // The folder "fehlt" does not exist, so the open fails and the error reaches the caller.
  EXPECT_THROW(frame->ProjectWindowChangeFile("Kunden", done, demo.File("fehlt/Kunden.dat"), 2), std::exception);
  EXPECT_EQ(table->FileName, oldFile);
  EXPECT_TRUE(table->Active());
  // Reading the count shows that the old data can still be reached, beyond the flag saying so.
  EXPECT_EQ(table->RecordCount(), 5);
  // A new file that opens is taken.
  std::filesystem::create_directories(demo.File("Neu"));
  for (const auto& entry : std::filesystem::directory_iterator(demo.Path() / "Daten")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Kunden.", 0) == 0)
      std::filesystem::copy_file(entry.path(), demo.Path() / "Neu" / ("Kunden2" + name.substr(6)));
  }
  frame->ProjectWindowChangeFile("Kunden", done, demo.File("Neu/Kunden2.dat"), 2);
  EXPECT_TRUE(done);
  // The pointer from the start of the test is still used: the change moves the same component to
  // the new file instead of making another one.
  EXPECT_EQ(table->FileName, demo.File("Neu/Kunden2.dat"));
  EXPECT_TRUE(table->Active());
}

TEST_F(ProjectEventsTest, ProjectRenameGivesTheTitle) {
  frame->ProjectWindowRenameElement("Einkauf", "Verkauf", 1);
  // Only the new name is looked for, as the title may hold more than the project's name.
  EXPECT_NE(frame->windowTitle().toStdString().find("Verkauf"), std::string::npos)
      << frame->windowTitle().toStdString();
}
