/*
 * The page edits one entry of a caller-owned column list in place. SetFieldDef copies the column
 * at an index into the controls and shows the panels its type asks for. In the other direction,
 * the edits and check boxes go through Store, which works on a copy, writes it back only when the
 * value is accepted and then fires OnChange. Changing the type bypasses Store and replaces the
 * whole column. Both directions share index_ and showing_, which keeps a control from storing
 * while the page is being filled. SetColumns has to come before SetFieldDef, since without a list
 * no column can be shown.
 */
#include "app/designers/table/VlnColumnPropsEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/designers/model/table/VlnTableDesignRules.h"
#include "app/designers/model/table/VlnTableProperties.h"
#include "app/ui/QelMessageBox.h"
#include "components/database/VlnDatabase.h"
#include "foundation/hvCodePage.h"

using namespace VlnTableDesign;

namespace {

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str(), static_cast<int>(utf8.size())); }
std::string U8(const QString& text) { return text.toUtf8().toStdString(); }

// Builds one group of the page as a widget that owns a form layout. Form() relies on that layout
// type, so a panel has to be made here.
QWidget* Panel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  auto* form = new QFormLayout(panel);
  form->setContentsMargins(0, 2, 0, 2);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return panel;
}

// The cast is unchecked and holds only for widgets made by Panel().
QFormLayout* Form(QWidget* panel) { return static_cast<QFormLayout*>(panel->layout()); }

template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The whole number of a size or precision edit; the class library's
// conversion error otherwise.
int32_t IntegerOf(const QString& text) {
  // Blanks around the number are accepted, so " 12 " gives 12, while an empty text or "1,5" raises
  // the error. The message quotes the text as typed, not the trimmed one.
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) throw EConvertError("'" + U8(text) + "' ist kein gültiger Integerwert");
  return value;
}

}  // namespace

TColumnPropertyEditor::TColumnPropertyEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ColumnPropertyEditor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(2);

  fieldDefPanel_ = Panel(this, "FieldDefPanel");
  nameEdit_ = Named(new QLineEdit(fieldDefPanel_), "NameEdit");
  dataTypeBox_ = Named(new QComboBox(fieldDefPanel_), "DataTypeBox");
  // The position in the box is the type's value minus 1, and both DataTypeBoxChange and
  // SetFieldDef count on it. The list therefore has to stay complete and in the order of the type
  // values.
  for (int t = dtString; t <= dtGuid; ++t)
    dataTypeBox_->addItem(QString::fromStdU16String(VlnFieldTypeName(t)));
  Form(fieldDefPanel_)->addRow(QStringLiteral("Name"), nameEdit_);
  Form(fieldDefPanel_)->addRow(QStringLiteral("Datentyp"), dataTypeBox_);

  stringDefPanel_ = Panel(this, "StringDefPanel");
  sizeEdit_ = Named(new QLineEdit(stringDefPanel_), "SizeEdit");
  Form(stringDefPanel_)->addRow(QStringLiteral("Größe"), sizeEdit_);

  numericDefPanel_ = Panel(this, "NumericDefPanel");
  nullableCheckBox_ =
      Named(new QCheckBox(QStringLiteral("Unterscheidung zwischen 0 und leer"), numericDefPanel_), "NullableCheckBox");
  Form(numericDefPanel_)->addRow(nullableCheckBox_);

  floatDefPanel_ = Panel(this, "FloatDefPanel");
  precisionEdit_ = Named(new QLineEdit(floatDefPanel_), "PrecisionEdit");
  Form(floatDefPanel_)->addRow(QStringLiteral("Nachkommastellen"), precisionEdit_);

  enumDefPanel_ = Panel(this, "EnumDefPanel");
  enumMemo_ = Named(new QPlainTextEdit(enumDefPanel_), "EnumMemo");
  enumMemo_->setFixedHeight(90);
  Form(enumDefPanel_)->addRow(new QLabel(QStringLiteral("Auswahlmöglichkeiten"), enumDefPanel_));
  Form(enumDefPanel_)->addRow(enumMemo_);

  linkPanel_ = Panel(this, "LinkPanel");
  auto* linkRow = new QWidget(linkPanel_);
  auto* linkRowLayout = new QHBoxLayout(linkRow);
  linkRowLayout->setContentsMargins(0, 0, 0, 0);
  linkedTableBox_ = Named(new QComboBox(linkRow), "LinkedTableBox");
  linkedTableBox_->setEditable(true);
  fileBtn_ = Named(new QPushButton(QStringLiteral("..."), linkRow), "FileBtn");
  fileBtn_->setFixedWidth(24);
  linkRowLayout->addWidget(linkedTableBox_, 1);
  linkRowLayout->addWidget(fileBtn_);
  linkIndexCheckBox_ =
      Named(new QCheckBox(QStringLiteral("Index über Koppelfeld erstellen"), linkPanel_), "LinkIndexCheckBox");
  Form(linkPanel_)->addRow(QStringLiteral("Verknüpfte Tabelle"), linkRow);
  Form(linkPanel_)->addRow(linkIndexCheckBox_);

  autoIncPanel_ = Panel(this, "AutoIncPanel");
  indicationComboBox_ = Named(new QComboBox(autoIncPanel_), "IndicationComboBox");
  indicationComboBox_->setEditable(true);
  uniqueCheckBox_ = Named(new QCheckBox(QStringLiteral("Eindeutig"), autoIncPanel_), "UniqueCheckBox");
  Form(autoIncPanel_)->addRow(new QLabel(QStringLiteral("Anzeige in verknüpften Tabellen"), autoIncPanel_));
  Form(autoIncPanel_)->addRow(indicationComboBox_);
  Form(autoIncPanel_)->addRow(uniqueCheckBox_);

  calculatedFieldPanel_ = Panel(this, "CalculatedFieldPanel");
  calcEdit_ = Named(new QLineEdit(calculatedFieldPanel_), "CalcFieldExpressionEdit");
  calcEdit_->setToolTip(QStringLiteral("If an expression is entered here,  the field value will be re-calculated "
                                       "each time the record changes. "));
  Form(calculatedFieldPanel_)->addRow(new QLabel(QStringLiteral("Berechnungsvorschrift"), calculatedFieldPanel_));
  Form(calculatedFieldPanel_)->addRow(calcEdit_);

  // This is the order of the groups from top to bottom. Hidden panels take no room, so the visible
  // ones close up.
  for (QWidget* panel : {fieldDefPanel_, stringDefPanel_, numericDefPanel_, floatDefPanel_, enumDefPanel_, linkPanel_,
                         autoIncPanel_, calculatedFieldPanel_})
    layout->addWidget(panel);
  layout->addStretch(1);

  // Each of these lambdas returns what Store returns. They serve twice: as slots, where the result
  // is ignored, and in stores_, where StorePending passes it on.
  auto storeName = [this] { return Store([this](TVlnDesignColumn& c) { c.Name = U8(nameEdit_->text()); }); };
  auto storeSize = [this] {
    return Store([this](TVlnDesignColumn& c) {
      // The exceptions from here end in Store, which shows the message. 1 and 255 are accepted, 0
      // and 256 refused.
      const int32_t size = IntegerOf(sizeEdit_->text());
      if (size < 1 || size > 255) throw EVlnTableDesigner("Size must be between 1 and 255.");
      c.Size = size;
    });
  };
  auto storePrecision = [this] {
    return Store([this](TVlnDesignColumn& c) {
      const int32_t precision = IntegerOf(precisionEdit_->text());
      if (precision < 0 || precision > 9) throw EVlnTableDesigner("Precision must be between 0 and 9.");
      c.Precision = precision;
    });
  };
  auto storeEnum = [this] {
    return Store([this](TVlnDesignColumn& c) {
      std::vector<std::u16string> lines;
      // Empty lines at the end are dropped but those in between are kept: "a\n\nb\n" becomes "a",
      // "", "b".
      for (const QString& line : enumMemo_->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(line.toStdU16String());
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      c.Specification = EnumValuesFromLines(lines);
    });
  };
  auto storeLinkedTable = [this] {
    return Store([this](TVlnDesignColumn& c) { c.Specification = U8(linkedTableBox_->currentText()); });
  };
  auto storeIndication = [this] {
    return Store([this](TVlnDesignColumn& c) {
      // The column holds another form of this text than the box shows. SetFieldDef converts the
      // opposite way with IndicationToDisplay, so the two calls have to stay a pair.
      c.Specification = hvWideToUtf8(IndicationFromDisplay(indicationComboBox_->currentText().toStdU16String()));
    });
  };
  auto storeCalc = [this] { return Store([this](TVlnDesignColumn& c) { c.CalcExpression = U8(calcEdit_->text()); }); };
  // eventFilter takes the store of the memo by its position, so enumMemo_ has to remain the fourth
  // entry.
  stores_ = {{nameEdit_, storeName},       {sizeEdit_, storeSize},           {precisionEdit_, storePrecision},
             {enumMemo_, storeEnum},       {linkedTableBox_, storeLinkedTable}, {indicationComboBox_, storeIndication},
             {calcEdit_, storeCalc}};
  connect(nameEdit_, &QLineEdit::editingFinished, this, storeName);
  connect(sizeEdit_, &QLineEdit::editingFinished, this, storeSize);
  connect(precisionEdit_, &QLineEdit::editingFinished, this, storePrecision);
  connect(calcEdit_, &QLineEdit::editingFinished, this, storeCalc);
  // An editable combo box has no editingFinished of its own, so the signal comes from its inner
  // line edit. stores_ still lists the combo box itself.
  connect(linkedTableBox_->lineEdit(), &QLineEdit::editingFinished, this, storeLinkedTable);
  connect(indicationComboBox_->lineEdit(), &QLineEdit::editingFinished, this, storeIndication);
  // A name picked from the list is stored at once, without waiting for the focus to leave the box.
  connect(indicationComboBox_, &QComboBox::activated, this, storeIndication);
  // QPlainTextEdit has no editingFinished signal, so eventFilter watches for the loss of focus
  // instead.
  enumMemo_->installEventFilter(this);
  // activated, like clicked on the check boxes below, comes only from the user. Filling the
  // controls in SetFieldDef with setCurrentIndex and setChecked does not trigger it.
  connect(dataTypeBox_, &QComboBox::activated, this, &TColumnPropertyEditor::DataTypeBoxChange);
  connect(nullableCheckBox_, &QCheckBox::clicked, this,
          [this] { Store([this](TVlnDesignColumn& c) { c.Required = !nullableCheckBox_->isChecked(); }); });
  // For a link column IsSpecial means the opposite of the check mark: a checked box stores false.
  // The unique box below uses the same flag without inverting it.
  connect(linkIndexCheckBox_, &QCheckBox::clicked, this, [this] {
    Store([this](TVlnDesignColumn& c) {
      if (c.Type == dtLink) c.IsSpecial = !linkIndexCheckBox_->isChecked();
    });
  });
  connect(uniqueCheckBox_, &QCheckBox::clicked, this,
          [this] { Store([this](TVlnDesignColumn& c) { c.IsSpecial = uniqueCheckBox_->isChecked(); }); });
  connect(fileBtn_, &QPushButton::clicked, this, &TColumnPropertyEditor::FileBtnClick);
  SetFieldDef(-1);
}

// Looks the column up afresh on every call and gives null when there is no list or the index is
// outside it. The pointer leads into the caller's vector, so it must not be kept across anything
// that resizes that list.
TVlnDesignColumn* TColumnPropertyEditor::Current() {
  if (columns_ == nullptr || index_ < 0 || index_ >= static_cast<int>(columns_->size())) return nullptr;
  return &(*columns_)[static_cast<size_t>(index_)];
}

void TColumnPropertyEditor::Changed() {
  if (OnChange) OnChange(*this);
}

// Returns false only when the value was refused. With no column, while the page is being filled or
// when it is read-only there is nothing to store, and that counts as success so StorePending does
// not hold up its caller.
bool TColumnPropertyEditor::Store(const std::function<void(TVlnDesignColumn&)>& store) {
  TVlnDesignColumn* column = Current();
  if (column == nullptr || showing_ || readOnly_) return true;
  // The store works on a copy, so one that throws halfway leaves the column in the list as it was.
  TVlnDesignColumn edited = *column;
  try {
    store(edited);
  } catch (const Exception& e) {
    QelShowError(this, QString::fromStdU16String(e.Message()));
    // Showing the column again replaces the refused text with the stored value.
    SetFieldDef(index_);
    return false;
  }
  // Leaving an edit without changing it stores the same value again and must not raise OnChange.
  // The comparison covers the fields the stores of this page write; a store for a further field
  // needs that field added here, or its change goes unreported.
  const bool changed = edited.Name != column->Name || edited.Size != column->Size ||
                       edited.Precision != column->Precision || edited.Required != column->Required ||
                       edited.IsSpecial != column->IsSpecial || edited.CalcExpression != column->CalcExpression ||
                       edited.Specification != column->Specification;
  *column = edited;
  if (changed) Changed();
  return true;
}

// The event is only observed. It still goes on to the memo, which needs it for its own focus
// handling.
bool TColumnPropertyEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == enumMemo_ && event->type() == QEvent::FocusOut) stores_[3].second();
  return QWidget::eventFilter(watched, event);
}

bool TColumnPropertyEditor::StorePending() {
  // The edits store when they lose the focus; OK stores the focused one
  // itself, so a refused value keeps the designer open.
  for (QWidget* w = focusWidget(); w != nullptr && w != this; w = w->parentWidget())
    for (const auto& [widget, store] : stores_)
      if (widget == w) return store();
  // No entry matched, so the focus is on nothing that stores late. Check boxes and the type box
  // have already stored when they were clicked.
  return true;
}

// Changing the type starts a new column of that type. Only the name and StoredFieldNo are carried
// over; size, precision, specification and the rest come from VlnNewDesignColumn.
void TColumnPropertyEditor::DataTypeBoxChange(int position) {
  TVlnDesignColumn* column = Current();
  if (column == nullptr || showing_ || readOnly_) return;
  const auto type = static_cast<TVlnDataType>(position + 1);
  // Picking the type the column already has would otherwise reset its settings.
  if (type == column->Type) return;
  TVlnDesignColumn fresh = VlnNewDesignColumn(column->Name, type);
  fresh.StoredFieldNo = column->StoredFieldNo;
  // A new auto-number column takes its indication from the owner of the page, if that has set the
  // hook.
  if (type == dtAutoInc && OnDefaultIndication) fresh.Specification = OnDefaultIndication();
  *column = fresh;
  // The page switches to the groups of the new type first, so an OnChange handler finds it already
  // up to date.
  SetFieldDef(index_);
  Changed();
}

void TColumnPropertyEditor::FileBtnClick() {
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                    QStringLiteral("VorlaneDB tables (*.dat *.DAT)"));
  if (file.isEmpty()) return;
  // Only the name without folder and last extension is kept: "Kunden.alt.dat" gives "Kunden.alt".
  linkedTableBox_->setEditText(QFileInfo(file).completeBaseName());
  // Setting the text from code raises no editingFinished, so the value is stored explicitly.
  Store([this](TVlnDesignColumn& c) { c.Specification = U8(linkedTableBox_->currentText()); });
}

// Offers the tables of the database for linking; null leaves the list empty. Refilling the list
// can also change the text in the editable box, and SetFieldDef puts the shown column's own table
// back.
void TColumnPropertyEditor::SetDatabase(TVlnDatabase* database) {
  linkedTableBox_->clear();
  if (database == nullptr) return;
  std::vector<std::string> names;
  database->GetTableNames(names);
  for (const std::string& name : names) linkedTableBox_->addItem(Q(name));
}

void TColumnPropertyEditor::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  // The search covers nested children, so it also reaches the line edits inside the editable combo
  // boxes.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setReadOnly(readOnly);
  enumMemo_->setReadOnly(readOnly);
  for (QCheckBox* box : findChildren<QCheckBox*>()) box->setEnabled(!readOnly);
  for (QComboBox* box : findChildren<QComboBox*>()) box->setEnabled(!readOnly);
  fileBtn_->setEnabled(!readOnly);
  // The loops above treat all boxes alike. Showing the column again restores the finer rules, such
  // as the type box staying disabled without a column and the link index box without a link type.
  SetFieldDef(index_);
}

void TColumnPropertyEditor::SetFieldDef(int index) {
  // Must be set before any panel is hidden. Hiding the focused edit makes it lose the focus and
  // try to store, and index_ already names the new column, so the old text would end up there.
  showing_ = true;
  index_ = index;
  // The panel with name and type is not in this list, because it stays visible for every column
  // and for none.
  for (QWidget* panel : {stringDefPanel_, numericDefPanel_, floatDefPanel_, enumDefPanel_, linkPanel_, autoIncPanel_,
                         calculatedFieldPanel_})
    panel->hide();
  nameEdit_->clear();
  nameEdit_->setEnabled(columns_ != nullptr && !columns_->empty());
  dataTypeBox_->setCurrentIndex(-1);
  dataTypeBox_->setEnabled(false);
  const TVlnDesignColumn* column = Current();
  // An index outside the list is treated like -1, so FieldDefIndex() never reports a column that
  // does not exist.
  if (column == nullptr) {
    index_ = -1;
    showing_ = false;
    return;
  }
  nameEdit_->setEnabled(true);
  nameEdit_->setText(Q(column->Name));
  dataTypeBox_->setEnabled(!readOnly_);
  dataTypeBox_->setCurrentIndex(static_cast<int>(column->Type) - 1);
  // The result is a set of bits, so several groups can be visible at once. Each block below fills
  // its controls before its panel appears.
  const unsigned panels = ColumnPanels(column->Type);
  if (panels & cpSize) {
    sizeEdit_->setText(QString::number(column->Size));
    stringDefPanel_->show();
  }
  if (panels & cpNullable) {
    // The box shows the opposite of Required, as its clicked handler stores it.
    nullableCheckBox_->setChecked(!column->Required);
    numericDefPanel_->show();
  }
  if (panels & cpPrecision) {
    precisionEdit_->setText(QString::number(column->Precision));
    floatDefPanel_->show();
  }
  if (panels & cpEnumValues) {
    QStringList lines;
    for (const std::u16string& line : EnumValuesToLines(column->Specification))
      lines << QString::fromStdU16String(line);
    enumMemo_->setPlainText(lines.join(QLatin1Char('\n')));
    enumDefPanel_->show();
  }
  if (panels & cpAutoNumber) {
    // The other columns' names are suggestions for the indication; auto-number columns are left
    // out. The text is set after the list, because adding items to an empty box changes the text
    // shown.
    indicationComboBox_->clear();
    for (const TVlnDesignColumn& other : *columns_)
      if (other.Type != dtAutoInc) indicationComboBox_->addItem(Q(other.Name));
    indicationComboBox_->setEditText(
        QString::fromStdU16String(IndicationToDisplay(hvUtf8ToWide(column->Specification))));
    uniqueCheckBox_->setChecked(column->IsSpecial);
    autoIncPanel_->show();
  }
  if (panels & cpLinkedTable) {
    linkedTableBox_->setEditText(Q(column->Specification));
    // The panel can also appear for types other than dtLink. The index option has no meaning
    // there, so it is shown disabled and unchecked.
    linkIndexCheckBox_->setEnabled(column->Type == dtLink && !readOnly_);
    linkIndexCheckBox_->setChecked(column->Type == dtLink && !column->IsSpecial);
    linkPanel_->show();
  }
  if (panels & cpCalculation) {
    calcEdit_->setText(Q(column->CalcExpression));
    calculatedFieldPanel_->show();
  }
  showing_ = false;
}
