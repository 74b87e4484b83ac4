/*
 * Shows a table list above a field list and turns a dragged field into text for the designer page.
 * A change of table, by the user or by SelectTable, reaches ShowFields through the combo box
 * signal, which asks the FieldNames callback for the fields. The drag text is built when Qt asks
 * for the mime data, so it names the table selected at that moment.
 */
#include "app/reports/designer/ReportFieldPalette.h"

#include <QComboBox>
#include <QListWidget>
#include <QMimeData>
#include <QVBoxLayout>

#include "app/ui/QelAnsiText.h"

namespace {

// The field list drags its fields as text.
class FieldList : public QListWidget {
 public:
  FieldList(ReportFieldPalette* palette, QWidget* parent) : QListWidget(parent), palette_(palette) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
  }

 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    auto* data = new QMimeData;
    // Only the first dragged item becomes text; an empty drag gives mime data without text.
    if (!items.isEmpty()) data->setText(QelAnsiToQString(palette_->DragText(QelQStringToAnsi(items.front()->text()))));
    return data;
  }

 private:
  ReportFieldPalette* palette_;
};

}  // namespace

ReportFieldPalette::ReportFieldPalette(QWidget* owner)
    : QWidget(owner, Qt::Tool), dataSets_(new QComboBox(this)), fields_(new FieldList(this, this)) {
  setObjectName(QStringLiteral("FieldPalette"));
  setWindowTitle(QStringLiteral("Datenfelder"));
  dataSets_->setObjectName(QStringLiteral("DataSets"));
  fields_->setObjectName(QStringLiteral("Fields"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(dataSets_);
  layout->addWidget(fields_, 1);
  connect(dataSets_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ShowFields(); });
  resize(180, 260);
}

void ReportFieldPalette::Fill(const std::vector<std::string>& tables, const std::string& primary) {
  {
    // Clearing and adding items would fire currentIndexChanged and refill the fields several
    // times. The signals stay blocked in this scope, and ShowFields runs once after it.
    const QSignalBlocker block(dataSets_);
    dataSets_->clear();
    for (const std::string& t : tables) dataSets_->addItem(QelAnsiToQString(t));
    // MatchFixedString ignores case, so "orders" finds "ORDERS".
    const int index = dataSets_->findText(QelAnsiToQString(primary), Qt::MatchFixedString);
    dataSets_->setCurrentIndex(tables.empty() ? -1 : index >= 0 ? index : 0);
  }
  ShowFields();
}

void ReportFieldPalette::SelectTable(const std::string& table) {
  const int index = dataSets_->findText(QelAnsiToQString(table), Qt::MatchFixedString);
  if (index >= 0 && index != dataSets_->currentIndex()) dataSets_->setCurrentIndex(index);
}

std::string ReportFieldPalette::SelectedTable() const { return QelQStringToAnsi(dataSets_->currentText()); }

std::string ReportFieldPalette::DragText(const std::string& field) const {
  return "[\"" + SelectedTable() + "\".\"" + field + "\"]";
}

void ReportFieldPalette::ShowFields() {
  fields_->clear();
  // FieldNames may be unset; the list then stays empty.
  if (dataSets_->currentIndex() < 0 || !FieldNames) return;
  for (const std::string& f : FieldNames(SelectedTable())) fields_->addItem(QelAnsiToQString(f));
}

std::string DroppedFieldText(const std::string& dragged) {
  // For example, ["ORDERS"."Date"] becomes [ORDERS.Date].
  std::string text;
  for (char c : dragged)
    if (c != '"') text += c;
  return text;
}
