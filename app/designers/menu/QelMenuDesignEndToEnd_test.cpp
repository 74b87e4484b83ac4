// The menu designer over a real data window: what it saves, the window's
// builder turns into the user-mode menu, bar and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>

#include "app/designers/menu/QelFormMenuEditing.h"
#include "app/designers/menu/QelMenuEditForm.h"
#include "app/designers/menu/testsupport/PropertyGridTyping.h"
#include "app/forms/menus/QelMenuUtils.h"
#include "app/forms/menus/testsupport/MenuTreeDump.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

void Press(TQelMenuEditForm& form, int page, const char* caption) {
  QPushButton* button = form.PageButton(page, QString::fromUtf8(caption));
  ASSERT_NE(button, nullptr) << caption;
  QTest::mouseClick(button, Qt::LeftButton);
}

// Picks a value of the row's drop-down with the arrow key.
void Choose(TQelPropertyGrid* grid, const std::string& property, const QString& text) {
  grid->SelectRow(grid->Model().FindRow(property));
  QComboBox* list = grid->ValueList();
  ASSERT_NE(list, nullptr) << property;
  const int at = list->findText(text, Qt::MatchExactly);
  ASSERT_GT(at, 0) << text.toStdString();
  list->setCurrentIndex(at - 1);
  QTest::keyClick(list, Qt::Key_Down);
}

}  // namespace

class MenuDesignEndToEndTest : public DataWindowTest {};

TEST_F(MenuDesignEndToEndTest, SavedDefinitionsServeTheWindowInUserMode) {
  auto window = NewWindow();
  window->FormClassName.clear();
  TQelDataWindowMenus& menus = window->Menus();
  TQelFormMenuSources sources;
  sources.StandardMenu = menus.UserModeMenuStandard;
  sources.StandardToolBar = menus.UserModeToolBarStandard;
  sources.Images = window->Actions().List()->Images;
  sources.MacroList = {"", "<Neues Makro>", "<Formel-Assistent>", "Rechnung.Drucken"};
  std::string appendPath;
  size_t standardButtons = 0;
  ScopedMessageAnswers answers;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    auto& form = dynamic_cast<TQelMenuEditForm&>(dialog);
    appendPath = form.Design().Commands().PathById(10510);
    ASSERT_FALSE(appendPath.empty());
    // A menu of the form's own: one more top-level entry for the procedure.
    form.MenuTree()->setCurrentItem(form.MenuTree()->topLevelItem(0));
    Press(form, 0, "Unterordnen");
    TypeIntoInspector(form.MenuInspector(), "Caption", QStringLiteral("Rechnung drucken"));
    TypeIntoInspector(form.MenuInspector(), "Command", QStringLiteral("Rechnung.Drucken"));
    // The procedure and the toggle command 10510 on the bar.
    form.Pages()->setCurrentIndex(1);
    standardButtons = static_cast<size_t>(form.ButtonList()->count());
    Press(form, 1, "Anhängen");
    TypeIntoInspector(form.ButtonInspector(), "Command", QStringLiteral("Rechnung.Drucken"));
    Press(form, 1, "Anhängen");
    Choose(form.ButtonInspector(), "Command", QelAnsiToQString(appendPath));
    // And Ctrl+F9 for it.
    form.Pages()->setCurrentIndex(2);
    Press(form, 2, "Anhängen");
    TypeIntoInspector(form.ShortcutInspector(), "Command", QStringLiteral("Rechnung.Drucken"));
    TypeIntoInspector(form.ShortcutInspector(), "Key", QStringLiteral("F9"));
    TQelPropertyGrid* grid = form.ShortcutInspector();
    grid->ItemOfRow(grid->Model().FindRow("AdditionalKeys", "akCtrl"))->setCheckState(1, Qt::Checked);
    EXPECT_EQ(form.ShortcutList()->currentItem()->text().toStdString(), "Ctrl+F9");
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BtnOK")), Qt::LeftButton);
  });
  ASSERT_TRUE(QelEditFormMenus(nullptr, window->Mask(), sources));
  EXPECT_TRUE(answers.Asked().empty());
  ASSERT_FALSE(window->Mask().MenuFilter.Absent);
  ASSERT_FALSE(window->Mask().ToolbarFilter.Absent);
  ASSERT_FALSE(window->Mask().AccelFilter.Absent);

  std::vector<std::string> macros;
  window->OnRunMacro = [&](TQelDataWindow&, TVlnEasyModule&, bool, bool, int32_t, const std::string& text) {
    macros.push_back(text);
  };
  window->SetUserMode(2);
  // The standard menu as it was, the procedure's entry after it.
  const std::string standard = DumpMenuTree(menus.UserModeMenuStandard);
  const std::string built = DumpMenuTree(menus.UserModeMenu);
  std::string standardItems = standard.substr(standard.find('\n'));
  // The form file keeps no group indexes for the top-level entries.
  for (size_t at; (at = standardItems.find(" group ")) != std::string::npos;)
    standardItems.erase(at, standardItems.find('\n', at) - at);
  // An item whose action has no command id is no command a definition can
  // name: it comes back as a user command without text.
  const std::string autoNumber = "A&uto-Nummer... [-10] ActSearchRecordId";
  ASSERT_NE(standardItems.find(autoNumber), std::string::npos);
  standardItems.replace(standardItems.find(autoNumber), autoNumber.size(), "A&uto-Nummer... [-2]");
  EXPECT_EQ(built.substr(built.find('\n')), standardItems + "  Rechnung drucken [-2] Ctrl+F9\n")
      << built;
  // One user action serves the menu entry, the button and the key.
  int served = 0;
  for (QAction* action : window->Actions().List()->Actions())
    if (auto* user = qobject_cast<ThvUserAction*>(action); user != nullptr && user->Command == "Rechnung.Drucken") ++served;
  EXPECT_EQ(served, 1);
  const std::vector<TQelToolButton*> buttons = QelToolButtons(menus.UserModeToolBar);
  ASSERT_EQ(buttons.size(), standardButtons + 2);
  EXPECT_EQ(QelTag(buttons.back()), 10510);
  // The toggle command's button is grouped by its place in the bar.
  EXPECT_EQ(QelGroupIndex(buttons.back()), static_cast<int32_t>(standardButtons + 1));
  EXPECT_EQ(QelTag(buttons[standardButtons]), -2);

  window->setFocusPolicy(Qt::StrongFocus);
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->setFocus();
  QTest::keyClick(window.get(), Qt::Key_F9, Qt::ControlModifier);
  EXPECT_EQ(macros, std::vector<std::string>{"Rechnung.Drucken"});
  buttons[standardButtons]->click();
  EXPECT_EQ(macros, (std::vector<std::string>{"Rechnung.Drucken", "Rechnung.Drucken"}));
}
