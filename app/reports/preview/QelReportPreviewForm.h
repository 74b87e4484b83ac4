// The window in which a report element's prepared pages are shown: the
// frame gives it the project's open tables and the report's table, loads
// the report file into it and runs the report there; the user pages,
// zooms (25 % to 200 % in steps of 25, or fitted to the window) and prints
// the pages on the current printer.  Its tool bar and status bar are its
// own, which the frame shows as its bars; its "&Ansicht" menu joins the
// frame's menu bar.
//
// The window owns the report, its adapter and the run whose pages it
// shows; loading another file clears the pages first, since they point
// into the report's objects.
#pragma once

#include <QAction>

#include <memory>
#include <string>
#include <vector>

#include "app/reports/model/frReport.h"
#include "app/reports/model/hvReport.h"
#include "app/reports/preview/frReportPreview.h"
#include "app/shell/QelStandardForm.h"

class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class TDataSet;
class TQelMessenger;
class ThvReportRunner;

class TQelReportPreviewForm : public TQelStandardForm {
  Q_OBJECT

 public:
  explicit TQelReportPreviewForm(QWidget* parent = nullptr);
  ~TQelReportPreviewForm() override;

  void SetTables(const std::vector<TDataSet*>& list);
  // Opens the tables too; failures go to the messenger.
  void SetPrimaryTable(const std::string& name);
  // file: an engine file name.  Raises the report file's message.
  void LoadReport(const std::string& fileName);
  // Shows what opening the tables finds wrong.
  void SetMessenger(std::unique_ptr<TQelMessenger> messenger);

  // The adapter the frame runs, and the run that keeps its pages.
  ThvReport Report;
  ThvReportRunner& Runner() { return *runner_; }

  // Whole percent, as the window offers it.
  static constexpr int32_t MinZoom = 25;
  static constexpr int32_t MaxZoom = 200;
  // Outside MinZoom to MaxZoom nothing happens.
  void SetZoom(double percent);
  // The zoom box at the entry nearest the zoom; a zoom outside the entries
  // (a fitting mode's) is written into the box instead.
  void UpdateZoomBox();
  // Panel 0 "Seite n von m", panel 1 "Lupe n%", panel 2 empty.
  void UpdateStatus();

  TfrReportPreview* Preview() const { return frPreview_; }
  QComboBox* ComboBoxZoom() const { return comboBoxZoom_; }
  QLabel* StatusPanel(int i) const { return panels_[i]; }

  QStatusBar* GetStatusBar() override { return statusBar_; }
  QToolBar* GetToolBar() override { return toolBar_; }
  QMenuBar* GetMenuBar() override { return mainMenu_; }
  QMenu* GetWindowMenu() override { return viewMenu_; }
  bool UsesTable(const VlnDataSet::TVlnTable* table) override;

  QAction* ActionPageNext;
  QAction* ActionPagePrev;
  QAction* ActionPageFirst;
  QAction* ActionPageLast;
  QAction* ActionViewZoomIn;
  QAction* ActionViewZoomOut;
  QAction* ActionViewWindowHeight;
  QAction* ActionViewWindowWidth;
  QAction* ActionViewTwoPages;
  QAction* ActionPrint;
  QAction* ActionClose;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* MakeAction(const char* name, const QString& caption, const QString& hint);
  void Print();
  void ZoomChosen(int index);

  TfrReport frReport_;
  std::unique_ptr<TQelMessenger> messenger_;
  std::unique_ptr<ThvReportRunner> runner_;
  TfrReportPreview* frPreview_;
  QStatusBar* statusBar_;
  QLabel* panels_[3];
  QToolBar* toolBar_;
  QComboBox* comboBoxZoom_;
  QMenuBar* mainMenu_;
  QMenu* viewMenu_;
};
