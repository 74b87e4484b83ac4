// The report preview window (see QelReportPreviewForm.h).
#include "app/reports/preview/QelReportPreviewForm.h"

#include <QComboBox>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "app/reports/run/hvReportRunner.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"

// Builds the preview window and turns each user command into a call on the preview widget, after
// which the status panels and the zoom box are read back from it. The frame supplies messenger,
// tables and primary table, has the file loaded and then runs the report through the window's
// runner, which also does the printing. Report, runner and preview share one set of prepared
// pages, so the preview has to let go of them before a load or the destructor touches the report.
// Zooming by action or by box entry passes through SetZoom, while the fitting modes go straight to
// the preview.
TQelReportPreviewForm::TQelReportPreviewForm(QWidget* parent)
    : TQelStandardForm(parent),
      runner_(std::make_unique<ThvReportRunner>(Report)),
      frPreview_(new TfrReportPreview(this)),
      statusBar_(new QStatusBar(this)),
      toolBar_(new QToolBar(this)),
      comboBoxZoom_(new QComboBox(toolBar_)),
      mainMenu_(new QMenuBar(this)),
      viewMenu_(nullptr) {
  setObjectName(QStringLiteral("QelReportPreviewForm"));
  // Done in the body because frReport_ is declared after Report and does not exist yet when Report
  // is constructed. The runner may already hold its reference, as Report is declared before
  // runner_.
  Report.AttachReport(&frReport_);
  frPreview_->setObjectName(QStringLiteral("frPreview"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frPreview_);

  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->setSizeGripEnabled(false);
  const int widths[3] = {100, 100, 50};
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(statusBar_);
    panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panels_[i]->setFixedWidth(widths[i]);
    statusBar_->addWidget(panels_[i]);
  }
  // The status bar, tool bar and menu bar are children of this window but not in its layout.
  // Without the explicit hide they would appear on top of the preview when the window is shown.
  statusBar_->hide();
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->hide();
  mainMenu_->setObjectName(QStringLiteral("MainMenu"));
  mainMenu_->hide();
  viewMenu_ = mainMenu_->addMenu(QStringLiteral("&Ansicht"));
  viewMenu_->setObjectName(QStringLiteral("ViewMenu"));
  // Where the data windows' view menu goes in the frame's bar.
  viewMenu_->menuAction()->setProperty("GroupIndex", 4);

  ActionPageNext = MakeAction("ActionPageNext", QStringLiteral("Nächste Seite"),
                              QStringLiteral("Zur nächsten Seite blättern"));
  connect(ActionPageNext, &QAction::triggered, this, [this] { frPreview_->Next(); UpdateStatus(); });
  ActionPagePrev = MakeAction("ActionPagePrev", QStringLiteral("Vorherige Seite"),
                              QStringLiteral("Zur vorhergehenden Seite Blättern"));
  connect(ActionPagePrev, &QAction::triggered, this, [this] { frPreview_->Prior(); UpdateStatus(); });
  ActionPageFirst = MakeAction("ActionPageFirst", QStringLiteral("Erste Seite"),
                               QStringLiteral("Zur ersten Seite blättern"));
  connect(ActionPageFirst, &QAction::triggered, this, [this] { frPreview_->First(); UpdateStatus(); });
  ActionPageLast = MakeAction("ActionPageLast", QStringLiteral("Letzte Seite"),
                              QStringLiteral("Zur letzten Seite blättern"));
  connect(ActionPageLast, &QAction::triggered, this, [this] { frPreview_->Last(); UpdateStatus(); });
  ActionViewZoomIn = MakeAction("ActionViewZoomIn", QStringLiteral("Vergrößern"), QStringLiteral("Ansicht vergrößern"));
  ActionViewZoomIn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  // The step starts from the current zoom, fitted or not: a whole-page fit of 82.9 % becomes 107.9
  // %. At 200 % the request for 225 % is refused by SetZoom and nothing changes.
  connect(ActionViewZoomIn, &QAction::triggered, this, [this] { SetZoom(frPreview_->Zoom() + 25); });
  ActionViewZoomOut = MakeAction("ActionViewZoomOut", QStringLiteral("Verkleinern"),
                                 QStringLiteral("Ansicht verkleinern"));
  ActionViewZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  connect(ActionViewZoomOut, &QAction::triggered, this, [this] { SetZoom(frPreview_->Zoom() - 25); });
  ActionViewWindowHeight = MakeAction("ActionViewWindowHeight", QStringLiteral("Fensterhöhe"),
                                      QStringLiteral("An Fensterhöhe anpassen"));
  connect(ActionViewWindowHeight, &QAction::triggered, this, [this] {
    frPreview_->SetZoomMode(pzmWholePage);
    UpdateStatus();
    UpdateZoomBox();
  });
  ActionViewWindowWidth = MakeAction("ActionViewWindowWidth", QStringLiteral("Fensterbreite"),
                                     QStringLiteral("An Fensterbreite anpassen"));
  connect(ActionViewWindowWidth, &QAction::triggered, this, [this] {
    frPreview_->SetZoomMode(pzmPageWidth);
    UpdateStatus();
    UpdateZoomBox();
  });
  ActionViewTwoPages = MakeAction("ActionViewTwoPages", QStringLiteral("Zwei Seiten"),
                                  QStringLiteral("Zwei Seiten nebeneinander anzeigen"));
  // Unlike the two fits above, this leaves the zoom box alone: going from 100 % to two A6 pages in
  // a 600 x 500 window, the status panel says 70 % and the box still 100 %.
  connect(ActionViewTwoPages, &QAction::triggered, this, [this] {
    frPreview_->SetZoomMode(pzmTwoPages);
    UpdateStatus();
  });
  ActionPrint = MakeAction("ActionPrint", QStringLiteral("&Drucken..."),
                           QStringLiteral("Den Bericht auf dem aktuellen Drucker ausdrucken"));
  connect(ActionPrint, &QAction::triggered, this, &TQelReportPreviewForm::Print);
  ActionClose = MakeAction("ActionClose", QStringLiteral("&Schließen"), QStringLiteral("Druckvorschau schließen"));
  connect(ActionClose, &QAction::triggered, this, [this] { close(); });

  comboBoxZoom_->setObjectName(QStringLiteral("ComboBoxZoom"));
  // Editable, so that a fitted zoom outside the entries can be shown.
  comboBoxZoom_->setEditable(true);
  // Entry i stands for 25 * (i + 1) percent, so the entries run from index 0 (25 %) to 7 (200 %).
  // ZoomChosen and UpdateZoomBox calculate with this rule, so a change to step or range must be
  // made there and in MinZoom and MaxZoom too.
  for (int zoom = 25; zoom <= 200; zoom += 25) comboBoxZoom_->addItem(QStringLiteral("%1%").arg(zoom));
  // activated comes from the user's choice, not from setCurrentIndex. With currentIndexChanged,
  // UpdateZoomBox would feed back into SetZoom and turn a 142 % page-width fit into a real 150 %.
  connect(comboBoxZoom_, qOverload<int>(&QComboBox::activated), this, &TQelReportPreviewForm::ZoomChosen);

  toolBar_->addAction(ActionViewZoomIn);
  toolBar_->addAction(ActionViewZoomOut);
  toolBar_->addAction(ActionViewWindowWidth);
  toolBar_->addAction(ActionViewWindowHeight);
  toolBar_->addWidget(comboBoxZoom_);
  toolBar_->addSeparator();
  for (QAction* action : {ActionPageFirst, ActionPagePrev, ActionPageNext, ActionPageLast}) toolBar_->addAction(action);
  toolBar_->addSeparator();
  toolBar_->addAction(ActionPrint);
  toolBar_->addAction(ActionClose);
  // The same action objects serve tool bar and menu. The menu adds the two-page view, which the
  // tool bar lacks, and leaves out printing.
  for (QAction* action : {ActionViewZoomIn, ActionViewZoomOut, ActionViewWindowHeight, ActionViewWindowWidth,
                          ActionViewTwoPages})
    viewMenu_->addAction(action);
  viewMenu_->addSeparator();
  for (QAction* action : {ActionPageFirst, ActionPagePrev, ActionPageNext, ActionPageLast})
    viewMenu_->addAction(action);
  viewMenu_->addSeparator();
  viewMenu_->addAction(ActionClose);

  // A fitting mode follows the window's size.
  connect(frPreview_, &TfrReportPreview::ZoomChanged, this, [this] {
    UpdateStatus();
    UpdateZoomBox();
  });
  connect(frPreview_, &TfrReportPreview::PageChanged, this, [this] { UpdateStatus(); });
  frPreview_->viewport()->installEventFilter(this);
  UpdateStatus();
  UpdateZoomBox();
}

// The preview is a child widget, deleted by the base class only after the members runner_ and
// frReport_ are gone, so its pages must be taken away here.
TQelReportPreviewForm::~TQelReportPreviewForm() {
  // The pages shown point into the report.
  frPreview_->ShowReport(nullptr);
}

QAction* TQelReportPreviewForm::MakeAction(const char* name, const QString& caption, const QString& hint) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setToolTip(hint);
  action->setStatusTip(hint);
  // Adding the action to the window itself keeps its shortcut working although the window's own
  // bars are hidden.
  addAction(action);
  return action;
}

void TQelReportPreviewForm::SetMessenger(std::unique_ptr<TQelMessenger> messenger) {
  messenger_ = std::move(messenger);
  // Report gets a plain pointer while the window keeps ownership. An empty argument leaves the
  // report with a null messenger.
  Report.Messenger = messenger_.get();
}

void TQelReportPreviewForm::SetTables(const std::vector<TDataSet*>& list) { Report.SetTables(list); }

void TQelReportPreviewForm::SetPrimaryTable(const std::string& name) { Report.SetPrimaryTable(name); }

void TQelReportPreviewForm::LoadReport(const std::string& fileName) {
  // Loading replaces the objects the shown pages point into.
  frPreview_->ShowReport(nullptr);
  // If this throws, the pages are already cleared and the preview stays empty; after a successful
  // load it needs a new run to show anything.
  Report.LoadFromFile(fileName);
}

bool TQelReportPreviewForm::UsesTable(const VlnDataSet::TVlnTable* table) {
  if (table == nullptr) return false;
  // The report's tables are its own components over the project's files.
  for (const auto& own : Report.Tables)
    if (own.get() == table || QelSameText(own->TableName(), table->TableName())) return true;
  return false;
}

void TQelReportPreviewForm::SetZoom(double percent) {
  // Values out of range are refused, not clamped: 201 leaves the zoom as it was.
  if (percent < MinZoom || percent > MaxZoom) return;
  frPreview_->SetZoom(percent);
  UpdateZoomBox();
  UpdateStatus();
}

void TQelReportPreviewForm::UpdateZoomBox() {
  const double zoom = frPreview_->Zoom();
  if (zoom >= MinZoom && zoom <= MaxZoom) {
    // Rounds to the nearest entry: 142.1 / 25 = 5.68 gives 6, less 1 is index 5, "150%"; 82.9
    // gives index 2, "75%". The range check above keeps the index within 0 to 7.
    comboBoxZoom_->setCurrentIndex(static_cast<int>(std::lround(zoom / 25)) - 1);
  } else {
    // Has to come before setEditText, since selecting no entry also empties the edit field.
    comboBoxZoom_->setCurrentIndex(-1);
    comboBoxZoom_->setEditText(QStringLiteral("%1%").arg(std::lround(zoom)));
  }
}

void TQelReportPreviewForm::UpdateStatus() {
  panels_[0]->setText(QStringLiteral("Seite %1 von %2").arg(frPreview_->PageNo()).arg(frPreview_->PageCount()));
  // Shows the true zoom in whole percent, so it may differ from the box: 142 here beside "150%"
  // there.
  panels_[1]->setText(QStringLiteral("Lupe %1%").arg(std::lround(frPreview_->Zoom())));
}

void TQelReportPreviewForm::Print() {
  // Printed under the element's name; the title is UTF-8 as the printer
  // takes it.
  Report.FileName = hvAnsiToUtf8(ElementName);
  // An exception must not escape into Qt's event handling, so a failed print ends in a message and
  // the window keeps its pages.
  try {
    runner_->PrintPrepared("", 1, false);
  } catch (const std::exception& e) {
    QelMessageBox(this, QStringLiteral("Fehler beim Erstellen des Berichtes: ") + QString::fromUtf8(e.what()),
                  QStringLiteral("Fehler"), mbOK, miError);
  }
}

void TQelReportPreviewForm::ZoomChosen(int index) {
  // The reverse of the entry rule: index 2 gives 75 %. An index of -1, no entry, is ignored.
  if (index >= 0) SetZoom(25.0 * index + 25);
}

void TQelReportPreviewForm::showEvent(QShowEvent* event) {
  TQelStandardForm::showEvent(event);
  // The report is run from outside after construction, so page count and zoom are read again when
  // the window appears.
  UpdateStatus();
  UpdateZoomBox();
}

bool TQelReportPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  // Mouse presses go to the preview's viewport and not to this window, hence the filter. The event
  // is still passed on, so the preview can handle the click itself.
  if (watched == frPreview_->viewport() && event->type() == QEvent::MouseButtonPress) FocusWindow();
  return TQelStandardForm::eventFilter(watched, event);
}
