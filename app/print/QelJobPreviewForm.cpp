// The job preview window (see QelJobPreviewForm.h).
#include "app/print/QelJobPreviewForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/print/QelCurrentPrinter.h"
#include "app/ui/QelMessageBox.h"

// The form owns renderer_ through the unique_ptr, while the widgets and the menu are children that
// Qt deletes with the form. Members are initialised in the order the header declares them, so
// toolBar_ must stay declared before zoomCombo_, which takes it as its parent.
TQelJobPreviewForm::TQelJobPreviewForm(QWidget* parent)
    : TQelStandardForm(parent),
      renderer_(std::make_unique<ThvPrinterRenderer>(QelCurrentPrinter())),
      preview_(new ThvPreviewControl(this)),
      statusBar_(new QStatusBar(this)),
      toolBar_(new QToolBar(this)),
      zoomCombo_(new QComboBox(toolBar_)),
      viewMenu_(new QMenu(QStringLiteral("&Ansicht"), this)) {
  setObjectName(QStringLiteral("QelJobPreviewForm"));
  renderer_->Name = "PreviewRenderer";
  renderer_->MapMode = drmPixel;
  // Mode 1 keeps the pages of the job, so that the preview can page through them and Print can
  // send them later. A direct print uses 0.
  renderer_->RecordMode = 1;
  preview_->SetRenderer(renderer_.get());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(preview_);

  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->setSizeGripEnabled(false);
  // Panels 0 and 1 take the width of their text; panel 2 has stretch 1 and fills the rest of the
  // bar.
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(statusBar_);
    panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    statusBar_->addWidget(panels_[i], i == 2 ? 1 : 0);
  }
  statusBar_->hide();
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->hide();
  viewMenu_->setObjectName(QStringLiteral("ViewMenu"));

  // Where nullptr is passed as the slot, the lambda connected next does the work. It calls the
  // preview control and then UpdateState, because the panels and the enabled states are refreshed
  // by the form and not by the control.
  FirstPageAct = MakeAction("FirstPageAct", QStringLiteral("&Erste Seite"), QStringLiteral("Zur ersten Seite blättern"),
                            nullptr);
  connect(FirstPageAct, &QAction::triggered, this, [this] { preview_->FirstPage(); UpdateState(); });
  PriorPageAct = MakeAction("PriorPageAct", QStringLiteral("&Vorherige Seite"),
                            QStringLiteral("Zur vorhergehenden Seite blättern"), nullptr);
  connect(PriorPageAct, &QAction::triggered, this, [this] { preview_->PriorPage(); UpdateState(); });
  NextPageAct = MakeAction("NextPageAct", QStringLiteral("&Nächste Seite"), QStringLiteral("Zur nächsten Seiten blättern"),
                           nullptr);
  connect(NextPageAct, &QAction::triggered, this, [this] { preview_->NextPage(); UpdateState(); });
  LastPageAct = MakeAction("LastPageAct", QStringLiteral("&Letzte Seite"), QStringLiteral("Zur letzten Seite blättern"),
                           nullptr);
  connect(LastPageAct, &QAction::triggered, this, [this] { preview_->LastPage(); UpdateState(); });
  ReduceAct = MakeAction("ReduceAct", QStringLiteral("Ver&kleinern"), QStringLiteral("Ansicht verkleinern"),
                         &TQelJobPreviewForm::Reduce);
  EnlargeAct = MakeAction("EnlargeAct", QStringLiteral("Ver&größern"), QStringLiteral("Ansicht vergrößern"),
                          &TQelJobPreviewForm::Enlarge);
  PrintAct = MakeAction("PrintAct", QStringLiteral("&Drucken..."),
                        QStringLiteral("Dokument auf dem aktuellen Drucker ausdrucken"), &TQelJobPreviewForm::Print);
  FitToHeightAct = MakeAction("FitToHeightAct", QStringLiteral("Fenster&höhe"), QStringLiteral("An Fensterhöhe anpassen"),
                              nullptr);
  connect(FitToHeightAct, &QAction::triggered, this, [this] { preview_->FitToHeight(); UpdateState(); });
  FitToWidthAct = MakeAction("FitToWidthAct", QStringLiteral("Fenster&breite"),
                             QStringLiteral("An Fensterbreiten anpassen"), nullptr);
  connect(FitToWidthAct, &QAction::triggered, this, [this] { preview_->FitToWidth(); UpdateState(); });
  CloseAct = MakeAction("CloseAct", QStringLiteral("&Schließen"), QStringLiteral("Druckvorschau schließen"), nullptr);
  connect(CloseAct, &QAction::triggered, this, [this] { close(); });

  zoomCombo_->setObjectName(QStringLiteral("ZoomCombo"));
  zoomCombo_->setEditable(true);
  // Entry i stands for 25 * (i + 1) percent, from 25% at index 0 to 200% at index 7. UpdateState
  // and ZoomChosen compute with this rule, so a change of the list must be made in both as well.
  for (int zoom = 25; zoom <= 200; zoom += 25) zoomCombo_->addItem(QStringLiteral("%1%").arg(zoom));
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so
  // UpdateState can set the combo without calling ZoomChosen again.
  connect(zoomCombo_, qOverload<int>(&QComboBox::activated), this, &TQelJobPreviewForm::ZoomChosen);
  for (QAction* action : {FirstPageAct, PriorPageAct, NextPageAct, LastPageAct}) toolBar_->addAction(action);
  toolBar_->addSeparator();
  toolBar_->addAction(ReduceAct);
  toolBar_->addWidget(zoomCombo_);
  toolBar_->addAction(EnlargeAct);
  toolBar_->addSeparator();
  toolBar_->addAction(PrintAct);
  // The menu gets the same QAction objects as the tool bar, so enabling or disabling one in
  // UpdateState shows in both places.
  for (QAction* action : {FirstPageAct, PriorPageAct, NextPageAct, LastPageAct}) viewMenu_->addAction(action);
  viewMenu_->addSeparator();
  for (QAction* action : {ReduceAct, EnlargeAct, FitToHeightAct, FitToWidthAct}) viewMenu_->addAction(action);
  viewMenu_->addSeparator();
  viewMenu_->addAction(PrintAct);
  viewMenu_->addAction(CloseAct);

  // Wheel events of a scroll area arrive at its viewport, so the filter has to sit there and not
  // on preview_ itself.
  preview_->viewport()->installEventFilter(this);
  connect(preview_, &ThvPreviewControl::Activated, this, [this] { activateWindow(); });
  UpdateState();
}

TQelJobPreviewForm::~TQelJobPreviewForm() = default;

// Creates an action owned by the form and adds it to the form's own action list. The hint serves
// as both tool tip and status tip. A null slot leaves it to the caller to connect triggered.
QAction* TQelJobPreviewForm::MakeAction(const char* name, const QString& caption, const QString& hint,
                                        void (TQelJobPreviewForm::*slot)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setToolTip(hint);
  action->setStatusTip(hint);
  if (slot) connect(action, &QAction::triggered, this, slot);
  addAction(action);
  return action;
}

// Reads zoom and page position back from the preview and brings the form in line with them. Code
// that changes the preview directly, as by SetZoom or SetPageNo, must call this afterwards. A zoom
// of 75 selects entry 75 / 25 - 1 = 2; a zoom of 60 has no entry and is shown as the text "60%".
void TQelJobPreviewForm::UpdateState() {
  const int32_t zoom = preview_->Zoom();
  if (zoom % 25 == 0 && zoom >= 25 && zoom <= 200) {
    zoomCombo_->setCurrentIndex(zoom / 25 - 1);
  } else {
    // Index -1 empties the edit field, so the text has to be set after it.
    zoomCombo_->setCurrentIndex(-1);
    zoomCombo_->setEditText(QStringLiteral("%1%").arg(zoom));
  }
  PriorPageAct->setEnabled(!preview_->BOD());
  NextPageAct->setEnabled(!preview_->EOD());
  ReduceAct->setEnabled(zoom > 25);
  EnlargeAct->setEnabled(zoom < 200);
  panels_[0]->setText(QStringLiteral("Seite %1 von %2").arg(preview_->PageNo()).arg(preview_->PageCount()));
  panels_[1]->setText(QStringLiteral("Lupe %1%").arg(zoom));
}

// Goes down to the next lower multiple of 25: 60 becomes 50 and 26 becomes 25. The loop steps
// before it tests, so 100 moves on to 75 instead of staying. At 25 or less the zoom is left alone.
void TQelJobPreviewForm::Reduce() {
  int32_t zoom = preview_->Zoom();
  if (zoom >= 26) {
    do --zoom;
    while (zoom % 25 != 0);
    preview_->SetZoom(zoom);
  }
  UpdateState();
}

// The counterpart of Reduce: 60 becomes 75, 100 becomes 125 and 199 becomes 200. From 200 upwards
// nothing changes.
void TQelJobPreviewForm::Enlarge() {
  int32_t zoom = preview_->Zoom();
  if (zoom < 200) {
    do ++zoom;
    while (zoom % 25 != 0);
    preview_->SetZoom(zoom);
  }
  UpdateState();
}

void TQelJobPreviewForm::Print() {
  // The title is taken at the moment of printing, so it follows a window title set after the form
  // was built.
  renderer_->Title = windowTitle().toStdString();
  try {
    renderer_->PrintRecordedPages();
  } catch (const Exception& e) {
    // A failed print is reported here and goes no further; the form stays open with its recorded
    // pages and UpdateState still runs.
    QelShowError(this, QString::fromStdU16String(e.Message()));
  }
  UpdateState();
}

// Turns a combo index back into percent, so index 3 gives 100. A negative index means that no
// entry is chosen.
void TQelJobPreviewForm::ZoomChosen(int index) {
  if (index < 0) return;
  preview_->SetZoom(25 * (index + 1));
  UpdateState();
}

// The constructor's UpdateState ran before a job was recorded; this one picks up the page count of
// a job run between construction and showing.
void TQelJobPreviewForm::showEvent(QShowEvent* event) {
  TQelStandardForm::showEvent(event);
  UpdateState();
}

bool TQelJobPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == preview_->viewport() && event->type() == QEvent::Wheel) {
    QScrollBar* bar = preview_->verticalScrollBar();
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    // The sign of the delta picks the direction, its size is ignored: -120 moves 40 pixels down.
    // The scroll bar keeps the value within its range.
    bar->setValue(bar->value() + (delta < 0 ? 40 : -40));
    // Returning true stops the event here; otherwise the scroll area would scroll by its own step
    // as well.
    return true;
  }
  return TQelStandardForm::eventFilter(watched, event);
}
