// The project window in the frame's project panel: the open project as a
// tree (project, data model, tables with their data, elements and
// form-bound modules); without a project it shows that none is loaded.  It
// keeps what the frame asks of it: the modified flag of the project and
// the height of its object inspector.
//
// Below the tree the object inspector shows the item of the selected node
// (the project, the database record, a table's data node, an element or a
// form-bound module; nothing for a table node) and writes what is typed
// into it back into the project, marking it modified; a name goes through
// the node's renaming rules, a table's position and the files of tables
// and elements through the window.
//
// Node types (item data, role Qt::UserRole): 0 data model, 1 project,
// 2 table, 3 the table's data, 4 form, 5 module, 6 job, 7 report, 9
// form-bound module.  The node's item is kept in role Qt::UserRole + 1.
#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TQelInspectorItem;
class TQelMessenger;
class TQelDatabaseExplorer;
class TQelListBoxDialog;
class TQelProject;
class TQelProjectElement;
class TQelProjectFamily;
class TQelProjectForm;
class TQelPropertyGrid;
class TQelTableComponent;
class TVlnDatabase;
class TQelStringEditorDialog;
struct TQelPropertyRow;

class TQelProjectWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDefaultInspectorHeight = 240;

  explicit TQelProjectWindow(QWidget* parent = nullptr);
  ~TQelProjectWindow() override;

  // Before the file of a table (type 2) or an element is replaced: the
  // item's name, allowed (true on entry), the new file, the node type.
  std::function<void(const std::string& name, bool& allowed, const std::string& file, int type)> OnChangeFile;

  // The structure is about to change / has changed: the item's qualified
  // name and node type.
  std::function<void(const std::string& name, int type)> OnProjectChanging;
  std::function<void(const std::string& name, int type)> OnProjectChanged;
  // After a node was renamed: old and new qualified names, node type.
  std::function<void(const std::string& oldName, const std::string& newName, int type)> OnRenameElement;
  // Before removing: the item's name, allowed (true on entry), node type.
  std::function<void(const std::string& name, bool& allowed, int type)> OnCanRemoveElement;
  std::function<void(const std::string& name, int type)> OnRemoveElement;
  // A table (not yet in the project) is to be added: `added` says whether
  // the frame took it; `design` asks it to design a new table first.
  std::function<void(TQelProjectFamily& table, bool& added, bool design)> OnAddTable;
  // A component on the table of that file name (without folder), open, for
  // a new form with all fields; null when there is none.
  std::function<std::unique_ptr<TQelTableComponent>(const std::string& tableFile)> OnGetTable;
  // Run or design the selected item.
  std::function<void()> OnOpen;
  std::function<void()> OnDesign;

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  int InspectorHeight() const;
  void SetInspectorHeight(int height);
  // Set while the debugger runs: nothing can be renamed.
  bool Locked() const { return locked_; }
  void SetLocked(bool locked) { locked_ = locked; }

  // Rebuilds the tree for the project (none: the empty window); clears
  // modified.
  void SetProject(TQelProject* project);
  TQelProject* Project() const { return project_; }
  // The project database: its name and location go into the project's
  // database record when a project is shown.
  void SetDatabase(TVlnDatabase* database);
  TVlnDatabase* Database() const { return database_; }
  // Names unnamed form-bound modules "Modul_<form>" and forgets module
  // files that do not exist; false without a project.
  static bool PrepareFormModules(TQelProject* project);
  // Null until a project was given.
  QTreeWidget* Tree() const { return tree_; }

  static int GetNodeType(const QTreeWidgetItem* node);
  // Form 4, module 5, job 6, report 7.
  static int GetElementNodeType(const TQelProjectElement& element);
  // The picture of a node type (a table's own when it is selected); a null
  // icon for an unknown type.
  static QIcon NodeImage(int type);
  QTreeWidgetItem* GetSelectedNode() const;
  // The table node (type 2) a node belongs to; null for types 0 and 1.
  static QTreeWidgetItem* GetTableNode(QTreeWidgetItem* node);
  // The selected node's table among the project's tables, or -1 / null.
  int GetSelectedTableIndex() const;
  TQelProjectFamily* GetSelectedTable() const;
  static QString GetNodeTableName(QTreeWidgetItem* node);
  // The status-bar text and the hint of a node type (empty for tables).
  static QString NodeStatusText(int type);
  static QString NodeHint(int type);
  // The hint of the node at a point of the tree's viewport and the
  // rectangle it belongs to; false over empty space.
  bool ShowNodeHint(const QPoint& point, QString& hint, QRect& rect) const;
  QStatusBar* StatusBar() const { return statusBar_; }
  QString StatusText() const;
  QToolBar* ToolBar() const { return toolBar_; }
  QMenu* ContextMenu() const { return contextMenu_; }
  // Whether the node's text may be edited in place (and renamed).
  bool CanEditNode(const QTreeWidgetItem* node) const;
  // Starts editing the node's text in place when it may be renamed.
  bool EditNode(QTreeWidgetItem* node);
  // Drag and drop inside the tree: whether the node may be dropped onto
  // the target, and the drop (false when not allowed).
  bool CanDrop(const QTreeWidgetItem* source, const QTreeWidgetItem* target) const;
  bool DropNode(QTreeWidgetItem* source, QTreeWidgetItem* target);
  // Types 4 to 7: table, ".", name; 9: table, ".", form, ".", name;
  // others: the node's text.
  static QString GetNodeQualifiedName(const QTreeWidgetItem* node);
  // The first node in tree order with that qualified name (case ignored)
  // and type, or null.
  QTreeWidgetItem* FindNodeByName(const QString& qualifiedName, int type) const;
  // Unavailable nodes carry " (nicht verfügbar)" after their text.
  static void SetAvailable(QTreeWidgetItem* node, bool available);
  // What the node shows: the project, its database record, a family or an
  // element; null for none.
  static void* GetNodeItem(const QTreeWidgetItem* node);
  // The first node in tree order that shows the item, or null.
  QTreeWidgetItem* FindNodeByItem(const void* item) const;

  // The object inspector under the tree.
  TQelPropertyGrid* Inspector() const { return inspector_; }
  // Shows the selected node's item in the inspector.
  void RefreshSelection();
  // Renames the project, an element or a form-bound module; a refused
  // name shows the message and changes nothing.
  bool RenameNode(QTreeWidgetItem* node, const QString& name);
  // The text-input dialog "Texteingabe", one for the window's life.
  TQelStringEditorDialog& StringEditor();

  // ---- Element commands (QelProjectWindowCommands.cpp) ----------------
  QAction* Action(const char* name) const;
  // Recomputes the actions' enabled states.
  void UpdateActions();
  bool CanAddElement(int type) const;
  bool CanAddExistingElement(int type) const { return CanAddElement(type); }
  void NewForm(bool empty);
  void NewModule() { NewElement(5, false); }
  void NewJob() { NewElement(6, false); }
  void NewReport() { NewElement(7, false); }
  void NewTable();
  void AddExistingElement();
  // The add commands for one kind: 4 to 7 an element file, 2 a table, 8
  // a relation table.
  void AddElementCommand(int kind);
  void AddElementFile(const std::string& path);
  void AddTable(const std::string& path, bool design);
  // Writes the form-bound module's template when its file does not exist.
  void CreateFormModule(TQelProjectForm& form);
  bool RemoveElement(const std::string& name, int type);
  // Removes the selected item; `deleteFile` also deletes its file.
  void DeleteSelected(bool deleteFile);
  void EditPasswords();
  // The database explorer on the selected node's table, made on first use.
  void ShowDatabaseExplorer();
  // Gives the explorer the tables it can show (the frame's open ones).
  std::function<std::vector<TQelTableComponent*>()> OnGetOpenTables;
  TQelDatabaseExplorer* DatabaseExplorer() const { return explorer_; }
  TQelListBoxDialog& ListDialog();
  // The folders the open and save dialogs start in.
  QString OpenFolder() const { return openFolder_; }
  QString SaveFolder() const { return saveFolder_; }

 private:
  void BuildActions();
  void NewElement(int kind, bool empty);
  // The chosen file of an open or save dialog, empty when cancelled.
  std::string ChooseOpenFile(const QString& title, const QString& filter);
  std::string ChooseSaveFile(const QString& filter, const QString& suffix, const QString& suggested);
  void TellSelectTableFirst();
  QTreeWidgetItem* AddElementNode(QTreeWidgetItem* tableNode, TQelProjectElement& element, int index = -1);
  void ShowItem(QTreeWidgetItem* node);
  bool InspectorSetValue(const TQelPropertyRow& row, const std::string& text);
  void InspectorValueChanged(const TQelPropertyRow& row);
  bool InspectorCallEditor(const TQelPropertyRow& row);

  QLabel* emptyLabel_;
  QSplitter* splitter_;
  QTreeWidget* tree_;
  TQelPropertyGrid* inspector_;
  QToolBar* toolBar_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* statusPanel_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  TQelListBoxDialog* listDialog_ = nullptr;
  TQelDatabaseExplorer* explorer_ = nullptr;
  TVlnDatabase* database_ = nullptr;
  QString openFolder_;
  QString saveFolder_;
  TQelStringEditorDialog* stringEditor_ = nullptr;
  std::unique_ptr<TQelMessenger> messenger_;
  std::unique_ptr<TQelInspectorItem> inspected_;
  TQelProject* project_ = nullptr;
  bool modified_ = false;
  bool locked_ = false;
  int inspectorHeight_ = kDefaultInspectorHeight;
};
