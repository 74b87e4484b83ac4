/*
 * Builds an action that belongs to the given window and is ready to use from its keyboard shortcut
 * or a menu.
 */
#include "app/ui/QelWindowAction.h"

QAction* QelMakeWindowAction(QWidget& window, const char* name, const QString& caption, const QString& hint,
                             const QKeySequence& shortcut, std::function<void()> run) {
  auto* action = new QAction(caption, &window);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(shortcut);
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  action->setStatusTip(hint);
  action->setToolTip(hint);
  QObject::connect(action, &QAction::triggered, &window, std::move(run));
  // A widget shortcut context needs the action on a widget to work.
  window.addAction(action);
  return action;
}
