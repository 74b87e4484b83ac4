#include "app/shell/QelStandardForm.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

#include "app/forms/model/QelUIConfiguration.h"
#include "app/ui/QelApplication.h"

// Like every widget, a new window stays hidden until shown: the frame
// shows it.
TQelStandardForm::TQelStandardForm(QWidget* parent) : QWidget(parent) {}

TQelStandardForm::~TQelStandardForm() {
  // The frame's handler must not throw out of a destructor.
  try {
    if (OnFrameDestroy) OnFrameDestroy(this);
  } catch (...) {
    if (TQelApplication* app = TQelApplication::Instance()) app->HandleCurrentException();
  }
}

// The record's class follows the window's kind, as the loader chooses it: a
// data window saved with the plain record could not be read back.
std::unique_ptr<TQelFormConfiguration> TQelStandardForm::CreateConfiguration() {
  return TQelUIConfiguration::CreateEntry(WindowKind, EditorFlag);
}

QMdiSubWindow* TQelStandardForm::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

QWidget* TQelStandardForm::PlacementWidget() const {
  if (QMdiSubWindow* sub = SubWindow()) return sub;
  return const_cast<TQelStandardForm*>(this);
}

void TQelStandardForm::SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) {
  configuration.Name = ElementName;
  configuration.Kind = WindowKind;
  configuration.OpenFlag = openFlag;
  configuration.EditorFlag = 0;
  const QWidget* w = PlacementWidget();
  // A maximised or minimised window keeps the placement of its last normal
  // state, which the record already holds.
  if (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  const QRect g = w->geometry();
  configuration.Left = g.x();
  configuration.Top = g.y();
  configuration.Width = g.width();
  configuration.Height = g.height();
}

void TQelStandardForm::ApplyConfiguration(const TQelFormConfiguration* configuration) {
  QWidget* w = PlacementWidget();
  if (!configuration || !configuration->HasPlacement()) return;
  if (w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  w->setGeometry(configuration->Left, configuration->Top, configuration->Width, configuration->Height);
}

void TQelStandardForm::FocusWindow() {
  if (isVisible() && isEnabled()) setFocus();
}

void TQelStandardForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  WatchSubWindow();
  if (OnFrameShow) OnFrameShow(this);
}

void TQelStandardForm::closeEvent(QCloseEvent* event) {
  // Closing the sub-window closes this window once more: it is already
  // on its way out.
  if (closing_) {
    event->accept();
    return;
  }
  bool canClose = CloseQuery();
  if (OnFrameCloseQuery) OnFrameCloseQuery(this, canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  event->accept();
  closing_ = true;
  // A closed window is always destroyed: in the workspace with its
  // sub-window (which closes too when the window closed itself), otherwise
  // by itself.
  if (QMdiSubWindow* sub = SubWindow()) {
    sub->setAttribute(Qt::WA_DeleteOnClose);
    QMetaObject::invokeMethod(sub, &QWidget::close, Qt::QueuedConnection);
  } else {
    setAttribute(Qt::WA_DeleteOnClose);
  }
  if (OnFrameClose) OnFrameClose(this);
}

bool TQelStandardForm::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) WatchSubWindow();
  return QWidget::event(event);
}

void TQelStandardForm::WatchSubWindow() {
  QMdiSubWindow* sub = SubWindow();
  if (sub == watched_) return;
  if (watched_) disconnect(watched_, nullptr, this, nullptr);
  watched_ = sub;
  if (sub) connect(sub, &QMdiSubWindow::windowStateChanged, this, &TQelStandardForm::SubWindowStateChanged);
}

void TQelStandardForm::SubWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState) {
  // Told when the event loop comes round, as the activation message
  // arrives: after the window's show, in the order of the changes.
  const bool was = oldState & Qt::WindowActive;
  const bool is = newState & Qt::WindowActive;
  if (!was && is)
    QMetaObject::invokeMethod(this, [this] { if (OnFrameActivate) OnFrameActivate(this); }, Qt::QueuedConnection);
  if (was && !is)
    QMetaObject::invokeMethod(this, [this] { if (OnFrameDeactivate) OnFrameDeactivate(this); }, Qt::QueuedConnection);
}

