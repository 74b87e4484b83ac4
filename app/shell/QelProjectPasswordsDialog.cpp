/*
 * Builds the two pages from one table of fields, empties them on showing and lets OK close the
 * dialog only when the checks pass. labels_ and edits_ share one numbering that every method
 * relies on: 0 and 1 master password, 2 and 3 master key, 4 and 5 administrator password.
 * MasterOnly is read on showing, on OK and in GetAdminPassword, so it is set before the dialog is
 * shown and left alone until the values are read. The getters read the edits directly, so they
 * must be called before the next showing.
 */
#include "app/shell/QelProjectPasswordsDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/shell/QelDialogLayout.h"
#include "app/shell/QelPasswordDialogs.h"
#include "app/shell/QelTypedKey.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelPasswordEdit.h"

namespace {

constexpr int kWidth = 360;
constexpr const char* kMismatch = "Die Inhalte der rot gekennzeichneten Felder stimmen nicht überein.";
constexpr const char* kKeyWithoutPassword =
    "Um ein Projekt mit einem Master-Schlüssel versehen zu können, muss auch ein Master-Passwort vergeben werden.";

}  // namespace

TQelProjectPasswordsDialog::TQelProjectPasswordsDialog(QWidget* parent)
    : QDialog(parent), pages_(new QTabWidget(this)), adminPage_(new QWidget) {
  setObjectName(QStringLiteral("QelProjectPasswordsDialog"));
  setWindowTitle(QStringLiteral("Projekt-Passwörter"));
  pages_->setObjectName(QStringLiteral("PageControl"));
  pages_->setGeometry(8, 8, kWidth - 16, 170);
  auto* masterPage = new QWidget;
  masterPage->setObjectName(QStringLiteral("MasterPage"));
  adminPage_->setObjectName(QStringLiteral("AdminPage"));
  // The pages were made without a parent; addTab hands them to the tab widget. The order matters:
  // showEvent takes 0 as the master page and 1 as the administrator page.
  pages_->addTab(masterPage, QStringLiteral("Master-Passwort"));
  pages_->addTab(adminPage_, QStringLiteral("Administrator-Passwort"));
  const struct {
    const char* label;
    const char* edit;
    const char* caption;
    QWidget* page;
    int row;
  } fields[] = {
      {"MasterPasswordLabel1", "MasterPasswordEdit1", "Passwort", masterPage, 0},
      {"MasterPasswordLabel2", "MasterPasswordEdit2", "Passwort (Wiederholung)", masterPage, 1},
      {"MasterKeyLabel1", "MasterKeyEdit1", "Schlüssel", masterPage, 2},
      {"MasterKeyLabel2", "MasterKeyEdit2", "Schlüssel (Wiederholung)", masterPage, 3},
      {"AdminPasswordLabel1", "AdminPasswordEdit1", "Passwort", adminPage_, 0},
      {"AdminPasswordLabel2", "AdminPasswordEdit2", "Wiederholung", adminPage_, 1},
  };
  // The position in the table becomes the index in labels_ and edits_, so reordering the rows
  // would change what the getters and checks read.
  for (int i = 0; i < 6; ++i) {
    const auto& f = fields[i];
    labels_[i] = new QLabel(QString::fromUtf8(f.caption), f.page);
    labels_[i]->setObjectName(QString::fromLatin1(f.label));
    labels_[i]->setGeometry(8, 14 + 30 * f.row, 150, 17);
    edits_[i] = new QLineEdit(f.page);
    edits_[i]->setObjectName(QString::fromLatin1(f.edit));
    // The width is 360 - 16 - 160 - 12 = 172, which leaves 12 pixels to the right edge of the
    // pages.
    edits_[i]->setGeometry(160, 12 + 30 * f.row, kWidth - 16 - 160 - 12, 21);
    QelSetPasswordMask(edits_[i], true);
    labels_[i]->setBuddy(edits_[i]);
  }
  okBtn_ = new QPushButton(QStringLiteral("OK"), this);
  cancelBtn_ = new QPushButton(QStringLiteral("Abbrechen"), this);
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  okBtn_->setDefault(true);
  // accept is virtual, so the click runs the checks of the override below.
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  PlaceDialogButtons(this, {okBtn_, cancelBtn_}, kWidth, 186);
  setFixedSize(kWidth, 220);
}

std::string TQelProjectPasswordsDialog::GetMasterPassword() const { return QelQStringToAnsi(edits_[0]->text()); }

// The key keeps its 32 bits but changes sign from 2147483648 on: 4294967295 comes back as -1. Text
// that does not parse gives 0.
int32_t TQelProjectPasswordsDialog::GetMasterKey() const {
  uint32_t key = 0;
  if (!QelParseTypedKey(edits_[2]->text().toStdString(), key)) return 0;
  return static_cast<int32_t>(key);
}

std::string TQelProjectPasswordsDialog::GetAdminPassword() const {
  return MasterOnly ? std::string() : QelQStringToAnsi(edits_[4]->text());
}

void TQelProjectPasswordsDialog::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  QDialog::showEvent(event);
  pages_->setCurrentIndex(0);
  // Under MasterOnly the administrator edits keep their old text; accept and GetAdminPassword
  // leave them out then.
  for (int i = 0; i < 4; ++i) edits_[i]->clear();
  // A hidden tab keeps its index, so 1 stays the administrator page.
  pages_->setTabVisible(1, !MasterOnly);
  if (!MasterOnly) {
    edits_[4]->clear();
    edits_[5]->clear();
  }
  edits_[0]->setFocus();
}

// The labels turn red before the message opens, so the user sees them while reading it. accept
// returns after this without calling QDialog::accept, which keeps the dialog open.
bool TQelProjectPasswordsDialog::Refuse(std::initializer_list<QLabel*> labels, const char* message) {
  for (QLabel* label : labels) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
  }
  QelMessageBox(this, QString::fromUtf8(message), QStringLiteral("Fehler"), mbOK, miError);
  return false;
}

void TQelProjectPasswordsDialog::accept() {
  // An empty palette drops the red of an earlier try and lets the inherited colours show again.
  for (QLabel* label : labels_) label->setPalette(QPalette());
  uint32_t key1 = 0, key2 = 0;
  if (edits_[0]->text() != edits_[1]->text()) return (void)Refuse({labels_[0], labels_[1]}, kMismatch);
  // Keys are compared as typed, not as numbers: "17" and "017" do not agree.
  if (edits_[2]->text() != edits_[3]->text()) return (void)Refuse({labels_[2], labels_[3]}, kMismatch);
  // A key that is no 32-bit number is refused, never cut to one.
  if (!QelParseTypedKey(edits_[2]->text().toStdString(), key1) || !QelParseTypedKey(edits_[3]->text().toStdString(), key2))
    return (void)Refuse({labels_[2], labels_[3]}, kQelInvalidKeyMessage);
  // A key of 0 counts as no key, so it needs no password.
  if (key1 != 0 && edits_[0]->text().isEmpty()) return (void)Refuse({labels_[0], labels_[1]}, kKeyWithoutPassword);
  if (!MasterOnly && edits_[4]->text() != edits_[5]->text()) return (void)Refuse({labels_[4], labels_[5]}, kMismatch);
  QDialog::accept();
}
