// The window in which a job is previewed: the frame takes its renderer
// (a printer renderer recording in device pixels on the current printer),
// runs the job onto it and shows the window; the user pages, zooms and
// prints the recorded pages.  Its tool bar and status bar are its own,
// which the frame shows as its bars.
#pragma once

#include <QAction>

#include <memory>

#include "app/print/hvPreviewControl.h"
#include "app/print/hvPrinterRenderer.h"
#include "app/shell/QelStandardForm.h"

class QComboBox;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;

class TQelJobPreviewForm : public TQelStandardForm {
  Q_OBJECT

 public:
  explicit TQelJobPreviewForm(QWidget* parent = nullptr);
  ~TQelJobPreviewForm() override;

  ThvPrinterRenderer* GetRenderer() { return renderer_.get(); }
  QStatusBar* GetStatusBar() override { return statusBar_; }
  QToolBar* GetToolBar() override { return toolBar_; }
  QMenu* GetWindowMenu() override { return viewMenu_; }

  ThvPreviewControl* Preview() const { return preview_; }
  QComboBox* ZoomCombo() const { return zoomCombo_; }
  // Panel 0 "Seite n von m", panel 1 "Lupe n%", panel 2 empty.
  QLabel* StatusPanel(int i) const { return panels_[i]; }

  QAction* FirstPageAct;
  QAction* PriorPageAct;
  QAction* NextPageAct;
  QAction* LastPageAct;
  QAction* ReduceAct;
  QAction* EnlargeAct;
  QAction* PrintAct;
  QAction* FitToHeightAct;
  QAction* FitToWidthAct;
  QAction* CloseAct;

  // The combo, the actions' states and the status panels after a change.
  void UpdateState();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* MakeAction(const char* name, const QString& caption, const QString& hint, void (TQelJobPreviewForm::*slot)());
  void Reduce();
  void Enlarge();
  void Print();
  void ZoomChosen(int index);

  std::unique_ptr<ThvPrinterRenderer> renderer_;
  ThvPreviewControl* preview_;
  QStatusBar* statusBar_;
  QLabel* panels_[3];
  QToolBar* toolBar_;
  QComboBox* zoomCombo_;
  QMenu* viewMenu_;
};
