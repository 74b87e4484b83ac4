/*
 * Drives the menu designer dialog the way a user would, with clicks, typed inspector values and
 * pop-up keys, and checks what its lists, inspectors, message boxes, drawn pages and saved bytes
 * become. The fixture builds a window's action list first, then a standard menu and tool bar over
 * those actions; a test hands these to a dialog of its own through Prepare, or bundles them with
 * Sources for QelEditFormMenus, which creates the dialog itself. The form being edited is a
 * TQelMask read from a .frm fixture, and the dialog works on that mask's three filters. Modal
 * dialogs and message boxes block their caller, so the scoped answerers must exist before the call
 * or click that opens one.
 */
#include "app/designers/menu/QelMenuEditForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/designers/menu/QelFormMenuEditing.h"
#include "app/designers/menu/testsupport/PropertyGridTyping.h"
#include "app/designers/model/menu/QelMenuBitmap.h"
#include "app/forms/menus/QelMenuBuilder.h"
#include "app/forms/model/QelMask.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// The file's bytes come back unchanged, so the same helper serves for loading a form and for the
// expected side of a byte comparison.
std::string Fixture(const std::string& name) {
  return ReadTestFile((SourceRoot() / "app/designers/model/menu/testdata" / name).string());
}

// The pictures of the standard bar: 3 × 2, the left column and the middle
// of the bottom row's left part see-through (what the BMP shows as 0xFF00FF).
QIcon Picture(QRgb color) {
  // The opaque pixels are (1,0), (1,1) and (2,1); (0,0), (0,1) and (2,0) stay transparent.
  // ButtonLinesDrawnByPixels counts on exactly this shape.
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // Callers pass a colour without alpha, such as 0x0000FF; without the added 0xFF the pixel would
  // be fully transparent.
  image.setPixel(1, 0, 0xFF000000 | color);
  image.setPixel(1, 1, 0xFF000000 | color);
  image.setPixel(2, 1, 0xFF000000 | color);
  return QIcon(QPixmap::fromImage(image));
}

// The window's standard menu and bar that the rules' fixtures describe
// (make_menu_fixtures.py), over a window's action list.
class MenuEditFormTest : public ::testing::Test {
 protected:
  // Actions come first because the menu items and buttons take their text and image index from
  // them. The two tagging calls each run after their menu or bar has all its entries.
  void SetUp() override {
    window = std::make_unique<QWidget>();
    list = new TQelActionList(window.get());
    // Index 0 is red, 1 green and 2 blue. The image numbers given to Add below point into this
    // list, and -1 stands for no picture.
    list->Images = {Picture(0xFF0000), Picture(0x00FF00), Picture(0x0000FF)};
    list->SetShortcutWidget(window.get());
    print = Add("&Drucken...", 1003, 0, QKeySequence(Qt::CTRL | Qt::Key_P));
    close = Add("&Schließen", 1005, -1, {});
    append = Add("&Neue Datensätze eingeben", 10510, 1, QKeySequence(Qt::CTRL | Qt::Key_N));
    change = Add("Datensätze &ändern", 10511, -1, QKeySequence(Qt::Key_F2));
    next = Add("&Nächste", 1001, -1, QKeySequence(Qt::Key_PageDown));
    previous = Add("&Vorige", 1002, -1, QKeySequence(Qt::Key_PageUp));
    // This action gets a button but no menu item, so the dialog has no menu path to show for its
    // number 20000 and its button line is blank.
    extra = Add("Extra", 20000, 2, {});
    // With number 0 the item still shows in the menu tree but is not offered in the command list.
    noNumber = Add("Ohne Nummer", 0, -1, {});
    // A secondary shortcut is no entry of the standard set.
    print->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)});

    standard = std::make_unique<QMenuBar>();
    QMenu* file = Top(standard.get(), "&Datei");
    Item(file, print);
    // The text "-" is what the tree shows for the separator, and the inspector test finds the node
    // by it.
    auto* separator = new QAction(QStringLiteral("-"), standard.get());
    separator->setSeparator(true);
    file->addAction(separator);
    Item(file, close);
    QMenu* edit = Top(standard.get(), "&Bearbeiten");
    Item(edit, append);
    Item(edit, change);
    // A plain menu action with no action of the list behind it: it must appear in the tree and be
    // absent from the commands.
    edit->addAction(new QAction(QStringLiteral("Ohne Aktion"), standard.get()));
    Item(edit, noNumber);
    // A submenu inside a submenu gives the tree a third level and commands of three parts, such as
    // "Bearbeiten/Seite/Nächste".
    auto* page = new QMenu(QStringLiteral("&Seite"), standard.get());
    edit->addAction(page->menuAction());
    Item(page, next);
    Item(page, previous);
    TQelMenuBuilder::TagMenuItems(standard.get());

    standardBar = std::make_unique<QToolBar>();
    standardBar->setIconSize(QSize(3, 2));
    Button(print);
    standardBar->addWidget(new TQelToolButton(TQelToolButton::tbsSeparator));
    Button(append);
    Button(extra);
    TQelMenuBuilder::TagToolButtons(standardBar.get());
  }

  // The number in `tag` is the command as the definitions store it: the print action's 1003 comes
  // back as a saved button's Command in PictureChosenFromAFile.
  QAction* Add(const char* caption, int32_t tag, int32_t image, const QKeySequence& shortcut) {
    auto* action = new QAction(QString::fromUtf8(caption));
    QelSetTag(action, tag);
    QelSetImageIndex(action, image);
    action->setShortcut(shortcut);
    list->Add(action);
    return action;
  }
  QMenu* Top(QMenuBar* bar, const char* caption) {
    auto* menu = new QMenu(QString::fromUtf8(caption), bar);
    bar->addAction(menu->menuAction());
    return menu;
  }
  // QMenu::addAction does not take ownership of an existing action, so the item gets the standard
  // menu bar as its parent.
  void Item(QMenu* menu, QAction* action) {
    auto* item = new TQelMenuItem(action->text(), standard.get());
    item->SetAction(action);
    menu->addAction(item);
  }
  // The button carries an image index of its own, copied from the action. QToolBar::addWidget then
  // takes the button over.
  void Button(QAction* action) {
    auto* button = new TQelToolButton(TQelToolButton::tbsButton);
    QelSetImageIndex(button, QelImageIndex(action));
    button->SetAction(action);
    standardBar->addWidget(button);
  }

  // The dialog set up as the form designer does.
  void Prepare(TQelMenuEditForm& form, TQelMask& mask, std::vector<std::string> userCommands = {}) {
    // The filters go in as addresses inside `mask`, and the form has pointer members for them. The
    // mask must therefore outlive the form, which the tests ensure by declaring it first.
    form.SetStandardMenu(standard.get());
    form.SetMenuFilter(&mask.MenuFilter);
    form.SetStandardToolBar(standardBar.get(), list->Images);
    form.SetToolbarFilter(&mask.ToolbarFilter);
    form.SetAccelFilter(&mask.AccelFilter);
    for (const std::string& command : userCommands) form.AddUserCommand(command);
  }
  // The macro list starts with an empty entry and two in angle brackets, ahead of the form's real
  // macros. With no macros given, user commands in a loaded definition count as unknown, which
  // UnknownUserCommandsAreDroppedWithTheirWarning uses.
  TQelFormMenuSources Sources(std::vector<std::string> macros = {}) {
    TQelFormMenuSources sources;
    sources.StandardMenu = standard.get();
    sources.StandardToolBar = standardBar.get();
    sources.Images = list->Images;
    sources.MacroList = {"", "<Neues Makro>", "<Formel-Assistent>"};
    for (std::string& macro : macros) sources.MacroList.push_back(std::move(macro));
    return sources;
  }
  // ASSERT_EQ leaves just this function on failure; the calling test goes on with whatever the
  // mask holds then.
  static void LoadMask(const std::string& fixture, TQelMask& mask) {
    ASSERT_EQ(TQelFormFile::FromBytes(Fixture(fixture), "", mask), 59) << fixture;
  }

  // Members are destroyed in reverse order, so the bar and the menu go before the window and the
  // action list created with it as parent.
  std::unique_ptr<QWidget> window;
  TQelActionList* list = nullptr;
  QAction *print = nullptr, *close = nullptr, *append = nullptr, *change = nullptr, *next = nullptr,
          *previous = nullptr, *extra = nullptr, *noNumber = nullptr;
  std::unique_ptr<QMenuBar> standard;
  std::unique_ptr<QToolBar> standardBar;
};

// The tree with the current node marked "*".
std::string DumpTree(const QTreeWidget* tree) {
  std::string out;
  // A std::function rather than a plain lambda, because the walk has to call itself for the
  // children.
  std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + item->text(0).toStdString();
    // The mark follows the current item, which is what the inspector and the structure buttons
    // work on.
    if (item == tree->currentItem()) out += " *";
    out += "\n";
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
  return out;
}

// An item without text still gives a line, "\n" or " *\n" when current. With no current row,
// nothing is marked.
std::string DumpList(const QListWidget* list) {
  std::string out;
  for (int i = 0; i < list->count(); ++i)
    out += list->item(i)->text().toStdString() + (i == list->currentRow() ? " *" : "") + "\n";
  return out;
}

// The inspector's rows, the value lists left out (the command list is
// checked on its own).
std::string Grid(TQelPropertyGrid* grid) {
  std::string dump = grid->Model().Dump();
  // Cuts each stretch from " {" through the next "}", both included, so "Stil = tbsButton | list
  // {a,b}" becomes "Stil = tbsButton | list".
  for (size_t at; (at = dump.find(" {")) != std::string::npos;) dump.erase(at, dump.find('}', at) - at + 1);
  return dump;
}

// A caption that matches no button becomes a test failure here instead of a null access. If the
// click opens a modal dialog, it returns after that dialog has closed.
void Click(QPushButton* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

// The caption must match in full, "&" included, and must occur once in the whole tree. Several new
// entries called "Neuer Menüpunkt" therefore cannot be picked this way.
void SelectNode(QTreeWidget* tree, const QString& caption) {
  const QList<QTreeWidgetItem*> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1) << caption.toStdString();
  // An item under a collapsed parent has an empty rectangle, so every ancestor is opened before
  // its place is asked for.
  for (QTreeWidgetItem* up = found.first()->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
  const QRect rect = tree->visualItemRect(found.first());
  ASSERT_FALSE(rect.isEmpty()) << caption.toStdString();
  // The rectangle is in viewport coordinates and the viewport receives the mouse events, so the
  // click goes there and not to the tree itself.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
}

// The line must exist and be scrolled into view, since the click goes to the centre of its visible
// rectangle.
void ClickLine(QListWidget* list, int line) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(line)).center());
}

// Opens the tree's pop-up on the current node and picks an entry by its
// underlined letter.
void Popup(TQelMenuEditForm& form, Qt::Key letter) {
  QTreeWidget* tree = form.MenuTree();
  const QPoint at = tree->visualItemRect(tree->currentItem()).center();
  // The event carries the place both in the viewport and on the screen, as one from a real right
  // click would.
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree->viewport(), &event);
  // The pop-up must be open without blocking: sendEvent has to return while it is still visible so
  // that the key below can reach it.
  ASSERT_TRUE(form.TreePopup()->isVisible());
  QTest::keyClick(form.TreePopup(), letter);
}

// Gives each box as "caption: text" in the order asked, so one comparison covers the number, kind
// and wording of the messages.
std::vector<std::string> Texts(const ScopedMessageAnswers& answers) {
  std::vector<std::string> texts;
  for (const TQelMessageRequest& request : answers.Asked())
    texts.push_back(request.caption.toStdString() + ": " + request.text.toStdString());
  return texts;
}

}  // namespace

TEST_F(MenuEditFormTest, PagesLoadedFromTheStandardSets) {
  TQelMask mask;
  LoadMask("menus_standard.frm", mask);
  TQelMenuEditForm form;
  Prepare(form, mask);
  form.show();
  EXPECT_EQ(form.windowTitle().toStdString(), "VorlaneDB Menü Designer");
  EXPECT_EQ(form.Pages()->currentIndex(), 0);
  // "Ohne Aktion" and "Ohne Nummer" are in the tree although neither can be chosen as a command,
  // as the command list checked below shows.
  EXPECT_EQ(DumpTree(form.MenuTree()),
            "Hauptmenü *\n"
            "  &Datei\n"
            "    &Drucken...\n"
            "    -\n"
            "    &Schließen\n"
            "  &Bearbeiten\n"
            "    &Neue Datensätze eingeben\n"
            "    Datensätze &ändern\n"
            "    Ohne Aktion\n"
            "    Ohne Nummer\n"
            "    &Seite\n"
            "      &Nächste\n"
            "      &Vorige\n");
  // The dump shows the German display names; FindRow and TypeIntoInspector take the property names
  // instead, so "Beschriftung" is addressed as "Caption" and "Kommando" as "Command".
  EXPECT_EQ(Grid(form.MenuInspector()), "Beschriftung = Hauptmenü |\nKommando =  | list\n");
  // Row 1 is "Kommando", as the dump above shows. Its values are the commands on offer, in menu
  // order.
  const TQelPropertyRow& command = form.MenuInspector()->Model().Rows()[1];
  std::string commands;
  // Inspector values are ANSI text, while this source's literals are UTF-8; without the conversion
  // the umlauts would not match.
  for (const std::string& text : command.Values) commands += hvAnsiToUtf8(text) + ";";
  EXPECT_EQ(commands, "Datei/Drucken...;Datei/Schließen;Bearbeiten/Neue Datensätze eingeben;Bearbeiten/Datensätze ändern;"
                      "Bearbeiten/Seite/Nächste;Bearbeiten/Seite/Vorige;");
  // The last line is empty because its button's number, 20000, has no menu item to name it.
  EXPECT_EQ(DumpList(form.ButtonList()),
            "Datei/Drucken... *\n"
            "Separator\n"
            "Bearbeiten/Neue Datensätze eingeben\n"
            "\n");
  // Five of the six commands appear, in menu order; "Schließen" has no shortcut. Ctrl+Shift+P, the
  // print action's second one, is left out.
  EXPECT_EQ(DumpList(form.ShortcutList()),
            "Ctrl+P *\nCtrl+N\nF2\nPgDn\nPgUp\n");
  EXPECT_EQ(Grid(form.ShortcutInspector()),
            "Kommando = Datei/Drucken... | list\nTaste = P | list\nZusatztasten = [akCtrl] |\n"
            "  Umschalt = [ ] |\n  Alt = [ ] |\n  Strg = [x] |\n");
  EXPECT_EQ(Grid(form.ButtonInspector()),
            "Bild = (TBitmap) | dialog readonly\nKommando = Datei/Drucken... | list\nStil = tbsButton | list\n");
}

TEST_F(MenuEditFormTest, PagesLoadedFromAnOwnDefinition) {
  TQelMask mask;
  LoadMask("menus_own.frm", mask);
  TQelMenuEditForm form;
  // The definition uses these user commands, and they have to be made known to be kept.
  Prepare(form, mask, {"Form.Tu()", "Form.Mach_Was", "P()"});
  form.show();
  EXPECT_EQ(DumpTree(form.MenuTree()),
            "Hauptmenü *\n"
            "  &Nächste\n"
            "  -\n"
            "  Eigener\n"
            "  Unter 1\n"
            "    &Nächste\n"
            "    -\n"
            "    Eigener\n");
  // A user command is shown by its own text, a window command by its menu path.
  EXPECT_EQ(DumpList(form.ButtonList()), "Datei/Drucken... *\nSeparator\nForm.Mach_Was\n");
  // Flags 12 are Shift and Ctrl, 16 Alt.
  EXPECT_EQ(DumpList(form.ShortcutList()), "Shift+Ctrl+F *\nAlt+F1\n");
  EXPECT_EQ(Grid(form.ShortcutInspector()),
            "Kommando = Datei/Schließen | list\nTaste = F | list\nZusatztasten = [akShift,akCtrl] |\n"
            "  Umschalt = [x] |\n  Alt = [ ] |\n  Strg = [x] |\n");

  // Window commands the standard menu lacks keep their ids; flags 8, 4, 28.
  TQelMask kept;
  LoadMask("menus_kept_ids.frm", kept);
  TQelMenuEditForm other;
  Prepare(other, kept);
  other.show();
  EXPECT_EQ(DumpTree(other.MenuTree()), "Hauptmenü *\n  Alt\n  Neuer Menüpunkt\n");
  // Both buttons are kept although their numbers have no path in the standard menu, so both lines
  // are blank.
  EXPECT_EQ(DumpList(other.ButtonList()), " *\n\n");
  // Flag 8 shows as Ctrl, 4 as Shift, and 28 = 4 + 8 + 16 as all three. The text order is Shift,
  // Ctrl, Alt.
  EXPECT_EQ(DumpList(other.ShortcutList()), "Ctrl+K *\nShift+PgDn\nShift+Ctrl+Alt+PgUp\n");
}

TEST_F(MenuEditFormTest, MenuStructureByButtonsAndPopup) {
  TQelMask mask;
  LoadMask("menus_standard.frm", mask);
  TQelMenuEditForm form;
  Prepare(form, mask);
  form.show();
  form.activateWindow();
  // A widget has the focus only in the active window, so the hasFocus check further down would
  // fail without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTreeWidget* tree = form.MenuTree();
  // At the root: appending and inserting add nothing, but the menu is the
  // form's own from then on.
  Click(form.PageButton(0, "Anhängen"));
  Click(form.PageButton(0, "Einfügen"));
  EXPECT_FALSE(form.Design().MenuIsStandard);
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
  Popup(form, Qt::Key_I);  // "E&inschieben": a last child of the root
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "Neuer Menüpunkt");
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 3);
  // After an entry is picked from the pop-up, the keyboard must be back with the tree.
  EXPECT_TRUE(tree->hasFocus());

  // At a leaf.
  SelectNode(tree, "&Schließen");
  EXPECT_EQ(Grid(form.MenuInspector()), "Beschriftung = &Schließen |\nKommando = Datei/Schließen | list\n");
  // The new entry becomes a child of the selected one and is selected itself, so the inspector now
  // shows the child.
  Click(form.PageButton(0, "Unterordnen"));
  EXPECT_EQ(Grid(form.MenuInspector()), "Beschriftung = Neuer Menüpunkt |\nKommando =  | list\n");
  SelectNode(tree, "&Schließen");
  // The leaf became a submenu and runs nothing any more.
  EXPECT_EQ(Grid(form.MenuInspector()), "Beschriftung = &Schließen |\nKommando =  | list\n");
  Popup(form, Qt::Key_A);  // "&Anhängen"
  // The append above put a sibling right after "&Schließen". The insert that follows puts one
  // before "&Drucken...", so the two directions can be told apart in the dump.
  SelectNode(tree, "&Drucken...");
  Popup(form, Qt::Key_E);  // "&Einfügen"
  // Compares just the part ahead of "&Bearbeiten". The entry added under the root earlier lies
  // beyond the cut and is checked in the later dump.
  EXPECT_EQ(DumpTree(tree).substr(0, DumpTree(tree).find("  &Bearbeiten")),
            "Hauptmenü\n"
            "  &Datei\n"
            "    Neuer Menüpunkt *\n"
            "    &Drucken...\n"
            "    -\n"
            "    &Schließen\n"
            "      Neuer Menüpunkt\n"
            "    Neuer Menüpunkt\n");

  // Removing selects the next sibling, else the previous, else the parent.
  Click(form.PageButton(0, "Entfernen"));
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "&Drucken...");
  // "&Vorige" is the last child, so removing it has to fall back to the sibling before it.
  // "&Nächste" is then alone, and removing it moves up to "&Seite".
  SelectNode(tree, "&Vorige");
  Popup(form, Qt::Key_N);  // "E&ntfernen"
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "&Nächste");
  Click(form.PageButton(0, "Entfernen"));
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "&Seite");
  // A submenu goes with its subtree; the root stays.
  SelectNode(tree, "&Datei");
  Click(form.PageButton(0, "Entfernen"));
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "&Bearbeiten");
  // The root is made current for the removal below, which must leave the tree as it is.
  tree->setCurrentItem(tree->topLevelItem(0));
  Click(form.PageButton(0, "Entfernen"));
  EXPECT_EQ(tree->topLevelItemCount(), 1);
  // "&Seite" has lost both children but stays as an entry.
  EXPECT_EQ(DumpTree(tree),
            "Hauptmenü *\n"
            "  &Bearbeiten\n"
            "    &Neue Datensätze eingeben\n"
            "    Datensätze &ändern\n"
            "    Ohne Aktion\n"
            "    Ohne Nummer\n"
            "    &Seite\n"
            "  Neuer Menüpunkt\n");

  // "Standard" loads the standard menu and makes it standard again.
  Popup(form, Qt::Key_S);
  EXPECT_TRUE(form.Design().MenuIsStandard);
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
  // Loading the standard menu puts the selection back on the root.
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
}

TEST_F(MenuEditFormTest, MenuInspectorChecksWhatIsTyped) {
  TQelMask mask;
  LoadMask("menus_standard.frm", mask);
  TQelMenuEditForm form;
  Prepare(form, mask, {"Form.Tu()"});
  form.show();
  QTreeWidget* tree = form.MenuTree();
  TQelPropertyGrid* grid = form.MenuInspector();
  // The order matters, since all cases run on one form. The refused ones come first because they
  // also check that the menu is still standard; the last two are taken, and the final one looks
  // for the caption set just before it. "Bearbeiten" clashes with "&Bearbeiten", so the duplicate
  // check does not count the "&".
  const struct {
    const char* node;
    const char* property;
    const char* value;
    const char* message;  // empty: taken
  } cases[] = {
      {"&Datei", "Caption", "", "Haupt- und Untermenüpunkte müssen einen gültigen Bezeichner besitzen"},
      {"&Datei", "Caption", "Bearbeiten", "Bezeichner existiert bereits"},
      {"&Datei", "Command", "Form.Tu()", "Haupt- und Untermenüs können keine Aktionen auslösen"},
      {"&Schließen", "Caption", "", "Menüpunkte müssen einen gültigen Bezeichner besitzen"},
      {"&Schließen", "Command", "Gibt es nicht", "Unbekannter Befehl"},
      {"-", "Command", "Form.Tu()", "Trennlinien im Menü können keine Aktionen auslösen"},
      {"&Schließen", "Caption", "&Beenden", ""},
      {"&Beenden", "Command", "Form.Tu()", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " " + c.property + " " + c.value);
    SelectNode(tree, QString::fromUtf8(c.node));
    // Taken after the node is selected, because the inspector's contents change with the
    // selection.
    const std::string before = Grid(grid);
    // A fresh collector per case, so the texts compared are those of this one entry.
    ScopedMessageAnswers answers;
    TypeIntoInspector(grid, c.property, QString::fromUtf8(c.value));
    if (*c.message) {
      // The warning names the property by its property name, such as "Caption", not by the German
      // name shown in the inspector.
      EXPECT_EQ(Texts(answers), (std::vector<std::string>{std::string("Warnung: Unzulässiger Eigenschaftswert <") +
                                                          c.property + "> = [" + c.value + "]\r\n" + c.message}));
      // A refused value is gone from the inspector again and does not turn the standard menu into
      // the form's own.
      EXPECT_EQ(Grid(grid), before);
      EXPECT_TRUE(form.Design().MenuIsStandard);
    } else {
      EXPECT_EQ(Texts(answers), std::vector<std::string>{});
      EXPECT_FALSE(form.Design().MenuIsStandard);
    }
  }
  EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "&Beenden");
  EXPECT_EQ(Grid(grid), "Beschriftung = &Beenden |\nKommando = Form.Tu() | list\n");
}

// The first line of the button list as drawn.
TEST_F(MenuEditFormTest, ButtonLinesDrawnByPixels) {
  TQelMask mask;
  LoadMask("menus_standard.frm", mask);
  TQelMenuEditForm form;
  Prepare(form, mask);
  form.show();
  form.Pages()->setCurrentIndex(1);
  QListWidget* list = form.ButtonList();
  // With no current line, no selection colour covers the pixels examined below.
  list->setCurrentRow(-1);
  // Grabs the viewport rather than the whole list, so that visualItemRect's coordinates fit the
  // image without an offset for the frame.
  const QImage drawn = list->viewport()->grab().toImage();
  const QRect line = list->visualItemRect(list->item(3));  // 20000, blue
  EXPECT_EQ(line.height(), 27);
  // The square is 25 × 25, offsets 0 to 24, inside the 27 pixel line, which leaves one pixel above
  // and one below.
  const int x = line.x() + 1, y = line.y() + 1;  // the square's corner
  // The alpha byte is masked off here and in the comparisons, which look at the colour alone.
  const QRgb face = list->palette().color(QPalette::Button).rgb() & 0xFFFFFF;
  // White top and left edges with grey bottom and right ones make the square look raised. Its
  // inner area runs from 1 to 23, so a 3 × 3 picture starts at 1 + (23 - 3) / 2 = 11 and ends at
  // 13. Source row 0 shows at offset 11 and source row 1 at 13, hence face colour at (13,11) but
  // blue at (13,13).
  const struct {
    int dx, dy;
    QRgb color;
  } pixels[] = {
      {0, 0, 0xFFFFFF},  {12, 0, 0xFFFFFF},  {0, 12, 0xFFFFFF},  {24, 24, 0x808080}, {12, 24, 0x808080},
      {24, 12, 0x808080}, {1, 1, face},      {23, 23, face},
      // The 3 × 2 picture stretched to 3 × 3 in the middle of the inner
      // 23 × 23, its see-through pixels showing the face.
      {11, 11, face},    {12, 11, 0x0000FF}, {13, 11, face},     {11, 12, face},     {12, 12, 0x0000FF},
      {11, 13, face},    {12, 13, 0x0000FF}, {13, 13, 0x0000FF}, {10, 12, face},     {14, 12, face},
  };
  for (const auto& p : pixels)
    EXPECT_EQ(drawn.pixel(x + p.dx, y + p.dy) & 0xFFFFFF, p.color) << p.dx << "," << p.dy;
  // A separator line has no square.
  const QRect separator = list->visualItemRect(list->item(1));
  // The same offset that is the white corner on a button line shows the plain list background
  // here.
  EXPECT_EQ(drawn.pixel(separator.x() + 1, separator.y() + 1) & 0xFFFFFF,
            list->palette().color(QPalette::Base).rgb() & 0xFFFFFF);
  EXPECT_TRUE(MatchesGolden(drawn, "ButtonListStandard"));
}

TEST_F(MenuEditFormTest, ButtonPageEdgeCases) {
  TQelMask mask;
  LoadMask("menus_standard.frm", mask);
  TQelMenuEditForm form;
  Prepare(form, mask, {"Form.Tu()"});
  form.show();
  form.Pages()->setCurrentIndex(1);
  QListWidget* list = form.ButtonList();
  TQelPropertyGrid* grid = form.ButtonInspector();
  {
    // An empty command is refused, as one not in the list.
    ScopedMessageAnswers answers;
    TypeIntoInspector(grid, "Command", "");
    // "Datei" is a heading of the menu, not a full path to a command, so it is refused too.
    TypeIntoInspector(grid, "Command", "Datei");
    EXPECT_EQ(Texts(answers), (std::vector<std::string>{
                                  "Warnung: Unzulässiger Eigenschaftswert <Command> = []\r\nUnbekannter Befehl",
                                  "Warnung: Unzulässiger Eigenschaftswert <Command> = [Datei]\r\nUnbekannter Befehl"}));
    EXPECT_TRUE(form.Design().ToolbarIsStandard);
  }
  TypeIntoInspector(grid, "Command", "Form.Tu()");
  // The first line is 12 characters long: nine for the command, two for " *" and the line end.
  EXPECT_EQ(DumpList(list).substr(0, 12), "Form.Tu() *\n");
  EXPECT_FALSE(form.Design().ToolbarIsStandard);
  // A separator style clears command and picture.
  TypeIntoInspector(grid, "Style", "tbsSeparator");
  EXPECT_EQ(Grid(grid), "Bild = (Leer) | dialog readonly\nKommando =  | list\nStil = tbsSeparator | list\n");
  EXPECT_EQ(list->item(0)->text().toStdString(), "Separator");

  // Inserting with nothing selected puts the new line on top.
  list->setCurrentRow(-1);
  Click(form.PageButton(1, "Einfügen"));
  Click(form.PageButton(1, "Anhängen"));
  // Appending goes to the end of the whole list, even though a new line was just put on top, and
  // selects what it added.
  EXPECT_EQ(DumpList(list),
            "Neuer Schalter\nSeparator\nSeparator\nBearbeiten/Neue Datensätze eingeben\n\nNeuer Schalter *\n");
  // A new line goes in before the selected one and takes over its row, so the current row stays 2.
  ClickLine(list, 2);
  Click(form.PageButton(1, "Einfügen"));
  EXPECT_EQ(list->currentRow(), 2);
  // Removing selects the line before, or the next one for the first.
  Click(form.PageButton(1, "Entfernen"));
  EXPECT_EQ(list->currentRow(), 1);
  list->setCurrentRow(0);
  Click(form.PageButton(1, "Entfernen"));
  // Five lines are left: four at the start, three added and two removed.
  EXPECT_EQ(DumpList(list), "Separator *\nSeparator\nBearbeiten/Neue Datensätze eingeben\n\nNeuer Schalter\n");
  Click(form.PageButton(1, "Standard"));
  EXPECT_TRUE(form.Design().ToolbarIsStandard);
  EXPECT_EQ(list->count(), 4);
}

// "Bild": a BMP that netpbm made keeps its bytes; a file that is no bitmap
// brings the "Fehler" box and changes nothing.
TEST_F(MenuEditFormTest, PictureChosenFromAFile) {
  TempDir dir;
  const std::string bmp = dir.File("knopf.bmp");
  // The exit status of a shell pipeline is that of its last command, so 0 means ppmtobmp
  // succeeded. The test needs the netpbm tools on the path.
  ASSERT_EQ(std::system(("ppmmake rgb:20/80/c0 5 3 | ppmtobmp > '" + bmp + "' 2>/dev/null").c_str()), 0);
  const std::string junk = dir.File("kaputt.bmp");
  // Starts with the two letters of a BMP file but holds no bitmap, so a look at the signature
  // alone would let it through.
  WriteTestFile(junk, "BM kein Bild");
  TQelMask mask;
  LoadMask("menus_standard.frm", mask);
  TQelMenuEditForm form;
  Prepare(form, mask);
  form.show();
  form.Pages()->setCurrentIndex(1);
  TQelPropertyGrid* grid = form.ButtonInspector();
  // The bad file comes first: its check that the bar is still standard could not hold after the
  // good one was taken.
  for (const std::string& file : {junk, bmp}) {
    ScopedMessageAnswers answers;
    // Must be in place before the button is clicked, as the click does not return until the file
    // dialog has closed.
    ScopedDialogAnswerer chooser([&](QDialog& dialog) {
      auto* chosen = qobject_cast<QFileDialog*>(&dialog);
      ASSERT_NE(chosen, nullptr);
      EXPECT_EQ(chosen->nameFilters(), QStringList{QStringLiteral("Bitmaps (*.bmp)")});
      // "fileNameEdit" is the name line's object name in Qt's own file dialog; a native one would
      // have no such child.
      auto* name = chosen->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      // With the directory set, the bare file name is enough for the name line.
      chosen->setDirectory(QString::fromStdString(dir.Path().string()));
      QTest::keyClicks(name, QString::fromStdString(std::filesystem::path(file).filename().string()));
      QTest::keyClick(name, Qt::Key_Return);
    });
    // The dialog button belongs to the selected row, so the picture row is selected before the
    // button is asked for.
    grid->SelectRow(grid->Model().FindRow("Image"));
    ASSERT_NE(grid->DialogButton(), nullptr);
    QTest::mouseClick(grid->DialogButton(), Qt::LeftButton);
    if (file == junk) {
      ASSERT_EQ(answers.Asked().size(), 1u);
      EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
      EXPECT_TRUE(form.Design().ToolbarIsStandard);
    } else {
      EXPECT_TRUE(answers.Asked().empty());
      EXPECT_FALSE(form.Design().ToolbarIsStandard);
    }
  }
  // Saved into a separate filter, which lets the result be examined without changing the mask.
  TToolbarFilter saved;
  form.SaveToolbar(&saved);
  ASSERT_EQ(saved.Tools.size(), 4u);
  EXPECT_EQ(saved.Tools[0].Glyph, ReadTestFile(bmp));
  // Choosing a picture leaves the button's command as it was.
  EXPECT_EQ(saved.Tools[0].Command, 1003);
}

TEST_F(MenuEditFormTest, ShortcutPage) {
  TQelMask mask;
  LoadMask("menus_standard.frm", mask);
  TQelMenuEditForm form;
  Prepare(form, mask);
  form.show();
  form.Pages()->setCurrentIndex(2);
  TQelPropertyGrid* grid = form.ShortcutInspector();
  QListWidget* list = form.ShortcutList();
  // The "Taste" list: the keys by their texts, the German letters by the
  // fixed key table.
  std::string keys;
  for (const std::string& text : grid->Model().Rows()[grid->Model().FindRow("Key")].Values)
    keys += hvAnsiToUtf8(text) + " ";
  EXPECT_EQ(keys,
            "0 1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
            "F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 Ä Ö Ü Esc Home End PgUp PgDn ");
  // A whole shortcut typed into "Taste" gives its key; the modifiers stay.
  TypeIntoInspector(grid, "Key", "Shift+F5");
  // The "Shift" typed with the key is dropped and the line keeps its Ctrl. "Ctrl+F5 *" and the
  // line end make up the 10 characters compared.
  EXPECT_EQ(DumpList(list).substr(0, 10), "Ctrl+F5 *\n");
  {
    ScopedMessageAnswers answers;
    // Key texts use the names "Shift" and "Ctrl". The inspector's row label "Strg" is not accepted
    // as one, and the line keeps its last good value.
    TypeIntoInspector(grid, "Key", "Strg+X");
    EXPECT_EQ(Texts(answers), std::vector<std::string>{"Fehler: 'Strg+X' ist kein gültiger Wert für Taste."});
    EXPECT_EQ(list->item(0)->text().toStdString(), "Ctrl+F5");
  }
  // The set's rows.
  const int alt = grid->Model().FindRow("AdditionalKeys", "akAlt");
  // A negative index would mean that the set has no such member row.
  ASSERT_GE(alt, 0);
  QTreeWidgetItem* altRow = grid->ItemOfRow(alt);
  // Ticking the box in the value column is the same as a user's click on that row; the list line
  // must follow at once.
  altRow->setCheckState(1, Qt::Checked);
  EXPECT_EQ(list->item(0)->text().toStdString(), "Ctrl+Alt+F5");
  TypeIntoInspector(grid, "Key", QString::fromUtf8("Ä"));
  EXPECT_EQ(list->item(0)->text().toStdString(), "Ctrl+Alt+Ä");
  EXPECT_FALSE(form.Design().ShortcutsIsStandard);
  Click(form.PageButton(2, "Standard"));
  EXPECT_TRUE(form.Design().ShortcutsIsStandard);
  EXPECT_EQ(DumpList(list), "Ctrl+P *\nCtrl+N\nF2\nPgDn\nPgUp\n");
}

// Two shortcuts alike keep the dialog open with the later one selected
// and its page in front; two new ones without key included.
TEST_F(MenuEditFormTest, DuplicateShortcutsKeepTheDialogOpen) {
  TQelMask mask;
  LoadMask("menus_standard.frm", mask);
  for (int round = 0; round < 2; ++round) {
    TQelMenuEditForm form;
    Prepare(form, mask);
    ScopedMessageAnswers answers;
    // Runs while the dialog is open modally, so everything up to the refused OK happens in here.
    ScopedDialogAnswerer answerer([&](QDialog&) {
      form.Pages()->setCurrentIndex(2);
      QListWidget* list = form.ShortcutList();
      if (round == 0) {
        Click(form.PageButton(2, "Standard"));
        ClickLine(list, 3);
        TypeIntoInspector(form.ShortcutInspector(), "Key", "F2");
      } else {
        while (list->count() > 0) Click(form.PageButton(2, "Entfernen"));
        Click(form.PageButton(2, "Anhängen"));
        Click(form.PageButton(2, "Anhängen"));
        // Moves the selection off the later duplicate, so that finding row 1 current afterwards
        // proves that the dialog selected it.
        list->setCurrentRow(0);
      }
      // Leaves the shortcut page for the same reason: the failed check has to bring it to the
      // front again.
      form.Pages()->setCurrentIndex(0);
      Click(form.findChild<QPushButton*>(QStringLiteral("BtnOK")));
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(form.Pages()->currentIndex(), 2);
      EXPECT_EQ(list->currentRow(), round == 0 ? 3 : 1);
    });
    QelExecDialog(form);
    EXPECT_FALSE(form.Accepted);
    // The message shows the shortcut's text between the brackets, so for two without a key the
    // brackets are empty.
    EXPECT_EQ(Texts(answers), std::vector<std::string>{
                                  std::string("Fehler: Fehler in benutzerdefinierten Tastenkürzeln\r\n"
                                              "Mehrfache Definition für Tastenkürzel [") +
                                  (round == 0 ? "F2" : "") + "]"});
  }
}

// The form designer's entry: OK writes the definitions into the form as
// the fixture writer lays them down; Cancel writes nothing.
TEST_F(MenuEditFormTest, SavedByteForByte) {
  // `work` is what the user does before closing, `ok` picks the button and is also the expected
  // return value. In the last case a line is added and removed again: the bar has the same lines
  // as before but now counts as the form's own, so the saved file differs from the input.
  const struct {
    const char* name;
    const char* input;
    const char* expected;
    std::vector<std::string> macros;
    std::function<void(TQelMenuEditForm&)> work;
    bool ok;
  } cases[] = {
      {"standard set OK", "menus_standard.frm", "menus_standard.frm", {}, nullptr, true},
      {"own set OK", "menus_own.frm", "menus_own_saved.frm", {"Form.Tu()", "Form.Mach_Was", "P()"}, nullptr, true},
      {"caption changed", "menus_standard.frm", "menus_caption_changed.frm", {},
       [](TQelMenuEditForm& form) {
         SelectNode(form.MenuTree(), QStringLiteral("&Schließen"));
         TypeIntoInspector(form.MenuInspector(), "Caption", QStringLiteral("&Beenden"));
       },
       true},
      {"caption changed, Cancel", "menus_standard.frm", "menus_standard.frm", {},
       [](TQelMenuEditForm& form) {
         SelectNode(form.MenuTree(), QStringLiteral("&Schließen"));
         TypeIntoInspector(form.MenuInspector(), "Caption", QStringLiteral("&Beenden"));
       },
       false},
      {"kept ids", "menus_kept_ids.frm", "menus_kept_ids_saved.frm", {}, nullptr, true},
      {"standard bar made own", "menus_standard.frm", "menus_toolbar_from_standard.frm", {},
       [](TQelMenuEditForm& form) {
         form.Pages()->setCurrentIndex(1);
         Click(form.PageButton(1, "Anhängen"));
         Click(form.PageButton(1, "Entfernen"));
       },
       true},
  };
  for (const auto& c : cases) {
    TQelMask mask;
    LoadMask(c.input, mask);
    ScopedMessageAnswers answers;
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      // QelEditFormMenus creates the dialog itself, so the test first gets hold of it here; a
      // dialog of another type makes the cast throw.
      auto& form = dynamic_cast<TQelMenuEditForm&>(dialog);
      // A case given nullptr holds an empty std::function, and calling that would throw.
      if (c.work) c.work(form);
      Click(form.findChild<QPushButton*>(QString::fromLatin1(c.ok ? "BtnOK" : "BtnCancel")));
    });
    EXPECT_EQ(QelEditFormMenus(nullptr, mask, Sources(c.macros)), c.ok) << c.name;
    // Compares the whole form file, not just the menu parts. As hex text, a difference can be read
    // in the failure output.
    EXPECT_EQ(HexOfBytes(TQelFormFile::ToBytes(mask)), HexOfBytes(Fixture(c.expected))) << c.name;
    EXPECT_EQ(Texts(answers), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(MenuEditFormTest, UnknownUserCommandsAreDroppedWithTheirWarning) {
  TQelMask mask;
  LoadMask("menus_own.frm", mask);
  ScopedMessageAnswers answers;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) { dynamic_cast<TQelMenuEditForm&>(dialog).accept(); });
  // The sources carry no macros, so the user commands in the definition are unknown. The dialog
  // still closes with OK, and the form is written without them.
  EXPECT_TRUE(QelEditFormMenus(nullptr, mask, Sources()));
  EXPECT_EQ(HexOfBytes(TQelFormFile::ToBytes(mask)), HexOfBytes(Fixture("menus_own_saved_nouser.frm")));
  EXPECT_EQ(Texts(answers).size(), 4u);
  EXPECT_EQ(Texts(answers).back(),
            "Warnung: Unbekannter Befehl [P()] für Tastenkürzel [F1] - Tastenkürzel wird nicht erzeugt");
}

// Each page and the preview as drawn, with an own definition (nested
// submenus, separators, a glyph, user and window commands).
TEST_F(MenuEditFormTest, LooksAsDesigned) {
  TQelMask mask;
  LoadMask("menus_own.frm", mask);
  TQelMenuEditForm form;
  Prepare(form, mask, {"Form.Tu()", "Form.Mach_Was", "P()"});
  form.show();
  EXPECT_EQ(form.size(), QSize(647, 452));
  // The form is dumped once, then each page again after it has been brought to the front.
  std::string widgets = DumpWidgetTree(&form);
  for (int page = 0; page < 3; ++page) {
    form.Pages()->setCurrentIndex(page);
    widgets += DumpWidgetTree(form.Pages()->widget(page));
  }
  EXPECT_TRUE(MatchesGoldenText(widgets, "MenuEditFormWidgets"));
  // Opens the submenus so that the nested entries are in the page's picture.
  form.MenuTree()->expandAll();
  const char* const goldens[] = {"MenuPage", "ButtonPage", "ShortcutPage"};
  for (int page = 0; page < 3; ++page) {
    form.Pages()->setCurrentIndex(page);
    EXPECT_TRUE(MatchesGolden(GrabWidget(&form), goldens[page])) << goldens[page];
  }
  std::string preview;
  // Has to exist before the preview button is clicked, because the preview is modal and is
  // examined while it is open.
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Vorschau Menü Designer");
    EXPECT_EQ(dialog.height(), 100);
    auto* bar = dialog.findChild<QMenuBar*>(QStringLiteral("PreviewMenu"));
    ASSERT_NE(bar, nullptr);
    // Menu bars and menus both offer their entries through QWidget::actions, so one walk covers
    // every level.
    std::function<void(QWidget*, int)> walk = [&](QWidget* menu, int depth) {
      for (QAction* item : menu->actions()) {
        preview += std::string(static_cast<size_t>(depth) * 2, ' ') +
                   (item->isSeparator() ? std::string("-") : item->text().toStdString()) +
                   (item->isEnabled() ? "" : " disabled") + "\n";
        if (item->menu() != nullptr) walk(item->menu(), depth + 1);
      }
    };
    walk(bar, 0);
    auto* tools = dialog.findChild<QToolBar*>(QStringLiteral("PreviewToolBar"));
    ASSERT_NE(tools, nullptr);
    for (QAction* button : tools->actions()) {
      // The icon is asked of the widget that the bar made for the action; an action without a tool
      // button counts as having no picture.
      auto* widget = qobject_cast<QToolButton*>(tools->widgetForAction(button));
      preview += button->isSeparator() ? std::string("[sep]")
                                       : std::string("[") + (widget && !widget->icon().isNull() ? "picture" : "no picture") + "]";
    }
    // A fixed size keeps the picture the same whatever width the preview opened with.
    dialog.resize(647, 100);
    EXPECT_TRUE(MatchesGolden(GrabWidget(&dialog), "Preview"));
  });
  Click(form.findChild<QPushButton*>(QStringLiteral("BtnPreview")));
  // `preview` was filled during the click above, which returned after the preview had closed. No
  // entry may be marked disabled, and the user command's button has no picture.
  EXPECT_EQ(preview,
            "&Nächste\n"
            "-\n"
            "Eigener\n"
            "Unter 1\n"
            "  &Nächste\n"
            "  -\n"
            "  Eigener\n"
            "[picture][sep][no picture]");
  EXPECT_EQ(form.Preview(), nullptr);
}

// The sort-order switch comes in from the form and goes back after OK only.
TEST_F(MenuEditFormTest, SortOrderListSwitch) {
  for (bool ok : {false, true}) {
    // Each round gets a new mask, so the OK round does not start from what the Cancel round left.
    TQelMask mask;
    LoadMask("menus_standard.frm", mask);
    mask.ShowSortOrderList = 1;
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      auto& form = dynamic_cast<TQelMenuEditForm&>(dialog);
      EXPECT_TRUE(form.ShowSortOrderList()->isChecked());
      form.Pages()->setCurrentIndex(1);
      // Clicks near the left edge, where the box is drawn. The middle of a wide check box can lie
      // beyond its text, where a click has no effect.
      QTest::mouseClick(form.ShowSortOrderList(), Qt::LeftButton, {}, QPoint(5, form.ShowSortOrderList()->height() / 2));
      EXPECT_FALSE(form.ShowSortOrderList()->isChecked());
      Click(form.findChild<QPushButton*>(QString::fromLatin1(ok ? "BtnOK" : "BtnCancel")));
    });
    EXPECT_EQ(QelEditFormMenus(nullptr, mask, Sources()), ok);
    // The box was unticked in both rounds, so 0 comes from OK, and 1 is the value from before that
    // Cancel must leave alone.
    EXPECT_EQ(mask.ShowSortOrderList, ok ? 0 : 1);
    // The definitions stay standard either way.
    EXPECT_TRUE(mask.MenuFilter.Absent && mask.ToolbarFilter.Absent && mask.AccelFilter.Absent);
  }
}
