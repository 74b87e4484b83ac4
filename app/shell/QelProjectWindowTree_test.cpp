// The project window's tree as a user works it: renaming by F2 and by the
// window's rename call (the rules as cases, the refusal message), the keys
// and the double click, status texts and hints per node type, drag and
// drop of tables and elements (tree, project and the saved project file
// agree), removing an unavailable table, and the events in their order.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/QelProjectImages.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/testsupport/MouseDrag.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Names reach the tests as QString, while the expected values are UTF-8 literals; toStdString
// yields UTF-8, so umlauts as in "verfügbar" compare equal.
std::string Utf8(const QString& text) { return text.toStdString(); }

// The number of the list's picture an icon shows (compared pixel by
// pixel at 16 pixels, in the given mode); -1 for none of them.
int ImageOf(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
  // Menu entries without a picture arrive here with a null icon; the -1 makes the menu listing
  // below leave out the number.
  if (icon.isNull()) return -1;
  // The mode picks the state to look at: a table's icon gives picture 4 in Normal mode and 5 in
  // Selected mode.
  const QImage shown = icon.pixmap(16, mode).toImage();
  // The first match wins, so two list pictures that look alike at 16 pixels would both be reported
  // under the lower number.
  for (int i = 0; i < kQelProjectImageCount; ++i)
    if (QelProjectImage(i).pixmap(16).toImage() == shown) return i;
  return -1;
}

// Gives each test a shown window over a project of three tables. Kunden holds a form, a module and
// a job at the element indexes 0, 1 and 2, Artikel holds one form, and Protokoll stays empty. The
// window's callbacks write into one event list, so a test can compare what was raised, and in
// which order, with a literal list.
class ProjectTreeTest : public ::testing::Test {
 protected:
  // Fills the project first, then installs the callbacks, then hands the project to the window.
  // With the callbacks in place before SetProject, an event raised while the tree is being filled
  // would turn up in the exact lists the tests compare.
  void SetUp() override {
    project.Name = "Einkauf";
    // A path in the temporary directory, because two tests save the project and load it again from
    // this name.
    project.FileName = dir.File("Einkauf.vln");
    for (const char* table : {"Kunden", "Artikel", "Protokoll"}) {
      auto family = std::make_unique<TQelProjectFamily>();
      family->Name = table;
      family->FileName = dir.File(std::string(table) + ".dat");
      project.AddFamily(std::move(family));
    }
    // The unique_ptr was moved into the project in the loop, so the table is looked up again by
    // name; the elements need it as their owner.
    TQelProjectFamily& kunden = *project.FindFamilyByName("Kunden");
    auto form = std::make_unique<TQelProjectForm>(&kunden);
    form->Name = "Eingabe";
    form->FileName = dir.File("Eingabe.frm");
    form->GetModule().Name = "Modul_Eingabe";
    kunden.AddElement(std::move(form));
    auto module = std::make_unique<TQelProjectModule>(&kunden);
    module->Name = "Modul";
    module->FileName = dir.File("Modul.mod");
    kunden.AddElement(std::move(module));
    auto job = std::make_unique<TQelProjectJob>(&kunden);
    job->Name = "Liste";
    job->FileName = dir.File("Liste.job");
    kunden.AddElement(std::move(job));
    TQelProjectFamily& artikel = *project.FindFamilyByName("Artikel");
    auto karte = std::make_unique<TQelProjectForm>(&artikel);
    karte->Name = "Karte";
    karte->FileName = dir.File("Karte.frm");
    karte->GetModule().Name = "Modul_Karte";
    artikel.AddElement(std::move(karte));

    // Tall enough to have the expanded rows in sight, which the mouse drags need; MouseDragNode
    // checks this for the two rows it uses.
    window.resize(260, 600);
    window.OnProjectChanging = [this](const std::string& name, int type) { Log("changing", name, type); };
    window.OnProjectChanged = [this](const std::string& name, int type) { Log("changed", name, type); };
    // Both qualified names go into one entry, for example "renamed Kunden.Modul -> Kunden.Makros
    // 5".
    window.OnRenameElement = [this](const std::string& from, const std::string& to, int type) {
      Log("renamed", from + " -> " + to, type);
    };
    // OnOpen and OnDesign carry no arguments, so the log takes the current node's text. A node
    // must therefore be current whenever one of them fires.
    window.OnOpen = [this] { events.push_back("open " + Utf8(window.Tree()->currentItem()->text(0))); };
    window.OnDesign = [this] { events.push_back("design " + Utf8(window.Tree()->currentItem()->text(0))); };
    window.SetProject(&project);
    window.show();
    window.activateWindow();
    // The key tests need the focus, and with it an active window. A fatal failure in SetUp also
    // keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Rows below a collapsed node have no rectangle on screen, so hints, clicks and drags on
    // elements depend on the tree being expanded.
    window.Tree()->expandAll();
  }
  // Writes one event as "what name type", so a form about to be renamed gives "changing
  // Kunden.Eingabe 4". The window reports names in the ANSI code page, hence the conversion before
  // they meet UTF-8 literals.
  void Log(const char* what, const std::string& name, int type) {
    events.push_back(std::string(what) + " " + hvAnsiToUtf8(name) + " " + std::to_string(type));
  }
  // The type is part of the search because a table's node (2) and the data node below it (3) both
  // answer to "Kunden". A macro that returns on failure cannot be used in a function with a
  // result, so a missing node is recorded as a failure and null still goes back to the caller.
  QTreeWidgetItem* Node(const char* name, int type) {
    QTreeWidgetItem* node = window.FindNodeByName(QString::fromUtf8(name), type);
    EXPECT_NE(node, nullptr) << name;
    return node;
  }
  // Lists the tables in the order the tree shows them. The type filter is needed because the root
  // also has the "Datenmodell" node (type 0) among its children.
  std::vector<std::string> TableNodes() const {
    std::vector<std::string> names;
    QTreeWidgetItem* root = window.Tree()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
      if (TQelProjectWindow::GetNodeType(root->child(i)) == 2) names.push_back(Utf8(root->child(i)->text(0)));
    return names;
  }
  // The order in the model, to be held against TableNodes(): after a move the two lists must be
  // equal.
  static std::vector<std::string> Tables(const TQelProject& p) {
    std::vector<std::string> names;
    for (int i = 0; i < p.GetFamilyCount(); ++i) names.push_back(p.GetFamily(i).Name);
    return names;
  }
  // Lists the direct children as "text:type", for example "Eingabe:4". A form's module is one
  // level deeper and appears only when the form's own node is passed.
  static std::vector<std::string> Children(QTreeWidgetItem* node) {
    std::vector<std::string> names;
    for (int i = 0; i < node->childCount(); ++i)
      names.push_back(Utf8(node->child(i)->text(0)) + ":" +
                      std::to_string(TQelProjectWindow::GetNodeType(node->child(i))));
    return names;
  }
  // Drags one node onto another with the mouse; false when no drag began.
  bool MouseDragNode(QTreeWidgetItem* source, QTreeWidgetItem* target) {
    QTreeWidget* tree = window.Tree();
    const QRect from = tree->visualItemRect(source), to = tree->visualItemRect(target);
    // A row scrolled out of view still has coordinates, but a mouse event there would not hit it.
    // The check tells a window that is too small apart from a drag that went wrong.
    EXPECT_TRUE(tree->viewport()->rect().contains(from) && tree->viewport()->rect().contains(to))
        << Utf8(source->text(0)) << " and " << Utf8(target->text(0)) << " in sight of " << tree->viewport()->height()
        << " pixels: " << from.y() << ", " << to.y();
    return MouseDrag(tree->viewport(), from.center(), tree->viewport(), to.center());
  }
  // Qt's item views create the editor of a cell as a child of the viewport, so finding a line edit
  // there means a node is being edited; null means none is.
  QLineEdit* InPlaceEditor() const { return window.Tree()->viewport()->findChild<QLineEdit*>(); }

  // Members are destroyed in reverse order, so being first keeps the directory until the project
  // and the window are gone.
  TempDir dir;
  // Declared before the window, which is given a pointer to it, so the project outlives the
  // window.
  TQelProject project;
  TQelProjectWindow window;
  std::vector<std::string> events;
};

// The cases form a chain on one project: each starts from the names the accepted ones before it
// left behind. The first turns Eingabe into EINGABE, and the later ones look for the form under
// that name, so a case cannot be moved or dropped without adapting those after it.
TEST_F(ProjectTreeTest, RenamingFollowsTheRulesOfEachKindOfNode) {
  // Used for the length limit of element names: 40 characters are refused, while forty.substr(1)
  // with 39 is accepted.
  const std::string forty(40, 'a');
  const struct {
    std::string node;
    int type;
    std::string name;
    bool accepted;
  } cases[] = {
      {"Kunden.Eingabe", 4, "EINGABE", true},  // only the case differs
      {"Kunden.EINGABE", 4, "modul", false},   // another element of the table
      {"Kunden.EINGABE", 4, "", false},
      {"Kunden.EINGABE", 4, forty, false},
      {"Kunden.EINGABE", 4, forty.substr(1), true},
      {"Kunden." + forty.substr(1), 4, "1Eingabe", false},
      {"Kunden." + forty.substr(1), 4, "Karte", true},  // a name of another table's element
      {"Kunden.Modul", 5, "Liste", false},
      {"Kunden.Karte.Modul_Eingabe", 9, "Modul_Neu", true},
      {"Kunden.Karte.Modul_Neu", 9, "Modul", false},  // form-bound modules share their table's names
      {"Einkauf", 1, "Mein Einkauf 2", true},         // the project takes any text ...
      {"Mein Einkauf 2", 1, "", false},               // ... that can name its program file
      {"Mein Einkauf 2", 1, "a/b", false},
      {"Mein Einkauf 2", 1, "a\\b", false},
  };
  for (const auto& c : cases) {
    // A new recorder for each case, so the number of messages counted below belongs to this rename
    // alone.
    ScopedMessageAnswers answers;
    events.clear();
    QTreeWidgetItem* node = window.FindNodeByName(QString::fromStdString(c.node), c.type);
    ASSERT_NE(node, nullptr) << c.node;
    const QString before = node->text(0);
    // Cleared before the call, so that the flag read afterwards can only come from this rename:
    // set when accepted, still clear when refused.
    window.SetModified(false);
    EXPECT_EQ(window.RenameNode(node, QString::fromStdString(c.name)), c.accepted) << c.node << " " << c.name;
    EXPECT_EQ(window.Modified(), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(Utf8(node->text(0)), c.name);
      EXPECT_TRUE(answers.Asked().empty());
      // One each of changing, changed and renamed; the next test checks their contents and order.
      EXPECT_EQ(events.size(), 3u) << c.name;
    } else {
      EXPECT_EQ(node->text(0), before);
      ASSERT_EQ(answers.Asked().size(), 1u) << c.name;
      // The message quotes the name as it was typed, so the refused empty name shows as a pair of
      // quotes with nothing between them.
      EXPECT_EQ(Utf8(answers.Asked()[0].text),
                "Name \"" + c.name + "\" für Projektelement ist ungültig oder bereits vergeben.");
      EXPECT_EQ(Utf8(answers.Asked()[0].caption), "Information");
      EXPECT_TRUE(events.empty()) << c.name;
    }
  }
  EXPECT_EQ(project.Name, "Mein Einkauf 2");
  // The form went from Eingabe over EINGABE and the 39 letters to Karte. The model must hold the
  // last accepted name and none of the refused ones.
  EXPECT_EQ(project.FindFamilyByName("Kunden")->GetElement(0).Name, "Karte");
  EXPECT_EQ(static_cast<TQelProjectForm&>(project.FindFamilyByName("Kunden")->GetElement(0)).GetModule().Name,
            "Modul_Neu");
}

// The changing event carries the old qualified name, changed the new one, and renamed both. For an
// element the name includes its table; for the project it is the bare name.
TEST_F(ProjectTreeTest, RenameRaisesChangingChangedAndRenamedInThatOrder) {
  ASSERT_TRUE(window.RenameNode(Node("Kunden.Eingabe", 4), "Erfassung"));
  ASSERT_TRUE(window.RenameNode(Node("Einkauf", 1), "Verkauf"));
  EXPECT_EQ(events, (std::vector<std::string>{"changing Kunden.Eingabe 4", "changed Kunden.Erfassung 4",
                                              "renamed Kunden.Eingabe -> Kunden.Erfassung 4", "changing Einkauf 1",
                                              "changed Verkauf 1", "renamed Einkauf -> Verkauf 1"}));
  // While the debugger runs nothing is renamed, and nothing is said.
  window.SetLocked(true);
  ScopedMessageAnswers answers;
  // Anders would be a free name in this table, so the refusal comes from the lock and not from the
  // naming rules.
  EXPECT_FALSE(window.RenameNode(Node("Kunden.Modul", 5), "Anders"));
  EXPECT_TRUE(answers.Asked().empty());
}

// Tries F2 first on nodes that must not open an editor, then on a module, once with a free name
// and once with one that is taken. What is typed in place must go through the same rules and raise
// the same events as RenameNode.
TEST_F(ProjectTreeTest, F2EditsElementsAndTheProjectInPlaceButNotTables) {
  for (const auto& [name, type] :
       std::vector<std::pair<const char*, int>>{{"Kunden", 2}, {"Kunden", 3}, {"Datenmodell", 0}}) {
    window.Tree()->setCurrentItem(Node(name, type));
    QTest::keyClick(window.Tree(), Qt::Key_F2);
    EXPECT_EQ(InPlaceEditor(), nullptr) << name << " " << type;
  }
  window.Tree()->setCurrentItem(Node("Kunden.Modul", 5));
  window.Tree()->setFocus();
  QTest::keyClick(window.Tree(), Qt::Key_F2);
  QLineEdit* editor = InPlaceEditor();
  ASSERT_NE(editor, nullptr);
  // Selects the old name so that the typing replaces it; otherwise the new letters could be added
  // to "Modul".
  editor->selectAll();
  QTest::keyClicks(editor, "Makros");
  QTest::keyClick(editor, Qt::Key_Return);
  // Qt's item delegate commits on Return through a queued call, so the new name reaches the window
  // only once the events have been processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(project.FindFamilyByName("Kunden")->GetElement(1).Name, "Makros");
  EXPECT_EQ(events, (std::vector<std::string>{"changing Kunden.Modul 5", "changed Kunden.Makros 5",
                                              "renamed Kunden.Modul -> Kunden.Makros 5"}));

  // A refused name typed in place leaves the node as it was.
  events.clear();
  ScopedMessageAnswers answers;
  // The closed editor is only marked for deletion, and processEvents does not carry that out here.
  // Without this line InPlaceEditor() could still return the old editor, and the second F2 would
  // not be tested.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(InPlaceEditor(), nullptr);
  window.Tree()->setCurrentItem(Node("Kunden.Makros", 5));
  QTest::keyClick(window.Tree(), Qt::Key_F2);
  editor = InPlaceEditor();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  // Liste is the name of the job in the same table, so this name is already taken.
  QTest::keyClicks(editor, "Liste");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(Utf8(Node("Kunden.Makros", 5)->text(0)), "Makros");
  // Exactly one message: the refusal must not be shown a second time when the editor closes.
  EXPECT_EQ(answers.Asked().size(), 1u);
  EXPECT_TRUE(events.empty());
}

// Return acts on the current node, here Liste. The double clicks go to the row of Modul instead,
// so the entry "open Modul" also shows that the click made the row under the mouse the current one
// before OnOpen was called.
TEST_F(ProjectTreeTest, ReturnOpensADoubleClickOpensOrWithCtrlDesigns) {
  QTreeWidgetItem* node = Node("Kunden.Liste", 6);
  window.Tree()->setCurrentItem(node);
  window.Tree()->setFocus();
  QTest::keyClick(window.Tree(), Qt::Key_Return);
  const QPoint at = window.Tree()->visualItemRect(Node("Kunden.Modul", 5)).center();
  QTest::mouseDClick(window.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(window.Tree()->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_EQ(events, (std::vector<std::string>{"open Liste", "open Modul", "design Modul"}));
}

// Each case names a node with its status text, its hint and its picture number in normal and in
// selected state. Only the table node (2) changes its picture when selected, from 4 to 5, and only
// it has empty texts.
TEST_F(ProjectTreeTest, StatusTextsAndHintsPerNodeType) {
  const struct {
    const char* name;
    int type;
    const char* status;
    const char* hint;
    int image, selectedImage;
  } cases[] = {
      {"Datenmodell", 0, "Datenmodell", "Alle Tabellen des Projektes auf einen Blick", 7, 7},
      {"Einkauf", 1, "Projekt", "VorlaneDB Projekt", 0, 0},
      {"Kunden", 2, "", "", 4, 5},
      {"Kunden", 3, "Tabelle", "Datenbanktabelle", 1, 1},
      {"Kunden.Eingabe", 4, "Formular", "Formular", 2, 2},
      {"Kunden.Modul", 5, "Modul", "Quelltexte für Makros", 6, 6},
      {"Kunden.Liste", 6, "Datenbankjob", "Datenbankjob", 9, 9},
      {"Kunden.Eingabe.Modul_Eingabe", 9, "Formularmodul", "Formulargebundenes Modul", 6, 6},
  };
  for (const auto& c : cases) {
    QTreeWidgetItem* node = Node(c.name, c.type);
    EXPECT_EQ(ImageOf(node->icon(0)), c.image) << c.name;
    EXPECT_EQ(ImageOf(node->icon(0), QIcon::Selected), c.selectedImage) << c.name;
    window.Tree()->setCurrentItem(node);
    EXPECT_EQ(Utf8(window.StatusText()), c.status) << c.name;
    QString hint;
    QRect rect;
    // Asked at the middle of the row. The result is true for the table node as well, although its
    // hint is empty, and the rectangle returned must be exactly that of the row.
    ASSERT_TRUE(window.ShowNodeHint(window.Tree()->visualItemRect(node).center(), hint, rect)) << c.name;
    EXPECT_EQ(Utf8(hint), c.hint) << c.name;
    EXPECT_EQ(rect, window.Tree()->visualItemRect(node)) << c.name;
  }
  QString hint;
  QRect rect;
  // Collapsing leaves the lower part of the view empty, so the point two pixels above its bottom
  // edge lies on no row and gets no hint.
  window.Tree()->collapseAll();
  EXPECT_FALSE(window.ShowNodeHint(QPoint(5, window.Tree()->viewport()->height() - 2), hint, rect));
  // The project has no node of type 7, so its text is asked for directly by type.
  EXPECT_EQ(TQelProjectWindow::NodeStatusText(7), "Bericht");
  window.SetProject(nullptr);
  EXPECT_EQ(Utf8(window.StatusText()), "");
}

// A dropped table lands before the one it is dropped on, in both directions. Kunden, Artikel,
// Protokoll becomes Artikel, Kunden, Protokoll when Kunden goes onto Protokoll, and then
// Protokoll, Artikel, Kunden when Protokoll goes onto Artikel.
TEST_F(ProjectTreeTest, DraggingATableMovesItInTreeProjectAndSavedFile) {
  QTreeWidgetItem* first = Node("Kunden", 2);
  QTreeWidgetItem* third = Node("Protokoll", 2);
  EXPECT_TRUE(window.CanDrop(first, third));
  window.SetModified(false);
  ASSERT_TRUE(window.DropNode(first, third));
  EXPECT_TRUE(window.Modified());
  // Moving a table marks the project as modified but raises no event; an element that goes to
  // another table does raise changing and changed.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(TableNodes(), (std::vector<std::string>{"Artikel", "Kunden", "Protokoll"}));
  EXPECT_EQ(Tables(project), (std::vector<std::string>{"Artikel", "Kunden", "Protokoll"}));
  // The moved table keeps its nodes below it.
  EXPECT_EQ(Children(Node("Kunden", 2)), (std::vector<std::string>{"Kunden:3", "Eingabe:4", "Modul:5", "Liste:6"}));
  // A node of each table's subtree selects that table.
  for (const char* table : {"Artikel", "Kunden", "Protokoll"}) {
    // The data node (3) stands below the table's node, so the window has to find the table from a
    // child, and after the move it must still be the right one.
    window.Tree()->setCurrentItem(Node(table, 3));
    ASSERT_NE(window.GetSelectedTable(), nullptr);
    EXPECT_EQ(window.GetSelectedTable()->Name, table);
  }
  // Dragging onto a table further up.
  ASSERT_TRUE(window.DropNode(Node("Protokoll", 2), Node("Artikel", 2)));
  EXPECT_EQ(TableNodes(), (std::vector<std::string>{"Protokoll", "Artikel", "Kunden"}));
  EXPECT_EQ(Tables(project), TableNodes());

  project.SaveToFile();
  // Loading into a second project makes sure the order compared comes from the file and not from
  // the objects in memory.
  TQelProject saved;
  saved.FileName = project.FileName;
  saved.LoadFromFile();
  EXPECT_EQ(Tables(saved), (std::vector<std::string>{"Protokoll", "Artikel", "Kunden"}));
}

// Runs three drops on the same tables, each starting from the result of the one before: a form
// onto another table, a job onto an element there, and that job onto the table it is now in.
TEST_F(ProjectTreeTest, DraggingElementsMovesThemWithTheirFormModules) {
  // A form onto another table: the form and its module's node go to the
  // end of that table.
  ASSERT_TRUE(window.DropNode(Node("Kunden.Eingabe", 4), Node("Artikel", 2)));
  // The qualified name changes with the table, so changing carries the old one and changed the new
  // one. No renamed event follows, as the element's own name stays.
  EXPECT_EQ(events, (std::vector<std::string>{"changing Kunden.Eingabe 4", "changed Artikel.Eingabe 4"}));
  EXPECT_EQ(Children(Node("Artikel", 2)), (std::vector<std::string>{"Artikel:3", "Karte:4", "Eingabe:4"}));
  EXPECT_EQ(Children(Node("Artikel.Eingabe", 4)), std::vector<std::string>{"Modul_Eingabe:9"});
  // This reference is used again after the later drops, so a drop must change the table's elements
  // in place and not replace the table object.
  TQelProjectFamily& artikel = *project.FindFamilyByName("Artikel");
  ASSERT_EQ(artikel.GetElementCount(), 2);
  // A cast to a reference throws when the element is not a form, so the checks below can rely on
  // its type.
  auto& moved = dynamic_cast<TQelProjectForm&>(artikel.GetElement(1));
  EXPECT_EQ(moved.FileName, dir.File("Eingabe.frm"));
  // The module's link back to its form must lead to the form now in Artikel; its complete name
  // then follows the new table.
  EXPECT_EQ(moved.GetModule().Form, &moved);
  EXPECT_EQ(moved.GetModule().GetCompleteName(), "Artikel.Eingabe.Modul_Eingabe");
  // The nodes must refer to the very objects the table now holds. A node still pointing elsewhere
  // would look right in the tree and act on the wrong element.
  EXPECT_EQ(TQelProjectWindow::GetNodeItem(Node("Artikel.Eingabe", 4)), &moved);
  EXPECT_EQ(TQelProjectWindow::GetNodeItem(Node("Artikel.Eingabe.Modul_Eingabe", 9)), &moved.GetModule());
  EXPECT_EQ(project.FindFamilyByName("Kunden")->GetElementCount(), 2);

  // An element onto an element: placed before it, in the tree and in its
  // table.
  events.clear();
  ASSERT_TRUE(window.DropNode(Node("Kunden.Liste", 6), Node("Artikel.Karte", 4)));
  EXPECT_EQ(Children(Node("Artikel", 2)), (std::vector<std::string>{"Artikel:3", "Liste:6", "Karte:4", "Eingabe:4"}));
  // The data node comes first among a table's children, so positions in the tree are one higher
  // than in the model: Liste is child 1 but element 0.
  EXPECT_EQ(artikel.GetElement(0).Name, "Liste");
  EXPECT_EQ(events, (std::vector<std::string>{"changing Kunden.Liste 6", "changed Artikel.Liste 6"}));
  // Within its own table, onto the table: to the end.
  ASSERT_TRUE(window.DropNode(Node("Artikel.Liste", 6), Node("Artikel", 2)));
  EXPECT_EQ(Children(Node("Artikel", 2)), (std::vector<std::string>{"Artikel:3", "Karte:4", "Eingabe:4", "Liste:6"}));
  // With three elements in the table the end is index 2; Karte and Eingabe have moved up to 0 and
  // 1.
  EXPECT_EQ(artikel.GetElement(2).Name, "Liste");
}

// As the user drags with the mouse: tables reordered, a form dragged onto
// another table, drops the tree refuses; the saved project file keeps what
// was moved.
TEST_F(ProjectTreeTest, MouseDragsMoveNodesWhereDropsAreAllowed) {
  // Leaves the test here when the platform cannot carry drags; the steps below would have no drag
  // to work with.
  if (!PlatformCarriesDrags()) return RunCurrentTestWhereDragsAreCarried();
  window.SetModified(false);
  // True means only that a drag began, not that the drop was accepted. That is why tree, project
  // and events are checked separately after each drag.
  ASSERT_TRUE(MouseDragNode(Node("Kunden", 2), Node("Protokoll", 2)));
  EXPECT_EQ(TableNodes(), (std::vector<std::string>{"Artikel", "Kunden", "Protokoll"}));
  EXPECT_EQ(Tables(project), TableNodes());
  EXPECT_EQ(Children(Node("Kunden", 2)), (std::vector<std::string>{"Kunden:3", "Eingabe:4", "Modul:5", "Liste:6"}));
  EXPECT_TRUE(window.Modified());
  EXPECT_TRUE(events.empty());

  // A form onto another table: to the end of that table, with its module.
  ASSERT_TRUE(MouseDragNode(Node("Kunden.Eingabe", 4), Node("Artikel", 2)));
  EXPECT_EQ(Children(Node("Artikel", 2)), (std::vector<std::string>{"Artikel:3", "Karte:4", "Eingabe:4"}));
  EXPECT_EQ(Children(Node("Artikel.Eingabe", 4)), std::vector<std::string>{"Modul_Eingabe:9"});
  EXPECT_EQ(Children(Node("Kunden", 2)), (std::vector<std::string>{"Kunden:3", "Modul:5", "Liste:6"}));
  EXPECT_EQ(events, (std::vector<std::string>{"changing Kunden.Eingabe 4", "changed Artikel.Eingabe 4"}));

  // Refused: a table onto an element, an element onto a table's data node,
  // a form-bound module anywhere.  The drag happens; nothing moves.
  events.clear();
  // Taken before the refused drags, so the comparison afterwards does not depend on spelling out
  // the state once more.
  const std::vector<std::string> tables = TableNodes();
  const std::vector<std::string> artikel = Children(Node("Artikel", 2));
  ASSERT_TRUE(MouseDragNode(Node("Protokoll", 2), Node("Kunden.Modul", 5)));
  ASSERT_TRUE(MouseDragNode(Node("Kunden.Liste", 6), Node("Artikel", 3)));
  ASSERT_TRUE(MouseDragNode(Node("Artikel.Karte.Modul_Karte", 9), Node("Kunden", 2)));
  EXPECT_EQ(TableNodes(), tables);
  EXPECT_EQ(Children(Node("Artikel", 2)), artikel);
  EXPECT_EQ(Children(Node("Kunden", 2)), (std::vector<std::string>{"Kunden:3", "Modul:5", "Liste:6"}));
  EXPECT_TRUE(events.empty());

  project.SaveToFile();
  TQelProject saved;
  saved.FileName = project.FileName;
  saved.LoadFromFile();
  EXPECT_EQ(Tables(saved), (std::vector<std::string>{"Artikel", "Kunden", "Protokoll"}));
  ASSERT_NE(saved.FindFamilyByName("Artikel"), nullptr);
  const TQelProjectFamily& savedArtikel = *saved.FindFamilyByName("Artikel");
  ASSERT_EQ(savedArtikel.GetElementCount(), 2);
  EXPECT_EQ(savedArtikel.GetElement(1).Name, "Eingabe");
  // The file name comes back from the saved project as the same full path the form had before it
  // was dragged.
  EXPECT_EQ(savedArtikel.GetElement(1).FileName, dir.File("Eingabe.frm"));
  EXPECT_EQ(saved.FindFamilyByName("Kunden")->GetElementCount(), 2);
}

// Covers sources that cannot be dragged at all (types 0, 1, 3 and 9), a node dropped onto itself,
// a table onto an element, and an element onto a data node, the project or a form's module.
TEST_F(ProjectTreeTest, DropsThatAreNotAllowed) {
  const struct {
    const char* source;
    int sourceType;
    const char* target;
    int targetType;
  } cases[] = {
      {"Datenmodell", 0, "Kunden", 2},   {"Einkauf", 1, "Kunden", 2},
      {"Kunden", 3, "Artikel", 2},       {"Kunden.Eingabe.Modul_Eingabe", 9, "Artikel", 2},
      {"Kunden", 2, "Kunden", 2},        {"Kunden.Modul", 5, "Kunden.Modul", 5},
      {"Kunden", 2, "Artikel.Karte", 4}, {"Kunden.Modul", 5, "Artikel", 3},
      {"Kunden.Modul", 5, "Einkauf", 1}, {"Kunden.Modul", 5, "Artikel.Karte.Modul_Karte", 9},
  };
  for (const auto& c : cases) {
    QTreeWidgetItem* source = Node(c.source, c.sourceType);
    QTreeWidgetItem* target = Node(c.target, c.targetType);
    EXPECT_FALSE(window.CanDrop(source, target)) << c.source << " -> " << c.target;
    // Called although CanDrop has just said no: DropNode has to refuse by itself and must not rely
    // on the caller having asked first.
    EXPECT_FALSE(window.DropNode(source, target)) << c.source << " -> " << c.target;
  }
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Tables(project), (std::vector<std::string>{"Kunden", "Artikel", "Protokoll"}));
}

// The node shows "Kunden (nicht verfügbar)" while the callbacks and events must get "Kunden". The
// question to the user is the one place that quotes the text with its mark.
TEST_F(ProjectTreeTest, RemovingAnUnavailableTablePassesItsPlainName) {
  std::vector<std::string> asked;
  // The flag comes in as true and is left alone here, so each removal is agreed to.
  window.OnCanRemoveElement = [&](const std::string& name, bool& allowed, int type) {
    EXPECT_TRUE(allowed);
    asked.push_back("can " + name + " " + std::to_string(type));
  };
  window.OnRemoveElement = [&](const std::string& name, int type) {
    asked.push_back("remove " + name + " " + std::to_string(type));
  };
  TQelProjectWindow::SetAvailable(Node("Kunden", 2), false);
  // Once marked, the node is looked up under its marked text.
  window.Tree()->setCurrentItem(window.FindNodeByName("Kunden (nicht verfügbar)", 2));
  // Answers the question with Yes; the removal goes on only after that.
  ScopedMessageAnswers answers({idYes});
  window.DeleteSelected(false);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(Utf8(answers.Asked()[0].text), "Projektelement 'Kunden (nicht verfügbar)' aus dem Projekt entfernen?");
  // All the permissions are asked for before the first removal. The elements then go before their
  // table, and the table is asked about as type 2 but removed as type 3.
  EXPECT_EQ(asked, (std::vector<std::string>{"can Kunden 2", "can Kunden.Eingabe 4", "can Kunden.Modul 5",
                                             "can Kunden.Liste 6", "remove Kunden.Eingabe 4", "remove Kunden.Modul 5",
                                             "remove Kunden.Liste 6", "remove Kunden 3"}));
  // One pair for the whole table and none for its elements, with the plain name in both.
  EXPECT_EQ(events, (std::vector<std::string>{"changing Kunden 2", "changed Kunden 2"}));
  EXPECT_EQ(TableNodes(), (std::vector<std::string>{"Artikel", "Protokoll"}));
  EXPECT_EQ(Tables(project), TableNodes());
}

// Sets up two forms, one whose module lacks a name and points to a file that does not exist, and
// one that is complete. Only the first may be changed.
TEST_F(ProjectTreeTest, FormModulesArePreparedAndTheDatabaseRecordFilled) {
  TQelProjectForm& form = static_cast<TQelProjectForm&>(project.FindFamilyByName("Kunden")->GetElement(0));
  // With no name, the module is called "Modul_" followed by the form's name, here Modul_Eingabe.
  form.GetModule().Name.clear();
  // This file is not created, so the path is expected to be emptied.
  form.GetModule().FileName = dir.File("fehlt.mod");
  TQelProjectForm& karte = static_cast<TQelProjectForm&>(project.FindFamilyByName("Artikel")->GetElement(0));
  // The file has to exist on disk, otherwise this path would be cleared like the other one.
  WriteTestFile(dir.File("Modul_Karte.mod"), "..\r\n");
  karte.GetModule().FileName = dir.File("Modul_Karte.mod");
  EXPECT_FALSE(TQelProjectWindow::PrepareFormModules(nullptr));
  EXPECT_TRUE(TQelProjectWindow::PrepareFormModules(&project));
  EXPECT_EQ(form.GetModule().Name, "Modul_Eingabe");
  EXPECT_EQ(form.GetModule().FileName, "");
  EXPECT_EQ(karte.GetModule().Name, "Modul_Karte");
  EXPECT_EQ(karte.GetModule().FileName, dir.File("Modul_Karte.mod"));
}

TEST_F(ProjectTreeTest, ContextMenuAndEnabledStates) {
  std::vector<std::string> items;
  // Held in a std::function because the lambda calls itself for submenus. Each level adds two
  // spaces, so the flat list still shows the nesting, and a submenu's entries follow directly
  // after its heading.
  std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* menu, const std::string& indent) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) {
        items.push_back(indent + "-");
        continue;
      }
      const int image = ImageOf(action->icon());
      // The ampersand of the keyboard shortcut stays in the text, so the list also fixes which
      // letter each entry uses.
      items.push_back(indent + Utf8(action->text()) + (image >= 0 ? " " + std::to_string(image) : ""));
      if (action->menu() != nullptr) walk(action->menu(), indent + "  ");
    }
  };
  walk(window.ContextMenu(), "");
  // With the number of each item's picture.
  EXPECT_EQ(items, (std::vector<std::string>{"&Ausführen 16",
                                             "&Entwerfen 12",
                                             "-",
                                             "&Neu 18",
                                             "  &Tabelle... 1",
                                             "  &Formular 2",
                                             "    Mit allen &Feldern",
                                             "    &Leeres Formular",
                                             "  &Modul... 6",
                                             "  &Datenbankjob... 9",
                                             "  &Bericht... 3",
                                             "&Hinzufügen 17",
                                             "  &Tabelle... 1",
                                             "  &Formular... 2",
                                             "  &Modul... 6",
                                             "  &Datenbankjob... 9",
                                             "  &Bericht... 3",
                                             "  Re&lationstabelle... 1",
                                             "Ent&fernen 15",
                                             "Datei l&öschen 20",
                                             "-",
                                             "&Projekt-Passwörter...",
                                             "-",
                                             "&Datenbank-Explorer anzeigen... 19",
                                             "-",
                                             "Alles aufklappen 13",
                                             "Alles zuklappen 14"}));
  // The tool bar: buttons of 27 pixels with the pictures at 20.
  std::vector<std::string> bar;
  for (QAction* action : window.ToolBar()->actions()) {
    if (action->isSeparator()) {
      bar.push_back("-");
      continue;
    }
    const QWidget* button = window.ToolBar()->widgetForAction(action);
    // ImageOf compares at 16 pixels, whatever icon size the bar itself uses, so the numbers are
    // the same as in the menu.
    bar.push_back(Utf8(action->text()) + " " + std::to_string(ImageOf(action->icon())) + " " +
                  std::to_string(button->width()) + "x" + std::to_string(button->height()));
  }
  EXPECT_EQ(bar, (std::vector<std::string>{"&Ausführen 16 27x27", "&Entwerfen 12 27x27", "-",
                                           "Alles aufklappen 13 27x27", "Alles zuklappen 14 27x27"}));
  EXPECT_EQ(window.ToolBar()->iconSize(), QSize(20, 20));
  const auto enabled = [&](const char* name) { return window.Action(name)->isEnabled(); };
  // Each row lists the states for one current node. New form needs a table to put it in, so it is
  // off on the project and on Datenmodell; deleting a file is on only for the element. With the
  // window locked, opening is all that remains of the seven.
  const struct {
    const char* node;
    int type;
    bool locked;
    std::vector<bool> states;  // Delete, FileDelete, Design, Open, NewForm, NewTable, Passwords
  } cases[] = {
      {"Einkauf", 1, false, {false, false, false, false, false, true, true}},
      {"Datenmodell", 0, false, {false, false, false, true, false, true, true}},
      {"Kunden", 2, false, {true, false, false, false, true, true, true}},
      {"Kunden", 3, false, {true, false, true, true, true, true, true}},
      {"Kunden.Modul", 5, false, {true, true, true, true, true, true, true}},
      {"Kunden.Modul", 5, true, {false, false, false, true, false, false, false}},
  };
  for (const auto& c : cases) {
    window.SetLocked(c.locked);
    window.Tree()->setCurrentItem(Node(c.node, c.type));
    // The lock and the current node are set first, because the states are to be worked out from
    // both.
    window.UpdateActions();
    const std::vector<bool> states = {
        enabled("ActDelete"),  enabled("ActFileDelete"), enabled("ActDesign"),          enabled("ActOpen"),
        enabled("ActNewForm"), enabled("ActNewTable"),   enabled("ActProjectPasswords")};
    EXPECT_EQ(states, c.states) << c.node << " " << c.type << " locked " << c.locked;
    EXPECT_FALSE(enabled("ActCut"));
  }
  // The last case left the window locked; this takes it back before the tree actions are tried.
  window.SetLocked(false);
  // Collapsing keeps the root open one level.
  window.Action("ActTreeFullCollapse")->trigger();
  EXPECT_TRUE(window.Tree()->topLevelItem(0)->isExpanded());
  EXPECT_FALSE(Node("Kunden", 2)->isExpanded());
  window.Action("ActTreeFullExpand")->trigger();
  // The form stands two levels below the root, so this shows that the whole tree is opened and not
  // just the tables.
  EXPECT_TRUE(Node("Kunden.Eingabe", 4)->isExpanded());
}

}  // namespace
