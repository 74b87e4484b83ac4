/*
 * Edits the session's table links through a list box and four combo boxes. Showing the dialog
 * reads the session's links into the list and keeps the text as the state to go back to. Adding or
 * replacing sends the link in the boxes to the engine first and changes the list only if the
 * engine takes it. Every way of closing runs through done(), which writes either the whole list or
 * the kept text to the session, so edits made in between are not final. Database and Tables must
 * be set before the dialog is shown.
 */
#include "app/designers/datamodel/QelTableLinkDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/shell/QelDialogLayout.h"
#include "app/ui/QelMessageBox.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr int kMinimumWidth = 410;
constexpr int kHeight = 300;
constexpr int kMargin = 8;
constexpr int kGlyph = 23;

QString FromWide(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string ToWide(const QString& text) { return text.toStdU16String(); }

// The table file's name without folder and extension.
std::string FileTitle(const std::string& tableName) {
  // Both separators count, so "data\Kunden.dat" and "data/Kunden.dat" both give "Kunden". A dot at
  // the very start of the name is not taken for an extension: ".dat" stays ".dat".
  const size_t slash = tableName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? tableName : tableName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Tells by the extension alone, in any letter case: "x/AB.REL" is cut to "AB.REL", then ".REL",
// and lowered to ".rel". A name without a dot is no relation table.
bool IsRelationTable(const std::string& tableName) {
  const size_t slash = tableName.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? tableName : tableName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".rel";
}

// The size is fixed here because resizeEvent only moves these buttons. The parent owns the result.
QToolButton* Glyph(const QString& text, const char* name, const QString& hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setToolTip(hint);
  button->resize(kGlyph, kGlyph);
  return button;
}

}  // namespace

TQelTableLinkDialog::TQelTableLinkDialog(QWidget* parent)
    : QDialog(parent),
      labelTable_(new QLabel(QStringLiteral("Tabelle"), this)),
      labelField_(new QLabel(QStringLiteral("Spalte"), this)),
      labelLinked_(new QLabel(QStringLiteral("ist verknüpft mit"), this)),
      labelMatches_(new QLabel(QStringLiteral("stimmt überein mit"), this)),
      labelList_(new QLabel(QStringLiteral("Liste der bestehenden Verknüpfungen"), this)),
      tableA_(new QComboBox(this)),
      fieldA_(new QComboBox(this)),
      tableB_(new QComboBox(this)),
      fieldB_(new QComboBox(this)),
      links_(new QListWidget(this)),
      addBtn_(Glyph(QStringLiteral("+"), "ButtonAddLink", QStringLiteral("Hinzufügen"), this)),
      replaceBtn_(Glyph(QStringLiteral("="), "ButtonReplaceLink", QStringLiteral("Ersetzen"), this)),
      removeBtn_(Glyph(QStringLiteral("\u2212"), "ButtonRemoveLink", QStringLiteral("Entfernen"), this)),
      assistantA_(Glyph(QStringLiteral("f"), "ButtonAssistentA", QStringLiteral("Formel-Assistent"), this)),
      assistantB_(Glyph(QStringLiteral("f"), "ButtonAssistentB", QStringLiteral("Formel-Assistent"), this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelTableLinkDialog"));
  labelTable_->setObjectName(QStringLiteral("LabelTable"));
  labelField_->setObjectName(QStringLiteral("LabelField"));
  labelLinked_->setObjectName(QStringLiteral("LabelLinkedWith"));
  labelMatches_->setObjectName(QStringLiteral("LabelMatches"));
  labelList_->setObjectName(QStringLiteral("LabelLinks"));
  tableA_->setObjectName(QStringLiteral("TableAComboBox"));
  tableB_->setObjectName(QStringLiteral("TableBComboBox"));
  fieldA_->setObjectName(QStringLiteral("FieldAComboBox"));
  fieldB_->setObjectName(QStringLiteral("FieldBComboBox"));
  links_->setObjectName(QStringLiteral("ListBoxTableLinks"));
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
  // Field boxes are editable so that an expression can be typed in place of a column; NoInsert
  // keeps typed text from joining the column list on Enter.
  for (QComboBox* box : {fieldA_, fieldB_}) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
  }
  okBtn_->setDefault(true);

  setMinimumWidth(kMinimumWidth);
  // Only the width can change, which is why resizeEvent works with constant vertical positions.
  setFixedHeight(kHeight);
  resize(kMinimumWidth, kHeight);

  // activated comes only from a choice by the user, not from setCurrentIndex, so code that selects
  // a table itself must call FillFields too.
  connect(tableA_, &QComboBox::activated, this, [this] { FillFields(tableA_, fieldA_); });
  connect(tableB_, &QComboBox::activated, this, [this] { FillFields(tableB_, fieldB_); });
  // Selecting a row from code does not raise itemClicked; the boxes then stay as they are unless
  // ShowSelectedLink is called.
  connect(links_, &QListWidget::itemClicked, this, [this] { ShowSelectedLink(); });
  connect(addBtn_, &QToolButton::clicked, this, [this] { AddLink(); });
  connect(replaceBtn_, &QToolButton::clicked, this, [this] { ReplaceLink(); });
  connect(removeBtn_, &QToolButton::clicked, this, [this] { RemoveLink(); });
  connect(assistantA_, &QToolButton::clicked, this, [this] { RunAssistant(true); });
  connect(assistantB_, &QToolButton::clicked, this, [this] { RunAssistant(false); });
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

void TQelTableLinkDialog::resizeEvent(QResizeEvent* event) {
  // The table and field boxes share the width; the list takes what the
  // glyph column leaves.
  const int width = event->size().width();
  // At the minimum width of 410 the glyph column starts at 410 - 8 - 23 = 379, each box is (379 -
  // 24) / 2 = 177 wide and the field boxes start at 16 + 177 = 193. They end at 370, left of the
  // glyphs.
  const int glyphLeft = width - kMargin - kGlyph;
  const int boxWidth = (glyphLeft - 3 * kMargin) / 2;
  const int fieldLeft = 2 * kMargin + boxWidth;
  labelTable_->setGeometry(kMargin, 8, boxWidth, 16);
  labelField_->setGeometry(fieldLeft, 8, boxWidth, 16);
  tableA_->setGeometry(kMargin, 24, boxWidth, 23);
  fieldA_->setGeometry(fieldLeft, 24, boxWidth, 23);
  assistantA_->move(glyphLeft, 24);
  labelLinked_->setGeometry(kMargin, 54, boxWidth, 16);
  labelMatches_->setGeometry(fieldLeft, 54, boxWidth, 16);
  tableB_->setGeometry(kMargin, 70, boxWidth, 23);
  fieldB_->setGeometry(fieldLeft, 70, boxWidth, 23);
  assistantB_->move(glyphLeft, 70);
  labelList_->setGeometry(kMargin, 102, glyphLeft - 2 * kMargin, 16);
  links_->setGeometry(kMargin, 118, glyphLeft - 2 * kMargin, 136);
  addBtn_->move(glyphLeft, 118);
  replaceBtn_->move(glyphLeft, 118 + kGlyph + 4);
  removeBtn_->move(glyphLeft, 118 + 2 * (kGlyph + 4));
  PlaceDialogButtons(this, {okBtn_, cancelBtn_}, width, kHeight - kButtonHeight - 10);
  QDialog::resizeEvent(event);
}

// Without a database the engine calls get session 0.
int32_t TQelTableLinkDialog::Session() const { return Database == nullptr ? 0 : Database->SessionHandle(); }

QString TQelTableLinkDialog::LastErrorText() const {
  int16_t code = 0;
  // Zero filled and one byte longer than the length passed on, so the text stays terminated.
  char text[256] = {};
  VlnGetLastError(Session(), &code, text, 255);
  return FromWide(hvAnsiToWide(text));
}

void TQelTableLinkDialog::showEvent(QShowEvent* event) {
  CenterOnScreen(this);
  // The table boxes must be filled before ShowSelectedLink below, which looks up the link's tables
  // in them.
  FillTableBoxes();
  const TLinksReadResult read = ReadWholeLinks([this](char16_t* buffer, int32_t n) {
    return VlnGetTableLinks(Session(), reinterpret_cast<uint16_t*>(buffer), n);
  });
  // A failed read starts with an empty list; its message waits until the base class has handled
  // the show event.
  linksAtStart_ = read.status < 0 ? std::u16string() : read.text;
  links_->clear();
  for (const std::u16string& link : SplitLinkList(linksAtStart_)) links_->addItem(FromWide(link));
  if (links_->count() > 0) {
    links_->setCurrentRow(0);
    ShowSelectedLink();
  }
  QDialog::showEvent(event);
  if (read.status < 0) QelShowError(this, LastErrorText());
}

void TQelTableLinkDialog::FillTableBoxes() {
  listed_.clear();
  tableA_->clear();
  tableB_->clear();
  fieldA_->clear();
  fieldB_->clear();
  for (TComponent* component : Tables) {
    auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(component);
    // Components that are not tables and relation tables are left out, so positions in listed_ can
    // differ from those in Tables: with a relation table second of three, the third gets number 1.
    // The item data holds the listed_ number.
    if (table == nullptr || IsRelationTable(table->TableName())) continue;
    const QString title = FromWide(hvAnsiToWide(FileTitle(table->TableName())));
    tableA_->addItem(title, static_cast<int>(listed_.size()));
    tableB_->addItem(title, static_cast<int>(listed_.size()));
    listed_.push_back(table);
  }
  // Qt selects the first item added to an empty combo box; -1 takes that back so that no table
  // counts as chosen yet.
  tableA_->setCurrentIndex(-1);
  tableB_->setCurrentIndex(-1);
}

// Null when nothing is chosen or the stored number lies outside listed_. The table is not owned.
VlnDataSet::TVlnTable* TQelTableLinkDialog::ChosenTable(QComboBox* tableBox) const {
  const int index = tableBox->currentIndex();
  if (index < 0) return nullptr;
  const int listedAt = tableBox->itemData(index).toInt();
  return listedAt >= 0 && listedAt < static_cast<int>(listed_.size()) ? listed_[static_cast<size_t>(listedAt)]
                                                                      : nullptr;
}

void TQelTableLinkDialog::FillFields(QComboBox* tableBox, QComboBox* fieldBox) {
  // Cleared before the table is looked up, so without a chosen table no columns of an earlier one
  // remain.
  fieldBox->clear();
  VlnDataSet::TVlnTable* table = ChosenTable(tableBox);
  if (table == nullptr) return;
  try {
    table->UpdateFieldDefs();
  } catch (const std::exception&) {
    // A table that cannot be read lists no columns; an expression can
    // still be typed.
  }
  for (int i = 0; i < table->FieldDefs().Count(); ++i)
    fieldBox->addItem(FromWide(hvAnsiToWide(table->FieldDefs()[i].Name)));
  // Starts blank instead of on the first column.
  fieldBox->setCurrentIndex(-1);
  fieldBox->setEditText(QString());
}

void TQelTableLinkDialog::ShowSelectedLink() {
  QListWidgetItem* item = links_->currentItem();
  if (item == nullptr) return;
  const TTableLinkParts parts = SplitTableLink(ToWide(item->text()));
  // The texts are references into parts, which must live as long as this array.
  struct Side {
    QComboBox* table;
    QComboBox* field;
    const std::u16string& tableText;
    const std::u16string& fieldText;
  } sides[] = {{tableA_, fieldA_, parts.tableA, parts.fieldA}, {tableB_, fieldB_, parts.tableB, parts.fieldB}};
  for (const Side& side : sides) {
    // MatchFixedString ignores case, so a link still finds its table when the engine spells the
    // name in other letters. No match gives -1, which leaves the side without a table and its
    // column list empty.
    side.table->setCurrentIndex(side.table->findText(FromWide(side.tableText), Qt::MatchFixedString));
    FillFields(side.table, side.field);
  }
  for (const Side& side : sides) {
    const int at = side.field->findText(FromWide(side.fieldText), Qt::MatchFixedString);
    side.field->setCurrentIndex(at);
    // With index -1 an editable box could still show text, so it is blanked.
    if (at < 0) side.field->setEditText(QString());
  }
}

std::u16string TQelTableLinkDialog::CheckedLink(QString& error) {
  // Only the tables are checked here; whether the field texts are valid is left to the engine.
  if (tableA_->currentIndex() < 0 || tableB_->currentIndex() < 0) {
    error = QStringLiteral("Ausdruck nicht vollständig");
    return {};
  }
  const std::u16string link = BuildTableLink(
      {ToWide(tableA_->currentText()), ToWide(fieldA_->currentText()), ToWide(tableB_->currentText()),
       ToWide(fieldB_->currentText())});
  // This call is the check and also hands the link to the session. An empty result tells the
  // callers that it failed, with the reason in error.
  if (VlnAddTableLink(Session(), hvWideToAnsi(link).c_str()) != 0) {
    error = LastErrorText();
    return {};
  }
  return link;
}

void TQelTableLinkDialog::AddLink() {
  QString error;
  const std::u16string link = CheckedLink(error);
  if (link.empty()) {
    QelShowError(this, error);
    return;
  }
  links_->addItem(FromWide(link));
  // The new entry becomes the current one, so a following replace or remove acts on it.
  links_->setCurrentRow(links_->count() - 1);
}

void TQelTableLinkDialog::ReplaceLink() {
  QListWidgetItem* item = links_->currentItem();
  if (item == nullptr) return;
  QString error;
  // The row's text changes only after the engine has accepted the new link; on failure the old
  // entry stays.
  const std::u16string link = CheckedLink(error);
  if (link.empty()) {
    QelShowError(this, error);
    return;
  }
  item->setText(FromWide(link));
}

void TQelTableLinkDialog::RemoveLink() {
  const int row = links_->currentRow();
  if (row < 0 || links_->currentItem() == nullptr) return;
  // takeItem passes ownership to the caller, hence the delete. The session is not touched until
  // done().
  delete links_->takeItem(row);
  if (links_->count() == 0) {
    links_->setCurrentRow(-1);
    return;
  }
  // Keeps the same row number, or the new last row: removing row 2 of three leaves two entries,
  // and min(2, 1) selects row 1.
  links_->setCurrentRow(std::min(row, links_->count() - 1));
}

void TQelTableLinkDialog::RunAssistant(bool sideA) {
  QComboBox* tableBox = sideA ? tableA_ : tableB_;
  QComboBox* fieldBox = sideA ? fieldA_ : fieldB_;
  TQelExpressionDialog assistant(this);
  assistant.Tables = &Tables;
  // Null when no table is chosen on this side.
  assistant.SetTable(ChosenTable(tableBox));
  assistant.SetExpression(fieldBox->currentText());
  // Leaving the assistant without OK keeps the field text.
  if (QelExecDialog(assistant) == QDialog::Accepted) fieldBox->setEditText(assistant.GetExpression());
}

bool TQelTableLinkDialog::SetSessionLinks(const std::u16string& text, bool showFailure) {
  // Zero is success; any other status is a failure, shown only on request so that callers can
  // restore quietly.
  const int32_t status = VlnSetTableLinks(Session(), reinterpret_cast<const uint16_t*>(text.c_str()));
  if (status == 0) return true;
  if (showFailure) QelShowError(this, LastErrorText());
  return false;
}

// Both accept() and reject() end here. Returning without calling the base class keeps the dialog
// open.
void TQelTableLinkDialog::done(int result) {
  if (result == QDialog::Accepted) {
    std::vector<std::u16string> entries;
    for (int i = 0; i < links_->count(); ++i) entries.push_back(ToWide(links_->item(i)->text()));
    // The failure message is shown inside this call, before the restoring call below can replace
    // the engine's last error.
    if (!SetSessionLinks(JoinLinkList(entries), true)) {
      // The model now holds only the links before the rejected one; it
      // gets back what it had until the list is confirmed.
      SetSessionLinks(linksAtStart_, false);
      return;
    }
  } else if (!SetSessionLinks(linksAtStart_, false)) {
    // The links read at the start no longer fit (a table was closed
    // meanwhile): the session keeps what it could take of them.
    QelShowError(this, LastErrorText());
  }
  // Reached after a cancel even when the restoring failed; the message does not hold the dialog
  // open.
  QDialog::done(result);
}
