// The frame opens a form in design mode (kind 4 with the design flag) in
// the form designer that the design environment installs, over the
// generated demo; without it the design view is not available.  The
// designer's F9 runs the form (saved first after asking), and a save opens
// an open data window of the form anew at its place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/designers/form/QelElementPalette.h"
#include "app/designers/form/QelFormEditorFactory.h"
#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/editor/SourceEditorFrm.h"
#include "app/designers/module/QelModuleEditors.h"
#include "app/shell/QelSourceEditors.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/designers/form/testsupport/FormEditorFrameFixture.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

class FormEditorFrameTest : public FormEditorFrameFixture {
 protected:
  TQelFormEditorForm* OpenEditor() {
    return dynamic_cast<TQelFormEditorForm*>(frame->OpenElementWindow("Kunden.Kunden", 4, 1));
  }
  // The editor's form changed by a key move of the control.
  static void MoveRight(TQelFormEditorForm& editor, const char* control) {
    editor.Designer()->Select(editor.DataWindow()->FindControlByName(control));
    QTest::keyClick(editor.Designer(), Qt::Key_Right, Qt::ControlModifier);
  }
  // The open data windows of the form (the closed ones gone).
  std::vector<TQelStandardForm*> DataWindows() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<TQelStandardForm*> windows;
    for (int i = 0; i < frame->GetWindowCount(); ++i) {
      TQelStandardForm* window = frame->GetWindow(i);
      if (window != nullptr && window->WindowKind == 4 && window->EditorFlag == 0 &&
          window->ElementName == "Kunden.Kunden")
        windows.push_back(window);
    }
    return windows;
  }
  bool TabSelected(const TQelStandardForm* window) {
    const int tab = frame->GetWindowTabIndex(window);
    return tab >= 0 && frame->FrameTabControl()->currentIndex() == tab;
  }
  static std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(FormEditorFrameTest, AFormOpensInTheDesignerAndASecondOpenActivatesIt) {
  ScopedMessageAnswers answers;
  TQelStandardForm* opened = frame->OpenElementWindow("Kunden.Kunden", 4, 1);
  auto* editor = dynamic_cast<TQelFormEditorForm*>(opened);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->WindowKind, 4);
  EXPECT_EQ(editor->EditorFlag, 1);
  EXPECT_EQ(editor->ElementName, "Kunden.Kunden");
  EXPECT_EQ(editor->windowTitle().toStdString(), "Kunden.Kunden [Entwurf]");
  ASSERT_NE(editor->DataWindow(), nullptr);
  EXPECT_TRUE(editor->DataWindow()->Designing());
  EXPECT_NE(editor->DataWindow()->FindControlByName("NameEdit"), nullptr);
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(frame->OpenElementWindow("Kunden.Kunden", 4, 1), opened);
  // The data window of the same form is a window of its own.
  TQelStandardForm* data = frame->OpenElementWindow("Kunden.Kunden", 4, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data, opened);
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

TEST_F(FormEditorFrameTest, F9RunsTheFormSavedFirstAfterAsking) {
  TQelFormEditorForm* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  const std::string file = editor->FileName;
  const std::string stored = Bytes(file);
  QAction* test = editor->Action("ActToolsTestForm");

  // Unchanged: no question, the form runs.
  {
    ScopedMessageAnswers answers;
    test->trigger();
    EXPECT_TRUE(answers.Asked().empty());
  }
  std::vector<TQelStandardForm*> windows = DataWindows();
  ASSERT_EQ(windows.size(), 1u);
  QPointer<TQelStandardForm> first = windows.front();
  EXPECT_TRUE(TabSelected(first));

  // Changed and Cancel: nothing saved, nothing run.
  MoveRight(*editor, "NameEdit");
  ASSERT_TRUE(editor->IsModified());
  {
    ScopedMessageAnswers answers({idCancel});
    test->trigger();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Formular muss vor dem Testen gespeichert werden. Speichern?");
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Bestätigen");
    EXPECT_EQ(answers.Asked()[0].buttons, mbOKCancel);
    EXPECT_EQ(answers.Asked()[0].icon, miQuestion);
  }
  EXPECT_TRUE(editor->IsModified());
  EXPECT_TRUE(Bytes(file) == stored);
  EXPECT_EQ(DataWindows(), std::vector<TQelStandardForm*>{first.data()});

  // OK: saved, the open window closed and the form run anew.
  {
    ScopedMessageAnswers answers({idOK});
    test->trigger();
    EXPECT_EQ(answers.Asked().size(), 1u);
  }
  EXPECT_FALSE(editor->IsModified());
  EXPECT_FALSE(Bytes(file) == stored);
  windows = DataWindows();
  EXPECT_TRUE(first.isNull());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(TabSelected(windows.front()));
  const QWidget* moved = dynamic_cast<TQelDataWindow*>(windows.front())->FindControlByName("NameEdit");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->x(), editor->DataWindow()->FindControlByName("NameEdit")->x());
}

TEST_F(FormEditorFrameTest, F9AfterAFailedSaveRunsNothing) {
  TQelFormEditorForm* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  editor->FileName = editor->FileName + ".fehlt/Kunden.frm";
  MoveRight(*editor, "NameEdit");
  ScopedMessageAnswers answers({idOK, idOK});
  editor->Action("ActToolsTestForm")->trigger();
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1].caption.toStdString(), "Fehler");
  EXPECT_TRUE(editor->IsModified());
  EXPECT_TRUE(DataWindows().empty());
  editor->SetModified(false);
}

TEST_F(FormEditorFrameTest, ASaveOpensTheOpenDataWindowAnewAtItsPlace) {
  ScopedMessageAnswers answers;
  TQelFormEditorForm* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  // Without an open data window a save opens none.
  MoveRight(*editor, "NameEdit");
  editor->Save();
  EXPECT_TRUE(DataWindows().empty());

  QPointer<TQelStandardForm> old = frame->OpenElementWindow("Kunden.Kunden", 4, 0);
  ASSERT_FALSE(old.isNull());
  old->PlacementWidget()->move(37, 23);
  const int nameLeft = dynamic_cast<TQelDataWindow*>(old.data())->FindControlByName("NameEdit")->x();
  frame->ShowWindowTab(editor);
  MoveRight(*editor, "NameEdit");
  editor->Save();
  const std::vector<TQelStandardForm*> windows = DataWindows();
  EXPECT_TRUE(old.isNull());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows.front()->PlacementWidget()->pos(), QPoint(37, 23));
  EXPECT_GT(dynamic_cast<TQelDataWindow*>(windows.front())->FindControlByName("NameEdit")->x(), nameLeft);
  EXPECT_TRUE(TabSelected(editor));
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

// The palette tabs follow the active child: a designer shows the standard
// palette and its table's; any other window hides both.  Each table has one
// palette, which goes with the last designer of the table.
TEST_F(FormEditorFrameTest, ThePaletteTabsFollowTheActiveDesignerAndItsTable) {
  ScopedMessageAnswers answers;
  QTabWidget* pages = frame->DebuggerPageControl();
  const int standardTab = pages->indexOf(frame->findChild<QWidget*>(QStringLiteral("StandardElementsPage")));
  const int tableTab = pages->indexOf(frame->findChild<QWidget*>(QStringLiteral("TableElementPage")));
  ASSERT_GE(standardTab, 0);
  ASSERT_GE(tableTab, 0);
  EXPECT_FALSE(pages->isTabVisible(standardTab));
  EXPECT_FALSE(pages->isTabVisible(tableTab));

  TQelStandardForm* kunden = frame->OpenElementWindow("Kunden.Kunden", 4, 1);
  ASSERT_NE(kunden, nullptr);
  frame->ChildWindowActivate(kunden);
  EXPECT_TRUE(pages->isTabVisible(standardTab));
  EXPECT_TRUE(pages->isTabVisible(tableTab));
  EXPECT_EQ(pages->tabText(tableTab).toStdString(), "KUNDEN");
  EXPECT_EQ(pages->currentIndex(), standardTab);
  auto* standard = frame->ElementPalette()->findChild<TQelElementPalette*>();
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->Count(), 20);
  ASSERT_EQ(frame->TableElementPalettes().size(), 1u);
  auto* kundenFields = dynamic_cast<TQelElementPalette*>(frame->TableElementPalettes()[0]);
  ASSERT_NE(kundenFields, nullptr);
  ASSERT_EQ(kundenFields->Count(), 3);
  EXPECT_EQ(kundenFields->Name(1), "Name");

  // A data window hides both tabs; the designer brings them back with the
  // same palettes.
  TQelStandardForm* data = frame->OpenElementWindow("Kunden.Kunden", 4, 0);
  ASSERT_NE(data, nullptr);
  frame->ChildWindowActivate(data);
  EXPECT_FALSE(pages->isTabVisible(standardTab));
  EXPECT_FALSE(pages->isTabVisible(tableTab));
  frame->ChildWindowActivate(kunden);
  EXPECT_TRUE(pages->isTabVisible(tableTab));
  EXPECT_EQ(frame->ElementPalette()->findChildren<TQelElementPalette*>().size(), 1u);
  EXPECT_EQ(frame->TableElementPalettes().size(), 1u);

  // Another table's designer gets a palette of its own; only the active
  // designer's shows.
  TQelStandardForm* artikel = frame->OpenElementWindow("Artikel.Artikel", 4, 1);
  ASSERT_NE(artikel, nullptr);
  frame->ChildWindowActivate(artikel);
  ASSERT_EQ(frame->TableElementPalettes().size(), 2u);
  QWidget* artikelFields = frame->TableElementPalettes()[1];
  EXPECT_EQ(pages->tabText(tableTab).toStdString(), "ARTIKEL");
  EXPECT_TRUE(artikelFields->isVisibleTo(pages->widget(tableTab)));
  EXPECT_FALSE(kundenFields->isVisibleTo(pages->widget(tableTab)));
  frame->ChildWindowActivate(kunden);
  EXPECT_TRUE(kundenFields->isVisibleTo(pages->widget(tableTab)));
  EXPECT_FALSE(artikelFields->isVisibleTo(pages->widget(tableTab)));

  // Closing the last designer of a table frees its palette.
  QPointer<QWidget> gone = artikelFields;
  ASSERT_TRUE(frame->CloseWindow(artikel));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(frame->TableElementPalettes(), std::vector<QWidget*>{kundenFields});
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

// Closed with a designer open, the project's next start opens the designer
// again, at the placement it had.
TEST_F(FormEditorFrameTest, TheNextStartOpensTheDesignerThatWasOpenAtItsPlace) {
  ScopedMessageAnswers answers;
  TQelFormEditorForm* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(frame->OpenElementWindow("Artikel.Artikel", 4, 0), nullptr);
  editor->PlacementWidget()->setGeometry(37, 23, 410, 330);
  const QRect placed = editor->PlacementWidget()->geometry();
  ASSERT_TRUE(frame->CloseProject());
  frame.reset();

  frame = std::make_unique<DemoFrameOf<TQelDataWindowFrame>>();
  ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
  QCoreApplication::processEvents();
  std::vector<std::string> open;
  TQelFormEditorForm* reopened = nullptr;
  for (int i = 0; i < frame->GetWindowCount(); ++i) {
    TQelStandardForm* window = frame->GetWindow(i);
    open.push_back(window->ElementName + " " + std::to_string(window->WindowKind) + " " +
                   std::to_string(window->EditorFlag));
    if (auto* designer = dynamic_cast<TQelFormEditorForm*>(window)) reopened = designer;
  }
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open, (std::vector<std::string>{"Artikel.Artikel 4 0", "Kunden.Kunden 4 1"}));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->ElementName, "Kunden.Kunden");
  ASSERT_NE(reopened->DataWindow(), nullptr);
  EXPECT_TRUE(reopened->DataWindow()->Designing());
  EXPECT_NE(reopened->DataWindow()->FindControlByName("NameEdit"), nullptr);
  EXPECT_EQ(reopened->PlacementWidget()->geometry(), placed);
  EXPECT_FALSE(reopened->IsModified());
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

// Two designers on two forms of one table share the table's palette, which
// stays until the last of them closes.
TEST_F(FormEditorFrameTest, TwoDesignersOfOneTableShareItsPalette) {
  ScopedMessageAnswers answers;
  TQelProjectFamily& kunden = Family("Kunden");
  const auto* first = dynamic_cast<const TQelProjectForm*>(&kunden.GetElement(0));
  ASSERT_NE(first, nullptr);
  auto second = std::make_unique<TQelProjectForm>(&kunden);
  second->Name = "Zweit";
  second->FileName = demo.File("Zweit.frm");
  std::filesystem::copy_file(first->FileName, second->FileName);
  kunden.AddElement(std::move(second));
  frame->ProjectWindow()->SetProject(frame->Project());

  QTabWidget* pages = frame->DebuggerPageControl();
  const int tableTab = pages->indexOf(frame->findChild<QWidget*>(QStringLiteral("TableElementPage")));
  TQelStandardForm* one = OpenEditor();
  ASSERT_NE(one, nullptr);
  frame->ChildWindowActivate(one);
  ASSERT_EQ(frame->TableElementPalettes().size(), 1u);
  QPointer<QWidget> shared = frame->TableElementPalettes()[0];
  auto* two = dynamic_cast<TQelFormEditorForm*>(frame->OpenElementWindow("Kunden.Zweit", 4, 1));
  ASSERT_NE(two, nullptr);
  frame->ChildWindowActivate(two);
  EXPECT_EQ(frame->TableElementPalettes(), std::vector<QWidget*>{shared.data()});
  EXPECT_EQ(pages->tabText(tableTab).toStdString(), "KUNDEN");
  EXPECT_TRUE(shared->isVisibleTo(pages->widget(tableTab)));
  frame->ChildWindowActivate(one);
  EXPECT_EQ(frame->TableElementPalettes(), std::vector<QWidget*>{shared.data()});

  // A field dragged from the shared palette drops in either designer.
  auto* palette = dynamic_cast<TQelElementPalette*>(shared.data());
  ASSERT_NE(palette, nullptr);
  std::unique_ptr<QMimeData> data(palette->MimeData(1));
  EXPECT_TRUE(TQelFormEditorForm::AcceptsDrop(data.get()));
  two->Designer()->SnapToGrid = false;
  EXPECT_NE(two->DropAt(data.get(), QPoint(8, 8)), nullptr);
  two->SetModified(false);

  ASSERT_TRUE(frame->CloseWindow(one));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(shared.isNull());
  EXPECT_EQ(frame->TableElementPalettes(), std::vector<QWidget*>{shared.data()});
  frame->ChildWindowActivate(two);
  EXPECT_TRUE(shared->isVisibleTo(pages->widget(tableTab)));
  ASSERT_TRUE(frame->CloseWindow(two));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shared.isNull());
  EXPECT_TRUE(frame->TableElementPalettes().empty());
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

TEST_F(FormEditorFrameTest, WithoutTheDesignerTheDesignViewIsNotAvailable) {
  SetQelFormEditors(nullptr);
  ScopedMessageAnswers answers;
  EXPECT_EQ(frame->OpenElementWindow("Kunden.Kunden", 4, 1), nullptr);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Projektelement 'Kunden.Kunden' kann nicht geöffnet werden - Diese Funktion ist noch nicht verfügbar");
}

// A new macro from the designer: without the module windows none opens and
// the name stays; with them the procedure goes into the form's module under
// the name given, then with the suffixes 2 and 3.
TEST_F(FormEditorFrameTest, WithoutModuleWindowsANewMacroKeepsItsName) {
  ScopedMessageAnswers answers;
  TQelFormEditorForm* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  std::string name = "Knopf_Klick";
  editor->NewMacro(editor, name);
  EXPECT_EQ(name, "Knopf_Klick");
}

class FormEditorMacroTest : public FormEditorFrameTest {
 protected:
  // Opening a project makes its folder the current one, and it goes with
  // the test: the folder is put back (a gone one by the temporary folder).
  void SetUp() override {
    std::error_code error;
    folder_ = std::filesystem::current_path(error);
    if (error) folder_ = std::filesystem::temp_directory_path();
    previous_ = SetQelSourceEditors(&QelModuleEditors());
    FormEditorFrameTest::SetUp();
  }
  void TearDown() override {
    FormEditorFrameTest::TearDown();
    SetQelSourceEditors(previous_);
    std::error_code error;
    std::filesystem::current_path(folder_, error);
  }

 private:
  IQelSourceEditors* previous_ = nullptr;
  std::filesystem::path folder_;
};

TEST_F(FormEditorMacroTest, ANewMacroGetsTheSuffixesTwoAndThree) {
  ScopedMessageAnswers answers;
  TQelFormEditorForm* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  for (const char* expected : {"Knopf_Klick", "Knopf_Klick2", "Knopf_Klick3"}) {
    std::string name = "Knopf_Klick";
    editor->NewMacro(editor, name);
    EXPECT_EQ(name, expected);
  }
  // The form's own event row asks for its procedure the same way.
  std::string name = "FormOnOpen";
  ASSERT_TRUE(editor->DataWindow()->OnNewMacro != nullptr);
  editor->DataWindow()->OnNewMacro(*editor->DataWindow(), name);
  EXPECT_EQ(name, "FormOnOpen");
  name = "FormOnOpen";
  editor->DataWindow()->OnNewMacro(*editor->DataWindow(), name);
  EXPECT_EQ(name, "FormOnOpen2");
  QPlainTextEdit* text = nullptr;
  for (QPlainTextEdit* edit : frame->findChildren<QPlainTextEdit*>())
    if (edit->toPlainText().contains(QStringLiteral("procedure Knopf_Klick3;"))) text = edit;
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral("procedure FormOnOpen2;\n\nendproc;")));
  EXPECT_TRUE(answers.Asked().empty());
  if (TSourceEditorFrm* source = QelSourceEditorOf(text)) source->SetModified(false);
}

}  // namespace
