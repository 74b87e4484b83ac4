/*
 * Tests the menu designer's model: the command list, the menu, tool-bar and shortcut pages, saving
 * them into a form, and the bitmaps written for buttons. Prepare gives each design the same small
 * standard menu and bar, which the expected values below rely on. Form tests then follow the path
 * of the dialog: LoadMask reads a fixture, Open fills the pages, an edit may follow, and Save
 * writes the pages back into the mask. Captions and commands are held in the ANSI code page while
 * the literals here are UTF-8, so A and U convert on the way in and out.
 */
#include "app/designers/model/menu/QelMenuDesign.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/designers/model/menu/QelMenuBitmap.h"
#include "app/forms/model/QelMask.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// The design's texts hold one byte per character: "ü" is two bytes in the literal and one after A.
// Comparing without the conversion would fail on every umlaut.
std::string A(const char* utf8) { return hvUtf8ToAnsi(utf8); }
std::string U(const std::string& ansi) { return hvAnsiToUtf8(ansi); }

std::string Fixture(const std::string& name) {
  return ReadTestFile((SourceRoot() / "app/designers/model/menu/testdata" / name).string());
}

// The defaults make an item that runs nothing and has no shortcut: action -1 and key 0. Sub and
// the separators rely on them.
TQelStandardItem Item(const char* caption, int32_t tag, int32_t action = -1, uint16_t key = 0, uint8_t shift = 0) {
  TQelStandardItem item;
  item.Caption = A(caption);
  item.Tag = tag;
  item.Action = action;
  item.Key = key;
  item.ShiftState = shift;
  return item;
}

// A submenu carries tag -1 and no action, so neither lookup by id nor lookup by path yields it as
// a command.
TQelStandardItem Sub(const char* caption, std::vector<TQelStandardItem> children) {
  TQelStandardItem item = Item(caption, -1);
  item.Children = std::move(children);
  return item;
}

// Six pixels for the 3 × 2 picture of StandardPicture; the count must stay width times height.
// Both rows contain the transparent colour.
std::vector<uint32_t> StandardPixels(uint32_t color) {
  return {kQelTransparentColor, color, kQelTransparentColor, kQelTransparentColor, color, color};
}
std::string StandardPicture(uint32_t color) { return QelWriteBmp24(3, 2, StandardPixels(color)); }

// The standard menu and bar that make_menu_fixtures.py describes.
TQelStandardItem StandardMenu() {
  TQelStandardItem root = Item("", -1);
  // Each item stands for a case. "Ohne Aktion" has no action, "Ohne Nummer" has action 8 but only
  // the id -10, and neither becomes a command. "&Schließen" is a command without a key, so it is
  // missing from the standard shortcuts. Keys 113, 34 and 33 are F2, PgDn and PgUp.
  root.Children = {
      Sub("&Datei", {Item("&Drucken...", 1003, 1, 'P', ssCtrl), Item("-", 0), Item("&Schließen", 1005, 2)}),
      Sub("&Bearbeiten", {Item("&Neue Datensätze eingeben", 10510, 3, 'N', ssCtrl),
                          Item("Datensätze &ändern", 10511, 4, 113), Item("Ohne Aktion", -10),
                          Item("Ohne Nummer", -10, 8),
                          Sub("&Seite", {Item("&Nächste", 1001, 5, 34), Item("&Vorige", 1002, 6, 33)})}),
  };
  return root;
}

std::vector<TQelStandardButton> StandardBar() {
  std::vector<TQelStandardButton> bar(4);
  bar[0] = {false, 1003, 1, "", StandardPicture(0xFF0000)};
  bar[1].Separator = true;
  bar[1].Tag = 0;
  bar[2] = {false, 10510, 3, "", StandardPicture(0x00FF00)};
  // Action 7 occurs in no menu item, so this button has no command path and must keep its id
  // 20000.
  bar[3] = {false, 20000, 7, "", StandardPicture(0x0000FF)};
  return bar;
}

// The order of these calls does not decide the order of the list: user commands stay behind the
// menu's commands even when they were added before it.
void Prepare(TQelMenuDesign& design, std::vector<std::string> userCommands = {}) {
  design.SetStandardMenu(StandardMenu());
  design.SetStandardToolBar(StandardBar());
  for (const std::string& command : userCommands) design.AddUserCommand(command);
}

// The form's definitions opened in the designer, as the dialog does when
// it is shown.
void Open(TQelMenuDesign& design, const TQelMask& mask) {
  // An absent filter stands for the standard set. The flags are set before LoadPages, in the same
  // order as the fuzz helper does it.
  design.MenuIsStandard = mask.MenuFilter.Absent;
  design.ToolbarIsStandard = mask.ToolbarFilter.Absent;
  design.ShortcutsIsStandard = mask.AccelFilter.Absent;
  design.LoadPages(&mask.MenuFilter, &mask.ToolbarFilter, &mask.AccelFilter);
}

// One list collects the warnings of all three pages, in the order menu, tool bar, shortcuts. The
// expected lists in the save tests depend on that order.
std::vector<std::string> Save(const TQelMenuDesign& design, TQelMask& mask) {
  std::vector<std::string> warnings;
  design.SaveMenu(mask.MenuFilter, warnings);
  design.SaveToolbar(mask.ToolbarFilter, warnings);
  design.SaveShortcuts(mask.AccelFilter, warnings);
  return warnings;
}

// Returns void because ASSERT_EQ leaves the function with a plain return. A failure therefore ends
// this helper, not the test that called it.
void LoadMask(const std::string& fixture, TQelMask& mask) {
  ASSERT_EQ(TQelFormFile::FromBytes(Fixture(fixture), "", mask), 59) << fixture;
}

// The tree as text: caption, command (or the kept id), indented by depth.
std::string Dump(const TQelMenuNode& node, int depth = 0) {
  // Two blanks per level, so a node at depth 2 starts after four. The caption keeps its "&".
  std::string out = std::string(static_cast<size_t>(depth) * 2, ' ') + U(node.Caption);
  if (!node.Command.empty()) out += " = " + U(node.Command);
  // A KeptId of 0 means that there is none; otherwise the id follows the caption, as in "Alt
  // #4242".
  if (node.KeptId != 0) out += " #" + std::to_string(node.KeptId);
  out += "\n";
  for (const auto& child : node.Children) out += Dump(*child, depth + 1);
  return out;
}

// Searches depth first, starting with the node itself, and compares the whole caption including
// "&" and letter case. With several matches the first wins: "-" gives the separator under
// "&Datei". The pointer is into the tree and dies with its node.
TQelMenuNode* Find(TQelMenuNode& node, const std::string& caption) {
  if (U(node.Caption) == caption) return &node;
  for (const auto& child : node.Children)
    if (TQelMenuNode* found = Find(*child, caption)) return found;
  return nullptr;
}

}  // namespace

TEST(MenuDesignCommands, ListIsDepthFirstWithoutAmpersandsAndUserCommandsLast) {
  TQelMenuDesign design;
  design.AddUserCommand("Form.Tu()");  // added before the menu: still behind it
  Prepare(design, {"Rechnung.Drucke_Alle"});
  std::vector<std::string> texts;
  for (const std::string& text : design.Commands().Texts()) texts.push_back(U(text));
  // Submenus, the separator and the two items without a usable command are left out. Only the "&"
  // is removed from a path; the dots of "Drucken..." stay.
  EXPECT_EQ(texts, (std::vector<std::string>{"Datei/Drucken...", "Datei/Schließen",
                                             "Bearbeiten/Neue Datensätze eingeben", "Bearbeiten/Datensätze ändern",
                                             "Bearbeiten/Seite/Nächste", "Bearbeiten/Seite/Vorige", "Form.Tu()",
                                             "Rechnung.Drucke_Alle"}));
  EXPECT_EQ(design.Commands().UserCommands(), (std::vector<std::string>{"Form.Tu()", "Rechnung.Drucke_Alle"}));
}

TEST(MenuDesignCommands, IdToPathAndPathToItem) {
  TQelMenuDesign design;
  Prepare(design, {"Form.Tu()"});
  const TQelCommandList& commands = design.Commands();
  const struct {
    int32_t id;
    // The ids from 0 on give no path: 0 is the separator's tag, -1 a submenu's, -10 that of the
    // items without a command, and 4242 occurs nowhere in the menu.
    const char* path;
  } byId[] = {{10510, "Bearbeiten/Neue Datensätze eingeben"}, {1001, "Bearbeiten/Seite/Nächste"},
              {1005, "Datei/Schließen"}, {0, ""}, {-1, ""}, {-2, ""}, {-10, ""}, {4242, ""}};
  for (const auto& c : byId) EXPECT_EQ(U(commands.PathById(c.id)), c.path) << c.id;
  const struct {
    const char* text;
    int32_t tag;  // 0: no item
    // A text is known when it names either a menu item or a user command. User commands have no
    // item, so their tag column is 0.
    bool user, known;
  } byText[] = {
      {"Bearbeiten/Neue Datensätze eingeben", 10510, false, true},
      {"BEARBEITEN/NEUE DATENSÄTZE EINGEBEN", 10510, false, true},  // case ignored, umlauts too
      {"bearbeiten/seite/nächste", 1001, false, true},
      {"&Bearbeiten/&Neue Datensätze eingeben", 0, false, false},  // paths hold no "&"
      {"Bearbeiten", 0, false, false},                              // a submenu is no command
      {"Bearbeiten/Ohne Aktion", 0, false, false},                  // nor an item without action
      {"Bearbeiten/Ohne Nummer", 0, false, false},                  // nor one whose action has no id
      {"Form.Tu()", 0, true, true},
      {"form.tu()", 0, true, true},
      {"Form.Tu", 0, false, false},
      {"", 0, false, false},
  };
  for (const auto& c : byText) {
    const TQelStandardItem* item = commands.FindItem(A(c.text));
    // A missing item counts as 0, which is no command's id in the standard menu, so one column
    // covers both outcomes.
    EXPECT_EQ(item ? item->Tag : 0, c.tag) << c.text;
    EXPECT_EQ(commands.IsUserCommand(A(c.text)), c.user) << c.text;
    EXPECT_EQ(commands.IsKnownCommand(A(c.text)), c.known) << c.text;
  }
  EXPECT_EQ(U(commands.CommandOfAction(4)), "Bearbeiten/Datensätze ändern");
  // Action 7 belongs to a button only. Action -1 gives nothing either, although several items
  // carry it, because it marks the lack of an action.
  EXPECT_EQ(commands.CommandOfAction(7), "");
  EXPECT_EQ(commands.CommandOfAction(-1), "");
}

// Commands match without regard to case by the engine's case table, the
// same as the engine compares the form's texts: of Windows-1252's letters
// at 128..159 only Ÿ has a small letter there (ÿ); Š, Œ and Ž have none.
TEST(MenuDesignCommands, CaseFoldingIsTheEnginesCaseTable) {
  // The pairs include traps for folding by a fixed distance. × and ÷ lie 32 apart in Windows-1252,
  // just as Ä and ä do, but are no letters; ß and ÿ are also 32 apart, and neither folds to other
  // letters here.
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Form.Ÿ()", "Form.ÿ()", true},  {"Form.Š()", "Form.š()", false},  {"Form.Œ()", "Form.œ()", false},
      {"Form.Ž()", "Form.ž()", false}, {"Form.Ä()", "form.ä()", true},   {"Form.Þ()", "Form.þ()", true},
      {"Form.×()", "Form.÷()", false}, {"Form.ß()", "Form.SS()", false}, {"Form.ÿ()", "Form.Y()", false},
      {"Form.Š()", "Form.Š()", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TQelCommandList::SameIgnoringCase(A(c.a), A(c.b)), c.same) << c.a << " " << c.b;
    // The comparison must give the same answer with its sides swapped, so a rule that folds only
    // one of the two texts would show up here.
    EXPECT_EQ(TQelCommandList::SameIgnoringCase(A(c.b), A(c.a)), c.same) << c.b << " " << c.a;
    // The list finds a user command by the same rule.
    TQelMenuDesign design;
    Prepare(design, {A(c.a)});
    EXPECT_EQ(design.Commands().IsUserCommand(A(c.b)), c.same) << c.a << " " << c.b;
  }
}

TEST(MenuDesignMenuPage, LoadsTheStandardMenuAndAnOwnDefinition) {
  TQelMenuDesign design;
  Prepare(design, {"Form.Tu()"});
  // The three loads go into one design, so each expected dump also shows that nothing of the
  // previous tree is left.
  design.LoadStandardMenu();
  EXPECT_EQ(Dump(design.Root()),
            "Hauptmenü\n"
            "  &Datei\n"
            "    &Drucken... = Datei/Drucken...\n"
            "    -\n"
            "    &Schließen = Datei/Schließen\n"
            "  &Bearbeiten\n"
            "    &Neue Datensätze eingeben = Bearbeiten/Neue Datensätze eingeben\n"
            "    Datensätze &ändern = Bearbeiten/Datensätze ändern\n"
            "    Ohne Aktion\n"
            "    Ohne Nummer\n"
            "    &Seite\n"
            "      &Nächste = Bearbeiten/Seite/Nächste\n"
            "      &Vorige = Bearbeiten/Seite/Vorige\n");
  TQelMask own;
  LoadMask("menus_own.frm", own);
  design.LoadMenu(own.MenuFilter);
  // The ids in the form's definition have been turned into paths of the standard menu, and user
  // commands appear by their text. A command may occur more than once in the tree.
  EXPECT_EQ(Dump(design.Root()),
            "Hauptmenü\n"
            "  &Nächste = Bearbeiten/Seite/Nächste\n"
            "  -\n"
            "  Eigener = Form.Tu()\n"
            "  Unter 1\n"
            "    &Nächste = Bearbeiten/Seite/Nächste\n"
            "    -\n"
            "    Eigener = Form.Tu()\n");
  TQelMask kept;
  LoadMask("menus_kept_ids.frm", kept);
  design.LoadMenu(kept.MenuFilter);
  // No standard item has the ids 4242 and 4243. The nodes keep the numbers instead of a command,
  // so that saving need not lose them.
  EXPECT_EQ(Dump(design.Root()), "Hauptmenü\n  Alt #4242\n  Neuer Menüpunkt #4243\n");
}

// Node kind × property × value: accepted, or the exact message.
TEST(MenuDesignMenuPage, EveryValidationRule) {
  // Messages come back in UTF-8, with the refused value converted as well, and are compared
  // without U. An empty caption for "&Datei" gives "Unzulässiger Eigenschaftswert <Caption> = []",
  // a line break and then the reason.
  const std::string first = "Unzulässiger Eigenschaftswert <";
  const struct {
    const char* node;  // caption in the standard tree
    const char* property;
    const char* value;
    const char* message;  // empty: accepted
  } cases[] = {
      // submenus
      {"&Datei", "Caption", "", "Haupt- und Untermenüpunkte müssen einen gültigen Bezeichner besitzen"},
      {"&Datei", "Caption", "Bearbeiten", "Bezeichner existiert bereits"},    // "&" removed on both sides
      {"&Datei", "Caption", "B&earbeiten", "Bezeichner existiert bereits"},
      {"&Datei", "Caption", "&bearbeiten", ""},                               // letter case counts
      {"&Datei", "Caption", "&Datei", ""},                                    // itself is no sibling
      {"&Datei", "Caption", "-", ""},
      {"&Datei", "Command", "Datei/Schließen", "Haupt- und Untermenüs können keine Aktionen auslösen"},
      {"&Datei", "Command", "", ""},
      {"&Seite", "Caption", "Ohne Aktion", "Bezeichner existiert bereits"},
      // other nodes
      {"&Schließen", "Caption", "", "Menüpunkte müssen einen gültigen Bezeichner besitzen"},
      {"&Schließen", "Caption", "Drucken...", "Bezeichner existiert bereits"},
      {"&Schließen", "Caption", "drucken...", ""},
      {"&Schließen", "Caption", "Datei", ""},  // a caption of another level
      {"&Schließen", "Caption", "-", ""},
      {"&Schließen", "Command", "Gibt es nicht", "Unbekannter Befehl"},
      {"&Schließen", "Command", "datei/drucken...", ""},
      {"&Schließen", "Command", "Form.Tu()", ""},
      {"&Schließen", "Command", "", ""},
      {"Ohne Aktion", "Caption", "&Neue Datensätze eingeben", "Bezeichner existiert bereits"},
      // separators
      {"-", "Command", "Datei/Schließen", "Trennlinien im Menü können keine Aktionen auslösen"},
      {"-", "Command", "", ""},
      {"-", "Caption", "", ""},
      {"-", "Caption", "&Drucken...", ""},  // taken without any test
  };
  for (const auto& c : cases) {
    // Every row gets a fresh design, because an accepted value would change the siblings and the
    // flag that the next row starts from.
    TQelMenuDesign design;
    Prepare(design, {"Form.Tu()"});
    design.LoadStandardMenu();
    TQelMenuNode* node = Find(design.Root(), c.node);
    ASSERT_NE(node, nullptr) << c.node;
    // The tree is recorded before the call so that a refused value can be shown to leave every
    // node as it was.
    const std::string before = Dump(design.Root());
    const std::string message = design.SetNodeValue(*node, c.property, A(c.value));
    const std::string where = std::string(c.node) + " " + c.property + " [" + c.value + "]";
    if (*c.message) {
      EXPECT_EQ(message, first + c.property + "> = [" + c.value + "]\r\n" + c.message) << where;
      EXPECT_EQ(Dump(design.Root()), before) << where;
      EXPECT_TRUE(design.MenuIsStandard) << where;
    } else {
      EXPECT_EQ(message, "") << where;
      // A caption is stored exactly as typed. A command may be stored in the list's spelling
      // instead: "datei/drucken..." becomes "Datei/Drucken...", hence the comparison without
      // regard to case.
      if (std::string(c.property) == "Caption")
        EXPECT_EQ(U(node->Caption), c.value) << where;
      else
        EXPECT_TRUE(TQelCommandList::SameIgnoringCase(node->Command, A(c.value))) << where;
      // Any accepted value makes the menu the form's own, even one that changes nothing, such as
      // "&Datei" for "&Datei" or an empty command for a submenu.
      EXPECT_FALSE(design.MenuIsStandard) << where;
    }
  }
}

// One node goes through all the steps, so each expectation builds on the state left by the one
// before.
TEST(MenuDesignMenuPage, AcceptedValuesAndWhatTheyChange) {
  TQelMenuDesign design;
  Prepare(design, {"Form.Tu()"});
  design.LoadStandardMenu();
  TQelMenuNode* close = Find(design.Root(), "&Schließen");
  // A command typed in another case is stored as the list holds it.
  EXPECT_EQ(design.SetNodeValue(*close, "Command", A("DATEI/DRUCKEN...")), "");
  EXPECT_EQ(close->Command, "Datei/Drucken...");
  // "-" turns an item into a separator and drops its command.
  EXPECT_EQ(design.SetNodeValue(*close, "Caption", "-"), "");
  EXPECT_TRUE(close->IsSeparator());
  EXPECT_EQ(close->Command, "");
  // A renamed separator may be left without caption.
  EXPECT_EQ(design.SetNodeValue(*close, "Caption", ""), "");
  EXPECT_EQ(close->Caption, "");
}

TEST(MenuDesignMenuPage, StructureAtTheRootALeafAndASubmenu) {
  TQelMenuDesign design;
  Prepare(design);
  design.LoadStandardMenu();
  TQelMenuNode& root = design.Root();
  // Appending and inserting at the root adds nothing but the menu is the
  // form's own from then on.
  EXPECT_EQ(design.AppendNode(&root), nullptr);
  EXPECT_FALSE(design.MenuIsStandard);
  // Set back by hand so that the next check shows the effect of InsertNode alone and not that of
  // AppendNode.
  design.MenuIsStandard = true;
  EXPECT_EQ(design.InsertNode(&root), nullptr);
  EXPECT_FALSE(design.MenuIsStandard);
  // The root cannot be removed: the call returns null and both submenus stay.
  EXPECT_EQ(design.RemoveNode(&root), nullptr);
  EXPECT_EQ(root.Children.size(), 2u);
  // Unlike AppendNode and InsertNode, which work among siblings, SubordinateNode adds below the
  // given node. It therefore works at the root, and the new node comes last.
  TQelMenuNode* atRoot = design.SubordinateNode(&root);
  ASSERT_NE(atRoot, nullptr);
  EXPECT_EQ(root.Children.back().get(), atRoot);

  TQelMenuNode* close = Find(root, "&Schließen");
  // Appending goes behind the last sibling, not directly behind the given node; inserting goes
  // directly before it. Here appended first gets index 3, then inserted takes index 2 and moves
  // "&Schließen" to 3 and appended to 4.
  TQelMenuNode* appended = design.AppendNode(close);
  TQelMenuNode* inserted = design.InsertNode(close);
  // New siblings leave the command alone; only the child added next clears it.
  EXPECT_EQ(U(close->Command), "Datei/Schließen");
  TQelMenuNode* child = design.SubordinateNode(close);
  ASSERT_NE(child, nullptr);
  // The leaf became a submenu: it runs nothing any more.
  EXPECT_EQ(close->Command, "");
  EXPECT_EQ(appended->Index(), 4);
  EXPECT_EQ(inserted->Index(), 2);
  EXPECT_EQ(Dump(*root.Children[0]),
            "&Datei\n"
            "  &Drucken... = Datei/Drucken...\n"
            "  -\n"
            "  Neuer Menüpunkt\n"
            "  &Schließen\n"
            "    Neuer Menüpunkt\n"
            "  Neuer Menüpunkt\n");
  // Removing selects the next sibling, else the previous, else the parent.
  TQelMenuNode* file = root.Children[0].get();
  // Node 2 is followed by "&Schließen", which is selected and moves up to index 2. The appended
  // node is then number 3 and the last, so its removal selects the previous one, again
  // "&Schließen".
  EXPECT_EQ(design.RemoveNode(file->Children[2].get()), close);
  EXPECT_EQ(design.RemoveNode(file->Children[3].get()), close);
  EXPECT_EQ(design.RemoveNode(close->Children[0].get()), close);
  // Being a submenu depends on having children, so losing the last child turns the node back into
  // an ordinary item. The command cleared earlier is not part of this check.
  EXPECT_FALSE(close->IsSubmenu());
  // A submenu goes with its subtree.
  TQelMenuNode* edit = root.Children[1].get();
  // "&Seite" is the last of five children, so the selection falls back to index 3, "Ohne Nummer".
  EXPECT_EQ(design.RemoveNode(Find(root, "&Seite")), edit->Children[3].get());
  EXPECT_EQ(edit->Children.size(), 4u);
  EXPECT_EQ(design.AppendNode(nullptr), nullptr);
}

TEST(MenuDesignMenuPage, SubmenusNestAtMostAsDeepAsTheFormFileHolds) {
  TQelMask mask;
  ASSERT_EQ(TQelFormFile::FromBytes(ReadTestFile((SourceRoot() / "app/forms/model/testdata/form_menu_depth32.frm").string()),
                                    "", mask),
            59);
  TQelMenuDesign design;
  Prepare(design);
  // The fixture is a chain of submenus; following the first child at each level leads to its
  // deepest item.
  design.LoadMenu(mask.MenuFilter);
  TQelMenuNode* deepest = &design.Root();
  while (!deepest->Children.empty()) deepest = deepest->Children.front().get();
  EXPECT_EQ(deepest->Nesting(), 32);
  EXPECT_EQ(U(deepest->Caption), "&Nächste");
  // At nesting 32 no child is added and null is returned, yet the menu still counts as the form's
  // own afterwards, as with the refused calls at the root.
  EXPECT_EQ(design.SubordinateNode(deepest), nullptr);
  EXPECT_FALSE(design.MenuIsStandard);
  EXPECT_TRUE(deepest->Children.empty());
  // One level higher there is still room: the new node becomes a sibling of the deepest one and
  // stays within the limit.
  EXPECT_NE(design.SubordinateNode(deepest->Parent), nullptr);
  // What the designer writes, the reader takes.
  TQelMask saved;
  Save(design, saved);
  TQelMask again;
  // The round trip ties the designer's limit to the reader's: if the designer allowed a deeper
  // tree than the reader, a saved form could not be opened again.
  EXPECT_EQ(TQelFormFile::FromBytes(TQelFormFile::ToBytes(saved), "", again), 59);
}

TEST(MenuDesignSave, ByteForByteAgainstTheFixtureWriter) {
  const struct {
    const char* name;
    const char* input;
    const char* expected;
    // Which user commands exist decides what is saved. An entry whose command text is unknown is
    // dropped with a warning. "Eigener" is reported twice because the form has it both at the top
    // level and under "Unter 1".
    std::vector<std::string> userCommands;
    // Null means open and save without a change. The edits that only clear a flag show that the
    // loaded standard page is then written out as the form's own definition.
    std::function<void(TQelMenuDesign&)> edit;
    std::vector<std::string> warnings;
  } cases[] = {
      {"standard set opened and OK'd", "menus_standard.frm", "menus_standard.frm", {}, nullptr, {}},
      {"own set opened and OK'd", "menus_own.frm", "menus_own_saved.frm",
       {"Form.Tu()", "Form.Mach_Was", "P()"}, nullptr, {}},
      {"own set without its user commands", "menus_own.frm", "menus_own_saved_nouser.frm", {}, nullptr,
       {"Unbekannter Befehl [Form.Tu()] für Menüpunkt [Eigener] - Menüpunkt wird nicht erzeugt",
        "Unbekannter Befehl [Form.Tu()] für Menüpunkt [Eigener] - Menüpunkt wird nicht erzeugt",
        "Unbekannter Befehl [Form.Mach_Was] für Schalter - Schalter wird nicht erzeugt",
        "Unbekannter Befehl [P()] für Tastenkürzel [F1] - Tastenkürzel wird nicht erzeugt"}},
      {"one caption changed", "menus_standard.frm", "menus_caption_changed.frm", {},
       [](TQelMenuDesign& d) { ASSERT_EQ(d.SetNodeValue(*Find(d.Root(), "&Schließen"), "Caption", "&Beenden"), ""); },
       {}},
      {"kept ids", "menus_kept_ids.frm", "menus_kept_ids_saved.frm", {}, nullptr, {}},
      {"standard bar made own", "menus_standard.frm", "menus_toolbar_from_standard.frm", {},
       [](TQelMenuDesign& d) { d.ToolbarIsStandard = false; }, {}},
      {"standard shortcuts made own", "menus_standard.frm", "menus_shortcuts_from_standard.frm", {},
       [](TQelMenuDesign& d) { d.ShortcutsIsStandard = false; }, {}},
  };
  for (const auto& c : cases) {
    TQelMenuDesign design;
    Prepare(design, c.userCommands);
    TQelMask mask;
    LoadMask(c.input, mask);
    Open(design, mask);
    if (c.edit) c.edit(design);
    // Saves into the mask that was loaded, so the rest of the form goes into the comparison too
    // and must come through unchanged.
    const std::vector<std::string> warnings = Save(design, mask);
    // Compared as hex text, so that a failure prints readable digits instead of raw bytes.
    EXPECT_EQ(HexOfBytes(TQelFormFile::ToBytes(mask)), HexOfBytes(Fixture(c.expected))) << c.name;
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
}

TEST(MenuDesignSave, NewNodesAndKeptIdsOnceSet) {
  TQelMenuDesign design;
  Prepare(design);
  TQelMask mask;
  LoadMask("menus_kept_ids.frm", mask);
  Open(design, mask);
  // Appended behind the two loaded items, which makes it number 2 in the saved menu below.
  TQelMenuNode* fresh = design.AppendNode(design.Root().Children[1].get());
  ASSERT_NE(fresh, nullptr);
  // Once set, a kept id gives way to the command.
  ASSERT_EQ(design.SetNodeValue(*design.Root().Children[0], "Command", A("Datei/Schließen")), "");
  ASSERT_EQ(design.SetButtonValue(design.Buttons[0], "Command", A("Datei/Drucken...")), "");
  ASSERT_EQ(design.SetAccelValue(design.Accels[0], "Command", A("Datei/Drucken...")), "");
  Save(design, mask);
  ASSERT_EQ(mask.MenuFilter.Items.size(), 3u);
  // Kind holds the standard item's id: 1005 belongs to "Datei/Schließen" and replaces the id kept
  // until then.
  EXPECT_EQ(mask.MenuFilter.Items[0]->Kind, 1005);
  // A new node saved as it came: a user command without text.
  const auto* added = dynamic_cast<const TAdditionalFilterItem*>(mask.MenuFilter.Items[2].get());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(U(added->Name), "Neuer Menüpunkt");
  // An empty command does not cause the item to be dropped, in contrast to a command text that the
  // list does not know.
  EXPECT_EQ(added->Command, "");
  EXPECT_EQ(mask.ToolbarFilter.Tools[0].Command, 1003);
  EXPECT_EQ(mask.AccelFilter.Accels[0].Command, 1003);
}

TEST(MenuDesignButtons, EdgeCases) {
  TQelMenuDesign design;
  Prepare(design, {"Form.Tu()"});
  design.LoadStandardToolbar();
  // The separator counts as a line of its own, so indexes here match those in StandardBar.
  ASSERT_EQ(design.Buttons.size(), 4u);
  EXPECT_EQ(TQelMenuDesign::ButtonLine(design.Buttons[1]), "Separator");
  EXPECT_EQ(design.Buttons[0].Command, "Datei/Drucken...");
  // A standard button whose action no menu item has keeps its id.
  EXPECT_EQ(design.Buttons[3].Command, "");
  EXPECT_EQ(design.Buttons[3].KeptId, 20000);

  // A reference into the vector: it holds only as long as no button is added or removed.
  TQelButtonEntry& entry = design.Buttons[0];
  // A button must have a command, so the empty text is refused here although a menu item accepts
  // it. "Datei" is refused because it names a submenu.
  for (const char* refused : {"", "Datei", "Gibt es nicht"}) {
    EXPECT_EQ(design.SetButtonValue(entry, "Command", refused),
              std::string("Unzulässiger Eigenschaftswert <Command> = [") + refused + "]\r\nUnbekannter Befehl");
    EXPECT_EQ(entry.Command, "Datei/Drucken...");
  }
  // Three refused values have not made the tool bar the form's own; the first accepted one below
  // does.
  EXPECT_TRUE(design.ToolbarIsStandard);
  EXPECT_EQ(design.SetButtonValue(entry, "Command", "form.tu()"), "");
  EXPECT_EQ(entry.Command, "Form.Tu()");
  EXPECT_FALSE(design.ToolbarIsStandard);
  // A separator style clears command and picture.
  EXPECT_EQ(design.SetButtonValue(entry, "Style", "tbsSeparator"), "");
  EXPECT_TRUE(entry.Separator);
  EXPECT_EQ(entry.Command, "");
  EXPECT_EQ(entry.Picture, "");
  EXPECT_EQ(TQelMenuDesign::ButtonLine(entry), "Separator");
  // Reselection after removing a line.
  EXPECT_EQ(TQelMenuDesign::LineAfterRemoval(2, 4), 1);
  EXPECT_EQ(TQelMenuDesign::LineAfterRemoval(0, 4), 0);
  EXPECT_EQ(TQelMenuDesign::LineAfterRemoval(0, 1), -1);
}

TEST(MenuDesignShortcuts, KeyTexts) {
  std::string joined;
  for (const std::string& text : QelShortcutKeyTexts()) joined += U(text) + " ";
  // The 56 are 10 digits, 26 letters, 12 function keys, 3 umlauts and 5 named keys. The order is
  // checked as well.
  EXPECT_EQ(QelShortcutKeyTexts().size(), 56u);
  EXPECT_EQ(joined,
            "0 1 2 3 4 5 6 7 8 9 A B C D E F G H I J K L M N O P Q R S T U V W X Y Z "
            "F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 Ä Ö Ü Esc Home End PgUp PgDn ");
  const struct {
    uint16_t key;
    uint8_t shift;
    // Modifiers are written in the order Shift, Ctrl, Alt. A key without a text gives an empty
    // result even with a modifier, as key 0 with Ctrl shows.
    const char* text;
  } texts[] = {{'N', ssCtrl, "Ctrl+N"},     {116, 0, "F5"},          {27, 0, "Esc"},
               {'A', ssShift | ssCtrl | ssAlt, "Shift+Ctrl+Alt+A"}, {222, ssAlt, "Alt+Ä"},
               {33, ssShift, "Shift+PgUp"}, {0, ssCtrl, ""},         {255, 0, ""}};
  for (const auto& t : texts) {
    EXPECT_EQ(U(QelShortcutText(t.key, t.shift)), t.text);
    // Only rows with a text can be parsed back; the empty text is refused, as the list of bad
    // texts below shows.
    if (*t.text) {
      const auto parsed = QelParseShortcutText(A(t.text));
      ASSERT_TRUE(parsed) << t.text;
      EXPECT_EQ(parsed->first, t.key);
      EXPECT_EQ(parsed->second, t.shift);
    }
  }
  EXPECT_EQ(QelParseShortcutText("ctrl+n"), std::make_pair(uint16_t{'N'}, uint8_t{ssCtrl}));
  // The first plus sign separates and the second is the key itself. Key 187 parses although "+" is
  // not among the 56 listed texts.
  EXPECT_EQ(QelParseShortcutText("Ctrl++"), std::make_pair(uint16_t{187}, uint8_t{ssCtrl}));
  // Refused are a modifier without a key, the German name of Ctrl, a function key beyond F12 and
  // more than one letter.
  for (const char* bad : {"", "Ctrl+", "Strg+N", "F99", "NN"}) EXPECT_FALSE(QelParseShortcutText(bad)) << bad;
}

TEST(MenuDesignShortcuts, ValuesStandardSetAndDuplicates) {
  TQelMenuDesign design;
  Prepare(design, {"P()"});
  design.LoadStandardShortcuts();
  std::string listed;
  for (const TQelAccelEntry& entry : design.Accels)
    listed += U(entry.Command) + " " + U(QelShortcutText(entry.Key, entry.ShiftState)) + "\n";
  // The entries follow the menu depth first. "Datei/Schließen" is a command but has key 0, so it
  // is not listed.
  EXPECT_EQ(listed,
            "Datei/Drucken... Ctrl+P\n"
            "Bearbeiten/Neue Datensätze eingeben Ctrl+N\n"
            "Bearbeiten/Datensätze ändern F2\n"
            "Bearbeiten/Seite/Nächste PgDn\n"
            "Bearbeiten/Seite/Vorige PgUp\n");
  TQelAccelEntry& entry = design.Accels[1];
  // The key part of a shortcut text; the modifiers stay the entry's.
  EXPECT_EQ(design.SetAccelValue(entry, "Key", "Shift+F5"), "");
  EXPECT_EQ(U(QelShortcutText(entry.Key, entry.ShiftState)), "Ctrl+F5");
  EXPECT_FALSE(design.ShortcutsIsStandard);
  // An unreadable key has its own message, without the prefix used for refused commands, and
  // leaves key 116 in place.
  EXPECT_EQ(design.SetAccelValue(entry, "Key", "Taste"), "'Taste' ist kein gültiger Wert für Taste.");
  EXPECT_EQ(entry.Key, 116);
  // The set replaces all modifiers rather than adding to them, so the Ctrl from before is gone.
  EXPECT_EQ(design.SetAccelValue(entry, "AdditionalKeys", "[akShift,akAlt]"), "");
  EXPECT_EQ(U(QelShortcutText(entry.Key, entry.ShiftState)), "Shift+Alt+F5");
  EXPECT_EQ(design.SetAccelValue(entry, "Command", ""),
            "Unzulässiger Eigenschaftswert <Command> = []\r\nUnbekannter Befehl");
  EXPECT_EQ(design.SetAccelValue(entry, "Command", "p()"), "");
  EXPECT_EQ(entry.Command, "P()");

  EXPECT_EQ(design.FindDuplicateShortcut(), -1);
  ASSERT_EQ(design.SetAccelValue(design.Accels[4], "Key", "F5"), "");
  ASSERT_EQ(design.SetAccelValue(design.Accels[4], "AdditionalKeys", "[akShift,akAlt]"), "");
  // Entry 4 now equals entry 1 in key and modifiers. The later of the two is reported, and their
  // different commands do not matter.
  EXPECT_EQ(design.FindDuplicateShortcut(), 4);
  EXPECT_EQ(design.DuplicateShortcutMessage(4),
            "Fehler in benutzerdefinierten Tastenkürzeln\r\nMehrfache Definition für Tastenkürzel [Shift+Alt+F5]");
  // Two new entries without key are the same shortcut.
  design.Accels = {TQelAccelEntry{}, TQelAccelEntry{}};
  EXPECT_EQ(design.FindDuplicateShortcut(), 1);
  EXPECT_EQ(design.DuplicateShortcutMessage(1),
            "Fehler in benutzerdefinierten Tastenkürzeln\r\nMehrfache Definition für Tastenkürzel []");
}

// netpbm's reader takes every picture we write, pixel for pixel.
TEST(MenuDesignPictures, NetpbmReadsTheBitmapsWeWrite) {
  TempDir dir;
  // Rows of a 24-bit BMP are filled up to a multiple of four bytes. Widths 3, 1 and 5 need 3, 1
  // and 1 bytes of filling, and width 20 with its 60 bytes needs none.
  for (const auto& [width, height] : {std::pair{3, 2}, std::pair{1, 1}, std::pair{20, 20}, std::pair{5, 3}}) {
    std::vector<uint32_t> pixels;
    // Red, green and blue grow by different steps, 3, 5 and 7, so swapped channels show from the
    // second pixel on. The mask keeps large products within 24 bits.
    for (int i = 0; i < width * height; ++i) pixels.push_back(static_cast<uint32_t>(i * 0x030507) & 0xFFFFFF);
    const std::string file = dir.File("p.bmp");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // other program opens it.
    std::ofstream(file, std::ios::binary) << QelWriteBmp24(width, height, pixels);
    FILE* pipe = popen(("bmptopnm '" + file + "' 2>/dev/null | pnmtoplainpnm").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string plain;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) plain.append(buffer, n);
    // The status is that of the last program in the pipeline. pclose also has to follow the
    // reading loop, which drains the output first.
    ASSERT_EQ(pclose(pipe), 0) << "netpbm missing?";
    std::istringstream in(plain);
    std::string magic;
    // max only takes up the header's last field, so that the stream stands at the first pixel
    // afterwards.
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    ASSERT_EQ(magic, "P3");
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    // Plain PPM lists the rows from the top. Matching in this order shows that QelWriteBmp24 takes
    // its pixels from the top row too, though BMP usually stores the bottom row first.
    for (uint32_t expected : pixels) {
      int r = 0, g = 0, b = 0;
      in >> r >> g >> b;
      EXPECT_EQ(static_cast<uint32_t>((r << 16) | (g << 8) | b), expected);
    }
  }
  // A picture without area gives no bytes at all, not a header without pixels.
  EXPECT_EQ(QelWriteBmp24(0, 1, {}), "");
}

// An action in two places of the standard menu: its shortcut is listed
// once, so the standard set passes the duplicate test.
TEST(MenuDesignShortcuts, AnActionTwiceInTheMenuListsItsShortcutOnce) {
  TQelMenuDesign design;
  TQelStandardItem menu = StandardMenu();
  // The same id, action and key as "&Drucken...", but in the second submenu and under another
  // caption.
  menu.Children[1].Children.push_back(Item("Noch einmal drucken", 1003, 1, 'P', ssCtrl));
  design.SetStandardMenu(std::move(menu));
  design.LoadStandardShortcuts();
  // Six items now have a key, but the repeated action is skipped, which leaves five. The place met
  // first names the command.
  ASSERT_EQ(design.Accels.size(), 5u);
  EXPECT_EQ(design.Accels[0].Command, "Datei/Drucken...");
  EXPECT_EQ(design.FindDuplicateShortcut(), -1);
}
