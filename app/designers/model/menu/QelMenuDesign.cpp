/*
 * Holds a form's menu, tool bar and shortcuts as three editable pages and translates each between
 * its stored definition and entries that name commands as text. The standard menu is walked first
 * into a command list of paths, with user commands behind them, and loading, checking and saving
 * all look commands up in that list, so it has to be filled before a page is loaded. While a page
 * counts as standard it is loaded from the window's own menu or bar and saved only as an absent
 * definition; an accepted edit ends that state. Setters return an empty string on success or a
 * message, and saving leaves out entries with unknown commands and adds a warning for each.
 * Command ids and texts pass through one pair of conversions, which carry an unlisted id along in
 * the entry's KeptId.
 */
#include "app/designers/model/menu/QelMenuDesign.h"

#include <algorithm>

#include "app/forms/model/QelMaskElement.h"
#include "app/shell/model/QelPublishedProperties.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace {

// Converted once and kept, because captions are held in the form's code page while the literal
// here is UTF-8.
const std::string& NewNodeCaption() {
  static const std::string caption = hvUtf8ToAnsi("Neuer Menüpunkt");
  return caption;
}

// The menu bar's own item, or the last item of a depth-first walk whose tag
// is the id: the caption a definition entry without one shows.
const TQelStandardItem* LastItemWithTag(const TQelStandardItem& item, int32_t tag) {
  // A later match overwrites an earlier one, and a child's match overwrites its parent's, so the
  // last item in depth-first order wins. PathById does the opposite and takes the first line with
  // the id.
  const TQelStandardItem* found = item.Tag == tag ? &item : nullptr;
  for (const TQelStandardItem& child : item.Children)
    if (const TQelStandardItem* inner = LastItemWithTag(child, tag)) found = inner;
  return found;
}

// Texts are UTF-8 and are converted by QelKeyText on the way out; comparing one directly with a
// form text would fail for the umlauts.
struct TKeyName {
  uint16_t key;
  const char* text;  // UTF-8
};

// The names of the keys a shortcut may use besides letters, digits and
// function keys; the German keyboard's own keys by their characters.
constexpr TKeyName kKeyNames[] = {
    {8, "BkSp"},   {9, "Tab"},    {13, "Enter"},  {27, "Esc"},    {32, "Space"},  {33, "PgUp"},  {34, "PgDn"},
    {35, "End"},   {36, "Home"},  {37, "Left"},   {38, "Up"},     {39, "Right"},  {40, "Down"},  {45, "Ins"},
    {46, "Del"},   {106, "Num *"}, {107, "Num +"}, {109, "Num -"}, {110, "Num ,"}, {111, "Num /"}, {186, "Ü"},
    {187, "+"},    {188, ","},    {189, "-"},     {190, "."},     {191, "#"},     {192, "Ö"},    {219, "ß"},
    {220, "^"},    {221, "´"},    {222, "Ä"},     {226, "<"},
};

// The table's order is the order in which QelShortcutText writes the prefixes: Shift and Alt with
// F5 give "Shift+Alt+F5". Parsing accepts the prefixes in any order.
struct TModifier {
  uint8_t bit;
  const char* text;
};
constexpr TModifier kModifiers[] = {{ssShift, "Shift+"}, {ssCtrl, "Ctrl+"}, {ssAlt, "Alt+"}};

// A standard item's or button's command: its user action's text, else the
// line whose item has its action; a window command the list lacks keeps
// its id (StoredId gives it back).
std::string StandardCommand(const TQelCommandList& commands, int32_t tag, int32_t action,
                            const std::string& userCommand, int16_t& keptId) {
  // Tag -2 marks a user action, whose own text is the command; for other tags the action number is
  // looked up, because the path is what the pages show. Only a positive tag is kept when nothing
  // is found, so the placeholder tag -10 leaves the entry plainly empty.
  std::string command = tag == -2 ? userCommand : commands.CommandOfAction(action);
  if (command.empty() && tag > 0) keptId = static_cast<int16_t>(tag);
  return command;
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  // The length test comes first so that a text shorter than the prefix is refused and never
  // compared in part.
  return text.size() >= prefix.size() && TQelCommandList::SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// ---- command list

std::string TQelCommandList::WithoutAmpersands(const std::string& caption) {
  std::string out;
  // Every "&" goes, doubled ones too: "&Datei" and "Da&tei" both become "Datei", so a moved
  // accelerator mark does not change a command's path.
  for (char c : caption)
    if (c != '&') out.push_back(c);
  return out;
}

// The engine's case table: a command matches the same texts here as in
// the engine's own comparisons of the form's texts.
bool TQelCommandList::SameIgnoringCase(const std::string& a, const std::string& b) {
  // The texts use a single-byte code page, so texts of different length cannot match and the rest
  // can be compared byte by byte. The casts to unsigned char keep umlauts, which lie above 127,
  // from turning negative where char is signed.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (VlnUpCaseChar(static_cast<unsigned char>(a[i])) != VlnUpCaseChar(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

void TQelCommandList::SetStandardMenu(const TQelStandardItem* root) {
  // The user commands stay, behind the menu's lines.
  std::vector<TLine> user;
  // User lines are recognised by their null Item and copied out before the list is cleared; the
  // old menu's lines, whose pointers may refer to a replaced tree, are dropped.
  for (const TLine& line : lines_)
    if (line.Item == nullptr) user.push_back(line);
  lines_.clear();
  if (root != nullptr)
    for (const TQelStandardItem& child : root->Children) Walk(child, "", true);
  lines_.insert(lines_.end(), user.begin(), user.end());
}

void TQelCommandList::Walk(const TQelStandardItem& item, const std::string& path, bool top) {
  // The path grows from the top down: a top item "&Bearbeiten" gives "Bearbeiten", and its child
  // "&Neu" gives "Bearbeiten/Neu". The root's own caption never enters a path, since the walk
  // starts at its children.
  const std::string own = top ? WithoutAmpersands(item.Caption) : path + "/" + WithoutAmpersands(item.Caption);
  // An item the tagging found without command id (-10) is none the
  // definitions can name, even when it has an action.
  if (item.Tag != 0 && item.Tag != -10 && item.Action >= 0) lines_.push_back({own, &item});
  // Children are walked even when the item itself got no line, as a plain submenu usually has no
  // action but its entries do.
  for (const TQelStandardItem& child : item.Children) Walk(child, own, false);
}

void TQelCommandList::AddUserCommand(const std::string& command) { lines_.push_back({command, nullptr}); }

std::vector<std::string> TQelCommandList::UserCommands() const {
  std::vector<std::string> user;
  for (const TLine& line : lines_)
    if (line.Item == nullptr) user.push_back(line.Text);
  return user;
}

std::vector<std::string> TQelCommandList::Texts() const {
  std::vector<std::string> texts;
  for (const TLine& line : lines_) texts.push_back(line.Text);
  return texts;
}

int TQelCommandList::IndexOf(const std::string& text) const {
  // The first match wins. Standard lines stand before user commands, so a text found in both gives
  // the standard item's line here.
  for (size_t i = 0; i < lines_.size(); ++i)
    if (SameIgnoringCase(lines_[i].Text, text)) return static_cast<int>(i);
  return -1;
}

std::string TQelCommandList::PathById(int32_t id) const {
  for (const TLine& line : lines_)
    if (line.Item != nullptr && line.Item->Tag == id) return line.Text;
  return {};
}

const TQelStandardItem* TQelCommandList::FindItem(const std::string& text) const {
  // Null has two meanings: the text is not in the list, or it is a user command, which has no
  // item. StoredId tests for user commands first and so can read null as unknown.
  const int at = IndexOf(text);
  return at < 0 ? nullptr : lines_[static_cast<size_t>(at)].Item;
}

std::string TQelCommandList::CommandOfAction(int32_t action) const {
  // Negative means "no action", and many items may share that value, so it must not be matched as
  // if it named one.
  if (action < 0) return {};
  for (const TLine& line : lines_)
    if (line.Item != nullptr && line.Item->Action == action) return line.Text;
  return {};
}

bool TQelCommandList::IsUserCommand(const std::string& text) const {
  for (const TLine& line : lines_)
    if (line.Item == nullptr && SameIgnoringCase(line.Text, text)) return true;
  return false;
}

// ---- tree nodes

int TQelMenuNode::Index() const {
  // The root has no sibling list and answers 0. For other nodes -1 would mean that the parent does
  // not hold the node; callers cast the result to size_t and rely on this not happening.
  if (Parent == nullptr) return 0;
  for (size_t i = 0; i < Parent->Children.size(); ++i)
    if (Parent->Children[i].get() == this) return static_cast<int>(i);
  return -1;
}

int TQelMenuNode::Nesting() const {
  // Starting at -1 leaves the root itself out of the count: an entry of the menu bar has one
  // ancestor and gives 0, an entry in its submenu has two and gives 1. The root alone gives -1.
  int n = -1;
  for (const TQelMenuNode* up = Parent; up != nullptr; up = up->Parent) ++n;
  return n;
}

// ---- key texts

const std::vector<std::string>& QelShortcutKeyTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    for (char c = '0'; c <= '9'; ++c) t.emplace_back(1, c);
    for (char c = 'A'; c <= 'Z'; ++c) t.emplace_back(1, c);
    for (int f = 1; f <= 12; ++f) t.push_back("F" + std::to_string(f));
    // The names are taken from QelKeyText instead of being written out, so each text offered here
    // is one that QelParseShortcutText recognises.
    for (uint16_t key : {222, 192, 186, 27, 36, 35, 33, 34}) t.push_back(QelKeyText(key));
    return t;
  }();
  return texts;
}

std::string QelKeyText(uint16_t key) {
  // Digits and capital letters have virtual key codes equal to their characters. Lower-case
  // character codes are other keys: 97 is not "a" but falls in the keypad range below and gives
  // "Num 1".
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  // Key 112 is F1, so 116 gives "F5" (116 - 111) and 135 gives "F24".
  if (key >= 112 && key <= 135) return "F" + std::to_string(key - 111);
  if (key >= 96 && key <= 105) return "Num " + std::to_string(key - 96);
  for (const TKeyName& name : kKeyNames)
    if (name.key == key) return hvUtf8ToAnsi(name.text);
  return {};
}

std::string QelShortcutText(uint16_t key, uint8_t shiftState) {
  const std::string name = QelKeyText(key);
  // Without a named key the result is empty even when modifiers are set, so a text such as "Ctrl+"
  // is never produced.
  if (name.empty()) return {};
  std::string text;
  for (const TModifier& modifier : kModifiers)
    if (shiftState & modifier.bit) text += modifier.text;
  return text + name;
}

std::optional<std::pair<uint16_t, uint8_t>> QelParseShortcutText(const std::string& text) {
  std::string rest = text;
  uint8_t shift = 0;
  // Passes repeat until one strips nothing, which allows any order. With "ctrl+shift+f5" the first
  // pass removes "ctrl+", the second "shift+", the third finds nothing, and "f5" is left to be
  // matched as key 116.
  for (bool more = true; more && !rest.empty();) {
    more = false;
    for (const TModifier& modifier : kModifiers) {
      const std::string prefix = modifier.text;
      // "+" alone is a key, not a modifier's end.
      if (rest.size() > prefix.size() && StartsWithIgnoringCase(rest, prefix)) {
        shift |= modifier.bit;
        rest.erase(0, prefix.size());
        more = true;
      }
    }
  }
  if (rest.empty()) return std::nullopt;
  // Searching through QelKeyText keeps parsing and printing in step: a name added there is
  // understood here at once. Key 0 is left out because it stands for no key.
  for (uint32_t key = 1; key < 256; ++key) {
    const std::string name = QelKeyText(static_cast<uint16_t>(key));
    if (!name.empty() && TQelCommandList::SameIgnoringCase(name, rest))
      return std::make_pair(static_cast<uint16_t>(key), shift);
  }
  return std::nullopt;
}

std::string QelPropertyValueMessage(const std::string& property, const std::string& value, const char* reason) {
  // Only the value comes in the form's code page and needs converting; the property name and the
  // reason are already UTF-8 and would be garbled by a second conversion.
  return "Unzulässiger Eigenschaftswert <" + property + "> = [" + hvAnsiToUtf8(value) + "]\r\n" + reason;
}

// ---- the design

TQelMenuDesign::TQelMenuDesign() : root_(std::make_unique<TQelMenuNode>()) {
  // The root exists from construction on and is never replaced; loading only exchanges its
  // children, so Root() stays valid throughout.
  root_->Caption = hvUtf8ToAnsi("Hauptmenü");
}

void TQelMenuDesign::SetStandardMenu(TQelStandardItem root) {
  // The tree is moved into the member before it is walked, because the command list keeps pointers
  // to its items. Walking the parameter would leave them pointing into an object that ends with
  // this call.
  standardMenu_ = std::move(root);
  commands_.SetStandardMenu(&standardMenu_);
}

void TQelMenuDesign::SetStandardToolBar(std::vector<TQelStandardButton> buttons) {
  standardButtons_ = std::move(buttons);
}

void TQelMenuDesign::LoadPages(const TMenuFilter* menu, const TToolbarFilter* toolbar, const TAccelFilter* accels) {
  // The flag outranks the definition: a page marked standard ignores a definition that is passed
  // in. The flags must therefore be set before this call, which does not change them.
  if (MenuIsStandard || menu == nullptr)
    LoadStandardMenu();
  else
    LoadMenu(*menu);
  if (ToolbarIsStandard || toolbar == nullptr)
    LoadStandardToolbar();
  else
    LoadToolbar(*toolbar);
  if (ShortcutsIsStandard || accels == nullptr)
    LoadStandardShortcuts();
  else
    LoadShortcuts(*accels);
}

int TQelMenuDesign::LineAfterRemoval(int removed, int count) {
  if (removed > 0) return removed - 1;
  return count > 1 ? 0 : -1;
}

int16_t TQelMenuDesign::StoredId(const std::string& command, int16_t keptId, bool& known) const {
  known = true;
  // The order of these tests matters. The kept id must be tried before the empty command is turned
  // into -2, or an entry loaded with an unlisted id would be saved as one that runs nothing. User
  // commands come before menu paths, so a text that is both is stored as -2.
  if (command.empty() && keptId > 0) return keptId;
  if (command.empty() || commands_.IsUserCommand(command)) return -2;
  if (const TQelStandardItem* item = commands_.FindItem(command)) return static_cast<int16_t>(item->Tag);
  known = false;
  return 0;
}

std::string TQelMenuDesign::LoadedCommand(int16_t id, const std::string& text, int16_t& keptId) const {
  if (id == -2) return text;
  std::string command = commands_.PathById(id);
  // The id is kept only when no path was found, and the command stays empty; that pair is what
  // StoredId looks for when it gives the id back.
  if (command.empty() && id > 0) keptId = id;
  return command;
}

const TQelStandardButton* TQelMenuDesign::StandardButtonOfTag(int32_t tag) const {
  // Separators are passed over because they carry a Tag field too, whose default could otherwise
  // match.
  for (const TQelStandardButton& button : standardButtons_)
    if (!button.Separator && button.Tag == tag) return &button;
  return nullptr;
}

// ---- menu page

void TQelMenuDesign::LoadStandardMenu() {
  // Destroys the old nodes with their subtrees; a node pointer obtained before a load must not be
  // used after it.
  root_->Children.clear();
  struct Walker {
    const TQelCommandList& commands;
    void Add(const TQelStandardItem& item, TQelMenuNode& parent, int nesting) {
      auto node = std::make_unique<TQelMenuNode>();
      node->Parent = &parent;
      node->Caption = item.Caption;
      if (item.Tag != 0)
        node->Command = StandardCommand(commands, item.Tag, item.Action, item.UserCommand, node->KeptId);
      // The reference is taken before the move and stays valid, since moving the unique_ptr hands
      // over ownership without moving the node. The children need it as their Parent.
      TQelMenuNode& own = *node;
      parent.Children.push_back(std::move(node));
      // An item at the limit still becomes a node, but its children are not taken over, in line
      // with the limit SubordinateNode sets.
      if (nesting >= kQelMaxNesting) return;
      for (const TQelStandardItem& child : item.Children) Add(child, own, nesting + 1);
    }
  } walker{commands_};
  for (const TQelStandardItem& item : standardMenu_.Children) walker.Add(item, *root_, 0);
}

void TQelMenuDesign::LoadMenu(const TMenuFilter& filter) {
  root_->Children.clear();
  LoadMenuItems(filter, *root_);
}

void TQelMenuDesign::LoadMenuItems(const TMenuFilter& filter, TQelMenuNode& parent) {
  if (!parent.IsRoot() && parent.Nesting() >= kQelMaxNesting) return;
  for (const auto& entry : filter.Items) {
    auto node = std::make_unique<TQelMenuNode>();
    node->Parent = &parent;
    // A stored name wins; an entry without one shows the caption of the standard item with its id,
    // and the new-node caption is the last resort.
    if (!entry->Name.empty()) {
      node->Caption = entry->Name;
    } else if (const TQelStandardItem* item = LastItemWithTag(standardMenu_, entry->Kind)) {
      node->Caption = item->Caption;
    } else {
      node->Caption = NewNodeCaption();
    }
    const auto* added = dynamic_cast<const TAdditionalFilterItem*>(entry.get());
    // An additional item carries its command text itself. For other entries the id is resolved,
    // and the text argument is empty because only id -2 would use it.
    node->Command = added != nullptr ? added->Command : LoadedCommand(entry->Kind, {}, node->KeptId);
    TQelMenuNode& own = *node;
    parent.Children.push_back(std::move(node));
    if (auto* sub = dynamic_cast<const TSubFilterItem*>(entry.get())) LoadMenuItems(*sub->SubMenu, own);
  }
}

void TQelMenuDesign::SaveMenu(TMenuFilter& filter, std::vector<std::string>& warnings) const {
  filter.Clear();
  filter.Absent = MenuIsStandard;
  if (!MenuIsStandard) SaveMenuNodes(*root_, filter, warnings);
}

void TQelMenuDesign::SaveMenuNodes(const TQelMenuNode& parent, TMenuFilter& filter,
                                   std::vector<std::string>& warnings) const {
  for (const auto& node : parent.Children) {
    // Children are tested first: a node that has them is written as a submenu whatever its command
    // or caption says, and its own command is not stored.
    if (node->IsSubmenu()) {
      auto sub = std::make_unique<TSubFilterItem>();
      sub->Name = node->Caption;
      SaveMenuNodes(*node, *sub->SubMenu, warnings);
      filter.Items.push_back(std::move(sub));
      continue;
    }
    if (node->IsSeparator()) {
      auto separator = std::make_unique<TFilterItem>(0);
      separator->Name = "-";
      filter.Items.push_back(std::move(separator));
      continue;
    }
    // An unknown command costs only this node; the loop goes on, so one save collects the warnings
    // for all of them.
    bool known = false;
    const int16_t id = StoredId(node->Command, node->KeptId, known);
    if (!known) {
      warnings.push_back("Unbekannter Befehl [" + hvAnsiToUtf8(node->Command) + "] für Menüpunkt [" +
                         hvAnsiToUtf8(node->Caption) + "] - Menüpunkt wird nicht erzeugt");
      continue;
    }
    if (id == -2) {
      auto added = std::make_unique<TAdditionalFilterItem>();
      added->Name = node->Caption;
      added->Command = node->Command;
      filter.Items.push_back(std::move(added));
    } else {
      auto item = std::make_unique<TFilterItem>(id);
      item->Name = node->Caption;
      filter.Items.push_back(std::move(item));
    }
  }
}

TQelMenuNode* TQelMenuDesign::NewChild(TQelMenuNode& parent, size_t at) {
  auto node = std::make_unique<TQelMenuNode>();
  node->Parent = &parent;
  node->Caption = NewNodeCaption();
  // The raw pointer is taken before the move, after which node is null. The position must lie
  // between 0 and the number of children; the callers derive it from an existing index or from the
  // size.
  TQelMenuNode* own = node.get();
  parent.Children.insert(parent.Children.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
  // A node with children is a submenu, which runs nothing.
  parent.Command.clear();
  parent.KeptId = 0;
  MenuIsStandard = false;
  return own;
}

TQelMenuNode* TQelMenuDesign::AppendNode(TQelMenuNode* selected) {
  if (selected == nullptr) return nullptr;
  MenuIsStandard = false;
  if (selected->IsRoot()) return nullptr;
  // One past the selected node's index: with index 1 selected the new node gets index 2.
  // InsertNode uses the index itself and so pushes the selected node down.
  return NewChild(*selected->Parent, static_cast<size_t>(selected->Index()) + 1);
}

TQelMenuNode* TQelMenuDesign::InsertNode(TQelMenuNode* selected) {
  if (selected == nullptr) return nullptr;
  MenuIsStandard = false;
  if (selected->IsRoot()) return nullptr;
  return NewChild(*selected->Parent, static_cast<size_t>(selected->Index()));
}

TQelMenuNode* TQelMenuDesign::SubordinateNode(TQelMenuNode* selected) {
  if (selected == nullptr) return nullptr;
  MenuIsStandard = false;
  // The form file holds no submenu nested deeper than this.
  if (!selected->IsRoot() && selected->Nesting() >= kQelMaxNesting) return nullptr;
  return NewChild(*selected, selected->Children.size());
}

TQelMenuNode* TQelMenuDesign::RemoveNode(TQelMenuNode* selected) {
  if (selected == nullptr) return nullptr;
  MenuIsStandard = false;
  if (selected->IsRoot()) return nullptr;
  // Parent and index are read first because the erase destroys the selected node and everything
  // below it; the caller's pointer is dead afterwards and must be replaced by the result.
  TQelMenuNode* parent = selected->Parent;
  const size_t at = static_cast<size_t>(selected->Index());
  parent->Children.erase(parent->Children.begin() + static_cast<std::ptrdiff_t>(at));
  // After the erase the next sibling has moved into the same index. Of A, B, C, removing B gives C
  // at index 1; removing C leaves index 2 past the end, so B at index 1 is returned.
  if (at < parent->Children.size()) return parent->Children[at].get();
  if (at > 0) return parent->Children[at - 1].get();
  return parent;
}

std::string TQelMenuDesign::SetNodeValue(TQelMenuNode& node, const std::string& property, const std::string& value) {
  const auto refuse = [&](const char* reason) { return QelPropertyValueMessage(property, value, reason); };
  const auto siblingHas = [&](const std::string& caption) {
    if (node.Parent == nullptr) return false;
    // Captions are compared without "&", so "&Datei" clashes with "Datei" in the same menu. Letter
    // case does count here, unlike in command look-ups.
    const std::string plain = TQelCommandList::WithoutAmpersands(caption);
    for (const auto& sibling : node.Parent->Children)
      if (sibling.get() != &node && TQelCommandList::WithoutAmpersands(sibling->Caption) == plain) return true;
    return false;
  };
  if (property == "Caption") {
    if (node.IsSubmenu()) {
      if (value.empty()) return refuse("Haupt- und Untermenüpunkte müssen einen gültigen Bezeichner besitzen");
      if (siblingHas(value)) return refuse("Bezeichner existiert bereits");
    } else if (!node.IsSeparator()) {
      // The caption "-" turns the node into a separator, so its command and kept id go with it. It
      // skips the sibling test, as a menu may hold several separators.
      if (value == "-") {
        node.Command.clear();
        node.KeptId = 0;
      } else if (value.empty()) {
        return refuse("Menüpunkte müssen einen gültigen Bezeichner besitzen");
      } else if (siblingHas(value)) {
        return refuse("Bezeichner existiert bereits");
      }
    }
    node.Caption = value;
  } else if (property == "Command") {
    std::string command = value;
    if (!value.empty()) {
      if (node.IsSubmenu()) return refuse("Haupt- und Untermenüs können keine Aktionen auslösen");
      if (node.IsSeparator()) return refuse("Trennlinien im Menü können keine Aktionen auslösen");
      const int at = commands_.IndexOf(value);
      if (at < 0) return refuse("Unbekannter Befehl");
      // The list's own spelling is stored, not the typed one, which may differ in letter case.
      command = commands_.Lines()[static_cast<size_t>(at)].Text;
    }
    node.Command = command;
    // The kept id is dropped even when the command is set to empty. The entry is then saved with
    // -2, not with the id it was loaded with.
    node.KeptId = 0;
  } else {
    return refuse("Unbekannte Eigenschaft");
  }
  // Reached only when the value was taken: every refusal returns earlier and leaves both the node
  // and the standard flag as they were.
  MenuIsStandard = false;
  return {};
}

// ---- tool-bar page

std::string TQelMenuDesign::ButtonLine(const TQelButtonEntry& entry) {
  return entry.Separator ? std::string("Separator") : entry.Command;
}

void TQelMenuDesign::LoadStandardToolbar() {
  Buttons.clear();
  for (const TQelStandardButton& button : standardButtons_) {
    TQelButtonEntry entry;
    entry.Separator = button.Separator;
    if (!button.Separator) {
      entry.Command = StandardCommand(commands_, button.Tag, button.Action, button.UserCommand, entry.KeptId);
      entry.Picture = button.Picture;
    }
    Buttons.push_back(std::move(entry));
  }
}

void TQelMenuDesign::LoadToolbar(const TToolbarFilter& filter) {
  Buttons.clear();
  for (const TToolDef& tool : filter.Tools) {
    TQelButtonEntry entry;
    // Command 0 marks a separator in the definition, which is why StoredId's 0 for an unknown
    // command must never be written: it would come back as a separator.
    if (tool.Command == 0) {
      entry.Separator = true;
    } else {
      entry.Command = LoadedCommand(tool.Command, tool.Text, entry.KeptId);
      // A picture stored with the tool wins over the standard button's. A borrowed picture becomes
      // part of the entry, so SaveToolbar writes it into the definition.
      if (!tool.Glyph.empty()) {
        entry.Picture = tool.Glyph;
      } else if (const TQelStandardButton* button = StandardButtonOfTag(tool.Command)) {
        entry.Picture = button->Picture;
      }
    }
    Buttons.push_back(std::move(entry));
  }
}

void TQelMenuDesign::SaveToolbar(TToolbarFilter& filter, std::vector<std::string>& warnings) const {
  filter.Clear();
  filter.Absent = ToolbarIsStandard;
  if (ToolbarIsStandard) return;
  for (const TQelButtonEntry& entry : Buttons) {
    TToolDef tool;
    if (!entry.Separator) {
      bool known = false;
      tool.Command = StoredId(entry.Command, entry.KeptId, known);
      if (!known) {
        warnings.push_back("Unbekannter Befehl [" + hvAnsiToUtf8(entry.Command) +
                           "] für Schalter - Schalter wird nicht erzeugt");
        continue;
      }
      if (tool.Command == -2) tool.Text = entry.Command;
      tool.Glyph = entry.Picture;
    }
    filter.Tools.push_back(std::move(tool));
  }
}

void TQelMenuDesign::SetButtonSeparator(TQelButtonEntry& entry, bool separator) {
  entry.Separator = separator;
  if (separator) {
    // A separator keeps no command, picture or kept id, so switching the entry back to a button
    // starts with an empty one.
    entry.Command.clear();
    entry.Picture.clear();
    entry.KeptId = 0;
  }
  ToolbarIsStandard = false;
}

std::string TQelMenuDesign::SetButtonValue(TQelButtonEntry& entry, const std::string& property,
                                           const std::string& value) {
  if (property == "Command") {
    // An empty value gets no special treatment here, unlike in SetNodeValue: it is looked up like
    // any other text.
    const int at = commands_.IndexOf(value);
    if (at < 0) return QelPropertyValueMessage(property, value, "Unbekannter Befehl");
    entry.Command = commands_.Lines()[static_cast<size_t>(at)].Text;
    entry.KeptId = 0;
    ToolbarIsStandard = false;
    return {};
  }
  if (property == "Style") {
    if (value != "tbsButton" && value != "tbsSeparator")
      return QelPropertyValueMessage(property, value, "Unbekannter Stil");
    SetButtonSeparator(entry, value == "tbsSeparator");
    return {};
  }
  return QelPropertyValueMessage(property, value, "Unbekannte Eigenschaft");
}

// ---- shortcut page

void TQelMenuDesign::LoadStandardShortcuts() {
  Accels.clear();
  // An action that stands in the menu twice has one shortcut, listed once:
  // twice, it would be a duplicate that no OK gets past.
  std::vector<int32_t> listed;
  for (const TQelCommandList::TLine& line : commands_.Lines()) {
    // User commands have no item and so no standard shortcut; items with key 0 have none to list.
    if (line.Item == nullptr || line.Item->Key == 0) continue;
    // The action number decides, not the path, so the first line in menu order lends its text to
    // the entry.
    if (std::find(listed.begin(), listed.end(), line.Item->Action) != listed.end()) continue;
    listed.push_back(line.Item->Action);
    Accels.push_back({line.Text, line.Item->Key, line.Item->ShiftState, 0});
  }
}

void TQelMenuDesign::LoadShortcuts(const TAccelFilter& filter) {
  Accels.clear();
  for (const TAccelDef& def : filter.Accels) {
    TQelAccelEntry entry;
    entry.Command = LoadedCommand(def.Command, def.Text, entry.KeptId);
    entry.Key = def.Key;
    // The definition and the page encode modifiers differently; SaveShortcuts applies the opposite
    // conversion.
    entry.ShiftState = QelAccelFlagsToShiftState(def.ShiftFlags);
    Accels.push_back(std::move(entry));
  }
}

void TQelMenuDesign::SaveShortcuts(TAccelFilter& filter, std::vector<std::string>& warnings) const {
  filter.Clear();
  filter.Absent = ShortcutsIsStandard;
  if (ShortcutsIsStandard) return;
  for (const TQelAccelEntry& entry : Accels) {
    TAccelDef def;
    bool known = false;
    def.Command = StoredId(entry.Command, entry.KeptId, known);
    if (!known) {
      warnings.push_back("Unbekannter Befehl [" + hvAnsiToUtf8(entry.Command) + "] für Tastenkürzel [" +
                         hvAnsiToUtf8(QelKeyText(entry.Key)) + "] - Tastenkürzel wird nicht erzeugt");
      continue;
    }
    if (def.Command == -2) def.Text = entry.Command;
    def.Key = entry.Key;
    def.ShiftFlags = QelShiftStateToAccelFlags(entry.ShiftState);
    filter.Accels.push_back(std::move(def));
  }
}

std::string TQelMenuDesign::SetAccelValue(TQelAccelEntry& entry, const std::string& property,
                                          const std::string& value) {
  if (property == "Command") {
    const int at = commands_.IndexOf(value);
    if (at < 0) return QelPropertyValueMessage(property, value, "Unbekannter Befehl");
    entry.Command = commands_.Lines()[static_cast<size_t>(at)].Text;
    entry.KeptId = 0;
  } else if (property == "Key") {
    // A text that names no key leaves the entry as it was: it never
    // becomes "no key" unnoticed.
    const auto parsed = QelParseShortcutText(value);
    if (!parsed) return "'" + hvAnsiToUtf8(value) + "' ist kein gültiger Wert für Taste.";
    // Only the key is taken from the text. Modifiers in it are parsed but not stored; they are set
    // through AdditionalKeys.
    entry.Key = parsed->first;
  } else if (property == "AdditionalKeys") {
    uint32_t bits = 0;
    if (!QelParseSetText(value, {"akShift", "akAlt", "akCtrl"}, bits))
      return "'" + hvAnsiToUtf8(value) + "' ist kein gültiger Wert für Zusatztasten.";
    // The parsed bits are used as shift-state bits without translation, so the order of the names
    // above must follow the order of those bits.
    entry.ShiftState = static_cast<uint8_t>(bits & (ssShift | ssAlt | ssCtrl));
  } else {
    return QelPropertyValueMessage(property, value, "Unbekannte Eigenschaft");
  }
  ShortcutsIsStandard = false;
  return {};
}

namespace {

uint32_t ShortcutValue(const TQelAccelEntry& entry) {
  // Without a key the modifiers do not count, so entries without key all have the value 0 and
  // compare equal. Otherwise the modifiers sit above the 16 key bits: state 4 with key 0x74 gives
  // 0x40074.
  if (entry.Key == 0) return 0;
  return (static_cast<uint32_t>(entry.ShiftState) << 16) | entry.Key;
}

}  // namespace

int TQelMenuDesign::FindDuplicateShortcut() const {
  // Pairs are ordered by their first entry: for F5, F6, F6, F5 the match of entry 0 with entry 3
  // is found first and 3 is returned, not 2.
  for (size_t i = 0; i < Accels.size(); ++i)
    for (size_t j = i + 1; j < Accels.size(); ++j)
      if (ShortcutValue(Accels[i]) == ShortcutValue(Accels[j])) return static_cast<int>(j);
  return -1;
}

std::string TQelMenuDesign::DuplicateShortcutMessage(int index) const {
  // The index has to come from a successful FindDuplicateShortcut; -1 becomes a huge size_t and
  // at() throws std::out_of_range.
  const TQelAccelEntry& entry = Accels.at(static_cast<size_t>(index));
  return "Fehler in benutzerdefinierten Tastenkürzeln\r\nMehrfache Definition für Tastenkürzel [" +
         hvAnsiToUtf8(QelShortcutText(entry.Key, entry.ShiftState)) + "]";
}
