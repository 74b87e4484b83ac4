/*
 * Hosts a report canvas in a window and connects it to actions, menus, tool bars, a property
 * inspector, a field palette and the dialogs that edit a report. The canvas and the Report model
 * are bound to one shared frReport_. Commands act on the canvas's selection and then refresh the
 * inspector, which borrows pointers to the canvas's adapters and so has to be cleared before those
 * go away. The canvas also holds the modified flag, which running, saving and closing consult. A
 * foreign report is opened read-only, and changes to it are refused when saving.
 */
#include "app/reports/designer/QelReportForm.h"

#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/reports/designer/QelReportDialogs.h"
#include "app/reports/designer/ReportDesignerSettings.h"
#include "app/reports/model/ReportAdapterRules.h"
#include "app/reports/run/hvReportRunner.h"
#include "app/shell/model/QelFormConfiguration.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelWindowAction.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvObject.h"
#include "language/scripting/VlnEasyModule.h"

const char* const kReportSaveBeforeRun =
    "Der Bericht wurde geändert und muss vor dem Ausführen gespeichert werden. Fortfahren?";
// CloseQuery fills in the %s by plain text replacement rather than printf formatting, so the
// placeholder must stay spelled exactly like this.
const char* const kReportSaveChanges = "Änderungen an %s speichern?";
const char* const kReportForeignReadOnly =
    "Der Bericht wurde mit einer anderen Berichtskomponente gespeichert und kann hier nicht bearbeitet werden. Die "
    "Datei bleibt unverändert.";
// SaveReportAs throws this text as UTF-8 bytes, and the handlers in CloseQuery and RunReport
// decode what() as UTF-8 to match.
const char* const kReportForeignNotSaved =
    "Der Bericht wurde mit einer anderen Berichtskomponente gespeichert. Änderungen daran können nicht gespeichert "
    "werden; die Datei bleibt unverändert.";

// The widgets are created with this window as parent, so Qt deletes them with it. The two menu
// pointers start null because their menus are made from mainMenu_ further down, once the actions
// they list exist.
TQelReportForm::TQelReportForm(QWidget* parent)
    : TQelStandardForm(parent),
      designer_(new ThvReportDesigner(this)),
      mainMenu_(new QMenuBar(this)),
      editMenu_(nullptr),
      reportMenu_(nullptr),
      popupMenu_(new QMenu(this)),
      toolBar_(new QToolBar(this)),
      objectToolBar_(new QToolBar(this)) {
  setObjectName(QStringLiteral("QelReportForm"));
  // Report and the canvas are given the same frReport_, so a load through Report and an edit on
  // the canvas concern one object. LoadReport relies on this when it hands frReport_ to the canvas
  // again.
  Report.AttachReport(&frReport_);
  designer_->TableNames = [this] { return TableNames(); };
  designer_->SetReport(&frReport_);

  objectToolBar_->setObjectName(QStringLiteral("ObjectToolBar"));
  objectToolBar_->setFloatable(false);
  objectToolBar_->setMovable(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(objectToolBar_);
  // The stretch of 1 gives the canvas all the height the object tool bar leaves over.
  layout->addWidget(designer_, 1);

  // The menu bar and the tool bar are filled below but stay hidden and outside the layout, so the
  // window itself shows just the object tool bar and the canvas.
  mainMenu_->setObjectName(QStringLiteral("MainMenu"));
  mainMenu_->hide();
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->hide();
  popupMenu_->setObjectName(QStringLiteral("PopupMenu"));

  ActEditUndo = Make("ActEditUndo", "Rückgängig", "Änderung zurücknehmen", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] {
    designer_->Undo();
  });
  // Cut, copy, paste and delete go through methods of this window instead of straight to the
  // canvas, because the same shortcuts must serve a text field being edited in the inspector.
  ActEditCut = Make("ActEditCut", "Ausschneiden", "Element Ausschneiden", QKeySequence(Qt::CTRL | Qt::Key_X),
                    [this] { EditCut(); });
  ActEditCopy = Make("ActEditCopy", "Kopieren", "Element kopieren", QKeySequence(Qt::CTRL | Qt::Key_C),
                     [this] { EditCopy(); });
  ActEditPaste = Make("ActEditPaste", "Einfügen", "aus der Zwischenablage einfügen", QKeySequence(Qt::CTRL | Qt::Key_V),
                      [this] { EditPaste(); });
  ActEditDelete = Make("ActEditDelete", "Löschen", "Element löschen", QKeySequence(Qt::Key_Delete),
                       [this] { EditDelete(); });
  ActEditSelectAll = Make("ActEditSelectAll", "Alles auswählen", "Alles auswählen", QKeySequence(Qt::CTRL | Qt::Key_A),
                          [this] { designer_->SelectAll(); });
  ActEditDeselectAll = Make("ActEditDeselectAll", "Deselektieren", "", QKeySequence(Qt::Key_Escape), [this] { Deselect(); });
  ActEditAddPage = Make("ActEditAddPage", "Neue Seite", "Seite hinzufügen", QKeySequence(), [this] { designer_->AddPage(); });
  ActEditDeletePage = Make("ActEditDeletePage", "Seite löschen", "Die ausgewählte Seite löschen", QKeySequence(),
                           [this] { designer_->DeletePage(); });
  ActPageProperties = Make("ActPageProperties", "Seiten-Eigenschaften...", "Seiten-Eigenschaften ändern", QKeySequence(),
                           [this] { PageOptions(); });
  ActReportOptions = Make("ActReportOptions", "&Bericht-Eigenschaften...", "Bericht-Eigenschaften", QKeySequence(),
                          [this] { ReportOptions(); });
  // Builds the handler for one alignment. The inner lambda holds copies of this and how, so it
  // stays valid after the constructor's local align is gone. With no view selected it does
  // nothing; otherwise the inspector is refreshed because the positions it shows have changed.
  auto align = [this](TReportAlignment how) {
    return [this, how] {
      if (designer_->ViewAdapters().empty()) return;
      designer_->AlignSelection(how);
      inspector_.Refresh();
    };
  };
  ActAlignLeft = Make("ActAlignLeft", "An der &linken Seite", "Ausgewählte Elemente an der linken Seite ausrichten",
                      QKeySequence(), align(raLeft));
  ActAlignTop = Make("ActAlignTop", "An der &Oberkante", "Ausgewählte Elemente an der oberen Kante ausrichten",
                     QKeySequence(), align(raTop));
  ActAlignRight = Make("ActAlignRight", "An der &rechten Seite", "Ausgewählte Elemente an der rechten Seite ausrichten",
                       QKeySequence(), align(raRight));
  ActAlignBottom = Make("ActAlignBottom", "An der &Unterkante", "Ausgewählte Elemente an der unteren Kante ausrichten",
                        QKeySequence(), align(raBottom));
  ActAlignHorizontal = Make("ActAlignHorizontal", "Horizontal ausrichten", "Ausgewählte Elemente horizontal ausrichten",
                            QKeySequence(), align(raHorizontalCentres));
  ActAlignHorizontalCenter = Make("ActAlignHorizontalCenter", "Horizontal zentrieren",
                                  "Ausgewählte Elemente horizontal zentrieren", QKeySequence(), align(raHorizontalInBand));
  ActAlignVertical = Make("ActAlignVertical", "Vertikal ausrichten", "Ausgewählte Elemente vertikal ausrichten",
                          QKeySequence(), align(raVerticalCentres));
  ActAlignVerticalCenter = Make("ActAlignVerticalCenter", "Vertikal zentrieren", "Ausgewählte Elemente vertikal zentrieren",
                                QKeySequence(), align(raVerticalInBand));
  // Same pattern as align, for making the selected views equally wide or high.
  auto size = [this](TReportSizing how) {
    return [this, how] {
      if (designer_->ViewAdapters().empty()) return;
      designer_->SizeSelection(how);
      inspector_.Refresh();
    };
  };
  ActSizeWidthMax = Make("ActSizeWidthMax", "&Breitestes Feld", "Breitestes Feld", QKeySequence(), size(rsWidthMax));
  ActSizeWidthMin = Make("ActSizeWidthMin", "&Schmalstes Feld", "Schmalstes Feld", QKeySequence(), size(rsWidthMin));
  ActSizeHeigthMax = Make("ActSizeHeigthMax", "&Höchstes Feld", "Höchstes Feld", QKeySequence(), size(rsHeightMax));
  ActSizeHeigthMin = Make("ActSizeHeigthMin", "&Niedrigstes Feld", "Niedrigstes Feld", QKeySequence(), size(rsHeightMin));
  // Binds an arrow key to a move or a resize: the Ctrl shortcuts pass false and move, the Shift
  // shortcuts pass true and resize. Shift+Left, for example, ends in ResizeSelection(-step, 0),
  // which narrows the views.
  auto key = [this](int k, bool resize) { return [this, k, resize] { MoveOrResizeSelection(k, resize); }; };
  ActMoveLeft = Make("ActMoveLeft", "", "", QKeySequence(Qt::CTRL | Qt::Key_Left), key(Qt::Key_Left, false));
  ActMoveRight = Make("ActMoveRight", "", "", QKeySequence(Qt::CTRL | Qt::Key_Right), key(Qt::Key_Right, false));
  ActMoveUp = Make("ActMoveUp", "", "", QKeySequence(Qt::CTRL | Qt::Key_Up), key(Qt::Key_Up, false));
  ActMoveDown = Make("ActMoveDown", "", "", QKeySequence(Qt::CTRL | Qt::Key_Down), key(Qt::Key_Down, false));
  ActNarrowElement = Make("ActNarrowElement", "", "", QKeySequence(Qt::SHIFT | Qt::Key_Left), key(Qt::Key_Left, true));
  ActBroadenElement = Make("ActBroadenElement", "", "", QKeySequence(Qt::SHIFT | Qt::Key_Right), key(Qt::Key_Right, true));
  ActBringLowElement = Make("ActBringLowElement", "", "", QKeySequence(Qt::SHIFT | Qt::Key_Up), key(Qt::Key_Up, true));
  ActHeightenElement = Make("ActHeightenElement", "", "", QKeySequence(Qt::SHIFT | Qt::Key_Down), key(Qt::Key_Down, true));
  // The two numbers are the preview and debug flags that RunReport passes on to RunHook: preview
  // is 1, 0, printing is 0, 0, and debugging is a preview with the second flag set, 1, 1.
  ActPreview = Make("ActPreview", "&Vorschau", "Bericht in die Vorschau ausgeben", QKeySequence(Qt::Key_F9),
                    [this] { RunReport(1, 0); });
  ActPrint = Make("ActPrint", "&Drucken...", "", QKeySequence(Qt::SHIFT | Qt::Key_F9), [this] { RunReport(0, 0); });
  ActDebug = Make("ActDebug", "D&ebuggen", "", QKeySequence(), [this] { RunReport(1, 1); });
  // Whether to show or close is decided by palette_ being null, not by the action's tick, since Qt
  // has already flipped the tick of a checkable action when its handler runs. ShowFieldPalette
  // sets the tick to the real state afterwards.
  ActToolsDBFieldsPalette = Make("ActToolsDBFieldsPalette", "Liste der &Datenfelder anzeigen",
                                 "Pallette mit Datenfeldern ein/ausblenden", QKeySequence(),
                                 [this] { ShowFieldPalette(palette_.isNull()); });
  ActToolsDBFieldsPalette->setCheckable(true);
  ActEditorOptions = Make("ActEditorOptions", "Editor-Einstellungen...", "", QKeySequence(), [this] { EditorOptions(); });
  ActStandardPalette = Make("ActStandardPalette", "Standard Komponenten", "", QKeySequence(), [] {});

  editMenu_ = mainMenu_->addMenu(QStringLiteral("&Bearbeiten"));
  editMenu_->setObjectName(QStringLiteral("MenuEdit"));
  editMenu_->menuAction()->setProperty("GroupIndex", 2);
  // The menus, the popup and the tool bar share the same QAction objects, so disabling an action
  // in SetReadOnly takes effect in each place it appears.
  for (QAction* a : {ActEditUndo, ActEditCut, ActEditCopy, ActEditPaste, ActEditDelete, ActEditSelectAll})
    editMenu_->addAction(a);
  editMenu_->addSeparator();
  for (QAction* a : {ActEditAddPage, ActEditDeletePage, ActPageProperties}) editMenu_->addAction(a);
  reportMenu_ = mainMenu_->addMenu(QStringLiteral("&Bericht"));
  reportMenu_->setObjectName(QStringLiteral("MenuReport"));
  reportMenu_->menuAction()->setProperty("GroupIndex", 5);
  for (QAction* a : {ActPreview, ActPrint, ActDebug}) reportMenu_->addAction(a);
  reportMenu_->addSeparator();
  QMenu* alignMenu = reportMenu_->addMenu(QStringLiteral("&Ausrichten"));
  alignMenu->setObjectName(QStringLiteral("MenuAlign"));
  for (QAction* a : {ActAlignLeft, ActAlignTop, ActAlignRight, ActAlignBottom, ActAlignHorizontal,
                     ActAlignHorizontalCenter, ActAlignVertical, ActAlignVerticalCenter})
    alignMenu->addAction(a);
  QMenu* sizeMenu = reportMenu_->addMenu(QStringLiteral("&Größe"));
  sizeMenu->setObjectName(QStringLiteral("MenuSize"));
  for (QAction* a : {ActSizeWidthMax, ActSizeWidthMin, ActSizeHeigthMax, ActSizeHeigthMin}) sizeMenu->addAction(a);
  reportMenu_->addSeparator();
  for (QAction* a : {ActReportOptions, ActToolsDBFieldsPalette, ActEditorOptions}) reportMenu_->addAction(a);

  for (QAction* a : {ActEditCut, ActEditCopy, ActEditPaste, ActEditDelete}) popupMenu_->addAction(a);

  for (QAction* a : {ActEditCut, ActEditCopy, ActEditPaste}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {ActAlignLeft, ActAlignTop, ActAlignRight, ActAlignBottom, ActAlignHorizontal,
                     ActAlignHorizontalCenter, ActAlignVertical, ActAlignVerticalCenter})
    toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {ActSizeWidthMax, ActSizeWidthMin, ActSizeHeigthMax, ActSizeHeigthMin}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  toolBar_->addAction(ActPreview);

  BuildObjectToolBar();
  // Under this policy Qt emits a signal instead of opening a menu itself. The point it sends is in
  // the canvas's own coordinates, while popup expects screen coordinates, hence the mapping.
  designer_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(designer_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popupMenu_->popup(designer_->mapToGlobal(at)); });
  // The canvas reports back through these hooks. The selection hooks fill or clear the inspector;
  // the Edit hooks open this window's dialogs for the view passed in and return true when an edit
  // was carried out.
  designer_->OnSelectionChanged = [this] { ShowSelectionInInspector(); };
  designer_->OnSelectionCleared = [this] { ClearInspectorSelection(); };
  designer_->OnModified = [this] { UpdateCaption(); };
  designer_->EditDataField = [this](TfrViewAsInspectable& a) { return EditDataField(a); };
  designer_->EditGroupCondition = [this](TfrViewAsInspectable& a) { return EditGroupCondition(a); };
  designer_->EditFillColor = [this](TfrViewAsInspectable& a) { return EditColour(a, true); };
  designer_->EditFrameColor = [this](TfrViewAsInspectable& a) { return EditColour(a, false); };
  designer_->EditDisplayFormat = [this](TfrViewAsInspectable& a) { return EditDisplayFormat(a); };
  designer_->EditPicture = [this](TfrViewAsInspectable& a) { return EditPicture(a); };
  // When a band is selected, an open palette turns to the table behind that band. The band's
  // Condition is looked up as a data set name; if no data set matches, SelectTable gets an empty
  // name.
  designer_->OnBandSelected = [this](const TfrBandView& band) {
    if (!palette_.isNull() && PaletteTableOfDataSet) palette_->SelectTable(PaletteTableOfDataSet(band.Condition));
  };
  // This and the next two functions are the palette's default sources, working on the report's own
  // tables. They are tested for being set before each call, so they can be replaced or emptied.
  PaletteTableNames = [this] {
    std::vector<std::string> names;
    for (const auto& t : Report.Tables) names.push_back(t->GetTableBaseName());
    return names;
  };
  // Lists the fields of one table by name. An unknown table gives an empty list, just like one
  // whose definitions cannot be read, so the palette has no error to handle.
  PaletteFieldNames = [this](const std::string& table) {
    std::vector<std::string> names;
    VlnDataSet::TVlnTable* t = Report.FindTable(table);
    if (t == nullptr) return names;
    try {
      // The definitions are brought up to date first, because the loop below reads FieldDefs as it
      // stands.
      t->UpdateFieldDefs();
    } catch (const std::exception&) {
      return names;  // a table that cannot be read offers no fields
    }
    for (int i = 0; i < t->FieldDefs().Count(); ++i) names.push_back(t->FieldDefs()[i].Name);
    return names;
  };
  // Goes from a data set name to a table by position: entry i of ReportDataSetNames belongs to
  // entry i of Tables. A match at index 2 therefore returns the base name of Tables[2]. The loop
  // stops at the shorter list, so differing lengths cannot index past either end. Letter case is
  // ignored, and no match gives an empty string.
  PaletteTableOfDataSet = [this](const std::string& dataSet) {
    for (size_t i = 0; i < Report.ReportDataSetNames.size() && i < Report.Tables.size(); ++i)
      if (QelSameNameIgnoringCase(Report.ReportDataSetNames[i], dataSet)) return Report.Tables[i]->GetTableBaseName();
    return std::string();
  };
  // Starts the data field dialog from the first selected view; EditDataField then writes the
  // result to the whole selection.
  designer_->OnEditDataField = [this] {
    const auto views = designer_->ViewAdapters();
    if (!views.empty()) EditDataField(*views.front());
  };
}

// The inspector link, a member, lets go of the grid before the designer (a
// child widget) frees the adapters.
TQelReportForm::~TQelReportForm() = default;

// The captions and hints are narrow literals with umlauts in UTF-8, so they are decoded with
// fromUtf8 here once for all actions.
QAction* TQelReportForm::Make(const char* name, const char* caption, const char* hint, const QKeySequence& shortcut,
                              std::function<void()> run) {
  return QelMakeWindowAction(*this, name, QString::fromUtf8(caption), QString::fromUtf8(hint), shortcut, std::move(run));
}

void TQelReportForm::BuildObjectToolBar() {
  // The report objects this system places; the pack's own picture (tag 1)
  // and the blob picture (tag 12) are not offered.
  const struct {
    // The tag is the object kind that the button passes to SetInsertTool, so it has to be a value
    // the canvas knows.
    int tag;
    const char* name;
    const char* caption;
    const char* hint;
  } tools[] = {{itMemo, "ToolMemo", "Feld", "Feld einfügen"},
               {itBand, "ToolBand", "Band", "Band einfügen"},
               {itSubReport, "ToolSubReport", "Subreport", "Subreport einfügen"},
               {itLine, "ToolLine", "Linie", "Linie einfügen"},
               {itRichText, "ToolRichText", "RTF", "Formatiertes Memo einfügen"}};
  for (const auto& t : tools) {
    auto* action = new QAction(QString::fromUtf8(t.caption), objectToolBar_);
    action->setObjectName(QString::fromLatin1(t.name));
    action->setData(t.tag);
    action->setToolTip(QString::fromUtf8(t.hint));
    action->setStatusTip(QString::fromUtf8(t.hint));
    // Copied out because the handler runs long after this method has returned, when the local
    // tools array that t refers to no longer exists.
    const int tag = t.tag;
    connect(action, &QAction::triggered, this, [this, tag] { designer_->SetInsertTool(tag); });
    objectToolBar_->addAction(action);
  }
}

std::vector<std::string> TQelReportForm::TableNames() const {
  // A band's data set is "FR_" and the name its report data set goes by
  // (the table component's), so the list offers those names: a table's
  // base name would make a reference no data set answers.
  std::vector<std::string> names;
  for (const std::string& name : Report.ReportDataSetNames) names.push_back(DataSetBaseName(name));
  return names;
}

// ---- opening, saving, closing

void TQelReportForm::SetTables(const std::vector<TDataSet*>& list) { Report.SetTables(list); }

void TQelReportForm::SetPrimaryTable(const std::string& name) { Report.SetPrimaryTable(name); }

// The order matters. The inspector lets go of the adapters first, then the adapters are dropped
// before the load replaces the report they describe, and only then is the canvas bound to the new
// content. If the load throws, the inspector and the adapters are already empty, and the modified
// flag and read-only state keep their earlier values.
void TQelReportForm::LoadReport(const std::string& fileName) {
  inspector_.Clear();
  designer_->Adapters.clear();
  Report.LoadFromFile(fileName);
  designer_->SetReport(&frReport_);
  designer_->SetModified(false);
  // Of a foreign report only its bytes are held: the page shown is not the
  // report, and what is placed on it could never be saved into the file.
  SetReadOnly(frReport_.IsForeign());
  // Must follow SetReadOnly, since it reads readOnly_ to decide whether the inspector may show
  // anything.
  ShowSelectionInInspector();
  if (readOnly_)
    QelMessageBox(this, QString::fromUtf8(kReportForeignReadOnly), QStringLiteral("Information"), mbOK, miInformation);
}

// Builds the scripting module that the formula assistant uses. The old module goes first, so a
// null session leaves none behind. The new one is stored only after it is fully bound; if opening
// the table or binding throws, module_ stays empty rather than half prepared.
void TQelReportForm::PrepareScripting(TVlnEasyScripting* scripting) {
  module_.reset();
  // Without a session the assistant checks on the primary table alone.
  if (scripting == nullptr) return;
  auto module = std::make_unique<TVlnEasyModule>();
  module->Scripting = scripting;
  module->PrimaryTableName = Report.PrimaryTableName;
  // A primary table that is already open is left alone, and a report without one is bound all the
  // same.
  if (VlnDataSet::TVlnTable* primary = Report.GetPrimaryTable(); primary != nullptr && !primary->Active())
    primary->Open();
  BindReportModule(Report, *module);
  module_ = std::move(module);
}

// For a foreign report there are three outcomes: with changes it throws, unchanged under its own
// name it returns without writing, and unchanged under another name it goes on to SaveToFile.
// Callers must expect exceptions.
void TQelReportForm::SaveReportAs(const std::string& fileName) {
  if (frReport_.IsForeign()) {
    // Writing would keep the held bytes and drop every change: say so
    // rather than seem to have saved.
    if (designer_->Modified()) throw Exception(std::string(kReportForeignNotSaved));
    // Unchanged, its own file already holds it.
    if (fileName == Report.FileName) return;
  }
  Report.SaveToFile(fileName);
  // Cleared only after the write has returned. If SaveToFile throws, the report stays marked as
  // modified, so closing still asks about the changes.
  designer_->SetModified(false);
}

// Switches everything that edits the report on or off in one place. Copying, selecting, running,
// the field palette and the editor options are not in the list and stay available; a new action
// that changes the report has to be added to it.
void TQelReportForm::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  designer_->setEnabled(!readOnly);
  objectToolBar_->setEnabled(!readOnly);
  // Drops an insert tool chosen earlier, so that no object is still waiting to be placed when the
  // state changes.
  designer_->SetInsertTool(itNone);
  for (QAction* a : {ActEditUndo,        ActEditCut,
                     ActEditPaste,       ActEditDelete,
                     ActEditAddPage,     ActEditDeletePage,
                     ActPageProperties,  ActReportOptions,
                     ActAlignLeft,       ActAlignTop,
                     ActAlignRight,      ActAlignBottom,
                     ActAlignHorizontal, ActAlignHorizontalCenter,
                     ActAlignVertical,   ActAlignVerticalCenter,
                     ActSizeWidthMax,    ActSizeWidthMin,
                     ActSizeHeigthMax,   ActSizeHeigthMin,
                     ActMoveLeft,        ActMoveRight,
                     ActMoveUp,          ActMoveDown,
                     ActNarrowElement,   ActBroadenElement,
                     ActBringLowElement, ActHeightenElement})
    a->setEnabled(!readOnly);
}

// Saves under the report's current file name. Exceptions from SaveReportAs pass through, which is
// why CloseQuery and RunReport both call this inside a try block.
void TQelReportForm::Save() { SaveReportAs(Report.FileName); }

void TQelReportForm::SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) {
  // The base class writes its part first, so the EditorFlag set afterwards has the last word.
  TQelStandardForm::SaveConfiguration(configuration, openFlag);
  // The frame reopens the window as a designer.
  configuration.EditorFlag = 1;
}

// Compares addresses, not names, so another component that reads the same table does not count.
// Null is answered at once: a report may have no primary table, and the comparison below would
// then find null equal to null and return true.
bool TQelReportForm::UsesTable(const VlnDataSet::TVlnTable* table) {
  if (table == nullptr) return false;
  if (Report.GetPrimaryTable() == table) return true;
  for (const auto& t : Report.Tables)
    if (t.get() == table) return true;
  return false;
}

// Returns true if the window may close. An unmodified report closes without a question. Yes closes
// only if saving succeeds, No discards the changes, and Cancel or dismissing the question falls to
// the default branch and keeps the window open.
bool TQelReportForm::CloseQuery() {
  if (!designer_->Modified()) return true;
  const QString text = QString::fromUtf8(kReportSaveChanges).replace(QStringLiteral("%s"), QelAnsiToQString(ElementName));
  switch (QelMessageBox(this, text, QStringLiteral("Bestätigen"), mbYesNoCancel, miQuestion)) {
    case idYes:
      try {
        Save();
      } catch (const std::exception& e) {
        // A report that could not be saved keeps its window open.
        QelShowError(this, QString::fromUtf8(e.what()));
        return false;
      }
      return true;
    case idNo:
      // With the flag cleared, a further close query does not ask about the same changes again.
      designer_->SetModified(false);
      return true;
    default:
      return false;
  }
}

void TQelReportForm::UpdateCaption() {}

// ---- the inspector

void TQelReportForm::SetInspector(TQelPropertyGrid* inspector) {
  // Gives the grid its two callbacks, one telling which properties have an editor and one opening
  // it. The selection is shown right after, as a grid attached after a selection was made would
  // otherwise stay empty until the next change.
  inspector_.SetGrid(
      inspector, [this](const std::string& p) { return InspectorCallEditor(p); },
      [this](const std::string& p) { return InspectorHasEditor(p); });
  ShowSelectionInInspector();
}

void TQelReportForm::ShowSelectionInInspector() {
  // The grid gets borrowed pointers; the canvas keeps ownership. For a read-only report the list
  // stays empty, so Show is called with nothing to edit.
  std::vector<QObject*> objects;
  // The inspector would change the page and objects read-only.
  if (!readOnly_)
    for (const auto& a : designer_->Adapters) objects.push_back(a.get());
  inspector_.Show(objects);
}

void TQelReportForm::ClearInspectorSelection() { inspector_.Clear(); }

// Opens the dialog that belongs to a property, using the first selected view. The result is false
// even after an accepted edit, as the dialog methods called here refresh the inspector themselves.
bool TQelReportForm::InspectorCallEditor(const std::string& property) {
  const auto views = designer_->ViewAdapters();
  if (views.empty()) return false;
  // Only the first view decides whether the band properties apply. If a memo comes first and a
  // band second, GroupCondition and DataSet open nothing.
  const bool band = dynamic_cast<TfrBandViewAsInspectable*>(views.front()) != nullptr;
  if (property == "DataField" && designer_->EditDataField) designer_->EditDataField(*views.front());
  else if (band && property == "GroupCondition" && designer_->EditGroupCondition) designer_->EditGroupCondition(*views.front());
  else if (band && property == "DataSet") EditDataSet(*views.front());
  return false;
}

// Must name the same properties that InspectorCallEditor handles, or the grid offers an editor
// that never opens. DataField is answered true without looking at the selection; with nothing
// selected, InspectorCallEditor simply returns.
bool TQelReportForm::InspectorHasEditor(const std::string& property) {
  if (property == "DataField") return true;
  const auto views = designer_->ViewAdapters();
  const bool band = !views.empty() && dynamic_cast<TfrBandViewAsInspectable*>(views.front()) != nullptr;
  return band && (property == "DataSet" || property == "GroupCondition");
}

// ---- commands

void TQelReportForm::MoveOrResizeSelection(int key, bool resize) {
  // With the page in the inspector (nothing selected) nothing moves.
  if (designer_->ViewAdapters().empty()) return;
  // The canvas sets the step, and y grows downwards. With a step of 4, the Up key gives dx 0 and
  // dy -4: a move shifts the views up by 4, a resize makes them 4 lower.
  const int step = designer_->KeyStep();
  int dx = 0, dy = 0;
  switch (key) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    default: return;
  }
  if (resize) designer_->ResizeSelection(dx, dy);
  else designer_->MoveSelection(dx, dy);
  inspector_.Refresh();
}

// With nothing selected the canvas is not called at all, so pressing Escape again has no effect.
void TQelReportForm::Deselect() {
  if (designer_->Selection().empty()) return;
  designer_->Select({});
}

void TQelReportForm::EditCut() {
  // While a text field of the inspector has the focus, the shortcut belongs to its text and the
  // report objects stay untouched. Copy, paste and delete make the same check.
  if (QLineEdit* edit = inspector_.FocusedEdit()) {
    edit->cut();
    return;
  }
  // Cutting removes the selected objects, so the inspector has to release their adapters first.
  inspector_.Clear();
  designer_->CutSelection();
}

void TQelReportForm::EditCopy() {
  if (QLineEdit* edit = inspector_.FocusedEdit()) {
    edit->copy();
    return;
  }
  // Copying removes nothing, so the inspector can keep its selection here.
  designer_->CopySelection();
}

void TQelReportForm::EditPaste() {
  if (QLineEdit* edit = inspector_.FocusedEdit()) {
    edit->paste();
    return;
  }
  designer_->Paste();
}

void TQelReportForm::EditDelete() {
  if (QLineEdit* edit = inspector_.FocusedEdit()) {
    edit->del();  // the selected text, else the character after the cursor
    return;
  }
  // As in EditCut, the inspector lets go before the objects disappear.
  inspector_.Clear();
  designer_->DeleteSelection();
}

// A modified report is saved first, and only with the user's consent. Declining or a failed save
// ends the command without running; an unmodified report runs without a question.
void TQelReportForm::RunReport(int preview, int debug) {
  if (designer_->Modified()) {
    if (QelMessageBox(this, QString::fromUtf8(kReportSaveBeforeRun), QStringLiteral("Bestätigen"), mbYesNo,
                      miQuestion) != idYes)
      return;
    try {
      Save();
    } catch (const std::exception& e) {
      QelShowError(this, QString::fromUtf8(e.what()));
      return;
    }
  }
  // The run commands never run an unsaved report.
  if (designer_->Modified()) return;
  // The hook does the actual run. If none is set, the command ends here, even when the report has
  // just been saved for it.
  if (RunHook) RunHook(*this, preview, debug);
}

// ---- dialogs

namespace {

// Cuts blanks, tabs and line ends from both sides. For two blanks, "ab" and one more blank, first
// is 2 and the last kept position is 3, so 3 - 2 + 1 = 2 characters remain. All-blank text returns
// early, since substr would throw on a start of npos.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// The dialog starts with the first view's field, but the accepted text goes to every selected
// view, so differing fields become the same.
bool TQelReportForm::EditDataField(TfrViewAsInspectable& first) {
  TQelReportExpressionDialog dialog(this, Trimmed(first.GetDataField()));
  dialog.OnAssistant = [this](std::string& expression) { return RunFormulaAssistant(expression); };
  if (QelExecDialog(dialog) != QDialog::Accepted) return false;
  const std::string text = dialog.Expression();
  // Taken after the dialog is accepted and before the first change: undo then returns to the old
  // values, and a cancelled dialog leaves no step. The other dialog methods for views keep this
  // order.
  designer_->AddUndoStep();
  for (TfrViewAsInspectable* a : designer_->ViewAdapters()) a->SetDataField(text);
  inspector_.Refresh();
  return true;
}

bool TQelReportForm::EditGroupCondition(TfrViewAsInspectable& first) {
  auto* band = dynamic_cast<TfrBandViewAsInspectable*>(&first);
  if (band == nullptr) return false;
  // Condition serves two purposes: here it is the group expression, while EditDataSet reads the
  // same member as a data set reference for band types that show one.
  TQelReportExpressionDialog dialog(this, Trimmed(band->Band()->Condition));
  dialog.OnAssistant = [this](std::string& expression) { return RunFormulaAssistant(expression); };
  if (QelExecDialog(dialog) != QDialog::Accepted) return false;
  const QString condition = QelAnsiToQString(dialog.Expression());
  designer_->AddUndoStep();
  // Other kinds of view in a mixed selection have no group condition and are skipped.
  for (TfrViewAsInspectable* a : designer_->ViewAdapters())
    if (auto* b = dynamic_cast<TfrBandViewAsInspectable*>(a)) b->SetGroupConditionQ(condition);
  inspector_.Refresh();
  return true;
}

// Lets the user build an expression with the assistant on top of the calling dialog. The text is
// changed only if the assistant is accepted, and an accepted but blank expression returns false.
bool TQelReportForm::RunFormulaAssistant(std::string& expression) {
  // The report's own tables, the primary one first in the assistant's list.
  std::vector<TComponent*> tables;
  for (const auto& t : Report.Tables) tables.push_back(t.get());
  TQelExpressionDialog assistant(this);
  // The assistant gets the address of the local list, which is declared before the dialog and so
  // outlives it.
  assistant.Tables = &tables;
  assistant.ConditionMode = false;
  // Null if PrepareScripting was not called or was given no session.
  assistant.Module = module_.get();
  assistant.ContextObject = 0;
  assistant.SetTable(Report.GetPrimaryTable());
  if (QelExecDialog(assistant) != QDialog::Accepted) return false;
  expression = QelQStringToAnsi(assistant.GetExpression().trimmed());
  return !expression.empty();
}

// One method for both colours: fill selects the fill colour, otherwise the frame colour is read
// and written. The dialog opens with the first view's colour and the choice goes to all selected
// views.
bool TQelReportForm::EditColour(TfrViewAsInspectable& first, bool fill) {
  TQelReportColorDialog dialog(this, fill ? first.FillColor() : first.FrameColor());
  if (QelExecDialog(dialog) != QDialog::Accepted) return false;
  designer_->AddUndoStep();
  for (TfrViewAsInspectable* a : designer_->ViewAdapters()) {
    if (fill) a->SetFillColor(dialog.Colour());
    else a->SetFrameColor(dialog.Colour());
  }
  inspector_.Refresh();
  return true;
}

void TQelReportForm::ReportOptions() {
  // Pairs of index name and its field list, offered as sort orders. Without a primary table the
  // list is empty and the dialog still opens.
  std::vector<std::pair<std::string, std::string>> indexes;
  if (VlnDataSet::TVlnTable* primary = Report.GetPrimaryTable()) {
    TIndexDefs& defs = primary->IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) indexes.emplace_back(defs[i].Name, defs[i].Fields);
  }
  TQelReportOptionsDialog dialog(this, Report.Selection, Report.SortOrder, indexes);
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  Report.Selection = dialog.Selection();
  // With no row selected the order stays as it was.
  std::string order;
  if (dialog.SortOrder(order)) Report.SortOrder = order;
  // Selection and sort order belong to Report rather than to a view, so they are marked as a
  // change here, without an undo step.
  designer_->SetModified(true);
}

// An empty name keeps the canvas's current settings and also stops EditorOptions from writing any.
// Otherwise the stored options apply at once.
void TQelReportForm::SetSettingsFile(const std::string& fileName) {
  settingsFile_ = fileName;
  if (settingsFile_.empty()) return;
  UseEditorOptions(LoadReportDesignerOptions(settingsFile_));
}

void TQelReportForm::UseEditorOptions(const ReportDesignerOptions& o) {
  designer_->GridSize = o.GridSize;
  designer_->ShowGrid = o.ShowGrid;
  designer_->GridAlign = o.GridAlign;
  designer_->Units = o.Units;
  // The selection is rebuilt under the new settings before the inspector is filled, so the
  // inspector receives the adapters as they are afterwards.
  designer_->RebuildSelection();
  ShowSelectionInInspector();
  designer_->RedrawPage();
}

void TQelReportForm::EditorOptions() {
  // The dialog starts from the canvas's live values, not from the settings file, so it also works
  // when no file is set.
  ReportDesignerOptions o;
  o.GridSize = designer_->GridSize;
  o.ShowGrid = designer_->ShowGrid;
  o.GridAlign = designer_->GridAlign;
  o.Units = designer_->Units;
  TQelReportDesignerOptionsDialog dialog(this, o);
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  o = dialog.Options();
  // The canvas's settings are kept for the next designer; failing to write
  // them loses nothing of the report.
  if (!settingsFile_.empty()) SaveReportDesignerOptions(settingsFile_, o);
  UseEditorOptions(o);
}

bool TQelReportForm::EditDisplayFormat(TfrViewAsInspectable& first) {
  auto* memo = dynamic_cast<TfrMemoViewAsInspectable*>(&first);
  if (memo == nullptr) return false;
  TQelReportFormatDialog dialog(this, memo->Memo()->FormatKind, memo->Memo()->FormatText);
  if (QelExecDialog(dialog) != QDialog::Accepted) return false;
  designer_->AddUndoStep();
  for (TfrViewAsInspectable* a : designer_->ViewAdapters())
    if (auto* m = dynamic_cast<TfrMemoViewAsInspectable*>(a)) {
      // The kind is narrowed to one byte, so the dialog must keep its values within 0 to 255.
      m->Memo()->FormatKind = static_cast<uint8_t>(dialog.FormatKind());
      m->Memo()->FormatText = dialog.FormatText();
    }
  // The two format members are written directly into the memo, so the canvas has to be told about
  // the change explicitly.
  designer_->SetModified(true);
  inspector_.Refresh();
  return true;
}

// Reads the whole file and judges it by its content, not by its extension. The view is written
// only at the very end, so on failure it keeps its old picture and error holds the reason in the
// ANSI code page.
bool TQelReportForm::LoadPictureFile(const std::string& fileName, TfrPictureView& view, std::string& error) {
  QFile file(QelAnsiToQString(fileName));
  if (!file.open(QIODevice::ReadOnly)) {
    error = QelQStringToAnsi(file.errorString());
    return false;
  }
  const QByteArray bytes = file.readAll();
  // The length is passed along because some of these byte sequences contain zeros, which would end
  // a C string early. The size is checked first, so a file shorter than the pattern never matches.
  const auto starts = [&](const char* magic, int n) { return bytes.size() >= n && bytes.left(n) == QByteArray(magic, n); };
  uint8_t type = 0;
  if (starts("\xD7\xCD\xC6\x9A", 4) || starts("\x01\x00\x09\x00", 4) || starts("\x02\x00\x09\x00", 4)) {
    type = 3;  // a metafile: kept as it is, shown as a placeholder
  } else {
    // The decoding is only a test that Qt can read the format. The decoded image is thrown away
    // and the file's original bytes are stored.
    if (QImage::fromData(bytes).isNull()) {
      error = hvUtf8ToAnsi("Das Bildformat wird nicht unterstützt.");
      return false;
    }
    // Readable data that begins with these two bytes gets type 1; other readable data keeps 0.
    if (starts("\xFF\xD8", 2)) type = 1;
  }
  view.Picture.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  view.BlobType = type;
  return true;
}

// Unlike the colour and format dialogs, this changes only the view passed in, not the whole
// selection.
bool TQelReportForm::EditPicture(TfrViewAsInspectable& first) {
  auto* picture = dynamic_cast<TfrPictureViewAsInspectable*>(&first);
  if (picture == nullptr) return false;
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("PictureFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("All (*.gif *.bmp *.wmf *.jpg *.jpeg)"));
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // The undo step has to come before the load, because LoadPictureFile writes straight into the
  // view.
  designer_->AddUndoStep();
  std::string error;
  const bool loaded = LoadPictureFile(QelQStringToAnsi(dialog.selectedFiles().front()), *picture->PictureView(), error);
  if (loaded) designer_->SetModified(true);
  designer_->RedrawPage();
  if (!loaded) {
    QelMessageBox(this, QStringLiteral("Fehler beim Laden des Bildes.\r\n") + QelAnsiToQString(error),
                  QStringLiteral("Fehler"), mbOK, miError);
    return false;
  }
  inspector_.Refresh();
  return true;
}

// Applies only to bands whose type shows a data set, and changes just the band passed in.
// Accepting the dialog without a chosen data set counts as a cancel.
bool TQelReportForm::EditDataSet(TfrViewAsInspectable& first) {
  auto* band = dynamic_cast<TfrBandViewAsInspectable*>(&first);
  if (band == nullptr || !BandShowsDataSet(band->Band()->BandType)) return false;
  TQelReportBandDialog dialog(this, TableNames(), DataSetBaseName(band->Band()->Condition));
  std::string name;
  if (QelExecDialog(dialog) != QDialog::Accepted || !dialog.DataSet(name)) return false;
  designer_->AddUndoStep();
  band->SetDataSetQ(QelAnsiToQString(name));
  inspector_.Refresh();
  return true;
}

void TQelReportForm::PageOptions() {
  TfrPage* page = designer_->CurrentPage();
  if (page == nullptr) return;
  TQelReportPageDialog dialog(this, *page);
  if (QelExecDialog(dialog) == QDialog::Accepted) {
    // The dialog leaves the page alone until Apply, so the undo step taken here still records the
    // old settings.
    designer_->AddUndoStep();
    dialog.Apply(*page);
    designer_->SetModified(true);
    designer_->RedrawPage();
  }
  inspector_.Refresh();
}

// ---- the field palette

void TQelReportForm::ShowFieldPalette(bool show) {
  // Returns if the wish already matches the state: show with a palette present, or hide with none.
  // A second palette is therefore never created.
  if (show == !palette_.isNull()) return;
  if (show) {
    palette_ = new ReportFieldPalette(this);
    // Closing the palette's window ends it, as the menu item does.
    palette_->setAttribute(Qt::WA_DeleteOnClose);
    // Covers the case where the user closes the palette window: it deletes itself, palette_
    // becomes null, and this removes the menu tick without ShowFieldPalette being called.
    connect(palette_, &QObject::destroyed, this, [this] { ActToolsDBFieldsPalette->setChecked(false); });
    // Fields are asked for table by table when the palette needs them, so a PaletteFieldNames
    // replaced later is used without opening a new palette.
    palette_->FieldNames = [this](const std::string& table) {
      return PaletteFieldNames ? PaletteFieldNames(table) : std::vector<std::string>{};
    };
    FillFieldPalette();
    palette_->show();
  } else {
    delete palette_.data();
  }
  ActToolsDBFieldsPalette->setChecked(!palette_.isNull());
}

// Does nothing without a palette, so it can be called whenever the tables change. Without a source
// for table names the palette is filled with an empty list; the primary table's name is passed
// along either way.
void TQelReportForm::FillFieldPalette() {
  if (palette_.isNull()) return;
  palette_->Fill(PaletteTableNames ? PaletteTableNames() : std::vector<std::string>{}, Report.PrimaryTableName);
  palette_->setWindowTitle(QStringLiteral("Datenfelder"));
}
