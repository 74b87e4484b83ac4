/*
 * Shows the folder tree of a QFileSystemModel and lets two free functions read and set the choice.
 * The tree's current index is the only record of that choice: QelChooseFolderSetPath moves it, the
 * handler on currentChanged opens the new folder, and QelChooseFolderGetPath turns it back into a
 * path. OK and Cancel only end the dialog, so a caller must check the result before using the
 * path.
 */
#include "app/shell/QelChooseFolderDialog.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

#include "app/shell/QelDialogLayout.h"

TQelChooseFolderDialog::TQelChooseFolderDialog(QWidget* parent)
    : QDialog(parent),
      model_(new QFileSystemModel(this)),
      tree_(new QTreeView(this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  constexpr int kWidth = 320;
  setObjectName(QStringLiteral("QelChooseFolderDialog"));
  setWindowTitle(QStringLiteral("Ordner suchen"));
  model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(true);
  model_->setRootPath(QStringLiteral("/"));
  tree_->setObjectName(QStringLiteral("ShellTreeView"));
  // Comes before the connect below, because setModel gives the view a new selection model.
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  // Column 0 holds the name; the rest are file details.
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setRootIsDecorated(false);
  tree_->setSortingEnabled(true);
  tree_->sortByColumn(0, Qt::AscendingOrder);
  tree_->setContextMenuPolicy(Qt::NoContextMenu);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setGeometry(8, 8, kWidth - 16, 300);
  // A selected folder opens, as the design's tree expands automatically.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, tree_,
          [this](const QModelIndex& current) {
            // Clearing the selection also lands here, with an invalid index.
            if (current.isValid()) tree_->expand(current);
          });
  okBtn_->setObjectName(QStringLiteral("OkBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  PlaceDialogButtons(this, {okBtn_, cancelBtn_}, kWidth, 318);
  // The tree ends at 8 + 300 = 308 and the buttons at 318 + 25 = 343, which leaves 10 below them.
  setFixedSize(kWidth, 353);
}

QString QelChooseFolderGetPath(const TQelChooseFolderDialog& dialog) {
  const QModelIndex current = dialog.ShellTreeView()->currentIndex();
  return current.isValid() ? dialog.FolderModel()->filePath(current) : QString();
}

void QelChooseFolderSetPath(TQelChooseFolderDialog& dialog, const QString& folder) {
  QTreeView* tree = dialog.ShellTreeView();
  const QFileInfo info(folder);
  const QModelIndex index =
      folder.isEmpty() || !info.isDir() ? QModelIndex() : dialog.FolderModel()->index(info.absoluteFilePath());
  // Without a current index QelChooseFolderGetPath returns the empty text.
  if (!index.isValid()) {
    tree->selectionModel()->clear();
    return;
  }
  // Opens only the ancestors; the folder itself is opened by the currentChanged handler once it
  // becomes current.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree->expand(up);
  tree->setCurrentIndex(index);
  tree->scrollTo(index);
}
