// The control classes' member tables; see QelControlScriptClasses.h.
#include "app/shell/model/QelControlScriptClasses.h"

#include "app/shell/model/QelDataWindowCommands.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// One entry of the shared member list; classes refer to it by number instead of repeating name and
// type.
struct ControlProperty {
  int16_t number;
  const char* name;
  const char* type;
};

// Members 1 to 16; 14 is the one function among them.
const ControlProperty kProperties[] = {
    {1, "Color", "Integer"},    {2, "Visible", "Integer"},  {3, "Left", "Integer"},     {4, "Top", "Integer"},
    {5, "Width", "Integer"},    {6, "Height", "Integer"},   {7, "Hint", "String"},      {8, "Text", "String"},
    {9, "Enabled", "Integer"},  {10, "Interval", "Integer"}, {11, "Checked", "Integer"}, {12, "Formula", "String"},
    {13, "OnClick", "String"},  {14, "ViewPage", "Integer"}, {15, "ItemIndex", "Integer"}, {16, "FileName", "String"},
};

// Indexes the list by number - 1 without a range check, so the entries must stay in ascending
// order without gaps and callers may pass only 1 to 16. ViewPage needs a full row because a
// property record has no room for its parameter and German name.
TVlnMemberDescriptorBytes MemberRecord(int16_t number) {
  const ControlProperty& p = kProperties[number - 1];
  if (number == 14) return QelMemberRecord(TQelMemberRow{14, "ViewPage", "SeiteAnzeigen", "PageNo: Integer", 1, "Integer", ""});
  return QelPropertyRecord(p.number, p.name, p.type);
}

// Holds only what a class adds to the common seven members; controller marks a class that also
// takes the data controller's commands.
struct ControlClass {
  const char* name;
  std::vector<int16_t> own;
  bool controller = false;
};

const std::vector<ControlClass>& Classes() {
  static const std::vector<ControlClass> classes = {
      {"Control", {}},         {"Label", {8}},      {"CalcLabel", {12}},     {"Reference", {8, 13}},
      {"Edit", {8}},           {"DateTimePicker", {8}}, {"DataGrid", {}, true}, {"CheckBox", {8, 11}},
      {"ComboBox", {8}},       {"Frame", {8}},      {"TabSheet", {8}},       {"PageControl", {14}},
      {"Button", {8}},         {"Memo", {8}},       {"RadioGroup", {8, 15}}, {"LookupTable", {8}},
      {"MultiLinkEdit", {8}},  {"Timer", {9, 10}},  {"Image", {16}},         {"Line", {}},
  };
  return classes;
}

}  // namespace

const std::vector<std::string>& QelControlScriptClassNames() {
  // Derived from Classes() once, so the names keep that list's order and cannot drift from it.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const ControlClass& c : Classes()) n.emplace_back(c.name);
    return n;
  }();
  return names;
}

// The order is fixed: common members, own members, controller commands. CheckBox gets 1 to 7, then
// 8 and 11, nine in all; DataGrid gets 7 + 21 = 28.
TQelMemberTable QelControlScriptClassMembers(const std::string& className) {
  TQelMemberTable table;
  for (int16_t n = 1; n <= 7; ++n) table.push_back(MemberRecord(n));
  for (const ControlClass& c : Classes()) {
    if (className != c.name) continue;
    for (int16_t n : c.own) table.push_back(MemberRecord(n));
    if (c.controller) {
      const TQelMemberTable commands = QelControllerMembers();
      table.insert(table.end(), commands.begin(), commands.end());
    }
  }
  return table;
}

// The order of Classes() decides the order of registration, which puts "Control" first.
void RegisterControlScriptClasses(TVlnEasyScripting& scripting) {
  for (const std::string& name : QelControlScriptClassNames())
    QelRegisterMemberClass(scripting, name, "", QelControlScriptClassMembers(name));
}

void UnregisterControlScriptClasses(TVlnEasyScripting& scripting) {
  scripting.UnregisterClass("Control");
  for (const std::string& name : QelControlScriptClassNames()) scripting.UnregisterClass(name);
}
