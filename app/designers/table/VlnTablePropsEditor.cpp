/*
 * Form that shows a table's properties and writes edits straight into the caller's
 * TVlnTableProperties object. SetProperties stores the pointer and fills the fields; after that,
 * each field's exit handler stores its own value when editing ends. Password and key can be
 * refused by an exception, which is reported and undone in the field. StorePending has to be
 * called before the properties are used, to take in a field that is still being edited.
 */
#include "app/designers/table/VlnTablePropsEditor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "app/ui/QelMessageBox.h"
#include "foundation/hvCodePage.h"

namespace {

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str(), static_cast<int>(utf8.size())); }

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

}  // namespace

TTablePropertyEditor::TTablePropertyEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TablePropertyEditor"));
  auto* form = new QFormLayout(this);
  form->setContentsMargins(6, 6, 6, 6);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  tablenameEdit_ = Edit(this, "TablenameEdit");
  tablenameEdit_->setReadOnly(true);
  databaseNameEdit_ = Edit(this, "DatabaseNameEdit");
  databaseNameEdit_->setReadOnly(true);
  passwordEdit_ = Edit(this, "PasswordEdit");
  keyEdit_ = Edit(this, "KeyEdit");
  tableLevelComboBox_ = new QComboBox(this);
  tableLevelComboBox_->setObjectName(QStringLiteral("TableLevelComboBox"));
  tableLevelComboBox_->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  langDriverEdit_ = Edit(this, "LangDriverEdit");
  form->addRow(QStringLiteral("Name der Tabelle"), tablenameEdit_);
  form->addRow(QStringLiteral("Name der Datenbank"), databaseNameEdit_);
  form->addRow(QStringLiteral("Passwort"), passwordEdit_);
  form->addRow(QStringLiteral("Schlüssel"), keyEdit_);
  form->addRow(QStringLiteral("Tabellenversion"), tableLevelComboBox_);
  form->addRow(QStringLiteral("Sprachtreiber"), langDriverEdit_);
  connect(passwordEdit_, &QLineEdit::editingFinished, this, [this] { PasswordEditExit(); });
  connect(keyEdit_, &QLineEdit::editingFinished, this, [this] { KeyEditExit(); });
  // activated fires on a user's choice only, so setCurrentIndex in Show doesn't write the level
  // back.
  connect(tableLevelComboBox_, &QComboBox::activated, this, [this] { TableLevelComboBoxExit(); });
  connect(langDriverEdit_, &QLineEdit::editingFinished, this, [this] { LangDriverEditExit(); });
}

// The object is kept by pointer, not copied, so it must outlive its use here. With null, the exit
// handlers do nothing and StorePending returns true.
void TTablePropertyEditor::SetProperties(TVlnTableProperties* properties) {
  properties_ = properties;
  Show();
}

void TTablePropertyEditor::Show() {
  if (properties_ == nullptr) return;
  tablenameEdit_->setText(Q(properties_->FileName));
  databaseNameEdit_->setText(Q(properties_->Location));
  if (properties_->KeepsEncryption()) {
    // Shown as the table has it, not to be edited here.
    passwordEdit_->setText(QString::fromStdU16String(properties_->Key()));
    keyEdit_->clear();
  } else {
    passwordEdit_->setText(QString::fromStdU16String(properties_->Password()));
    keyEdit_->setText(QString::number(properties_->Code()));
  }
  // Levels count from 1, list entries from 0: level 3 selects index 2, and TableLevelComboBoxExit
  // adds the 1 again.
  tableLevelComboBox_->setCurrentIndex(properties_->TableLevel() - 1);
  const bool driver = properties_->TableLevel() >= 3;
  langDriverEdit_->setEnabled(driver);
  langDriverEdit_->setText(driver ? Q(properties_->LangDriver) : QString());
  // KeepsEncryption may differ between property objects, so the locks are worked out anew after
  // each fill.
  UpdateReadOnly();
}

void TTablePropertyEditor::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  UpdateReadOnly();
}

// Combines the caller's read-only wish with the table's own lock. Kept encryption locks only
// password and key; level and driver stay editable. Works before SetProperties too, as null counts
// as not kept.
void TTablePropertyEditor::UpdateReadOnly() {
  const bool kept = properties_ != nullptr && properties_->KeepsEncryption();
  passwordEdit_->setReadOnly(readOnly_ || kept);
  keyEdit_->setReadOnly(readOnly_ || kept);
  langDriverEdit_->setReadOnly(readOnly_);
  // A combo box has no read-only state, so it is disabled instead.
  tableLevelComboBox_->setEnabled(!readOnly_);
}

bool TTablePropertyEditor::PasswordEditExit() {
  // The field's read-only flag covers both the form's lock and kept encryption. In the latter case
  // the field shows Key(), which must not be stored as a password.
  if (properties_ == nullptr || passwordEdit_->isReadOnly()) return true;
  try {
    properties_->SetPassword(passwordEdit_->text().toStdU16String());
  } catch (const Exception& e) {
    QelShowError(this, QString::fromStdU16String(e.Message()));
    // Puts the stored password back, so the field doesn't go on showing a refused one.
    passwordEdit_->setText(QString::fromStdU16String(properties_->Password()));
    return false;
  }
  return true;
}

bool TTablePropertyEditor::KeyEditExit() {
  if (properties_ == nullptr || keyEdit_->isReadOnly()) return true;
  try {
    properties_->SetCodeText(keyEdit_->text().toStdU16String());
  } catch (const Exception& e) {
    QelShowError(this, QString::fromStdU16String(e.Message()));
    // The number comes from Code() again, which replaces the refused text.
    keyEdit_->setText(QString::number(properties_->Code()));
    return false;
  }
  return true;
}

void TTablePropertyEditor::TableLevelComboBoxExit() {
  if (properties_ == nullptr || readOnly_) return;
  properties_->SetTableLevel(tableLevelComboBox_->currentIndex() + 1);
  // Below level 3 the driver is neither shown nor edited; the stored one
  // stays and is written with the table.
  const bool driver = properties_->TableLevel() >= 3;
  langDriverEdit_->setEnabled(driver);
  langDriverEdit_->setText(driver ? Q(properties_->LangDriver) : QString());
}

void TTablePropertyEditor::LangDriverEditExit() {
  // Below level 3 the field is disabled and blank; without the isEnabled check that blank would
  // overwrite the stored driver.
  if (properties_ == nullptr || readOnly_ || !langDriverEdit_->isEnabled()) return;
  properties_->LangDriver = langDriverEdit_->text().toUtf8().toStdString();
}

// editingFinished comes with Enter or loss of focus, so a field that still has the focus may hold
// text not yet stored. Runs that field's handler directly; false means the password or key was
// refused and the caller should not go on. The level needs no case here, as it is stored on
// selection.
bool TTablePropertyEditor::StorePending() {
  if (properties_ == nullptr) return true;
  QWidget* focused = focusWidget();
  if (focused == passwordEdit_) return PasswordEditExit();
  if (focused == keyEdit_) return KeyEditExit();
  if (focused == langDriverEdit_) LangDriverEditExit();
  return true;
}
