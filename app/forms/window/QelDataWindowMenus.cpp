/*
 * Builds a data window's menu bars, tool bars and navigation pop-up and decides which menu and bar
 * are current. The constructor fills the fixed ones from tables of action names; the user-mode
 * pair stays empty until SetUserMode has it built from the window's mask. One sort-order box is
 * shared and moves between the bars. QelBuildDataWindowMenus later puts generated items next to
 * placeholder items that it finds by command id, so it needs a menu that is already built and
 * tagged.
 */
#include "app/forms/window/QelDataWindowMenus.h"

#include <QComboBox>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidgetAction>

#include <initializer_list>

#include "app/forms/menus/QelMenuBuilder.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowStatusBar.h"
#include "app/ui/QelMenuCaption.h"

namespace {

constexpr int kSortBoxWidth = 145;

// An entry of a fixed menu: an action's name, "-" or a submenu's caption
// followed by its entries.
struct TEntry {
  const char* name;
  std::initializer_list<const char*> children = {};
  bool submenu = false;
};

// std::initializer_list does not own its elements, so callers pass lists with static lifetime such
// as kGotoEntries. A braced list written in the call would be gone before AddEntries reads it.
TEntry Sub(const char* caption, std::initializer_list<const char*> children) { return {caption, children, true}; }

const std::initializer_list<const char*> kGotoEntries = {
    "ActSearchFirst", "ActSearchPrevious", "ActSearchNext", "ActSearchLast", "ActSearchRecordId",
    "ActSearchRecordNo", "-", "ActSearchPrevMarker", "ActSearchNextMarker"};
const std::initializer_list<const char*> kPageEntries = {"ActViewFirstPage", "ActViewPrevPage", "ActViewNextPage",
                                                          "ActViewLastPage"};

}  // namespace

// The builders create the items, then tagging gives them command ids, and owned_ is gathered once
// all the pointers are set. window.Actions() must already exist, because items take their texts
// from it. The user-mode pair is not tagged here since it is still empty.
TQelDataWindowMenus::TQelDataWindowMenus(TQelDataWindow& window) : QObject(&window), window_(window) {
  auto bar = [&](const char* name) {
    auto* menu = new QMenuBar();
    menu->setObjectName(QString::fromLatin1(name));
    menu->hide();
    return menu;
  };
  NoUserModeMenu = bar("NoUserModeMenu");
  UserModeMenuStandard = bar("UserModeMenuStandard");
  UserModeMenu = bar("UserModeMenu");
  BuildDesignMenu();
  BuildStandardMenu();
  BuildToolBars();
  BuildPopup();
  TQelMenuBuilder::TagMenuItems(NoUserModeMenu);
  TQelMenuBuilder::TagMenuItems(UserModeMenuStandard);
  TQelMenuBuilder::TagToolButtons(NoUserModeToolBar);
  TQelMenuBuilder::TagToolButtons(UserModeToolBarStandard);
  for (QWidget* widget : std::initializer_list<QWidget*>{NoUserModeMenu, UserModeMenuStandard, UserModeMenu,
                                                         NoUserModeToolBar, UserModeToolBarStandard, UserModeToolBar,
                                                         PopupMenuNavigation})
    owned_.emplace_back(widget);
  sortBoxOwner_ = sortBoxAction_;
  window.Actions().UpdateActions();
}

TQelDataWindowMenus::~TQelDataWindowMenus() {
  // The box first: it lives in one of the bars.
  delete sortBoxOwner_.data();
  // An entry whose widget is already gone has turned null, and deleting null does nothing.
  for (QPointer<QWidget>& widget : owned_) delete widget.data();
}

namespace {

void AddEntries(TQelDataWindowActions& actions, QMenuBar* owner, QWidget* into, const std::vector<TEntry>& entries);

// Adds a separator for "-", otherwise an item that takes the action's text and is bound to it. The
// menu bar owns the item even when it goes into a submenu. The name must be one the action list
// knows, since the result is used at once.
void AddItem(TQelDataWindowActions& actions, QMenuBar* owner, QWidget* into, const char* name) {
  if (QString::fromLatin1(name) == QLatin1String("-")) {
    auto* separator = new QAction(QStringLiteral("-"), owner);
    separator->setSeparator(true);
    into->addAction(separator);
    return;
  }
  QAction* action = actions.Action(name);
  auto* item = new TQelMenuItem(action->text(), owner);
  item->SetAction(action);
  into->addAction(item);
}

// Nesting ends at one level: a submenu's children go straight to AddItem, so they can be actions
// or separators but not further submenus.
void AddEntries(TQelDataWindowActions& actions, QMenuBar* owner, QWidget* into, const std::vector<TEntry>& entries) {
  for (const TEntry& entry : entries) {
    if (!entry.submenu) {
      AddItem(actions, owner, into, entry.name);
      continue;
    }
    auto* menu = new QMenu(QString::fromUtf8(entry.name), owner);
    into->addAction(menu->menuAction());
    for (const char* child : entry.children) AddItem(actions, owner, menu, child);
  }
}

// The group decides where the frame merges this top-level item into its own menu, and
// GetWindowMenu finds the window menu by its group, so the numbers are more than a sort key.
QMenu* TopMenu(QMenuBar* bar, const char* caption, int group) {
  auto* menu = new QMenu(QString::fromUtf8(caption), bar);
  menu->menuAction()->setProperty("GroupIndex", group);
  bar->addAction(menu->menuAction());
  return menu;
}

// The design menu passes true and gets 21 entries; the standard menu gets 18, because its
// "&Tabelle" menu already offers import and export.
std::vector<TEntry> EditEntries(bool importExport) {
  std::vector<TEntry> entries = {{"ActEditUndo"},  {"ActEditUndoRecord"}, {"-"},           {"ActEditCut"},
                                 {"ActEditCopy"},  {"ActEditPaste"},      {"ActEditDelete"}, {"ActEditCopyFieldData"}};
  if (importExport)
    entries.insert(entries.end(), {{"-"}, {"ActFileImportDataSets"}, {"ActFileExportDataSets"}});
  entries.insert(entries.end(), {{"-"},
                                 {"ActEditAppendRecords"},
                                 {"ActEditCloneRecord"},
                                 {"-"},
                                 {"ActEditEditRecords"},
                                 {"ActEditDeleteRecord"},
                                 {"ActEditDeleteMarkedRecords"},
                                 {"-"},
                                 {"ActEditAddLinkedRecords"},
                                 {"ActEditAppendLinkedRecords"}});
  return entries;
}

// The two menus differ in the caption alone: "&Gehe zu" with a mnemonic in the design menu, "Gehe
// zu" without one in the standard menu.
std::vector<TEntry> SearchEntries(const char* gotoCaption) {
  return {{"ActSearchIndexList"},  {"-"},
          {"ActSearchByCondition"}, {"ActSearchByKeyword"},
          {"ActSearchReplace"},     {"ActSearchFindNext"},
          Sub(gotoCaption, kGotoEntries), {"ActSearchMarkDuplicates"},
          {"-"},                    {"ActSearchSwitchMark"},
          {"ActSearchRemoveMarks"}, {"ActSearchSortMarkedRecords"}};
}

std::vector<TEntry> ViewEntries(const char* pageCaption) {
  return {{"ActViewForm"},       {"ActViewSortorder"},     {"ActViewMarkedOnly"}, {"ActViewAllRecords"},
          {"ActViewLinkedRecords"}, Sub(pageCaption, kPageEntries), {"-"}, {"ActViewStatistics"},
          {"ActViewNetMonitor"}};
}

}  // namespace

void TQelDataWindowMenus::BuildDesignMenu() {
  TQelDataWindowActions& actions = window_.Actions();
  QMenuBar* bar = NoUserModeMenu;
  AddEntries(actions, bar, TopMenu(bar, "&Bearbeiten", 2), EditEntries(true));
  // Kept in a variable because the filled menu is searched again below. The default item is
  // recognised by the action it is bound to, not by its caption; separators and the submenu's item
  // fail the cast.
  QMenu* search = TopMenu(bar, "&Suchen", 3);
  AddEntries(actions, bar, search, SearchEntries("&Gehe zu"));
  // "Mit Bedingung" is the menu's default item.
  for (QAction* item : search->actions())
    if (auto* proxy = qobject_cast<TQelMenuItem*>(item); proxy != nullptr && proxy->Action() == actions.Action("ActSearchByCondition"))
      search->setDefaultAction(item);
  AddEntries(actions, bar, TopMenu(bar, "&Ansicht", 4), ViewEntries("&Seite"));
  AddEntries(actions, bar, TopMenu(bar, "A&usführen", 5),
             {{"ActPrintJobList"}, {"-"}, {"ActRunMacro"}, {"ActRunStopMacro"}, {"-"}, {"ActRunDial"}});
}

void TQelDataWindowMenus::BuildStandardMenu() {
  TQelDataWindowActions& actions = window_.Actions();
  QMenuBar* bar = UserModeMenuStandard;
  AddEntries(actions, bar, TopMenu(bar, "&Tabelle", 1),
             {{"ActFileTableList"}, {"-"}, {"ActFileImportDataSets"}, {"ActFileExportDataSets"}, {"-"},
              {"ActFileSetupPrinter"}, {"ActFileSettings"}, {"-"}, {"ActFileExit"}});
  AddEntries(actions, bar, TopMenu(bar, "&Bearbeiten", 2), EditEntries(false));
  AddEntries(actions, bar, TopMenu(bar, "&Suchen", 3), SearchEntries("Gehe zu"));
  AddEntries(actions, bar, TopMenu(bar, "&Ansicht", 4), ViewEntries("Seite"));
  AddEntries(actions, bar, TopMenu(bar, "&Ausführen", 5), {{"ActRunDial"}, {"-"}, {"ActRunMacroList"}});
  AddEntries(actions, bar, TopMenu(bar, "&Drucken", 8), {{"ActPrintJobList"}});
  AddEntries(actions, bar, TopMenu(bar, "&Fenster", 50), {{"ActWindowClose"}, {"ActWindowCloseAll"}});
  AddEntries(actions, bar, TopMenu(bar, "&Hilfe", 51), {{"ActHelpContent"}, {"ActHelpUsage"}, {"-"}, {"ActHelpInfo"}});
}

// The design bar is filled in two steps with the sort box placed between them. The standard bar
// gets no box, and the user-mode bar stays empty until BuildUserModeMenus.
void TQelDataWindowMenus::BuildToolBars() {
  TQelDataWindowActions& actions = window_.Actions();
  auto makeBar = [&](const char* name) {
    auto* bar = new QToolBar();
    bar->setObjectName(QString::fromLatin1(name));
    bar->setIconSize(QSize(20, 20));
    bar->setMovable(false);
    bar->hide();
    return bar;
  };
  auto fill = [&](QToolBar* bar, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const bool separator = QString::fromLatin1(name) == QLatin1String("-");
      auto* button = new TQelToolButton(separator ? TQelToolButton::tbsSeparator : TQelToolButton::tbsButton, bar);
      if (!separator) {
        QAction* action = actions.Action(name);
        QelSetImageIndex(button, QelImageIndex(action));
        button->SetAction(action);
      }
      bar->addWidget(button);
    }
  };
  NoUserModeToolBar = makeBar("NoUserModeToolBar");
  fill(NoUserModeToolBar,
       {"ActEditCut", "ActEditCopy", "ActEditPaste", "ActEditAppendRecords", "ActEditEditRecords",
        "ActEditDeleteRecord", "-", "ActSearchByCondition", "ActSearchReplace", "ActSearchFindNext", "ActSearchFirst",
        "ActSearchPrevious", "ActSearchNext", "ActSearchLast", "ActSearchPrevMarker", "ActSearchNextMarker",
        "ActSearchSwitchMark", "ActSearchRemoveMarks", "ActViewPrevPage", "ActViewNextPage", "-", "ActViewForm",
        "ActViewSortorder"});
  SortOrderComboBox = new QComboBox();
  SortOrderComboBox->setObjectName(QStringLiteral("SortOrderComboBox"));
  SortOrderComboBox->setFixedWidth(kSortBoxWidth);
  // Only the user's choice sets an order: the window shows its own quietly.
  connect(SortOrderComboBox, &QComboBox::activated, this, [this](int entry) { window_.SortOrderComboBoxChange(entry); });
  // setDefaultWidget hands the combo box over to the action, which deletes it. That is why the box
  // is missing from owned_ and goes with sortBoxOwner_ in the destructor.
  sortBoxAction_ = new QWidgetAction(this);
  sortBoxAction_->setDefaultWidget(SortOrderComboBox);
  // The "ActViewMarkedOnly" button does not exist yet, so PlaceSortBox finds no match and appends
  // the box; the two buttons of the next call then follow it.
  PlaceSortBox(NoUserModeToolBar);
  fill(NoUserModeToolBar, {"ActViewMarkedOnly", "ActViewAllRecords"});
  UserModeToolBarStandard = makeBar("UserModeToolBarStandard");
  fill(UserModeToolBarStandard,
       {"ActFileExit", "-", "ActEditCut", "ActEditCopy", "ActEditPaste", "ActEditAppendRecords", "ActEditEditRecords",
        "ActEditDeleteRecord", "-", "ActSearchByCondition", "ActSearchReplace", "ActSearchFindNext", "ActSearchFirst",
        "ActSearchPrevious", "ActSearchNext", "ActSearchLast", "ActSearchPrevMarker", "ActSearchNextMarker",
        "ActSearchSwitchMark", "ActSearchRemoveMarks", "ActViewPrevPage", "ActViewNextPage", "-", "ActViewForm",
        "ActViewSortorder", "ActViewMarkedOnly", "ActViewAllRecords", "-", "ActHelpContent"});
  UserModeToolBar = makeBar("UserModeToolBar");
}

void TQelDataWindowMenus::BuildPopup() {
  TQelDataWindowActions& actions = window_.Actions();
  PopupMenuNavigation = new QMenu();
  PopupMenuNavigation->setObjectName(QStringLiteral("PopupMenuNavigation"));
  for (const char* name : {"ActEditUndoRecord", "ActEditDeleteRecord", "-", "ActSearchFirst", "ActSearchPrevious",
                           "ActSearchNext", "ActSearchLast", "ActSearchPrevMarker", "ActSearchNextMarker", "-",
                           "ActSearchSwitchMark", "ActSearchRemoveMarks"}) {
    if (QString::fromLatin1(name) == QLatin1String("-")) {
      PopupMenuNavigation->addSeparator()->setText(QStringLiteral("-"));
      continue;
    }
    QAction* action = actions.Action(name);
    auto* item = new TQelMenuItem(action->text(), PopupMenuNavigation);
    item->SetAction(action);
    PopupMenuNavigation->addAction(item);
  }
}

// The box leaves its old bar first, because the action's one default widget can stand in one place
// at a time. sortBoxBar_ is null on the first call or after the old bar was freed, and then there
// is nothing to take out.
void TQelDataWindowMenus::PlaceSortBox(QToolBar* bar) {
  if (sortBoxBar_ == bar) return;
  if (sortBoxBar_) sortBoxBar_->removeAction(sortBoxAction_);
  sortBoxBar_ = bar;
  if (bar == NoUserModeToolBar) {
    // In the design-mode bar the box stands between the sort-order button
    // and the marked-only button.
    QAction* before = nullptr;
    // addWidget wraps a button in an action of its own, and insertAction needs that wrapper, not
    // the command's action. So the button is found by its command and mapped back through
    // widgetForAction; without a match, before stays null and the box goes to the end.
    for (TQelToolButton* button : QelToolButtons(bar))
      if (button->Action() == window_.Actions().Action("ActViewMarkedOnly"))
        for (QAction* action : bar->actions())
          if (bar->widgetForAction(action) == button) before = action;
    bar->insertAction(before, sortBoxAction_);
  } else {
    // After every button the builder places.
    bar->addAction(sortBoxAction_);
  }
}

// Mode 0 returns to the fixed design pair and leaves the window flags alone. Other modes build the
// user-mode pair, make it current and adjust the placement widget's frame. Both paths update the
// actions before OnMenusBuilt, so the callback finds the current menu and fresh states.
void TQelDataWindowMenus::SetUserMode(uint8_t mode) {
  if (mode == 0) {
    PlaceSortBox(NoUserModeToolBar);
    currentMenu_ = NoUserModeMenu;
    currentToolBar_ = NoUserModeToolBar;
    window_.Actions().UpdateActions();
    if (window_.OnMenusBuilt) window_.OnMenusBuilt(window_);
    return;
  }
  BuildUserModeMenus(mode);
  if (UserModeMenu->actions().isEmpty()) {
    auto* empty = new QAction(QString(), UserModeMenu);
    empty->setEnabled(false);
    UserModeMenu->addAction(empty);
  }
  currentMenu_ = UserModeMenu;
  // A null bar means there is nothing to dock when the mask yields no tool buttons.
  currentToolBar_ = QelToolButtons(UserModeToolBar).empty() ? nullptr : UserModeToolBar;
  QWidget* placement = window_.PlacementWidget();
  if (placement != nullptr && placement != &window_ && !window_.Embedded) {
    Qt::WindowFlags flags = placement->windowFlags();
    if (mode == 1) flags &= ~(Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    if (!window_.AllowClose) flags &= ~Qt::WindowCloseButtonHint;
    if (flags != placement->windowFlags()) {
      // setWindowFlags hides the widget, so its visibility is read before and restored after. The
      // comparison above spares that hide and show when no flag changes.
      const bool shown = placement->isVisible();
      placement->setWindowFlags(flags);
      if (shown) placement->show();
    }
  }
  window_.Actions().UpdateActions();
  if (window_.OnMenusBuilt) window_.OnMenusBuilt(window_);
}

// Modes other than 1 and 2 leave the user-mode pair as it was. UserModeFlag is set after the build
// but before the action update, so the states are computed with the new mode.
void TQelDataWindowMenus::BuildUserModeMenus(uint8_t mode) {
  if (mode != 1 && mode != 2) return;
  TQelDataWindowActions& actions = window_.Actions();
  actions.AssignActionTags();
  TQelMenuBuilder builder;
  builder.ActionList = actions.List();
  builder.OnUserCommand = [&actions](ThvUserAction& sender) { actions.ActRunMacroDirectExecute(&sender); };
  const TQelMask& mask = window_.Mask();
  builder.BuildMainMenu(mask.MenuFilter, UserModeMenu, UserModeMenuStandard);
  builder.BuildToolbar(mask.ToolbarFilter, UserModeToolBar, UserModeToolBarStandard);
  builder.BuildShortcuts(mask.AccelFilter);
  // Every window fills the frame in single-document style: no arranging.
  window_.UserModeFlag = mode;
  actions.UpdateActions();
  // Comes after BuildToolbar, since the box is appended behind the buttons present by then.
  // Without the sort-order list the box is parked in the design bar, which is not current in user
  // mode.
  PlaceSortBox(mask.ShowSortOrderList != 0 ? UserModeToolBar : NoUserModeToolBar);
}

// Null until the first SetUserMode, and again once the menu has been deleted, because the field is
// a QPointer.
QMenuBar* TQelDataWindowMenus::CurrentMenu() const { return currentMenu_; }
QToolBar* TQelDataWindowMenus::CurrentToolBar() const { return currentToolBar_; }

// ---- the window's side

void TQelDataWindow::SetUserMode(uint8_t userMode) {
  // Base class first, then the menus, then the status bar: FollowHints needs the menu and bar just
  // made current. The bar may be null.
  TQelStandardForm::SetUserMode(userMode);
  menus_->SetUserMode(userMode);
  // A user-mode menu and bar are built anew from the form's definitions.
  statusBar_->FollowHints(menus_->CurrentMenu());
  statusBar_->FollowHints(menus_->CurrentToolBar());
}

QStatusBar* TQelDataWindow::GetStatusBar() { return statusBar_.data(); }

QMenuBar* TQelDataWindow::GetMenuBar() { return menus_->CurrentMenu(); }

QToolBar* TQelDataWindow::GetToolBar() { return menus_->CurrentToolBar(); }

// ---- the placeholders

namespace {

struct TPlaceholder {
  QWidget* container = nullptr;
  TQelMenuItem* item = nullptr;
};

TPlaceholder FindPlaceholder(QMenuBar* menu, int32_t command) {
  TPlaceholder found;
  ThvMenuIterator walk;
  walk.Root = menu;
  walk.Iterate(nullptr, [&](QObject* item, void*, QObject* parent) -> QObject* {
    if (auto* proxy = qobject_cast<TQelMenuItem*>(item); proxy != nullptr && QelTag(proxy) == command && found.item == nullptr)
      found = {qobject_cast<QWidget*>(parent), proxy};
    if (auto* bar = qobject_cast<QMenuBar*>(item)) return bar;
    auto* action = qobject_cast<QAction*>(item);
    return action != nullptr ? action->menu() : nullptr;
  });
  return found;
}

QString Ansi(const std::string& text) { return QelMenuText(text); }

bool IsProjectEvent(const std::string& name) {
  const QString upper = Ansi(name).toUpper();
  return upper == QLatin1String("ONOPENPROJECT") || upper == QLatin1String("ONCLOSEPROJECT");
}

}  // namespace

// Generated items have the menu bar as parent wherever they are inserted, so findChildren reaches
// the last fill in all submenus, and the QelGenerated property tells them from fixed items. The
// loop runs over a separate list, so deleting meanwhile does not disturb it.
void QelBuildDataWindowMenus(TQelDataWindow& window, const TQelDataWindowMenuLists& lists) {
  const bool userMode = window.UserModeFlag != 0;
  TQelDataWindowMenus& menus = window.Menus();
  QMenuBar* menu = userMode ? menus.UserModeMenu : menus.NoUserModeMenu;
  // The last fill's items go.
  for (QAction* action : menu->findChildren<QAction*>())
    if (action->property("QelGenerated").toBool()) delete action;
  TQelDataWindowActions& actions = window.Actions();
  // Items before (in front of) or after the placeholder, in order.
  auto fill = [&](int32_t command, bool inFront, const std::vector<QString>& captions, const std::vector<int32_t>& tags,
                  const std::function<void(QAction&)>& click) {
    TPlaceholder placeholder = FindPlaceholder(menu, command);
    if (placeholder.item == nullptr || placeholder.container == nullptr) return;
    QAction* before = placeholder.item;
    // With siblings A, P, B and P the placeholder, before becomes B and the captions x, y give A,
    // P, x, y, B. If P is last, before is null, which appends. In front, the result is A, x, y, P,
    // B.
    if (!inFront) {
      const QList<QAction*> siblings = placeholder.container->actions();
      const qsizetype at = siblings.indexOf(placeholder.item);
      before = at + 1 < siblings.size() ? siblings[at + 1] : nullptr;
    }
    for (size_t i = 0; i < captions.size(); ++i) {
      auto* item = new QAction(captions[i], menu);
      item->setProperty("QelGenerated", true);
      QelSetTag(item, tags[i]);
      item->setData(tags[i]);
      QObject::connect(item, &QAction::triggered, menu, [item, click] { click(*item); });
      placeholder.container->insertAction(before, item);
    }
    // Hidden, not deleted, so the next fill can find the position again. This happens for an empty
    // list too.
    placeholder.item->SetHidden(true);
  };
  // The returned callback outlives this function: name must point to a string literal, and actions
  // refers to the window's own object, not to a local.
  auto runAction = [&actions](const char* name) {
    return [&actions, name](QAction& item) { actions.Execute(QString::fromLatin1(name), &item); };
  };
  // Tables go in front of their placeholder, the other lists behind theirs. The tag carries the
  // table's position to OnTableItemClick, which may be unset.
  if (userMode) {
    std::vector<QString> captions;
    std::vector<int32_t> tags;
    for (const auto& [form, position] : lists.TableForms) {
      captions.push_back(QelMenuCaptionOf(Ansi(form)));
      tags.push_back(position);
    }
    auto click = lists.OnTableItemClick;
    fill(10504, true, captions, tags, [click](QAction& item) {
      if (click) click(item);
    });
  }
  // Without a main table fill is not called, so this placeholder stays as it is. Tags count from
  // 1: a third order named "Ort" becomes "Nach Ort..." with tag 3.
  if (window.MainTable() != nullptr) {
    std::vector<QString> captions;
    std::vector<int32_t> tags;
    for (size_t i = 0; i < lists.SortOrders.size(); ++i) {
      captions.push_back(QStringLiteral("Nach ") + Ansi(lists.SortOrders[i]) + QStringLiteral("..."));
      tags.push_back(static_cast<int32_t>(i + 1));
    }
    fill(10561, false, captions, tags, runAction("ActSearchIndexList"));
  }
  // Procedures that expect parameters are left out, as a menu click has none to give. Underscores
  // show as spaces: "Liste_drucken" reads "Liste drucken". The tags are all 0, so they do not tell
  // the items apart.
  if (userMode) {
    std::vector<QString> captions;
    for (const auto& [name, parameters] : lists.Procedures) {
      if (parameters != 0 || IsProjectEvent(name)) continue;
      QString caption = Ansi(name);
      caption.replace(QLatin1Char('_'), QLatin1Char(' '));
      captions.push_back(caption);
    }
    fill(10505, false, captions, std::vector<int32_t>(captions.size(), 0), runAction("ActRunMacroList"));
  }
  std::vector<QString> jobs;
  for (const std::string& job : lists.Jobs) jobs.push_back(Ansi(job));
  fill(10558, false, jobs, std::vector<int32_t>(jobs.size(), 0), runAction("ActPrintJobList"));
}

// Group 50 is what BuildStandardMenu gives "&Fenster". The design menu has no such group, so the
// result there is null.
QMenu* TQelDataWindow::GetWindowMenu() {
  QMenuBar* menu = menus_->CurrentMenu();
  if (menu == nullptr) return nullptr;
  for (QAction* item : menu->actions())
    if (QelGroupIndex(item) == 50 && item->menu() != nullptr) return item->menu();
  return nullptr;
}
