// A form's menu, tool-bar and shortcut definitions through the menu
// designer's rules, for the form-file fuzz target and its replay: opened
// and saved (what the designer changes on a first save, it changes), then
// opened and saved again, which must give the same definitions, and what
// is saved must read back.
#pragma once

#include <string>
#include <vector>

#include "app/designers/model/menu/QelMenuBitmap.h"
#include "app/designers/model/menu/QelMenuDesign.h"
#include "app/forms/model/QelMask.h"
#include "foundation/hvMemoryStream.h"

namespace menu_design_fuzz {

struct Definitions {
  TMenuFilter Menu;
  TToolbarFilter Tools;
  TAccelFilter Accels;
};

inline TQelStandardItem StandardItem(const char* caption, int32_t tag, int32_t action, uint16_t key = 0) {
  TQelStandardItem item;
  item.Caption = caption;
  item.Tag = tag;
  item.Action = action;
  item.Key = key;
  return item;
}

// A small standard menu with the ids the fixtures use.
inline TQelStandardItem StandardMenu() {
  TQelStandardItem root = StandardItem("", -1, -1);
  TQelStandardItem file = StandardItem("&Datei", -1, -1);
  file.Children = {StandardItem("&Drucken...", 1003, 1, 'P'), StandardItem("-", 0, -1),
                   StandardItem("&Schliessen", 1005, 2)};
  TQelStandardItem edit = StandardItem("&Bearbeiten", -1, -1);
  edit.Children = {StandardItem("&Neu", 10510, 3, 'N'), StandardItem("&Weiter", 1001, 4, 34)};
  root.Children = {file, edit};
  return root;
}

inline void UserCommands(const TMenuFilter& menu, std::vector<std::string>& out) {
  for (const auto& item : menu.Items) {
    if (auto* added = dynamic_cast<const TAdditionalFilterItem*>(item.get())) out.push_back(added->Command);
    if (auto* sub = dynamic_cast<const TSubFilterItem*>(item.get())) UserCommands(*sub->SubMenu, out);
  }
}

inline void Pass(const TMenuFilter& menu, const TToolbarFilter& tools, const TAccelFilter& accels, Definitions& out) {
  TQelMenuDesign design;
  design.SetStandardMenu(StandardMenu());
  std::vector<TQelStandardButton> bar(2);
  bar[0] = {false, 1003, 1, "", QelWriteBmp24(2, 1, {kQelTransparentColor, 0x2080C0})};
  bar[1].Separator = true;
  design.SetStandardToolBar(bar);
  std::vector<std::string> user;
  UserCommands(menu, user);
  for (const TToolDef& tool : tools.Tools)
    if (tool.Command == -2) user.push_back(tool.Text);
  for (const TAccelDef& accel : accels.Accels)
    if (accel.Command == -2) user.push_back(accel.Text);
  for (const std::string& command : user) design.AddUserCommand(command);
  design.MenuIsStandard = menu.Absent;
  design.ToolbarIsStandard = tools.Absent;
  design.ShortcutsIsStandard = accels.Absent;
  design.LoadPages(&menu, &tools, &accels);
  std::vector<std::string> warnings;
  design.SaveMenu(out.Menu, warnings);
  design.SaveToolbar(out.Tools, warnings);
  design.SaveShortcuts(out.Accels, warnings);
}

inline std::string Bytes(const Definitions& d) {
  ThvMemoryStream s;
  d.Menu.SaveToStream(s);
  d.Tools.SaveToStream(s);
  d.Accels.SaveToStream(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// False when a second save differs from the first or the reader refuses
// what was saved.
inline bool SavedTwiceAlike(const TQelMask& mask) {
  Definitions first, second;
  Pass(mask.MenuFilter, mask.ToolbarFilter, mask.AccelFilter, first);
  Pass(first.Menu, first.Tools, first.Accels, second);
  const std::string bytes = Bytes(first);
  if (Bytes(second) != bytes) return false;
  try {
    ThvMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0);
    Definitions read;
    read.Menu.LoadFromStream(s, 59);
    read.Tools.LoadFromStream(s, 59);
    read.Accels.LoadFromStream(s, 59);
    return s.GetPosition() == s.GetSize() && Bytes(read) == bytes;
  } catch (...) {
    return false;
  }
}

// The fuzz target's check: bytes that load as a form pass SavedTwiceAlike.
inline bool FormDefinitions(const std::string& input) {
  TQelMask mask;
  try {
    TQelFormFile::FromBytes(input, "", mask);
  } catch (...) {
    return true;  // the form file's own target judges refusals
  }
  return SavedTwiceAlike(mask);
}

}  // namespace menu_design_fuzz
