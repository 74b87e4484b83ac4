/*
 * Shows the open project as a tree with a property grid below it, and lets the user rename, move
 * and re-point its parts. A node carries a type number and a borrowed pointer to its model object,
 * and the methods choose their casts by that number. The tree widget passes keys, clicks and drops
 * on to the window, which checks them, changes model and nodes together and sets modified_.
 * Selecting a node runs ShowItem, which wraps the model object for the grid; edits in the grid
 * come back through the Inspector methods. The grid refers to that wrapper, so it has to be
 * emptied or refilled before the wrapper is destroyed. Tree and grid are null until SetProject
 * gets a first project.
 */
#include "app/shell/QelProjectWindow.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>

#include "app/shell/QelProjectImages.h"
#include "app/shell/QelStringEditorDialog.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelProjectProperties.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "components/database/VlnDatabase.h"
#include "engine/relations/relation/VlnFieldDefTexts.h"
#include "foundation/hvCodePage.h"

namespace {

// SetAvailable appends this mark to a node's text and looks for it there to take it off again.
const QString kUnavailable = QStringLiteral("(nicht verfügbar)");
// Holds the address of the model object; Qt::UserRole itself holds the node's type number.
constexpr int kItemRole = Qt::UserRole + 1;

// The parent owns the new node, but the node does not own the item: it keeps the bare address,
// which must stay valid as long as the node can be selected.
QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int type, const void* item) {
  auto* node = new QTreeWidgetItem(parent, QStringList(text));
  node->setData(0, Qt::UserRole, type);
  node->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
  node->setIcon(0, TQelProjectWindow::NodeImage(type));
  return node;
}

// The project's messages go to the window's message boxes.
class WindowMessenger : public TQelMessenger {
 public:
  explicit WindowMessenger(QWidget* parent) : parent_(parent) {}
  // Buttons and icon arrive as plain numbers and are cast unchecked, so callers must pass values
  // of the two message box enumerations.
  int Ask(const std::string& text, const std::string& caption, int buttons, int icon) override {
    return QelMessageBox(parent_, QString::fromStdString(text), QString::fromStdString(caption),
                         static_cast<TQelMessageButtons>(buttons), static_cast<TQelMessageIcon>(icon));
  }

 private:
  QWidget* parent_;
};

// Stored texts break lines with CR LF, the text field with LF.
QString ToField(const std::string& ansi) {
  return QelAnsiToQString(ansi).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
// Takes the text by value because replace works in place. It expects bare LF, as ToField leaves
// it; a CR LF already in the text would become CR CR LF.
std::string FromField(QString text) {
  return QelQStringToAnsi(text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

// Backslashes are turned first, since std::filesystem takes them for separators only on Windows.
// "C:\Daten\Kunden.dat" gives "Kunden.dat" on other systems too.
QString FileNameOnly(const std::string& path) {
  std::string file = path;
  for (char& c : file)
    if (c == '\\') c = '/';
  return QelAnsiToQString(std::filesystem::path(file).filename().string());
}

}  // namespace

// The tree of the window: F2 and Return, the double click, the hint of the
// node under the mouse, editing in place through the window's renaming
// rules, and drops of its own nodes through the window's drop rules.
class TQelProjectTree : public QTreeWidget {
 public:
  explicit TQelProjectTree(TQelProjectWindow* window, QWidget* parent) : QTreeWidget(parent), window_(window) {
    setObjectName(QStringLiteral("ProjectTree"));
    setHeaderHidden(true);
    // With no triggers, editing in place starts only through EditNode, which applies the window's
    // rules first.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(new RenameDelegate(window, this));
  }
  // For the delegate, which is given model indexes and not nodes.
  QTreeWidgetItem* NodeAt(const QModelIndex& index) const { return itemFromIndex(index); }

 protected:
  bool event(QEvent* event) override {
    // The tree's own keys come before any shortcut of the same key (while
    // a node is edited in place they belong to its editor).
    if (event->type() == QEvent::ShortcutOverride) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // An accepted ShortcutOverride makes Qt send the key on as an ordinary key press, which
        // keyPressEvent then handles, instead of firing the shortcut.
        event->accept();
        return true;
      }
    }
    return QTreeWidget::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // The in-place editor passes on the Return that ends it.
    if (state() == EditingState) {
      // Without this branch, the Return that confirms a new name would also open the node.
      QTreeWidget::keyPressEvent(event);
      return;
    }
    if (event->key() == Qt::Key_F2) {
      window_->EditNode(currentItem());
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      if (window_->OnOpen) window_->OnOpen();
      event->accept();
      return;
    }
    QTreeWidget::keyPressEvent(event);
  }
  // Control with the double click designs, a plain one opens. The base class is not called for a
  // left double click on a node, so it does not expand or collapse the node as well.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QTreeWidgetItem* node = itemAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || node == nullptr) {
      QTreeWidget::mouseDoubleClickEvent(event);
      return;
    }
    // OnOpen and OnDesign take no argument, so the clicked node must be the current one before
    // they run.
    setCurrentItem(node);
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
      if (window_->OnDesign) window_->OnDesign();
    } else if (window_->OnOpen) {
      window_->OnOpen();
    }
    event->accept();
  }
  // A viewport event carries viewport coordinates, which itemAt and visualItemRect use as well.
  // Returning true keeps the view from showing a tool tip of its own.
  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      QString hint;
      QRect rect;
      if (window_->ShowNodeHint(help->pos(), hint, rect) && !hint.isEmpty())
        QToolTip::showText(help->globalPos(), hint, viewport(), rect);
      else
        QToolTip::hideText();
      return true;
    }
    return QTreeWidget::viewportEvent(event);
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    // A drag from elsewhere is refused here, as it brings no node of this tree to judge.
    if (event->source() == this) event->acceptProposedAction();
    else event->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The current node stands for the dragged one; CanDrop is asked again at each move because the
    // target changes under the mouse.
    if (event->source() == this && window_->CanDrop(currentItem(), target)) event->acceptProposedAction();
    else event->ignore();
  }
  void dropEvent(QDropEvent* event) override {
    // The window moves the nodes itself: the view must not remove the
    // dragged rows afterwards.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (event->source() == this) window_->DropNode(currentItem(), target);
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
  }

 private:
  class RenameDelegate : public QStyledItemDelegate {
   public:
    RenameDelegate(TQelProjectWindow* window, TQelProjectTree* tree) : QStyledItemDelegate(tree), window_(window), tree_(tree) {}
    // Does not write to the model. RenameNode sets the node's text once the name is accepted, so a
    // refused name leaves the old one standing. Unchanged text returns early and causes no rename
    // callbacks.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
      auto* edit = qobject_cast<QLineEdit*>(editor);
      QTreeWidgetItem* node = tree_->NodeAt(index);
      if (edit == nullptr || node == nullptr || edit->text() == node->text(0)) return;
      window_->RenameNode(node, edit->text());
    }

   private:
    TQelProjectWindow* window_;
    TQelProjectTree* tree_;
  };

  TQelProjectWindow* window_;
};

TQelProjectWindow::TQelProjectWindow(QWidget* parent)
    : QWidget(parent),
      emptyLabel_(new QLabel(QStringLiteral("Kein Projekt geladen"), this)),
      splitter_(nullptr),
      tree_(nullptr),
      inspector_(nullptr),
      messenger_(std::make_unique<WindowMessenger>(this)) {
  setObjectName(QStringLiteral("ProjectWindow"));
  emptyLabel_->setObjectName(QStringLiteral("EmptyLabel"));
  emptyLabel_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Must come before the tool bar is added to the layout, since toolBar_ is not set up in this
  // constructor itself.
  BuildActions();
  layout->addWidget(toolBar_);
  layout->addWidget(emptyLabel_, 1);
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->setSizeGripEnabled(false);
  statusPanel_ = new QLabel(statusBar_);
  statusPanel_->setObjectName(QStringLiteral("StatusPanel"));
  // With an ignored width, a long status text cannot force a larger minimum width on the window.
  statusPanel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar_->addWidget(statusPanel_, 1);
  layout->addWidget(statusBar_);
}

TQelProjectWindow::~TQelProjectWindow() {
  // The grid refers to the inspected item: it goes first.
  if (inspector_ != nullptr) inspector_->SetObjects({});
}

// Switches the window to another project, or to none with null. The old project must still be
// alive during the call, because an edit pending in the grid is first written to it.
void TQelProjectWindow::SetProject(TQelProject* project) {
  if (inspector_ != nullptr) {
    inspector_->PostEdit();
    // The grid lets go of the wrapper before the reset below destroys it.
    inspector_->SetObjects({});
  }
  inspected_.reset();
  project_ = project;
  // Cleared only after PostEdit, which may have set the mark for the project being left.
  modified_ = false;
  // The tree and the inspector are made with the first project.
  if (tree_ == nullptr && project != nullptr) {
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("InspectorSplitter"));
    splitter_->setChildrenCollapsible(false);
    tree_ = new TQelProjectTree(this, splitter_);
    tree_->addAction(Action("ActOpen"));
    tree_->addAction(Action("ActDesign"));
    inspector_ = new TQelPropertyGrid(splitter_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    // Applies a height that was set before there was a splitter.
    SetInspectorHeight(inspectorHeight_);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { inspectorHeight_ = splitter_->sizes().value(1); });
    // Inserted at the status bar's position, which puts the splitter directly above it.
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->indexOf(statusBar_), splitter_, 1);
    TQelPropertyGridModel& model = inspector_->Model();
    model.OnSetValue = [this](const TQelPropertyRow& row, const std::string& text) { return InspectorSetValue(row, text); };
    model.OnValueChanged = [this](const TQelPropertyRow& row) { InspectorValueChanged(row); };
    model.OnCallEditor = [this](const TQelPropertyRow& row) { return InspectorCallEditor(row); };
    model.OnEnableExternalEditor = [this](const TQelPropertyRow& row) {
      return project_ != nullptr && inspected_ != nullptr && inspected_->Item() == project_ && row.Property == "IconFile";
    };
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) { ShowItem(current); });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
      // The commands refer to the node the menu was opened on.
      if (QTreeWidgetItem* node = tree_->itemAt(point)) tree_->setCurrentItem(node);
      UpdateActions();
      contextMenu_->popup(tree_->viewport()->mapToGlobal(point));
    });
  }
  if (tree_ == nullptr) {
    statusPanel_->clear();
    UpdateActions();
    return;
  }
  // The old nodes hold addresses inside the previous project, so they go even when no new project
  // follows.
  tree_->clear();
  emptyLabel_->setVisible(project == nullptr);
  splitter_->setVisible(project != nullptr);
  if (project == nullptr) {
    statusPanel_->clear();
    UpdateActions();
    return;
  }
  const QString folder = QelAnsiToQString(QelExtractFilePath(project->FileName));
  openFolder_ = folder;
  saveFolder_ = folder;
  tree_->setUpdatesEnabled(false);
  auto* root = new QTreeWidgetItem(tree_, QStringList(QelAnsiToQString(project->Name)));
  root->setData(0, Qt::UserRole, 1);
  root->setIcon(0, NodeImage(1));
  root->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(project)));
  // This node is the first child of the root, so a table's child index is one higher than its
  // family index. GetSelectedTableIndex counts table nodes for that reason.
  AddNode(root, QStringLiteral("Datenmodell"), 0, &project->Database);
  for (int i = 0; i < project->GetFamilyCount(); ++i) {
    TQelProjectFamily& family = project->GetFamily(i);
    std::string file = family.FileName;
    for (char& c : file)
      if (c == '\\') c = '/';
    // The node shows the base name of the table's file, so "Daten\Kunden.dat" appears as "Kunden".
    const QString base = QelAnsiToQString(std::filesystem::path(file).stem().string());
    QTreeWidgetItem* table = AddNode(root, base, 2, &family);
    // The table itself is the first child of its node and holds the same family pointer; the
    // elements follow from child index 1.
    AddNode(table, base, 3, &family);
    for (int e = 0; e < family.GetElementCount(); ++e) AddElementNode(table, family.GetElement(e));
  }
  tree_->setUpdatesEnabled(true);
  tree_->setCurrentItem(root);
  root->setExpanded(true);
  // The signal of setCurrentItem reaches ShowItem only when the current node changes; this call
  // fills grid and status bar in either case.
  ShowItem(root);
}

// The index is a child position under the table node, where 0 is the table's own entry. A negative
// index or one past the end appends. A form also gets a child node for its module.
QTreeWidgetItem* TQelProjectWindow::AddElementNode(QTreeWidgetItem* tableNode, TQelProjectElement& element, int index) {
  auto* node = new QTreeWidgetItem(QStringList(QelAnsiToQString(element.Name)));
  node->setData(0, Qt::UserRole, GetElementNodeType(element));
  node->setIcon(0, NodeImage(GetElementNodeType(element)));
  node->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(&element)));
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  if (index < 0 || index > tableNode->childCount()) tableNode->addChild(node);
  else tableNode->insertChild(index, node);
  if (auto* form = dynamic_cast<TQelProjectForm*>(&element)) {
    QTreeWidgetItem* module = AddNode(node, QelAnsiToQString(form->GetModule().Name), 9, &form->GetModule());
    module->setFlags(module->flags() | Qt::ItemIsEditable);
  }
  return node;
}

// Copies name and location into the open project's record. Without a project or with null only the
// pointer is stored, and the record keeps its values.
void TQelProjectWindow::SetDatabase(TVlnDatabase* database) {
  database_ = database;
  if (project_ == nullptr || database == nullptr) return;
  project_->Database.Name = database->Name();
  project_->Database.Location = database->Location();
}

// Gives each form's module a name when it has none, so form "Liste" gets "Modul_Liste", and clears
// paths whose file is gone. Returns false only for a null project.
bool TQelProjectWindow::PrepareFormModules(TQelProject* project) {
  if (project == nullptr) return false;
  for (int f = 0; f < project->GetFamilyCount(); ++f) {
    TQelProjectFamily& family = project->GetFamily(f);
    for (int e = 0; e < family.GetElementCount(); ++e) {
      auto* form = dynamic_cast<TQelProjectForm*>(&family.GetElement(e));
      if (form == nullptr) continue;
      TQelProjectModule& module = form->GetModule();
      if (module.Name.empty()) module.Name = "Modul_" + form->Name;
      std::error_code error;
      // The error_code form of exists does not throw; it gives false on an error, so a path that
      // cannot be checked is cleared too. The stored path is ANSI and is converted for the file
      // system.
      if (!module.FileName.empty() && !std::filesystem::exists(hvAnsiToUtf8(module.FileName), error))
        module.FileName.clear();
    }
  }
  return true;
}

// Gives 4 to 7 by the element's class. A form's module would come out as 5 here; its node gets 9
// because AddElementNode sets that number itself. An unknown class throws.
int TQelProjectWindow::GetElementNodeType(const TQelProjectElement& element) {
  if (dynamic_cast<const TQelProjectForm*>(&element) != nullptr) return 4;
  if (dynamic_cast<const TQelProjectModule*>(&element) != nullptr) return 5;
  if (dynamic_cast<const TQelProjectJob*>(&element) != nullptr) return 6;
  if (dynamic_cast<const TQelProjectReport*>(&element) != nullptr) return 7;
  throw std::logic_error("Unable to determine node type of QEL project element:" + element.Name);
}

QIcon TQelProjectWindow::NodeImage(int type) {
  // Indexed by node type: type 4, a form, takes picture 2, and the two kinds of module, 5 and 9,
  // share picture 6.
  static constexpr int kImages[] = {7, 0, 4, 1, 2, 6, 9, 8, -1, 6};
  if (type < 0 || type > 9) return QIcon();
  if (type != 2) return QelProjectImage(kImages[type]);
  // A table node shows another picture while it is selected.
  static auto* table = new QIcon([] {
    QIcon icon;
    for (const QSize size : {QSize(16, 16), QSize(20, 20)}) {
      icon.addPixmap(QelProjectImage(4).pixmap(size), QIcon::Normal);
      icon.addPixmap(QelProjectImage(5).pixmap(size), QIcon::Selected);
    }
    return icon;
  }());
  return *table;
}

// The tree outlives a closed project, so the project is tested as well.
QTreeWidgetItem* TQelProjectWindow::GetSelectedNode() const {
  return tree_ != nullptr && project_ != nullptr ? tree_->currentItem() : nullptr;
}

// Elements and the table's own entry lie one level below the table node, a form's module two
// levels. The project, the database and unknown types belong to no table and give null.
QTreeWidgetItem* TQelProjectWindow::GetTableNode(QTreeWidgetItem* node) {
  if (node == nullptr) return nullptr;
  switch (GetNodeType(node)) {
    case 2:
      return node;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return node->parent();
    case 9:
      return node->parent() != nullptr ? node->parent()->parent() : nullptr;
    default:
      return nullptr;
  }
}

// Gives the family index of the selected table, or -1. With the children Datenmodell, Kunden and
// Artikel, a form of Artikel gives 1. This holds because nodes are built in family order and
// DropNode moves both lists alike.
int TQelProjectWindow::GetSelectedTableIndex() const {
  QTreeWidgetItem* table = GetTableNode(GetSelectedNode());
  if (table == nullptr || table->parent() == nullptr) return -1;
  int index = -1;
  QTreeWidgetItem* root = table->parent();
  for (int i = 0; i < root->childCount(); ++i) {
    if (GetNodeType(root->child(i)) != 2) continue;
    ++index;
    if (root->child(i) == table) return index;
  }
  return -1;
}

// An index of 0 or more implies an open project, since GetSelectedNode gives null without one.
TQelProjectFamily* TQelProjectWindow::GetSelectedTable() const {
  const int index = GetSelectedTableIndex();
  return index >= 0 && index < project_->GetFamilyCount() ? &project_->GetFamily(index) : nullptr;
}

QString TQelProjectWindow::GetNodeTableName(QTreeWidgetItem* node) {
  QTreeWidgetItem* table = GetTableNode(node);
  return table != nullptr ? table->text(0) : QString();
}

// Type 2, the node around a table and its elements, gets no text; its child of type 3 has it.
QString TQelProjectWindow::NodeStatusText(int type) {
  switch (type) {
    case 0: return QStringLiteral("Datenmodell");
    case 1: return QStringLiteral("Projekt");
    case 3: return QStringLiteral("Tabelle");
    case 4: return QStringLiteral("Formular");
    case 5: return QStringLiteral("Modul");
    case 6: return QStringLiteral("Datenbankjob");
    case 7: return QStringLiteral("Bericht");
    case 9: return QStringLiteral("Formularmodul");
    default: return QString();
  }
}

// An empty hint, as for type 2, makes the tree hide the tool tip.
QString TQelProjectWindow::NodeHint(int type) {
  switch (type) {
    case 0: return QStringLiteral("Alle Tabellen des Projektes auf einen Blick");
    case 1: return QStringLiteral("VorlaneDB Projekt");
    case 3: return QStringLiteral("Datenbanktabelle");
    case 4: return QStringLiteral("Formular");
    case 5: return QStringLiteral("Quelltexte für Makros");
    case 6: return QStringLiteral("Datenbankjob");
    case 7: return QStringLiteral("Bericht");
    case 9: return QStringLiteral("Formulargebundenes Modul");
    default: return QString();
  }
}

// True means only that a node lies under the point; the hint may still be empty. Point and
// rectangle are in viewport coordinates.
bool TQelProjectWindow::ShowNodeHint(const QPoint& point, QString& hint, QRect& rect) const {
  QTreeWidgetItem* node = tree_ != nullptr ? tree_->itemAt(point) : nullptr;
  if (node == nullptr) return false;
  rect = tree_->visualItemRect(node);
  hint = NodeHint(GetNodeType(node));
  return true;
}

QString TQelProjectWindow::StatusText() const { return statusPanel_->text(); }

// Leaves the project, its elements and form-bound modules open to renaming. The database and both
// nodes of a table are refused, and a locked window refuses everything.
bool TQelProjectWindow::CanEditNode(const QTreeWidgetItem* node) const {
  if (node == nullptr || project_ == nullptr || locked_) return false;
  const int type = GetNodeType(node);
  return type != 0 && type != 2 && type != 3;
}

bool TQelProjectWindow::EditNode(QTreeWidgetItem* node) {
  if (!CanEditNode(node)) return false;
  // The project's root node is made without this flag, and Qt would not open an editor on it.
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  tree_->editItem(node);
  return true;
}

// Tables go only onto tables; elements go onto a table or another element. The project, the
// database, a table's own entry and a form's module cannot be dragged, so a module moves only with
// its form.
bool TQelProjectWindow::CanDrop(const QTreeWidgetItem* source, const QTreeWidgetItem* target) const {
  if (source == nullptr || target == nullptr || source == target || project_ == nullptr || locked_) return false;
  const int from = GetNodeType(source), to = GetNodeType(target);
  if (from == 2) return to == 2;
  if (from >= 4 && from <= 8) return to == 2 || (to >= 4 && to <= 8);
  return false;
}

// A dropped node lands before the target, or at the end when an element is dropped on a table. A
// table is moved in place, while an element is cloned into its new family and the original
// removed.
bool TQelProjectWindow::DropNode(QTreeWidgetItem* source, QTreeWidgetItem* target) {
  if (!CanDrop(source, target)) return false;
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  const int from = GetNodeType(source), to = GetNodeType(target);
  if (from == 2) {
    auto* moved = static_cast<TQelProjectFamily*>(GetNodeItem(source));
    auto* before = static_cast<TQelProjectFamily*>(GetNodeItem(target));
    const int fromIndex = project_->IndexOfFamily(moved);
    int toIndex = project_->IndexOfFamily(before);
    // Taking the table out shifts the later ones down by one. In A, B, C, D, dropping A (0) on C
    // (2) gives index 1 and the order B, A, C, D.
    if (fromIndex < toIndex) --toIndex;
    project_->MoveFamily(fromIndex, toIndex);
    // Taking a node out of the tree loses its expanded state, so it is kept and set again.
    const bool expanded = source->isExpanded();
    root->takeChild(root->indexOfChild(source));
    // The target's position is looked up after the node was taken out, so it needs no correction.
    root->insertChild(root->indexOfChild(target), source);
    source->setExpanded(expanded);
    tree_->setCurrentItem(source);
    modified_ = true;
    return true;
  }
  auto* element = static_cast<TQelProjectElement*>(GetNodeItem(source));
  TQelProjectFamily* sourceFamily = element->Family;
  QTreeWidgetItem* targetTable = to == 2 ? target : target->parent();
  auto* targetFamily = static_cast<TQelProjectFamily*>(GetNodeItem(targetTable));
  // Called while the element still has its old place and name.
  if (OnProjectChanging) OnProjectChanging(element->GetCompleteName(), from);
  std::unique_ptr<TQelProjectElement> clone = element->Clone(targetFamily);
  // The unique_ptr is empty once the family takes the clone over, so the bare address is kept for
  // the node and the last callback.
  TQelProjectElement* moved = clone.get();
  if (to == 2) {
    targetFamily->AddElement(std::move(clone));
  } else {
    auto* before = static_cast<TQelProjectElement*>(GetNodeItem(target));
    // The original is still in its list here, so the index needs no correction within one family:
    // A, B, C with A dropped on C becomes A, B, A, C, and then B, A, C.
    targetFamily->InsertElement(targetFamily->IndexOfElement(before), std::move(clone));
  }
  // The node and its form-bound module's node show the clone from now on.
  source->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(moved)));
  if (auto* form = dynamic_cast<TQelProjectForm*>(moved); form != nullptr && source->childCount() > 0)
    source->child(0)->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(&form->GetModule())));
  // The grid's wrapper stands for the old element and must go before that element is removed.
  if (inspected_ != nullptr) {
    inspector_->SetObjects({});
    inspected_.reset();
  }
  // From here on element must not be used; moved is the live one.
  sourceFamily->RemoveElement(element);
  source->parent()->takeChild(source->parent()->indexOfChild(source));
  if (to == 2) targetTable->addChild(source);
  else targetTable->insertChild(targetTable->indexOfChild(target), source);
  tree_->setCurrentItem(source);
  // The grid was emptied above, so it is filled again for the clone even if the current node did
  // not change.
  ShowItem(source);
  modified_ = true;
  if (OnProjectChanged) OnProjectChanged(moved->GetCompleteName(), from);
  return true;
}

int TQelProjectWindow::InspectorHeight() const { return inspectorHeight_; }

void TQelProjectWindow::SetInspectorHeight(int height) {
  inspectorHeight_ = height;
  // The tree gets what the inspector leaves, but at least 1: a splitter of 400 and a height of 150
  // give 250 and 150. Before the first project the height is only remembered.
  if (splitter_ != nullptr) splitter_->setSizes({std::max(splitter_->height() - height, 1), height});
}

// The caller must choose the cast by GetNodeType: 0 holds the database record, 1 the project, 2
// and 3 a family, 4 to 7 and 9 an element.
void* TQelProjectWindow::GetNodeItem(const QTreeWidgetItem* node) {
  return node != nullptr ? reinterpret_cast<void*>(node->data(0, kItemRole).value<quintptr>()) : nullptr;
}

// Compares addresses from the top of the tree down. A family is held by two nodes; the outer one,
// type 2, is met first and returned.
QTreeWidgetItem* TQelProjectWindow::FindNodeByItem(const void* item) const {
  if (tree_ == nullptr || item == nullptr) return nullptr;
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it)
    if (GetNodeItem(*it) == item) return *it;
  return nullptr;
}

void TQelProjectWindow::RefreshSelection() {
  if (tree_ != nullptr) ShowItem(tree_->currentItem());
}

// Made on first use and reused; as a child of the window it is deleted with it.
TQelStringEditorDialog& TQelProjectWindow::StringEditor() {
  if (stringEditor_ == nullptr) stringEditor_ = new TQelStringEditorDialog(this);
  return *stringEditor_;
}

// Brings status text, commands and grid in line with the node. Null, or a node without properties,
// empties the grid.
void TQelProjectWindow::ShowItem(QTreeWidgetItem* node) {
  if (inspector_ == nullptr) return;
  // An edit still open in the grid belongs to the item shown before and is written while that item
  // exists.
  inspector_->PostEdit();
  statusPanel_->setText(project_ != nullptr && node != nullptr ? NodeStatusText(GetNodeType(node)) : QString());
  // The commands follow the selection.
  UpdateActions();
  std::unique_ptr<TQelInspectorItem> item;
  if (project_ != nullptr && node != nullptr) {
    void* shown = GetNodeItem(node);
    switch (GetNodeType(node)) {
      case 0:
        item = QelInspectDatabase(project_->Database);
        break;
      case 1: {
        TQelInspectorServices services;
        services.Messenger = messenger_.get();
        services.EditText = [this](std::string& text) {
          QString field = ToField(text);
          // On cancel the text passed in stays as it was.
          if (!StringEditor().Execute(field)) return false;
          text = FromField(field);
          return true;
        };
        item = QelInspectProject(*project_, services);
        break;
      }
      // Type 2 has no case here, so a table's properties appear on its inner entry and not on the
      // outer node.
      case 3:
        item = QelInspectFamily(*static_cast<TQelProjectFamily*>(shown));
        break;
      case 4:
      case 5:
      case 6:
      case 7:
      case 9:
        item = QelInspectElement(*static_cast<TQelProjectElement*>(shown));
        break;
      default:
        break;
    }
  }
  std::vector<TQelInspectedObject> objects;
  if (item != nullptr) objects.push_back({item.get(), item.get()});
  inspector_->SetObjects(objects);
  // The old wrapper is destroyed by this assignment, so the grid must already have the new one;
  // swapping the two lines would leave it with a dangling pointer.
  inspected_ = std::move(item);
}

// The common way for renaming in the tree and in the grid. A refused name shows a message and
// changes nothing, neither node nor model, and calls no callback.
bool TQelProjectWindow::RenameNode(QTreeWidgetItem* node, const QString& name) {
  if (!CanEditNode(node)) return false;
  const int type = GetNodeType(node);
  bool accepted = false;
  if (type == 1) {
    // The name makes the program file's path.
    accepted = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
  } else {
    auto* element = static_cast<TQelProjectElement*>(GetNodeItem(node));
    TQelProjectFamily* family = element->Family;
    // A form-bound module is checked against the names in the family of its form.
    if (auto* module = dynamic_cast<TQelProjectModule*>(element); module != nullptr && module->Form != nullptr)
      family = module->Form->Family;
    // The name must pass as an identifier and be free in the family. A change of letter case only,
    // "liste" to "Liste", skips the second test, which could otherwise find the element itself.
    accepted = VlnCheckIdentifier(name.toStdU16String()) == 0 &&
               (name.compare(node->text(0), Qt::CaseInsensitive) == 0 || family == nullptr ||
                family->FindElementByName(QelQStringToAnsi(name)) == nullptr);
  }
  if (!accepted) {
    QelMessageBox(this, QStringLiteral("Name \"%1\" für Projektelement ist ungültig oder bereits vergeben.").arg(name),
                  QStringLiteral("Information"), mbOK, miInformation);
    return false;
  }
  // Qualified names are put together from node texts, so the old one has to be read before setText
  // and the new one after it.
  const std::string oldName = QelQStringToAnsi(GetNodeQualifiedName(node));
  if (OnProjectChanging) OnProjectChanging(oldName, type);
  node->setText(0, name);
  if (type == 1)
    project_->Name = QelQStringToAnsi(name);
  else
    static_cast<TQelProjectElement*>(GetNodeItem(node))->Name = QelQStringToAnsi(name);
  modified_ = true;
  const std::string newName = QelQStringToAnsi(GetNodeQualifiedName(node));
  if (OnProjectChanged) OnProjectChanged(newName, type);
  if (OnRenameElement) OnRenameElement(oldName, newName, type);
  return true;
}

// True tells the grid that the name has been dealt with. That includes a refused name, which the
// grid must not write on its own.
bool TQelProjectWindow::InspectorSetValue(const TQelPropertyRow& row, const std::string& text) {
  if (inspected_ == nullptr || row.Property != "Name" || row.MemberIndex >= 0) return false;
  QTreeWidgetItem* node = FindNodeByItem(inspected_->Item());
  // The database record has no node: the inspector writes its name.
  if (node == nullptr) return false;
  RenameNode(node, QelAnsiToQString(text));
  return true;
}

// Marks the project as modified and, for a table's Position, tells the user where the table will
// be looked for next time.
void TQelProjectWindow::InspectorValueChanged(const TQelPropertyRow& row) {
  if (inspected_ == nullptr) return;
  // A rename marks the project itself, and only when it is accepted.
  if (row.Property == "Name") return;
  modified_ = true;
  QTreeWidgetItem* node = FindNodeByItem(inspected_->Item());
  if (node == nullptr || row.Property != "Position" || (GetNodeType(node) != 2 && GetNodeType(node) != 3)) return;
  auto* family = static_cast<TQelProjectFamily*>(GetNodeItem(node));
  QString text;
  switch (family->GetPosition()) {
    case tpLocal:
      text = QStringLiteral("Die Tabelle wird beim nächsten Öffnen im privaten Verzeichnis gesucht");
      break;
    case tpProject:
      text = QStringLiteral("Die Tabelle wird beim nächsten Öffnen im Projektverzeichnis gesucht");
      // Only this choice changes the path: the file name stays and its folder becomes the
      // project's. The other two leave FileName alone.
      family->FileName = project_->ProjectFolder() + QelQStringToAnsi(FileNameOnly(family->FileName));
      break;
    default:
      text = QStringLiteral("Die Tabelle wird beim nächsten Öffnen im Installationsverzeichnis gesucht");
      break;
  }
  QelMessageBox(this, text, QApplication::applicationName(), mbOK, miNone);
}

// Runs the file dialog for the project's icon or for the FileName of a table or element. A
// cancelled dialog returns false and changes nothing.
bool TQelProjectWindow::InspectorCallEditor(const TQelPropertyRow& row) {
  if (inspected_ == nullptr || project_ == nullptr) return false;
  QTreeWidgetItem* node = FindNodeByItem(inspected_->Item());
  if (inspected_->Item() == project_ && row.Property == "IconFile") {
    QFileDialog dialog(this, QStringLiteral("Symbol öffnen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Icon (*.ico)"));
    dialog.setDefaultSuffix(QStringLiteral("ico"));
    dialog.selectFile(QStringLiteral("*.ico"));
    if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const std::string file = QelQStringToAnsi(dialog.selectedFiles().front());
    bool changed = false;
    if (QelFileHasSignature(file)) {
      project_->IconFile = file;
      changed = true;
    } else {
      QelMessageBox(this,
                    QStringLiteral("Das ausgewählte Icon '%1' weist nicht das unterstützte Format (32x32 Pixel/16 "
                                   "Farben) auf.")
                        .arg(QelAnsiToQString(file)),
                    QStringLiteral("Information"), mbOK, miInformation);
    }
    modified_ = true;
    return changed;
  }
  if (row.Property != "FileName" || node == nullptr) return false;
  const int type = GetNodeType(node);
  // Lets through types 2 to 7 and 9, the ones whose pointer is a family or an element, as the
  // casts below need.
  if (type < 2 || type == 8 || type > 9) return false;
  const bool isTable = type == 2 || type == 3;
  auto* family = isTable ? static_cast<TQelProjectFamily*>(GetNodeItem(node)) : nullptr;
  auto* element = isTable ? nullptr : static_cast<TQelProjectElement*>(GetNodeItem(node));
  const std::string current = family != nullptr ? family->FileName : element->FileName;
  QFileDialog dialog(this, QString(), QelAnsiToQString(current));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The dialog offers only files with the current extension: for "Kunden.dat" the filter is
  // "*.dat".
  const std::string extension = std::filesystem::path(current).extension().string();
  dialog.setNameFilter(QelAnsiToQString("*" + extension));
  dialog.selectFile(QelAnsiToQString(current));
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const std::string file = QelQStringToAnsi(dialog.selectedFiles().front());
  const std::string name = family != nullptr ? family->Name : element->GetCompleteName();
  bool allowed = true;
  // The callback can veto by clearing allowed; without a callback the change goes through. A table
  // is reported as type 2 whichever of its two nodes was found.
  if (OnChangeFile) OnChangeFile(name, allowed, file, family != nullptr ? 2 : type);
  if (!allowed) {
    QelMessageBox(this, QStringLiteral("Die Änderung kann nicht durchgeführt werden."),
                  QApplication::applicationName(), mbOK, miNone);
  } else if (family != nullptr) {
    family->FileName = file;
  } else {
    element->FileName = file;
  }
  modified_ = true;
  return true;
}

// Null or a node without a type number leaves ok false and throws, so callers that may have no
// node test for null first.
int TQelProjectWindow::GetNodeType(const QTreeWidgetItem* node) {
  bool ok = false;
  const int type = node != nullptr ? node->data(0, Qt::UserRole).toInt(&ok) : 0;
  if (!ok) throw std::logic_error("Unable to determine node type of QEL project node: Invalid node class");
  return type;
}

// An element gives "Kunden.Liste", a form's module "Kunden.Liste.Modul_Liste"; the other types
// give just their own text.
QString TQelProjectWindow::GetNodeQualifiedName(const QTreeWidgetItem* node) {
  const int type = GetNodeType(node);
  if (type >= 4 && type <= 8 && node->parent() != nullptr)
    return node->parent()->text(0) + QLatin1Char('.') + node->text(0);
  if (type == 9 && node->parent() != nullptr && node->parent()->parent() != nullptr)
    return node->parent()->parent()->text(0) + QLatin1Char('.') + node->parent()->text(0) + QLatin1Char('.') +
           node->text(0);
  return node->text(0);
}

// The type is needed besides the name because a table's outer and inner node carry the same text.
// Letter case does not count.
QTreeWidgetItem* TQelProjectWindow::FindNodeByName(const QString& qualifiedName, int type) const {
  if (tree_ == nullptr) return nullptr;
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it)
    if (GetNodeType(*it) == type && GetNodeQualifiedName(*it).compare(qualifiedName, Qt::CaseInsensitive) == 0)
      return *it;
  return nullptr;
}

// Calling it twice with the same value changes nothing, since the mark is added only when absent
// and removed only when present. The node must not be null.
void TQelProjectWindow::SetAvailable(QTreeWidgetItem* node, bool available) {
  QString text = node->text(0);
  if (!available && !text.contains(kUnavailable)) {
    node->setText(0, text + QLatin1Char(' ') + kUnavailable);
  } else if (available && text.contains(kUnavailable)) {
    // One more than the mark's length, to take the blank before it as well: "Kunden (nicht
    // verfügbar)" loses 18 characters and is "Kunden" again. The mark has to stand at the end of
    // the text.
    text.chop(kUnavailable.size() + 1);
    node->setText(0, text);
  }
}
