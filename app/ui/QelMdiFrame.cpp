/*
 * Wraps child widgets in the subwindows of a central MDI area and gives callers the inner widgets
 * back.
 */
#include "app/ui/QelMdiFrame.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TQelMdiFrame::TQelMdiFrame(QWidget* parent) : QMainWindow(parent), workspace_(new QMdiArea(this)) {
  workspace_->setObjectName(QStringLiteral("Workspace"));
  setCentralWidget(workspace_);
}

QMdiSubWindow* TQelMdiFrame::AddChild(QWidget* child) {
  child->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* sub = workspace_->addSubWindow(child);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  return sub;
}

QWidget* TQelMdiFrame::ActiveChild() const {
  QMdiSubWindow* sub = workspace_->activeSubWindow();
  // Null when no subwindow is active.
  return sub ? sub->widget() : nullptr;
}

std::vector<QWidget*> TQelMdiFrame::Children() const {
  std::vector<QWidget*> out;
  // Creation order does not change when the user activates another window; subwindows without a
  // widget are left out.
  for (QMdiSubWindow* sub : workspace_->subWindowList(QMdiArea::CreationOrder))
    if (sub->widget()) out.push_back(sub->widget());
  return out;
}
