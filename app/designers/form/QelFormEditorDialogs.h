// The form designer's small dialogs: the tab order of a container's
// controls (reordered by dragging or by the two arrow buttons), the grid
// options (dots shown, snapping, the step of 2 to 100 pixels), the
// choice of one of the form's formats for a control's font and the display
// texts of a control's values.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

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

// "Schriftartenbezeichner": the form's formats by their descriptions.
class TQelFontListDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelFontListDialog(QWidget* parent = nullptr);
  // One line per format description; the line of `selected` is chosen.
  void FillList(const std::vector<QString>& descriptions, int selected);
  // The chosen line, -1 for none.
  int Selected() const;
  QListWidget* List() const { return list_; }

 private:
  QListWidget* list_;
};

// "Anzeige-Texte": one row per value, the values fixed, their display
// texts edited.  Rows go in and out as the lists hold them: "value=text",
// or a plain value that has no display text of its own (which stays plain
// while its text is left empty).
class TQelEnumAliasDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelEnumAliasDialog(QWidget* parent = nullptr);
  void SetLines(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;
  // The display text of each row, in order.
  std::vector<std::string> DisplayTexts() const;
  QTableWidget* Table() const { return table_; }

 private:
  QTableWidget* table_;
  // Whether each row's line had a display text.
  std::vector<bool> named_;
};
