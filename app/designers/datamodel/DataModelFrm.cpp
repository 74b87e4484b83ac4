/*
 * Turns a borrowed list of table components into small frames on a scrolling canvas and sends each
 * menu command to the table of the selected frame. A rebuild matches frames to tables by pointer,
 * arranges them and sees to it that one is selected; SelectFrame and UpdateActions then keep title
 * bars and actions in step. Commands reach the table through selected_, a QPointer, because a
 * callback may rebuild the window and delete frames while the command is still running. Frames
 * hold plain table pointers between rebuilds, so a table taken out of the list needs a rebuild
 * before the window is used again.
 */
#include "app/designers/datamodel/DataModelFrm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <exception>

#include "app/designers/datamodel/QelTableLinkDialog.h"
#include "app/designers/datamodel/TableElementsFrm.h"
#include "app/designers/model/tools/DataModelLayout.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"

namespace {

// A function-local static, built on first use, so it is ready even for a caller running during
// static initialisation. It starts empty and is shared by all windows of the process.
TDataModelIndexManager& IndexManager() {
  static TDataModelIndexManager manager;
  return manager;
}

// Ignores case byte by byte: "Kunden" matches "KUNDEN". The sizes are compared first because this
// form of std::equal gets no end for b and would read past a shorter one. The unsigned char
// parameters keep bytes above 127 from reaching toupper as negative values, which would be
// undefined.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

// The progress window of a repair: a bar and nothing to stop it with (a
// restructure stopped half-way is no repair).
class RepairProgress : public QDialog {
 public:
  explicit RepairProgress(QWidget* parent) : QDialog(parent), bar_(new QProgressBar(this)) {
    setObjectName(QStringLiteral("RepairProgress"));
    setWindowTitle(QStringLiteral("Fortschritt"));
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    // A percent scale; Repair clamps what the table reports to the same range.
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    setFixedSize(300, 60);
  }
  QProgressBar* Bar() const { return bar_; }

 private:
  QProgressBar* bar_;
};

}  // namespace

TDataModelIndexManager SetDataModelIndexManager(TDataModelIndexManager manager) {
  return std::exchange(IndexManager(), std::move(manager));
}

TDataModelFrm::TDataModelFrm(QWidget* parent)
    : TQelStandardForm(parent),
      menuBar_(new QMenuBar(this)),
      popup_(new QMenu(this)),
      toolBar_(new QToolBar(this)),
      statusBar_(new QStatusBar(this)),
      scrollBox_(new QScrollArea(this)),
      canvas_(new QWidget) {
  setObjectName(QStringLiteral("DataModelFrm"));
  setWindowTitle(QStringLiteral("Datenmodell"));
  // The actions are made before the menus because the same QAction objects go into the table menu,
  // the popup and the tool bar. Enabling or disabling one in UpdateActions therefore changes it
  // everywhere at once.
  viewAction_ = MakeAction(QStringLiteral("Tabellenstruktur anzeigen..."), "ViewStructureAction",
                           QStringLiteral("Startet den Tabellen-Designer um die Struktur der Tabelle anzuzeigen"));
  editAction_ = MakeAction(QStringLiteral("&Tabellenstruktur bearbeiten..."), "EditStructureAction",
                           QStringLiteral("Startet den Tabellen-Designer um die Struktur der Tabelle zu bearbeiten"));
  indexesAction_ =
      MakeAction(QStringLiteral("&Indexe ..."), "IndexesAction", QStringLiteral("Öffnet die Indexverwaltung"));
  fullTextAction_ = MakeAction(QStringLiteral("&Volltext-Index erstellen..."), "FullTextAction",
                               QStringLiteral("Startet den Assistenten zur Erstellung eines Volltextindex"));
  repairAction_ = MakeAction(QStringLiteral("&Reparieren..."), "RepairAction", QString());
  renameAction_ = MakeAction(QStringLiteral("&Umbenennen..."), "RenameAction", QString());
  linksAction_ = MakeAction(QStringLiteral("Verkn&üpfungen..."), "LinksAction", QString());
  arrangeAction_ = MakeAction(QStringLiteral("Im Fenster anordnen"), "ArrangeAction", QString());
  connect(viewAction_, &QAction::triggered, this, [this] { ViewStructure(); });
  connect(editAction_, &QAction::triggered, this, [this] { EditStructure(); });
  connect(indexesAction_, &QAction::triggered, this, [this] { ShowIndexes(); });
  connect(fullTextAction_, &QAction::triggered, this, [this] { RunFullTextWizard(); });
  connect(repairAction_, &QAction::triggered, this, [this] { Repair(); });
  connect(renameAction_, &QAction::triggered, this, [this] { Rename(); });
  connect(linksAction_, &QAction::triggered, this, [this] { EditLinks(); });
  connect(arrangeAction_, &QAction::triggered, this, [this] { ArrangeFrames(); });

  menuBar_->setObjectName(QStringLiteral("MainMenu"));
  QMenu* tableMenu = menuBar_->addMenu(QStringLiteral("&Tabelle"));
  tableMenu->setObjectName(QStringLiteral("TableMenu"));
  popup_->setObjectName(QStringLiteral("PopupMenu"));
  for (QMenu* menu : {tableMenu, popup_}) {
    menu->addActions({viewAction_, editAction_, indexesAction_, fullTextAction_});
    menu->addSeparator();
    menu->addActions({repairAction_, renameAction_});
    menu->addSeparator();
    menu->addAction(linksAction_);
  }
  QMenu* viewMenu = menuBar_->addMenu(QStringLiteral("&Ansicht"));
  viewMenu->setObjectName(QStringLiteral("ViewMenu"));
  viewMenu->addAction(arrangeAction_);
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->addActions({indexesAction_, editAction_});
  // Hidden here, as is the status bar; both are handed out through GetToolBar and GetStatusBar.
  toolBar_->hide();
  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->hide();

  scrollBox_->setObjectName(QStringLiteral("ScrollBox"));
  scrollBox_->setFrameShape(QFrame::NoFrame);
  scrollBox_->setBackgroundRole(QPalette::Base);
  canvas_->setObjectName(QStringLiteral("Canvas"));
  canvas_->setBackgroundRole(QPalette::Base);
  canvas_->setAutoFillBackground(true);
  // The scroll area takes ownership of the canvas, which was made without a parent. Its widget is
  // not resizable by default, so the canvas keeps the size ArrangeFrames gives it.
  scrollBox_->setWidget(canvas_);
  // Wheel events arrive at the viewport, not at the scroll area itself, so the filter has to sit
  // there for eventFilter to see them.
  scrollBox_->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar_);
  layout->addWidget(toolBar_);
  layout->addWidget(scrollBox_);
  layout->addWidget(statusBar_);
  resize(600, 400);
  // Nothing is selected yet, so this starts the table actions disabled.
  UpdateActions();
}

TDataModelFrm::~TDataModelFrm() = default;

// An empty hint leaves the status tip empty and lets the menu text serve as the tool tip.
QAction* TDataModelFrm::MakeAction(const QString& text, const char* name, const QString& hint) {
  auto* action = new QAction(text, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setStatusTip(hint);
  action->setToolTip(hint.isEmpty() ? text : hint);
  return action;
}

// Collects the direct children of the canvas that are table frames. The order is that of creation
// as long as no child is raised or lowered, and both the layout and the choice of the last frame
// in a rebuild depend on it. The result is a copy, so a caller may delete frames while walking it.
std::vector<TTableElementsFrm*> TDataModelFrm::Frames() const {
  std::vector<TTableElementsFrm*> frames;
  for (QObject* child : canvas_->children())
    if (auto* frame = qobject_cast<TTableElementsFrm*>(child)) frames.push_back(frame);
  return frames;
}

void TDataModelFrm::showEvent(QShowEvent* event) {
  TQelStandardForm::showEvent(event);
  // Picks up whatever changed in the list while the window was hidden.
  RebuildTableFrames();
}

// Brings the frames into line with the list in three steps: delete the frames whose table is gone,
// refresh or create one for each table, then arrange and select. Components that are no TVlnTable
// are passed over, and a null list counts as empty, which removes all frames.
void TDataModelFrm::RebuildTableFrames() {
  std::vector<VlnDataSet::TVlnTable*> tables;
  if (tables_ != nullptr)
    for (TComponent* component : *tables_)
      if (auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(component)) tables.push_back(table);
  // A frame stays only while its very table is in the list: a table freed
  // and made anew under the same name gets a frame of its own, so no frame
  // keeps a table that is gone.
  for (TTableElementsFrm* frame : Frames()) {
    if (std::find(tables.begin(), tables.end(), frame->Table()) != tables.end()) continue;
    if (frame == selected_) selected_ = nullptr;
    // Deleted at once rather than with deleteLater, because the next call of Frames() must no
    // longer find it.
    delete frame;
  }
  const std::vector<TTableElementsFrm*> kept = Frames();
  for (VlnDataSet::TVlnTable* table : tables) {
    auto found = std::find_if(kept.begin(), kept.end(), [&](TTableElementsFrm* f) { return f->Table() == table; });
    if (found != kept.end()) {
      (*found)->RefreshColumns();
      continue;
    }
    auto* frame = new TTableElementsFrm(canvas_);
    frame->SetTable(table);
    frame->OnActivate = [this](TTableElementsFrm* activated) { SelectFrame(activated); };
    frame->setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambda may hold the bare frame pointer: the connection ends when the frame, its sender,
    // is destroyed. The popup's commands act on selected_, not on this captured frame.
    connect(frame, &QWidget::customContextMenuRequested, this,
            [this, frame](const QPoint& at) { popup_->popup(frame->mapToGlobal(at)); });
    frame->TableElementsListView()->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, so it is mapped through the
    // viewport; mapping through the list itself would be off by the header's height.
    connect(frame->TableElementsListView(), &QWidget::customContextMenuRequested, this, [this, frame](const QPoint& at) {
      popup_->popup(frame->TableElementsListView()->viewport()->mapToGlobal(at));
    });
    connect(frame->TableElementsListView(), &QTreeWidget::itemDoubleClicked, this, [this] { EditStructure(); });
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    frame->show();
  }
  ArrangeFrames();
  // Selects the frames one after another, so the last one stays selected and has the focus. A
  // selection that survived the clean-up is left alone.
  if (selected_ == nullptr) {
    for (TTableElementsFrm* frame : Frames()) {
      SelectFrame(frame);
      frame->setFocus();
    }
  }
  // Needed for the empty list: the loop above then runs no SelectFrame, and this call is what
  // disables the table actions.
  UpdateActions();
}

// Refreshes the first frame whose table has this base name, ignoring case; an unknown name changes
// nothing.
void TDataModelFrm::RefreshTableColumns(const std::string& tableName) {
  for (TTableElementsFrm* frame : Frames()) {
    if (frame->Table() != nullptr && SameName(frame->Table()->GetTableBaseName(), tableName)) {
      frame->RefreshColumns();
      return;
    }
  }
}

// Places the frames by the width of the whole window, then sizes the canvas to hold them, though
// never smaller than the viewport.
void TDataModelFrm::ArrangeFrames() {
  const std::vector<TTableElementsFrm*> frames = Frames();
  const std::vector<TFramePlace> places = DataModelFramePlaces(width(), static_cast<int32_t>(frames.size()));
  int right = 0;
  int bottom = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    TTableElementsFrm* frame = frames[i];
    const int border = frame->frameWidth();
    // The constant is the width inside the border and setGeometry wants the outer one, hence a
    // border on either side.
    frame->setGeometry(places[i].left, places[i].top, kDataModelFrameClientWidth + 2 * border,
                       kDataModelFrameHeight);
    // QRect::right() and bottom() name the last pixel inside, so adding 6 leaves a margin of 5. A
    // frame at top 5 with height 220 has bottom 224, giving 230, which is 5 + 220 + 5.
    right = std::max(right, frame->geometry().right() + 6);
    bottom = std::max(bottom, frame->geometry().bottom() + 6);
  }
  canvas_->resize(std::max(right, scrollBox_->viewport()->width()), std::max(bottom, scrollBox_->viewport()->height()));
  scrollBox_->horizontalScrollBar()->setValue(0);
  scrollBox_->verticalScrollBar()->setValue(0);
}

// Replaces the scroll area's own wheel handling. Returning true keeps the event from the viewport,
// which would otherwise scroll a second time; the bar limits the value to its range.
bool TDataModelFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrollBox_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = scrollBox_->verticalScrollBar();
    bar->setValue(bar->value() + DataModelWheelScroll(wheel->angleDelta().y()));
    wheel->accept();
    return true;
  }
  return TQelStandardForm::eventFilter(watched, event);
}

void TDataModelFrm::SelectFrame(TTableElementsFrm* frame) {
  // The old title goes off before the new one goes on, so selecting the same frame again leaves it
  // active. A null frame clears the selection.
  if (selected_ != nullptr) selected_->SetTitleActive(false);
  selected_ = frame;
  if (frame != nullptr) frame->SetTitleActive(true);
  UpdateActions();
}

void TDataModelFrm::UpdateActions() {
  const bool any = selected_ != nullptr && selected_->Table() != nullptr;
  for (QAction* action : {indexesAction_, editAction_, fullTextAction_, linksAction_, renameAction_, repairAction_})
    action->setEnabled(any);
  // Stays enabled without a selection; ViewStructure checks for a table itself.
  viewAction_->setEnabled(true);
  arrangeAction_->setEnabled(true);
}

VlnDataSet::TVlnTable* TDataModelFrm::SelectedTable() const {
  return selected_ == nullptr ? nullptr : selected_->Table();
}

std::string TDataModelFrm::SelectedBaseName() const {
  VlnDataSet::TVlnTable* table = SelectedTable();
  return table == nullptr ? std::string() : table->GetTableBaseName();
}

void TDataModelFrm::ViewStructure() {
  // The callback is tested as well, since calling an empty std::function throws.
  if (SelectedTable() != nullptr && ViewTableStructure) ViewTableStructure(this, SelectedBaseName());
}

void TDataModelFrm::EditStructure() {
  if (SelectedTable() != nullptr && EditTableStructure) EditTableStructure(this, SelectedBaseName());
}

void TDataModelFrm::ShowIndexes() {
  VlnDataSet::TVlnTable* table = SelectedTable();
  if (table == nullptr) return;
  // Done before the manager opens, so that it is handed a table with its index definitions
  // updated.
  table->UpdateIndexDefs();
  if (IndexManager()) IndexManager()(this, *table);
}

void TDataModelFrm::RunFullTextWizard() {
  if (SelectedTable() == nullptr) return;
  if (CreateFullTextIndex) CreateFullTextIndex(this, SelectedBaseName());
  // selected_ is read afresh because the wizard callback may have rebuilt the frames and cleared
  // it.
  if (selected_ != nullptr) selected_->RefreshColumns();
}

void TDataModelFrm::Rename() {
  if (SelectedTable() == nullptr) return;
  // A guarded pointer of its own: if the callback rebuilds the window and this frame is deleted,
  // it turns null and the method stops instead of touching freed memory.
  QPointer<TTableElementsFrm> frame = selected_;
  if (RenameTable) RenameTable(this, SelectedBaseName());
  if (frame == nullptr || frame->Table() == nullptr) return;
  // Read again after the callback, since the table may now carry another name. Without a rename
  // the old caption is simply set once more.
  const std::string name = frame->Table()->GetTableBaseName();
  frame->SetCaption(QString::fromStdU16String(hvAnsiToWide(name)));
  RefreshTableColumns(name);
}

// Works on the whole project list, yet still requires a selected table, in line with the enabling
// of its action. LinksChanged is raised after OK and not after Cancel.
void TDataModelFrm::EditLinks() {
  if (SelectedTable() == nullptr) return;
  TQelTableLinkDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Tabellen verknüpfen"));
  dialog.Database = ProjectDatabase;
  if (tables_ != nullptr) dialog.Tables = *tables_;
  if (QelExecDialog(dialog) == QDialog::Accepted && LinksChanged) LinksChanged(this);
}

void TDataModelFrm::Repair() {
  VlnDataSet::TVlnTable* table = SelectedTable();
  if (table == nullptr) return;
  const QString name = QString::fromStdU16String(hvAnsiToWide(table->GetTableBaseName()));
  if (QelMessageBox(this,
                    QStringLiteral("Die Tabelle %1 wird neu aufgebaut. Dieser Vorgang kann je nach Größe der Tabelle "
                                   "mehrere Minuten dauern.")
                        .arg(name),
                    QStringLiteral("Bestätigen"), mbOKCancel) != idOK)
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RepairProgress progress(this);
  // The handler in place is kept and put back at the end, because the one set below points at a
  // bar that lives only as long as this call.
  const TVlnProgressEvent previous = table->OnProgress;
  QProgressBar* bar = progress.Bar();
  // Clamped to the bar's range, as QProgressBar ignores values outside it: 104 becomes 100 and -1
  // becomes 0.
  table->OnProgress = [bar](TObject*, int32_t percent, bool&) { bar->setValue(std::clamp(percent, 0, 100)); };
  progress.show();
  // Lets the progress window paint before AlterTable occupies the thread.
  QCoreApplication::processEvents();
  try {
    // No definition is changed beforehand, so the table is restructured onto the layout it already
    // has.
    table->AlterTable();
  } catch (const std::exception& e) {
    QelShowError(this, QString::fromUtf8(e.what()));
  }
  // Reached after success and after a reported failure alike; handler, window and cursor must be
  // restored in both cases.
  table->OnProgress = previous;
  progress.close();
  QApplication::restoreOverrideCursor();
}
