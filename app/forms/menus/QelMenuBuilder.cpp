/*
 * Fills menu bars, tool bars and shortcuts from filter definitions, or copies the standard bar
 * where a menu or tool-bar definition is marked Absent. The kind or command id of an entry decides
 * whether it becomes a submenu, a separator, a procedure call or a plain command. Plain commands
 * are looked up in ActionList by tag, while procedure calls go through UserAction, which puts a
 * new action into that list so that menu, button and shortcut share it. Captions and images a
 * definition lacks are found in the standard bars by tag, so those bars must be tagged before a
 * build.
 */
#include "app/forms/menus/QelMenuBuilder.h"

#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

#include <vector>

#include "app/forms/menus/QelVirtualKeys.h"
#include "foundation/hvCodePage.h"

// A command without an action is left out silently; the reason goes here
// for whoever looks for it.
Q_LOGGING_CATEGORY(lcQelMenuBuilder, "vln.menus.builder", QtInfoMsg)

namespace {

// The commands whose buttons are grouped: they stay down while on.
bool IsToggleCommand(int32_t command) {
  return command == 10510 || command == 10511 || command == 10516 || command == 10541;
}

// The owner deletes the separator; adding an action to a menu or bar does not hand over ownership.
QAction* NewSeparator(QObject* owner) {
  auto* separator = new QAction(QStringLiteral("-"), owner);
  separator->setSeparator(true);
  QelSetTag(separator, kQelSeparatorId);
  return separator;
}

// The hint of a button running a procedure: its name after the module's,
// "_" shown as blanks.
QString ProcedureHint(const std::string& command) {
  // "Rechnungen.Alle_drucken" becomes "Alle drucken"; a command without a dot, such as
  // "Nachricht", is shown whole.
  QString text = QelMenuText(command);
  text.replace(QLatin1Char('_'), QLatin1Char(' '));
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? text : text.mid(dot + 1);
}

QPixmap Glyph(const std::string& bmp) {
  QPixmap pixmap;
  // Empty or unreadable bytes leave the pixmap null, with height 0. Callers test isNull and then
  // look for another image.
  if (!bmp.empty()) pixmap.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<uint>(bmp.size()), "BMP");
  return pixmap;
}

}  // namespace

QString QelMenuText(const std::string& ansi) { return QString::fromStdString(hvAnsiToUtf8(ansi)); }

// ---- menus

void TQelMenuBuilder::ClearMenu(QMenuBar* menu) {
  if (menu == nullptr) return;
  // Clearing only takes the actions off the bar. The menus and items are children of the bar and
  // would pile up with each build if they were not deleted below.
  menu->clear();
  // The children are collected first because deleting changes the list being walked. QPointer
  // turns null when deleting one object takes another with it, and deleting null does nothing.
  std::vector<QPointer<QObject>> owned;
  for (QObject* child : menu->children())
    if (qobject_cast<QMenu*>(child) != nullptr || qobject_cast<QAction*>(child) != nullptr) owned.emplace_back(child);
  for (QPointer<QObject>& child : owned) delete child.data();
}

void TQelMenuBuilder::BuildMainMenu(const TMenuFilter& filter, QMenuBar* target, QMenuBar* standard) {
  if (target == nullptr) return;
  ClearMenu(target);
  if (filter.Absent) {
    // Without a standard menu the target stays empty.
    if (standard != nullptr) CopyMenuItems(standard, target, target);
  } else {
    BuildMenuItems(filter, target, target, standard);
  }
}

// Recurses through the source and fills the menu or bar given as into. Everything made is parented
// to target, however deep it sits, so that ClearMenu finds it among the bar's direct children.
void TQelMenuBuilder::CopyMenuItems(const QObject* from, QWidget* into, QMenuBar* target) {
  for (QObject* child : ThvMenuIterator::Children(const_cast<QObject*>(from))) {
    auto* item = qobject_cast<QAction*>(child);
    if (item->menu() != nullptr) {
      auto* menu = new QMenu(item->text(), target);
      QAction* copy = menu->menuAction();
      copy->setEnabled(item->isEnabled());
      QelSetGroupIndex(copy, QelGroupIndex(item));
      QelSetTag(copy, QelTag(item));
      into->addAction(copy);
      CopyMenuItems(item, menu, target);
    } else if (item->isSeparator()) {
      QAction* copy = NewSeparator(target);
      // The source's own tag replaces the one NewSeparator set, so the copy matches even an
      // untagged source.
      QelSetTag(copy, QelTag(item));
      into->addAction(copy);
    } else {
      QAction* action = QelItemAction(item);
      auto* copy = new TQelMenuItem(action != nullptr ? action->text() : item->text(), target);
      copy->setEnabled(item->isEnabled());
      copy->setCheckable(item->isCheckable());
      copy->setChecked(item->isChecked());
      // The action is bound after the item's state is copied, so the setters above cannot
      // overwrite what the binding sets. The copy shares the source's action; it does not get one
      // of its own.
      copy->SetAction(action);
      QelSetGroupIndex(copy, QelGroupIndex(item));
      QelSetTag(copy, QelTag(item));
      into->addAction(copy);
    }
  }
}

// Kind is the only check before the static casts below: an entry with the submenu kind must be a
// TSubFilterItem whose SubMenu is set, one with the user-command kind a TAdditionalFilterItem.
// Entries keep the definition's order, and submenus recurse with the same target as owner.
void TQelMenuBuilder::BuildMenuItems(const TMenuFilter& filter, QWidget* into, QMenuBar* target, QMenuBar* standard) {
  for (const auto& entry : filter.Items) {
    const QString caption = QelMenuText(entry->Name);
    if (entry->Kind == kQelSubmenuId) {
      auto* menu = new QMenu(caption, target);
      QelSetTag(menu->menuAction(), kQelSubmenuId);
      into->addAction(menu->menuAction());
      BuildMenuItems(*static_cast<const TSubFilterItem&>(*entry).SubMenu, menu, target, standard);
    } else if (entry->Kind == kQelUserCommandId) {
      const auto& added = static_cast<const TAdditionalFilterItem&>(*entry);
      auto* item = new TQelMenuItem(caption, target);
      item->SetAction(UserAction(added.Command, caption));
      QelSetTag(item, kQelUserCommandId);
      into->addAction(item);
    } else if (entry->Kind == kQelSeparatorId) {
      into->addAction(NewSeparator(target));
    } else {
      QAction* action = ThvMenuUtils::FindActionByTag(ActionList, entry->Kind);
      if (action == nullptr) {
        qCDebug(lcQelMenuBuilder).noquote() << "No command handler defined for command ID:" << entry->Kind
                                            << "- menu item will not be available";
        continue;
      }
      QString text = caption;
      // An empty name takes the caption of the standard item with the same id, for example
      // "&Formularansicht" for 10541. If no standard item has the id, the caption stays empty.
      if (text.isEmpty()) text = QelItemCaption(ThvMenuUtils::FindMenuItemByCommand(standard, entry->Kind));
      auto* item = new TQelMenuItem(text, target);
      item->SetAction(action);
      QelSetTag(item, entry->Kind);
      into->addAction(item);
    }
  }
}

// Returns the list's action for this command or makes one. The caption counts only for a new
// action: an existing one keeps its text, so the first build that names a command decides it.
// Commands are compared exactly, including case.
ThvUserAction* TQelMenuBuilder::UserAction(const std::string& command, const QString& caption) {
  if (ThvUserAction* served = ThvMenuUtils::FindUserAction(ActionList, command)) return served;
  auto* action = new ThvUserAction();
  action->setText(caption);
  action->Command = command;
  QelSetTag(action, kQelUserCommandId);
  // The handler is copied into the connection, so an action does not need the builder later.
  // Setting OnUserCommand afterwards does not reach actions already made.
  auto handler = OnUserCommand;
  QObject::connect(action, &QAction::triggered, action, [action, handler] {
    if (handler) handler(*action);
  });
  if (ActionList != nullptr) ActionList->Add(action);
  return action;
}

// ---- tool bars

void TQelMenuBuilder::RemoveBuiltButtons(QToolBar* bar) {
  // actions() returns a copy of the list, so removing from the bar does not disturb the loop.
  for (QAction* action : bar->actions()) {
    QWidget* widget = bar->widgetForAction(action);
    if (widget != nullptr && widget->property("QelBuilt").toBool()) {
      bar->removeAction(action);
      delete widget;
    }
  }
}

void TQelMenuBuilder::PlaceButton(QToolBar* bar, TQelToolButton* button) {
  // This mark is what RemoveBuiltButtons goes by, and the loop below uses it to find the first
  // control that is not the builder's. With A, B and the sort box on the bar, C goes between B and
  // the box.
  button->setProperty("QelBuilt", true);
  // After every earlier button, before the bar's own controls (the sort box).
  for (QAction* action : bar->actions()) {
    QWidget* widget = bar->widgetForAction(action);
    if (widget != nullptr && !widget->property("QelBuilt").toBool()) {
      bar->insertWidget(action, button);
      return;
    }
  }
  bar->addWidget(button);
}

void TQelMenuBuilder::BuildToolbar(const TToolbarFilter& filter, QToolBar* target, QToolBar* standard) {
  if (target == nullptr) return;
  RemoveBuiltButtons(target);
  if (filter.Absent)
    CopyStandardToolbar(target, standard);
  else
    BuildToolButtons(filter, target, standard);
}

void TQelMenuBuilder::CopyStandardToolbar(QToolBar* target, QToolBar* standard) {
  if (target == nullptr || standard == nullptr) return;
  // Also undoes an icon height that an earlier definition's glyphs had raised.
  target->setIconSize(standard->iconSize());
  for (TQelToolButton* button : QelToolButtons(standard)) {
    auto* copy = new TQelToolButton(button->Style(), target);
    QelSetImageIndex(copy, QelImageIndex(button));
    QelSetTag(copy, QelTag(button));
    // Group 0 stands for no group and is not passed on, which keeps ungrouped copies plain.
    if (QelGroupIndex(button) > 0) copy->SetGroupIndex(QelGroupIndex(button));
    copy->SetAction(button->Action());
    PlaceButton(target, copy);
  }
}

void TQelMenuBuilder::BuildToolButtons(const TToolbarFilter& filter, QToolBar* target, QToolBar* standard) {
  int buttonHeight = target->iconSize().height();
  // The bar becomes as high as its tallest glyph but never lower than it is now; missing glyphs
  // count as 0. This runs before any button is placed.
  for (const TToolDef& tool : filter.Tools) buttonHeight = std::max(buttonHeight, Glyph(tool.Glyph).height());
  target->setIconSize(QSize(target->iconSize().width(), buttonHeight));
  const std::vector<QIcon> noImages;
  const std::vector<QIcon>& images = ActionList != nullptr ? ActionList->Images : noImages;
  // An index outside the list gives an empty icon, for which width returns 0.
  auto image = [&](int32_t index) { return index >= 0 && index < static_cast<int32_t>(images.size()) ? images[index] : QIcon(); };
  auto width = [](const QIcon& icon) { return icon.availableSizes().isEmpty() ? 0 : icon.availableSizes().first().width(); };
  for (size_t position = 0; position < filter.Tools.size(); ++position) {
    const TToolDef& tool = filter.Tools[position];
    if (tool.Command == kQelSeparatorId) {
      auto* separator = new TQelToolButton(TQelToolButton::tbsSeparator, target);
      PlaceButton(target, separator);
      continue;
    }
    const QPixmap glyph = Glyph(tool.Glyph);
    if (tool.Command == kQelUserCommandId) {
      ThvUserAction* action = UserAction(tool.Text, QString());
      // The hint is set on each build, also for an action that a menu or shortcut made earlier.
      // Its text is left alone; the empty caption above matters only if the action is new.
      action->setToolTip(ProcedureHint(tool.Text));
      action->setStatusTip(action->toolTip());
      auto* button = new TQelToolButton(TQelToolButton::tbsButton, target);
      button->SetAction(action);
      QelSetTag(button, kQelUserCommandId);
      if (!glyph.isNull()) button->SetPicture(QIcon(glyph), glyph.width());
      PlaceButton(target, button);
      continue;
    }
    QAction* action = ThvMenuUtils::FindActionByTag(ActionList, tool.Command);
    if (action == nullptr) {
      qCDebug(lcQelMenuBuilder).noquote() << "No command handler defined for command ID:" << tool.Command
                                          << "- tool button will not be available";
      continue;
    }
    auto* button = new TQelToolButton(TQelToolButton::tbsButton, target);
    if (IsToggleCommand(tool.Command)) {
      // The position in the definition serves as the group number, so two toggle buttons never
      // share a group. Separators and left-out commands count too: in the order separator, 10510,
      // procedure, unknown command, 10541, the groups are 1 and 4. The action gets the number as
      // well as the button.
      QelSetGroupIndex(action, static_cast<int32_t>(position));
      button->SetGroupIndex(static_cast<int32_t>(position));
    }
    button->SetAction(action);
    QelSetTag(button, tool.Command);
    // The picture comes from the first source that has one: the definition's own glyph, the
    // standard button with this command, then the action's image index. If none has, the button
    // gets no picture.
    if (!glyph.isNull()) {
      button->SetPicture(QIcon(glyph), glyph.width());
    } else if (const int32_t index = ThvMenuUtils::FindToolButtonImage(standard, tool.Command); index >= 0) {
      QelSetImageIndex(button, index);
      button->SetPicture(image(index), width(image(index)));
    } else if (QelImageIndex(action) >= 0) {
      QelSetImageIndex(button, QelImageIndex(action));
      button->SetPicture(image(QelImageIndex(action)), width(image(QelImageIndex(action))));
    }
    PlaceButton(target, button);
  }
}

// ---- shortcuts

void TQelMenuBuilder::BuildShortcuts(const TAccelFilter& filter) {
  if (filter.Absent || ActionList == nullptr) return;
  // Commands the definition does not mention lose their shortcut too, so a definition that is
  // present but empty removes all of them. Clearing must come before the loop, which sets the new
  // ones.
  for (QAction* action : ActionList->Actions()) action->setShortcuts({});
  for (const TAccelDef& accel : filter.Accels) {
    const QKeySequence key = QelShortcut(accel.Key, QelAccelFlagsToShiftState(accel.ShiftFlags));
    if (accel.Command == kQelUserCommandId) {
      // The action is made here if no menu entry or button has done so, so a procedure can be
      // reached by key alone.
      UserAction(accel.Text, QString())->setShortcut(key);
    } else if (QAction* action = ThvMenuUtils::FindActionByTag(ActionList, accel.Command)) {
      // setShortcut replaces the action's whole list, so of several entries for one command the
      // last one wins.
      action->setShortcut(key);
    }
  }
}

// ---- tags

void TQelMenuBuilder::TagMenuItems(QMenuBar* menu) {
  ThvMenuIterator walk;
  walk.Root = menu;
  // Children are asked for first, so whatever has some is tagged as a submenu, the bar itself
  // included. The command ids are read from the actions, which must therefore carry theirs before
  // this runs.
  walk.Iterate(nullptr, [](QObject* item, void*, QObject*) -> QObject* {
    // An item whose action has no command id would read as a separator by
    // its action's tag 0: it is one without action.
    if (!ThvMenuIterator::Children(item).empty())
      QelSetTag(item, kQelSubmenuId);
    else if (QelIsSeparatorItem(item))
      QelSetTag(item, kQelSeparatorId);
    else if (QAction* action = QelItemAction(item); action != nullptr && QelTag(action) != 0)
      QelSetTag(item, QelTag(action));
    else
      QelSetTag(item, kQelNoActionId);
    return nullptr;
  });
}

void TQelMenuBuilder::TagToolButtons(QToolBar* bar) {
  // The style is tested before the action for the same reason as in menus: a tag of 0 must mean a
  // separator and nothing else.
  for (TQelToolButton* button : QelToolButtons(bar)) {
    if (button->Style() == TQelToolButton::tbsSeparator)
      QelSetTag(button, kQelSeparatorId);
    else if (button->Action() != nullptr && QelTag(button->Action()) != 0)
      QelSetTag(button, QelTag(button->Action()));
    else
      QelSetTag(button, kQelNoActionId);
  }
}
