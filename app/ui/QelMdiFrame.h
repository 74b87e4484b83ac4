// The multiple-document main window: a main window whose centre is the
// workspace of child windows.  The frame of the shell derives from it.
#pragma once

#include <QMainWindow>

#include <vector>

class QMdiArea;
class QMdiSubWindow;

class TQelMdiFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit TQelMdiFrame(QWidget* parent = nullptr);

  QMdiArea* Workspace() const { return workspace_; }

  // Puts a window into the workspace as a child window; the child is freed
  // with its sub-window when that closes.
  QMdiSubWindow* AddChild(QWidget* child);
  // The active child's widget, or null.
  QWidget* ActiveChild() const;
  // The children's widgets in the order they were added.
  std::vector<QWidget*> Children() const;

 private:
  QMdiArea* workspace_;
};
