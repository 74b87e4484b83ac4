// The report designer's canvas: the report's pages as tabs, the current
// page drawn at one pixel per report unit with its bands and objects (no
// band titles), a dot grid of 4, 8 or 18 units, selection by click, Shift
// and rubber band, moving and sizing by mouse with the grid's snap,
// inserting objects by the object tool bar's tags, cut, copy and paste of
// objects, undo, and pages added and deleted.
//
// Undo keeps whole report streams: before every change the report is
// written to a stream with the page and the selected objects' places, and
// undo reads the last one back.  The objects are then new, so every pointer
// into the report (selection, adapters) is taken anew after an undo, a
// paste or a deletion.
//
// The clipboard holds the selected objects as a report stream of one page
// under the MIME type kReportObjectsMime; pasting reads it with the stream
// reader, so damaged bytes paste nothing.
//
// The designer is the adapters' host (frViewAdapters.h): its Adapters
// list holds one adapter per selected object, or the page's adapter when
// nothing is selected, and is rebuilt after every change of the selection.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/adapters/frViewAdapters.h"
#include "app/reports/model/frReport.h"

class QScrollArea;
class QTabBar;
class ReportDesignPage;

constexpr char kReportObjectsMime[] = "application/x-vorlane-report-objects";

// The object tool bar's tags.
enum TReportInsertTool : int {
  itNone = -1,
  itMemo = 0,
  itBand = 2,
  itSubReport = 3,
  itLine = 4,
  itRichText = 10,
};

enum TReportAlignment {
  raLeft, raTop, raRight, raBottom,
  raHorizontalCentres,  // centres on the first selected object's (horizontal line)
  raHorizontalInBand,   // the selection centred across its band
  raVerticalCentres,
  raVerticalInBand,
};

enum TReportSizing { rsWidthMax, rsWidthMin, rsHeightMax, rsHeightMin };

class ThvReportDesigner : public QWidget, public ReportDesignerHost {
  Q_OBJECT

 public:
  explicit ThvReportDesigner(QWidget* parent = nullptr);
  ~ThvReportDesigner() override;

  // The report (not owned); shows its first page, nothing selected.
  void SetReport(TfrReport* report);
  TfrReport* Report() const { return report_; }

  // The designer's settings (the designer options dialog).
  int GridSize = 8;  // 4, 8 or 18 units
  bool ShowGrid = true;
  bool GridAlign = true;
  int Units = 0;  // TReportDesignerUnits

  // ---- pages
  QTabBar* PageTabs() const { return tabs_; }
  int CurrentPageIndex() const { return pageIndex_; }
  void SetCurrentPage(int index);
  TfrPage* CurrentPage() const;
  void AddPage();
  // The last page stays: a report has at least one.
  void DeletePage();
  QWidget* PageWidget() const;

  // ---- selection (objects of the current page, in the order selected)
  const std::vector<TfrView*>& Selection() const { return selection_; }
  void Select(const std::vector<TfrView*>& views);
  void SelectAll();
  // The topmost object at a point of the page (views over bands), or null.
  TfrView* ObjectAt(int x, int y) const;

  // ---- inserting: the next click on the page places an object of the tool
  void SetInsertTool(int tag) { insertTool_ = tag; }
  int InsertTool() const { return insertTool_; }
  // Asks the type of a new band; false: no band.
  std::function<bool(int& bandType)> AskBandType;
  // Places a new object of the tool at a page point (snapped) and selects it.
  TfrView* InsertObject(int tag, int x, int y);
  // Places a memo with the text at a page point.
  TfrView* InsertMemo(const std::string& text, int x, int y);
  // A field dropped from the palette: a memo of the text without its quotes.
  TfrView* DropField(const std::string& dragged, int x, int y);
  // A band was selected (its adapter made): the palette shows its data set.
  std::function<void(const TfrBandView& band)> OnBandSelected;

  // ---- changing (each records an undo step and marks the report modified)
  void MoveSelection(int dx, int dy);
  void ResizeSelection(int dw, int dh);
  void AlignSelection(TReportAlignment how);
  void SizeSelection(TReportSizing how);
  void CopySelection();
  void CutSelection();
  // False when the clipboard holds no objects of ours or damaged ones.
  bool Paste();
  void DeleteSelection();
  // The step the keys move by: the grid with snap, else one unit.
  int KeyStep() const { return GridAlign ? GridSize : 1; }

  // ---- undo
  void AddUndoStep();
  bool CanUndo() const { return !undo_.empty(); }
  bool Undo();

  // ---- modified state
  bool Modified() const { return modified_; }
  void SetModified(bool modified);
  std::function<void()> OnModified;

  // ---- the adapters of the selection
  std::vector<std::unique_ptr<QObject>> Adapters;
  void RebuildSelection();
  // The view adapters of Adapters (none when it holds the page's).
  std::vector<TfrViewAsInspectable*> ViewAdapters() const;
  // Called after the selection changed (Adapters rebuilt), and when the
  // selection is about to go (cut, delete).
  std::function<void()> OnSelectionChanged;
  std::function<void()> OnSelectionCleared;
  // A double click on a memo (the mouse released after it).
  std::function<void()> OnEditDataField;
  // The adapters' dialogs, given to every adapter made.
  ReportAdapterDialog EditDataField, EditFillColor, EditFrameColor, EditDisplayFormat, EditPicture, EditGroupCondition;
  // The base names of the report's tables.
  std::function<std::vector<std::string>()> TableNames;

  // ReportDesignerHost
  void ReportChangedByAdapter(bool redraw) override;
  std::vector<std::string> ReportTableNames() override;
  const TfrPage* DesignerPage() override { return CurrentPage(); }

  // Snapped to the grid when snap is on.
  int Snap(int v) const;

  void RedrawPage();

 private:
  friend class ReportDesignPage;
  struct UndoStep {
    std::string stream;
    int page = 0;
    std::vector<int> selected;  // places among the page's objects
  };
  void PagesChanged();
  void SelectionChangedByUser();
  // Whoever shows the adapters lets go of them before they go.
  void DropAdapters();
  std::vector<int> SelectedPlaces() const;
  std::string UniqueName(const std::string& base) const;
  void Changed();
  // Mouse on the page.
  void PagePress(QMouseEvent* event);
  void PageMove(QMouseEvent* event);
  void PageRelease(QMouseEvent* event);
  void PageDoubleClick();

  TfrReport* report_ = nullptr;
  int pageIndex_ = 0;
  std::vector<TfrView*> selection_;
  std::vector<UndoStep> undo_;
  bool modified_ = false;
  int insertTool_ = itNone;
  QTabBar* tabs_;
  QScrollArea* scroll_;
  ReportDesignPage* page_;

  // A mouse drag on the page.
  enum DragKind { dkNone, dkMove, dkResize, dkRubber };
  DragKind drag_ = dkNone;
  QPoint dragStart_, dragNow_;
  std::vector<QRect> dragOrigins_;
  bool dragChanged_ = false;
  bool doubleClicked_ = false;
};
