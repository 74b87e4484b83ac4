/*
 * Offers the macros of a script module in a list and hands the chosen one back after a modal run.
 * QelChooseProcedure lends the module to the dialog, runs it and reads the selection afterwards.
 * The list is refilled on showing, so the module has to be set before the dialog opens. Which
 * button ended the dialog is told by the result code alone: idYes for starting, idNo for
 * debugging.
 */
#include "app/forms/dialogs/QelProcedureDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/forms/dialogs/QelDialogTextConvert.h"
#include "app/forms/dialogs/QelProcedureList.h"
#include "app/ui/QelMessageBox.h"

TQelProcedureDialog::TQelProcedureDialog(QWidget* parent)
    : QDialog(parent),
      list_(new QListWidget(this)),
      startBtn_(new QPushButton(QStringLiteral("&Starten"), this)),
      debugBtn_(new QPushButton(QStringLiteral("&Debuggen"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("&Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelProcedureDialog"));
  setWindowTitle(QStringLiteral("Makros"));
  list_->setObjectName(QStringLiteral("ProcedureList"));
  startBtn_->setObjectName(QStringLiteral("StartBtn"));
  debugBtn_->setObjectName(QStringLiteral("DebugBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  startBtn_->setDefault(true);
  debugBtn_->setEnabled(false);
  debugBtn_->setVisible(false);
  // done() with its own code instead of accept(), because the caller tells starting from debugging
  // by the result.
  connect(startBtn_, &QPushButton::clicked, this, [this] { done(idYes); });
  connect(debugBtn_, &QPushButton::clicked, this, [this] { done(idNo); });
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  // An item view receives its mouse events on the viewport; a filter on the list itself would miss
  // the double click.
  list_->viewport()->installEventFilter(this);

  auto* label = new QLabel(QStringLiteral("Im Modul enthaltene Makros"), this);
  label->setObjectName(QStringLiteral("ProcedureLabel"));
  label->setBuddy(list_);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(startBtn_);
  buttons->addWidget(debugBtn_);
  buttons->addWidget(cancelBtn_);
  buttons->addStretch(1);
  auto* body = new QHBoxLayout;
  body->addWidget(list_, 1);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(body, 1);
  resize(320, 240);
}

QString TQelProcedureDialog::SelectedProcedure() const {
  QListWidgetItem* item = list_->currentItem();
  // The current item can be unselected, for instance after a Ctrl+click, so being current is not
  // enough to count as chosen.
  return item != nullptr && item->isSelected() ? item->text() : QString();
}

void TQelProcedureDialog::FillList() {
  list_->clear();
  if (module_ != nullptr) {
    // A module whose program cannot be loaded offers nothing, and says why.
    try {
      for (const std::string& name : QelMacroProcedures(*module_)) list_->addItem(QelAnsiToQString(name));
    } catch (const std::exception& e) {
      list_->clear();
      QelShowError(this, QString::fromUtf8(e.what()));
    }
  }
  // Preselecting the first macro lets the default button work at once; an empty list stays without
  // a selection.
  if (list_->count() > 0) list_->setCurrentRow(0);
  list_->setFocus();
}

void TQelProcedureDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FillList();
}

bool TQelProcedureDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    done(idYes);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool QelChooseProcedure(TQelProcedureDialog& dialog, TVlnEasyModule& module, std::string& procedure, bool& debug) {
  dialog.SetModule(&module);
  const int result = QelExecDialog(dialog);
  // The dialog outlives this call, so the borrowed module pointer is taken back at once. The list
  // keeps its entries, which is why the selection can still be read below.
  dialog.SetModule(nullptr);
  if (result != idYes && result != idNo) return false;
  const QString chosen = dialog.SelectedProcedure();
  // On a false return neither procedure nor debug has been written.
  if (chosen.isEmpty()) return false;
  procedure = QelQStringToAnsi(chosen);
  debug = result == idNo;
  return true;
}
