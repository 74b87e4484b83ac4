// The project window's element commands on a frame with the demo
// application open (their events answered by the frame): adding element
// files (names, duplicates, form-bound modules), the new commands with the
// files they write, removing with a refusing window, the passwords, the
// list dialog of a single-file database, renaming a table of the data
// model, and the module editor's look-up behind the project search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/model/QelGeneratedForms.h"
#include "app/forms/model/QelMask.h"
#include "app/shell/QelInputDialog.h"
#include "app/shell/QelListBoxDialog.h"
#include "app/shell/QelProjectPasswordsDialog.h"
#include "app/shell/QelProjectSearchDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/model/QelElementTemplates.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/shell/testsupport/ScopedEnv.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/table/VlnTable.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/hvCodePage.h"

namespace {

// Converts to std::string so that texts can be compared with the source's literals and a failed
// check prints them readably.
std::string Utf8(const QString& text) { return text.toStdString(); }

// Stands for a window that will not let itself be closed, so the tests can reach the branch where
// a removal has to be given up.
class RefusingWindow : public TQelStandardForm {
 public:
  bool CloseQuery() override { return false; }
};

class ElementCommandsTest : public DemoFrameTest {
 protected:
  // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
  // here before the frame is used; window then stays null. The modified flag is cleared so that a
  // later Modified() tells only what the test's own commands did.
  void SetUp() override {
    DemoFrameTest::SetUp();
    if (HasFatalFailure()) return;
    window = frame->ProjectWindow();
    window->SetModified(false);
  }
  // Runs after a failed SetUp too, hence the null check. The flag is cleared first, so the base
  // teardown meets an unmodified project.
  void TearDown() override {
    if (window != nullptr) window->SetModified(false);
    DemoFrameTest::TearDown();
  }
  // Makes the node current, since the window's commands act on the selected node. A missing node
  // ends only this helper, not the test, which then goes on with the former selection; the failure
  // names the node.
  void Select(const char* name, int type) {
    QTreeWidgetItem* node = window->FindNodeByName(QString::fromUtf8(name), type);
    ASSERT_NE(node, nullptr) << name;
    window->Tree()->setCurrentItem(node);
  }
  // Element names in the family's own order. The tests compare the whole list, so they also fix
  // that new elements are appended at the end.
  std::vector<std::string> Elements(const char* table) {
    std::vector<std::string> names;
    TQelProjectFamily& family = Family(table);
    for (int i = 0; i < family.GetElementCount(); ++i) names.push_back(family.GetElement(i).Name);
    return names;
  }
  // File dialogs answered with these files in turn (empty: cancelled);
  // each dialog's suggested file is recorded.
  struct FileAnswers {
    // The lambda keeps its own copy of the file list but reaches count and suggested through this,
    // so the object has to stay in place while dialogs can appear.
    explicit FileAnswers(std::vector<std::string> files)
        : answerer([this, files](QDialog& dialog) {
            auto& chooser = dynamic_cast<QFileDialog&>(dialog);
            // This is the object name of the name field in Qt's own file dialog. Without such a
            // field an empty suggestion is recorded, so suggested still gets one entry per dialog.
            auto* name = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            suggested.push_back(name != nullptr ? name->text().toStdString() : std::string());
            // Once the list is used up, further dialogs count as cancelled, so a command that asks
            // more often than expected does not run past the end.
            const std::string file = count < files.size() ? files[count] : std::string();
            // Counted before the early return, so cancelled dialogs are included.
            ++count;
            if (file.empty()) return;
            chooser.selectFile(QString::fromStdString(file));
            // accept() is protected in QFileDialog but public in QDialog. Through the base
            // reference the call is allowed, and being virtual it still runs the file dialog's own
            // version.
            static_cast<QDialog&>(chooser).accept();
          }) {}
    // count and suggested have to stay declared before answerer: members are built in this order
    // and destroyed in reverse, so both exist for as long as the lambda can be called.
    size_t count = 0;
    std::vector<std::string> suggested;
    ScopedDialogAnswerer answerer;
  };

  TQelProjectWindow* window = nullptr;
};

// One project is built up step by step, and the later expectations rest on the earlier additions:
// element positions, the taken name Eingabe and the running number of messages.
TEST_F(ElementCommandsTest, AddingElementFilesNamesThemAndRefusesDuplicates) {
  // The forms exist: the frame registers their classes.
  for (const char* file : {"Eingabe.frm", "Karte.frm"}) {
    TQelMask mask;
    CreateDefaultForm(mask, nullptr);
    TQelFormFile::Save(demo.File(file), mask);
  }
  ScopedMessageAnswers answers;
  // Without a table selected.
  Select("Einkauf", 1);
  window->AddElementFile(demo.File("Eingabe.frm"));
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(Utf8(answers.Asked()[0].text),
            "Selektieren Sie erst die Tabelle, der das neue Element zugeordnet werden soll.");

  Select("Kunden", 3);
  // The form is already in the project, so this gives the second message and adds nothing; the
  // element list further down still has Kunden just once.
  window->AddElementFile(demo.File("Kunden.frm"));
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(Utf8(answers.Asked()[1].text), "Die Datei\n\r\n\r" + demo.File("Kunden.frm") +
                                               "\n\r\n\rist bereits als Kunden.Kunden im Projekt enthalten und kann "
                                               "nicht ein zweitesmal hinzugefügt werden.");

  // A form whose module file does not exist keeps a module without file.
  window->AddElementFile(demo.File("Eingabe.frm"));
  // A new element becomes the current node, which is why the table is selected again before the
  // next file is added.
  EXPECT_EQ(Utf8(window->Tree()->currentItem()->text(0)), "Eingabe");
  Select("Kunden", 3);
  window->AddElementFile(demo.File("Eingabe.mod"));
  // The module file has the same base name as the form just added. Element names are unique within
  // the table across all kinds, so Eingabe becomes Eingabe_1.
  EXPECT_EQ(Elements("Kunden"), (std::vector<std::string>{"Kunden", "Eingabe", "Eingabe_1"}));
  EXPECT_TRUE(window->Modified());
  // Index 1 is the added form: index 0 is the form Kunden that the demo brings along.
  auto& form = dynamic_cast<TQelProjectForm&>(Family("Kunden").GetElement(1));
  EXPECT_EQ(form.GetModule().Name, "Modul_Eingabe");
  // The module gets its name from the form at once, but its file name stays empty while there is
  // no Modul_Eingabe.mod beside the form.
  EXPECT_EQ(form.GetModule().FileName, "");
  ASSERT_NE(window->FindNodeByName("Kunden.Eingabe.Modul_Eingabe", 9), nullptr);
  EXPECT_NE(window->FindNodeByName("Kunden.Eingabe_1", 5), nullptr);

  // The module is written where it belongs once it is needed.
  window->SetModified(false);
  // Gives the module its file name beside the form, writes the template there and marks the
  // project modified; the flag was cleared just before so that this shows.
  window->CreateFormModule(form);
  EXPECT_EQ(form.GetModule().FileName, demo.File("Modul_Eingabe.mod"));
  EXPECT_EQ(ReadTestFile(demo.File("Modul_Eingabe.mod")), QelFormModuleTemplate("Eingabe"));
  EXPECT_TRUE(window->Modified());
  // An existing module file is kept as it is.
  WriteTestFile(demo.File("Modul_Eingabe.mod"), "eigener Text");
  // The second call finds the file present and must not write the template over the user's text.
  window->CreateFormModule(form);
  EXPECT_EQ(ReadTestFile(demo.File("Modul_Eingabe.mod")), "eigener Text");

  // A module file beside an added form belongs to it.
  WriteTestFile(demo.File("Modul_Karte.frm.mod"), "");
  // Two candidates lie beside Karte.frm. The one chosen is the module name plus .mod, without the
  // form's extension, so Modul_Karte.frm.mod must be passed over.
  WriteTestFile(demo.File("Modul_Karte.mod"), "..\r\n");
  Select("Artikel", 2);
  window->AddElementFile(demo.File("Karte.frm"));
  EXPECT_EQ(dynamic_cast<TQelProjectForm&>(Family("Artikel").GetElement(1)).GetModule().FileName,
            demo.File("Modul_Karte.mod"));

  Select("Artikel", 2);
  // An unknown extension is reported by an exception and not by a message, so the count of
  // messages stays at the two from the start of the test.
  EXPECT_THROW(window->AddElementFile(demo.File("Notiz.txt")), std::runtime_error);
  EXPECT_EQ(answers.Asked().size(), 2u);
}

TEST_F(ElementCommandsTest, NewElementsAreWrittenFromTheirTemplatesAndOpenedForDesign) {
  ScopedMessageAnswers answers;
  // New elements go to the table of the selected node; the table's own node will do as well as the
  // node selected in the cases below.
  Select("Kunden", 2);
  {
    // The first name is taken by the form Kunden: the dialog comes again.
    FileAnswers files({demo.File("Kunden.mod"), demo.File("Makros.mod")});
    // Two dialogs are answered by one call: Kunden.mod is turned down because of its name, then
    // Makros.mod is accepted.
    window->NewModule();
    EXPECT_EQ(files.count, 2u);
    EXPECT_EQ(files.suggested.front(), "Kunden-Modul.mod");
  }
  // At least one and not exactly one, because the request to design the new module adds a message
  // of its own after the refusal.
  ASSERT_GE(answers.Asked().size(), 1u);
  EXPECT_EQ(Utf8(answers.Asked()[0].text),
            "Es existiert bereits ein Projektelement mit diesem Namen. Geben Sie bitte einen eindeutigen Bezeichner "
            "an.");
  // The name is checked before anything is written, so the refused choice leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(demo.File("Kunden.mod")));
  EXPECT_EQ(ReadTestFile(demo.File("Makros.mod")), QelModuleTemplate("Kunden"));
  // The new element is selected and the frame was asked to design it (no
  // module editor yet: it says so).
  EXPECT_EQ(Utf8(window->Tree()->currentItem()->text(0)), "Makros");
  // The design request comes last, so its message is the last one; only the complete element name
  // in it is checked.
  EXPECT_NE(Utf8(answers.Asked().back().text).find("Kunden.Makros"), std::string::npos);

  // A lambda cannot capture the member window by name, so the commands below capture this local
  // copy of the pointer.
  TQelProjectWindow* const projectWindow = window;
  // Each row holds the command, the file the dialog is answered with, the name the dialog has to
  // suggest and the exact content expected in the new file.
  const struct {
    std::function<void()> command;
    const char* file;
    const char* suggested;
    std::string bytes;
  } cases[] = {
      {[projectWindow] { projectWindow->NewJob(); }, "Liste.job", "Kunden-Datenbankjob.job",
       QelJobTemplate("Kunden", "")},
      {[projectWindow] { projectWindow->NewReport(); }, "Bericht.ber", "Kunden-Bericht.ber", QelNewReportBytes()},
  };
  for (const auto& c : cases) {
    // The table is selected anew for each row, because a command can leave its new element
    // selected, as NewModule did above.
    Select("Kunden", 3);
    FileAnswers files({demo.File(c.file)});
    c.command();
    EXPECT_EQ(files.suggested.front(), c.suggested);
    EXPECT_EQ(ReadTestFile(demo.File(c.file)), c.bytes) << c.file;
  }
  // The refused module is absent, and the three accepted elements follow the form in the order of
  // their commands.
  EXPECT_EQ(Elements("Kunden"), (std::vector<std::string>{"Kunden", "Makros", "Liste", "Bericht"}));

  // Cancelled: nothing is written or added.
  Select("Kunden", 3);
  {
    // The empty name makes the answerer return without choosing a file.
    FileAnswers files({""});
    window->NewJob();
  }
  EXPECT_EQ(Family("Kunden").GetElementCount(), 4);
}

// NewForm(true) gives the blank default form, NewForm(false) one built from the table's fields.
// Both are checked by loading the written file and comparing it with a form made directly by
// CreateDefaultForm.
TEST_F(ElementCommandsTest, NewFormsComeFromTheDefaultFormOfTheTable) {
  ScopedMessageAnswers answers;
  Select("Kunden", 3);
  {
    FileAnswers files({demo.File("Leer.frm")});
    window->NewForm(true);
    EXPECT_EQ(files.suggested.front(), "Kunden-Formular.frm");
  }
  {
    Select("Kunden", 3);
    FileAnswers files({demo.File("Alle.frm")});
    window->NewForm(false);
  }
  TQelMask empty, expectedEmpty;
  EXPECT_EQ(TQelFormFile::Load(demo.File("Leer.frm"), empty), 59);
  CreateDefaultForm(expectedEmpty, nullptr);
  // The forms are compared by their serialized bytes, which covers everything that a form file
  // stores.
  EXPECT_EQ(TQelFormFile::ToBytes(empty), TQelFormFile::ToBytes(expectedEmpty));
  TQelMask all, expectedAll;
  EXPECT_EQ(TQelFormFile::Load(demo.File("Alle.frm"), all), 59);
  TQelTableComponent* kunden = frame->FindOpenTable("Kunden");
  ASSERT_NE(kunden, nullptr);
  // The expected form takes its fields from the component the frame holds open, so the test does
  // not repeat the demo's field list.
  CreateDefaultForm(expectedAll, &kunden->FieldDefsVln());
  EXPECT_EQ(TQelFormFile::ToBytes(all), TQelFormFile::ToBytes(expectedAll));
  // Shows that the flag matters: without this, two equal forms would pass both comparisons above.
  EXPECT_NE(TQelFormFile::ToBytes(all), TQelFormFile::ToBytes(empty));
  EXPECT_EQ(Elements("Kunden"), (std::vector<std::string>{"Kunden", "Leer", "Alle"}));

  // A table that does not open gives no form.
  window->OnGetTable = [](const std::string&) { return std::unique_ptr<TQelTableComponent>(); };
  Select("Artikel", 3);
  // The two forms created above may have left messages of their own, so only the increase is
  // checked.
  const size_t before = answers.Asked().size();
  {
    FileAnswers files({demo.File("Keins.frm")});
    // The file dialog is answered with a valid name, yet no file may appear, because the fields
    // cannot be read without the table.
    window->NewForm(false);
  }
  ASSERT_EQ(answers.Asked().size(), before + 1);
  EXPECT_EQ(Utf8(answers.Asked().back().text), "Die Tabelle " + QelExtractFileName(Family("Artikel").FileName) +
                                                   " kann nicht geöffnet werden.");
  EXPECT_FALSE(std::filesystem::exists(demo.File("Keins.frm")));
}

// A table can only leave the project once its windows have closed. The refusing window stands for
// Kunden, so the removal must stop and leave both the project and the tree as they were.
TEST_F(ElementCommandsTest, ATableWhoseWindowRefusesToCloseStays) {
  auto* data = new RefusingWindow();
  // Kind and element name tie the window to the table Kunden; without them the removal would have
  // no reason to ask this window.
  data->WindowKind = 3;
  data->ElementName = "Kunden";
  frame->AddChild(data);
  data->show();
  // The table can be removed through either of these two nodes, and the refusal has to hold for
  // both.
  for (int type : {2, 3}) {
    // The single idYes answers the question whether to remove; the second message only tells that
    // it did not work.
    ScopedMessageAnswers answers({idYes});
    Select("Kunden", type);
    window->DeleteSelected(false);
    ASSERT_EQ(answers.Asked().size(), 2u) << type;
    EXPECT_EQ(Utf8(answers.Asked()[1].text), "Projektelement 'Kunden' kann nicht aus dem Projekt entfernt werden.");
    // The family and its tree node are checked apart, since a removal given up half way could lose
    // one and keep the other.
    EXPECT_NE(frame->Project()->FindFamilyByName("Kunden"), nullptr);
    EXPECT_NE(window->FindNodeByName("Kunden", 2), nullptr);
  }
  // The fixed nodes are never removed.
  const struct {
    // In the last row the name serves only the failure text: that node is reached as the first
    // child of the form's node and not by its name.
    const char* name;
    int type;
    const char* message;
  } fixed[] = {{"Datenmodell", 0, "Das Datenmodell kann nicht entfernt werden"},
               {"Einkauf", 1, "Das Projekt kann nicht entfernt werden"},
               {"Kunden.Kunden.", 9, "Formulargebundene Module können nicht entfernt werden"}};
  for (const auto& c : fixed) {
    ScopedMessageAnswers answers;
    QTreeWidgetItem* node = c.type == 9 ? window->FindNodeByName("Kunden.Kunden", 4)->child(0)
                                        : window->FindNodeByName(c.name, c.type);
    ASSERT_NE(node, nullptr) << c.name;
    window->Tree()->setCurrentItem(node);
    window->DeleteSelected(false);
    // Exactly one message: the refusal comes at once, without a question whether to remove.
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(Utf8(answers.Asked()[0].text), c.message);
  }
}

TEST_F(ElementCommandsTest, DeletingAnElementAndItsFile) {
  // The answers are used in turn: the first deletion is declined, the second one confirmed.
  ScopedMessageAnswers answers({idNo, idYes});
  Select("Protokoll.Modul", 5);
  window->DeleteSelected(true);
  EXPECT_EQ(Elements("Protokoll").size(), 2u);
  // No new selection is needed, as the declined deletion leaves the node in place and current.
  window->DeleteSelected(true);
  // With true the question also speaks of deleting for good, and the file goes along with the
  // element.
  EXPECT_EQ(Utf8(answers.Asked()[1].text),
            "Projektelement 'Protokoll.Modul' aus dem Projekt entfernen und endgültig löschen?");
  EXPECT_EQ(Elements("Protokoll"), std::vector<std::string>{"Protokoll"});
  EXPECT_FALSE(std::filesystem::exists(demo.File("Protokoll.mod")));
  EXPECT_EQ(window->FindNodeByName("Protokoll.Modul", 5), nullptr);
  EXPECT_TRUE(window->Modified());
}

TEST_F(ElementCommandsTest, PasswordsCases) {
  // Builds an answerer that fills each pair of fields with equal texts, so the dialog's repeated
  // entries agree, and then presses OK. The texts are captured as pointers, which is enough for
  // the literals of the table below.
  const auto confirm = [](const char* admin, const char* master, const char* key) {
    return [=](QDialog& dialog) {
      auto& passwords = dynamic_cast<TQelProjectPasswordsDialog&>(dialog);
      passwords.AdminPasswordEdit1()->setText(QString::fromUtf8(admin));
      passwords.AdminPasswordEdit2()->setText(QString::fromUtf8(admin));
      passwords.MasterPasswordEdit1()->setText(QString::fromUtf8(master));
      passwords.MasterPasswordEdit2()->setText(QString::fromUtf8(master));
      passwords.MasterKeyEdit1()->setText(QString::fromUtf8(key));
      passwords.MasterKeyEdit2()->setText(QString::fromUtf8(key));
      passwords.OKBtn()->click();
    };
  };
  // The rows build on each other, since each starts with the passwords the row before has left.
  // Row three repeats the administrator password and so reports only the master password, row four
  // changes nothing and reports nothing, and row five clears both and reports both, the
  // administrator's first.
  const struct {
    const char* admin;
    const char* master;
    const char* key;
    std::vector<std::string> messages;
  } cases[] = {
      // Unchanged empty fields on a project without passwords: only modified.
      {"", "", "", {}},
      {"geheim", "", "", {"Das Projekt ist nun durch das Administrator-Passwort gesperrt."}},
      {"geheim", "Meister", "17", {"Das Master-Passwort wurde geändert."}},
      {"geheim", "Meister", "17", {}},
      {"", "", "", {"Das Administrator-Passwort wurde aufgehoben.", "Das Master-Passwort wurde aufgehoben."}},
  };
  for (const auto& c : cases) {
    ScopedMessageAnswers answers;
    ScopedDialogAnswerer dialogs(confirm(c.admin, c.master, c.key));
    window->SetModified(false);
    window->EditPasswords();
    std::vector<std::string> messages;
    for (const auto& asked : answers.Asked()) messages.push_back(Utf8(asked.text));
    EXPECT_EQ(messages, c.messages) << c.admin << "/" << c.master;
    // OK marks the project modified even in the rows that change no password.
    EXPECT_TRUE(window->Modified());
    EXPECT_EQ(frame->Project()->GetAdminPassword(), c.admin);
    EXPECT_EQ(frame->Project()->GetMasterPassword(), c.master);
  }
  // Cancelled: nothing changes.
  ScopedDialogAnswerer cancel([](QDialog& dialog) { dialog.reject(); });
  window->SetModified(false);
  window->EditPasswords();
  EXPECT_FALSE(window->Modified());
}

// The link table of a relation takes its name from the relation field, so the command stops with
// this one message and never gets to ask for a new name.
TEST_F(ElementCommandsTest, RenamingARelationTableIsRefused) {
  ScopedMessageAnswers answers;
  frame->DataModelRenameTable("Bestellungen_Kunden.rel");
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(Utf8(answers.Asked()[0].text),
            "Eine Relationstabelle darf nicht umbenannt werden. Stattdessen ist der Name des Relationsfeldes zu "
            "ändern.");
  EXPECT_EQ(Utf8(answers.Asked()[0].caption), "Information");
}

TEST_F(ElementCommandsTest, RenamingATableRenamesProjectTreeAndComponent) {
  ScopedMessageAnswers answers;
  std::string label;
  ScopedDialogAnswerer input([&](QDialog& dialog) {
    auto& edit = dynamic_cast<TQelInputDialog&>(dialog);
    // Title, caption and the field's first content are joined to be checked in one comparison; the
    // last part shows that the field starts with the present name.
    label = Utf8(edit.windowTitle()) + " / " + Utf8(edit.LabelInput()->text()) + " / " + Utf8(edit.EditInput()->text());
    edit.EditInput()->setText(QStringLiteral("Kundschaft"));
    edit.OKBtn()->click();
  });
  frame->DataModelRenameTable("Kunden");
  EXPECT_EQ(label, "Tabelle umbenennen / Neuer Name / Kunden");
  // The text after the check is evaluated only when the check fails, and then the list has a first
  // entry.
  EXPECT_TRUE(answers.Asked().empty()) << Utf8(answers.Asked().front().text);
  TQelProjectFamily* family = frame->Project()->FindFamilyByName("Kundschaft");
  ASSERT_NE(family, nullptr);
  // Only a name was typed; the file keeps the extension .dat, and the old file is gone rather than
  // copied.
  EXPECT_EQ(QelExtractFileName(family->FileName), "Kundschaft.dat");
  EXPECT_TRUE(std::filesystem::exists(demo.Path() / "Daten" / "Kundschaft.dat"));
  EXPECT_FALSE(std::filesystem::exists(demo.Path() / "Daten" / "Kunden.dat"));
  EXPECT_NE(window->FindNodeByName("Kundschaft", 2), nullptr);
  EXPECT_EQ(window->FindNodeByName("Kunden", 2), nullptr);
  EXPECT_TRUE(window->Modified());
  TQelTableComponent* table = frame->FindOpenTable("Kundschaft");
  ASSERT_NE(table, nullptr);
  // The table has to be open again under its new name when the command returns.
  EXPECT_TRUE(table->Active());
}

TEST_F(ElementCommandsTest, AFailedTableRenameReopensTheTableBeforeTheMessage) {
  bool activeWhenTold = false;
  ScopedMessageAnswers answers;
  // Replaces the scoped answerer with one that looks at the table at the very moment the message
  // appears; a check after the command could not tell the order. It refers to local variables, so
  // the previous answerer is put back as soon as the command has returned.
  TQelMessageAnswerer previous = SetQelMessageAnswerer([&](const TQelMessageRequest&) {
    TQelTableComponent* table = frame->FindOpenTable("Artikel");
    activeWhenTold = table != nullptr && table->Active();
    return idOK;
  });
  ScopedDialogAnswerer input([](QDialog& dialog) {
    auto& edit = dynamic_cast<TQelInputDialog&>(dialog);
    edit.EditInput()->setText(QStringLiteral("Kunden"));  // taken
    edit.OKBtn()->click();
  });
  frame->DataModelRenameTable("Artikel");
  SetQelMessageAnswerer(previous);
  // The value starts as false, so this also proves that a message came at all.
  EXPECT_TRUE(activeWhenTold);
  ASSERT_NE(frame->Project()->FindFamilyByName("Artikel"), nullptr);
  EXPECT_NE(window->FindNodeByName("Artikel", 2), nullptr);
  // A rename that failed leaves nothing to save.
  EXPECT_FALSE(window->Modified());
}

// The engine names the renamed files after the new name's base and keeps
// the table's extension; once renamed, the project and the component follow
// the files, also when the table does not open again (the user is told and
// nothing names the old files any more).
TEST_F(ElementCommandsTest, ARenamedTableIsFollowedByProjectAndComponentAlsoWhenItDoesNotReopen) {
  // typed is the text entered, family the name expected from it. The two differ in the first row,
  // where the extension .xyz is dropped and the file becomes Kundschaft.dat.
  struct Case {
    const char* typed;
    const char* family;
    bool readsFail;
  } cases[] = {
      {"Kundschaft.xyz", "Kundschaft", false},
      {"Klientel", "Klientel", true},
  };
  // Holds the table's present name, because the second row renames the result of the first: Kunden
  // becomes Kundschaft, then Klientel.
  std::string current = "Kunden";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScopedMessageAnswers answers;
    ScopedDialogAnswerer input([&](QDialog& dialog) {
      auto& edit = dynamic_cast<TQelInputDialog&>(dialog);
      edit.EditInput()->setText(QString::fromUtf8(c.typed));
      edit.OKBtn()->click();
    });
    window->SetModified(false);
    const std::string file = std::string(c.family) + ".dat";
    {
      // The faults exist only in the failing row and end with this block, so the checks that
      // follow and the reopening below read the file undisturbed.
      std::unique_ptr<FileReadFaultInjector> faults;
      // The fault is tied to the new file name, so the renaming itself succeeds and only opening
      // the table afterwards meets the read error.
      if (c.readsFail) faults = std::make_unique<FileReadFaultInjector>(file, 1, EIO, true);
      frame->DataModelRenameTable(current);
    }
    std::vector<std::string> told;
    for (const auto& asked : answers.Asked()) told.push_back(Utf8(asked.text));
    if (c.readsFail) {
      ASSERT_EQ(told.size(), 1u);
      // Searching from the end with position 0 can match only at the start, so this compares the
      // beginning of the message and leaves the error text after it open.
      EXPECT_EQ(told[0].rfind("Beim Öffnen der Tabelle " + file + " ist ein Fehler aufgetreten.\n", 0), 0u) << told[0];
    } else {
      EXPECT_TRUE(told.empty()) << told.front();
    }
    EXPECT_TRUE(std::filesystem::exists(demo.Path() / "Daten" / file));
    EXPECT_FALSE(std::filesystem::exists(demo.Path() / "Daten" / (current + ".dat")));
    // From here on both rows expect the same, whether or not the table opened: the old name is
    // gone everywhere, and the family, the tree and the component carry the new one.
    EXPECT_EQ(frame->Project()->FindFamilyByName(current), nullptr);
    TQelProjectFamily* family = frame->Project()->FindFamilyByName(c.family);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(QelExtractFileName(family->FileName), file);
    EXPECT_NE(window->FindNodeByName(c.family, 2), nullptr);
    EXPECT_TRUE(window->Modified());
    TQelTableComponent* table = frame->FindOpenTable(c.family);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(QelExtractFileName(table->FileName), file);
    EXPECT_EQ(table->Active(), !c.readsFail);
    // The component names the files as they are: with the disk back it opens.
    if (!table->Active()) {
      // Opening the same component again, without setting its file name anew, shows that it
      // already names the renamed file.
      EXPECT_EQ(table->OpenWithPassword(std::string(), static_cast<uint8_t>(family->GetRights()), false), 0)
          << table->LastError;
    }
    current = c.family;
  }
}

// The module editor does not exist yet: a stand-in text control answers
// for the editor window and records what was opened.
class StandInFrame : public TQelFrame {
 public:
  std::vector<std::string> Opened;
  // One control serves every element, so it shows the text of the element opened last. It belongs
  // to the frame, and callers only borrow the pointer.
  QPlainTextEdit Editor;

 protected:
  QPlainTextEdit* OpenEditorWindow(TQelProjectElement& element, int32_t kind) override {
    // Records the complete element name and the window kind, as in "Kunden.Liste 6", which is the
    // form the tests compare with.
    Opened.push_back(element.GetCompleteName() + " " + std::to_string(kind));
    // The element keeps its file name in the ANSI code page, while the test helper is given UTF-8.
    Editor.setPlainText(QString::fromStdString(ReadTestFile(hvAnsiToUtf8(element.FileName))));
    return &Editor;
  }
};

class ModuleEditorLookupTest : public DemoFrameTestOf<StandInFrame> {};

TEST_F(ModuleEditorLookupTest, FilesFindTheirElementsAsTheEditorLooksThemUp) {
  TQelProjectJob& job = AddJob("Kunden", "Liste", ".REPORT\n=>Protokoll\n");
  auto& form = dynamic_cast<TQelProjectForm&>(Family("Artikel").GetElement(0));
  // The form's module is given an existing file here, so that the look-up of Modul_Artikel has
  // something to find.
  form.GetModule().FileName = demo.File("Modul_Artikel.mod");
  WriteTestFile(form.GetModule().FileName, "..\r\n");
  // A file may be given as a bare name, with its extension, in other letter case or with its full
  // path. A full path has to match as a whole: /anderswo/Protokoll.mod finds nothing although the
  // file name is right. A form file finds no module editor either.
  const struct {
    std::string file;
    const char* opened;  // empty: none
  } cases[] = {
      {"Protokoll", "Protokoll.Modul 5"},
      {"PROTOKOLL.MOD", "Protokoll.Modul 5"},
      {demo.File("Protokoll.mod"), "Protokoll.Modul 5"},
      {"/anderswo/Protokoll.mod", ""},
      {"Liste.job", "Kunden.Liste 6"},
      {job.FileName, "Kunden.Liste 6"},
      {"Modul_Artikel", "Artikel.Artikel.Modul_Artikel 9"},
      {"Kunden.frm", ""},
      {"Fehlt", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    frame->Opened.clear();
    QPlainTextEdit* editor = frame->OpenModuleEditor(c.file);
    EXPECT_EQ(editor != nullptr, *c.opened != '\0') << c.file;
    // The recorded calls are compared as well as the result, so a look-up that finds nothing must
    // not have opened a window on the way.
    EXPECT_EQ(frame->Opened, *c.opened != '\0' ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
        << c.file;
  }
  // Positions and debugger lines go to the editor.
  ASSERT_TRUE(frame->ShowSourcePosition("Liste.job", 2, 3));
  EXPECT_EQ(frame->Editor.textCursor().blockNumber(), 1);
  EXPECT_EQ(frame->Editor.textCursor().positionInBlock(), 2);
  ASSERT_TRUE(frame->ShowDebugLine("Liste.job", 1));
  // The debugger line is shown by selecting the whole line, without its line end.
  EXPECT_EQ(frame->Editor.textCursor().selectedText().toStdString(), ".REPORT");
  EXPECT_FALSE(frame->ShowSourcePosition("Fehlt.mod", 1, 1));
}

TEST_F(ModuleEditorLookupTest, TheProjectSearchOpensEachMatchInTheEditor) {
  AddJob("Kunden", "Liste", ".REPORT\n=>Protokoll der Kunden\n");
  TQelProjectSearchDialog* search = frame->ProjectSearchDialog();
  // The frame keeps one search dialog and hands out the same one again.
  ASSERT_EQ(search, frame->ProjectSearchDialog());
  search->SearchTextEdit()->setText(QStringLiteral("Protokoll"));
  search->CaseSensitiveCheckBox()->setChecked(true);
  ScopedMessageAnswers answers;
  // Each Search() goes on to the next match and returns false after the last one, which ends the
  // loop. An entry joins the element opened last with the text selected in the editor, which is
  // the match itself.
  std::vector<std::string> found;
  while (search->Search()) found.push_back(frame->Opened.back() + " " + frame->Editor.textCursor().selectedText().toStdString());
  ASSERT_FALSE(found.empty());
  // The job's table comes first; the module follows.
  EXPECT_EQ(found.front(), "Kunden.Liste 6 Protokoll");
  // Only the beginning is compared, as it is enough that some match was opened in the module.
  EXPECT_NE(std::find_if(found.begin(), found.end(),
                         [](const std::string& f) { return f.rfind("Protokoll.Modul 5", 0) == 0; }),
            found.end());
}

TEST_F(ElementCommandsTest, WithoutTheModuleEditorNothingOpensAndNothingIsSaid) {
  ScopedMessageAnswers answers;
  EXPECT_EQ(frame->OpenModuleEditor("Protokoll.mod"), nullptr);
  EXPECT_FALSE(frame->ShowSourcePosition("Protokoll.mod", 1, 1));
  EXPECT_FALSE(frame->ShowDebugLine("Protokoll.mod", 1));
  frame->ShowModuleLine(nullptr, "Protokoll.mod", 1, 1);
  TQelProjectSearchDialog* search = frame->ProjectSearchDialog();
  search->SearchTextEdit()->setText(QStringLiteral("Protokoll"));
  // The search itself does not depend on the editor: the match is found although it cannot be
  // shown.
  EXPECT_TRUE(search->Search());
  EXPECT_TRUE(answers.Asked().empty());
}

// The demo with its tables in one database file.
class SingleFileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("VLN_TEST_BIN_DIR");
    QProcess maker;
    // The demo tool is looked up below the directory named by the environment variable, or below
    // the current directory when it is not set.
    maker.start(QString::fromStdString(std::string(bin != nullptr ? bin : ".") + "/tools/vln_make_demo"),
                QStringList{"--rows", "3", "--single-file", QString::fromStdString(demo.Path().string())});
    // Waits up to two minutes (120000 ms) and also fails when the tool could not be started, so
    // the exit code is read only after a real run.
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
    // The engine has to run before the frame opens tables, and TearDown keeps the reverse order:
    // project closed, frame destroyed, engine ended.
    VlnStartEngineInterface();
    frame = std::make_unique<TQelFrame>();
    ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
    window = frame->ProjectWindow();
  }
  void TearDown() override {
    // Both pointers can still be null here, as TearDown also runs when SetUp has stopped early.
    if (window != nullptr) window->SetModified(false);
    if (frame) frame->CloseProject();
    frame.reset();
    VlnEndEngineInterface();
  }

  TempDir config;
  TempDir demo;
  // Points the settings at an empty directory for each test. It has to follow config, whose path
  // it uses; in reverse order the variable is restored before the directory goes.
  ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().string()};
  std::unique_ptr<TQelFrame> frame;
  TQelProjectWindow* window = nullptr;
};

TEST_F(SingleFileCommandsTest, TablesAreAddedFromTheListOfTheDatabase) {
  {
    // Posten's relation column Kunde puts the link table "Kunde.rel" into
    // the database file: it is listed for relation tables only.
    VlnDataSet::TVlnTable posten;
    posten.SetDatabaseName("ProjectDb");
    posten.SetTableName("Posten");
    posten.FieldDefsVln().Add("Id", dtAutoInc, false, 0);
    // The relation column gives the link table its name, and the specification names the table it
    // refers to.
    posten.FieldDefsVln().Add("Kunde", dtRelation, false, 0).Specification = "Kunden";
    posten.CreateTable();
  }
  ScopedMessageAnswers answers({idYes});
  // Protokoll leaves the project but stays in the database file, so the list can offer it again.
  ASSERT_TRUE(window->RemoveElement("Protokoll", 2));
  std::vector<std::string> listed;
  std::string title;
  ScopedDialogAnswerer list([&](QDialog& dialog) {
    auto& tables = dynamic_cast<TQelListBoxDialog&>(dialog);
    title = Utf8(tables.windowTitle()) + " / " + Utf8(tables.Label()->text());
    for (int i = 0; i < tables.ListBox()->count(); ++i) listed.push_back(Utf8(tables.ListBox()->item(i)->text()));
    // The entry for browsing comes first and is selected when the dialog opens.
    EXPECT_EQ(tables.ListBox()->currentRow(), 0);
    for (int i = 0; i < tables.ListBox()->count(); ++i)
      if (tables.ListBox()->item(i)->text().startsWith(QStringLiteral("Protokoll"), Qt::CaseInsensitive)) {
        // A double click chooses the entry.
        tables.ListBox()->setCurrentRow(i);
        // The signal is emitted directly, so the choice does not depend on mouse positions or on
        // the list's layout.
        emit tables.ListBox()->itemDoubleClicked(tables.ListBox()->item(i));
      }
  });
  window->AddElementCommand(2);
  EXPECT_EQ(title, "Tabelle hinzufügen / Tabellen");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), "<Durchsuchen>");
  // The first entry is not a table. The rest is sorted because the order within the database is
  // not part of this test. Kunden is listed although the project already has it, and Kunde.rel is
  // missing.
  std::vector<std::string> tables(listed.begin() + 1, listed.end());
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"Artikel", "Bestellungen", "Kunden", "Posten", "Protokoll"}));
  TQelProjectFamily* added = frame->Project()->FindFamilyByName("Protokoll");
  ASSERT_NE(added, nullptr);
  // The expected text is a single backslash, with which the name of a table inside the database
  // file begins.
  EXPECT_EQ(added->FileName.substr(0, 1), "\\");
  EXPECT_EQ(frame->Project()->GetFamilyCount(), 4);
  // Removing Protokoll left three families, so index 3 is the new one at the end.
  EXPECT_EQ(&frame->Project()->GetFamily(3), added);
  EXPECT_NE(window->FindNodeByName("Protokoll", 2), nullptr);
  ASSERT_NE(frame->FindOpenTable("Protokoll"), nullptr);
  EXPECT_TRUE(frame->FindOpenTable("Protokoll")->Active());

  // Relation tables: the warning first, and Cancel ends it there.
  {
    // Takes the place of the outer answers for this block only.
    ScopedMessageAnswers cancel({idCancel});
    // The outer dialog answerer is still active and would fill the list again, so an empty list
    // afterwards proves that no dialog was shown.
    listed.clear();
    window->AddElementCommand(8);
    ASSERT_EQ(cancel.Asked().size(), 1u);
    EXPECT_EQ(Utf8(cancel.Asked()[0].text).rfind("Relationstabellen im Projekt sind nur für fortgeschrittene", 0), 0u);
    EXPECT_TRUE(listed.empty());
  }
  // After OK the list holds the link tables and nothing else.
  ScopedMessageAnswers ok({idOK});
  ScopedDialogAnswerer relations([&](QDialog& dialog) {
    auto& tables = dynamic_cast<TQelListBoxDialog&>(dialog);
    for (int i = 0; i < tables.ListBox()->count(); ++i) listed.push_back(Utf8(tables.ListBox()->item(i)->text()));
    // Closing the list without a choice adds nothing, so the number of families stays at four.
    dialog.reject();
  });
  window->AddElementCommand(8);
  EXPECT_EQ(listed, (std::vector<std::string>{"<Durchsuchen>", "Kunde.rel"}));
  EXPECT_EQ(frame->Project()->GetFamilyCount(), 4);
}

TEST_F(SingleFileCommandsTest, ANewTableNamedLikeAnExistingOneAsksAgainAfterNo) {
  std::vector<std::string> labels;
  int shown = 0;
  ScopedDialogAnswerer input([&](QDialog& dialog) {
    auto& edit = dynamic_cast<TQelInputDialog&>(dialog);
    labels.push_back(Utf8(edit.windowTitle()) + " / " + Utf8(edit.LabelInput()->text()));
    // The first dialog finds shown at 0 and enters the taken name; the second finds 1 and returns
    // without an answer, which ends the command.
    if (shown++ > 0) return;  // cancelled the second time
    edit.EditInput()->setText(QStringLiteral("Kunden"));
    edit.OKBtn()->click();
  });
  // No to overwriting leads back to the name dialog and does not end the command, which is why two
  // labels are expected but only one message.
  ScopedMessageAnswers answers({idNo});
  window->NewTable();
  EXPECT_EQ(labels, (std::vector<std::string>{"Neue Tabelle anlegen / Namen für Tabelle festlegen",
                                              "Neue Tabelle anlegen / Namen für Tabelle festlegen"}));
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(Utf8(answers.Asked()[0].text), "Eine Tabelle mit Namen 'Kunden' existiert bereits. Überschreiben?");
  EXPECT_EQ(Utf8(answers.Asked()[0].caption), "Warnung");
  EXPECT_EQ(frame->Project()->GetFamilyCount(), 4);
  // The existing table is still in the project and open, so neither the question nor the cancelled
  // dialog has touched it.
  ASSERT_NE(frame->FindOpenTable("Kunden"), nullptr);
}

}  // namespace
