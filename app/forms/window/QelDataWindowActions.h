// The data window's actions: everything the user does in the window through
// its menus, tool bars and keys, each with its caption, hint, image,
// shortcuts, category and command id (its tag, the number the form's own
// menu, tool-bar and shortcut definitions name it by).  The actions'
// shortcuts serve the window and its controls.
//
// The handlers built here are the window's own; an action whose work
// belongs to the record editing flow, the data controller, the searches or
// the frame is handed to the window's action event with its name.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/forms/menus/QelMenuUtils.h"

class QAction;
class QKeyEvent;
class TQelDataWindow;
class TQelFieldListDialog;

struct TQelDataWindowActionDef {
  const char* name;
  const char* caption;
  const char* hint;
  int32_t commandId;  // 0: none
  const char* category;
  int32_t image;  // -1: none
  bool checkable;
};

// In the order of the window's action list.
const std::vector<TQelDataWindowActionDef>& QelDataWindowActionDefs();
// The window's images (the image indexes of the definitions).
std::vector<QIcon> QelDataWindowImages();

class TQelDataWindowActions : public QObject {
  Q_OBJECT

 public:
  explicit TQelDataWindowActions(TQelDataWindow& window);

  TQelActionList* List() { return list_; }
  // The action of that name; none for a name not in the list.
  QAction* Action(const char* name) const;
  QAction* ByTag(int32_t tag) const { return ThvMenuUtils::FindActionByTag(list_, tag); }

  // Gives every action its command id (and its standard shortcuts back).
  void AssignActionTags();
  // Sets the enabled and checked states from the window's state.
  void UpdateActions();
  // Runs an action's work (as choosing it does, whatever its state).
  void Execute(const QString& name, QObject* sender = nullptr);
  // Runs the procedure a menu item or user action stands for.
  void ActRunMacroDirectExecute(QObject* sender);
  // The window's own keys, seen before its controls see them: true when
  // the key was taken.
  bool FormKeyDown(QKeyEvent& event);
  // The work of one of the window's keys: the action and the grid whose
  // data controller does it (none: the window's).
  struct TKeyWork {
    const char* action = nullptr;
    QObject* grid = nullptr;
  };
  bool WindowKeyWork(int key, Qt::KeyboardModifiers modifiers, TKeyWork& work);
  // The window is going: no focus change or key reaches the actions any
  // more (the focus moves while the window's children are freed, after the
  // window's own part is gone).
  void Detach();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddActions();
  // The chosen fields' values of the current record to the clipboard.
  void CopyFieldData();
  QPointer<TQelFieldListDialog> fieldChooser_;
  bool ExecuteOwn(const QString& name, QObject* sender);
  TQelDataWindow& window_;
  TQelActionList* list_;
  QMetaObject::Connection focusWatch_;
};
