// The object inspector's widget over TQelPropertyGridModel: a two-column
// tree (German name, value), set members as check-box rows under their set,
// boolean rows with a check box, and on the current row an in-place editor:
// a line edit, or a drop-down with the row's value list, and the dialog
// button "..." where the row has one.  Read-only rows show their value but
// take no typing.  A typed text is written when Return is pressed or the
// editor is left; a chosen list entry at once.  A text that is no value of
// the row's type is refused with a message and the old value comes back.
#pragma once

#include <QWidget>

#include <vector>

#include "app/ui/propertygrid/QelPropertyGridModel.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TQelPropertyGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TQelPropertyGrid(QWidget* parent = nullptr);

  // The host installs its events on the model (see QelPropertyGridModel.h).
  TQelPropertyGridModel& Model() { return model_; }
  // Shows the objects (none: an empty grid).  A pending edit is dropped:
  // hosts commit it first with PostEdit.
  void SetObjects(std::vector<TQelInspectedObject> objects);
  // Reads every row anew.
  void Refresh();
  // Writes a pending in-place edit.
  void PostEdit();

  QTreeWidget* Tree() const { return tree_; }
  QTreeWidgetItem* ItemOfRow(int row) const;
  // Makes the row current and opens its editor.
  void SelectRow(int row);
  int CurrentRow() const;
  // The current row's editor parts, null when it has none.
  QLineEdit* ValueEdit() const { return edit_; }
  QComboBox* ValueList() const { return list_; }
  QToolButton* DialogButton() const { return button_; }

 private:
  bool SameRows() const;
  void Sync();
  void Rebuild();
  void FillItem(QTreeWidgetItem* item, const TQelPropertyRow& row);
  void OpenEditor();
  void CloseEditor();
  void Commit(const QString& text);
  void Report(TQelSetOutcome outcome, const TQelPropertyRow& row, const QString& text);
  void ItemChanged(QTreeWidgetItem* item, int column);
  void CallEditor();

  TQelPropertyGridModel model_;
  QTreeWidget* tree_;
  std::vector<QTreeWidgetItem*> items_;
  int editorRow_ = -1;
  QWidget* editor_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QComboBox* list_ = nullptr;
  QToolButton* button_ = nullptr;
  bool syncing_ = false;
};
