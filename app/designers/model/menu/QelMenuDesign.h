// The menu designer's rules, free of Qt: the commands a form's menu, tool
// bar and shortcuts may name, the three pages' entries, the checks a value
// passes before it is taken, and loading and saving the form's three
// definitions.
//
// A command is one text: the menu path of a standard item ("Bearbeiten/Neue
// Datensätze eingeben": the captions from the top down, every "&" removed),
// a user command (a procedure call), or empty.  Texts are Windows-1252 like
// the form file; the messages are UTF-8.
//
// The window's standard menu and bar come in as plain trees (the dialog
// reads them off the data window): an item's action is a number that tells
// actions apart, nothing more.
//
// An entry loaded with a window command that the command list lacks keeps
// that id until its command is set, so that opening and saving never turns
// a working entry into one that runs nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/forms/model/QelMenuFilters.h"

// An item of the window's standard user-mode menu, tagged with its command
// id; the root stands for the menu bar.
struct TQelStandardItem {
  std::string Caption;  // with its "&"; "-" is a separator
  int32_t Tag = -10;
  // Which action the item serves, -1 for none.
  int32_t Action = -1;
  // The user action's command text (tag -2).
  std::string UserCommand;
  // The action's primary shortcut: a virtual key (0 none) and TQelShiftState bits.
  uint16_t Key = 0;
  uint8_t ShiftState = 0;
  std::vector<TQelStandardItem> Children;
};

// A button of the window's standard user-mode bar, in bar order.
struct TQelStandardButton {
  bool Separator = false;
  int32_t Tag = -10;
  int32_t Action = -1;
  std::string UserCommand;
  // The button's picture as a BMP file image, empty for none.
  std::string Picture;
};

class TQelCommandList {
 public:
  struct TLine {
    std::string Text;
    const TQelStandardItem* Item = nullptr;  // none for user commands
  };
  // The items below the root that carry a command id other than 0 and an
  // action, depth first; the user commands stay behind them.  The item
  // tree must outlive the list.
  void SetStandardMenu(const TQelStandardItem* root);
  void AddUserCommand(const std::string& command);
  const std::vector<TLine>& Lines() const { return lines_; }
  // The lines without item, in the order added.
  std::vector<std::string> UserCommands() const;
  std::vector<std::string> Texts() const;

  // Look-ups ignore letter case.
  int IndexOf(const std::string& text) const;
  std::string PathById(int32_t id) const;
  const TQelStandardItem* FindItem(const std::string& text) const;
  // The line of the standard item bound to this action, empty when none.
  std::string CommandOfAction(int32_t action) const;
  bool IsUserCommand(const std::string& text) const;
  bool IsKnownCommand(const std::string& text) const { return IndexOf(text) >= 0; }

  static std::string WithoutAmpersands(const std::string& caption);
  static bool SameIgnoringCase(const std::string& a, const std::string& b);

 private:
  void Walk(const TQelStandardItem& item, const std::string& path, bool top);
  std::vector<TLine> lines_;
};

struct TQelMenuNode {
  std::string Caption;
  std::string Command;
  int16_t KeptId = 0;
  TQelMenuNode* Parent = nullptr;
  std::vector<std::unique_ptr<TQelMenuNode>> Children;

  bool IsRoot() const { return Parent == nullptr; }
  bool IsSubmenu() const { return !Children.empty(); }
  bool IsSeparator() const { return Caption == "-"; }
  int Index() const;
  // How many submenus hold the node: 0 for the menu bar's own entries (the
  // form file's nesting count).
  int Nesting() const;
};

struct TQelButtonEntry {
  std::string Command;
  std::string Picture;  // a BMP file image, empty for none
  bool Separator = false;
  int16_t KeptId = 0;
};

struct TQelAccelEntry {
  std::string Command;
  uint16_t Key = 0;
  uint8_t ShiftState = 0;  // TQelShiftState bits
  int16_t KeptId = 0;
};

// The "Taste" list: 0 to 9, A to Z, F1 to F12, Ä, Ö, Ü, Esc, Home, End,
// PgUp, PgDn.
const std::vector<std::string>& QelShortcutKeyTexts();
// A key's text ("F5", "Ä", "PgUp"), empty for 0 or a key without a name.
std::string QelKeyText(uint16_t key);
// "Shift+", "Ctrl+", "Alt+" in this order, then the key; empty without key.
std::string QelShortcutText(uint16_t key, uint8_t shiftState);
// A shortcut text's key and modifiers; none when it names no key.
std::optional<std::pair<uint16_t, uint8_t>> QelParseShortcutText(const std::string& text);

// "Unzulässiger Eigenschaftswert <name> = [value]" and the reason.
std::string QelPropertyValueMessage(const std::string& property, const std::string& value, const char* reason);

class TQelMenuDesign {
 public:
  TQelMenuDesign();

  // ---- set-up (the standard menu first: the command list comes from it)
  void SetStandardMenu(TQelStandardItem root);
  void SetStandardToolBar(std::vector<TQelStandardButton> buttons);
  void AddUserCommand(const std::string& command) { commands_.AddUserCommand(command); }
  const TQelCommandList& Commands() const { return commands_; }
  const TQelStandardItem& StandardMenu() const { return standardMenu_; }

  bool MenuIsStandard = true;
  bool ToolbarIsStandard = true;
  bool ShortcutsIsStandard = true;
  // Each page from its definition, or from the standard set while the page
  // is standard or has no definition.
  void LoadPages(const TMenuFilter* menu, const TToolbarFilter* toolbar, const TAccelFilter* accels);

  // ---- menu page
  TQelMenuNode& Root() { return *root_; }
  void LoadStandardMenu();
  void LoadMenu(const TMenuFilter& filter);
  // Writes the tree; each left-out node adds its warning.
  void SaveMenu(TMenuFilter& filter, std::vector<std::string>& warnings) const;
  // The new node, null when refused; the menu is non-standard either way.
  TQelMenuNode* AppendNode(TQelMenuNode* selected);
  TQelMenuNode* InsertNode(TQelMenuNode* selected);
  TQelMenuNode* SubordinateNode(TQelMenuNode* selected);
  // The node to select next (next sibling, else previous, else parent);
  // null when nothing was removed (the root).
  TQelMenuNode* RemoveNode(TQelMenuNode* selected);
  // Empty when the value is taken (and set), else the refusal's message.
  std::string SetNodeValue(TQelMenuNode& node, const std::string& property, const std::string& value);

  // ---- tool-bar page
  std::vector<TQelButtonEntry> Buttons;
  void LoadStandardToolbar();
  void LoadToolbar(const TToolbarFilter& filter);
  void SaveToolbar(TToolbarFilter& filter, std::vector<std::string>& warnings) const;
  std::string SetButtonValue(TQelButtonEntry& entry, const std::string& property, const std::string& value);
  void SetButtonSeparator(TQelButtonEntry& entry, bool separator);
  // The line of the list: "Separator", else the command.
  static std::string ButtonLine(const TQelButtonEntry& entry);

  // ---- shortcut page
  std::vector<TQelAccelEntry> Accels;
  void LoadShortcuts(const TAccelFilter& filter);
  void LoadStandardShortcuts();
  void SaveShortcuts(TAccelFilter& filter, std::vector<std::string>& warnings) const;
  std::string SetAccelValue(TQelAccelEntry& entry, const std::string& property, const std::string& value);
  // The later entry of the first pair with the same shortcut, -1 when none.
  int FindDuplicateShortcut() const;
  std::string DuplicateShortcutMessage(int index) const;

  // After removing line `removed` of a list that had `count` lines: the
  // line to select, -1 for none.
  static int LineAfterRemoval(int removed, int count);

 private:
  void LoadMenuItems(const TMenuFilter& filter, TQelMenuNode& parent);
  void SaveMenuNodes(const TQelMenuNode& parent, TMenuFilter& filter, std::vector<std::string>& warnings) const;
  TQelMenuNode* NewChild(TQelMenuNode& parent, size_t at);
  // A definition entry's command: the text for -2, else the id's path; an
  // id the command list lacks goes to keptId (the inverse of StoredId).
  std::string LoadedCommand(int16_t id, const std::string& text, int16_t& keptId) const;
  const TQelStandardButton* StandardButtonOfTag(int32_t tag) const;
  // A command's id in the definitions: -2 for a user command or empty, the
  // path's id, else the kept id of an entry never set, else 0 (unknown).
  int16_t StoredId(const std::string& command, int16_t keptId, bool& known) const;

  TQelStandardItem standardMenu_;
  std::vector<TQelStandardButton> standardButtons_;
  TQelCommandList commands_;
  std::unique_ptr<TQelMenuNode> root_;
};
