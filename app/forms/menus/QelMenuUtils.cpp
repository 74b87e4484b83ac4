/*
 * Menu items and tool buttons mirror the QAction they are bound to and pass the user's choice back
 * to it. A change in the action arrives through its changed signal, and Follow copies the state
 * over; a click goes the other way and triggers the action. Tags, group and image indexes live in
 * Qt dynamic properties, so items, buttons and actions are read by the same functions. The
 * look-ups at the end search an action list, a tool bar or a whole menu tree for such a tag or for
 * a command text.
 */
#include "app/forms/menus/QelMenuUtils.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOption>
#include <QToolBar>
#include <QVariant>

#include <algorithm>

namespace {

// Gives absent for a null object and for a property that was not set. A value that is set but
// cannot be read as a number comes back as 0, not as absent.
int32_t IntProperty(const QObject* object, const char* name, int32_t absent) {
  if (object == nullptr) return absent;
  const QVariant value = object->property(name);
  return value.isValid() ? value.toInt() : absent;
}

constexpr int kButtonSize = 27;
constexpr int kSeparatorWidth = 8;

}  // namespace

int32_t QelTag(const QObject* object) { return IntProperty(object, "Tag", 0); }
// Setting creates the dynamic property on first use. Unlike the getters, the setters need a
// non-null object.
void QelSetTag(QObject* object, int32_t tag) { object->setProperty("Tag", tag); }
int32_t QelGroupIndex(const QObject* object) { return IntProperty(object, "GroupIndex", 0); }
void QelSetGroupIndex(QObject* object, int32_t group) { object->setProperty("GroupIndex", group); }
// The default is -1 because 0 is a valid index into a list's images.
int32_t QelImageIndex(const QObject* object) { return IntProperty(object, "ImageIndex", -1); }
void QelSetImageIndex(QObject* object, int32_t index) { object->setProperty("ImageIndex", index); }

// Reaches the actions already in the list; Add takes care of later ones through the remembered
// widget. The widget must not be null once the list holds actions.
void TQelActionList::SetShortcutWidget(QWidget* widget) {
  shortcutWidget_ = widget;
  for (QAction* action : actions_) {
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    widget->addAction(action);
  }
}

void TQelActionList::Add(QAction* action) {
  action->setParent(this);
  actions_.push_back(action);
  // The shortcut fires while the focus is in the widget or in one of its children, so the action
  // has to be added to that widget to have a key at all.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  if (shortcutWidget_) shortcutWidget_->addAction(action);
  // An action may be deleted by other code, so its pointer is dropped as it goes; the pointer is
  // compared, not followed. Code looping over Actions() must therefore not delete an action on the
  // way, since the vector shrinks under it.
  connect(action, &QObject::destroyed, this,
          [this, action] { actions_.erase(std::remove(actions_.begin(), actions_.end(), action), actions_.end()); });
}

// ---- menu items

void TQelMenuItem::SetAction(QAction* action) {
  // Cuts the tie to the previous action first, or its changes would still call Follow. With a null
  // action the item keeps the state it last showed.
  disconnect(changed_);
  action_ = action;
  if (action == nullptr) return;
  changed_ = connect(action, &QAction::changed, this, &TQelMenuItem::Follow);
  // The key shows in the menu; only the action itself reacts to it (a
  // menu item's own shortcut is live only while its menu bar has the
  // focus, which it never takes).
  setShortcutContext(Qt::WidgetShortcut);
  // The signal reports later changes alone, so the present state is fetched here.
  Follow();
}

// Hiding wins over the action. Once it is lifted, the item is as visible as its action, or simply
// visible when it has none.
void TQelMenuItem::SetHidden(bool hidden) {
  hidden_ = hidden;
  setVisible(!hidden && (!action_ || action_->isVisible()));
}

void TQelMenuItem::Follow() {
  if (!action_) return;
  setEnabled(action_->isEnabled());
  setVisible(!hidden_ && action_->isVisible());
  // Checkable comes before checked, since an action reports a check mark only while it is
  // checkable. Setting the mark does not emit triggered, so mirroring it does not run the action.
  setCheckable(action_->isCheckable());
  setChecked(action_->isChecked());
  setShortcuts(action_->shortcuts());
  setStatusTip(action_->statusTip());
}

// ---- tool buttons

TQelToolButton::TQelToolButton(TStyle style, QWidget* parent) : QToolButton(parent), style_(style) {
  setAutoRaise(true);
  // Clicking a button leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setIconSize(QSize(20, 20));
  // A separator measures 8 by 27 pixels, a button 27 by 27.
  setFixedSize(style == tbsSeparator ? kSeparatorWidth : kButtonSize, kButtonSize);
  if (style == tbsSeparator) setEnabled(false);
  connect(this, &QToolButton::clicked, this, [this] {
    if (action_ && action_->isEnabled()) action_->trigger();
    // A click flips a checkable button by itself. Following again puts back the action's own mark,
    // for instance when the action stayed unchecked or was disabled.
    Follow();
  });
}

void TQelToolButton::SetAction(QAction* action) {
  disconnect(changed_);
  action_ = action;
  if (action == nullptr) return;
  changed_ = connect(action, &QAction::changed, this, &TQelToolButton::Follow);
  Follow();
}

// The flag keeps Follow from putting the action's icon back. The width gets 8 pixels of margin: a
// picture 40 wide makes a button 48 wide, with the height unchanged.
void TQelToolButton::SetPicture(const QIcon& picture, int width) {
  ownPicture_ = true;
  setIcon(picture);
  setFixedSize(width + 8, height());
}

void TQelToolButton::SetGroupIndex(int32_t group) {
  QelSetGroupIndex(this, group);
  setCheckable(group > 0);
  Follow();
}

// Visibility goes to the bar's entry for this button. A button not yet placed in its parent bar
// has no entry, so the action's visibility takes effect from a Follow that runs afterwards.
void TQelToolButton::Follow() {
  if (!action_) return;
  setEnabled(action_->isEnabled());
  // A bar shows or hides its buttons by their entries.
  if (auto* bar = qobject_cast<QToolBar*>(parentWidget()))
    for (QAction* entry : bar->actions())
      if (bar->widgetForAction(entry) == this) entry->setVisible(action_->isVisible());
  if (isCheckable()) setChecked(action_->isChecked());
  setToolTip(action_->toolTip());
  setStatusTip(action_->statusTip());
  if (!ownPicture_) setIcon(action_->icon());
}

void TQelToolButton::paintEvent(QPaintEvent* event) {
  if (style_ != tbsSeparator) {
    QToolButton::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  // The horizontal state stands for the bar's direction, which makes the style draw an upright
  // line. The 2 pixel margin leaves 4 by 23 of an 8 by 27 separator.
  option.state |= QStyle::State_Horizontal;
  option.rect = QRect(2, 2, width() - 4, height() - 4);
  style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, &painter, this);
}

std::vector<TQelToolButton*> QelToolButtons(const QToolBar* bar) {
  std::vector<TQelToolButton*> buttons;
  if (bar == nullptr) return buttons;
  for (QAction* action : bar->actions())
    if (auto* button = qobject_cast<TQelToolButton*>(bar->widgetForAction(action))) buttons.push_back(button);
  return buttons;
}

// ---- walking menus

std::vector<QObject*> ThvMenuIterator::Children(QObject* item) {
  // Copies the pointers out, so a callback may add or remove entries without upsetting the loop in
  // VisitItem. An item that is neither a bar nor the action of a submenu has no children.
  std::vector<QObject*> children;
  QList<QAction*> actions;
  if (auto* bar = qobject_cast<QMenuBar*>(item))
    actions = bar->actions();
  else if (auto* action = qobject_cast<QAction*>(item); action != nullptr && action->menu() != nullptr)
    actions = action->menu()->actions();
  for (QAction* action : actions) children.push_back(action);
  return children;
}

void ThvMenuIterator::Iterate(void* data, const TCallback& callback) const {
  if (Root == nullptr || !callback) return;
  // The root has no parent, so its callback gets a null parentResult.
  VisitItem(Root, data, nullptr, callback);
}

void ThvMenuIterator::VisitItem(QObject* item, void* data, QObject* parentResult, const TCallback& callback) {
  // The callback runs before the children are read, so entries it adds to this item are visited
  // too.
  QObject* result = callback(item, data, parentResult);
  for (QObject* child : Children(item)) VisitItem(child, data, result, callback);
}

// The first match in list order wins. An action without a tag counts as 0, so looking for 0 can
// find one.
QAction* ThvMenuUtils::FindActionByTag(const TQelActionList* list, int32_t tag) {
  if (list == nullptr) return nullptr;
  for (QAction* action : list->Actions())
    if (QelTag(action) == tag) return action;
  return nullptr;
}

// The first button with the tag decides, even if it has no image; -1 thus means either no such
// button or no image.
int32_t ThvMenuUtils::FindToolButtonImage(const QToolBar* bar, int32_t tag) {
  for (TQelToolButton* button : QelToolButtons(bar))
    if (QelTag(button) == tag) return QelImageIndex(button);
  return -1;
}

QObject* ThvMenuUtils::FindMenuItemByCommand(QMenuBar* menu, int32_t command) {
  if (menu == nullptr) return nullptr;
  QObject* found = nullptr;
  ThvMenuIterator walk;
  walk.Root = menu;
  walk.Iterate(nullptr, [&](QObject* item, void*, QObject*) -> QObject* {
    // The walk has no early end, so a later match replaces an earlier one. The parent result is
    // not used here.
    if (QelTag(item) == command) found = item;
    return nullptr;
  });
  return found;
}

// Compares the text exactly, case included, and passes over actions of other kinds.
ThvUserAction* ThvMenuUtils::FindUserAction(const TQelActionList* list, const std::string& command) {
  if (list == nullptr) return nullptr;
  for (QAction* action : list->Actions())
    if (auto* user = qobject_cast<ThvUserAction*>(action); user != nullptr && user->Command == command) return user;
  return nullptr;
}

QString QelItemCaption(const QObject* item) {
  if (auto* bar = qobject_cast<const QMenuBar*>(item)) return bar->windowTitle();
  auto* action = qobject_cast<const QAction*>(item);
  if (action == nullptr) return {};
  // Tested before the text, so a separator gives "-" whatever its text is. A null item ends in the
  // empty caption above.
  if (action->isSeparator()) return QStringLiteral("-");
  return action->text();
}

QAction* QelItemAction(const QObject* item) {
  if (auto* proxy = qobject_cast<const TQelMenuItem*>(item)) return proxy->Action();
  return nullptr;
}

// Goes by the caption, so an ordinary action with the text "-" counts as well as a real separator.
bool QelIsSeparatorItem(const QObject* item) { return QelItemCaption(item) == QStringLiteral("-"); }

TQelMenuItem::TQelMenuItem(const QString& caption, QObject* owner) : QAction(caption, owner) {
  connect(this, &QAction::triggered, this, [this] {
    // The action is looked up at the moment of choosing, so a later SetAction needs no new
    // connection. An unbound item, or one whose action is gone or disabled, does nothing.
    if (action_ && action_->isEnabled()) action_->trigger();
  });
}
