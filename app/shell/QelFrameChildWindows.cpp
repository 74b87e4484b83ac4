// How the frame hosts element windows as children of its workspace: their
// first show (events, saved placement, window state, tab), activation with
// its bars and merged menus, closing with the saved entry, the close query
// of single-window style, the tab bar and the frame's private messages.
//
// Invariants: a window has a tab exactly while it is shown in the frame;
// the bars window is the one child whose tool and status bars stand in the
// frame, cleared when its tab goes; the merged window is the one child
// whose menus stand in the frame's menu bar.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/forms/model/QelUIConfiguration.h"
#include "app/shell/QelProjectImages.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelReportDesigners.h"
#include "app/shell/QelFormEditors.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelStandardForm.h"
#include "app/ui/QelFrameMessage.h"
#include "app/ui/QelMessageBox.h"

namespace {

bool IsDataWindow(const TQelStandardForm* window) { return window->WindowKind == 4 && window->EditorFlag == 0; }

int GroupIndex(const QAction* action) { return action->property("GroupIndex").toInt(); }

}  // namespace

TQelUIConfiguration& TQelFrame::WindowConfiguration() {
  if (!windowConfiguration_) windowConfiguration_ = std::make_unique<TQelUIConfiguration>();
  return *windowConfiguration_;
}

int TQelFrame::WindowKindImage(int32_t kind) {
  static constexpr int kImages[] = {7, 0, 4, 1, 2, 6, 9, 8, 3, 6, 10};
  return kind >= 0 && kind <= 10 ? kImages[kind] : -1;
}

void TQelFrame::ShowChildWindow(TQelStandardForm* window) {
  window->OnFrameActivate = [this](TQelStandardForm* w) { ChildWindowActivate(w); };
  window->OnFrameClose = [this](TQelStandardForm* w) { ChildWindowClose(w); };
  window->OnFrameCloseQuery = [this](TQelStandardForm* w, bool& canClose) { ChildWindowCloseQuery(w, canClose); };
  window->OnFrameDeactivate = [](TQelStandardForm*) {};
  window->OnFrameDestroy = [this](TQelStandardForm* w) { ChildWindowDestroy(w); };
  window->OnFrameShow = [this](TQelStandardForm* w) { ChildWindowShow(w); };

  // The state of the active child counts before the new one joins.
  TQelStandardForm* active = GetActiveWindow();
  Qt::WindowStates state = Qt::WindowNoState;
  if (UserMode == 1) {
    state = Qt::WindowMaximized;
  } else if (active != nullptr) {
    state = active->PlacementWidget()->windowState() & Qt::WindowMaximized;
  } else if (WindowConfiguration().WindowState == 2) {
    state = Qt::WindowMaximized;
  }

  // A window that was given its size (a data window its form's) keeps it:
  // the sub-window would otherwise shrink it to its size hint.
  const bool sized = window->testAttribute(Qt::WA_Resized);
  const QSize size = window->size();
  QMdiSubWindow* sub = AddChild(window);
  window->SetUserMode(UserMode);
  sub->setWindowTitle(window->windowTitle());
  connect(window, &QWidget::windowTitleChanged, this, [this, window](const QString& title) {
    const int tab = GetWindowTabIndex(window);
    if (tab >= 0) frameTabs_->setTabText(tab, title);
  });
  window->show();
  sub->show();
  if (sized) {
    const QMargins m = sub->contentsMargins();
    sub->resize(size.width() + m.left() + m.right(), size.height() + m.top() + m.bottom());
  }
  // The workspace places a sub-window when it first shows: the saved
  // placement comes after that.
  if (UserMode != 1)
    window->ApplyConfiguration(WindowConfiguration().Find(window->ElementName, window->WindowKind, window->EditorFlag));
  // Setting the normal state again would put back the size it had shown.
  if (state != Qt::WindowNoState) sub->setWindowState(state);
  const QSignalBlocker block(frameTabs_);
  const int tab = frameTabs_->addTab(window->windowTitle());
  frameTabs_->setTabData(tab, QVariant::fromValue(static_cast<QObject*>(window)));
  frameTabs_->setTabIcon(tab, QelProjectImage(FrameTabControlGetImageIndex(tab)));
  frameTabs_->setCurrentIndex(tab);
  Workspace()->setActiveSubWindow(sub);
}

void TQelFrame::ChildWindowActivate(TQelStandardForm* window) {
  if (UserMode != 0 && window->GetMenuBar() != nullptr) SetWindowListMenu(window->GetWindowMenu());
  if (UserMode == 1) window->PlacementWidget()->setWindowState(Qt::WindowMaximized);
  SwitchWindowBars(window);
  MergeWindowMenu(window, true);
  // The inspector follows the active child: a designer before it lets go
  // of the grid (its objects leave it) before the next one takes it.
  if (inspectorWindow_ != nullptr && inspectorWindow_ != window) ConnectDesignerInspector(*inspectorWindow_, false);
  ConnectDesignerInspector(*window, true);
  if (window->WindowKind == 4 && window->EditorFlag != 0)
    ShowElementPalettes(window);
  else
    HideElementPalettes();
  if (UserMode != 0) ShowTableMenu(false);
}

void TQelFrame::ConnectDesignerInspector(TQelStandardForm& window, bool connect) {
  if (window.EditorFlag == 0) return;
  TQelPropertyGrid* grid = connect && projectWindow_ != nullptr ? projectWindow_->Inspector() : nullptr;
  if (window.WindowKind == 7 && QelReportDesigners() != nullptr) {
    QelReportDesigners()->ConnectInspector(window, grid);
  } else if (window.WindowKind == 4 && QelFormEditors() != nullptr) {
    QelFormEditors()->ConnectInspector(window, grid);
  } else {
    return;
  }
  inspectorWindow_ = connect ? &window : nullptr;
}

QMenu* TQelFrame::WindowListMenu() const { return windowListMenu_.data(); }

void TQelFrame::SetWindowListMenu(QMenu* menu) {
  if (menu == windowListMenu_) return;
  for (QPointer<QAction>& item : windowListItems_) delete item.data();
  windowListItems_.clear();
  disconnect(windowListFill_);
  windowListMenu_ = menu;
  if (menu != nullptr) windowListFill_ = connect(menu, &QMenu::aboutToShow, this, [this] { FillWindowList(); });
}

void TQelFrame::FillWindowList() {
  for (QPointer<QAction>& item : windowListItems_) delete item.data();
  windowListItems_.clear();
  if (windowListMenu_.isNull()) return;
  TQelStandardForm* active = GetActiveWindow();
  int number = 0;
  for (QMdiSubWindow* sub : Workspace()->subWindowList(QMdiArea::CreationOrder)) {
    QPointer<TQelStandardForm> window = qobject_cast<TQelStandardForm*>(sub->widget());
    if (window.isNull()) continue;
    if (number == 0) windowListItems_.emplace_back(windowListMenu_->addSeparator());
    ++number;
    QAction* item = windowListMenu_->addAction(QStringLiteral("&%1 %2").arg(number).arg(window->windowTitle()));
    item->setObjectName(QStringLiteral("WindowListItem"));
    item->setCheckable(true);
    item->setChecked(window == active);
    connect(item, &QAction::triggered, this, [this, window] {
      if (window) ShowWindowTab(window);
    });
    windowListItems_.emplace_back(item);
  }
}

void TQelFrame::MergeWindowMenu(TQelStandardForm* window, bool merge) {
  QMenuBar* bar = menuBar();
  // Whatever an earlier window brought in leaves first.
  for (QAction* action : mergedMenus_) bar->removeAction(action);
  for (QAction* action : hiddenMenus_) action->setVisible(true);
  mergedMenus_.clear();
  hiddenMenus_.clear();
  mergedWindow_ = nullptr;
  if (!merge || window == nullptr || window->GetMenuBar() == nullptr) return;
  mergedWindow_ = window;
  for (QAction* item : window->GetMenuBar()->actions()) {
    const int group = GroupIndex(item);
    QAction* before = nullptr;
    for (QAction* own : bar->actions()) {
      if (std::find(mergedMenus_.begin(), mergedMenus_.end(), own) != mergedMenus_.end()) continue;
      if (GroupIndex(own) == group && own->isVisible()) {
        own->setVisible(false);
        hiddenMenus_.push_back(own);
      }
      if (before == nullptr && GroupIndex(own) > group) before = own;
    }
    bar->insertAction(before, item);
    mergedMenus_.push_back(item);
  }
}

void TQelFrame::ChildWindowClose(TQelStandardForm* window) {
  if (inspectorWindow_ == window) ConnectDesignerInspector(*window, false);
  if (mergedWindow_ == window) MergeWindowMenu(nullptr, false);
  DockToolBar(window, false);
  DockStatusBar(window, false);
  RemoveWindowTab(window);
  if (window->WindowKind != 10) {
    TQelUIConfiguration& config = WindowConfiguration();
    TQelFormConfiguration* entry = config.Find(window->ElementName, window->WindowKind, window->EditorFlag);
    if (entry == nullptr) {
      std::unique_ptr<TQelFormConfiguration> made = window->CreateConfiguration();
      entry = made.get();
      config.MoveToFront(std::move(made));
    } else {
      config.MoveToFront(entry);
    }
    window->SaveConfiguration(*entry, 0);
    entry->EditorFlag = window->EditorFlag;
    const Qt::WindowStates state = window->PlacementWidget()->windowState();
    config.SetWindowState(state & Qt::WindowMaximized ? 2 : state & Qt::WindowMinimized ? 1 : 0);
  }
  if (UserMode != 0) ShowTableMenu(true);
}

void TQelFrame::ChildWindowCloseQuery(TQelStandardForm* window, bool& canClose) {
  if (UserMode != 1 || !IsDataWindow(window) || CloseRequest != 0) return;
  const std::vector<QWidget*> children = Children();
  if (children.size() != 1 || children.front() != window) return;
  QelMessageBox(this, QStringLiteral("Schließen Sie das Rahmenfenster um die Anwendung zu beenden."),
                QStringLiteral("Information"), mbOK, miInformation);
  canClose = false;
}

void TQelFrame::ChildWindowDestroy(TQelStandardForm* window) {
  // A window destroyed without its close (the frame going away) leaves no
  // tab and no bars behind.
  if (barsWindow_ == window) barsWindow_ = nullptr;
  if (mergedWindow_ == window) MergeWindowMenu(nullptr, false);
  const int tab = GetWindowTabIndex(window);
  if (tab >= 0) frameTabs_->removeTab(tab);
  if (window->WindowKind == 4 && window->EditorFlag != 0 && tableElementPalettesCreated_) {
    HideElementPalettes();
    ReleaseTableElementPalette(window);
  }
}

void TQelFrame::ChildWindowShow(TQelStandardForm* /*window*/) {
  if (UserMode != 0 && Children().size() == 1) ShowTableMenu(false);
}

void TQelFrame::DockStatusBar(TQelStandardForm* window, bool dock) {
  QStatusBar* bar = window != nullptr ? window->GetStatusBar() : nullptr;
  if (bar == nullptr) {
    statusBar_->show();
    return;
  }
  if (dock) {
    if (statusBarPanel_ == nullptr) {
      statusBarPanel_ = new QWidget(centralWidget());
      statusBarPanel_->setObjectName(QStringLiteral("StatusBarPanel"));
      auto* layout = new QVBoxLayout(statusBarPanel_);
      layout->setContentsMargins(0, 0, 0, 0);
      centralWidget()->layout()->addWidget(statusBarPanel_);
    }
    statusBar_->hide();
    statusBarPanel_->layout()->addWidget(bar);
    bar->show();
    statusBarPanel_->show();
  } else {
    bar->hide();
    if (bar->parentWidget() != window) bar->setParent(window);
    if (statusBarPanel_ != nullptr) statusBarPanel_->hide();
    statusBar_->show();
  }
}

void TQelFrame::DockToolBar(TQelStandardForm* window, bool dock) {
  QToolBar* bar = window != nullptr ? window->GetToolBar() : nullptr;
  if (bar == nullptr) return;
  if (!dock) {
    bar->hide();
    removeToolBar(bar);
    bar->setParent(window);
    return;
  }
  // Design mode: frame bar, the window's bar, debug bar in one row; user
  // mode: the window's bar alone at the left.
  if (UserMode == 0) {
    insertToolBar(debugToolBar_, bar);
  } else {
    insertToolBar(frameToolBar_, bar);
  }
  bar->show();
}

int TQelFrame::GetWindowTabIndex(const TQelStandardForm* window) const {
  if (window == nullptr) return -1;
  for (int i = 0; i < frameTabs_->count(); ++i)
    if (frameTabs_->tabData(i).value<QObject*>() == window) return i;
  return -1;
}

void TQelFrame::RemoveWindowTab(TQelStandardForm* window) {
  const int tab = GetWindowTabIndex(window);
  if (tab >= 0) {
    const QSignalBlocker block(frameTabs_);
    frameTabs_->removeTab(tab);
  }
  if (barsWindow_ == window) barsWindow_ = nullptr;
}

void TQelFrame::ShowWindowTab(TQelStandardForm* window) {
  if (window == nullptr) return;
  const int tab = GetWindowTabIndex(window);
  if (tab >= 0) {
    const QSignalBlocker block(frameTabs_);
    frameTabs_->setCurrentIndex(tab);
  }
  if (window != barsWindow_ && window->SubWindow() != nullptr) Workspace()->setActiveSubWindow(window->SubWindow());
}

bool TQelFrame::FrameTabControlChanging() { return !ActiveWindowRunsModally; }

int TQelFrame::FrameTabControlGetImageIndex(int tabIndex) const {
  const TQelStandardForm* window = FindWindowByCaption(frameTabs_->tabText(tabIndex));
  return window != nullptr ? WindowKindImage(window->WindowKind) : -1;
}

void TQelFrame::ConnectTabBar() {
  connect(frameTabs_, &QTabBar::tabBarClicked, this, [this](int index) {
    // A refused change puts the selection back once the click is through.
    if (!FrameTabControlChanging()) {
      const int keep = GetWindowTabIndex(GetActiveWindow());
      QMetaObject::invokeMethod(
          this, [this, keep] {
            const QSignalBlocker block(frameTabs_);
            if (keep >= 0) frameTabs_->setCurrentIndex(keep);
          },
          Qt::QueuedConnection);
      return;
    }
    if (auto* window = qobject_cast<TQelStandardForm*>(frameTabs_->tabData(index).value<QObject*>()))
      if (window->SubWindow() != nullptr) Workspace()->setActiveSubWindow(window->SubWindow());
  });
}

int TQelFrame::GetWindowCount() const { return static_cast<int>(Children().size()); }

TQelStandardForm* TQelFrame::GetWindow(int index) const {
  const QList<QMdiSubWindow*> order = Workspace()->subWindowList(QMdiArea::ActivationHistoryOrder);
  if (index < 0 || index >= order.size()) return nullptr;
  return qobject_cast<TQelStandardForm*>(order[order.size() - 1 - index]->widget());
}

TQelStandardForm* TQelFrame::GetActiveWindow() const { return qobject_cast<TQelStandardForm*>(ActiveChild()); }

bool TQelFrame::event(QEvent* event) {
  if (event->type() == TQelFrameMessage::EventType()) {
    const auto* message = static_cast<TQelFrameMessage*>(event);
    if (message->Message() == QEL_WM_CLOSE_ALL_CHILDREN) {
      CloseAllWindows();
    } else if (message->Message() == QEL_WM_CLOSE_CHILD_FORM && message->WParam() != 0) {
      // Only a window that is still a child: it may have gone meanwhile.
      for (QWidget* child : Children())
        if (reinterpret_cast<intptr_t>(child) == message->WParam())
          CloseWindow(qobject_cast<TQelStandardForm*>(child));
    }
    return true;
  }
  return TQelMdiFrame::event(event);
}
