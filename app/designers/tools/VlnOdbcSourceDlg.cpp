/*
 * Builds the modal form that asks for a data source name, a user and a password, and hands the
 * three back as UTF-8 strings. The constructor fills the widgets, presets name and user, lays them
 * out and wires the buttons; OK can be pressed only while the name is more than blanks. The
 * getters read the widgets directly, so they give the current text whether the dialog was accepted
 * or rejected, and the caller has to check the dialog's result first.
 */
#include "app/designers/tools/VlnOdbcSourceDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// The buddy makes the "&" in `text` work as a shortcut: Alt and the marked letter move the focus
// to that field.
QLabel* Label(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TVlnOdbcSourceDlg::TVlnOdbcSourceDlg(QWidget* parent, const std::vector<TVlnOdbcDataSource>& sources,
                                     const std::string& source, const std::string& user)
    : QDialog(parent),
      sourceComboBox_(new QComboBox(this)),
      userEdit_(new QLineEdit(this)),
      passwordEdit_(new QLineEdit(this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("OdbcSourceDlg"));
  setWindowTitle(QStringLiteral("ODBC Datenquelle auswählen"));
  sourceComboBox_->setObjectName(QStringLiteral("SourceComboBox"));
  sourceComboBox_->setEditable(true);
  // A typed name stays in the edit field only; pressing Enter does not add it to the list.
  sourceComboBox_->setInsertPolicy(QComboBox::NoInsert);
  for (const TVlnOdbcDataSource& s : sources) {
    sourceComboBox_->addItem(U(s.name));
    // addItem appends, so the last row is the one just added.
    sourceComboBox_->setItemData(sourceComboBox_->count() - 1, U(s.description), Qt::ToolTipRole);
  }
  // Has to follow the filling, because the first addItem makes its entry current. An empty
  // `source` thus leaves the field empty instead of showing the first source.
  sourceComboBox_->setCurrentText(U(source));
  userEdit_->setObjectName(QStringLiteral("UserEdit"));
  userEdit_->setText(U(user));
  passwordEdit_->setObjectName(QStringLiteral("PasswordEdit"));
  passwordEdit_->setEchoMode(QLineEdit::Password);
  okButton_->setObjectName(QStringLiteral("OkButton"));
  cancelButton_->setObjectName(QStringLiteral("CancelButton"));

  auto* grid = new QGridLayout;
  grid->addWidget(Label(this, "SourceLabel", "&Datenquelle", sourceComboBox_), 0, 0);
  grid->addWidget(sourceComboBox_, 0, 1);
  grid->addWidget(Label(this, "UserLabel", "&Benutzername", userEdit_), 1, 0);
  grid->addWidget(userEdit_, 1, 1);
  grid->addWidget(Label(this, "PasswordLabel", "&Passwort", passwordEdit_), 2, 0);
  grid->addWidget(passwordEdit_, 2, 1);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);
  resize(360, 150);

  okButton_->setDefault(true);
  const auto updateOk = [this] { okButton_->setEnabled(!sourceComboBox_->currentText().trimmed().isEmpty()); };
  connect(sourceComboBox_, &QComboBox::currentTextChanged, this, updateOk);
  // The preset name was set before the connect, so the button's first state has to be worked out
  // here.
  updateOk();
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// Trimmed just as the check for OK does it, so an accepted name is not empty: " Lager " gives
// "Lager". User and password keep their blanks, which may belong to them.
std::string TVlnOdbcSourceDlg::Source() const { return sourceComboBox_->currentText().trimmed().toStdString(); }
std::string TVlnOdbcSourceDlg::User() const { return userEdit_->text().toStdString(); }
std::string TVlnOdbcSourceDlg::Password() const { return passwordEdit_->text().toStdString(); }
void TVlnOdbcSourceDlg::ClearPassword() { passwordEdit_->clear(); }
