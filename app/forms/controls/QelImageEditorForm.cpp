// The picture editor window; see QelImageEditorForm.h.
#include "app/forms/controls/QelImageEditorForm.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "app/forms/controls/QelImage.h"

// A window of its own around one picture control, to which it passes on the field, the source and
// the export flag. The picture is fitted to the window on creation and on each resize. Ctrl+F4 and
// the close button both end in closeEvent, which tells the owner through OnCloseEditor before
// WA_DeleteOnClose frees the window.
TQelImageEditorForm::TQelImageEditorForm(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ImageEditorForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(599, 460);
  image_ = new TQelImage({nullptr, this, nullptr, false});
  image_->setObjectName(QStringLiteral("Image"));
  image_->SetFrameType(ftNone);
  image_->setGeometry(rect());
}

void TQelImageEditorForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  image_->setGeometry(rect());
}

void TQelImageEditorForm::SetAllowExport(bool value) { image_->SetAllowExport(value); }

void TQelImageEditorForm::SetDataField(const std::string& name) {
  if (name != image_->DataField()) image_->SetDataField(name);
}

void TQelImageEditorForm::SetDataSource(TDataSource* source) { image_->SetDataSource(source); }

void TQelImageEditorForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // A refused close leaves the window open, and its owner must not forget it then.
  if (!event->isAccepted()) return;
  if (OnCloseEditor) OnCloseEditor(this);
}

void TQelImageEditorForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::ControlModifier) != 0) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}
