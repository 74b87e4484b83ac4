// The project window's object inspector over the demo application: the
// rows each kind of node shows, values typed, chosen and checked with QTest
// reaching the project and marking it modified, the text-input dialog, the
// window's own handling of names, positions and files, two items inspected
// at once, and the window as drawn.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStringEditorDialog.h"
#include "app/shell/model/QelProjectProperties.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"

namespace {

// Drives the inspector of the demo frame's project window the way a user would. Select makes a
// tree node current, which fills the grid with that node's rows. Type and ClickCheckBox then work
// on the widgets of a row that Row looks up, and the tests read the result back from the project
// itself. Dump reports the rows as the grid's model holds them, Shown as the widgets present them,
// so a test can compare both sides.
class ProjectInspectorTest : public DemoFrameTest {
 protected:
  void SetUp() override {
    DemoFrameTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the lines below would run on a frame that may not exist.
    if (HasFatalFailure()) return;
    window = frame->ProjectWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->Inspector(), nullptr);
    grid = window->Inspector();
    // Starts every test unmodified, so a later Modified() that is true comes from the test's own
    // edit.
    window->SetModified(false);
  }
  // The changes made here are not saved.
  void TearDown() override {
    // gtest calls TearDown even after a SetUp that failed, and window is still null if it stopped
    // early.
    if (window != nullptr) window->SetModified(false);
    DemoFrameTest::TearDown();
  }
  // The type is needed beside the name because names repeat: "Kunden" is a node of type 2 and
  // another of type 3. A failed assertion leaves this helper but not the calling test, which then
  // goes on with the previous selection.
  void Select(const QString& name, int type) {
    QTreeWidgetItem* node = window->FindNodeByName(name, type);
    ASSERT_NE(node, nullptr) << name.toStdString();
    window->Tree()->setCurrentItem(node);
  }
  // The grid's rows with the demo's folder written as <demo>.
  std::string Dump() {
    std::string text = grid->Model().Dump();
    const std::string folder = demo.Path().string();
    // Each pass searches from the start again. That ends because the replacement does not contain
    // the folder, and it relies on the folder not being empty, since an empty text would be found
    // at 0 forever.
    for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "<demo>");
    return text;
  }
  // The rows as the widget shows them: caption, value and the editor a
  // click on the row opens (an edit, read-only or not, a list, a dialog
  // button).
  std::string Shown() {
    std::string text;
    for (int i = 0; grid->ItemOfRow(i) != nullptr; ++i) {
      const QTreeWidgetItem* item = grid->ItemOfRow(i);
      // The editors belong to the selected row, so each row has to be selected before its editor
      // can be read. The last row stays selected afterwards.
      grid->SelectRow(i);
      text += std::string(item->parent() != nullptr ? "  " : "") + item->text(0).toStdString() + " = " +
              item->text(1).toStdString() + " |";
      // The list is asked for first, so a row that offers one is reported as a list whatever else
      // it has. The dialog button is tested apart from this, as it can stand beside an edit:
      // "readonly ...".
      if (grid->ValueList() != nullptr)
        text += " list";
      else if (grid->ValueEdit() != nullptr)
        text += grid->ValueEdit()->isReadOnly() ? " readonly" : " edit";
      if (grid->DialogButton() != nullptr) text += " ...";
      text += "\n";
    }
    const std::string folder = demo.Path().string();
    for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "<demo>");
    return text;
  }
  // A click where the tree's style draws the row's check box.
  void ClickCheckBox(int row) {
    QTreeWidget* tree = grid->Tree();
    QTreeWidgetItem* item = grid->ItemOfRow(row);
    ASSERT_NE(item, nullptr);
    // The row of a collapsed parent has no rectangle on screen, and one scrolled out of view could
    // not be hit, so both are put right before the geometry is read.
    if (item->parent() != nullptr) item->parent()->setExpanded(true);
    tree->scrollToItem(item);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualItemRect(item);
    // The boxes are drawn in the value column, so the rectangle is narrowed to column 1. setLeft
    // keeps the right edge and thereby changes the width, which is why the width is set after it.
    option.rect.setLeft(tree->columnViewportPosition(1));
    option.rect.setWidth(tree->columnWidth(1));
    // The style lays out a check box only for an item that claims to have one; without this flag
    // the rectangle would come back empty.
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
  }
  // Takes the names of the model, not the captions: "Rights" finds the row shown as "Rechte". With
  // no member given it is the row of the property itself, with "trDelete" the member row below it.
  int Row(const std::string& property, const std::string& member = "") {
    return grid->Model().FindRow(property, member);
  }
  void Type(const std::string& property, const QString& text) {
    grid->SelectRow(Row(property));
    ASSERT_NE(grid->ValueEdit(), nullptr) << property;
    // The old value is deleted by key and not just typed over, because keyClicks sends nothing for
    // an empty text. Type("Name", "") thus really enters an empty value. Return then commits it.
    grid->ValueEdit()->selectAll();
    QTest::keyClick(grid->ValueEdit(), Qt::Key_Backspace);
    QTest::keyClicks(grid->ValueEdit(), text);
    QTest::keyClick(grid->ValueEdit(), Qt::Key_Return);
  }

  // Belongs to the frame; null until SetUp has got this far.
  TQelProjectWindow* window = nullptr;
  TQelPropertyGrid* grid = nullptr;
};

TEST_F(ProjectInspectorTest, RowsPerKindOfNode) {
  // Expected rows as Dump writes them: two leading spaces mark a member of the set above, and
  // behind the bar stand the kind of editor and the choices of a list. An empty text, as for the
  // table node of type 2, means the node shows no rows.
  const struct {
    const char* name;
    int type;
    const char* rows;
  } cases[] = {
      {"Einkauf", 1,
       "Applikationstyp = Mehrfensteranwendung | list {Mehrfensteranwendung;Einfensteranwendung}\n"
       "Autoren =  | dialog\n"
       "Beschreibung =  | dialog\n"
       "Copyright =  | dialog\n"
       "Edition =  | dialog\n"
       "Hilfe = Keine | list {Keine;Standard;Kontextsensitiv}\n"
       "Password einbinden = [ ] | list {False;True}\n"
       "Pfad = <demo>/Einkauf.VLN | readonly\n"
       "Revision = 1 |\n"
       "Symbol =  | dialog\n"
       "Titel = Einkauf |\n"
       "Version = 1 |\n"},
      {"Datenmodell", 0,
       "Datenbanktyp = dtDirectory | readonly\n"
       "Pfad = <demo>/Daten/ |\n"},
      {"Kunden", 2, ""},
      {"Kunden", 3,
       "Exklusiv = [ ] |\n"
       "Pfad = Kunden.dat | dialog readonly\n"
       "Rechte = [Neueingabe,Editieren,Löschen,Indizieren] |\n"
       "  Neueingabe = [x] |\n"
       "  Editieren = [x] |\n"
       "  Löschen = [x] |\n"
       "  Indizieren = [x] |\n"
       "Suchpfad = Projekt | list {Lokal;Projekt;Resident}\n"
       "Titel = Kunden | readonly\n"},
      {"Kunden.Kunden", 4,
       "Pfad = <demo>/Kunden.frm | dialog readonly\n"
       "Rechte = [frAppend,frEdit,frDelete] |\n"
       "  Neueingabe = [x] |\n"
       "  Editieren = [x] |\n"
       "  Löschen = [x] |\n"
       "Titel = Kunden |\n"
       "Verwendung = [fuUserMode,fuLinkedRecords,fuAllowClose,fuShowPanel] |\n"
       "  DatensätzeBearbeiten = [x] |\n"
       "  VerknüpfteDatensätze = [x] |\n"
       "  SchließenZulassen = [x] |\n"
       "  AdlPanelAnzeigen = [x] |\n"
       "  FormularbezogeneMakros = [ ] |\n"},
      {"Protokoll.Modul", 5,
       "Pfad = <demo>/Protokoll.mod | dialog readonly\n"
       "Titel = Modul |\n"},
  };
  for (const auto& c : cases) {
    Select(QString::fromUtf8(c.name), c.type);
    EXPECT_EQ(Dump(), c.rows) << c.name << " " << c.type;
  }
  // A job and a report show the rows every element has, as the widget
  // draws them and as a click on each row edits it.
  AddJob("Kunden", "Monat", "");
  TQelProjectFamily& kunden = Family("Kunden");
  auto report = std::make_unique<TQelProjectReport>(&kunden);
  report->Name = "Liste";
  report->FileName = demo.File("Liste.ber");
  kunden.AddElement(std::move(report));
  // The job and the report were added to the project directly, so the window is given the project
  // again before their nodes are looked up.
  window->SetProject(frame->Project());
  const struct {
    const char* name;
    int type;
    const char* rows;
    const char* shown;
  } elements[] = {
      {"Kunden.Monat", 6,
       "Pfad = <demo>/Monat.job | dialog readonly\n"
       "Titel = Monat |\n",
       "Pfad = <demo>/Monat.job | readonly ...\n"
       "Titel = Monat | edit\n"},
      {"Kunden.Liste", 7,
       "Pfad = <demo>/Liste.ber | dialog readonly\n"
       "Titel = Liste |\n",
       "Pfad = <demo>/Liste.ber | readonly ...\n"
       "Titel = Liste | edit\n"},
  };
  for (const auto& c : elements) {
    Select(c.name, c.type);
    EXPECT_EQ(Dump(), c.rows) << c.name;
    // The same rows once more through the widgets: what the model calls "dialog readonly" must
    // arrive as a read-only edit with a button beside it.
    EXPECT_EQ(Shown(), c.shown) << c.name;
  }
  // A form-bound module shows the element rows of its module.
  QTreeWidgetItem* form = window->FindNodeByName("Kunden.Kunden", 4);
  // Fatal, because child(0) would be null without a child and is used right below.
  ASSERT_EQ(form->childCount(), 1);
  window->Tree()->setCurrentItem(form->child(0));
  EXPECT_EQ(grid->Model().Objects().size(), 1u);
  EXPECT_NE(Dump().find("Titel = " + form->child(0)->text(0).toStdString() + " |\n"), std::string::npos) << Dump();
  // Selecting nodes, opening editors and setting the project again must not count as changes.
  EXPECT_FALSE(window->Modified());
}

TEST_F(ProjectInspectorTest, TypedVersionIsStoredAsTheProjectTakesIt) {
  Select("Einkauf", 1);
  Type("Version", "40000");
  // 40000 is stored as 0, neither cut to a limit nor wrapped, whereas the 12 below is kept as
  // typed. The row must show what the project holds, not the text that was entered.
  EXPECT_EQ(frame->Project()->Version, 0);
  EXPECT_EQ(grid->ItemOfRow(Row("Version"))->text(1), "0");
  EXPECT_TRUE(window->Modified());
  Type("Revision", "12");
  EXPECT_EQ(frame->Project()->Revision, 12);
  // Chosen from the list.
  grid->SelectRow(Row("ApplicationType"));
  ASSERT_NE(grid->ValueList(), nullptr);
  // One step down from "Mehrfensteranwendung" reaches "Einfensteranwendung". The choice is stored
  // at once, without Return.
  QTest::keyClick(grid->ValueList(), Qt::Key_Down);
  EXPECT_EQ(frame->Project()->GetApplicationType(), atSDI);
}

TEST_F(ProjectInspectorTest, RightsAsCheckedMembers) {
  // Clicked where the user sees the boxes.
  frame->resize(1000, 700);
  frame->show();
  // The clicks are aimed at screen geometry, which is settled only once the window is really shown
  // and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  window->SetInspectorHeight(TQelProjectWindow::kDefaultInspectorHeight);
  Select("Kunden", 3);
  ClickCheckBox(Row("Rights", "trDelete"));
  // The table starts with four rights, so clearing trDelete leaves three and clearing trIndex
  // after it leaves trAppend and trEdit.
  EXPECT_EQ(Family("Kunden").GetRights(), trAppend | trEdit | trIndex);
  ClickCheckBox(Row("Rights", "trIndex"));
  EXPECT_EQ(Family("Kunden").GetRights(), trAppend | trEdit);
  EXPECT_EQ(grid->ItemOfRow(Row("Rights", "trIndex"))->checkState(1), Qt::Unchecked);
  EXPECT_EQ(grid->ItemOfRow(Row("Rights"))->text(1), "[Neueingabe,Editieren]");
  EXPECT_TRUE(window->Modified());
  // The set typed in the inspector's own names.
  Type("Rights", "[trIndex]");
  // A typed set replaces the old one and is not added to it: trAppend and trEdit are gone, trIndex
  // alone remains.
  EXPECT_EQ(Family("Kunden").GetRights(), trIndex);
  // A click on a cleared box sets its member.
  ClickCheckBox(Row("Rights", "trAppend"));
  EXPECT_EQ(Family("Kunden").GetRights(), trAppend | trIndex);
  EXPECT_EQ(grid->ItemOfRow(Row("Rights"))->text(1), "[Neueingabe,Indizieren]");
}

TEST_F(ProjectInspectorTest, PositionProjektMovesTheTableIntoTheProjectFolder) {
  TQelProjectFamily& kunden = Family("Kunden");
  // Set before the node is selected, so the list opens on "Lokal". Each Down then moves one choice
  // on, to "Projekt" and to "Resident", which is tpInstall.
  kunden.SetPosition(tpLocal);
  const std::string before = kunden.FileName;
  Select("Kunden", 3);
  ScopedMessageAnswers answers;
  grid->SelectRow(Row("Position"));
  ASSERT_NE(grid->ValueList(), nullptr);
  QTest::keyClick(grid->ValueList(), Qt::Key_Down);
  EXPECT_EQ(kunden.GetPosition(), tpProject);
  // The path is built anew from the project folder and the table's file name. The old path appears
  // only in the failure message.
  EXPECT_EQ(kunden.FileName, frame->Project()->ProjectFolder() + "Kunden.dat") << before;
  // Fatal, since the next line reads the first entry. Each change of position gives exactly one
  // message, so the count is 2 after the second step.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text, "Die Tabelle wird beim nächsten Öffnen im Projektverzeichnis gesucht");
  EXPECT_TRUE(window->Modified());
  QTest::keyClick(grid->ValueList(), Qt::Key_Down);
  EXPECT_EQ(kunden.GetPosition(), tpInstall);
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1].text, "Die Tabelle wird beim nächsten Öffnen im Installationsverzeichnis gesucht");
}

TEST_F(ProjectInspectorTest, AuthorsInTheTextDialog) {
  Select("Einkauf", 1);
  frame->Project()->Authors = "Anna";
  // Authors was set behind the grid's back after the node was selected, so the grid has to read
  // its values again.
  grid->Refresh();
  std::vector<std::string> dialogs;
  // The answerer holds this by reference, so one answerer cancels the first dialog and confirms
  // the second.
  bool accept = false;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    dialogs.push_back(dialog.objectName().toStdString());
    auto* editor = qobject_cast<TQelStringEditorDialog*>(&dialog);
    // A dialog of another kind is recorded but left unanswered; its name then makes the comparison
    // of the list fail.
    if (editor == nullptr) return;
    EXPECT_EQ(dialog.windowTitle(), "Texteingabe");
    // Holds in both rounds: the text typed into the cancelled dialog must not turn up in the next
    // one.
    EXPECT_EQ(editor->GetText(), "Anna");
    editor->Memo()->selectAll();
    QTest::keyClicks(editor->Memo(), "Anna");
    QTest::keyClick(editor->Memo(), Qt::Key_Return);
    QTest::keyClicks(editor->Memo(), "Bert");
    QTest::mouseClick(accept ? editor->OKBtn() : editor->CancelBtn(), Qt::LeftButton);
  });
  grid->SelectRow(Row("Authors"));
  ASSERT_NE(grid->DialogButton(), nullptr);
  QTest::mouseClick(grid->DialogButton(), Qt::LeftButton);
  // Cancelled: unchanged, and no editor of the inspector's own followed.
  EXPECT_EQ(dialogs, std::vector<std::string>{"StringEditorDialog"});
  EXPECT_EQ(frame->Project()->Authors, "Anna");
  EXPECT_FALSE(window->Modified());
  accept = true;
  ASSERT_NE(grid->DialogButton(), nullptr);
  QTest::mouseClick(grid->DialogButton(), Qt::LeftButton);
  // The Return typed into the memo is stored as a CR LF pair.
  EXPECT_EQ(frame->Project()->Authors, "Anna\r\nBert");
  EXPECT_TRUE(window->Modified());
}

TEST_F(ProjectInspectorTest, IconDialogRefusesAnIconOfAnotherFormat) {
  const std::string bad = demo.File("klein.ico");
  // The length is given because the data begins with a zero byte; built from the literal alone,
  // the string would end there and be empty.
  WriteTestFile(bad, std::string("\0\0\1\0\1\0\x10\x10\x10\0", 10));
  Select("Einkauf", 1);
  ScopedMessageAnswers answers;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->windowTitle(), "Symbol öffnen");
    files->selectFile(QString::fromStdString(bad));
    dialog.accept();
  });
  grid->SelectRow(Row("IconFile"));
  ASSERT_NE(grid->DialogButton(), nullptr);
  EXPECT_TRUE(grid->DialogButton()->isEnabled());
  QTest::mouseClick(grid->DialogButton(), Qt::LeftButton);
  // The dialog was accepted with the file, yet the project keeps its empty icon and the user gets
  // one message naming the file.
  EXPECT_EQ(frame->Project()->IconFile, "");
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Das ausgewählte Icon '" + bad + "' weist nicht das unterstützte Format (32x32 Pixel/16 Farben) auf.");
  EXPECT_TRUE(window->Modified());
}

TEST_F(ProjectInspectorTest, FileOfAnElementAsksTheFrameFirst) {
  const std::string other = demo.File("Andere.frm");
  WriteTestFile(other, "x");
  std::vector<std::string> asked;
  bool allow = false;
  // The handler answers through the reference allowed. It is called before the element's file
  // changes, so a refusal leaves the old path in place and brings up the message.
  window->OnChangeFile = [&](const std::string& name, bool& allowed, const std::string& file, int type) {
    // Keeps what follows the last slash, because the demo's folder differs between runs.
    asked.push_back(name + " " + file.substr(file.rfind('/') + 1) + " " + std::to_string(type));
    allowed = allow;
  };
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    ASSERT_NE(files, nullptr);
    files->selectFile(QString::fromStdString(other));
    dialog.accept();
  });
  ScopedMessageAnswers answers;
  Select("Kunden.Kunden", 4);
  TQelProjectElement& form = Family("Kunden").GetElement(0);
  const std::string before = form.FileName;
  grid->SelectRow(Row("FileName"));
  ASSERT_NE(grid->DialogButton(), nullptr);
  QTest::mouseClick(grid->DialogButton(), Qt::LeftButton);
  EXPECT_EQ(form.FileName, before);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text, "Die Änderung kann nicht durchgeführt werden.");
  allow = true;
  ASSERT_NE(grid->DialogButton(), nullptr);
  QTest::mouseClick(grid->DialogButton(), Qt::LeftButton);
  EXPECT_EQ(form.FileName, other);
  // Each attempt asks exactly once, the refused one like the allowed one, with the node's full
  // name and its type.
  EXPECT_EQ(asked, (std::vector<std::string>{"Kunden.Kunden Andere.frm 4", "Kunden.Kunden Andere.frm 4"}));
}

TEST_F(ProjectInspectorTest, NameRenamesTheNodeOrIsRefused) {
  Select("Kunden.Kunden", 4);
  ScopedMessageAnswers answers;
  Type("Name", "Adressen");
  EXPECT_EQ(Family("Kunden").GetElement(0).Name, "Adressen");
  EXPECT_NE(window->FindNodeByName("Kunden.Adressen", 4), nullptr);
  EXPECT_TRUE(window->Modified());
  EXPECT_TRUE(answers.Asked().empty());
  // One name starts with a digit, one is empty and one is 40 characters long.
  const struct {
    const char* text;
  } refused[] = {{"1Wert"}, {""}, {"A234567890123456789012345678901234567890"}};
  for (const auto& c : refused) {
    Type("Name", c.text);
    EXPECT_EQ(Family("Kunden").GetElement(0).Name, "Adressen") << c.text;
    EXPECT_EQ(grid->ItemOfRow(Row("Name"))->text(1), "Adressen") << c.text;
  }
  // The messages add up over the whole test: three here, a fourth for "monat", none for "ADRESSEN"
  // and a fifth for "a/b".
  ASSERT_EQ(answers.Asked().size(), 3u);
  EXPECT_EQ(answers.Asked()[0].text, "Name \"1Wert\" für Projektelement ist ungültig oder bereits vergeben.");
  EXPECT_EQ(answers.Asked()[0].caption, "Information");
  // Another element's name of the same table is refused, the own name in
  // other letter case taken.
  AddJob("Kunden", "Monat", "");
  window->SetProject(frame->Project());
  Select("Kunden.Adressen", 4);
  // Differs from the job "Monat" in case alone, so it is refused only if names are compared
  // without regard to case.
  Type("Name", "monat");
  EXPECT_EQ(Family("Kunden").GetElement(0).Name, "Adressen");
  EXPECT_EQ(grid->ItemOfRow(Row("Name"))->text(1), "Adressen");
  ASSERT_EQ(answers.Asked().size(), 4u);
  Type("Name", "ADRESSEN");
  EXPECT_EQ(Family("Kunden").GetElement(0).Name, "ADRESSEN");
  EXPECT_EQ(answers.Asked().size(), 4u);
  // The project takes any name that can make its program file's path.
  Select("Einkauf", 1);
  // A space is allowed here. The slash in "a/b" is not, as it would split the path of the program
  // file.
  Type("Name", "Mein Einkauf");
  EXPECT_EQ(frame->Project()->Name, "Mein Einkauf");
  Type("Name", "a/b");
  EXPECT_EQ(frame->Project()->Name, "Mein Einkauf");
  EXPECT_EQ(answers.Asked().size(), 5u);
}

TEST_F(ProjectInspectorTest, DatabaseLocationIsWrittenByTheInspector) {
  Select("Datenmodell", 0);
  Type("Location", "/daten/neu/");
  EXPECT_EQ(frame->Project()->Database.Location, "/daten/neu/");
  EXPECT_TRUE(window->Modified());
}

TEST_F(ProjectInspectorTest, TwoTablesShowTheirSharedRowsAndTakeAValueEach) {
  // The test owns both inspected objects and the grid works on them, so they must live until the
  // grid is emptied at the end.
  auto kunden = QelInspectFamily(Family("Kunden"));
  auto artikel = QelInspectFamily(Family("Artikel"));
  // Kunden has four rights and Artikel now just one. Neueingabe is therefore checked in both,
  // while the other three members differ and show as [?].
  Family("Artikel").SetRights(trAppend);
  grid->SetObjects({{kunden.get(), kunden.get()}, {artikel.get(), artikel.get()}});
  EXPECT_EQ(Dump(),
            "Exklusiv = [ ] |\n"
            "Pfad =  | dialog(off) readonly mixed\n"
            "Rechte =  | mixed\n"
            "  Neueingabe = [x] |\n"
            "  Editieren = [?] | mixed\n"
            "  Löschen = [?] | mixed\n"
            "  Indizieren = [?] | mixed\n"
            "Suchpfad = Projekt | list {Lokal;Projekt;Resident}\n"
            "Titel =  | readonly mixed\n");
  grid->ItemOfRow(Row("Exclusive"))->setCheckState(1, Qt::Checked);
  EXPECT_TRUE(Family("Kunden").GetExclusive());
  EXPECT_TRUE(Family("Artikel").GetExclusive());
  grid->ItemOfRow(Row("Rights", "trEdit"))->setCheckState(1, Qt::Checked);
  // Checking one mixed member changes that member alone: Artikel gains trEdit but not trDelete or
  // trIndex, and Kunden keeps its full set.
  EXPECT_EQ(Family("Artikel").GetRights(), trAppend | trEdit);
  EXPECT_EQ(Family("Kunden").GetRights(), kTableRightsMask);
  // Empties the grid while the two objects still exist; they are destroyed when the test returns,
  // before TearDown.
  grid->SetObjects({});
}

TEST_F(ProjectInspectorTest, TheWindowAsDrawn) {
  // The demo's folder differs from run to run: not in the picture.
  TQelProjectFamily& kunden = Family("Kunden");
  const std::string file = kunden.FileName;
  // Replaced before the node is selected, so the rows are filled with the fixed path.
  kunden.FileName = "/daten/KUNDEN.DAT";
  TQelProjectWindow shown;
  shown.resize(256, 480);
  shown.SetProject(frame->Project());
  shown.show();
  // Lays the window out at once, so the inspector's height is set on real sizes and not before the
  // layout has run.
  shown.layout()->activate();
  shown.SetInspectorHeight(TQelProjectWindow::kDefaultInspectorHeight);
  QTreeWidgetItem* data = shown.FindNodeByName("Kunden", 3);
  ASSERT_NE(data, nullptr);
  shown.Tree()->setCurrentItem(data);
  TQelPropertyGrid* inspector = shown.Inspector();
  // Opens the set so that its member rows with their check boxes are in the picture.
  inspector->ItemOfRow(inspector->Model().FindRow("Rights"))->setExpanded(true);
  EXPECT_EQ(inspector->height(), TQelProjectWindow::kDefaultInspectorHeight);
  const QImage image = GrabWidget(&shown);
  // Put back as soon as the picture is taken, so the comparison's outcome has no effect on the
  // project.
  kunden.FileName = file;
  EXPECT_TRUE(MatchesGolden(image, "ProjectWindowProperties"));
}

}  // namespace
