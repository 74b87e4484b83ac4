// The menu designer: the modal dialog in which a form's own main menu,
// tool bar and keyboard shortcuts are edited on three pages, each with an
// inspector, the entries and the structure buttons, and previewed.  The
// rules (commands, checks, loading and saving) are TQelMenuDesign's; the
// dialog shows them and asks the user.
//
// Set-up before it is run, in this order: SetStandardMenu, SetMenuFilter,
// SetStandardToolBar, SetToolbarFilter, SetAccelFilter, the sort-order check
// box, AddUserCommand per user command.  After OK the caller saves with
// SaveMenu, SaveToolbar and SaveShortcuts.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

#include "app/designers/menu/QelMenuEditEntries.h"
#include "app/designers/model/menu/QelMenuDesign.h"

class QAction;
class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TQelPropertyGrid;
class TQelQtPublishedProperties;
struct TQelPropertyRow;

// The window's standard menu and bar as the rules take them.  `images`: the
// pictures the bar's image indexes refer to (the window's action list's).
// `actions` numbers the actions alike for the menu and the bar.
TQelStandardItem QelReadStandardMenu(QMenuBar* menu, std::vector<QAction*>& actions);
std::vector<TQelStandardButton> QelReadStandardToolBar(QToolBar* bar, const std::vector<QIcon>& images,
                                                       std::vector<QAction*>& actions);
// A picture drawn on the transparent colour 0xFF00FF as a 24-bit BMP.
std::string QelStandardPictureBmp(const QIcon& icon, QSize size);
// A BMP's picture with its bottom-left colour left out.
QPixmap QelTransparentPicture(const std::string& bmp);

// The tool-bar list's line: a 3D square holding the picture, the text
// beside it.
class TQelToolButtonLineDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kLineHeight = 27;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TQelMenuEditForm : public QDialog {
  Q_OBJECT

 public:
  explicit TQelMenuEditForm(QWidget* parent = nullptr);
  ~TQelMenuEditForm() override;

  void SetStandardMenu(QMenuBar* menu);
  void SetMenuFilter(TMenuFilter* filter);
  void SetStandardToolBar(QToolBar* bar, const std::vector<QIcon>& images);
  void SetToolbarFilter(TToolbarFilter* filter);
  void SetAccelFilter(TAccelFilter* filter);
  void AddUserCommand(const std::string& command);
  QCheckBox* ShowSortOrderList() const { return sortOrderList_; }

  void SaveMenu(TMenuFilter* filter);
  void SaveToolbar(TToolbarFilter* filter);
  void SaveShortcuts(TAccelFilter* filter);

  bool Accepted = false;
  TQelMenuDesign& Design() { return design_; }

  // The parts the tests drive.
  QTabWidget* Pages() const { return pages_; }
  QTreeWidget* MenuTree() const { return tree_; }
  QListWidget* ButtonList() const { return buttons_; }
  QListWidget* ShortcutList() const { return shortcuts_; }
  TQelPropertyGrid* MenuInspector() const { return menuGrid_; }
  TQelPropertyGrid* ButtonInspector() const { return buttonGrid_; }
  TQelPropertyGrid* ShortcutInspector() const { return shortcutGrid_; }
  QMenu* TreePopup() const { return popup_; }
  QPushButton* PageButton(int page, const QString& caption) const;
  // The preview window while it is open (null otherwise).
  QDialog* Preview() const { return preview_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenuPage();
  void BuildButtonPage();
  void BuildShortcutPage();
  void LoadPages();

  // ---- menu page
  void FillTree();
  QTreeWidgetItem* AddTreeItem(TQelMenuNode* node, QTreeWidgetItem* parent, int at);
  TQelMenuNode* SelectedNode() const;
  QTreeWidgetItem* ItemOf(const TQelMenuNode* node) const;
  void SelectNode(TQelMenuNode* node);
  void ShowNode();
  void MenuStructure(int which);
  void MenuStandard();
  bool MenuValue(const TQelPropertyRow& row, const std::string& text);

  // ---- tool-bar page
  TToolButtonListEntry* NewButtonEntry(const TQelButtonEntry& entry);
  void FillButtons();
  void SetButtonLine(int line, const TToolButtonListEntry& entry);
  void ShowButton();
  void ButtonAdd(bool append);
  void ButtonRemove();
  void ButtonStandard();
  bool ButtonValue(const TQelPropertyRow& row, const std::string& text);
  bool ChoosePicture();

  // ---- shortcut page
  TAccelListEntry* NewAccelEntry(const TQelAccelEntry& entry);
  void FillShortcuts();
  void ShowShortcut();
  void ShortcutAdd(bool append);
  void ShortcutRemove();
  void ShortcutStandard();
  bool ShortcutValue(const TQelPropertyRow& row, const std::string& text);

  void Warn(const std::string& message);
  void ShowWarnings(const std::vector<std::string>& warnings);
  void RunPreview();

  TQelMenuDesign design_;
  TMenuFilter* menuFilter_ = nullptr;
  TToolbarFilter* toolbarFilter_ = nullptr;
  TAccelFilter* accelFilter_ = nullptr;
  std::vector<std::string> commandTexts_;
  QSize standardImageSize_{20, 20};

  QTabWidget* pages_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QMenu* popup_ = nullptr;
  QListWidget* buttons_ = nullptr;
  QListWidget* shortcuts_ = nullptr;
  QCheckBox* sortOrderList_ = nullptr;
  TQelPropertyGrid* menuGrid_ = nullptr;
  TQelPropertyGrid* buttonGrid_ = nullptr;
  TQelPropertyGrid* shortcutGrid_ = nullptr;
  std::vector<std::unique_ptr<TToolButtonListEntry>> buttonEntries_;
  std::vector<std::unique_ptr<TAccelListEntry>> accelEntries_;
  std::unique_ptr<TQelQtPublishedProperties> menuProperties_;
  std::unique_ptr<TQelQtPublishedProperties> buttonProperties_;
  std::unique_ptr<TQelQtPublishedProperties> accelProperties_;
  std::vector<QAction*> standardActions_;
  bool loaded_ = false;
  QDialog* preview_ = nullptr;
};
