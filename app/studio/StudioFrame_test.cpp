// The design environment's frame over a generated demo, in this process:
// switching to user mode and back, compiling, closing, new projects and
// closing a table's windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/tools/QelWaitDialog.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelDataBaseTypeDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/QelTableDesigns.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/ScopedEnv.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Without the environment variable the tools are looked for below the current directory.
std::string BinDir() {
  const char* dir = std::getenv("VLN_TEST_BIN_DIR");
  return dir != nullptr ? dir : ".";
}

// A child window whose table and willingness to close are set by the test, so that the frame's
// walks over its windows can be checked without real forms. The kind and name are those a real
// window would carry.
class TableWindow : public TQelStandardForm {
 public:
  TableWindow(int32_t kind, const std::string& name, const VlnDataSet::TVlnTable* uses)
      : uses_(uses) {
    WindowKind = kind;
    ElementName = name;
    setWindowTitle(QString::fromStdString(name));
  }
  // Compares addresses, not names, so the test must pass the very component the frame holds open.
  // A window made without a table answers true only to a null pointer.
  bool UsesTable(const VlnDataSet::TVlnTable* table) override { return table == uses_; }
  bool CloseQuery() override { return !refuse; }
  // Must be set back to false before the frame itself is to close, since a refusing window stops
  // that too.
  bool refuse = false;

 private:
  const VlnDataSet::TVlnTable* uses_;
};

// Gives each test its own generated demo and its own frame, while the engine is started once for
// the whole suite. Tests may therefore change files and rows freely, but must leave no frame
// behind that outlives the suite.
class StudioFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { VlnStartEngineInterface(); }
  static void TearDownTestSuite() { VlnEndEngineInterface(); }

  // The configuration folder is redirected before the frame is created in the body, so the frame
  // does not read or write the user's own settings.
  StudioFrameTest() : xdg_("XDG_CONFIG_HOME", config.Path().string()) {
    QProcess maker;
    maker.start(QString::fromStdString(BinDir() + "/tools/vln_make_demo"),
                {QStringLiteral("--rows"), QStringLiteral("3"), QString::fromStdString(demo.Path().string())});
    // A constructor cannot use the ASSERT macros, which return from the function; a failed
    // generator is reported here and the test body still runs.
    EXPECT_TRUE(maker.waitForFinished(120000));
    EXPECT_EQ(maker.exitCode(), 0);
    frame = std::make_unique<TQelFrame>();
    frame->resize(800, 600);
    frame->BuildDesignMenus();
    frame->show();
  }
  ~StudioFrameTest() override {
    // The frame's close runs its close query; a test leaves design mode.
    frame->UserMode = 0;
    // With UserMode at 0 and this flag set, closing does not lead back into design mode. The frame
    // is then destroyed while the demo folder and the redirected environment still exist.
    frame->NoDesign = 1;
    frame.reset();
  }

  bool Open() {
    ScopedMessageAnswers answers;
    const bool opened = frame->OpenProject(demo.File("Einkauf.VLN"), std::string(), 0);
    // The streamed text is evaluated only when the expectation fails, so the first question is not
    // read from an empty list.
    EXPECT_TRUE(answers.Asked().empty()) << answers.Asked()[0].text.toStdString();
    return opened;
  }
  // The demo's start event adds a row to this table, so the row count tells how often the event
  // ran. A table that is not open gives -1, which keeps it apart from an empty one.
  int Protocol() const {
    TQelTableComponent* table = frame->FindOpenTable("Protokoll");
    return table != nullptr ? table->GetRecordCount() : -1;
  }
  std::string Hints() const { return frame->HintsEdit()->toPlainText().toStdString(); }
  // Processing events alone does not reliably deliver deferred deletions, so they are sent
  // explicitly. Several rounds are needed because handling one event can post another. Window
  // counts after a close are meaningful only after this.
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // The pointer is for setting flags while the window is open; do not use it after the window has
  // closed and Settle has run.
  TableWindow* Show(int32_t kind, const std::string& name, const VlnDataSet::TVlnTable* uses = nullptr) {
    auto* w = new TableWindow(kind, name, uses);
    frame->ShowChildWindow(w);
    Settle();
    return w;
  }

  TempDir demo;
  // Declared before xdg_, whose constructor argument is this folder's path; members are
  // initialised in order of declaration.
  TempDir config;
  ScopedEnv xdg_;
  std::unique_ptr<TQelFrame> frame;
};

// Counts the rows of the protocol table around each switch: the first test run gives rows + 1, the
// second rows + 2, and neither returning nor a refused switch adds one.
TEST_F(StudioFrameTest, TestingTheApplicationGoesToUserModeAndClosingComesBack) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(frame->windowTitle().toStdString(), "VorlaneDB Studio 4 - Einkauf");
  const int rows = Protocol();
  // Rules out the -1 for a table that is not open, which would make the later sums meaningless.
  ASSERT_GE(rows, 0);

  ScopedMessageAnswers answers;
  frame->Action("ActFileApplicationTest")->trigger();
  EXPECT_EQ(frame->UserMode, 2);
  EXPECT_EQ(Protocol(), rows + 1);
  EXPECT_EQ(frame->windowTitle().toStdString(), "Einkauf - VorlaneDB Studio 4 (User-Modus)");
  EXPECT_EQ(frame->menuBar(), frame->UserModeMenu());

  // Closing the frame in user mode returns to design mode, project open.
  EXPECT_FALSE(frame->close());
  EXPECT_EQ(frame->UserMode, 0);
  EXPECT_EQ(frame->ProjectOpen, 1);
  EXPECT_EQ(frame->menuBar(), frame->NoUserModeMenu());
  EXPECT_EQ(frame->windowTitle().toStdString(), "VorlaneDB Studio 4 - Einkauf");
  EXPECT_EQ(Protocol(), rows + 1);

  // Each switch runs the start event once more; back runs nothing.
  frame->Action("ActFileApplicationTest")->trigger();
  EXPECT_EQ(Protocol(), rows + 2);
  // Returns through the setter this time instead of through close, with the same outcome for the
  // protocol.
  frame->SetUserMode(0);
  EXPECT_EQ(Protocol(), rows + 2);
  EXPECT_TRUE(answers.Asked().empty());

  // A window that refuses to close stops the switch.
  TableWindow* refusing = Show(3, "Kunden");
  refusing->refuse = true;
  frame->Action("ActFileApplicationTest")->trigger();
  EXPECT_EQ(frame->UserMode, 0);
  EXPECT_EQ(Protocol(), rows + 2);
  // Otherwise this window would also stop the frame from closing at the end of the test.
  refusing->refuse = false;

  // The title by mode and design flag.
  frame->UserMode = 1;
  frame->NoDesign = 1;
  frame->RefreshTitle();
  EXPECT_EQ(frame->windowTitle().toStdString(), "Einkauf");
  frame->UpdateTitle("");
  EXPECT_EQ(frame->windowTitle().toStdString(), "VorlaneDB Studio 4");
  frame->UserMode = 0;
  frame->NoDesign = 0;
}

// Walks through three states by setting file times: module older than the program, module newer,
// and module newer but faulty.
TEST_F(StudioFrameTest, ANewerModuleCompilesFirstAndACompileErrorKeepsDesignMode) {
  ASSERT_TRUE(Open());
  const std::filesystem::path program = demo.File("Einkauf.prg");
  const std::filesystem::path module = demo.File("Protokoll.mod");
  // The program is set two hours back and the module three, so the program is the newer file and
  // nothing needs compiling.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
  std::filesystem::last_write_time(program, old);
  std::filesystem::last_write_time(module, old - std::chrono::hours(1));
  EXPECT_TRUE(frame->IsProgramUpToDate(false));
  // An unchanged time is the proof that the program was not written again; the return value alone
  // is true in both cases.
  EXPECT_EQ(std::filesystem::last_write_time(program), old);

  // Now the module is one hour newer than the program, which must cause a compile. The program's
  // time then moves past the old one.
  std::filesystem::last_write_time(module, old + std::chrono::hours(1));
  EXPECT_TRUE(frame->IsProgramUpToDate(false));
  EXPECT_GT(std::filesystem::last_write_time(program), old);
  // Each module of the project is announced as the compiler starts.
  EXPECT_EQ(Hints(), "Compiliervorgang gestartet\nModul " + std::string(demo.File("Protokoll.mod")) +
                         " kompilieren...\nCompiliervorgang erfolgreich");

  {
    // The assignment lacks its right side, so the module cannot compile. The temporary stream is
    // closed at the end of the statement, before the file time is set.
    std::ofstream(module, std::ios::app) << "procedure Kaputt\n  x := \nendproc\n";
  }
  // File times are coarser than the time between two writes.
  std::filesystem::last_write_time(module, std::filesystem::last_write_time(program) + std::chrono::seconds(5));
  ScopedMessageAnswers answers;
  frame->Action("ActFileApplicationTest")->trigger();
  EXPECT_EQ(frame->UserMode, 0);
  // Searched for instead of compared, because the hints also hold other text and the line number
  // is not fixed here.
  EXPECT_NE(Hints().find("Fehler beim Compilieren von Protokoll.mod in Zeile "), std::string::npos) << Hints();
  // The hints page must come to the front, so that the compile error is visible to the user.
  EXPECT_EQ(frame->DebuggerPageControl()->currentWidget(), frame->HintsEdit());
  // An ASSERT, because the next check reads the first question and needs it to exist.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Die Anwendung kann nicht getestet werden!\r\nDie Module der Anwendung sind nicht vollständig übersetztbar.");
}

// Takes the three ways CloseProject can go: refused with a notice, cancelled by the user, and
// carried out.
TEST_F(StudioFrameTest, ClosingWhileDebuggingIsRefusedAndAChangedProjectIsAskedFor) {
  ASSERT_TRUE(Open());
  // Only the flag is set and no debugger runs; CloseProject goes by the flag.
  frame->Debugging = 1;
  {
    ScopedMessageAnswers answers;
    EXPECT_FALSE(frame->CloseProject());
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(),
              "Der Debugger ist aktiv. Beenden Sie das Debuggen bevor sie das Projekt schließen.");
    // A refused close must leave the project fully open, which the next steps rely on.
    EXPECT_EQ(frame->ProjectOpen, 1);
  }
  frame->Debugging = 0;
  // Marks the project as changed, which is what brings up the question about saving.
  frame->ProjectWindow()->SetModified(true);
  {
    // The answers are given per block, so each block sees only its own questions. Cancel keeps the
    // project open and still marked as changed, so the question can come again below.
    ScopedMessageAnswers cancel({idCancel});
    EXPECT_FALSE(frame->CloseProject());
    ASSERT_EQ(cancel.Asked().size(), 1u);
    EXPECT_EQ(cancel.Asked()[0].text.toStdString(), "Änderungen am Projekt speichern?");
    EXPECT_EQ(frame->ProjectOpen, 1);
  }
  // Answering no lets the close go ahead, unlike cancel.
  ScopedMessageAnswers no({idNo});
  EXPECT_TRUE(frame->CloseProject());
  EXPECT_EQ(frame->ProjectOpen, 0);
}

// Creates a project over an existing folder of tables and one over a single new database file,
// then reads each back from disk, so that the saved file is checked and not the frame's state.
TEST_F(StudioFrameTest, NewProjectsOverADirectoryDatabaseAndANewSingleFile) {
  // Posten's relation column Kunde puts the link table "Kunde.rel" in the
  // folder; it belongs to the relation, not to the new project.
  {
    // This database object lives only in this block and is gone before the frame opens the folder.
    TVlnDatabase folder;
    folder.SetDatabaseName("DemoFolder");
    folder.SetLocation(demo.File("Daten"));
    folder.SetConnected(true);
    VlnDataSet::TVlnTable posten;
    posten.SetDatabaseName("DemoFolder");
    posten.SetTableName("Posten");
    posten.FieldDefsVln().Add("Id", dtAutoInc, false, 0);
    // The specification names the table the relation points to, while the link table is named
    // after the column.
    posten.FieldDefsVln().Add("Kunde", dtRelation, false, 0).Specification = "Kunden";
    posten.CreateTable();
  }
  // Confirms the precondition: without the link file, its absence from the project below would
  // prove nothing.
  ASSERT_TRUE(std::filesystem::exists(demo.File("Daten/Kunde.rel")));
  TempDir target;
  const std::string file = target.File("Neu.vln");
  // The last argument selects the kind of database: false takes a folder with separate files, true
  // a single file.
  ASSERT_TRUE(frame->CreateNewProject(file, demo.File("Daten"), false));
  {
    TQelProject project;
    project.FileName = file;
    project.LoadFromFile();
    // The project's name is the file name without folder and extension: "Neu.vln" gives "Neu".
    EXPECT_EQ(project.Name, "Neu");
    std::vector<std::string> names;
    for (int i = 0; i < project.GetFamilyCount(); ++i) {
      names.push_back(project.GetFamily(i).Name);
      // Tables taken over from a folder start with the four rights to append, edit, delete and
      // index.
      EXPECT_EQ(project.GetFamily(i).GetRights(), trAppend | trEdit | trDelete | trIndex);
    }
    // Sorted because the order in which the folder is read is not part of what is tested. Posten
    // must be in the list and Kunde must not.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Artikel", "Bestellungen", "Kunden", "Posten", "Protokoll"}));
  }
  const std::string single = target.File("Eins.vln");
  ASSERT_TRUE(frame->CreateNewProject(single, target.File("Eins.vlnd"), true));
  // A regular file and not a folder, which is the difference the last argument makes.
  EXPECT_TRUE(std::filesystem::is_regular_file(target.File("Eins.vlnd")));
  TQelProject project;
  project.FileName = single;
  project.LoadFromFile();
  EXPECT_EQ(project.GetFamilyCount(), 0);
  EXPECT_EQ(project.GetDatabaseLocation(), target.File("Eins.vlnd"));
  // And it opens.
  ScopedMessageAnswers answers;
  EXPECT_TRUE(frame->OpenProject(single, std::string(), 0));
}

// The designers as the frame reaches them: what they were asked; the
// wizard makes a real keyword table "Worte" beside the table and names it.
class RecordingTableDesigns : public IQelTableDesigns {
 public:
  // Returns true without touching the table, so the frame goes on as after a confirmed design.
  bool DesignTable(QWidget*, VlnDataSet::TVlnTable& table, bool, std::u16string&) override {
    calls.push_back("design " + table.GetTableBaseName());
    return true;
  }
  void ShowTableStructure(QWidget*, VlnDataSet::TVlnTable& table) override {
    calls.push_back("show " + table.GetTableBaseName());
  }
  // Reports the name of the table it has created; the frame finds the new table by that name, so
  // the two must match.
  bool FulltextIndexWizard(QWidget*, VlnDataSet::TVlnTable& table, std::string& made) override {
    calls.push_back("fulltext " + table.GetTableBaseName());
    VlnDataSet::TVlnTable words;
    // Using the same database as the given table is what puts the new file beside it.
    words.SetDatabaseName(table.DatabaseName());
    words.SetTableName("Worte");
    words.SetTableLevel(3);
    words.FieldDefsVln().Add("Stichwort", dtString, false, 20);
    words.FieldDefsVln().Add("Nr", dtAutoInc, false, 0);
    words.CreateTable();
    made = "Worte";
    return true;
  }
  std::vector<std::string> calls;
};

// The designer and the full-text wizard restructure the table: the frame
// asks once to close its windows, and a refusal calls neither.  The
// wizard's new keyword table joins the project beside the table.
TEST_F(StudioFrameTest, DesignerAndWizardAskOnceToCloseTheTablesWindows) {
  ASSERT_TRUE(Open());
  RecordingTableDesigns designs;
  // The registration is global and points to a local object, so the earlier designs are put back
  // at the end of the test.
  IQelTableDesigns* previous = QelSetTableDesigns(&designs);
  TQelTableComponent* kunden = frame->FindOpenTable("Kunden");
  ASSERT_NE(kunden, nullptr);
  // Both actions follow the same rules and run through the same steps. The expected entry has the
  // name in capitals because the table's base name comes back that way.
  const struct {
    const char* call;
    std::function<bool()> run;
  } cases[] = {{"design KUNDEN", [&] { return frame->DesignTable(*kunden, false); }},
               {"fulltext KUNDEN", [&] { return frame->FulltextIndexWizard(*kunden); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Each case compares the complete list, so entries from the case before must go.
    designs.calls.clear();
    Show(3, "Kunden", kunden);
    Show(4, "Kunden.Eingabe", kunden);
    {
      ScopedMessageAnswers cancel({idCancel});
      EXPECT_FALSE(c.run());
      // Two windows use the table, yet there is only one question.
      EXPECT_EQ(cancel.Asked().size(), 1u);
    }
    // After a cancel the designer has not been reached and both windows are still open.
    EXPECT_TRUE(designs.calls.empty());
    EXPECT_EQ(frame->GetWindowCount(), 2);
    {
      ScopedMessageAnswers ok({idOK});
      EXPECT_TRUE(c.run());
      EXPECT_EQ(ok.Asked().size(), 1u);
    }
    EXPECT_EQ(designs.calls, std::vector<std::string>{c.call});
    // Lets the closed windows be deleted before they are counted, and leaves none for the next
    // case.
    Settle();
    EXPECT_EQ(frame->GetWindowCount(), 0);
  }
  const TQelProjectFamily* kundenFamily = frame->Project()->FindFamilyByName("Kunden");
  const TQelProjectFamily* worte = frame->Project()->FindFamilyByName("Worte");
  ASSERT_NE(worte, nullptr);
  const std::string beside = kundenFamily->FileName;
  // Keeps the folder with its slash and the extension with its dot: "/d/Kunden.dat" gives "/d/" +
  // "Worte" + ".dat".
  EXPECT_EQ(worte->FileName, beside.substr(0, beside.rfind('/') + 1) + "Worte" + beside.substr(beside.rfind('.')));
  // Joining the project is not enough: the new table must also be open in the frame.
  EXPECT_NE(frame->FindOpenTable("Worte"), nullptr);
  QelSetTableDesigns(previous);
}

TEST_F(StudioFrameTest, ATablesWindowsCloseAfterOneQuestionAndARefusalEndsTheWalk) {
  ASSERT_TRUE(Open());
  const VlnDataSet::TVlnTable* kunden = frame->FindOpenTable("Kunden");
  ASSERT_NE(kunden, nullptr);
  // Kept to make this window refuse later; it is the first of the three and so the last reached in
  // the walk.
  TableWindow* a = Show(3, "Kunden", kunden);
  Show(4, "Kunden.Eingabe", kunden);
  // Uses another table and must survive each of the calls below.
  Show(3, "Artikel", frame->FindOpenTable("Artikel"));
  {
    ScopedMessageAnswers cancel({idCancel});
    EXPECT_FALSE(frame->CloseTableWindows("Kunden"));
    EXPECT_EQ(cancel.Asked().size(), 1u);
  }
  // Cancelling the question closes nothing, not even the windows that would have agreed.
  EXPECT_EQ(frame->GetWindowCount(), 3);
  // Walked from the last window: the form goes, the refusing table window
  // ends the walk with false.
  a->refuse = true;
  {
    ScopedMessageAnswers ok({idOK});
    // The name in capitals finds the same table as "Kunden" does, so case does not matter here.
    EXPECT_FALSE(frame->CloseTableWindows("KUNDEN"));
    ASSERT_EQ(ok.Asked().size(), 1u);
    EXPECT_EQ(ok.Asked()[0].text.toStdString(),
              "Zum Restrukturieren müssen alle Fenster der Tabelle geschlossen sein. Fenster schließen?");
  }
  Settle();
  // Of three windows the form has gone; the refusing one and that of Artikel remain.
  EXPECT_EQ(frame->GetWindowCount(), 2);
  a->refuse = false;
  // Replaces the form that was closed, so that the table again has two windows for the final call.
  Show(4, "Kunden.Eingabe", kunden);
  ScopedMessageAnswers once({idOK});
  EXPECT_TRUE(frame->CloseTableWindows("Kunden"));
  EXPECT_EQ(once.Asked().size(), 1u);
  Settle();
  // Only the window of Artikel is left.
  EXPECT_EQ(frame->GetWindowCount(), 1);
}

}  // namespace

namespace {

// Starts a new frame for each variant on the same demo, so the protocol grows from one round to
// the next and each count is compared with the previous one.
TEST_F(StudioFrameTest, TheCommandLinesSecondParameterChoosesTheMode) {
  struct Case {
    const char* second;  // null: none
    int userMode;
    int noDesign;
  };
  // Stays at -1 in the first round, which has nothing to compare with and only sets the baseline.
  int rows = -1;
  // The case of the letter matters: "/P" gives mode 2 and "/p" mode 1, both without design. An
  // unknown parameter acts like none. The expected row changes after the first round are +1, +1
  // and 0.
  for (const Case& c : {Case{nullptr, 0, 0}, Case{"/P", 2, 1}, Case{"/p", 1, 1}, Case{"/x", 0, 0}}) {
    // The round before may have left user mode on, where close() would only return to design mode
    // instead of closing.
    frame->UserMode = 0;
    frame->NoDesign = 1;
    frame->close();
    frame = std::make_unique<TQelFrame>();
    std::vector<std::string> args{demo.File("Einkauf.VLN")};
    if (c.second != nullptr) args.emplace_back(c.second);
    ScopedMessageAnswers answers;
    frame->Startup(args);
    EXPECT_EQ(frame->ProjectOpen, 1) << (c.second ? c.second : "-");
    EXPECT_EQ(frame->UserMode, c.userMode) << (c.second ? c.second : "-");
    EXPECT_EQ(frame->NoDesign, c.noDesign) << (c.second ? c.second : "-");
    // User mode runs the start event; design mode does not.
    const int now = Protocol();
    // The ASSERT-free comparison lets the remaining variants run even if one of them is off by a
    // row.
    if (rows >= 0) {
      EXPECT_EQ(now, rows + (c.userMode != 0 ? 1 : 0)) << (c.second ? c.second : "-");
    }
    rows = now;
    EXPECT_EQ(frame->ProjectTreePanel()->isHidden(), c.userMode != 0);
    // The application's wait message is made at start-up, hidden.
    const QList<TQelWaitDialog*> waits = frame->findChildren<TQelWaitDialog*>();
    ASSERT_EQ(waits.size(), 1);
    EXPECT_TRUE(waits.first()->isHidden());
  }
}

// Runs the menu action with both dialogs answered from a callback, as the action does not return
// until they are closed.
TEST_F(StudioFrameTest, ANewProjectInOneNewDatabaseFileOpensAfterTheTwoDialogs) {
  ASSERT_TRUE(Open());
  TempDir target;
  const std::string file = target.File("Zweites.vln");
  // Called for each dialog that appears; its class tells which one it is. The first picks the kind
  // of database, the second the project file.
  ScopedDialogAnswerer dialogs([&](QDialog& dialog) {
    if (auto* choice = qobject_cast<TQelDataBaseTypeDialog*>(&dialog)) {
      // Separate files are the default, so the single file has to be chosen explicitly.
      EXPECT_TRUE(choice->SeparateFilesButton()->isChecked());
      choice->OneFileButton()->setChecked(true);
      choice->accept();
    } else if (auto* save = qobject_cast<QFileDialog*>(&dialog)) {
      EXPECT_EQ(save->windowTitle().toStdString(), "Neues Projekt anlegen");
      EXPECT_EQ(save->nameFilters(), QStringList{QStringLiteral("VorlaneDB Studio Project (*.vln)")});
      save->selectFile(QString::fromStdString(file));
      // QFileDialog makes done protected, but it is public in QDialog, hence the cast; being
      // virtual, the file dialog's own version still runs. Calling it directly skips the checks
      // accept would make on the selected name.
      static_cast<QDialog*>(save)->done(QDialog::Accepted);
    }
  });
  ScopedMessageAnswers answers;
  frame->Action("ActFileNewProject")->trigger();
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_EQ(frame->ProjectFileName, file);
  // The database file takes its name from the project file and lies beside it: "Zweites.vln" gives
  // "Zweites.vlnd".
  EXPECT_EQ(frame->Project()->GetDatabaseLocation(), target.File("Zweites.vlnd"));
  EXPECT_TRUE(std::filesystem::is_regular_file(target.File("Zweites.vlnd")));
  EXPECT_EQ(frame->windowTitle().toStdString(), "VorlaneDB Studio 4 - Zweites");
}

}  // namespace
