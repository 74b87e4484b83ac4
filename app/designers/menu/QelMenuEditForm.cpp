/*
 * Lets the user edit a menu, a tool bar and shortcuts on three tabs, pairing a tree or list with a
 * property grid. The standard menu and tool bar are first read into plain records. The Set methods
 * pass these and the filters on, and the first show fills the pages from design_, so set-up must
 * come before showing. Menu edits act directly on design_'s nodes, while buttons and shortcuts
 * live in buttonEntries_ and accelEntries_, whose order must match the list rows. done() rejects
 * duplicate shortcuts, and the Save methods write to the caller's filters.
 */
#include "app/designers/menu/QelMenuEditForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/designers/model/menu/QelMenuBitmap.h"
#include "app/forms/menus/QelMenuUtils.h"
#include "app/forms/menus/QelVirtualKeys.h"
#include "app/forms/model/QelMaskElement.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/propertygrid/QelQtPublishedProperties.h"
#include "foundation/hvCodePage.h"

namespace {

// Item data roles: tree items keep a raw pointer to their menu node under the first, button lines
// keep their separator flag under the second, where the delegate reads it.
constexpr int kNodeRole = Qt::UserRole;
constexpr int kSeparatorRole = Qt::UserRole + 1;

// For messages from the design, which are UTF-8. Captions and commands are in the ANSI code page
// and go through QelAnsiToQString instead, so the two conversions must not be swapped.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Gives an action a stable number: its position in the shared list, appended on first sight. Two
// different actions get 0 and 1, and meeting the first again returns 0; null gives -1 and adds
// nothing. Menu and tool bar are read with the same list, so one action has the same number in
// both.
int ActionNumber(std::vector<QAction*>& actions, QAction* action) {
  if (action == nullptr) return -1;
  const auto at = std::find(actions.begin(), actions.end(), action);
  if (at != actions.end()) return static_cast<int>(at - actions.begin());
  actions.push_back(action);
  return static_cast<int>(actions.size()) - 1;
}

// Fills one record from a menu object and recurses into its children. The menu bar itself is depth
// 0 and becomes the root record.
void ReadItem(QObject* object, TQelStandardItem& item, std::vector<QAction*>& actions, int depth) {
  item.Caption = QelQStringToAnsi(QelItemCaption(object));
  item.Tag = QelTag(object);
  QAction* action = QelItemAction(object);
  item.Action = ActionNumber(actions, action);
  // qobject_cast returns null for a null action, so entries without an action need no check of
  // their own here.
  if (auto* user = qobject_cast<ThvUserAction*>(action)) item.UserCommand = user->Command;
  if (action != nullptr && !action->shortcut().isEmpty()) {
    // A key sequence can hold several chords; the record has room for one, so just the first is
    // taken.
    const QKeyCombination combination = action->shortcut()[0];
    item.Key = QelQtKeyToVirtualKey(combination.key());
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    item.ShiftState = static_cast<uint8_t>(((modifiers & Qt::ShiftModifier) ? ssShift : 0) |
                                           ((modifiers & Qt::ControlModifier) ? ssCtrl : 0) |
                                           ((modifiers & Qt::AltModifier) ? ssAlt : 0));
    // A key without a virtual-key equivalent converts to 0. Its modifiers are dropped as well, so
    // a record never holds modifiers without a key.
    if (item.Key == 0) item.ShiftState = 0;
  }
  // Checked after the fields are filled: an item at depth kQelMaxNesting + 1 is still recorded,
  // but its children are not, which bounds the recursion.
  if (depth > kQelMaxNesting) return;
  for (QObject* child : ThvMenuIterator::Children(object)) {
    item.Children.emplace_back();
    // The reference to the last child stays valid during the call, because the recursion grows
    // that child's own list and not this one.
    ReadItem(child, item.Children.back(), actions, depth + 1);
  }
}

}  // namespace

TQelStandardItem QelReadStandardMenu(QMenuBar* menu, std::vector<QAction*>& actions) {
  TQelStandardItem root;
  if (menu != nullptr) ReadItem(menu, root, actions, 0);
  return root;
}

// Renders an icon to the bytes of a 24-bit bitmap. The format has no alpha, so the image is filled
// with magenta first and the icon's transparent parts keep that colour. QelTransparentPicture
// turns it back into transparency when the lower left pixel is magenta. A null icon or empty size
// gives an empty string.
std::string QelStandardPictureBmp(const QIcon& icon, QSize size) {
  if (icon.isNull() || size.isEmpty()) return {};
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(0xFF, 0x00, 0xFF));
  {
    // The inner block ends the painter before the pixels are read back.
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size));
  }
  std::vector<uint32_t> pixels;
  // Both factors are widened before multiplying, so the product is not computed in int.
  pixels.reserve(static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()));
  // Pixels are collected row by row from the top. The mask removes the alpha byte, so a magenta
  // pixel read as 0xFFFF00FF is stored as 0xFF00FF.
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
  return QelWriteBmp24(size.width(), size.height(), pixels);
}

// Turns the buttons of a tool bar into records in bar order. Separators carry just their flag and
// tag; a button whose image index lies outside the image list keeps an empty picture. A null bar
// gives an empty list.
std::vector<TQelStandardButton> QelReadStandardToolBar(QToolBar* bar, const std::vector<QIcon>& images,
                                                       std::vector<QAction*>& actions) {
  std::vector<TQelStandardButton> buttons;
  if (bar == nullptr) return buttons;
  // Pictures are rendered at the bar's icon size, with 20 by 20 standing in when the bar reports
  // an empty size.
  const QSize size = bar->iconSize().isEmpty() ? QSize(20, 20) : bar->iconSize();
  for (TQelToolButton* button : QelToolButtons(bar)) {
    TQelStandardButton entry;
    entry.Separator = button->Style() == TQelToolButton::tbsSeparator;
    entry.Tag = QelTag(button);
    if (!entry.Separator) {
      entry.Action = ActionNumber(actions, button->Action());
      if (auto* user = qobject_cast<ThvUserAction*>(button->Action())) entry.UserCommand = user->Command;
      const int32_t image = QelImageIndex(button);
      if (image >= 0 && static_cast<size_t>(image) < images.size())
        entry.Picture = QelStandardPictureBmp(images[static_cast<size_t>(image)], size);
    }
    buttons.push_back(std::move(entry));
  }
  return buttons;
}

// Decodes bitmap bytes and makes one colour transparent: that of the lower left pixel. Bytes that
// do not decode as BMP give a null pixmap, which callers test or pass on as "no picture".
QPixmap QelTransparentPicture(const std::string& bmp) {
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<int>(bmp.size()), "BMP");
  if (image.isNull()) return {};
  // Transparency needs an alpha channel, which a decoded bitmap may lack.
  image = image.convertToFormat(QImage::Format_ARGB32);
  // Taken before the loop, because the loop also overwrites this very pixel. Alpha is masked off
  // on both sides of the comparison, so with 0xFF00FF here every pixel of that colour becomes 0,
  // fully transparent.
  const QRgb transparent = image.pixel(0, image.height() - 1) & 0xFFFFFF;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == transparent) image.setPixel(x, y, 0);
  return QPixmap::fromImage(image);
}

// ---- the tool-bar list's line

void TQelToolButtonLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  // The view uses one painter for many lines, so pen, font and render hints are put back by the
  // restore at the end.
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect line = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  painter->fillRect(line, selected ? option.palette.highlight() : option.palette.base());
  const int h = kLineHeight;
  // Separators get no button square, but their text is still drawn at the same indent, so the
  // captions line up.
  if (!index.data(kSeparatorRole).toBool()) {
    const QRect square(line.x() + 1, line.y() + 1, h - 2, h - 2);
    painter->fillRect(square, option.palette.button());
    painter->setPen(QColor(0xFF, 0xFF, 0xFF));
    painter->drawLine(square.topLeft(), square.topRight());
    painter->drawLine(square.topLeft(), square.bottomLeft());
    painter->setPen(QColor(0x80, 0x80, 0x80));
    painter->drawLine(square.bottomLeft(), square.bottomRight());
    painter->drawLine(square.topRight(), square.bottomRight());
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!picture.isNull()) {
      const int side = h - 4;
      // Each side is capped on its own, so a picture too large for the square is squeezed rather
      // than cropped. Even sizes are then raised by one: a picture 16 pixels wide is drawn 17
      // wide, without smoothing because of the hint set above.
      int width = std::min(picture.width(), side);
      int height = std::min(picture.height(), side);
      // Odd sizes centre on whole pixels.
      if (width % 2 == 0) ++width;
      if (height % 2 == 0) ++height;
      const QRect inner(square.x() + 1, square.y() + 1, side, side);
      painter->drawPixmap(QRect(inner.x() + (side - width) / 2, inner.y() + (side - height) / 2, width, height),
                          picture);
    }
  }
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(option.font);
  // The text starts behind the square plus a gap of 6. The width is held at 0 or more for lines
  // narrower than that.
  painter->drawText(QRect(line.x() + h + 6, line.y(), std::max(0, line.width() - h - 6), line.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
  painter->restore();
}

// The height is fixed because paint() derives the square from kLineHeight; the width still follows
// the text.
QSize TQelToolButtonLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width(), kLineHeight};
}

// ---- the dialog

namespace {

// Auto-default is switched off because push buttons in a dialog have it by default, and Return
// would then press the focused one instead of OK. The button gets its parent widget later, when
// the column is added to the page's layout.
QPushButton* AddButton(QVBoxLayout* column, const QString& caption, const char* name) {
  auto* button = new QPushButton(caption);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  column->addWidget(button);
  return button;
}

// Builds the framed property grid that stands at the left of a page. The grid belongs to the box,
// which the page takes over through its layout.
TQelPropertyGrid* AddInspector(QHBoxLayout* row, const char* name) {
  auto* box = new QGroupBox(QStringLiteral("Eigenschaften"));
  auto* layout = new QVBoxLayout(box);
  auto* grid = new TQelPropertyGrid();
  grid->setObjectName(QString::fromLatin1(name));
  layout->addWidget(grid);
  box->setFixedWidth(250);
  row->addWidget(box);
  return grid;
}

}  // namespace

// The pages are built in tab order: menu 0, tool bar 1, shortcuts 2. done() switches to the
// shortcut page by that number, so reordering the calls would break it.
TQelMenuEditForm::TQelMenuEditForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("QelMenuEditForm"));
  setWindowTitle(QStringLiteral("VorlaneDB Menü Designer"));
  resize(647, 452);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget();
  pages_->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(pages_);
  BuildMenuPage();
  BuildButtonPage();
  BuildShortcutPage();
  auto* buttons = new QHBoxLayout();
  auto* preview = new QPushButton(QStringLiteral("Vorschau"));
  preview->setObjectName(QStringLiteral("BtnPreview"));
  preview->setAutoDefault(false);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("BtnOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"));
  cancel->setObjectName(QStringLiteral("BtnCancel"));
  cancel->setAutoDefault(false);
  buttons->addWidget(preview);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(preview, &QPushButton::clicked, this, &TQelMenuEditForm::RunPreview);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  pages_->setCurrentIndex(0);
  // Possible only after the pages are built, since the Build methods create the grids. The filter
  // keeps Return in a grid from reaching the dialog.
  for (TQelPropertyGrid* grid : {menuGrid_, buttonGrid_, shortcutGrid_}) grid->installEventFilter(this);
}

// Members such as buttonEntries_ are destroyed right after this body, but the child widgets only
// later, in the QObject destructor. Without the detaching here the grids would outlive the objects
// they point to.
TQelMenuEditForm::~TQelMenuEditForm() {
  // The inspectors first: they refer to the entries and the proxy's node.
  menuGrid_->SetObjects({});
  buttonGrid_->SetObjects({});
  shortcutGrid_->SetObjects({});
  TreeNodeInspectorProxy().Node = nullptr;
  TreeNodeInspectorProxy().Commands = nullptr;
  tree_->clear();
}

// Finds a button by its visible caption, or returns null. The page number is needed because
// captions such as "Einfügen" occur on several pages; it must be the index of an existing tab.
QPushButton* TQelMenuEditForm::PageButton(int page, const QString& caption) const {
  for (QPushButton* button : pages_->widget(page)->findChildren<QPushButton*>())
    if (button->text() == caption) return button;
  return nullptr;
}

void TQelMenuEditForm::BuildMenuPage() {
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("TabMenu"));
  auto* row = new QHBoxLayout(page);
  menuGrid_ = AddInspector(row, "MenuInspector");
  tree_ = new QTreeWidget();
  tree_->setObjectName(QStringLiteral("MenuTree"));
  tree_->setAccessibleName(QStringLiteral("Menüstruktur"));
  tree_->setHeaderHidden(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  row->addWidget(tree_, 1);
  auto* column = new QVBoxLayout();
  connect(AddButton(column, QStringLiteral("Einfügen"), "BtnMenuInsert"), &QPushButton::clicked, this,
          [this] { MenuStructure(1); });
  connect(AddButton(column, QStringLiteral("Anhängen"), "BtnMenuAppend"), &QPushButton::clicked, this,
          [this] { MenuStructure(0); });
  connect(AddButton(column, QStringLiteral("Unterordnen"), "BtnMenuSubordinate"), &QPushButton::clicked, this,
          [this] { MenuStructure(2); });
  connect(AddButton(column, QStringLiteral("Entfernen"), "BtnMenuRemove"), &QPushButton::clicked, this,
          [this] { MenuStructure(3); });
  connect(AddButton(column, QStringLiteral("Standard"), "BtnMenuStandard"), &QPushButton::clicked, this,
          &TQelMenuEditForm::MenuStandard);
  column->addStretch();
  row->addLayout(column);
  pages_->addTab(page, QStringLiteral("Menü"));

  // The context menu offers the same five operations as the button column and calls the same
  // methods, so a change to one has to be made in both.
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("MenuTreePopup"));
  connect(popup_->addAction(QStringLiteral("E&ntfernen")), &QAction::triggered, this, [this] { MenuStructure(3); });
  connect(popup_->addAction(QStringLiteral("&Einfügen")), &QAction::triggered, this, [this] { MenuStructure(1); });
  connect(popup_->addAction(QStringLiteral("&Anhängen")), &QAction::triggered, this, [this] { MenuStructure(0); });
  connect(popup_->addAction(QStringLiteral("E&inschieben")), &QAction::triggered, this, [this] { MenuStructure(2); });
  connect(popup_->addAction(QStringLiteral("&Standard")), &QAction::triggered, this, &TQelMenuEditForm::MenuStandard);
  // The position arrives in viewport coordinates, so it is mapped from the viewport and not from
  // the tree widget.
  connect(tree_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(tree_->viewport()->mapToGlobal(at)); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { ShowNode(); });

  TQelPropertyGridModel& model = menuGrid_->Model();
  // Texts entered in the grid go through MenuValue, which lets the design check and store them.
  model.OnSetValue = [this](const TQelPropertyRow& row, const std::string& text) { return MenuValue(row, text); };
}

void TQelMenuEditForm::BuildButtonPage() {
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("TabToolbar"));
  auto* row = new QHBoxLayout(page);
  buttonGrid_ = AddInspector(row, "ButtonInspector");
  auto* middle = new QVBoxLayout();
  auto* caption = new QLabel(QStringLiteral("Schalter"));
  middle->addWidget(caption);
  buttons_ = new QListWidget();
  buttons_->setObjectName(QStringLiteral("ButtonList"));
  buttons_->setSelectionMode(QAbstractItemView::SingleSelection);
  // A view does not take ownership of its delegate; the parent passed here is what deletes it.
  buttons_->setItemDelegate(new TQelToolButtonLineDelegate(buttons_));
  buttons_->setUniformItemSizes(true);
  caption->setBuddy(buttons_);
  middle->addWidget(buttons_, 1);
  sortOrderList_ = new QCheckBox(QStringLiteral("Sortierungsliste anzeigen"));
  sortOrderList_->setObjectName(QStringLiteral("ChkShowSortOrderList"));
  middle->addWidget(sortOrderList_);
  row->addLayout(middle, 1);
  auto* column = new QVBoxLayout();
  connect(AddButton(column, QStringLiteral("Einfügen"), "BtnButtonInsert"), &QPushButton::clicked, this,
          [this] { ButtonAdd(false); });
  connect(AddButton(column, QStringLiteral("Anhängen"), "BtnButtonAppend"), &QPushButton::clicked, this,
          [this] { ButtonAdd(true); });
  connect(AddButton(column, QStringLiteral("Entfernen"), "BtnButtonRemove"), &QPushButton::clicked, this,
          &TQelMenuEditForm::ButtonRemove);
  connect(AddButton(column, QStringLiteral("Standard"), "BtnButtonStandard"), &QPushButton::clicked, this,
          &TQelMenuEditForm::ButtonStandard);
  column->addStretch();
  row->addLayout(column);
  pages_->addTab(page, QStringLiteral("Schalterleiste"));
  connect(buttons_, &QListWidget::currentRowChanged, this, [this] { ShowButton(); });

  TQelPropertyGridModel& model = buttonGrid_->Model();
  model.OnSetValue = [this](const TQelPropertyRow& row, const std::string& text) { return ButtonValue(row, text); };
  // The picture dialog belongs to the "Image" row alone. For other rows the comparison fails,
  // ChoosePicture is not called and the result is false.
  model.OnCallEditor = [this](const TQelPropertyRow& row) { return row.Property == "Image" && ChoosePicture(); };
}

void TQelMenuEditForm::BuildShortcutPage() {
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("TabShortcuts"));
  auto* row = new QHBoxLayout(page);
  shortcutGrid_ = AddInspector(row, "ShortcutInspector");
  auto* middle = new QVBoxLayout();
  auto* caption = new QLabel(QStringLiteral("Tastenkombinationen"));
  middle->addWidget(caption);
  shortcuts_ = new QListWidget();
  shortcuts_->setObjectName(QStringLiteral("ShortcutList"));
  shortcuts_->setSelectionMode(QAbstractItemView::SingleSelection);
  caption->setBuddy(shortcuts_);
  middle->addWidget(shortcuts_, 1);
  row->addLayout(middle, 1);
  auto* column = new QVBoxLayout();
  connect(AddButton(column, QStringLiteral("Einfügen"), "BtnShortcutInsert"), &QPushButton::clicked, this,
          [this] { ShortcutAdd(false); });
  connect(AddButton(column, QStringLiteral("Anhängen"), "BtnShortcutAppend"), &QPushButton::clicked, this,
          [this] { ShortcutAdd(true); });
  connect(AddButton(column, QStringLiteral("Entfernen"), "BtnShortcutRemove"), &QPushButton::clicked, this,
          &TQelMenuEditForm::ShortcutRemove);
  connect(AddButton(column, QStringLiteral("Standard"), "BtnShortcutStandard"), &QPushButton::clicked, this,
          &TQelMenuEditForm::ShortcutStandard);
  column->addStretch();
  row->addLayout(column);
  pages_->addTab(page, QStringLiteral("Tastenkürzel"));
  connect(shortcuts_, &QListWidget::currentRowChanged, this, [this] { ShowShortcut(); });

  TQelPropertyGridModel& model = shortcutGrid_->Model();
  model.OnSetValue = [this](const TQelPropertyRow& row, const std::string& text) { return ShortcutValue(row, text); };
}

// ---- set-up

void TQelMenuEditForm::SetStandardMenu(QMenuBar* menu) {
  // standardActions_ is also passed when the tool bar is read, so action numbers continue across
  // both and can be compared.
  design_.SetStandardMenu(QelReadStandardMenu(menu, standardActions_));
  // The text list is assigned in place. Entries and the node proxy hold the address of
  // commandTexts_, so they see the new texts without being touched.
  commandTexts_ = design_.Commands().Texts();
}

// Keeps the pointer, not a copy: the filter has to stay alive until the first show, when LoadPages
// reads it. No filter, or one marked Absent, means the menu counts as the standard one.
void TQelMenuEditForm::SetMenuFilter(TMenuFilter* filter) {
  menuFilter_ = filter;
  design_.MenuIsStandard = filter == nullptr || filter->Absent;
}

void TQelMenuEditForm::SetStandardToolBar(QToolBar* bar, const std::vector<QIcon>& images) {
  // Remembered for the preview, whose tool bar uses this icon size. A bar without a size leaves
  // the earlier value.
  if (bar != nullptr && !bar->iconSize().isEmpty()) standardImageSize_ = bar->iconSize();
  design_.SetStandardToolBar(QelReadStandardToolBar(bar, images, standardActions_));
}

void TQelMenuEditForm::SetToolbarFilter(TToolbarFilter* filter) {
  toolbarFilter_ = filter;
  design_.ToolbarIsStandard = filter == nullptr || filter->Absent;
}

void TQelMenuEditForm::SetAccelFilter(TAccelFilter* filter) {
  accelFilter_ = filter;
  design_.ShortcutsIsStandard = filter == nullptr || filter->Absent;
}

void TQelMenuEditForm::AddUserCommand(const std::string& command) {
  // A new command can change the list of command texts, so the copy that the grids use is
  // refreshed at once.
  design_.AddUserCommand(command);
  commandTexts_ = design_.Commands().Texts();
}

// Loads the pages on the first show only. Showing the dialog again keeps the edits made so far,
// and a filter set after the first show is not loaded any more.
void TQelMenuEditForm::showEvent(QShowEvent* event) {
  if (!loaded_) LoadPages();
  QDialog::showEvent(event);
}

void TQelMenuEditForm::LoadPages() {
  loaded_ = true;
  design_.LoadPages(menuFilter_, toolbarFilter_, accelFilter_);
  FillTree();
  FillButtons();
  FillShortcuts();
}

// ---- messages

void TQelMenuEditForm::Warn(const std::string& message) {
  QelMessageBox(this, Utf8(message), QStringLiteral("Warnung"), mbOK, miWarning);
}

void TQelMenuEditForm::ShowWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) Warn(warning);
}

// ---- menu page

QTreeWidgetItem* TQelMenuEditForm::AddTreeItem(TQelMenuNode* node, QTreeWidgetItem* parent, int at) {
  // Builds the item for a node and, recursively, for its children in the same order. ItemOf
  // depends on that order. The item stores a raw pointer, so it must go when its node goes.
  auto* item = new QTreeWidgetItem();
  item->setText(0, QelAnsiToQString(node->Caption));
  item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node)));
  if (parent == nullptr)
    tree_->insertTopLevelItem(at, item);
  else
    parent->insertChild(at, item);
  int i = 0;
  for (const auto& child : node->Children) AddTreeItem(child.get(), item, i++);
  return item;
}

// Rebuilds the whole tree from the design. Grid and proxy let go of the old node before the items
// are cleared; afterwards the root is selected and shown.
void TQelMenuEditForm::FillTree() {
  menuGrid_->SetObjects({});
  TreeNodeInspectorProxy().Node = nullptr;
  tree_->clear();
  QTreeWidgetItem* root = AddTreeItem(&design_.Root(), nullptr, 0);
  root->setExpanded(true);
  tree_->setCurrentItem(root);
  ShowNode();
  tree_->setFocus();
}

TQelMenuNode* TQelMenuEditForm::SelectedNode() const {
  QTreeWidgetItem* item = tree_->currentItem();
  return item != nullptr ? static_cast<TQelMenuNode*>(item->data(0, kNodeRole).value<void*>()) : nullptr;
}

// Finds the tree item of a node by climbing to the root and coming back down by index. The second
// entry of the first menu has index 1 under a parent with index 0, so the result is child 1 of
// child 0 of the top item. If any step is missing in the tree, the result is null.
QTreeWidgetItem* TQelMenuEditForm::ItemOf(const TQelMenuNode* node) const {
  if (node == nullptr) return nullptr;
  if (node->IsRoot()) return tree_->topLevelItem(0);
  QTreeWidgetItem* parent = ItemOf(node->Parent);
  return parent != nullptr ? parent->child(node->Index()) : nullptr;
}

// ShowNode is called directly as well, because selecting the item that is already current emits no
// signal.
void TQelMenuEditForm::SelectNode(TQelMenuNode* node) {
  if (QTreeWidgetItem* item = ItemOf(node)) tree_->setCurrentItem(item);
  ShowNode();
  tree_->setFocus();
}

// Binds the grid to the selected node through the shared proxy object. The grid is emptied first,
// since it holds a pointer to menuProperties_, which is replaced here. Without a selected node it
// stays empty.
void TQelMenuEditForm::ShowNode() {
  TTreeNodeAsComponent& proxy = TreeNodeInspectorProxy();
  menuGrid_->SetObjects({});
  proxy.Node = SelectedNode();
  proxy.Commands = &commandTexts_;
  menuProperties_ = std::make_unique<TQelQtPublishedProperties>(&proxy);
  if (proxy.Node != nullptr) menuGrid_->SetObjects({{menuProperties_.get(), &proxy}});
}

// Changes the menu's structure and mirrors the change in the tree. Codes: 0 appends, 1 inserts, 2
// subordinates, 3 removes; the buttons and the context menu pass them.
void TQelMenuEditForm::MenuStructure(int which) {
  TQelMenuNode* selected = SelectedNode();
  if (selected == nullptr) return;
  // Posted first, while the proxy still points at the node being edited.
  menuGrid_->PostEdit();
  if (which == 3) {
    // Looked up before the removal, because ItemOf needs the node's parent and index, which are no
    // longer available afterwards.
    QTreeWidgetItem* item = ItemOf(selected);
    menuGrid_->SetObjects({});
    TreeNodeInspectorProxy().Node = nullptr;
    TQelMenuNode* next = design_.RemoveNode(selected);
    // Null means that no node was removed, so the tree item has to stay.
    if (next == nullptr) return;
    {
      // Deleting the current item would move the selection and start ShowNode in the middle of the
      // change. Signals stay off until the item is gone; SelectNode then shows the new selection.
      const QSignalBlocker quiet(tree_);
      delete item;
    }
    SelectNode(next);
    return;
  }
  TQelMenuNode* made = which == 0 ? design_.AppendNode(selected)
                       : which == 1 ? design_.InsertNode(selected)
                                    : design_.SubordinateNode(selected);
  if (made == nullptr) return;
  // The design has already linked the new node in, so its parent and index say where the item
  // goes.
  QTreeWidgetItem* parent = ItemOf(made->Parent);
  AddTreeItem(made, parent, made->Index());
  parent->setExpanded(true);
  SelectNode(made);
}

void TQelMenuEditForm::MenuStandard() {
  design_.LoadStandardMenu();
  FillTree();
  // Set last, so it holds whatever loading and refilling did to the flag before.
  design_.MenuIsStandard = true;
}

// Writes a grid value to the shown node. Refused text is reported and the node's line is left
// alone; the result is true in either case. After a change the caption is read back from the node,
// whichever property was written.
bool TQelMenuEditForm::MenuValue(const TQelPropertyRow& row, const std::string& text) {
  TQelMenuNode* node = TreeNodeInspectorProxy().Node;
  if (node == nullptr) return true;
  const std::string message = design_.SetNodeValue(*node, row.Property, text);
  if (!message.empty()) {
    Warn(message);
    return true;
  }
  if (QTreeWidgetItem* item = ItemOf(node)) item->setText(0, QelAnsiToQString(node->Caption));
  return true;
}

// ---- tool-bar page

TToolButtonListEntry* TQelMenuEditForm::NewButtonEntry(const TQelButtonEntry& entry) {
  // Creates an entry at the end of buttonEntries_; a caller that needs it elsewhere moves it.
  // Entries are allocated one by one, so the returned pointer, and those held by the grid, stay
  // valid when the vector grows or is rearranged.
  auto made = std::make_unique<TToolButtonListEntry>();
  made->setObjectName(QStringLiteral("ToolButtonListEntry"));
  made->Entry = entry;
  made->Commands = &commandTexts_;
  TToolButtonListEntry* own = made.get();
  buttonEntries_.push_back(std::move(made));
  return own;
}

void TQelMenuEditForm::SetButtonLine(int line, const TToolButtonListEntry& entry) {
  QListWidgetItem* item = buttons_->item(line);
  if (item == nullptr) return;
  const std::string text = TQelMenuDesign::ButtonLine(entry.Entry);
  // A blank text keeps what the line already shows, so a new button goes on reading "Neuer
  // Schalter" until there is something to show.
  if (!text.empty()) item->setText(QelAnsiToQString(text));
  item->setData(kSeparatorRole, entry.Entry.Separator);
  item->setData(Qt::DecorationRole, QelTransparentPicture(entry.Entry.Picture));
}

void TQelMenuEditForm::FillButtons() {
  buttonGrid_->SetObjects({});
  // Clearing and refilling would otherwise fire row changes while the list and buttonEntries_ have
  // different lengths. Because signals are blocked, ShowButton has to be called by hand at the
  // end.
  const QSignalBlocker quiet(buttons_);
  buttons_->clear();
  buttonEntries_.clear();
  for (const TQelButtonEntry& entry : design_.Buttons) {
    TToolButtonListEntry* made = NewButtonEntry(entry);
    buttons_->addItem(QString());
    SetButtonLine(buttons_->count() - 1, *made);
  }
  buttons_->setCurrentRow(buttons_->count() > 0 ? 0 : -1);
  ShowButton();
}

void TQelMenuEditForm::ShowButton() {
  buttonGrid_->SetObjects({});
  const int row = buttons_->currentRow();
  // Covers an empty selection (-1) as well as a row without an entry; the grid then stays empty.
  if (row < 0 || row >= static_cast<int>(buttonEntries_.size())) return;
  TToolButtonListEntry* entry = buttonEntries_[static_cast<size_t>(row)].get();
  buttonProperties_ = std::make_unique<TQelQtPublishedProperties>(entry);
  buttonGrid_->SetObjects({{buttonProperties_.get(), entry}});
}

void TQelMenuEditForm::ButtonAdd(bool append) {
  // ButtonValue writes to the entry of the current row, so a pending edit has to be posted before
  // any row moves.
  buttonGrid_->PostEdit();
  design_.ToolbarIsStandard = false;
  const int selected = buttons_->currentRow();
  const int at = append ? buttons_->count() : std::max(selected, 0);
  TToolButtonListEntry* made = NewButtonEntry({});
  // Moves the new entry from the end to its place. With three old entries and at = 1, the new one
  // sits at index 3; the rotation puts it at 1 and shifts the old 1 and 2 to 2 and 3. Done before
  // the list gets its line, so a row signal already finds the right entry.
  std::rotate(buttonEntries_.begin() + at, buttonEntries_.end() - 1, buttonEntries_.end());
  buttons_->insertItem(at, QStringLiteral("Neuer Schalter"));
  SetButtonLine(at, *made);
  buttons_->setCurrentRow(at);
  ShowButton();
  buttons_->setFocus();
}

void TQelMenuEditForm::ButtonRemove() {
  design_.ToolbarIsStandard = false;
  const int row = buttons_->currentRow();
  if (row < 0) return;
  // The grid must let go of the entry before it is erased and destroyed below.
  buttonGrid_->SetObjects({});
  // LineAfterRemoval is given the number of lines before the removal.
  const int count = buttons_->count();
  {
    // Between removing the line and erasing the entry, rows and entries are off by one; a signal
    // then would show the wrong entry. takeItem hands the item over to the caller, hence the
    // delete.
    const QSignalBlocker quiet(buttons_);
    delete buttons_->takeItem(row);
  }
  buttonEntries_.erase(buttonEntries_.begin() + row);
  buttons_->setCurrentRow(TQelMenuDesign::LineAfterRemoval(row, count));
  // Needed because the chosen row may already be current, in which case no signal comes.
  ShowButton();
}

void TQelMenuEditForm::ButtonStandard() {
  design_.LoadStandardToolbar();
  FillButtons();
  design_.ToolbarIsStandard = true;
}

// Checks and stores a grid value in the current button's entry. This changes buttonEntries_ only;
// design_.Buttons gets the result when the tool bar is saved.
bool TQelMenuEditForm::ButtonValue(const TQelPropertyRow& row, const std::string& text) {
  const int line = buttons_->currentRow();
  if (line < 0 || line >= static_cast<int>(buttonEntries_.size())) return true;
  TToolButtonListEntry& entry = *buttonEntries_[static_cast<size_t>(line)];
  const std::string message = design_.SetButtonValue(entry.Entry, row.Property, text);
  if (!message.empty()) {
    Warn(message);
    return true;
  }
  SetButtonLine(line, entry);
  return true;
}

// Lets the user pick a bitmap file for the current button. The result is true only when a picture
// was stored; cancelling or an unusable file leaves the entry as it was.
bool TQelMenuEditForm::ChoosePicture() {
  const int line = buttons_->currentRow();
  if (line < 0 || line >= static_cast<int>(buttonEntries_.size())) return false;
  QFileDialog dialog(this, QStringLiteral("Bild öffnen"));
  dialog.setObjectName(QStringLiteral("OpenPictureDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString path = dialog.selectedFiles().first();
  QFile file(path);
  QByteArray bytes;
  // A file that cannot be opened leaves the bytes empty, so it fails the check below and is
  // reported with the same message.
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  // The form file stores the file's own bytes, so they must be a bitmap
  // that is read back as one.
  if (!bytes.startsWith("BM") || QImage::fromData(bytes, "BMP").isNull()) {
    QelShowError(this, QStringLiteral("Die Datei \"%1\" enthält kein lesbares Bitmap.").arg(path));
    return false;
  }
  TToolButtonListEntry& entry = *buttonEntries_[static_cast<size_t>(line)];
  entry.Entry.Picture = bytes.toStdString();
  design_.ToolbarIsStandard = false;
  SetButtonLine(line, entry);
  return true;
}

// ---- shortcut page

TAccelListEntry* TQelMenuEditForm::NewAccelEntry(const TQelAccelEntry& entry) {
  // Same ownership scheme as for buttons: appended at the end, allocated singly, pointing at the
  // shared command texts.
  auto made = std::make_unique<TAccelListEntry>();
  made->setObjectName(QStringLiteral("AccelListEntry"));
  made->Entry = entry;
  made->Commands = &commandTexts_;
  TAccelListEntry* own = made.get();
  accelEntries_.push_back(std::move(made));
  return own;
}

void TQelMenuEditForm::FillShortcuts() {
  shortcutGrid_->SetObjects({});
  // As with the buttons, signals stay off until rows and entries match again, and the first line
  // is then shown explicitly.
  const QSignalBlocker quiet(shortcuts_);
  shortcuts_->clear();
  accelEntries_.clear();
  for (const TQelAccelEntry& entry : design_.Accels)
    shortcuts_->addItem(NewAccelEntry(entry)->ShortCutText());
  shortcuts_->setCurrentRow(shortcuts_->count() > 0 ? 0 : -1);
  ShowShortcut();
}

void TQelMenuEditForm::ShowShortcut() {
  // The grid is detached before accelProperties_ is replaced, since it still points to the old
  // object.
  shortcutGrid_->SetObjects({});
  const int row = shortcuts_->currentRow();
  if (row < 0 || row >= static_cast<int>(accelEntries_.size())) return;
  TAccelListEntry* entry = accelEntries_[static_cast<size_t>(row)].get();
  accelProperties_ = std::make_unique<TQelQtPublishedProperties>(entry);
  shortcutGrid_->SetObjects({{accelProperties_.get(), entry}});
}

void TQelMenuEditForm::ShortcutAdd(bool append) {
  shortcutGrid_->PostEdit();
  design_.ShortcutsIsStandard = false;
  const int selected = shortcuts_->currentRow();
  const int at = append ? shortcuts_->count() : std::max(selected, 0);
  NewAccelEntry({});
  // Same move from the end as in ButtonAdd, so that row number and entry index stay equal.
  std::rotate(accelEntries_.begin() + at, accelEntries_.end() - 1, accelEntries_.end());
  shortcuts_->insertItem(at, QStringLiteral("Neues Tastenkürzel"));
  shortcuts_->setCurrentRow(at);
  ShowShortcut();
  shortcuts_->setFocus();
}

void TQelMenuEditForm::ShortcutRemove() {
  design_.ShortcutsIsStandard = false;
  const int row = shortcuts_->currentRow();
  if (row < 0) return;
  // Same order as in ButtonRemove: detach the grid, remove the line silently, erase the entry,
  // then select and show a neighbour.
  shortcutGrid_->SetObjects({});
  const int count = shortcuts_->count();
  {
    const QSignalBlocker quiet(shortcuts_);
    delete shortcuts_->takeItem(row);
  }
  accelEntries_.erase(accelEntries_.begin() + row);
  shortcuts_->setCurrentRow(TQelMenuDesign::LineAfterRemoval(row, count));
  ShowShortcut();
}

void TQelMenuEditForm::ShortcutStandard() {
  design_.LoadStandardShortcuts();
  FillShortcuts();
  design_.ShortcutsIsStandard = true;
}

bool TQelMenuEditForm::ShortcutValue(const TQelPropertyRow& row, const std::string& text) {
  const int line = shortcuts_->currentRow();
  if (line < 0 || line >= static_cast<int>(accelEntries_.size())) return true;
  TAccelListEntry& entry = *accelEntries_[static_cast<size_t>(line)];
  std::string value = text;
  if (row.MemberIndex >= 0) {
    // A member row's check box: the whole set with that member switched.
    uint32_t bits = entry.Entry.ShiftState;
    // Member 0 is Shift (bit 1), 1 is Alt (bit 2), 2 is Ctrl (bit 4). With Shift set, ticking Ctrl
    // gives 1 | 4 = 5; unticking Shift afterwards gives 5 & ~1 = 4. The name list below has to
    // keep this order.
    const uint32_t bit = 1u << row.MemberIndex;
    bits = text == "True" ? (bits | bit) : (bits & ~bit);
    // SetAccelValue takes text, so the changed set is written out as text again.
    value = QelSetText({"akShift", "akAlt", "akCtrl"}, bits);
  }
  const std::string message = design_.SetAccelValue(entry.Entry, row.Property, value);
  if (!message.empty()) {
    if (row.Property == "Key") {
      QelShowError(this, Utf8(message));
    } else {
      Warn(message);
    }
    return true;
  }
  const QString shown = entry.ShortCutText();
  // While the entry has no shortcut text, the line keeps its present one, such as "Neues
  // Tastenkürzel".
  if (!shown.isEmpty()) shortcuts_->item(line)->setText(shown);
  return true;
}

// ---- closing

bool TQelMenuEditForm::eventFilter(QObject* watched, QEvent* event) {
  // Return in an inspector writes the value there (the key comes up from
  // the row's editor); it does not close the dialog.
  if (event->type() == QEvent::KeyPress &&
      (watched == menuGrid_ || watched == buttonGrid_ || watched == shortcutGrid_)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true swallows the key press. Passed on, it would reach QDialog, which clicks the
    // default button, here OK.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Both OK and Cancel end here. Accepting first posts open edits and checks for duplicate
// shortcuts; cancelling skips both.
void TQelMenuEditForm::done(int result) {
  if (result == QDialog::Accepted) {
    menuGrid_->PostEdit();
    buttonGrid_->PostEdit();
    shortcutGrid_->PostEdit();
    // The check works on design_.Accels, while the edits are in accelEntries_, so the list is
    // rebuilt first. It keeps the row order, which is why the index found can be used directly as
    // a row.
    design_.Accels.clear();
    for (const auto& entry : accelEntries_) design_.Accels.push_back(entry->Entry);
    const int duplicate = design_.FindDuplicateShortcut();
    if (duplicate >= 0) {
      pages_->setCurrentIndex(2);
      shortcuts_->setCurrentRow(duplicate);
      QelShowError(this, Utf8(design_.DuplicateShortcutMessage(duplicate)));
      // Leaves without calling QDialog::done, so the dialog stays open on the offending shortcut.
      return;
    }
  }
  // Set before the base call, which closes the dialog and emits its signals, so handlers already
  // see the final value.
  Accepted = result == QDialog::Accepted;
  QDialog::done(result);
}

// ---- saving

void TQelMenuEditForm::SaveMenu(TMenuFilter* filter) {
  // A null filter means nothing is to be saved. Menu edits were made on the design's own nodes, so
  // unlike buttons and shortcuts nothing has to be copied back first.
  if (filter == nullptr) return;
  std::vector<std::string> warnings;
  design_.SaveMenu(*filter, warnings);
  ShowWarnings(warnings);
}

void TQelMenuEditForm::SaveToolbar(TToolbarFilter* filter) {
  if (filter == nullptr) return;
  // Brings the edited entries, in list order, back into the design, which does the saving.
  design_.Buttons.clear();
  for (const auto& entry : buttonEntries_) design_.Buttons.push_back(entry->Entry);
  std::vector<std::string> warnings;
  design_.SaveToolbar(*filter, warnings);
  ShowWarnings(warnings);
}

void TQelMenuEditForm::SaveShortcuts(TAccelFilter* filter) {
  if (filter == nullptr) return;
  // Rebuilt here as well, so saving does not depend on the copy made in done().
  design_.Accels.clear();
  for (const auto& entry : accelEntries_) design_.Accels.push_back(entry->Entry);
  std::vector<std::string> warnings;
  design_.SaveShortcuts(*filter, warnings);
  ShowWarnings(warnings);
}

// ---- preview

namespace {

// Copies the node tree into real menus, recursing for submenus. The actions are connected to
// nothing, so choosing one in the preview runs no command. Items belong to the widget they are
// added to and go with it.
void AddPreviewItems(const TQelMenuNode& node, QWidget* into) {
  for (const auto& child : node.Children) {
    const QString caption = QelAnsiToQString(child->Caption);
    if (child->IsSubmenu()) {
      auto* menu = new QMenu(caption, into);
      AddPreviewItems(*child, menu);
      into->addAction(menu->menuAction());
    } else {
      auto* item = new QAction(caption, into);
      item->setSeparator(child->IsSeparator());
      into->addAction(item);
    }
  }
}

}  // namespace

void TQelMenuEditForm::RunPreview() {
  // The preview reads the design's nodes and buttonEntries_ directly, so open edits are posted
  // first. Shortcuts are not shown, so their grid is left alone.
  menuGrid_->PostEdit();
  buttonGrid_->PostEdit();
  QDialog preview(this);
  preview.setObjectName(QStringLiteral("MenuPreview"));
  preview.setWindowTitle(QStringLiteral("Vorschau Menü Designer"));
  const QScreen* screen = this->screen();
  preview.resize(screen != nullptr ? screen->geometry().width() : 1024, 100);
  auto* layout = new QVBoxLayout(&preview);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menu = new QMenuBar(&preview);
  menu->setObjectName(QStringLiteral("PreviewMenu"));
  // Keeps the bar inside the preview window on platforms that would otherwise move it to a global
  // menu bar.
  menu->setNativeMenuBar(false);
  AddPreviewItems(design_.Root(), menu);
  layout->setMenuBar(menu);
  auto* bar = new QToolBar(&preview);
  bar->setObjectName(QStringLiteral("PreviewToolBar"));
  bar->setIconSize(standardImageSize_);
  for (const auto& entry : buttonEntries_) {
    if (entry->Entry.Separator) {
      bar->addSeparator();
      continue;
    }
    auto* button = new QToolButton(bar);
    button->setAutoRaise(true);
    button->setIconSize(standardImageSize_);
    const QPixmap picture = QelTransparentPicture(entry->Entry.Picture);
    if (!picture.isNull()) button->setIcon(QIcon(picture));
    button->setToolTip(QelAnsiToQString(entry->Entry.Command));
    bar->addWidget(button);
  }
  layout->addWidget(bar);
  layout->addStretch();
  // The dialog is a local object, so the pointer is valid only while it runs and is reset straight
  // afterwards.
  preview_ = &preview;
  QelExecDialog(preview);
  preview_ = nullptr;
}
