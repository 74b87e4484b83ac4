// Turns a form's menu, tool-bar and shortcut definitions into a data
// window's user-mode menu, tool bar and action shortcuts, binding every
// entry to an action of the window's action list by its command id; a
// definition that is absent takes the window's standard menu or bar.  It
// also writes the command ids into the tags of the window's standard menus
// and bars.  It keeps nothing between calls.
#pragma once

#include <QLoggingCategory>

#include <functional>

#include "app/forms/menus/QelMenuUtils.h"
#include "app/forms/model/QelMenuFilters.h"

class QMenuBar;
class QToolBar;

Q_DECLARE_LOGGING_CATEGORY(lcQelMenuBuilder)

class TQelMenuBuilder {
 public:
  TQelActionList* ActionList = nullptr;
  // The execute handler of every user action the builder makes.
  std::function<void(ThvUserAction& sender)> OnUserCommand;

  void BuildMainMenu(const TMenuFilter& filter, QMenuBar* target, QMenuBar* standard);
  // Removes what an earlier build placed on the target (never its other
  // controls, such as the sort box), then fills it; new buttons go before
  // those other controls.
  void BuildToolbar(const TToolbarFilter& filter, QToolBar* target, QToolBar* standard);
  void BuildShortcuts(const TAccelFilter& filter);
  static void TagMenuItems(QMenuBar* menu);
  static void TagToolButtons(QToolBar* bar);

  // Empties a menu bar (its items and their submenus).
  static void ClearMenu(QMenuBar* menu);

 private:
  void CopyMenuItems(const QObject* from, QWidget* into, QMenuBar* target);
  void BuildMenuItems(const TMenuFilter& filter, QWidget* into, QMenuBar* target, QMenuBar* standard);
  void CopyStandardToolbar(QToolBar* target, QToolBar* standard);
  void BuildToolButtons(const TToolbarFilter& filter, QToolBar* target, QToolBar* standard);
  ThvUserAction* UserAction(const std::string& command, const QString& caption);
  static void RemoveBuiltButtons(QToolBar* bar);
  static void PlaceButton(QToolBar* bar, TQelToolButton* button);
};

// Window-1252 texts of the form files as shown.
QString QelMenuText(const std::string& ansi);
