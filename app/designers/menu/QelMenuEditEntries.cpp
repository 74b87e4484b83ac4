/*
 * Answers the property grid's questions about a row by property name alone, so the node, button
 * and shortcut objects share one set of labels, editor kinds and value lists. Their getters and
 * setters convert between the ANSI text held in the entries and the QString the grid edits, and
 * write straight into the entry.
 */
#include "app/designers/menu/QelMenuEditEntries.h"

#include "app/ui/QelAnsiText.h"
#include "foundation/hvCodePage.h"

bool TQelMenuInspectable::EditPropertyInDialog(const std::string&, bool& doDefault) {
  // The dialog's own editor (the picture chooser) does the work.
  doDefault = true;
  return false;
}

bool TQelMenuInspectable::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  hasDialog = name == "Image";
  return true;
}

void TQelMenuInspectable::GetPropertyDisplayName(const std::string& name, std::string& displayName) {
  static const struct {
    const char* name;
    const char* shown;  // UTF-8
  } kNames[] = {{"Caption", "Beschriftung"}, {"Command", "Kommando"}, {"Image", "Bild"},
                {"Style", "Stil"},           {"Key", "Taste"},          {"AdditionalKeys", "Zusatztasten"},
                {"akCtrl", "Strg"},          {"akAlt", "Alt"},          {"akShift", "Umschalt"}};
  // A name outside the table leaves displayName as the caller passed it.
  for (const auto& n : kNames)
    if (name == n.name) displayName = hvUtf8ToAnsi(n.shown);
}

uint8_t TQelMenuInspectable::GetPropertyEditorKind(const std::string& name) {
  // These three are the names GetPropertyValues has a list for, so a new list property needs a
  // line in both.
  if (name == "Command" || name == "Style" || name == "Key") return 1;
  if (name == "Image") return 3;
  return 0;
}

std::vector<std::string> TQelMenuInspectable::GetPropertyValues(const std::string& name) {
  // Copied at each call, so a changed command list shows at the next one; the vector must outlive
  // this object.
  if (name == "Command") return Commands != nullptr ? *Commands : std::vector<std::string>{};
  // Spelled like the enumerators of TToolButtonStyle, the names Qt's meta-object knows.
  if (name == "Style") return {"tbsButton", "tbsSeparator"};
  if (name == "Key") return QelShortcutKeyTexts();
  return {};
}

QString TTreeNodeAsComponent::Caption() const { return Node ? QelAnsiToQString(Node->Caption) : QString(); }
void TTreeNodeAsComponent::SetCaption(const QString& caption) {
  // Without a node the write is dropped and the getters give empty text. Node is not owned, so it
  // must be repointed or cleared before its node is deleted.
  if (Node) Node->Caption = QelQStringToAnsi(caption);
}
QString TTreeNodeAsComponent::Command() const { return Node ? QelAnsiToQString(Node->Command) : QString(); }
void TTreeNodeAsComponent::SetCommand(const QString& command) {
  if (Node) Node->Command = QelQStringToAnsi(command);
}

TTreeNodeAsComponent& TreeNodeInspectorProxy() {
  // Never deleted, so no QObject destructor runs during static destruction.
  static TTreeNodeAsComponent* proxy = [] {
    auto* made = new TTreeNodeAsComponent();
    made->setObjectName(QStringLiteral("TreeNodeInspectorProxy"));
    return made;
  }();
  return *proxy;
}

QString TToolButtonListEntry::Command() const { return QelAnsiToQString(Entry.Command); }
void TToolButtonListEntry::SetCommand(const QString& command) { Entry.Command = QelQStringToAnsi(command); }

QString TAccelListEntry::Command() const { return QelAnsiToQString(Entry.Command); }
void TAccelListEntry::SetCommand(const QString& command) { Entry.Command = QelQStringToAnsi(command); }
QString TAccelListEntry::Key() const { return QelAnsiToQString(QelKeyText(Entry.Key)); }
void TAccelListEntry::SetKey(const QString& key) {
  // Text that does not parse keeps the old key. Only the pair's first part is stored, so
  // ShiftState changes through AdditionalKeys alone.
  if (const auto parsed = QelParseShortcutText(QelQStringToAnsi(key))) Entry.Key = parsed->first;
}
// Key F9 with ShiftState 4 (akCtrl) gives "Ctrl+F9".
QString TAccelListEntry::ShortCutText() const { return QelAnsiToQString(QelShortcutText(Entry.Key, Entry.ShiftState)); }
