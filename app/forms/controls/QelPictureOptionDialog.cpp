// The picture option dialog; see QelPictureOptionDialog.h.
#include "app/forms/controls/QelPictureOptionDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/QelMessageBox.h"

namespace {

// Builds a fixed-width dialog with two radio buttons, embed or link, each followed by an indented
// explanation, and keeps one instance of it for repeated use. The constructor lays out the widgets
// once. Ask puts the choice back to embed and hands the dialog to QelExecDialog, after which
// GetEmbed reads the answer directly from the radio button, so it stays readable until the next
// Ask.
QLabel* Explanation(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setContentsMargins(22, 0, 0, 6);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TQelPictureOptionDialog::TQelPictureOptionDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PictureOptionDialog"));
  setWindowTitle(QStringLiteral("Optionen beim Import"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QString::fromUtf8("Es gibt mehrere Möglichkeiten, wie Sie das Bild mit dem Dokument verbinden können."), this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  embed_ = new QRadioButton(QStringLiteral("Einbetten"), this);
  embed_->setObjectName(QStringLiteral("Embed"));
  layout->addWidget(embed_);
  layout->addWidget(Explanation("Das gesamte Bild wird in das Dokument aufgenommen.", this));
  // Both radio buttons have the dialog as parent, which makes them exclusive in Qt: checking one
  // unchecks the other, so GetEmbed needs to look at embed_ only.
  link_ = new QRadioButton(QString::fromUtf8("Verknüpfen"), this);
  link_->setObjectName(QStringLiteral("Link"));
  layout->addWidget(link_);
  layout->addWidget(Explanation("Das Dokument enthält nur einen Verweis auf die Datei mit dem Bild.", this));
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OK"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  embed_->setChecked(true);
  setFixedWidth(360);
}

bool TQelPictureOptionDialog::GetEmbed() const { return embed_->isChecked(); }

int TQelPictureOptionDialog::Ask() {
  // The shared instance still holds the previous answer, so the choice is reset before the dialog
  // is shown again.
  embed_->setChecked(true);
  return QelExecDialog(*this);
}

TQelPictureOptionDialog& QelPictureOptionDialog() {
  // Created without a parent and held by pointer, so no static destructor deletes the widget after
  // the application object is gone.
  static TQelPictureOptionDialog* dialog = new TQelPictureOptionDialog;
  return *dialog;
}
