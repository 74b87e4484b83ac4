// The form designer's two small dialogs: the tab order of a container's
// controls (reordered by dragging or by the two arrow buttons) and the grid
// options (dots shown, snapping, the step of 2 to 100 pixels).
#pragma once

#include <QDialog>

#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;

class TQelTabOrderDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelTabOrderDialog(QWidget* parent = nullptr);
  // A line for a control; the first line added is selected.
  void AddLine(const QString& text, QWidget* control);
  // The controls in the order of the lines.
  std::vector<QWidget*> Order() const;
  // Moves the selected line one up (-1) or down (+1).
  void MoveSelected(int direction);
  QListWidget* Lines() const { return list_; }

 private:
  QListWidget* list_;
  QPushButton* up_;
  QPushButton* down_;
};

class TQelFormEditorGridDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelFormEditorGridDialog(QWidget* parent = nullptr);
  void SetOptions(bool showGrid, bool snapToGrid, int step);
  bool ShowGrid() const;
  bool SnapToGrid() const;
  int GridStep() const;

 private:
  QCheckBox* show_;
  QCheckBox* snap_;
  QSpinBox* step_;
};
