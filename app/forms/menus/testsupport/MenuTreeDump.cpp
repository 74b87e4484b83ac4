/*
 * Writes a menu tree or a tool bar as plain text that can be compared. Menus are walked
 * recursively through ThvMenuIterator::Children, bars entry by entry, and both read tags, groups
 * and bound actions through the QelMenuUtils functions.
 */
#include "app/forms/menus/testsupport/MenuTreeDump.h"

#include <QAction>
#include <QKeySequence>
#include <QToolBar>

#include "app/forms/menus/QelMenuUtils.h"

namespace {

// Each part brings its own leading space, so the result can be appended directly and is empty for
// a plain, enabled, visible action.
std::string States(const QAction* action) {
  std::string text;
  if (!action->isEnabled()) text += " disabled";
  if (action->isChecked()) text += " checked";
  if (!action->isVisible()) text += " hidden";
  QStringList keys;
  // The portable form does not depend on the platform or the language.
  for (const QKeySequence& key : action->shortcuts()) keys << key.toString(QKeySequence::PortableText);
  if (!keys.isEmpty()) text += " " + keys.join(QStringLiteral(", ")).toStdString();
  return text;
}

void DumpItem(QObject* item, int depth, std::string& out) {
  out += std::string(2 * depth, ' ') + QelItemCaption(item).toStdString() + " [" + std::to_string(QelTag(item)) + "]";
  if (QelGroupIndex(item) != 0) out += " group " + std::to_string(QelGroupIndex(item));
  // Only an item bound to an action has a name to show here, and an unnamed action is left out.
  if (QAction* action = QelItemAction(item); action != nullptr && !action->objectName().isEmpty())
    out += " " + action->objectName().toStdString();
  // A menu bar as root is no action, so it gets no states; separators are skipped as well.
  if (auto* action = qobject_cast<QAction*>(item); action != nullptr && !action->isSeparator()) out += States(action);
  out += "\n";
  for (QObject* child : ThvMenuIterator::Children(item)) DumpItem(child, depth + 1, out);
}

}  // namespace

// A null root gives an empty text, whereas DumpToolBar needs a bar.
std::string DumpMenuTree(QObject* root) {
  std::string out;
  if (root != nullptr) DumpItem(root, 0, out);
  return out;
}

std::string DumpToolBar(const QToolBar* bar) {
  std::string out;
  for (QAction* entry : bar->actions()) {
    QWidget* widget = bar->widgetForAction(entry);
    auto* button = qobject_cast<TQelToolButton*>(widget);
    // Other controls show their object name and width; an entry without a widget gives "? 0".
    if (button == nullptr) {
      out += (widget != nullptr ? widget->objectName().toStdString() : std::string("?")) + " " +
             std::to_string(widget != nullptr ? widget->width() : 0) + "\n";
      continue;
    }
    const std::string size = std::to_string(button->width()) + "x" + std::to_string(button->height());
    if (button->Style() == TQelToolButton::tbsSeparator) {
      out += "separator [" + std::to_string(QelTag(button)) + "] " + size + "\n";
      continue;
    }
    QAction* action = button->Action();
    // An action without an object name is shown by its tool tip, an unbound button by "-".
    out += (action != nullptr ? (action->objectName().isEmpty() ? action->toolTip() : action->objectName()).toStdString()
                              : std::string("-")) +
           " [" + std::to_string(QelTag(button)) + "] " + size;
    if (QelGroupIndex(button) != 0) out += " group " + std::to_string(QelGroupIndex(button));
    if (button->isCheckable()) out += " checkable";
    if (QelImageIndex(button) >= 0) out += " image " + std::to_string(QelImageIndex(button));
    if (!button->isEnabled()) out += " disabled";
    if (button->isChecked()) out += " checked";
    // Read from the bar's entry, because that is where the button's Follow sets the visibility.
    if (!entry->isVisible()) out += " hidden";
    out += "\n";
  }
  return out;
}
