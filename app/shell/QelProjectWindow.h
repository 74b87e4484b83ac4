// The project window in the frame's project panel: the open project as a
// tree (project, data model, tables with their data, elements and
// form-bound modules); without a project it shows that none is loaded.  It
// keeps what the frame asks of it: the modified flag of the project and
// the height of its object inspector (the inspector itself comes later).
//
// Node types (item data, role Qt::UserRole): 0 data model, 1 project,
// 2 table, 3 the table's data, 4 form, 5 module, 6 job, 7 report, 9
// form-bound module.
#pragma once

#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TQelProject;

class TQelProjectWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDefaultInspectorHeight = 240;

  explicit TQelProjectWindow(QWidget* parent = nullptr);

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  int InspectorHeight() const { return inspectorHeight_; }
  void SetInspectorHeight(int height) { inspectorHeight_ = height; }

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

 private:
  QLabel* emptyLabel_;
  QTreeWidget* tree_;
  TQelProject* project_ = nullptr;
  bool modified_ = false;
  int inspectorHeight_ = kDefaultInspectorHeight;
};
