// A data window's menus and tool bars: the fixed design-mode menu and bar,
// the standard user-mode menu and bar, the user-mode menu and bar built
// from the form's definitions, and the navigation pop-up.  The frame merges
// the current menu into its own by the top-level items' group indexes and
// docks the current bar.  Every item and button carries its command id.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidgetAction;
class TQelDataWindow;

// What the frame puts in place of a data window's placeholder items.
struct TQelDataWindowMenuLists {
  // The tables with a user-mode form: the form's name and the table's
  // position in the project + 1.
  std::vector<std::pair<std::string, int32_t>> TableForms;
  std::function<void(QAction& item)> OnTableItemClick;
  // The window's sort orders (its index list).
  std::vector<std::string> SortOrders;
  // The procedures of the window's module with their parameter counts.
  std::vector<std::pair<std::string, int32_t>> Procedures;
  // The job and report elements of the window's table.
  std::vector<std::string> Jobs;
};

// Fills the placeholders of the window's current menu (the user-mode menu
// in user mode, else the design-mode one): tables (10504, user mode only),
// sort orders (10561), procedures (10505, user mode only) and jobs (10558).
// The items of an earlier fill go first; a placeholder the menu does not
// hold is skipped.  Texts are Windows-1252.
void QelBuildDataWindowMenus(TQelDataWindow& window, const TQelDataWindowMenuLists& lists);

class TQelDataWindowMenus : public QObject {
  Q_OBJECT

 public:
  explicit TQelDataWindowMenus(TQelDataWindow& window);
  // The menus and bars belong to no widget (the frame takes the current
  // ones over while the window is active), so they go here.
  ~TQelDataWindowMenus() override;

  QMenuBar* NoUserModeMenu = nullptr;
  QMenuBar* UserModeMenuStandard = nullptr;
  QMenuBar* UserModeMenu = nullptr;
  QToolBar* NoUserModeToolBar = nullptr;
  QToolBar* UserModeToolBarStandard = nullptr;
  QToolBar* UserModeToolBar = nullptr;
  QMenu* PopupMenuNavigation = nullptr;
  QComboBox* SortOrderComboBox = nullptr;

  // Mode 0 takes the design-mode menu and bar; 1 and 2 build the user-mode
  // ones.
  void SetUserMode(uint8_t mode);
  void BuildUserModeMenus(uint8_t mode);
  QMenuBar* CurrentMenu() const;
  QToolBar* CurrentToolBar() const;

 private:
  void BuildDesignMenu();
  void BuildStandardMenu();
  void BuildToolBars();
  void BuildPopup();
  void PlaceSortBox(QToolBar* bar);
  TQelDataWindow& window_;
  QWidgetAction* sortBoxAction_ = nullptr;
  QPointer<QToolBar> sortBoxBar_;
  // What is still here of the menus and bars (the frame may have freed a
  // bar it took over).
  std::vector<QPointer<QWidget>> owned_;
  QPointer<QWidgetAction> sortBoxOwner_;
  QPointer<QMenuBar> currentMenu_;
  QPointer<QToolBar> currentToolBar_;
};
