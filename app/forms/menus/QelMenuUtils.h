// What everything dealing with form menus shares: command ids in the
// "Tag" property of menu items, tool buttons and actions; the action list
// a data window's menus and bars draw on; the user action that runs a
// procedure; menu items that stand in for an action under a caption of
// their own; tool buttons bound to an action; and the look-ups by command
// id.
//
// A main menu is a QMenuBar: its root is the bar itself, its items are the
// bar's actions, and an item with children is the menu action of a QMenu.
// A menu item whose caption is exactly "-" is a separator line.
#pragma once

#include <QAction>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QToolBar;

// Command ids (a menu item's, tool button's or action's tag).
enum : int32_t {
  kQelSeparatorId = 0,
  kQelSubmenuId = -1,
  kQelUserCommandId = -2,
  kQelNoActionId = -10,
};

int32_t QelTag(const QObject* object);
void QelSetTag(QObject* object, int32_t tag);
int32_t QelGroupIndex(const QObject* object);
void QelSetGroupIndex(QObject* object, int32_t group);
// The action's image in its list's images, -1 for none.
int32_t QelImageIndex(const QObject* object);
void QelSetImageIndex(QObject* object, int32_t index);

// An action's list: owns its actions in the order added, with the images
// they show.
class TQelActionList : public QObject {
  Q_OBJECT

 public:
  explicit TQelActionList(QObject* owner = nullptr) : QObject(owner) {}
  void Add(QAction* action);
  const std::vector<QAction*>& Actions() const { return actions_; }
  std::vector<QIcon> Images;
  // The widget whose keys the actions' shortcuts serve (with its children);
  // actions added later join it too.
  void SetShortcutWidget(QWidget* widget);

 private:
  std::vector<QAction*> actions_;
  QPointer<QWidget> shortcutWidget_;
};

// An action that runs a command text (a procedure call of a module).
class ThvUserAction : public QAction {
  Q_OBJECT

 public:
  explicit ThvUserAction(QObject* owner = nullptr) : QAction(owner) {}
  std::string Command;  // Windows-1252
};

// A menu item bound to an action: it shows the action's enabled, checked
// and visible state and its shortcut, and choosing it runs the action, but
// its caption is its own.
class TQelMenuItem : public QAction {
  Q_OBJECT

 public:
  TQelMenuItem(const QString& caption, QObject* owner);
  void SetAction(QAction* action);
  QAction* Action() const { return action_; }
  // Hidden whatever its action's state (a placeholder the host filled).
  void SetHidden(bool hidden);

 private:
  void Follow();
  QPointer<QAction> action_;
  QMetaObject::Connection changed_;
  bool hidden_ = false;
};

// A tool bar's button: a separator or a button bound to an action.  A
// button grouped with others (group index above 0) is checkable and shows
// its action's check mark.
class TQelToolButton : public QToolButton {
  Q_OBJECT

 public:
  enum TStyle { tbsButton, tbsSeparator };
  explicit TQelToolButton(TStyle style, QWidget* parent = nullptr);
  TStyle Style() const { return style_; }
  void SetAction(QAction* action);
  QAction* Action() const { return action_; }
  // A picture of the button's own instead of its action's image.
  void SetPicture(const QIcon& picture, int width);
  void SetGroupIndex(int32_t group);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Follow();
  TStyle style_;
  QPointer<QAction> action_;
  QMetaObject::Connection changed_;
  bool ownPicture_ = false;
};

// The buttons of a bar, in their order (the sort box and other controls
// left out).
std::vector<TQelToolButton*> QelToolButtons(const QToolBar* bar);

// Walks a menu depth first, an item before its children: the callback's
// answer is the parent result of the item's children.
class ThvMenuIterator {
 public:
  using TCallback = std::function<QObject*(QObject* item, void* data, QObject* parentResult)>;
  QObject* Root = nullptr;  // a menu bar or an item
  void Iterate(void* data, const TCallback& callback) const;
  static void VisitItem(QObject* item, void* data, QObject* parentResult, const TCallback& callback);
  // An item's children: a bar's actions, a submenu's actions.
  static std::vector<QObject*> Children(QObject* item);
};

class ThvMenuUtils {
 public:
  static QAction* FindActionByTag(const TQelActionList* list, int32_t tag);
  static int32_t FindToolButtonImage(const QToolBar* bar, int32_t tag);
  // The item last visited (root included) whose tag is the command.
  static QObject* FindMenuItemByCommand(QMenuBar* menu, int32_t command);
  static ThvUserAction* FindUserAction(const TQelActionList* list, const std::string& command);
};

// A menu item's caption (a separator's "-"), an item's action (the bound
// action of a proxy; none for submenus).
QString QelItemCaption(const QObject* item);
QAction* QelItemAction(const QObject* item);
bool QelIsSeparatorItem(const QObject* item);
