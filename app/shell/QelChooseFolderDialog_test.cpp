#include "app/shell/QelChooseFolderDialog.h"

#include <gtest/gtest.h>

#include <QFileSystemModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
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

TEST(QelChooseFolderDialog, Picture) {
  // The tree shows a folder of known subfolders, so that the picture does
  // not depend on the machine's file system.
  TempDir dir;
  for (const char* name : {"Kunden", "Lieferanten", "Rechnungen"})
    std::filesystem::create_directories(dir.Path() / name / "2026");
  WriteTestFile(dir.File("liesmich.txt"), "nicht gezeigt");
  TQelChooseFolderDialog dialog;
  const QString root = QString::fromStdString(dir.Path().string());
  QSignalSpy loaded(dialog.FolderModel(), &QFileSystemModel::directoryLoaded);
  dialog.ShellTreeView()->setRootIndex(dialog.FolderModel()->index(root));
  QelChooseFolderSetPath(dialog, root + "/Lieferanten");
  // The model lists folders on a thread of its own; the picture waits for
  // the two folders shown.
  while (dialog.FolderModel()->rowCount(dialog.FolderModel()->index(root)) < 3 ||
         dialog.FolderModel()->rowCount(dialog.FolderModel()->index(root + "/Lieferanten")) < 1)
    ASSERT_TRUE(loaded.wait(5000));
  // The model sorts what it listed a moment later; the picture wants it now.
  dialog.FolderModel()->sort(0, Qt::AscendingOrder);
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    EXPECT_EQ(DumpWidgetTree(&d),
              "TQelChooseFolderDialog QelChooseFolderDialog \"Ordner suchen\" 320x353 visible enabled\n"
              "  QTreeView ShellTreeView 8,8 304x300 visible enabled\n"
              "    QHeaderView - 1,1 302x0 hidden enabled\n"
              "  QPushButton OkBtn \"OK\" 154,318 75x25 visible enabled\n"
              "  QPushButton CancelBtn \"Abbrechen\" 237,318 75x25 visible enabled\n");
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "ChooseFolderDialog"));
  });
  QelExecDialog(dialog);
}
