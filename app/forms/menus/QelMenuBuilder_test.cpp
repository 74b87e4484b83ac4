/*
 * Builds menus, tool bars and shortcuts on real Qt widgets and compares them, dumped as text, with
 * the expected trees. A fixture supplies the action list and the tagged standard bars, and its
 * handler records each procedure run in a list that the tests read back. Beyond the builder, the
 * lookups by command id and the menu walk it relies on are tested here, as is the mapping of
 * virtual key codes to Qt shortcuts, which needs no fixture.
 */
#include "app/forms/menus/QelMenuBuilder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <memory>

#include "app/forms/menus/QelVirtualKeys.h"
#include "app/forms/menus/testsupport/MenuTreeDump.h"

namespace {

// A window's worth of actions, a standard menu and a standard bar: two
// toggle commands, a search, a command no standard item carries and an
// action without command id.
class MenuBuilderTest : public ::testing::Test {
 protected:
  // The order matters: the actions need their tags before items are made from them, and both bars
  // must be complete before they are tagged, since tagging reads what is there at that moment. The
  // handler must be set before any build because a user action keeps the copy it gets when it is
  // made.
  void SetUp() override {
    window = std::make_unique<QWidget>();
    list = new TQelActionList(window.get());
    list->Images = {Image(Qt::red), Image(Qt::green)};
    // Shortcuts of the list's actions are to work within this window; the shortcut test checks
    // that a user action made later is registered there too.
    list->SetShortcutWidget(window.get());
    append = Add("ActAppend", "&Neue Datensätze eingeben", 10510, 0);
    formView = Add("ActForm", "&Formularansicht", 10541, -1);
    search = Add("ActSearch", "Mit &Bedingung...", 10522, 1);
    extra = Add("ActExtra", "Extra", 20000, -1);
    // Tag 0 is also the separator's id, which makes this the action that tagging must not mistake
    // for one.
    autoNumber = Add("ActAutoNumber", "A&uto-Nummer...", 0, -1);
    append->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    search->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    standard = std::make_unique<QMenuBar>();
    QMenu* edit = Top(standard.get(), "&Bearbeiten", 2);
    Item(edit, append);
    Separator(edit);
    Item(edit, autoNumber);
    // A plain action instead of a TQelMenuItem: an item that has no action behind it.
    edit->addAction(new QAction(QStringLiteral("Ohne Aktion"), standard.get()));
    QMenu* view = Top(standard.get(), "&Ansicht", 4);
    Item(view, formView);
    // A submenu within a submenu, so that the recursion of copying, walking and tagging goes past
    // the first level.
    auto* page = new QMenu(QStringLiteral("Seite"), standard.get());
    view->addAction(page->menuAction());
    Item(page, search);
    TQelMenuBuilder::TagMenuItems(standard.get());

    standardBar = std::make_unique<QToolBar>();
    Button(standardBar.get(), append);
    standardBar->addWidget(new TQelToolButton(TQelToolButton::tbsSeparator));
    Button(standardBar.get(), search);
    TQelMenuBuilder::TagToolButtons(standardBar.get());

    builder.ActionList = list;
    builder.OnUserCommand = [this](ThvUserAction& action) { ran.push_back(action.Command); };
  }

  static QIcon Image(Qt::GlobalColor color) {
    QPixmap pixmap(20, 20);
    pixmap.fill(color);
    return QIcon(pixmap);
  }
  QAction* Add(const char* name, const char* caption, int32_t tag, int32_t image) {
    auto* action = new QAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    QelSetTag(action, tag);
    QelSetImageIndex(action, image);
    list->Add(action);
    return action;
  }
  QMenu* Top(QMenuBar* bar, const char* caption, int group) {
    auto* menu = new QMenu(QString::fromUtf8(caption), bar);
    QelSetGroupIndex(menu->menuAction(), group);
    bar->addAction(menu->menuAction());
    return menu;
  }
  // The item belongs to the standard bar and not to the menu it is shown in, as with the items the
  // builder makes.
  void Item(QMenu* menu, QAction* action) {
    auto* item = new TQelMenuItem(action->text(), standard.get());
    item->SetAction(action);
    menu->addAction(item);
  }
  void Separator(QMenu* menu) {
    auto* separator = new QAction(QStringLiteral("-"), standard.get());
    separator->setSeparator(true);
    menu->addAction(separator);
  }
  void Button(QToolBar* bar, QAction* action) {
    auto* button = new TQelToolButton(TQelToolButton::tbsButton);
    QelSetImageIndex(button, QelImageIndex(action));
    button->SetAction(action);
    bar->addWidget(button);
  }
  // Returns the bytes of a complete BMP file, the form in which a tool definition carries its
  // picture.
  static std::string Bmp(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
  }
  // Serves plain commands and separators. Submenus and user commands need their own classes
  // because the builder casts by kind.
  static void AddEntry(TMenuFilter& filter, int16_t kind, const std::string& name) {
    auto item = std::make_unique<TFilterItem>(kind);
    item->Name = name;
    filter.Items.push_back(std::move(item));
  }
  static void AddUserEntry(TMenuFilter& filter, const std::string& name, const std::string& command) {
    auto item = std::make_unique<TAdditionalFilterItem>();
    item->Name = name;
    item->Command = command;
    filter.Items.push_back(std::move(item));
  }
  // Counts the user actions in the list, which shows whether a build reused an action or made a
  // second one.
  int UserActions() const {
    int n = 0;
    for (QAction* action : list->Actions()) n += qobject_cast<ThvUserAction*>(action) != nullptr;
    return n;
  }

  std::unique_ptr<QWidget> window;
  TQelActionList* list = nullptr;
  QAction *append, *formView, *search, *extra, *autoNumber;
  std::unique_ptr<QMenuBar> standard;
  std::unique_ptr<QToolBar> standardBar;
  TQelMenuBuilder builder;
  // The commands of the user actions that ran, in order.
  std::vector<std::string> ran;
};

TEST_F(MenuBuilderTest, TaggingGivesSubmenusSeparatorsActionsAndItemsWithoutCommandTheirIds) {
  // An action without command id would read as a separator: its item gets
  // the id of an item without action.
  EXPECT_EQ(DumpMenuTree(standard.get()),
            " [-1]\n"
            "  &Bearbeiten [-1] group 2\n"
            "    &Neue Datensätze eingeben [10510] ActAppend Ctrl+N\n"
            "    - [0]\n"
            "    A&uto-Nummer... [-10] ActAutoNumber\n"
            "    Ohne Aktion [-10]\n"
            "  &Ansicht [-1] group 4\n"
            "    &Formularansicht [10541] ActForm\n"
            "    Seite [-1]\n"
            "      Mit &Bedingung... [10522] ActSearch Ctrl+F\n");
  // The ids come from the actions behind the buttons, that of the separator from its style.
  EXPECT_EQ(DumpToolBar(standardBar.get()),
            "ActAppend [10510] 27x27 image 0\n"
            "separator [0] 8x27\n"
            "ActSearch [10522] 27x27 image 1\n");
  // A window may lack a menu or a bar; tagging then does nothing, and the test passes if neither
  // call crashes.
  TQelMenuBuilder::TagMenuItems(nullptr);
  TQelMenuBuilder::TagToolButtons(nullptr);
}

TEST_F(MenuBuilderTest, LookUpsByCommandIdAndCommandText) {
  // A submenu and its child both carrying the id: the child, visited last.
  QMenu* view = standard->actions()[1]->menu();
  QelSetTag(view->menuAction(), 10541);
  // Two items now match: the submenu "&Ansicht", just retagged, and the item below it. The walk
  // goes on after a match, so the later and deeper one is returned.
  QObject* found = ThvMenuUtils::FindMenuItemByCommand(standard.get(), 10541);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(QelItemAction(found), formView);
  // The root takes part.
  QelSetTag(standard.get(), 777);
  EXPECT_EQ(ThvMenuUtils::FindMenuItemByCommand(standard.get(), 777), standard.get());
  EXPECT_EQ(ThvMenuUtils::FindMenuItemByCommand(standard.get(), 4711), nullptr);
  EXPECT_EQ(ThvMenuUtils::FindMenuItemByCommand(nullptr, 10541), nullptr);

  EXPECT_EQ(ThvMenuUtils::FindActionByTag(list, 10522), search);
  EXPECT_EQ(ThvMenuUtils::FindActionByTag(list, 4711), nullptr);
  EXPECT_EQ(ThvMenuUtils::FindActionByTag(nullptr, 10522), nullptr);

  EXPECT_EQ(ThvMenuUtils::FindToolButtonImage(standardBar.get(), 10522), 1);
  // Command 10541 has a menu item and an action but no button on the standard bar, so -1 comes
  // back, as for a missing or an empty bar.
  EXPECT_EQ(ThvMenuUtils::FindToolButtonImage(standardBar.get(), 10541), -1);
  EXPECT_EQ(ThvMenuUtils::FindToolButtonImage(nullptr, 10522), -1);
  QToolBar bare;
  EXPECT_EQ(ThvMenuUtils::FindToolButtonImage(&bare, 10522), -1);

  auto* user = new ThvUserAction();
  user->Command = "Rechnungen.Drucken";
  list->Add(user);
  EXPECT_EQ(ThvMenuUtils::FindUserAction(list, "Rechnungen.Drucken"), user);
  // Commands are compared with case, so a different spelling would get an action of its own.
  EXPECT_EQ(ThvMenuUtils::FindUserAction(list, "rechnungen.drucken"), nullptr);
  EXPECT_EQ(ThvMenuUtils::FindUserAction(nullptr, "Rechnungen.Drucken"), nullptr);
}

TEST_F(MenuBuilderTest, TheWalkVisitsItemsBeforeTheirChildrenAndNeedsRootAndCallback) {
  std::vector<std::string> visits;
  ThvMenuIterator walk;
  // Its address is handed through the walk, and the callback checks that it arrives unchanged.
  int data = 7;
  auto callback = [&](QObject* item, void* passed, QObject* parent) -> QObject* {
    EXPECT_EQ(passed, &data);
    visits.push_back(QelItemCaption(item).toStdString() + "<" + (parent ? QelItemCaption(parent).toStdString() : "") + ">");
    return item;
  };
  // No root is set yet, so nothing is visited; the second call has a root but no callback. Only
  // the third has both.
  walk.Iterate(&data, callback);
  EXPECT_TRUE(visits.empty());
  walk.Root = standard.get();
  walk.Iterate(&data, nullptr);
  EXPECT_TRUE(visits.empty());
  walk.Iterate(&data, callback);
  // The bar comes first and has an empty caption. Each item is followed by its whole subtree
  // before its next sibling, and the parent passed is the nearest submenu: "Mit &Bedingung..." is
  // reported under "Seite", not under "&Ansicht".
  EXPECT_EQ(visits, (std::vector<std::string>{"<>", "&Bearbeiten<>", "&Neue Datensätze eingeben<&Bearbeiten>",
                                              "-<&Bearbeiten>", "A&uto-Nummer...<&Bearbeiten>",
                                              "Ohne Aktion<&Bearbeiten>", "&Ansicht<>",
                                              "&Formularansicht<&Ansicht>", "Seite<&Ansicht>",
                                              "Mit &Bedingung...<Seite>"}));
}

TEST_F(MenuBuilderTest, AnAbsentMenuDefinitionGivesTheStandardMenuWithItsActionsAndTags) {
  QMenuBar target;
  // An entry from before the build, which must be gone afterwards.
  target.addAction(QStringLiteral("Alt"));
  TMenuFilter absent;
  // The bars' roots aside (the build tags no root).
  auto items = [](QMenuBar* bar) { return DumpMenuTree(bar).substr(DumpMenuTree(bar).find('\n')); };
  builder.BuildMainMenu(absent, &target, standard.get());
  EXPECT_EQ(items(&target), items(standard.get()));
  // The copies follow their actions' state.
  formView->setEnabled(false);
  // Copy and original are bound to the same action, so disabling it shows in both without a new
  // build. The next check makes sure that the state really appears in the dump and the two are not
  // merely equally unaware.
  EXPECT_EQ(items(&target), items(standard.get()));
  EXPECT_NE(items(&target).find("ActForm disabled"), std::string::npos);
  // Building onto a filled bar must give the same tree again, not a doubled one.
  builder.BuildMainMenu(absent, &target, standard.get());
  EXPECT_EQ(items(&target), items(standard.get()));
}

TEST_F(MenuBuilderTest, AMenuDefinitionBuildsItsEntriesAndLeavesOutCommandsWithoutAction) {
  TMenuFilter filter;
  filter.Absent = false;
  auto sub = std::make_unique<TSubFilterItem>();
  sub->Name = "Daten";
  AddEntry(*sub->SubMenu, 10541, "");              // the standard item's caption
  AddEntry(*sub->SubMenu, 0, "-");
  AddEntry(*sub->SubMenu, 30000, "Gibt es nicht");  // no action: left out
  AddEntry(*sub->SubMenu, 20000, "");              // no standard item: no caption
  AddEntry(*sub->SubMenu, 10522, "Suche");
  filter.Items.push_back(std::move(sub));
  // The underscore stays in the command, which is passed to the handler as written; the menu shows
  // the entry's own name.
  AddUserEntry(filter, "Drucken", "Rechnungen.Alle_drucken");
  AddEntry(filter, 10510, "Neu");
  QMenuBar target;
  builder.BuildMainMenu(filter, &target, standard.get());
  // Of the five entries under "Daten" four remain, since 30000 has no action. 20000 has an action
  // but neither a name nor a standard item, hence the blank caption.
  EXPECT_EQ(DumpMenuTree(&target),
            " [0]\n"
            "  Daten [-1]\n"
            "    &Formularansicht [10541] ActForm\n"
            "    - [0]\n"
            "     [20000] ActExtra\n"
            "    Suche [10522] ActSearch Ctrl+F\n"
            "  Drucken [-2]\n"
            "  Neu [10510] ActAppend Ctrl+N\n");
  ASSERT_EQ(UserActions(), 1);
  // Triggering the menu entry must reach the user action behind it and from there the handler.
  target.actions()[1]->trigger();
  EXPECT_EQ(ran, std::vector<std::string>{"Rechnungen.Alle_drucken"});
  target.actions()[2]->trigger();
  EXPECT_TRUE(append->isChecked() || !append->isCheckable());

  TMenuFilter empty;
  empty.Absent = false;
  // A definition that is present but empty gives an empty menu; the standard menu is used only for
  // an absent one.
  builder.BuildMainMenu(empty, &target, standard.get());
  EXPECT_TRUE(target.actions().isEmpty());
}

TEST_F(MenuBuilderTest, AToolBarDefinitionKeepsItsOrderGroupsToggleButtonsAndNamesProcedures) {
  QToolBar target;
  // Stands for a control the window itself put on the bar. It is added before the build, yet the
  // built buttons must end up in front of it.
  auto* box = new QComboBox();
  box->setObjectName(QStringLiteral("SortOrderComboBox"));
  box->setFixedWidth(145);
  target.addWidget(box);
  TToolbarFilter filter;
  filter.Absent = false;
  filter.Tools.push_back({0, "", ""});
  filter.Tools.push_back({10510, "", ""});          // image of the standard button
  filter.Tools.push_back({-2, "", "Invoices.Print_All"});
  filter.Tools.push_back({30000, "", ""});          // no action: left out
  filter.Tools.push_back({10541, "", ""});          // no standard button, no image
  filter.Tools.push_back({20000, Bmp(32, 24), ""}); // its own picture
  filter.Tools.push_back({-2, "", "Nachricht"});
  builder.BuildToolbar(filter, &target, standardBar.get());
  // The groups are positions in the definition: 10510 stands at 1 and 10541 at 4, because the
  // left-out 30000 at 3 is counted as well. The widths follow the pictures: 20 pixels give 28 and
  // the 32 of the tool's own bitmap give 40. "Print All" is the hint made from
  // "Invoices.Print_All".
  EXPECT_EQ(DumpToolBar(&target),
            "separator [0] 8x27\n"
            "ActAppend [10510] 28x27 group 1 checkable image 0\n"
            "Print All [-2] 27x27\n"
            "ActForm [10541] 27x27 group 4 checkable\n"
            "ActExtra [20000] 40x27\n"
            "Nachricht [-2] 27x27\n"
            "SortOrderComboBox 145\n");
  // The group is written to the action as well as to its button.
  EXPECT_EQ(QelGroupIndex(append), 1);
  EXPECT_EQ(QelGroupIndex(formView), 4);
  // The only glyph is 32 by 24, and its height sets that of the whole bar.
  EXPECT_EQ(target.iconSize().height(), 24);
  // A rebuild takes away what the last one placed, never the sort box.
  TToolbarFilter absent;
  // The copied buttons must also have the standard bar's sizes, so the raised icon height has to
  // be undone.
  builder.BuildToolbar(absent, &target, standardBar.get());
  EXPECT_EQ(DumpToolBar(&target), DumpToolBar(standardBar.get()) + "SortOrderComboBox 145\n");
  // Removing the buttons does not remove their user actions, which stay in the list for the next
  // build.
  EXPECT_EQ(UserActions(), 2);
}

TEST_F(MenuBuilderTest, ShortcutDefinitionsReplaceEveryShortcutOrNone) {
  TAccelFilter absent;
  builder.BuildShortcuts(absent);
  EXPECT_EQ(append->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));

  TAccelFilter filter;
  filter.Absent = false;
  filter.Accels.push_back({10522, 114, afShift, ""});           // Shift+F3
  filter.Accels.push_back({10541, 222, afCtrl, ""});            // Ctrl+Ä
  filter.Accels.push_back({10541, 192, afCtrl | afShift, ""});  // replaces it: Ctrl+Shift+Ö
  filter.Accels.push_back({30000, 'X', afCtrl, ""});            // no action: skipped
  filter.Accels.push_back({-2, 'P', afAlt, "Drucken"});
  builder.BuildShortcuts(filter);
  // This command is not in the definition, so it loses its Ctrl+N.
  EXPECT_TRUE(append->shortcuts().isEmpty());
  EXPECT_EQ(search->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Shift+F3"));
  // Two entries name this command; the second replaces the first, it is not added to it.
  EXPECT_EQ(formView->shortcuts().size(), 1);
  EXPECT_EQ(formView->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Shift+Ö"));
  // No menu or tool bar was built here, so the shortcut entry alone made this action.
  ThvUserAction* user = ThvMenuUtils::FindUserAction(list, "Drucken");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Alt+P"));
  EXPECT_EQ(user->shortcutContext(), Qt::WidgetWithChildrenShortcut);
  EXPECT_TRUE(window->actions().contains(user));

  TAccelFilter none;
  none.Absent = false;
  // The loop below also covers the user action with Alt+P from the build before, which is in the
  // list like the others.
  builder.BuildShortcuts(none);
  for (QAction* action : list->Actions()) EXPECT_TRUE(action->shortcuts().isEmpty()) << action->objectName().toStdString();
}

TEST_F(MenuBuilderTest, OneUserActionServesMenuEntryButtonAndShortcutAlsoWhenBuiltTwice) {
  TMenuFilter menu;
  menu.Absent = false;
  AddUserEntry(menu, "Alle drucken", "Rechnungen.Alle_drucken");
  TToolbarFilter bar;
  bar.Absent = false;
  bar.Tools.push_back({-2, "", "Rechnungen.Alle_drucken"});
  TAccelFilter keys;
  keys.Absent = false;
  keys.Accels.push_back({-2, 'D', afCtrl, "Rechnungen.Alle_drucken"});
  QMenuBar targetMenu;
  QToolBar targetBar;
  // The second round finds the action of the first in the list, so the count stays at 1 even
  // though the menu and the bar are built anew.
  for (int round = 0; round < 2; ++round) {
    builder.BuildMainMenu(menu, &targetMenu, standard.get());
    builder.BuildToolbar(bar, &targetBar, standardBar.get());
    builder.BuildShortcuts(keys);
    ASSERT_EQ(UserActions(), 1);
  }
  ThvUserAction* user = ThvMenuUtils::FindUserAction(list, "Rechnungen.Alle_drucken");
  EXPECT_EQ(QelItemAction(targetMenu.actions()[0]), user);
  ASSERT_EQ(QelToolButtons(&targetBar).size(), 1u);
  EXPECT_EQ(QelToolButtons(&targetBar)[0]->Action(), user);
  EXPECT_EQ(user->toolTip(), QStringLiteral("Alle drucken"));
  EXPECT_EQ(user->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
  // The text comes from the menu entry, which was built first; the bar and the shortcut pass an
  // empty caption and do not change an existing action.
  EXPECT_EQ(user->text(), QStringLiteral("Alle drucken"));
  QelToolButtons(&targetBar)[0]->click();
  targetMenu.actions()[0]->trigger();
  // One entry for the button and one for the menu. Had the second round connected the handler
  // again, each click would be recorded twice.
  EXPECT_EQ(ran, (std::vector<std::string>{"Rechnungen.Alle_drucken", "Rechnungen.Alle_drucken"}));
}

TEST(VirtualKeys, MapByTheirFixedTableWithTheGermanLayoutsOemKeys) {
  struct Case {
    uint16_t vk;
    uint8_t flags;
    const char* text;
  };
  // The number pad codes 96 and 105 give plain digits without Qt's keypad mark, which would show
  // as "Num+". Flags 12 mean Ctrl and Shift, and 28 adds 16 for Alt; the bits of 0x83 (128, 2 and
  // 1) are none of these and are ignored.
  const Case cases[] = {
      {'A', 0, "A"},           {'Z', afCtrl, "Ctrl+Z"},      {'0', afAlt, "Alt+0"},
      {'9', 0, "9"},           {96, 0, "0"},                 {105, 0, "9"},
      {112, 0, "F1"},          {123, afShift, "Shift+F12"},  {135, 0, "F24"},
      {222, afCtrl, "Ctrl+Ä"}, {192, afCtrl, "Ctrl+Ö"},      {186, afCtrl, "Ctrl+Ü"},
      {219, 0, "ß"},           {187, 0, "+"},                {189, 0, "-"},
      {188, 0, ","},           {190, 0, "."},                {191, 0, "#"},
      {226, 0, "<"},           {33, afCtrl, "Ctrl+PgUp"},    {34, afAlt, "Alt+PgDown"},
      {27, 0, "Esc"},          {45, afShift, "Shift+Ins"},   {46, afCtrl, "Ctrl+Del"},
      {36, afCtrl, "Ctrl+Home"}, {13, 0, "Return"},          {8, 0, "Backspace"},
      {65, 12, "Ctrl+Shift+A"}, {65, 28, "Ctrl+Alt+Shift+A"}, {65, 0x83, "A"},
  };
  for (const Case& c : cases) {
    // Names the key code in a failure message, since the cases share one check.
    SCOPED_TRACE(c.vk);
    EXPECT_EQ(QelShortcut(c.vk, QelAccelFlagsToShiftState(c.flags)).toString(QKeySequence::PortableText),
              QString::fromUtf8(c.text));
  }
  // Codes without a key give no shortcut.
  for (uint16_t vk : {0, 1, 7, 255, 1000}) EXPECT_TRUE(QelShortcut(vk, 0).isEmpty()) << vk;
  EXPECT_EQ(QelAccelFlagsToShiftState(12), ssCtrl | ssShift);
  // The way back must restore the same bits: 12 becomes Ctrl and Shift and then 12 again.
  EXPECT_EQ(QelShiftStateToAccelFlags(QelAccelFlagsToShiftState(12)), 12);
  // Back from Qt's keys: the table read the other way.
  for (uint16_t vk : {65, 48, 112, 135, 222, 192, 186, 219, 33, 46})
    EXPECT_EQ(QelQtKeyToVirtualKey(QelVirtualKeyToQt(vk)), vk);
}

}  // namespace
