/*
 * Builds the report designer's modal dialogs and turns their widget states back into report
 * values. A constructor creates the widgets, fills them from its arguments and wires OK and
 * "Abbrechen" to accept and reject; the caller then runs the dialog and, once it is accepted,
 * reads the result through the const getters or lets Apply write it into a page. Report strings
 * pass through QelAnsiToQString on the way in and QelQStringToAnsi on the way out, so the callers
 * handle ANSI bytes and the widgets Unicode. Numbers outside the supported choices are mapped to a
 * fallback when the widgets are filled, so a getter can return a different value from the one
 * passed in.
 */
#include "app/reports/designer/QelReportDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/reports/model/ReportAdapterRules.h"
#include "app/reports/model/frReport.h"
#include "app/reports/paint/ReportPagePainter.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"

namespace {

// The object name is part of the contract: findChild looks a button up by it, as the tests do with
// "OKBtn". The parent owns the button, so callers may drop the pointer.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// The row of "OK" (the default) and "Abbrechen" at a dialog's foot.
QHBoxLayout* OkCancel(QDialog* dialog) {
  // The layout starts without a parent; the caller has to add it to the dialog's own layout, which
  // then takes ownership. The two buttons already belong to the dialog.
  auto* buttons = new QHBoxLayout;
  QPushButton* ok = Button(dialog, "OKBtn", QStringLiteral("OK"));
  QPushButton* cancel = Button(dialog, "CancelBtn", QStringLiteral("Abbrechen"));
  ok->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return buttons;
}

// Packs red into the lowest byte and blue into the third, the reverse of the usual RRGGBB order:
// red 0x12, green 0x34, blue 0x56 gives 0x563412. Alpha is dropped, so the top byte stays zero.
uint32_t ReportColour(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) | (static_cast<uint32_t>(c.blue()) << 16);
}

// "None" has to be caught before ReportColor is asked for a name. Both branches set text and style
// sheet, because the same label is reused and would otherwise keep the background or the word
// "Keine" from the previous colour.
void ShowSample(QLabel* sample, uint32_t colour) {
  if (colour == kfrNoColor) {
    sample->setText(QStringLiteral("Keine"));
    sample->setStyleSheet(QString());
  } else {
    sample->setText(QString());
    sample->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(ReportColor(colour).name()));
  }
}

}  // namespace

// ---- Ausdruck

TQelReportExpressionDialog::TQelReportExpressionDialog(QWidget* parent, const std::string& expression)
    : QDialog(parent), memo_(new QPlainTextEdit(this)), assistant_(Button(this, "AssistentBtn", QStringLiteral("Assistent"))) {
  setObjectName(QStringLiteral("QelReportExpressionDialog"));
  setWindowTitle(QStringLiteral("Ausdruck"));
  auto* layout = new QVBoxLayout(this);
  QLabel* label1 = Label(this, "Label1", QStringLiteral("Hier können Text und/oder Ausgabeformate eingeben werden."));
  QLabel* label2 = Label(this, "Label2", QStringLiteral("Ausgabeformate müssen in eckigen Klammern geschrieben werden."));
  memo_->setObjectName(QStringLiteral("Memo"));
  memo_->setPlainText(QelAnsiToQString(expression));
  layout->addWidget(label1);
  layout->addWidget(label2);
  layout->addWidget(memo_, 1);
  auto* buttons = new QHBoxLayout;
  QPushButton* cancel = Button(this, "CancelBtn", QStringLiteral("Abbrechen"));
  QPushButton* ok = Button(this, "OKBtn", QStringLiteral("OK"));
  ok->setDefault(true);
  buttons->addWidget(assistant_);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The callback is tested again here, since it is a public member that can change after the
  // button was enabled. When it returns false the memo stays as it is. Otherwise the text goes in
  // at the cursor and replaces a marked passage: "Kunden.Name" arrives as "[Kunden.Name]".
  connect(assistant_, &QPushButton::clicked, this, [this] {
    std::string chosen;
    if (!OnAssistant || !OnAssistant(chosen)) return;
    memo_->insertPlainText(QStringLiteral("[") + QelAnsiToQString(chosen) + QStringLiteral("]"));
  });
  resize(420, 240);
}

// OnAssistant is assigned after construction, so the constructor can't yet know whether the button
// has a use. The state is settled at each show; assigning the callback to a visible dialog does
// not change the button until the next show event.
void TQelReportExpressionDialog::showEvent(QShowEvent* event) {
  assistant_->setEnabled(static_cast<bool>(OnAssistant));
  QDialog::showEvent(event);
}

std::string TQelReportExpressionDialog::Expression() const {
  // The report keeps lines ended by CR LF.
  QString text = memo_->toPlainText();
  // toPlainText separates lines with a bare LF. The text "a", LF, "b" becomes "a", CR, LF, "b";
  // the last line gets no line end unless the user typed one.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return QelQStringToAnsi(text);
}

// ---- Farbauswahl

TQelReportColorDialog::TQelReportColorDialog(QWidget* parent, uint32_t colour)
    : QDialog(parent), colour_(colour), newSample_(new QLabel(this)), box_(new QComboBox(this)) {
  setObjectName(QStringLiteral("QelReportColorDialog"));
  setWindowTitle(QStringLiteral("Farbauswahl"));
  auto* layout = new QVBoxLayout(this);
  QLabel* current = Label(this, "CurrentLabel", QStringLiteral("Aktuelle Farbe:"));
  auto* sample = new QLabel(this);
  sample->setObjectName(QStringLiteral("CurrentSample"));
  sample->setMinimumHeight(20);
  // This sample is filled once and not kept as a member, so it goes on showing the colour the
  // dialog was opened with while newSample_ follows the choice.
  ShowSample(sample, colour);
  QLabel* next = Label(this, "NewLabel", QStringLiteral("Neue Farbe:"));
  newSample_->setObjectName(QStringLiteral("NewSample"));
  newSample_->setMinimumHeight(20);
  box_->setObjectName(QStringLiteral("ColorBox"));
  // The box offers the sixteen basic colours, "none", and the current one.
  static const uint32_t kBasic[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                                    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  // Each entry carries its report value as a uint in the item data. SetColour searches by that
  // data, so entries must be stored with the same type they are looked up with.
  box_->addItem(QStringLiteral("Keine"), QVariant::fromValue<uint>(kfrNoColor));
  for (uint32_t c : kBasic) box_->addItem(ReportColor(c).name(), QVariant::fromValue<uint>(c));
  auto* other = Button(this, "OtherBtn", QStringLiteral("Weitere..."));
  auto* row = new QHBoxLayout;
  row->addWidget(box_, 1);
  row->addWidget(other);
  layout->addWidget(current);
  layout->addWidget(sample);
  layout->addWidget(next);
  layout->addWidget(newSample_);
  layout->addLayout(row);
  layout->addLayout(OkCancel(this));
  connect(other, &QPushButton::clicked, this, &TQelReportColorDialog::ChooseOther);
  // The signal activated comes from a user's choice and not from setCurrentIndex, so the call in
  // SetColour does not lead back into this handler.
  connect(box_, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { SetColour(box_->itemData(i).toUInt()); });
  // Must come after the box is filled, since it looks the colour up there and appends it if it is
  // missing.
  SetColour(colour);
}

// Keeps colour_, the box and the new sample in step. A colour that isn't listed is appended first:
// with "Keine" and the sixteen basic ones at 0 to 16, a first 0x563412 becomes entry 17, named
// "#123456", and a second call finds it there. The value changes at once and reject does not
// restore it, so a caller must check the dialog's result before using Colour().
void TQelReportColorDialog::SetColour(uint32_t colour) {
  colour_ = colour;
  int index = box_->findData(QVariant::fromValue<uint>(colour));
  if (index < 0) {
    box_->addItem(ReportColor(colour).name(), QVariant::fromValue<uint>(colour));
    index = box_->count() - 1;
  }
  box_->setCurrentIndex(index);
  ShowSample(newSample_, colour);
}

// Starts from the colour chosen so far, not from the one the dialog was opened with; "none" has no
// colour to show, so white stands in for it. Cancelling the chooser leaves the choice as it was,
// "none" included.
void TQelReportColorDialog::ChooseOther() {
  // Qt's own chooser keeps its custom colours for the session; full mode
  // is its only mode.
  QColorDialog chooser(colour_ == kfrNoColor ? QColor(Qt::white) : ReportColor(colour_), this);
  chooser.setObjectName(QStringLiteral("ColorChooser"));
  // Makes Qt draw the chooser from its own widgets, so code that answers the dialog can set a
  // colour on it and accept it.
  chooser.setOption(QColorDialog::DontUseNativeDialog, true);
  if (QelExecDialog(chooser) != QDialog::Accepted) return;
  // selectedColor is set when the chooser is accepted; should it still be invalid, the colour
  // currently shown is taken instead.
  SetColour(ReportColour(chooser.selectedColor().isValid() ? chooser.selectedColor() : chooser.currentColor()));
}

// ---- Berichteditor-Einstellungen

TQelReportDesignerOptionsDialog::TQelReportDesignerOptionsDialog(QWidget* parent, const ReportDesignerOptions& options)
    : QDialog(parent) {
  setObjectName(QStringLiteral("QelReportDesignerOptionsDialog"));
  setWindowTitle(QStringLiteral("Berichteditor-Einstellungen"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGroupBox(QStringLiteral("Raster"), this);
  grid->setObjectName(QStringLiteral("GridGroup"));
  auto* gridLayout = new QVBoxLayout(grid);
  const char* gridNames[] = {"Grid4", "Grid8", "Grid18"};
  const QString gridCaptions[] = {QStringLiteral("4 Pixel"), QStringLiteral("8 Pixel"), QStringLiteral("18 Pixel (5mm)")};
  for (int i = 0; i < 3; ++i) {
    // The group box is the parent on purpose: radio buttons exclude each other among siblings, so
    // grid and units need separate parents to be chosen independently.
    grid_[i] = new QRadioButton(gridCaptions[i], grid);
    grid_[i]->setObjectName(QString::fromLatin1(gridNames[i]));
    gridLayout->addWidget(grid_[i]);
  }
  showGrid_ = new QCheckBox(QStringLiteral("Raster anzeigen"), grid);
  showGrid_->setObjectName(QStringLiteral("ShowGrid"));
  gridAlign_ = new QCheckBox(QStringLiteral("An Rasterpunkten einrasten"), grid);
  gridAlign_->setObjectName(QStringLiteral("GridAlign"));
  gridLayout->addWidget(showGrid_);
  gridLayout->addWidget(gridAlign_);
  auto* units = new QGroupBox(QStringLiteral("Einheiten"), this);
  units->setObjectName(QStringLiteral("UnitsGroup"));
  auto* unitsLayout = new QVBoxLayout(units);
  const char* unitNames[] = {"UnitsPixels", "UnitsMillimetres", "UnitsInches"};
  const QString unitCaptions[] = {QStringLiteral("Pixel"), QStringLiteral("Millimeter"), QStringLiteral("Inches")};
  for (int i = 0; i < 3; ++i) {
    units_[i] = new QRadioButton(unitCaptions[i], units);
    units_[i]->setObjectName(QString::fromLatin1(unitNames[i]));
    unitsLayout->addWidget(units_[i]);
  }
  auto* groups = new QHBoxLayout;
  groups->addWidget(grid);
  groups->addWidget(units);
  layout->addLayout(groups);
  layout->addLayout(OkCancel(this));

  GridButton(options.GridSize)->setChecked(true);
  showGrid_->setChecked(options.ShowGrid);
  gridAlign_->setChecked(options.GridAlign);
  UnitsButton(options.Units)->setChecked(true);
}

// Array positions 0, 1 and 2 stand for 4, 8 and 18 pixels, the order in which the constructor
// creates the buttons and Options() reads them. Any other size gets the first button, so 7 checks
// "4 Pixel" and comes back as 4.
QRadioButton* TQelReportDesignerOptionsDialog::GridButton(int size) const {
  return grid_[size == 18 ? 2 : size == 8 ? 1 : 0];
}

// Units 1 and 2 are their own array index. Everything else, such as 3 or -1, goes to 0, which
// keeps the index inside the array.
QRadioButton* TQelReportDesignerOptionsDialog::UnitsButton(int units) const { return units_[units == 1 || units == 2 ? units : 0]; }

// The inverse of GridButton and UnitsButton: 18 checks grid_[2] and is read back as 18. The three
// size and unit choices must stay in the same order in all these places.
ReportDesignerOptions TQelReportDesignerOptionsDialog::Options() const {
  ReportDesignerOptions o;
  o.GridSize = grid_[1]->isChecked() ? 8 : grid_[2]->isChecked() ? 18 : 4;
  o.ShowGrid = showGrid_->isChecked();
  o.GridAlign = gridAlign_->isChecked();
  o.Units = units_[1]->isChecked() ? 1 : units_[2]->isChecked() ? 2 : 0;
  return o;
}

// ---- Bericht-Eigenschaften

TQelReportOptionsDialog::TQelReportOptionsDialog(QWidget* parent, const std::string& selection,
                                                 const std::string& sortOrder,
                                                 const std::vector<std::pair<std::string, std::string>>& indexes)
    : QDialog(parent), selectionMemo_(new QPlainTextEdit(this)), sortOrderListView_(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("QelReportOptionsDialog"));
  setWindowTitle(QStringLiteral("Bericht-Eigenschaften"));
  auto* layout = new QVBoxLayout(this);
  QLabel* selectionLabel = Label(this, "SelectionLabel", QStringLiteral("Selektion"));
  selectionMemo_->setObjectName(QStringLiteral("SelectionMemo"));
  selectionMemo_->setPlainText(QelAnsiToQString(selection));
  QLabel* sortLabel = Label(this, "SortOrderLabel", QStringLiteral("Sortierung"));
  sortOrderListView_->setObjectName(QStringLiteral("SortOrderListView"));
  sortOrderListView_->setColumnCount(2);
  sortOrderListView_->setHeaderHidden(true);
  sortOrderListView_->setRootIsDecorated(false);
  sortOrderListView_->setSelectionMode(QAbstractItemView::SingleSelection);
  sortOrderListView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  auto addRow = [this](const QString& caption, const QString& text) {
    // Constructing the item with the tree as its parent appends it and hands it over to the tree.
    auto* item = new QTreeWidgetItem(sortOrderListView_, QStringList{caption, text});
    return item;
  };
  // Column 0 is what SortOrder() returns, so this row, whose caption is empty, stands for an empty
  // sort order.
  addRow(QString(), QStringLiteral("Vorhandene Sortierung verwenden"));
  addRow(QStringLiteral("Markierung"), QStringLiteral("Nur markierte Datensätze"));
  for (const auto& [name, fields] : indexes) addRow(QelAnsiToQString(name), QelAnsiToQString(fields));
  // The current order's row, compared as the user's locale does, case ignored.
  const QString current = QelAnsiToQString(sortOrder);
  // The first match wins, and the two fixed rows stand before the indexes, so an index called
  // "Markierung" would lose to the fixed row. If no row matches, nothing is selected here and
  // SortOrder() returns false until the user picks one.
  for (int i = 0; i < sortOrderListView_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = sortOrderListView_->topLevelItem(i);
    if (QString::localeAwareCompare(item->text(0).toLower(), current.toLower()) == 0) {
      sortOrderListView_->setCurrentItem(item);
      item->setSelected(true);
      break;
    }
  }
  layout->addWidget(selectionLabel);
  layout->addWidget(selectionMemo_, 1);
  layout->addWidget(sortLabel);
  layout->addWidget(sortOrderListView_, 2);
  layout->addLayout(OkCancel(this));
  resize(420, 360);
}

std::string TQelReportOptionsDialog::Selection() const {
  QString text = selectionMemo_->toPlainText();
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return QelQStringToAnsi(text);
}

// Goes by the selection, not the current item. On false the argument is left untouched, so a
// caller can pass its present order and keep it. The result has the row's spelling: opened with
// "ort", the dialog gives back "ORT".
bool TQelReportOptionsDialog::SortOrder(std::string& sortOrder) const {
  const QList<QTreeWidgetItem*> selected = sortOrderListView_->selectedItems();
  if (selected.isEmpty()) return false;
  sortOrder = QelQStringToAnsi(selected.front()->text(0));
  return true;
}

// ---- Format

TQelReportFormatDialog::TQelReportFormatDialog(QWidget* parent, int formatKind, const std::string& formatText)
    : QDialog(parent), kind_(new QComboBox(this)), text_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("QelReportFormatDialog"));
  setWindowTitle(QStringLiteral("Format"));
  kind_->setObjectName(QStringLiteral("KindBox"));
  text_->setObjectName(QStringLiteral("FormatEdit"));
  // The position in the box is the format number that FormatKind() returns, so the entries must
  // stay in this order.
  for (const char* k : {"Text", "Zahl", "Datum", "Zeit", "Ja/Nein"}) kind_->addItem(QString::fromUtf8(k));
  // A kind outside 0 to kfrLastFormatKind is shown as "Text", and FormatKind() then returns 0 for
  // it.
  kind_->setCurrentIndex(formatKind >= 0 && formatKind <= kfrLastFormatKind ? formatKind : 0);
  text_->setText(QelAnsiToQString(formatText));
  auto* layout = new QVBoxLayout(this);
  QLabel* kindLabel = Label(this, "KindLabel", QStringLiteral("Formatart"));
  QLabel* textLabel = Label(this, "FormatLabel", QStringLiteral("Format"));
  layout->addWidget(kindLabel);
  layout->addWidget(kind_);
  layout->addWidget(textLabel);
  layout->addWidget(text_);
  layout->addLayout(OkCancel(this));
  auto enable = [this] { text_->setEnabled(kind_->currentIndex() != fmtNone); };
  connect(kind_, qOverload<int>(&QComboBox::currentIndexChanged), this, enable);
  // The starting index was set before the connection was made, so the first state of the text box
  // has to be set by hand.
  enable();
}

int TQelReportFormatDialog::FormatKind() const { return kind_->currentIndex(); }

// Disabling the box does not clear it. Switching to "Text" and back therefore brings the typed
// format back, while accepting with "Text" gives an empty string.
std::string TQelReportFormatDialog::FormatText() const {
  return text_->isEnabled() ? QelQStringToAnsi(text_->text()) : std::string();
}

// ---- page options

namespace {

QSpinBox* MillimetreBox(QWidget* parent, const char* name, int32_t units) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // The range has to be set before the value, because a spin box starts with a maximum of 99 and
  // would cut larger values. Values outside 0 to 2000 mm are clamped to the nearer end.
  box->setRange(0, 2000);
  box->setSuffix(QStringLiteral(" mm"));
  // The box holds whole millimetres: 36 units show as 10 mm, and 48 units, which are 13.3 mm, as
  // 13.
  box->setValue(ReportToDisplayUnits(units, duMillimetres));
  return box;
}

}  // namespace

TQelReportPageDialog::TQelReportPageDialog(QWidget* parent, const TfrPage& page)
    : QDialog(parent),
      paper_(new QComboBox(this)),
      portrait_(new QRadioButton(QStringLiteral("Hochformat"), this)),
      landscape_(new QRadioButton(QStringLiteral("Querformat"), this)),
      ownMargins_(new QCheckBox(QStringLiteral("Eigene Seitenränder"), this)),
      columns_(new QSpinBox(this)),
      gap_(MillimetreBox(this, "GapBox", page.ColumnGap)) {
  setObjectName(QStringLiteral("QelReportPageDialog"));
  setWindowTitle(QStringLiteral("Seiten-Eigenschaften"));
  paper_->setObjectName(QStringLiteral("PaperBox"));
  for (const std::string& name : ReportPaperNames()) paper_->addItem(QelAnsiToQString(name));
  // The box is not editable, so this selects the entry with that text; without such an entry the
  // current one stays.
  paper_->setCurrentText(QelAnsiToQString(ReportPaperName(page.PaperSize)));
  portrait_->setObjectName(QStringLiteral("Portrait"));
  landscape_->setObjectName(QStringLiteral("Landscape"));
  (page.Orientation == poLandscape ? landscape_ : portrait_)->setChecked(true);
  const char* names[] = {"MarginLeft", "MarginTop", "MarginRight", "MarginBottom"};
  const int32_t values[] = {page.MarginLeft, page.MarginTop, page.MarginRight, page.MarginBottom};
  const char* captions[] = {"Links", "Oben", "Rechts", "Unten"};
  auto* layout = new QVBoxLayout(this);
  QLabel* paperLabel = Label(this, "PaperLabel", QStringLiteral("Papierformat"));
  layout->addWidget(paperLabel);
  layout->addWidget(paper_);
  layout->addWidget(portrait_);
  layout->addWidget(landscape_);
  auto* margins = new QGroupBox(QStringLiteral("Seitenränder"), this);
  margins->setObjectName(QStringLiteral("MarginsGroup"));
  auto* marginsLayout = new QVBoxLayout(margins);
  for (int i = 0; i < 4; ++i) {
    // Names, values, captions and margins_ share the order left, top, right, bottom, and Apply()
    // relies on it too.
    margins_[i] = MillimetreBox(margins, names[i], values[i]);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QString::fromUtf8(captions[i]), margins);
    label->setObjectName(QStringLiteral("%1Label").arg(QString::fromLatin1(names[i])));
    row->addWidget(label);
    row->addWidget(margins_[i]);
    marginsLayout->addLayout(row);
  }
  ownMargins_->setObjectName(QStringLiteral("OwnMargins"));
  ownMargins_->setChecked(page.UseMargins);
  marginsLayout->addWidget(ownMargins_);
  layout->addWidget(margins);
  columns_->setObjectName(QStringLiteral("ColumnsBox"));
  columns_->setRange(1, 32);
  // A page with 0 columns shows 1, and Apply() then stores 1.
  columns_->setValue(std::max(1, std::min(32, static_cast<int>(page.Columns))));
  QLabel* columnsLabel = Label(this, "ColumnsLabel", QStringLiteral("Spalten"));
  QLabel* gapLabel = Label(this, "GapLabel", QStringLiteral("Spaltenabstand"));
  layout->addWidget(columnsLabel);
  layout->addWidget(columns_);
  layout->addWidget(gapLabel);
  layout->addWidget(gap_);
  layout->addLayout(OkCancel(this));
}

// Writes every field, touched or not, so lengths come back as whole millimetres. A margin of 36
// units survives as 10 mm, but 48 units is shown as 13 mm and is written back from 13. Call it
// after the dialog was accepted; it does not check that itself.
void TQelReportPageDialog::Apply(TfrPage& page) const {
  ApplyReportPaperName(page, QelQStringToAnsi(paper_->currentText()));
  page.Orientation = landscape_->isChecked() ? poLandscape : poPortrait;
  int32_t* fields[] = {&page.MarginLeft, &page.MarginTop, &page.MarginRight, &page.MarginBottom};
  for (int i = 0; i < 4; ++i) *fields[i] = DisplayToReportUnits(margins_[i]->value(), duMillimetres);
  page.UseMargins = ownMargins_->isChecked();
  page.Columns = columns_->value();
  page.ColumnGap = DisplayToReportUnits(gap_->value(), duMillimetres);
}

// ---- band editor

TQelReportBandDialog::TQelReportBandDialog(QWidget* parent, const std::vector<std::string>& dataSets,
                                           const std::string& current)
    : QDialog(parent), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("QelReportBandDialog"));
  setWindowTitle(QStringLiteral("Datenquelle"));
  list_->setObjectName(QStringLiteral("DataSetList"));
  for (const std::string& name : dataSets) {
    list_->addItem(QelAnsiToQString(name));
    // The names are compared as the report's own bytes, case included, and not as displayed text.
    // With duplicates the last one becomes current; without a match no row is made current here.
    if (name == current) list_->setCurrentRow(list_->count() - 1);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(OkCancel(this));
  // A double click counts as choosing the row and pressing OK.
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Reads the current item. When there is none the argument is left unchanged, so the caller's old
// data set stands.
bool TQelReportBandDialog::DataSet(std::string& name) const {
  const QListWidgetItem* item = list_->currentItem();
  if (item == nullptr) return false;
  name = QelQStringToAnsi(item->text());
  return true;
}
