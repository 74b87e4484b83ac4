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
#include <memory>

#include "app/designers/menu/QelFormMenuEditing.h"
#include "app/designers/model/menu/QelMenuBitmap.h"
#include "app/forms/menus/QelMenuBuilder.h"
#include "app/forms/model/QelMask.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"

namespace {

std::string Fixture(const std::string& name) {
  return ReadTestFile((SourceRoot() / "app/designers/model/menu/testdata" / name).string());
}

// The pictures of the standard bar: 3 × 2, the left column and the middle
// of the bottom row's left part see-through (what the BMP shows as 0xFF00FF).
QIcon Picture(QRgb color) {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  image.setPixel(1, 0, 0xFF000000 | color);
  image.setPixel(1, 1, 0xFF000000 | color);
  image.setPixel(2, 1, 0xFF000000 | color);
  return QIcon(QPixmap::fromImage(image));
}

// The window's standard menu and bar that the rules' fixtures describe
// (make_menu_fixtures.py), over a window's action list.
class MenuEditFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    list = new TQelActionList(window.get());
    list->Images = {Picture(0xFF0000), Picture(0x00FF00), Picture(0x0000FF)};
    list->SetShortcutWidget(window.get());
    print = Add("&Drucken...", 1003, 0, QKeySequence(Qt::CTRL | Qt::Key_P));
    close = Add("&Schließen", 1005, -1, {});
    append = Add("&Neue Datensätze eingeben", 10510, 1, QKeySequence(Qt::CTRL | Qt::Key_N));
    change = Add("Datensätze &ändern", 10511, -1, QKeySequence(Qt::Key_F2));
    next = Add("&Nächste", 1001, -1, QKeySequence(Qt::Key_PageDown));
    previous = Add("&Vorige", 1002, -1, QKeySequence(Qt::Key_PageUp));
    extra = Add("Extra", 20000, 2, {});

    standard = std::make_unique<QMenuBar>();
    QMenu* file = Top(standard.get(), "&Datei");
    Item(file, print);
    auto* separator = new QAction(QStringLiteral("-"), standard.get());
    separator->setSeparator(true);
    file->addAction(separator);
    Item(file, close);
    QMenu* edit = Top(standard.get(), "&Bearbeiten");
    Item(edit, append);
    Item(edit, change);
    edit->addAction(new QAction(QStringLiteral("Ohne Aktion"), standard.get()));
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
  void Item(QMenu* menu, QAction* action) {
    auto* item = new TQelMenuItem(action->text(), standard.get());
    item->SetAction(action);
    menu->addAction(item);
  }
  void Button(QAction* action) {
    auto* button = new TQelToolButton(TQelToolButton::tbsButton);
    QelSetImageIndex(button, QelImageIndex(action));
    button->SetAction(action);
    standardBar->addWidget(button);
  }

  // The dialog set up as the form designer does.
  void Prepare(TQelMenuEditForm& form, TQelMask& mask, std::vector<std::string> userCommands = {}) {
    form.SetStandardMenu(standard.get());
    form.SetMenuFilter(&mask.MenuFilter);
    form.SetStandardToolBar(standardBar.get(), list->Images);
    form.SetToolbarFilter(&mask.ToolbarFilter);
    form.SetAccelFilter(&mask.AccelFilter);
    for (const std::string& command : userCommands) form.AddUserCommand(command);
  }
  TQelFormMenuSources Sources(std::vector<std::string> macros = {}) {
    TQelFormMenuSources sources;
    sources.StandardMenu = standard.get();
    sources.StandardToolBar = standardBar.get();
    sources.Images = list->Images;
    sources.MacroList = {"", "<Neues Makro>", "<Formel-Assistent>"};
    for (std::string& macro : macros) sources.MacroList.push_back(std::move(macro));
    return sources;
  }
  static void LoadMask(const std::string& fixture, TQelMask& mask) {
    ASSERT_EQ(TQelFormFile::FromBytes(Fixture(fixture), "", mask), 59) << fixture;
  }

  std::unique_ptr<QWidget> window;
  TQelActionList* list = nullptr;
  QAction *print = nullptr, *close = nullptr, *append = nullptr, *change = nullptr, *next = nullptr,
          *previous = nullptr, *extra = nullptr;
  std::unique_ptr<QMenuBar> standard;
  std::unique_ptr<QToolBar> standardBar;
};

// The tree with the current node marked "*".
std::string DumpTree(const QTreeWidget* tree) {
  std::string out;
  std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + item->text(0).toStdString();
    if (item == tree->currentItem()) out += " *";
    out += "\n";
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
  return out;
}

std::string DumpList(const QListWidget* list) {
  std::string out;
  for (int i = 0; i < list->count(); ++i)
    out += list->item(i)->text().toStdString() + (i == list->currentRow() ? " *" : "") + "\n";
  return out;
}

std::string Grid(TQelPropertyGrid* grid) { return grid->Model().Dump(); }

void Click(QPushButton* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

// Types a value into the inspector's row and presses Return.
void Type(TQelPropertyGrid* grid, const std::string& property, const QString& text) {
  const int row = grid->Model().FindRow(property);
  ASSERT_GE(row, 0) << property;
  grid->SelectRow(row);
  QLineEdit* edit = grid->ValueEdit();
  ASSERT_NE(edit, nullptr) << property;
  if (grid->ValueList() != nullptr) grid->ValueList()->setCompleter(nullptr);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

void SelectNode(QTreeWidget* tree, const QString& caption) {
  const QList<QTreeWidgetItem*> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1) << caption.toStdString();
  const QRect rect = tree->visualItemRect(found.first());
  ASSERT_FALSE(rect.isEmpty()) << caption.toStdString();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
}

void ClickLine(QListWidget* list, int line) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(line)).center());
}

// Opens the tree's pop-up on the current node and picks an entry by its
// underlined letter.
void Popup(TQelMenuEditForm& form, Qt::Key letter) {
  QTreeWidget* tree = form.MenuTree();
  const QPoint at = tree->visualItemRect(tree->currentItem()).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree->viewport(), &event);
  ASSERT_TRUE(form.TreePopup()->isVisible());
  QTest::keyClick(form.TreePopup(), letter);
}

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
            "    &Seite\n"
            "      &Nächste\n"
            "      &Vorige\n");
  EXPECT_EQ(Grid(form.MenuInspector()), "Beschriftung = Hauptmenü\nKommando =  list [Datei/Drucken..., Datei/Schließen, "
                                        "Bearbeiten/Neue Datensätze eingeben, Bearbeiten/Datensätze ändern, "
                                        "Bearbeiten/Seite/Nächste, Bearbeiten/Seite/Vorige]\n");
  EXPECT_EQ(DumpList(form.ButtonList()),
            "Datei/Drucken... *\n"
            "Separator\n"
            "Bearbeiten/Neue Datensätze eingeben\n"
            "\n");
  EXPECT_EQ(DumpList(form.ShortcutList()),
            "Ctrl+P *\nCtrl+N\nF2\nPgDn\nPgUp\n");
  EXPECT_EQ(Grid(form.ShortcutInspector()).substr(0, 60), "");
}
