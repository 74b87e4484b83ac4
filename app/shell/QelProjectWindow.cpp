#include "app/shell/QelProjectWindow.h"

#include <QLabel>
#include <QVBoxLayout>

TQelProjectWindow::TQelProjectWindow(QWidget* parent)
    : QWidget(parent), emptyLabel_(new QLabel(QStringLiteral("Kein Projekt geladen"), this)) {
  setObjectName(QStringLiteral("ProjectWindow"));
  emptyLabel_->setObjectName(QStringLiteral("EmptyLabel"));
  emptyLabel_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(emptyLabel_);
}
