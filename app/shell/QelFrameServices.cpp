// What the frame does for data and table windows beyond their own table:
// the modal flag, disabling the other windows around a modal mode, printer
// set-up, the info box and dialling.
#include <QApplication>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QUrl>

#include "app/shell/QelFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/ui/QelCurrentPrinter.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUrlOpener.h"

void TQelFrame::DisableOtherWindows(QWidget* window) {
  projectWindow_->setEnabled(false);
  for (QWidget* child : Children())
    if (child != window) child->setEnabled(false);
}

void TQelFrame::EnableOtherWindows(QWidget* window) {
  for (QWidget* child : Children())
    if (child != window) child->setEnabled(true);
  projectWindow_->setEnabled(true);
}

bool TQelFrame::PrinterSetupEvent() {
  QPageSetupDialog dialog(&QelCurrentPrinter(), this);
  dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
  return QelExecDialog(dialog) == QDialog::Accepted;
}

void TQelFrame::ActHelpInfoExecute() {
  if (UserMode != 0) ShowProjectInfo();
}

void TQelFrame::Dial(const std::string& number, const std::string& /*name*/) {
  // The desktop's telephony takes a "tel:" address; the called party's
  // name has no place in it.  Every character outside the address's own
  // is percent-encoded, so the number cannot add parts to the address.
  QString digits = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(number), "+"));
  QelOpenUrl(QUrl(QStringLiteral("tel:") + digits, QUrl::StrictMode));
}
