// The memo editor window; see QelMemoEditorForm.h.
#include "app/forms/windows/QelMemoEditorForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/forms/controls/QelMemo.h"
#include "app/ui/QelMessageBox.h"

TQelMemoEditorForm::TQelMemoEditorForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("MemoEditorForm"));
  // Qt frees the window once a close is accepted, so it has to be made with new, and pointers to
  // it are dead afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  setGeometry(205, 110, 487, 304);
  QPalette look = palette();
  look.setColor(QPalette::Window, look.color(QPalette::Button));
  setPalette(look);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  memo_ = new TQelDBMemo({nullptr, this, nullptr, false});
  memo_->setObjectName(QStringLiteral("Memo"));
  memo_->SetFrameType(ftNone);
  memo_->SetWantReturns(true);
  memo_->Editor()->setTabChangesFocus(false);
  layout->addWidget(memo_);
  // Ctrl+F4 is the window's key wherever the focus is.
  memo_->Editor()->installEventFilter(this);
}

// The memo is a child and is freed in the base class destructor, when this class's part is already
// gone; unhooking here keeps its last events away from the filter.
TQelMemoEditorForm::~TQelMemoEditorForm() { memo_->Editor()->removeEventFilter(this); }

void TQelMemoEditorForm::SetAllowExport(bool value) { memo_->SetAllowExport(value); }

void TQelMemoEditorForm::SetFormatting(bool value) { memo_->SetFormatting(value); }

void TQelMemoEditorForm::SetDataField(const std::string& name) {
  // Naming the field already set does nothing, so the memo is not bound anew.
  std::string current;
  memo_->GetDataField(current);
  if (current != name) memo_->SetDataField(name);
}

void TQelMemoEditorForm::SetDataSource(TDataSource* source) { memo_->SetDataSource(source); }

void TQelMemoEditorForm::closeEvent(QCloseEvent* event) {
  // The typed text goes into the record, which stays in editing: the form
  // that opened the window posts it.
  if (memo_->Link().IsModified()) {
    // An exception must not leave a Qt event handler. The error is shown and the window closes all
    // the same.
    try {
      memo_->UpdateRecord();
    } catch (const std::exception& error) {
      QelShowError(this, QString::fromUtf8(error.what()));
    }
  }
  event->accept();
  // The window still exists here, as Qt frees it after this handler returns; the callee may use
  // the pointer now but must not keep it.
  if (OnCloseEditor) OnCloseEditor(this);
}

void TQelMemoEditorForm::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::ControlModifier)) {
    close();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

bool TQelMemoEditorForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::ControlModifier)) {
      close();
      // Swallowing the key keeps it from travelling on to keyReleaseEvent(), which would close a
      // second time.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
