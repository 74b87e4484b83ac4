// The folder chooser of the host library and the settings dialog: a tree of
// the file system's folders (folders only, no context menu; a right click
// selects, a selected folder opens).
#pragma once

#include <QDialog>

class QFileSystemModel;
class QPushButton;
class QTreeView;

class TQelChooseFolderDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelChooseFolderDialog(QWidget* parent = nullptr);

  QTreeView* ShellTreeView() const { return tree_; }
  QFileSystemModel* FolderModel() const { return model_; }
  QPushButton* OkBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 private:
  QFileSystemModel* model_;
  QTreeView* tree_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};

// The selected folder (native path, no final "/" except for the root), or
// the empty text when none is selected.
QString QelChooseFolderGetPath(const TQelChooseFolderDialog& dialog);
// Selects the folder and opens the tree down to it; an empty or unknown
// folder clears the selection.
void QelChooseFolderSetPath(TQelChooseFolderDialog& dialog, const QString& folder);
