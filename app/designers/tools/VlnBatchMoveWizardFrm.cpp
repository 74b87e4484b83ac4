/*
 * Drives a five-page import/export dialog around one TVlnBatchMove: source, text format with
 * preview, column mapping, mode and transfer. SetTable() supplies the data set; a TVlnTable is
 * worked on through tableCopy_, any other data set directly and for export. User input goes
 * through handlers into UpdatePages(), which derives the visible tabs and enabled controls from
 * the widgets, and into LoadColumns(), which refills assignment_. ContinueButtonClick() steps
 * through the visible tabs and on the last one starts Transfer(), which copies the settings into
 * batchMove_ and executes it. While creating_ is set, most signal handlers do nothing, because the
 * pages they touch are still being built.
 */
#include "app/designers/tools/VlnBatchMoveWizardFrm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/designers/tools/VlnOdbcSourceDlg.h"
#include "app/designers/tools/VlnSqlEdit.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "components/batchmove/VlnBatchMove.h"
#include "components/database/VlnDatabase.h"
#include "components/odbc/VlnOdbcQuery.h"
#include "components/table/VlnTable.h"
#include "engine/relations/external/VlnExtTable.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/hvCodePage.h"
#include "platform/hvOSPath.h"

#include <unistd.h>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// Indexed by TWizardPage, so the captions have to stay in the order of that enumeration, which is
// also the order in which the tabs are added.
const char* const kPageCaptions[kWizardPageCount] = {"Datenquelle", "Format der Textdatei", "Spaltenzuordnung",
                                                     "Import/Export Modus", "Transfer"};
// BrowseButtonClick() picks the filter by the current index of fileTypeComboBox_. The two lists
// and TWizardFileType therefore share one order: text, dBase, XML, native table.
const char* const kFileFilters[] = {"Text Datei (*.txt)", "dBase Tabelle (*.dbf)", "XML (*.xml)",
                                    "VorlaneDB Tabelle (*.dat)"};

// The first character of a combo box's text, '\0' when empty.
char FirstChar(const QComboBox* box) {
  // The quote and separator boxes are editable, so a user may type more than one character.
  // Whatever follows the first is ignored: ";," gives ';'. The '\0' of an empty box tells
  // OpenImportFile() to keep the table's own default.
  const QString text = box->currentText();
  if (text.isEmpty()) return '\0';
  return static_cast<char>(hvWideCharToAnsi(text.at(0).unicode()));
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* text) {
  auto* button = new QRadioButton(U(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(U(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(U(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// An external table read for names and the preview; closed on every way out.
struct OpenedFileTable {
  // Declared before table because the external table is built with this object's address. Members
  // are destroyed in reverse order, so the table goes first and the file system is still there
  // when it does.
  ThvOSFileSystem fs;
  std::unique_ptr<TExternalTable> table;
  // An exception leaving a destructor would end the program, and this one also runs while an
  // exception from Open() is on its way out. A failing Close() is therefore swallowed.
  ~OpenedFileTable() {
    if (table) {
      try {
        table->Close();
      } catch (...) {
      }
    }
  }
};

}  // namespace

// Builds the widgets, joins the five pages and leaves the dialog on export with both directions
// allowed. The data set comes later through SetTable(); until then dataSet_ is null, which the
// methods that read it check for.
TVlnBatchMoveWizardForm::TVlnBatchMoveWizardForm(QWidget* parent)
    : QDialog(parent),
      batchMove_(std::make_unique<TVlnBatchMove>()),
      tableCopy_(std::make_unique<VlnDataSet::TVlnTable>()),
      pageControl_(new QTabWidget(this)),
      backButton_(Button(this, "BackButton", "Zurück")),
      continueButton_(Button(this, "ContinueButton", "Weiter")),
      closeButton_(Button(this, "CloseButton", "Abbrechen")) {
  setObjectName(QStringLiteral("BatchMoveWizardForm"));
  setWindowTitle(U("VorlaneDB Import/Export Assistent"));
  resize(560, 440);
  batchMove_->SetName("BatchMove");
  batchMove_->RecalcAutoInc = true;
  batchMove_->LinksAsIds = true;
  batchMove_->FileType = tffDBase;
  batchMove_->CharSet = tcsAnsi;
  batchMove_->Direction = bmdImport;
  batchMove_->Mode = tbmAppend;
  tableCopy_->SetName("VlnTable");
  // Without them the ODBC choice stays unavailable.
  try {
    adoConnection_ = std::make_unique<TVlnOdbcConnection>();
    adoDataSet_ = std::make_unique<TVlnOdbcQuery>();
    adoDataSet_->SetName("AdoDataSet");
    adoDataSet_->SetConnection(adoConnection_.get());
  } catch (const std::exception&) {
    // Both pointers are dropped together, the query before the connection it was given. Other
    // methods test one pointer and rely on the other being there too, so a half-built pair must
    // not remain.
    adoDataSet_.reset();
    adoConnection_.reset();
  }
  pageControl_->setObjectName(QStringLiteral("PageControl"));
  pageControl_->setDocumentMode(true);
  // Each build method appends one tab, and the tab index is used as the TWizardPage value.
  // Changing the order of these five calls would make CurrentPage() and ShowPage() mean the wrong
  // page.
  BuildDataSourcePage();
  BuildTextFileFormatPage();
  BuildColumnMappingPage();
  BuildBatchModePage();
  BuildTransferPage();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(backButton_);
  buttons->addWidget(continueButton_);
  buttons->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pageControl_, 1);
  layout->addLayout(buttons);
  connect(backButton_, &QPushButton::clicked, this, &TVlnBatchMoveWizardForm::BackButtonClick);
  connect(continueButton_, &QPushButton::clicked, this, &TVlnBatchMoveWizardForm::ContinueButtonClick);
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
  // Fires for ShowPage() as well as for a click on a tab, so both ways of reaching a page refresh
  // its content. The preview and the column lists depend on settings from earlier pages and are
  // rebuilt on arrival.
  connect(pageControl_, &QTabWidget::currentChanged, this, [this] {
    if (creating_) return;
    UpdatePages();
    if (CurrentPage() == wpTextFileFormat) RefreshPreview();
    if (CurrentPage() == wpColumnMapping) ColumnMappingPageShow();
  });
  continueButton_->setDefault(true);
  // Has to be cleared before SetAllowedDirections(), whose CheckActiveSheets() skips the source
  // check while creating_ is set. The 2 stands for both directions, with export preselected.
  creating_ = false;
  SetAllowedDirections(2);
}

// Closing the table copy may throw, and a destructor must not let that out.
TVlnBatchMoveWizardForm::~TVlnBatchMoveWizardForm() {
  try {
    if (tableCopy_->Active()) tableCopy_->Close();
  } catch (...) {
  }
}

// --- Pages ------------------------------------------------------------------------------

void TVlnBatchMoveWizardForm::BuildDataSourcePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("DataSourcePage"));
  auto* grid = new QGridLayout(page);
  grid->addWidget(Label(page, "DirectionLabel", "Ich möchte Datensätze übertragen"), 0, 0, 1, 3);
  exportRadioButton_ = Radio(page, "ExportRadioButton", "In eine andere Datei oder Tabelle (Export)");
  importRadioButton_ = Radio(page, "ImportRadioButton", "Aus einer anderen Datei oder Tabelle (Import)");
  exportAllBtn_ = Radio(page, "ExportAllBtn", "Die gesamte Tabelle, 0 Datensätze");
  exportFilteredBtn_ = Radio(page, "ExportFilteredBtn", "Den eingestellten Filter verwenden, 0 Datensätze");
  // Qt makes radio buttons with the same parent exclude one another. The three groups split the
  // page into independent choices: direction, records to export, and kind of source. Without them,
  // choosing a file would uncheck the direction.
  auto* directions = new QButtonGroup(page);
  directions->addButton(exportRadioButton_);
  directions->addButton(importRadioButton_);
  auto* records = new QButtonGroup(page);
  records->addButton(exportAllBtn_);
  records->addButton(exportFilteredBtn_);
  exportRadioButton_->setChecked(true);
  exportAllBtn_->setChecked(true);
  grid->addWidget(exportRadioButton_, 1, 0, 1, 3);
  grid->addWidget(exportAllBtn_, 2, 1, 1, 2);
  grid->addWidget(exportFilteredBtn_, 3, 1, 1, 2);
  grid->addWidget(importRadioButton_, 4, 0, 1, 3);
  grid->addWidget(Label(page, "KindLabel", "Die andere Datei oder Tabelle ist eine"), 5, 0, 1, 3);
  fileRadioButton_ = Radio(page, "FileRadioButton", "Datei (Geben Sie hier den Dateinamen an)");
  adoRadioButton_ = Radio(page, "ADORadioButton", "ADO Datenquelle");
  auto* kinds = new QButtonGroup(page);
  kinds->addButton(fileRadioButton_);
  kinds->addButton(adoRadioButton_);
  fileRadioButton_->setChecked(true);
  grid->addWidget(fileRadioButton_, 6, 0, 1, 3);
  grid->addWidget(Label(page, "FileTypeLabel", "Dateityp"), 7, 1);
  fileTypeComboBox_ = new QComboBox(page);
  fileTypeComboBox_->setObjectName(QStringLiteral("FileTypeComboBox"));
  for (const char* type : {"Text Datei", "dBase Tabelle", "XML Daten Paket", "VorlaneDB Tabelle"})
    fileTypeComboBox_->addItem(U(type));
  grid->addWidget(fileTypeComboBox_, 7, 2);
  grid->addWidget(Label(page, "FileNameLabel", "Dateiname"), 8, 1);
  fileNameEdit_ = new QLineEdit(page);
  fileNameEdit_->setObjectName(QStringLiteral("FileNameEdit"));
  browseButton_ = Button(page, "BrowseButton", "...");
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(fileNameEdit_, 1);
  fileRow->addWidget(browseButton_);
  grid->addLayout(fileRow, 8, 2);
  grid->addWidget(adoRadioButton_, 9, 0, 1, 2);
  selectAdoBtn_ = Button(page, "SelectAdoBtn", "Auswählen");
  connectedLabel_ = Label(page, "ConnectedLabel", "verbunden");
  sqlLabel_ = Label(page, "SQLLabel", "SQL Statement eingeben");
  sqlEdit_ = new QLineEdit(page);
  sqlEdit_->setObjectName(QStringLiteral("SQLEdit"));
  sqlEditBtn_ = Button(page, "SQLEditBtn", "...");
  grid->addWidget(selectAdoBtn_, 9, 2, Qt::AlignLeft);
  grid->addWidget(connectedLabel_, 9, 2, Qt::AlignRight);
  grid->addWidget(sqlLabel_, 10, 1);
  grid->addWidget(sqlEdit_, 10, 2);
  grid->addWidget(sqlEditBtn_, 10, 3);
  grid->setRowStretch(11, 1);
  grid->setColumnMinimumWidth(0, 16);
  grid->setColumnStretch(2, 1);
  pageControl_->addTab(page, U(kPageCaptions[wpDataSource]));

  // Import and export exclude each other, so the toggle of one button reports both changes.
  // Connecting the import button too would run CheckActiveSheets() twice per switch.
  connect(exportRadioButton_, &QRadioButton::toggled, this, [this] {
    if (!creating_) CheckActiveSheets();
  });
  connect(fileRadioButton_, &QRadioButton::toggled, this, [this] {
    if (!creating_) CheckActiveSheets();
  });
  connect(fileTypeComboBox_, &QComboBox::currentIndexChanged, this, [this] {
    if (!creating_) CheckActiveSheets();
  });
  // textEdited reports typing but not setText(), so code that sets the name itself, as
  // BrowseButtonClick() does, has to call FileNameEditChange() afterwards. editingFinished comes
  // with Return or loss of focus, and that is when the overwrite question may be asked.
  connect(fileNameEdit_, &QLineEdit::textEdited, this, [this] { FileNameEditChange(); });
  connect(fileNameEdit_, &QLineEdit::editingFinished, this, [this] { FileNameEditExit(); });
  connect(browseButton_, &QPushButton::clicked, this, &TVlnBatchMoveWizardForm::BrowseButtonClick);
  // clicked, unlike toggled, is not sent by setChecked(). SelectAdoBtnClick() can therefore check
  // this button without the source dialog opening a second time.
  connect(adoRadioButton_, &QRadioButton::clicked, this, &TVlnBatchMoveWizardForm::ADORadioButtonClick);
  connect(selectAdoBtn_, &QPushButton::clicked, this, &TVlnBatchMoveWizardForm::SelectAdoBtnClick);
  // textChanged also reports setText(), so a statement taken over from the SQL editor closes the
  // old query in the same way as typing does.
  connect(sqlEdit_, &QLineEdit::textChanged, this, [this] {
    if (!creating_) SQLEditChange();
  });
  connect(sqlEditBtn_, &QPushButton::clicked, this, &TVlnBatchMoveWizardForm::SQLEditBtnClick);
}

void TVlnBatchMoveWizardForm::BuildTextFileFormatPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TextFileFormatPage"));
  auto* grid = new QGridLayout(page);
  quoteLabel_ = Label(page, "QuoteLabel", "Felder-umschließendes Zeichen");
  separatorLabel_ = Label(page, "SeparatorLabel", "Trennzeichen für Felder");
  charSetLabel_ = Label(page, "CharSetLabel", "Zeichensatz");
  quoteBox_ = new QComboBox(page);
  quoteBox_->setObjectName(QStringLiteral("QuoteBox"));
  quoteBox_->setEditable(true);
  quoteBox_->addItems({QStringLiteral("\""), QStringLiteral("'")});
  separatorBox_ = new QComboBox(page);
  separatorBox_->setObjectName(QStringLiteral("SeparatorBox"));
  separatorBox_->setEditable(true);
  separatorBox_->addItems({QStringLiteral(";"), QStringLiteral(",")});
  charSetBox_ = new QComboBox(page);
  charSetBox_->setObjectName(QStringLiteral("CharSetBox"));
  charSetBox_->addItems({QStringLiteral("Ansi"), QStringLiteral("Oem")});
  fieldnamesCheckbox_ = new QCheckBox(U("Die erste Zeile enthält die Spaltennamen"), page);
  fieldnamesCheckbox_->setObjectName(QStringLiteral("FieldnamesCheckbox"));
  fieldnamesCheckbox_->setChecked(true);
  previewLabel_ = Label(page, "PreviewLabel", "");
  importListView_ = new QTreeWidget(page);
  importListView_->setObjectName(QStringLiteral("ImportListView"));
  importListView_->setRootIsDecorated(false);
  importListView_->setColumnCount(0);
  textFileMemo_ = new QPlainTextEdit(page);
  textFileMemo_->setObjectName(QStringLiteral("TextFileMemo"));
  textFileMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  textFileMemo_->setReadOnly(true);
  textFileMemo_->hide();
  grid->addWidget(quoteLabel_, 0, 0);
  grid->addWidget(quoteBox_, 0, 1);
  grid->addWidget(separatorLabel_, 1, 0);
  grid->addWidget(separatorBox_, 1, 1);
  grid->addWidget(charSetLabel_, 2, 0);
  grid->addWidget(charSetBox_, 2, 1);
  grid->addWidget(fieldnamesCheckbox_, 3, 0, 1, 2);
  grid->addWidget(previewLabel_, 4, 0, 1, 2);
  // The memo lies exactly over the list: one cell for both.
  grid->addWidget(importListView_, 5, 0, 1, 2);
  grid->addWidget(textFileMemo_, 5, 0, 1, 2);
  grid->setRowStretch(5, 1);
  pageControl_->addTab(page, U(kPageCaptions[wpTextFileFormat]));
  connect(fieldnamesCheckbox_, &QCheckBox::toggled, this, [this] {
    if (!creating_) RefreshPreview();
  });
  for (QComboBox* box : {quoteBox_, separatorBox_, charSetBox_})
    connect(box, &QComboBox::currentTextChanged, this, [this] {
      if (!creating_) RefreshPreview();
    });
}

void TVlnBatchMoveWizardForm::BuildColumnMappingPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ColumnMappingPage"));
  auto* grid = new QGridLayout(page);
  grid->addWidget(Label(page, "MappingLabel", "Spaltenzuordnung"), 0, 0, 1, 3);
  auto* explanation =
      Label(page, "MappingExplanation",
            "Auf der linken Seite sind die Spalten der VorlaneDB-Zieltabelle angeordnet. Wählen Sie dazu die "
            "passenden Spalten der Quelle auf der rechten Seite und verknüpfen Sie Quell- und Ziel-Spalte "
            "miteinander.Sie können auch eine der unten vorgegebenen automatischen Zuordnungen verwenden.");
  explanation->setWordWrap(true);
  grid->addWidget(explanation, 1, 0, 1, 3);
  mappingsListBox_ = new QListWidget(page);
  mappingsListBox_->setObjectName(QStringLiteral("MappingsListBox"));
  sourceColumnsListBox_ = new QListWidget(page);
  sourceColumnsListBox_->setObjectName(QStringLiteral("SourceColumnsListBox"));
  assignAllColumnsButton_ = Button(page, "AssignAllColumnsButton", "<<");
  assignColumnButton_ = Button(page, "AssignColumnButton", "<");
  unAssignColumnButton_ = Button(page, "UnAssignColumnButton", ">");
  unassignAllColumnsButton_ = Button(page, "UnassignAllColumnsButton", ">>");
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  for (QPushButton* b : {assignAllColumnsButton_, assignColumnButton_, unAssignColumnButton_, unassignAllColumnsButton_})
    middle->addWidget(b);
  middle->addStretch();
  grid->addWidget(mappingsListBox_, 2, 0);
  grid->addLayout(middle, 2, 1);
  grid->addWidget(sourceColumnsListBox_, 2, 2);
  nameAssignRadioButton_ = Radio(page, "NameAssignRadioButton", "Gleichnamige Spalten zuordnen");
  sortedAssignRadioButton_ = Radio(page, "SortedAssignRadioButton", "Spalten gleicher Position zuordnen");
  auto* group = new QButtonGroup(page);
  group->addButton(nameAssignRadioButton_);
  group->addButton(sortedAssignRadioButton_);
  nameAssignRadioButton_->setChecked(true);
  auto* autoAssignBtn = Button(page, "AutoAssignBtn", "Zuordnen");
  recalcAutoIncBox_ = new QCheckBox(U("Neue Auto-Nummern erzeugen"), page);
  recalcAutoIncBox_->setObjectName(QStringLiteral("RecalcAutoIncBox"));
  recalcAutoIncBox_->setChecked(true);
  grid->addWidget(nameAssignRadioButton_, 3, 0);
  grid->addWidget(sortedAssignRadioButton_, 4, 0);
  grid->addWidget(autoAssignBtn, 4, 1, 1, 2, Qt::AlignLeft);
  grid->addWidget(recalcAutoIncBox_, 5, 0, 1, 3);
  grid->setRowStretch(2, 1);
  pageControl_->addTab(page, U(kPageCaptions[wpColumnMapping]));
  connect(assignColumnButton_, &QPushButton::clicked, this, &TVlnBatchMoveWizardForm::AssignColumnButtonClick);
  connect(sourceColumnsListBox_, &QListWidget::itemDoubleClicked, this,
          &TVlnBatchMoveWizardForm::AssignColumnButtonClick);
  connect(assignAllColumnsButton_, &QPushButton::clicked, this,
          &TVlnBatchMoveWizardForm::AssignAllColumnsButtonClick);
  connect(unAssignColumnButton_, &QPushButton::clicked, this, &TVlnBatchMoveWizardForm::UnAssignColumnButtonClick);
  connect(unassignAllColumnsButton_, &QPushButton::clicked, this,
          &TVlnBatchMoveWizardForm::UnassignAllColumnsButtonClick);
  connect(autoAssignBtn, &QPushButton::clicked, this, &TVlnBatchMoveWizardForm::AutoAssignBtnClick);
  // The list boxes report the selected rows to assignment_, which the assign buttons then work on.
  // ShowAssignment() blocks these signals while it refills the lists.
  connect(mappingsListBox_, &QListWidget::currentRowChanged, this, [this](int row) { assignment_.SelectTarget(row); });
  connect(sourceColumnsListBox_, &QListWidget::currentRowChanged, this,
          [this](int row) { assignment_.SelectSource(row); });
}

void TVlnBatchMoveWizardForm::BuildBatchModePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("BatchModePage"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Label(page, "ModeLabel", "Wie soll mit den Datensätzen der Quelle verfahren werden?"));
  // The order must match kModes in Transfer(), which turns the number of the checked button into
  // the batch mode. Numbers 0 and 1 need no index; 2 to 4 find matching records through the one
  // chosen below.
  const struct {
    const char* name;
    const char* text;
  } modes[] = {
      {"AppendRadioButton", "Datensätze der Quelle anfügen"},
      {"CopyRadioButton", "Inhalt der Zieltabelle ersetzen"},
      {"UpdateRadioButton", "Datensätze bei Übereinstimmung ersetzen"},
      {"AppendUpdateRadioButton", "Datensatz ersetzen oder einfügen, falls nicht vorhanden"},
      {"DeleteRadioButton", "Übereinstimmende Dantensätze löschen"},
  };
  auto* group = new QButtonGroup(page);
  for (int i = 0; i < 5; ++i) {
    modeButtons_[i] = Radio(page, modes[i].name, modes[i].text);
    group->addButton(modeButtons_[i]);
    layout->addWidget(modeButtons_[i]);
    connect(modeButtons_[i], &QRadioButton::toggled, this, [this] {
      if (!creating_) UpdatePages();
    });
  }
  modeButtons_[0]->setChecked(true);
  auto* indexLabel = Label(page, "IndexLabel",
                           "Index für Ersetzen- und Löschen-Aktionen zur Identifikation übereinstimmender Datensätze.");
  indexLabel->setWordWrap(true);
  layout->addWidget(indexLabel);
  tableIndexComboBox_ = new QComboBox(page);
  tableIndexComboBox_->setObjectName(QStringLiteral("TableIndexComboBox"));
  layout->addWidget(tableIndexComboBox_);
  layout->addWidget(Label(page, "FilterLabel", "Mit einem Filter die Transferdatenmenge einschränken."));
  filterEdit_ = new QLineEdit(page);
  filterEdit_->setObjectName(QStringLiteral("FilterEdit"));
  layout->addWidget(filterEdit_);
  layout->addStretch();
  pageControl_->addTab(page, U(kPageCaptions[wpBatchMode]));
}

void TVlnBatchMoveWizardForm::BuildTransferPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TransferPage"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Label(page, "TransferLabel", "Der Übertragung der Daten wird jetzt durchgeführt"));
  batchMoveProgressBar_ = new QProgressBar(page);
  batchMoveProgressBar_->setObjectName(QStringLiteral("BatchMoveProgressBar"));
  batchMoveProgressBar_->setRange(0, 100);
  batchMoveProgressBar_->setValue(0);
  layout->addWidget(batchMoveProgressBar_);
  layout->addWidget(Label(page, "ResultLabel", "Ergebnis des Datentransfers"));
  resultMemo_ = new QPlainTextEdit(page);
  resultMemo_->setObjectName(QStringLiteral("ResultMemo"));
  resultMemo_->setReadOnly(true);
  layout->addWidget(resultMemo_, 1);
  pageControl_->addTab(page, U(kPageCaptions[wpTransfer]));
}

// --- State ------------------------------------------------------------------------------

bool TVlnBatchMoveWizardForm::IsImport() const { return importRadioButton_->isChecked(); }

TWizardFileType TVlnBatchMoveWizardForm::FileType() const {
  // currentIndex() is -1 when nothing is selected, which counts as the first entry, Text. The cast
  // relies on the entries standing in the order of TWizardFileType.
  return static_cast<TWizardFileType>(std::max(fileTypeComboBox_->currentIndex(), 0));
}

std::string TVlnBatchMoveWizardForm::FileName() const { return fileNameEdit_->text().toStdString(); }

TWizardPage TVlnBatchMoveWizardForm::CurrentPage() const {
  return static_cast<TWizardPage>(std::max(pageControl_->currentIndex(), 0));
}

// Reads back what UpdatePages() last set on the tabs. A change to the inputs shows up here after
// the next UpdatePages(), not before.
TWizardPages TVlnBatchMoveWizardForm::Pages() const {
  TWizardPages pages;
  for (int page = 0; page < kWizardPageCount; ++page) pages.visible[page] = pageControl_->isTabVisible(page);
  return pages;
}

void TVlnBatchMoveWizardForm::SetMode(bool linkValues) { batchMove_->LinksAsIds = linkValues; }

// Takes 0 for import alone and 1 for export alone; any other value allows both and preselects
// export. CheckActiveSheets() is called explicitly because setChecked() on a button that is
// already checked sends no signal.
void TVlnBatchMoveWizardForm::SetAllowedDirections(int value) {
  importRadioButton_->setEnabled(value != 1);
  exportRadioButton_->setEnabled(value != 0);
  if (value == 0)
    importRadioButton_->setChecked(true);
  else
    exportRadioButton_->setChecked(true);
  CheckActiveSheets();
}

// Takes the data set to import into or export from; null leaves the wizard as it was. A TVlnTable
// is reopened as tableCopy_, so counting, filtering and moving through records happen there. Any
// other data set is used through the caller's pointer, which must stay valid as long as the wizard
// works with it, and is restricted to export.
void TVlnBatchMoveWizardForm::SetTable(TDataSet* dataSet) {
  if (dataSet == nullptr) return;
  if (tableCopy_->Active()) tableCopy_->Close();
  auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(dataSet);
  tableComponent_ = table != nullptr;
  if (table != nullptr) {
    tableCopy_->SetDatabaseName(table->DatabaseName());
    tableCopy_->Assign(*table);
    tableCopy_->SetFilterText(table->Filter());
    // The copy is opened unfiltered but keeps the filter text, which the record counts, the
    // preview and a filtered export switch on when they need it.
    tableCopy_->SetFiltered(false);
    tableCopy_->Open();
    dataSet_ = tableCopy_.get();
    FillIndexList();
  } else {
    dataSet_ = dataSet;
    SetAllowedDirections(1);
  }
  // Two counts are taken: one with the filter off, one with it switched as the caller had it. With
  // 100 records and an active filter matching 30, the captions read 100 and 30. For a table, the
  // state comes from the caller's object, because the copy's filter was switched off above.
  const bool wasFiltered = dataSet_->Filtered();
  dataSet_->SetFiltered(false);
  exportAllBtn_->setText(U("Die gesamte Tabelle, %1 Datensätze").arg(dataSet_->RecordCount()));
  exportAllBtn_->setChecked(true);
  exportAllBtn_->setEnabled(true);
  const bool filtered = table != nullptr ? table->Filtered() : wasFiltered;
  dataSet_->SetFiltered(filtered);
  exportFilteredBtn_->setText(U("Den eingestellten Filter verwenden, %1 Datensätze").arg(dataSet_->RecordCount()));
  if (filtered) exportFilteredBtn_->setChecked(true);
  exportFilteredBtn_->setEnabled(!QString::fromStdString(dataSet_->Filter()).trimmed().isEmpty());
  // Puts another kind of data set back as the caller had it. The table copy is left unfiltered.
  dataSet_->SetFiltered(wasFiltered && table == nullptr);
  CheckActiveSheets();
}

// Entries stand in the order of IndexDefs(), because Transfer() uses the combo box index to look
// up the definition. An index on field Nr named PK reads "Nr (PK)"; an expression index shows its
// expression instead of fields. Without any index the selection is -1.
void TVlnBatchMoveWizardForm::FillIndexList() {
  tableIndexComboBox_->clear();
  tableCopy_->UpdateIndexDefs();
  TIndexDefs& defs = tableCopy_->IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TIndexDef& def = defs[i];
    const std::string what = (def.Options & ixExpression) ? def.Expression : def.Fields;
    tableIndexComboBox_->addItem(U(what + " (" + def.Name + ")"));
  }
  tableIndexComboBox_->setCurrentIndex(defs.Count() > 0 ? 0 : -1);
}

// --- First page -------------------------------------------------------------------------

std::string TVlnBatchMoveWizardForm::OwnFileName() {
  if (!tableComponent_) return std::string();
  try {
    // A table inside a single-file database lives in that file; an open
    // table names its file relative to its database's folder.
    TVlnDatabase* database = VlnFindDatabaseComponent(tableCopy_->DatabaseName());
    if (database != nullptr && database->DatabaseType() == dbtSingleFile) return database->Location();
    std::string name = tableCopy_->GetTableFileName();
    // A relative name is completed with the database's folder: "Kunden.dat" in "/daten" becomes
    // "/daten/Kunden.dat". Absolute names stay as they are.
    if (!name.empty() && name.front() != '/' && database != nullptr) name = database->Location() + "/" + name;
    return name;
  } catch (const std::exception&) {
    return std::string();
  }
}

// Compares files, not spellings, so a relative path or a link to the table's file is recognised
// too. The name is also tried with ".dat" added, so "Kunden" matches "Kunden.dat". A path that
// does not exist sets the error code and counts as different.
bool TVlnBatchMoveWizardForm::IsOwnFile(const std::string& name) {
  const std::string own = OwnFileName();
  if (own.empty() || name.empty()) return false;
  std::error_code error;
  for (const std::string& candidate : {name, name + ".dat"})
    if (std::filesystem::equivalent(candidate, own, error)) return true;
  return false;
}

// Asks once per name. A yes is kept in confirmedName_, so later checks of the same name pass
// silently; a no is not kept, so the next check asks again. A file that does not exist needs no
// answer.
bool TVlnBatchMoveWizardForm::ConfirmOverwrite(const std::string& name) {
  if (name == confirmedName_) return true;
  std::error_code error;
  if (!std::filesystem::exists(name, error)) return true;
  const int answer =
      QelMessageBox(this, U("Die Datei %1 existiert bereits. Überschreiben?").arg(U(name)), U("Überschreiben"),
                    mbYesNo, miQuestion);
  if (answer != idYes) return false;
  confirmedName_ = name;
  return true;
}

bool TVlnBatchMoveWizardForm::AdoConnected() const { return adoConnection_ && adoConnection_->Connected(); }
bool TVlnBatchMoveWizardForm::AdoOpen() const { return adoDataSet_ && adoDataSet_->Active(); }

// For an export this may open the overwrite question, so it belongs in steps the user has
// finished, not in handlers that run on every keystroke. UpdatePages() makes the same test without
// asking.
bool TVlnBatchMoveWizardForm::SourceReady() {
  if (adoRadioButton_->isChecked()) return AdoOpen();
  const std::string name = FileName();
  if (name.empty()) return false;
  std::error_code error;
  if (IsImport()) return std::filesystem::is_regular_file(name, error);
  return ConfirmOverwrite(name);
}

void TVlnBatchMoveWizardForm::CheckActiveSheets() {
  if (!IsImport()) {
    // An export goes to a file. If the ODBC source was chosen, this toggles the button and enters
    // this method a second time; there the button is already checked, so it goes no deeper.
    fileRadioButton_->setChecked(true);
    adoRadioButton_->setEnabled(false);
    exportAllBtn_->setEnabled(true);
    exportFilteredBtn_->setEnabled(dataSet_ != nullptr &&
                                   !QString::fromStdString(dataSet_->Filter()).trimmed().isEmpty());
  } else {
    adoRadioButton_->setEnabled(adoDataSet_ != nullptr);
    exportAllBtn_->setEnabled(false);
    exportFilteredBtn_->setEnabled(false);
  }
  if (!creating_ && SourceReady()) SourceChanged();
  UpdatePages();
}

void TVlnBatchMoveWizardForm::FileNameEditChange() {
  // Without the blocker, a new file type would run CheckActiveSheets(), and through SourceReady()
  // the overwrite question could come up in the middle of typing.
  const QSignalBlocker block(fileTypeComboBox_);
  fileTypeComboBox_->setCurrentIndex(static_cast<int>(WizardFileTypeOf(FileName())));
  if (!IsImport()) {
    // Typing is no answer to the overwrite question; only a name of a file
    // that does not exist yet counts as agreed.
    std::error_code error;
    // Remembering the name also covers the time after the export: the file then exists, but a
    // second run under the same name does not ask again.
    if (!FileName().empty() && !std::filesystem::exists(FileName(), error)) confirmedName_ = FileName();
  }
  UpdatePages();
}

void TVlnBatchMoveWizardForm::FileNameEditExit() {
  if (SourceReady()) SourceChanged();
  UpdatePages();
}

void TVlnBatchMoveWizardForm::BrowseButtonClick() {
  QFileDialog dialog(this, U("Datenimport"), fileNameEdit_->text());
  QStringList filters;
  for (const char* filter : kFileFilters) filters << U(filter);
  dialog.setNameFilters(filters);
  // value() gives an empty string for an index outside the list, so a box without a selection does
  // no harm here.
  dialog.selectNameFilter(filters.value(fileTypeComboBox_->currentIndex()));
  dialog.setDefaultSuffix(QFileInfo(fileNameEdit_->text()).suffix());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (IsImport()) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
  }
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().first();
  // The save dialog asked before overwriting.
  if (!IsImport()) confirmedName_ = chosen.toStdString();
  fileRadioButton_->setChecked(true);
  fileNameEdit_->setText(chosen);
  FileNameEditChange();
  if (SourceReady()) SourceChanged();
  UpdatePages();
}

void TVlnBatchMoveWizardForm::SourceChanged() { LoadColumns(); }

// --- ODBC source ------------------------------------------------------------------------

void TVlnBatchMoveWizardForm::ADORadioButtonClick() {
  if (adoRadioButton_->isChecked() && !AdoConnected()) SelectAdoSource();
  UpdatePages();
}

void TVlnBatchMoveWizardForm::SelectAdoBtnClick() {
  adoRadioButton_->setChecked(true);
  SelectAdoSource();
}

// Opens the dialog for a source and connects. A failure to list the sources is shown, and the
// dialog still opens with an empty list; a failure to connect is shown and leaves the wizard
// without a connection.
void TVlnBatchMoveWizardForm::SelectAdoSource() {
  if (!adoConnection_) return;
  std::vector<TVlnOdbcDataSource> sources;
  try {
    sources = TVlnOdbcConnection::DataSources();
  } catch (const std::exception& e) {
    QelShowError(this, QString::fromUtf8(e.what()));
  }
  TVlnOdbcSourceDlg dialog(this, sources, adoSource_, adoUser_);
  // Cancel keeps the connection there is: its password is not kept to
  // connect again with.
  if (QelExecDialog(dialog) == QDialog::Accepted) {
    // The query runs on the connection, so it is closed first. This happens after the dialog was
    // accepted, which keeps a working connection through a cancel.
    adoDataSet_->Close();
    adoConnection_->Close();
    // Source and user name are kept to be handed to the next dialog. The password stays in a local
    // string whose characters are overwritten after the attempt, a failed one included, since the
    // catch does not leave the method.
    adoSource_ = dialog.Source();
    adoUser_ = dialog.User();
    std::string password = dialog.Password();
    dialog.ClearPassword();
    try {
      adoConnection_->Open(adoSource_, adoUser_, password);
    } catch (const std::exception& e) {
      QelShowError(this, QString::fromUtf8(e.what()));
    }
    std::fill(password.begin(), password.end(), '\0');
    SourceChanged();
  }
  UpdatePages();
}

// The open query belongs to the previous statement, so it is closed, and LoadColumns() then finds
// no source columns. UpdatePages() may disable the continue button for want of an open query, yet
// that button is what opens the new one; enabling it has to come last.
void TVlnBatchMoveWizardForm::SQLEditChange() {
  if (adoDataSet_) adoDataSet_->Close();
  UpdatePages();
  LoadColumns();
  continueButton_->setEnabled(true);
}

void TVlnBatchMoveWizardForm::SQLEditBtnClick() {
  if (!adoConnection_) return;
  std::u16string statement = sqlEdit_->text().toStdU16String();
  TSqlEditSettings settings;
  // Both callbacks capture this and use adoConnection_, whose presence was checked above. They
  // translate between the UTF-8 names of the connection and the wide strings of the editor.
  settings.tables = [this](std::vector<std::u16string>& tables, bool systemTables) {
    for (const std::string& name : adoConnection_->Tables(systemTables)) tables.push_back(hvUtf8ToWide(name));
  };
  settings.fields = [this](const std::u16string& table, std::vector<std::u16string>& fields) {
    for (const std::string& name : adoConnection_->Columns(hvWideToUtf8(table))) fields.push_back(hvUtf8ToWide(name));
  };
  if (!VlnShowSqlEditor(this, statement, std::move(settings))) return;
  // A changed text triggers SQLEditChange(), which closes the query. OpenAdoQuery() therefore has
  // to follow, not precede it.
  sqlEdit_->setText(QString::fromStdU16String(statement));
  OpenAdoQuery();
}

// Shows a failed Open() instead of passing the exception on, so callers must ask AdoOpen() for the
// outcome. The column lists are reloaded either way; after a failure they hold no source columns.
void TVlnBatchMoveWizardForm::OpenAdoQuery() {
  if (!adoDataSet_) return;
  adoDataSet_->Close();
  adoDataSet_->SetSQL(sqlEdit_->text().toStdString());
  try {
    adoDataSet_->Open();
  } catch (const std::exception& e) {
    QelShowError(this, QString::fromUtf8(e.what()));
  }
  UpdatePages();
  LoadColumns();
}

// Derives tabs, buttons and ODBC controls from the current widget states. It asks the user nothing
// and changes no data, so handlers may call it after any change.
void TVlnBatchMoveWizardForm::UpdatePages() {
  TWizardSituation situation;
  situation.import = IsImport();
  situation.ado = adoRadioButton_->isChecked();
  situation.fileType = FileType();
  situation.sourceReady = !creating_ && [&] {
    if (situation.ado) return AdoOpen();
    if (FileName().empty()) return false;
    std::error_code error;
    if (situation.import) return std::filesystem::is_regular_file(FileName(), error);
    // The same condition as in ConfirmOverwrite(), but without the question: an existing file
    // counts as ready once it has been agreed to.
    return FileName() == confirmedName_ || !std::filesystem::exists(FileName(), error);
  }();
  const TWizardPages pages = VisibleWizardPages(situation);
  // Hiding the current tab makes Qt select another, and currentChanged then runs this method
  // again. The current page is therefore read after this loop.
  for (int page = 0; page < kWizardPageCount; ++page) pageControl_->setTabVisible(page, pages.visible[page]);
  const TWizardAdoControls ado =
      WizardAdoControls(adoDataSet_ != nullptr, situation.import, situation.ado, AdoConnected());
  adoRadioButton_->setEnabled(ado.choiceEnabled);
  selectAdoBtn_->setEnabled(ado.selectEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{sqlLabel_, sqlEdit_, sqlEditBtn_})
    w->setEnabled(ado.statementEnabled);
  for (QWidget* w : std::initializer_list<QWidget*>{selectAdoBtn_, sqlLabel_, sqlEdit_, sqlEditBtn_})
    w->setVisible(ado.shown);
  connectedLabel_->setVisible(ado.connectedShown);
  connectedLabel_->setEnabled(ado.connectedShown);
  const TWizardPage current = CurrentPage();
  backButton_->setEnabled(current != wpDataSource);
  // On the transfer page the enabled state of the continue button and the caption of the close
  // button are left alone. StartButtonClick() sets both after a run, and resetting them here would
  // undo that.
  if (current == wpTransfer) {
    continueButton_->setText(U("Transfer"));
  } else {
    continueButton_->setText(U("Weiter"));
    continueButton_->setEnabled(NextWizardPage(pages, current).has_value());
    closeButton_->setText(U("Abbrechen"));
  }
  tableIndexComboBox_->setEnabled(!modeButtons_[0]->isChecked() && !modeButtons_[1]->isChecked());
}

// setCurrentIndex() refreshes the page's content through currentChanged. The continue button is
// enabled for the transfer page here because UpdatePages() does not touch it there and an earlier
// run may have disabled it.
void TVlnBatchMoveWizardForm::ShowPage(TWizardPage page) {
  pageControl_->setCurrentIndex(page);
  if (page == wpTransfer) continueButton_->setEnabled(true);
  UpdatePages();
}

// Leaves the first page once the source can be read: an ODBC query is opened if necessary, a file
// is checked and, for an export, confirmed. A failed query or a refused overwrite keeps the user
// on the page.
void TVlnBatchMoveWizardForm::ContinueButtonClick() {
  const TWizardPage current = CurrentPage();
  if (current == wpTransfer) {
    StartButtonClick();
    return;
  }
  if (current == wpDataSource && adoRadioButton_->isChecked()) {
    if (!AdoOpen()) OpenAdoQuery();
    SourceChanged();
    if (!AdoOpen()) {
      UpdatePages();
      // UpdatePages() may have disabled the button because no query is open. It is enabled again
      // so that the user can correct the statement and try once more.
      continueButton_->setEnabled(true);
      return;
    }
  } else if (current == wpDataSource) {
    if (!SourceReady()) {
      UpdatePages();
      return;
    }
  }
  const std::optional<TWizardPage> next = NextWizardPage(Pages(), current);
  if (next) ShowPage(*next);
}

void TVlnBatchMoveWizardForm::BackButtonClick() {
  const std::optional<TWizardPage> previous = PreviousWizardPage(Pages(), CurrentPage());
  if (previous) ShowPage(*previous);
}

// The dialog object can be shown repeatedly; each time it starts on the first page, whatever page
// it was left on.
void TVlnBatchMoveWizardForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  pageControl_->setCurrentIndex(wpDataSource);
  UpdatePages();
}

// Closes the table copy as soon as the dialog goes away, not just on destruction. dataSet_ may
// still point to the closed copy; RefreshPreview() and LoadColumns() allow for that by testing
// Active().
void TVlnBatchMoveWizardForm::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  try {
    if (tableCopy_->Active()) tableCopy_->Close();
  } catch (...) {
  }
}

// --- Previews and columns ---------------------------------------------------------------

void TVlnBatchMoveWizardForm::ApplyTextSettings() {
  batchMove_->ColumnNames = fieldnamesCheckbox_->isChecked();
  if (!quoteBox_->currentText().isEmpty()) batchMove_->Quote = FirstChar(quoteBox_);
  if (!separatorBox_->currentText().isEmpty()) batchMove_->Separator = FirstChar(separatorBox_);
  batchMove_->CharSet = charSetBox_->currentText() == QStringLiteral("Oem") ? tcsOem : tcsAnsi;
}

void TVlnBatchMoveWizardForm::RefreshPreview() {
  if (dataSet_ == nullptr || !dataSet_->Active()) return;
  ApplyTextSettings();
  try {
    if (IsImport())
      ShowImportPreview();
    else
      ShowExportPreview();
  } catch (const std::exception& e) {
    QelShowError(this, QString::fromUtf8(e.what()));
  }
}

namespace {

// The text, dBase or XML file as an external table, opened; XML gives no
// table to read.
std::unique_ptr<OpenedFileTable> OpenImportFile(TWizardFileType type, const std::string& name, char quote,
                                                char separator, bool firstLineNames, bool oem) {
  // Allocated on the heap so that the file system keeps its address, which the table is given at
  // construction. Null is returned for XML and native tables, so callers have to test the result.
  auto opened = std::make_unique<OpenedFileTable>();
  if (type == TWizardFileType::Text) {
    auto text = std::make_unique<TPlainTextTable>(&opened->fs);
    if (quote != '\0') text->Quote = quote;
    if (separator != '\0') text->Separator = separator;
    text->FirstLineNames = firstLineNames ? 1 : 0;
    text->CharSet = oem ? 1 : 0;
    opened->table = std::move(text);
  } else if (type == TWizardFileType::DBase) {
    auto dbase = std::make_unique<TDBaseTable>(&opened->fs);
    dbase->CharSet = oem ? 1 : 0;
    opened->table = std::move(dbase);
  } else {
    return nullptr;
  }
  opened->table->SetFileName(name);
  // If opening throws, the unique pointer destroys the object, whose destructor closes the table,
  // and the caller receives the exception.
  opened->table->Open();
  return opened;
}

}  // namespace

void TVlnBatchMoveWizardForm::ShowImportPreview() {
  const TWizardFileType type = FileType();
  const bool text = type == TWizardFileType::Text;
  for (QWidget* w : std::initializer_list<QWidget*>{quoteBox_, quoteLabel_, separatorBox_, separatorLabel_,
                                                    fieldnamesCheckbox_})
    w->setEnabled(text);
  if (!text) {
    // The toggle would call RefreshPreview() and so enter this method again. The box is checked
    // because a non-text format leaves it no choice, and ColumnMappingPageShow() reads it to
    // decide whether matching by name is possible.
    const QSignalBlocker block(fieldnamesCheckbox_);
    fieldnamesCheckbox_->setChecked(true);
  }
  charSetBox_->setEnabled(type != TWizardFileType::Native && type != TWizardFileType::Xml);
  charSetLabel_->setEnabled(charSetBox_->isEnabled());
  pageControl_->setTabText(wpTextFileFormat, U("Vorschau"));
  previewLabel_->setText(U("Vorschau auf 10 Datensätze der zum Import ausgewählten Datei"));
  textFileMemo_->hide();
  importListView_->show();
  importListView_->clear();
  importListView_->setColumnCount(0);
  std::unique_ptr<OpenedFileTable> source =
      OpenImportFile(type, FileName(), FirstChar(quoteBox_), FirstChar(separatorBox_),
                     fieldnamesCheckbox_->isChecked(), batchMove_->CharSet == tcsOem);
  // XML and native files end here with the list already cleared, so no rows of a previously chosen
  // file remain in view.
  if (!source) return;
  TExternalTable& table = *source->table;
  QStringList headers;
  for (int i = 0; i < table.ColumnCount(); ++i) headers << QelAnsiToQString(table.ColumnName(i));
  importListView_->setColumnCount(static_cast<int>(headers.size()));
  importListView_->setHeaderLabels(headers);
  const QFontMetrics metrics(importListView_->header()->font());
  for (int i = 0; i < headers.size(); ++i)
    importListView_->setColumnWidth(i, metrics.horizontalAdvance(headers[i]) + 15);
  // A negative result from First() or Next() ends the preview: after First() just the headers are
  // shown, after Next() the rows read so far.
  if (table.First() < 0) return;
  for (int row = 0; row < static_cast<int>(kExportPreviewRows) && !table.Eof(); ++row) {
    auto* item = new QTreeWidgetItem(importListView_);
    for (int i = 0; i < table.ColumnCount(); ++i) item->setText(i, QString::fromStdU16String(table.GetValue(i)));
    if (table.Next() < 0) break;
  }
}

// Formats the first records as the lines of the export file. It walks dataSet_ itself, switches
// its filter to match the chosen export button and leaves it on the first record.
void TVlnBatchMoveWizardForm::ShowExportPreview() {
  pageControl_->setTabText(wpTextFileFormat, U("Vorschau"));
  previewLabel_->setText(U("Vorschau auf 10 Datensätze der Datei, die erzeugt wird."));
  textFileMemo_->show();
  importListView_->hide();
  textFileMemo_->clear();
  const char quote = FirstChar(quoteBox_);
  const char separator = FirstChar(separatorBox_);
  std::vector<std::string> names;
  // Names and values go through ANSI and are converted back for the memo, so characters that the
  // code page cannot hold show up changed in the preview as well.
  for (int i = 0; i < dataSet_->FieldCount(); ++i) names.push_back(hvUtf8ToAnsi(dataSet_->Fields()[i]->FieldName()));
  std::vector<std::vector<std::string>> rows;
  bool more = false;
  dataSet_->SetFiltered(exportFilteredBtn_->isChecked() && exportFilteredBtn_->isEnabled());
  for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
    // Tested before a row is added, so more becomes true when at least one record follows the last
    // one shown. With exactly kExportPreviewRows records the loop ends at Eof() and more stays
    // false.
    if (rows.size() == kExportPreviewRows) {
      more = true;
      break;
    }
    std::vector<std::string> row;
    for (int i = 0; i < dataSet_->FieldCount(); ++i) row.push_back(hvUtf8ToAnsi(dataSet_->Fields()[i]->AsString()));
    rows.push_back(row);
  }
  dataSet_->First();
  QStringList lines;
  for (const std::string& line :
       ExportPreviewLines(names, rows, quote, separator, fieldnamesCheckbox_->isChecked(), more))
    lines << QelAnsiToQString(line);
  textFileMemo_->setPlainText(lines.join(QLatin1Char('\n')));
}

// Rebuilds the target and source columns and hands them to assignment_. Targets are the fields of
// dataSet_; sources come from the open query or from the file's header. An export has no source
// columns to assign, so it loads an empty list and refreshes the preview.
void TVlnBatchMoveWizardForm::LoadColumns() {
  if (dataSet_ == nullptr) return;
  ApplyTextSettings();
  std::vector<TWizardTarget> targets;
  if (dataSet_->Active()) {
    for (int i = 0; i < dataSet_->FieldCount(); ++i) {
      TField* field = dataSet_->Fields()[i];
      bool autoInc = field->DataType() == ftAutoInc;
      // A table's auto-increment column can be known by its role alone, whatever type the field
      // reports, so both are asked.
      if (tableComponent_ && tableCopy_->RoleOf(*field) == TVlnFieldRole::AutoInc) autoInc = true;
      targets.push_back({field->FieldName(), autoInc, -1});
    }
  }
  std::vector<std::string> sources;
  if (!IsImport()) {
    assignment_.Load(targets, sources);
    ShowAssignment();
    if (dataSet_->Active()) {
      try {
        ShowExportPreview();
      } catch (const std::exception& e) {
        QelShowError(this, QString::fromUtf8(e.what()));
      }
    }
    return;
  }
  if (adoRadioButton_->isChecked()) {
    if (AdoOpen())
      for (int i = 0; i < adoDataSet_->FieldCount(); ++i) sources.push_back(adoDataSet_->Fields()[i]->FieldName());
    assignment_.Load(targets, sources);
    ShowAssignment();
    return;
  }
  const TWizardFileType type = FileType();
  try {
    // A native table lists no sources: its columns are taken by position,
    // as the engine's native import reads them.
    if (type == TWizardFileType::Xml) {
      QelShowError(this, U("Import-Format nicht unterstützt"));
    } else if (type != TWizardFileType::Native) {
      std::unique_ptr<OpenedFileTable> source =
          OpenImportFile(type, FileName(), FirstChar(quoteBox_), FirstChar(separatorBox_),
                         fieldnamesCheckbox_->isChecked(), batchMove_->CharSet == tcsOem);
      for (int i = 0; source && i < source->table->ColumnCount(); ++i) {
        std::string name = source->table->ColumnName(i);
        // dBase column names can arrive padded with zero bytes: "NAME\0\0" is cut to "NAME".
        // Without a zero byte find() gives npos, and substr() keeps the whole name.
        if (type == TWizardFileType::DBase) name = name.substr(0, name.find('\0'));
        const QString column = QelAnsiToQString(name);
        if (type == TWizardFileType::Text && column.trimmed().isEmpty()) continue;
        sources.push_back(column.toStdString());
      }
    }
  } catch (const std::exception& e) {
    QelShowError(this, QString::fromUtf8(e.what()));
  }
  // Reached after an error too, so the lists show the targets with whatever sources were read
  // until then, not those of the previous file.
  assignment_.Load(targets, sources);
  ShowAssignment();
}

void TVlnBatchMoveWizardForm::ShowAssignment() {
  // Clearing and filling a list sends currentRowChanged, which would overwrite the selection in
  // assignment_ before it is read back below. The blockers keep assignment_ the one place that
  // decides the selected rows.
  const QSignalBlocker blockTargets(mappingsListBox_);
  const QSignalBlocker blockSources(sourceColumnsListBox_);
  mappingsListBox_->clear();
  for (size_t row = 0; row < assignment_.Targets().size(); ++row) mappingsListBox_->addItem(U(assignment_.TargetLine(row)));
  sourceColumnsListBox_->clear();
  for (const std::string& name : assignment_.FreeSources()) sourceColumnsListBox_->addItem(U(name));
  mappingsListBox_->setCurrentRow(assignment_.SelectedTarget());
  sourceColumnsListBox_->setCurrentRow(assignment_.SelectedSource());
  assignColumnButton_->setEnabled(assignment_.CanAssign());
  assignAllColumnsButton_->setEnabled(assignment_.CanAssign());
}

void TVlnBatchMoveWizardForm::ColumnMappingPageShow() {
  // Without a header line there are no names to match. Disabling the radio button would not
  // uncheck it, so the choice is moved to matching by position; otherwise AutoAssignBtnClick()
  // would still go by name.
  const bool names = fieldnamesCheckbox_->isChecked();
  nameAssignRadioButton_->setEnabled(names);
  if (!names) sortedAssignRadioButton_->setChecked(true);
  LoadColumns();
}

// This and the handlers below follow one pattern: change assignment_, then redraw both lists from
// it. The lists are not edited directly.
void TVlnBatchMoveWizardForm::AssignColumnButtonClick() {
  assignment_.Assign();
  ShowAssignment();
}

void TVlnBatchMoveWizardForm::AssignAllColumnsButtonClick() {
  assignment_.AssignAll();
  ShowAssignment();
}

void TVlnBatchMoveWizardForm::UnAssignColumnButtonClick() {
  assignment_.Unassign();
  ShowAssignment();
}

void TVlnBatchMoveWizardForm::UnassignAllColumnsButtonClick() {
  assignment_.UnassignAll();
  ShowAssignment();
}

void TVlnBatchMoveWizardForm::AutoAssignBtnClick() {
  assignment_.AutoAssign(nameAssignRadioButton_->isChecked());
  ShowAssignment();
}

std::vector<std::string> TVlnBatchMoveWizardForm::BuildMappings() const {
  // Every file source, the native table too, is read by the engine's
  // import, which takes its columns by position.  So is the ODBC query: by
  // name, two result columns of one name (a join's "nr" and "nr") would
  // both read the first.
  return FormatMappings(BuildWizardMappings(assignment_, true, IsImport() && recalcAutoIncBox_->isChecked()));
}

// --- Transfer ---------------------------------------------------------------------------

void TVlnBatchMoveWizardForm::StartButtonClick() {
  resultMemo_->clear();
  batchMoveProgressBar_->setValue(0);
  try {
    Transfer();
    resultMemo_->appendPlainText(U("Der Import/Export wurde erfolgreich abgeschlossen."));
    resultMemo_->appendPlainText(U("%1 Datensätze wurden übertragen.").arg(batchMove_->MovedCount));
    closeButton_->setText(U("Schließen"));
  } catch (const std::exception& e) {
    resultMemo_->appendPlainText(U("Beim Import/Export ist ein Fehler aufgetreten:"));
    resultMemo_->appendPlainText(QString::fromUtf8(e.what()));
  }
  continueButton_->setEnabled(false);
}

// Checks the request, copies the settings into batchMove_ and executes it. Problems are reported
// by exceptions, whose text StartButtonClick() shows. The checks stand first, so a refused
// transfer has changed neither the settings nor the table.
void TVlnBatchMoveWizardForm::Transfer() {
  if (dataSet_ == nullptr) throw Exception(std::string("Keine Tabelle für den Import/Export."));
  const bool import = IsImport();
  const bool ado = import && adoRadioButton_->isChecked();
  const std::string file = ado ? std::string() : FileName();
  if (ado) {
    if (!AdoOpen()) throw Exception(std::string("Keine Verbindung zur ODBC-Datenquelle"));
    // The query's rows are not filtered on the way: a filter would be
    // passed over and every row imported.
    if (!filterEdit_->text().trimmed().isEmpty())
      throw Exception(std::string(
          "Ein Filter kann auf eine ODBC-Datenquelle nicht angewandt werden; schränken Sie die Datensätze in der "
          "SQL-Anweisung ein."));
  } else if (IsOwnFile(file)) {
    // Importing from or exporting to the table's own file would read or overwrite the data being
    // worked on. For a single-file database this covers the whole database file.
    throw Exception(std::string("Die Datei ") + file +
                    " ist die Datei der Tabelle selbst; sie kann nicht Quelle oder Ziel des Transfers sein.");
  }
  // Mappings apply to an import. An export passes an empty list, which also clears what an earlier
  // import left in batchMove_.
  batchMove_->SetMappings(import ? BuildMappings() : std::vector<std::string>{});
  batchMove_->Direction = import ? bmdImport : bmdExport;
  batchMove_->SetDataSet(ado ? adoDataSet_.get() : nullptr);
  batchMove_->FileName = file;
  switch (FileType()) {
    case TWizardFileType::Text: batchMove_->FileType = tffSDF; break;
    case TWizardFileType::DBase: batchMove_->FileType = tffDBase; break;
    case TWizardFileType::Xml: batchMove_->FileType = tffMyBase; break;
    case TWizardFileType::Native: batchMove_->FileType = tffVln; break;
  }
  ApplyTextSettings();
  // Same order as the radio buttons in BuildBatchModePage(). With the third button checked, mode
  // is 2 and gives tbmUpdate. An export is run as tbmAppend whatever is checked.
  static const TVlnBatchMode kModes[] = {tbmAppend, tbmCopy, tbmUpdate, tbmAppendUpdate, tbmDelete};
  int mode = 0;
  for (int i = 0; i < 5; ++i)
    if (modeButtons_[i]->isChecked()) mode = i;
  batchMove_->Mode = import ? kModes[mode] : tbmAppend;
  if (tableComponent_) {
    // Cleared first so that an index chosen for an earlier run does not stay active. The update
    // and delete modes, numbers 2 to 4, then set the selected one; the range check covers an empty
    // combo box, whose index is -1.
    tableCopy_->SetIndexName(std::string());
    if (import && mode >= 2) {
      tableCopy_->UpdateIndexDefs();
      const int index = tableIndexComboBox_->currentIndex();
      if (index >= 0 && index < tableCopy_->IndexDefs().Count())
        tableCopy_->SetIndexName(tableCopy_->IndexDefs()[index].Name);
    }
  }
  std::u16string filter = filterEdit_->text().toStdU16String();
  const bool filtered = !import && exportFilteredBtn_->isChecked() && exportFilteredBtn_->isEnabled();
  // A filtered export of a table uses the table's own filter, which replaces the text typed on the
  // mode page. In the other cases the typed text is passed on.
  if (filtered && tableComponent_) filter = hvUtf8ToWide(dataSet_->Filter());
  batchMove_->SetFilter(filter);
  batchMove_->OnProgress = [this](TObject*, uint8_t percent, bool&) {
    batchMoveProgressBar_->setValue(percent);
  };
  batchMove_->SetVlnDataSet(dataSet_);
  // For an import this is false, so the copy made further down for a replace takes in the whole
  // table and not a filtered part of it.
  dataSet_->SetFiltered(filtered);
  batchMove_->RecalcAutoInc = import && recalcAutoIncBox_->isChecked();
  // Append, update, delete and export are finished with this one call. What follows is for
  // replacing the contents of a table, which needs a way back.
  if (!import || batchMove_->Mode != tbmCopy || !tableComponent_) {
    batchMove_->Execute();
    return;
  }
  // Replace: the table is emptied, then appended to.  The records it had
  // are kept aside first, so a failed import puts them back.
  // The copy lives in a folder of its own, with the index the engine
  // writes beside it, and the folder goes on every way out, a save that
  // fails half-way too; only when the records cannot be put back does it
  // stay, the one place they are left.
  static int kept = 0;
  // Process id and counter keep apart two wizards, or two runs of one. Process 4711 uses
  // "vln_wizard_4711_1" first, then "vln_wizard_4711_2". No slash is inserted, so the temp path
  // has to end with one.
  const std::string folder =
      hvGetTempPath() + "vln_wizard_" + std::to_string(getpid()) + "_" + std::to_string(++kept);
  // Removes the folder when Transfer() is left, by return or by exception, unless needed was set.
  // It holds a reference, so folder must be declared before it and outlive it. The error code form
  // of remove_all() reports a failure without throwing, which matters while another exception is
  // being passed on.
  struct KeptCopy {
    const std::string& folder;
    bool needed = false;
    ~KeptCopy() {
      if (needed) return;
      std::error_code error;
      std::filesystem::remove_all(folder, error);
    }
  } keptCopy{folder};
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  const std::string keep = folder + "/Bestand.dat";
  TVlnBatchMove saver;
  saver.SetVlnDataSet(tableCopy_.get());
  saver.Direction = bmdExport;
  saver.FileType = tffVln;
  saver.FileName = keep;
  // An exception here leaves before EmptyTable() is called, so the table still has its records and
  // the unfinished copy is removed.
  saver.Execute();
  // The table is emptied by hand below, so the import just has to append. The changed mode does
  // not last: the next Transfer() sets it again from the buttons.
  batchMove_->Mode = tbmAppend;
  try {
    // Emptying can fail half-way too, as a disk fails.
    tableCopy_->EmptyTable();
    batchMove_->Execute();
  } catch (const std::exception& failure) {
    TVlnBatchMove restore;
    restore.SetVlnDataSet(tableCopy_.get());
    restore.Direction = bmdImport;
    restore.FileType = tffVln;
    restore.FileName = keep;
    // The saved records go back with the numbers they had. New auto-increment values would break
    // links that refer to the old ones.
    restore.RecalcAutoInc = false;
    try {
      // An emptying that failed may have taken the records anyway.
      tableCopy_->Refresh();
      // Records that the failed import already added must go before the old ones return. If 40 new
      // records came in before the error and 100 were saved, the 40 are removed and the 100
      // imported.
      if (tableCopy_->RecordCount() > 0) tableCopy_->EmptyTable();
      restore.Execute();
    } catch (const std::exception&) {
      // A disk that failed once may go on failing: the table may be left
      // empty or part-filled, and the records are only in the copy.
      keptCopy.needed = true;
      throw Exception(std::string(failure.what()) +
                      "\nDie bisherigen Datensätze konnten nicht zurückgeschrieben werden; sie sind in der Datei " +
                      keep + " gesichert.");
    }
    // The old records are back, and the original error is passed on so that the user still learns
    // why the import failed.
    throw;
  }
}
