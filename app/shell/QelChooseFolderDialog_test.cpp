#include "app/shell/QelChooseFolderDialog.h"

#include <gtest/gtest.h>

#include <QFileSystemModel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/TempDir.h"

TEST(QelChooseFolderDialog, SetAndGetThePath) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "Kunden" / "2026");
  const QString folder = QString::fromStdString((dir.Path() / "Kunden" / "2026").string());
  TQelChooseFolderDialog dialog;
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Ordner suchen");
  EXPECT_EQ(dialog.ShellTreeView()->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_EQ(QelChooseFolderGetPath(dialog), QString());
  QelChooseFolderSetPath(dialog, folder);
  EXPECT_EQ(QelChooseFolderGetPath(dialog), folder);
  // The tree is open down to the folder, which opens itself too.
  const QModelIndex index = dialog.FolderModel()->index(folder);
  EXPECT_TRUE(dialog.ShellTreeView()->isExpanded(index.parent()));
  EXPECT_TRUE(dialog.ShellTreeView()->isExpanded(index));
  for (const QString& none : {QString(), QString::fromStdString(dir.File("fehlt"))}) {
    QelChooseFolderSetPath(dialog, none);
    EXPECT_EQ(QelChooseFolderGetPath(dialog), QString()) << none.toStdString();
  }
}

TEST(QelChooseFolderDialog, FilesAreNotListed) {
  TQelChooseFolderDialog dialog;
  EXPECT_EQ(dialog.FolderModel()->filter() & QDir::Files, 0);
}

TEST(QelChooseFolderDialog, CancelGivesNoFolder) {
  TempDir dir;
  TQelChooseFolderDialog dialog;
  ScopedDialogAnswerer answerer([&](QDialog&) {
    QelChooseFolderSetPath(dialog, QString::fromStdString(dir.Path().string()));
    QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Rejected);
}
