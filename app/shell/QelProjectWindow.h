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

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TQelInspectorItem;
class TQelMessenger;
class TQelProject;
class TQelPropertyGrid;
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
  // Null until a project was given.
  QTreeWidget* Tree() const { return tree_; }

  static int GetNodeType(const QTreeWidgetItem* node);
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

 private:
  void ShowItem(QTreeWidgetItem* node);
  bool InspectorSetValue(const TQelPropertyRow& row, const std::string& text);
  void InspectorValueChanged(const TQelPropertyRow& row);
  bool InspectorCallEditor(const TQelPropertyRow& row);

  QLabel* emptyLabel_;
  QSplitter* splitter_;
  QTreeWidget* tree_;
  TQelPropertyGrid* inspector_;
  TQelStringEditorDialog* stringEditor_ = nullptr;
  std::unique_ptr<TQelMessenger> messenger_;
  std::unique_ptr<TQelInspectorItem> inspected_;
  TQelProject* project_ = nullptr;
  bool modified_ = false;
  bool locked_ = false;
  int inspectorHeight_ = kDefaultInspectorHeight;
};
