/*
 * Edits a report on screen: draws the current page, turns mouse, drop and clipboard input into
 * changes of its views, and keeps the selection, the inspector adapters and the undo steps in line
 * with them. The page widget forwards its events to the designer, which holds all state. A change
 * first calls AddUndoStep, then alters the report, then calls Changed; where the selection changes
 * too, SelectionChangedByUser rebuilds the adapters and tells the host. Selection and adapters
 * refer to views by raw pointer, so both must be dropped before those views are destroyed.
 */
#include "app/reports/designer/ThvReportDesigner.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/reports/designer/ReportFieldPalette.h"
#include "app/reports/model/ReportClipboard.h"
#include "app/reports/model/frReportStream.h"
#include "app/reports/paint/ReportPagePainter.h"
#include "app/ui/QelAnsiText.h"

namespace {

// One pixel per report unit: 18 units per 5 mm.
constexpr double kDesignDpi = 18.0 / 5.0 * 25.4;
// Both the side of a drawn handle and the distance from the corner at which a press still catches
// it.
constexpr int kHandle = 4;

// Converts the paper size, in tenths of a millimetre, to units: 2100 by 2970 gives 756 by 1069.
// The sides are swapped when they disagree with the orientation, so the same paper in landscape
// gives 1069 by 756.
QSize PageSize(const TfrPage& page) {
  int w = static_cast<int>(std::lround(page.PaperWidth * 18.0 / 50.0));
  int h = static_cast<int>(std::lround(page.PaperHeight * 18.0 / 50.0));
  if ((page.Orientation == poLandscape) != (w > h)) std::swap(w, h);
  return QSize(std::max(w, 1), std::max(h, 1));
}

// A flat line has a height of 0; raising it to 1 gives it a rectangle that can be hit and that has
// corners for the handles.
QRect Bounds(const TfrView& v) { return QRect(v.Left, v.Top, std::max(v.Width, 1), std::max(v.Height, 1)); }


// Gives the stem to which UniqueName adds a number. Both picture kinds share "Picture" and so
// share one numbering.
const char* BaseName(TfrObjectKind kind) {
  switch (kind) {
    case okBand: return "Band";
    case okMemo: return "Memo";
    case okRichText: return "RichView";
    case okPicture:
    case okQelPicture: return "Picture";
    case okLine: return "Line";
    case okSubReport: return "SubReport";
  }
  return "View";
}

}  // namespace

// The drawn page inside the scroll area; the designer does the work.
class ReportDesignPage : public QWidget {
 public:
  explicit ReportDesignPage(ThvReportDesigner* designer) : QWidget(designer), d_(designer) {
    setObjectName(QStringLiteral("DesignPage"));
    // Without tracking, moves arrive only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(false);
    setAcceptDrops(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override { d_->PagePress(e); }
  void mouseMoveEvent(QMouseEvent* e) override { d_->PageMove(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { d_->PageRelease(e); }
  void mouseDoubleClickEvent(QMouseEvent*) override { d_->PageDoubleClick(); }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasText()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasText()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (!e->mimeData()->hasText()) return;
    const QPoint at = e->position().toPoint();
    d_->DropField(QelQStringToAnsi(e->mimeData()->text()), at.x(), at.y());
    e->acceptProposedAction();
  }

 private:
  void PaintView(QPainter& p, const TfrView& v);
  ThvReportDesigner* d_;
};

void ReportDesignPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
  // With no current page only the grey background is painted.
  const TfrPage* page = d_->CurrentPage();
  if (page == nullptr) return;
  const QSize size = PageSize(*page);
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  if (d_->ShowGrid && d_->GridSize > 0) {
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    // A grid size of 4 is drawn with a step of 8, so only every second grid position shows a dot
    // in each direction; snapping still uses 4.
    const int step = d_->GridSize < 8 ? d_->GridSize * 2 : d_->GridSize;  // a 4-unit grid would be grey
    for (int y = 0; y < size.height(); y += step)
      for (int x = 0; x < size.width(); x += step) p.drawPoint(x, y);
  }
  // The margins.
  p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1, Qt::DotLine));
  // The margins are already in units and need no conversion, unlike the paper size. The extra 1
  // keeps the right and bottom lines inside, as drawRect paints one pixel beyond the width and
  // height.
  p.drawRect(QRect(page->MarginLeft, page->MarginTop, size.width() - page->MarginLeft - page->MarginRight - 1,
                   size.height() - page->MarginTop - page->MarginBottom - 1));
  const std::vector<TfrView*> objects = page->Objects();
  // Bands go first so that they never cover other objects. ObjectAt searches in the reverse of
  // this order and must be changed along with it.
  for (const TfrView* v : objects)
    if (v->IsBand()) PaintView(p, *v);
  for (const TfrView* v : objects)
    if (!v->IsBand()) PaintView(p, *v);
  // Selection handles.
  p.setPen(Qt::NoPen);
  // Handles come after all objects, so an object on top cannot hide them. All four corners are
  // drawn, but PagePress sizes only by the bottom-right one.
  for (const TfrView* v : d_->Selection()) {
    const QRect r = Bounds(*v);
    for (const QPoint& c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
      p.fillRect(QRect(c.x() - kHandle / 2, c.y() - kHandle / 2, kHandle, kHandle), Qt::black);
  }
  if (d_->drag_ == ThvReportDesigner::dkRubber) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(d_->dragStart_, d_->dragNow_).normalized());
  }
}

// Draws one view in design form: a memo shows its stored text as it stands, with nothing
// evaluated. The painter state is saved and restored because each kind sets its own pen and font.
void ReportDesignPage::PaintView(QPainter& p, const TfrView& v) {
  const QRect r = Bounds(v);
  p.save();
  switch (v.Kind) {
    case okBand:
      p.fillRect(r, QColor(0xF4, 0xF4, 0xF4));
      p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine));
      p.drawRect(r.adjusted(0, 0, -1, -1));
      break;
    case okLine:
      p.setPen(QPen(ReportColor(v.FrameColor), std::max(1, v.FrameWidth)));
      p.drawLine(v.Left, v.Top, v.Left + v.Width, v.Top + v.Height);
      break;
    default: {
      if (v.FillColor != kfrNoColor) p.fillRect(r, ReportColor(v.FillColor));
      if (v.Kind == okMemo) {
        const auto& memo = static_cast<const TfrMemoView&>(v);
        p.setFont(ReportQtFont(memo.Font, kDesignDpi));
        p.setPen(ReportColor(memo.Font.Color));
        int flags = Qt::TextWordWrap;
        // Right is tested before centre, and left is what remains when neither bit is set; the
        // next line treats the vertical bits the same way.
        flags |= (memo.Alignment & frtaRight) ? Qt::AlignRight : (memo.Alignment & frtaCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
        flags |= (memo.Alignment & frtaMiddle) ? Qt::AlignVCenter : (memo.Alignment & frtaDown) ? Qt::AlignBottom : Qt::AlignTop;
        std::string text;
        for (size_t i = 0; i < memo.Memo.size(); ++i) text += (i > 0 ? "\n" : "") + memo.Memo[i];
        p.drawText(r.adjusted(2, 1, -2, -1), flags, QelAnsiToQString(text));
      } else {
        // Pictures, rich text and subreports show what they are.
        const char* caption = v.IsPicture() ? "Bild" : v.Kind == okRichText ? "RTF" : "Subreport";
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawText(r, Qt::AlignCenter, QString::fromLatin1(caption));
      }
      // Objects without frame lines show their box faintly.
      p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
      // Drawn before the frame lines so that they cover the faint box on the sides that have one.
      if (v.FrameLines != frbAll) p.drawRect(r.adjusted(0, 0, -1, -1));
      // A frame without a colour is drawn black, and a width of 0 is drawn as 1, so that the frame
      // stays visible here.
      p.setPen(QPen(ReportColor(v.FrameColor == kfrNoColor ? kfrBlack : v.FrameColor), std::max(1, v.FrameWidth)));
      if (v.FrameLines & frbLeft) p.drawLine(r.topLeft(), r.bottomLeft());
      if (v.FrameLines & frbTop) p.drawLine(r.topLeft(), r.topRight());
      if (v.FrameLines & frbRight) p.drawLine(r.topRight(), r.bottomRight());
      if (v.FrameLines & frbBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
      break;
    }
  }
  p.restore();
}

// ---- the designer

ThvReportDesigner::ThvReportDesigner(QWidget* parent)
    : QWidget(parent), tabs_(new QTabBar(this)), scroll_(new QScrollArea(this)), page_(new ReportDesignPage(this)) {
  setObjectName(QStringLiteral("Designer"));
  tabs_->setObjectName(QStringLiteral("PageTabs"));
  scroll_->setObjectName(QStringLiteral("ScrollBox"));
  scroll_->setWidget(page_);
  // The page keeps its own size, set from PageSize, and the scroll area shows bars when it does
  // not fit.
  scroll_->setWidgetResizable(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tabs_);
  layout->addWidget(scroll_, 1);
  // The index test ignores the signal for the page already shown, and -1, which the tab bar sends
  // when it has no tabs.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index != pageIndex_) SetCurrentPage(index);
  });
}

ThvReportDesigner::~ThvReportDesigner() = default;

QWidget* ThvReportDesigner::PageWidget() const { return page_; }

// Starts over with another report. The undo steps and the selection belong to the former one and
// must go. A report without pages gets one, without an undo step or a modified mark. The host is
// not told through OnSelectionChanged.
void ThvReportDesigner::SetReport(TfrReport* report) {
  report_ = report;
  if (report_ != nullptr && report_->GetPageCount() == 0) report_->AddPage();
  undo_.clear();
  selection_.clear();
  pageIndex_ = 0;
  PagesChanged();
  RebuildSelection();
}

// Gives null both without a report and for an index outside its pages, so callers need only this
// one test.
TfrPage* ThvReportDesigner::CurrentPage() const {
  if (report_ == nullptr || pageIndex_ < 0 || pageIndex_ >= report_->GetPageCount()) return nullptr;
  return &report_->GetPage(pageIndex_);
}

void ThvReportDesigner::PagesChanged() {
  // Removing and adding tabs moves the current index; unblocked, that would call SetCurrentPage in
  // the middle of the rebuild.
  const QSignalBlocker block(tabs_);
  while (tabs_->count() > 0) tabs_->removeTab(0);
  const int count = report_ != nullptr ? report_->GetPageCount() : 0;
  for (int i = 0; i < count; ++i) tabs_->addTab(QStringLiteral("Seite%1").arg(i + 1));
  // Pages may have gone since the last call: index 3 with two pages left becomes 1.
  if (pageIndex_ >= count) pageIndex_ = std::max(0, count - 1);
  tabs_->setCurrentIndex(pageIndex_);
  if (const TfrPage* page = CurrentPage()) page_->resize(PageSize(*page));
  page_->update();
}

void ThvReportDesigner::SetCurrentPage(int index) {
  if (report_ == nullptr || index < 0 || index >= report_->GetPageCount()) return;
  pageIndex_ = index;
  // The selection holds views of the current page only, so it cannot survive a change of page.
  selection_.clear();
  PagesChanged();
  SelectionChangedByUser();
}

void ThvReportDesigner::AddPage() {
  if (report_ == nullptr) return;
  // Taken before the index moves, so Undo returns to the page that was open.
  AddUndoStep();
  report_->AddPage();
  pageIndex_ = report_->GetPageCount() - 1;
  selection_.clear();
  Changed();
  PagesChanged();
  SelectionChangedByUser();
}

void ThvReportDesigner::DeletePage() {
  // The last page cannot be deleted; the report keeps at least one.
  if (report_ == nullptr || report_->GetPageCount() <= 1) return;
  AddUndoStep();
  selection_.clear();
  // The adapters point at the page or its views, so they go before the page is erased.
  DropAdapters();
  report_->Pages.erase(report_->Pages.begin() + pageIndex_);
  if (pageIndex_ >= report_->GetPageCount()) pageIndex_ = report_->GetPageCount() - 1;
  Changed();
  PagesChanged();
  SelectionChangedByUser();
}

// ---- selection

void ThvReportDesigner::Select(const std::vector<TfrView*>& views) {
  // Duplicates are dropped and the given order is kept. The order matters: AlignSelection measures
  // from the first view, and the inspector shows the last one.
  selection_.clear();
  for (TfrView* v : views)
    if (std::find(selection_.begin(), selection_.end(), v) == selection_.end()) selection_.push_back(v);
  page_->update();
  SelectionChangedByUser();
}

void ThvReportDesigner::SelectAll() {
  const TfrPage* page = CurrentPage();
  Select(page != nullptr ? page->Objects() : std::vector<TfrView*>{});
}

// Finds the topmost object at a point: the first pass takes views, the second bands, each from the
// last drawn to the first. A band is therefore hit only where no other object lies.
TfrView* ThvReportDesigner::ObjectAt(int x, int y) const {
  const TfrPage* page = CurrentPage();
  if (page == nullptr) return nullptr;
  const std::vector<TfrView*> objects = page->Objects();
  // The last drawn is on top; views are drawn over bands.
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
      TfrView* v = *it;
      if (v->IsBand() != (pass == 1)) continue;
      QRect r = Bounds(*v);
      // A flat line is one unit high; two more on each side make it five, which the mouse can hit.
      if (v->Kind == okLine) r.adjust(-2, -2, 2, 2);
      if (r.contains(x, y)) return v;
    }
  return nullptr;
}

void ThvReportDesigner::SelectionChangedByUser() {
  RebuildSelection();
  if (OnSelectionChanged) OnSelectionChanged();
}

// The host is told while the adapters still exist, so it can let go of its pointers before they
// are destroyed. With no adapters there is nothing to announce.
void ThvReportDesigner::DropAdapters() {
  if (!Adapters.empty() && OnSelectionCleared) OnSelectionCleared();
  Adapters.clear();
}

// Builds a new adapter for each selected view and passes it the host's edit callbacks. These are
// copied at this point, so a callback assigned later reaches the adapters only at the next
// rebuild.
void ThvReportDesigner::RebuildSelection() {
  DropAdapters();
  // Last selected first, as the inspector shows the first adapter's values.
  for (auto it = selection_.rbegin(); it != selection_.rend(); ++it) {
    std::unique_ptr<TfrViewAsInspectable> adapter = MakeViewAdapter(this, *it, Units);
    if (adapter == nullptr) continue;
    adapter->OnEditDataField = EditDataField;
    adapter->OnEditFillColor = EditFillColor;
    adapter->OnEditFrameColor = EditFrameColor;
    if (auto* memo = dynamic_cast<TfrMemoViewAsInspectable*>(adapter.get())) memo->OnEditDisplayFormat = EditDisplayFormat;
    if (auto* picture = dynamic_cast<TfrPictureViewAsInspectable*>(adapter.get())) picture->OnEditPicture = EditPicture;
    if (auto* band = dynamic_cast<TfrBandViewAsInspectable*>(adapter.get())) {
      band->OnEditGroupCondition = EditGroupCondition;
      // Runs once for each selected band, before the adapter list is complete.
      if (OnBandSelected) OnBandSelected(*band->Band());
    }
    Adapters.push_back(std::move(adapter));
  }
  // With no view to show, the inspector gets the page itself.
  if (Adapters.empty() && CurrentPage() != nullptr)
    Adapters.push_back(std::make_unique<TfrPageAsInspectable>(this, CurrentPage(), Units));
}

std::vector<TfrViewAsInspectable*> ThvReportDesigner::ViewAdapters() const {
  std::vector<TfrViewAsInspectable*> views;
  for (const auto& a : Adapters)
    if (auto* v = dynamic_cast<TfrViewAsInspectable*>(a.get())) views.push_back(v);
  return views;
}

// Turns the selection into positions in the page's object list. Undo loads the report anew, so
// pointers would not survive but positions do.
std::vector<int> ThvReportDesigner::SelectedPlaces() const {
  std::vector<int> places;
  const TfrPage* page = CurrentPage();
  if (page == nullptr) return places;
  const std::vector<TfrView*> objects = page->Objects();
  for (const TfrView* v : selection_) {
    const auto it = std::find(objects.begin(), objects.end(), v);
    if (it != objects.end()) places.push_back(static_cast<int>(it - objects.begin()));
  }
  return places;
}

// ---- modified state and undo

void ThvReportDesigner::SetModified(bool modified) {
  modified_ = modified;
  if (OnModified) OnModified();
}

void ThvReportDesigner::Changed() {
  modified_ = true;
  page_->update();
  if (OnModified) OnModified();
}

void ThvReportDesigner::RedrawPage() {
  if (const TfrPage* page = CurrentPage()) page_->resize(PageSize(*page));
  page_->update();
}

// Called for an edit made through an adapter. It leaves the adapters in place and resizes the page
// on a redraw, since the edit may have changed the paper.
void ThvReportDesigner::ReportChangedByAdapter(bool redraw) {
  modified_ = true;
  if (redraw) RedrawPage();
  if (OnModified) OnModified();
}

std::vector<std::string> ThvReportDesigner::ReportTableNames() { return TableNames ? TableNames() : std::vector<std::string>{}; }

// Saves the whole report with its page index and selected positions. It must run before the change
// and before the selection is cleared, or Undo would bring back the wrong state.
void ThvReportDesigner::AddUndoStep() {
  if (report_ == nullptr) return;
  UndoStep step;
  step.stream = SaveReportStream(*report_);
  step.page = pageIndex_;
  step.selected = SelectedPlaces();
  undo_.push_back(std::move(step));
  // Enough steps for a session's work without holding every report ever drawn.
  constexpr size_t kMaxSteps = 100;
  // The 101st step pushes out the oldest.
  if (undo_.size() > kMaxSteps) undo_.erase(undo_.begin());
}

bool ThvReportDesigner::Undo() {
  if (report_ == nullptr || undo_.empty()) return false;
  UndoStep step = std::move(undo_.back());
  undo_.pop_back();
  // Loading replaces the report's contents, so adapters and selection must let go of the old views
  // first.
  DropAdapters();
  selection_.clear();
  LoadReportStream(step.stream, *report_);
  // The loaded report may have fewer pages than the step's index asks for.
  pageIndex_ = std::min(step.page, report_->GetPageCount() - 1);
  if (const TfrPage* page = CurrentPage()) {
    const std::vector<TfrView*> objects = page->Objects();
    for (int place : step.selected)
      if (place >= 0 && place < static_cast<int>(objects.size())) selection_.push_back(objects[place]);
  }
  Changed();
  PagesChanged();
  SelectionChangedByUser();
  return true;
}

// ---- changing

int ThvReportDesigner::Snap(int v) const {
  // With a grid of 8, 11 goes to 8 and 12 goes to 16, as halves round away from zero. Without
  // alignment the value passes unchanged.
  if (!GridAlign || GridSize <= 0) return v;
  return static_cast<int>(std::lround(static_cast<double>(v) / GridSize)) * GridSize;
}

// Tries numbers from 1 over the names of all pages and takes the first gap: with Memo1 and Memo3
// in use it returns Memo2. It needs a report to be set.
std::string ThvReportDesigner::UniqueName(const std::string& base) const {
  std::vector<std::string> names;
  for (const auto& page : report_->Pages)
    for (const TfrView* v : page->Objects()) names.push_back(v->Name);
  for (int n = 1;; ++n) {
    const std::string name = base + std::to_string(n);
    if (std::find(names.begin(), names.end(), name) == names.end()) return name;
  }
}

// Creates a view for the tool, snaps it to the grid and makes it the whole selection. It returns
// null, with nothing changed, when there is no page, the tool is unknown or the band type is
// refused.
TfrView* ThvReportDesigner::InsertObject(int tag, int x, int y) {
  TfrPage* page = CurrentPage();
  if (page == nullptr) return nullptr;
  std::unique_ptr<TfrView> view;
  const int left = Snap(x), top = Snap(y);
  switch (tag) {
    case itMemo: view = std::make_unique<TfrMemoView>(); break;
    case itRichText: view = std::make_unique<TfrRichView>(); break;
    case itSubReport: view = std::make_unique<TfrSubReportView>(); break;
    case itLine: view = std::make_unique<TfrLineView>(); break;
    case itBand: {
      int type = btMasterData;
      if (AskBandType && !AskBandType(type)) return nullptr;
      if (type < 0 || type > kfrLastBandType) return nullptr;
      view = std::make_unique<TfrBandView>(static_cast<TfrBandType>(type));
      break;
    }
    default: return nullptr;
  }
  // Taken only after the band question, so a cancelled insert leaves no empty undo step.
  AddUndoStep();
  view->Name = UniqueName(BaseName(view->Kind));
  if (view->IsBand()) {
    // A band spans the page between its margins.
    const QSize size = PageSize(*page);
    // The x position is ignored for a band.
    view->Left = page->MarginLeft;
    view->Width = std::max(1, size.width() - page->MarginLeft - page->MarginRight);
    view->Top = top;
    view->Height = 36;
  } else {
    view->Left = left;
    view->Top = top;
    view->Width = 108;
    // At 18 units per 5 mm, a memo is 30 by 5 mm, and a line starts flat.
    view->Height = view->Kind == okLine ? 0 : view->Kind == okMemo ? 18 : 36;
  }
  TfrView& added = page->Add(std::move(view));
  Changed();
  Select({&added});
  return &added;
}

TfrView* ThvReportDesigner::InsertMemo(const std::string& text, int x, int y) {
  TfrView* memo = InsertObject(itMemo, x, y);
  if (memo != nullptr) {
    memo->Memo = {text};
    // InsertObject built the adapter while the memo was still empty, so it is built again for the
    // text. This drops the adapter the host was told about, and DropField therefore announces the
    // selection once more.
    RebuildSelection();
    page_->update();
  }
  return memo;
}

TfrView* ThvReportDesigner::DropField(const std::string& dragged, int x, int y) {
  TfrView* memo = InsertMemo(DroppedFieldText(dragged), x, y);
  if (memo != nullptr && OnSelectionChanged) OnSelectionChanged();
  return memo;
}

// Moves by the exact distance without snapping to the grid. A zero move leaves no undo step.
void ThvReportDesigner::MoveSelection(int dx, int dy) {
  if (selection_.empty() || (dx == 0 && dy == 0)) return;
  AddUndoStep();
  for (TfrView* v : selection_) {
    v->Left += dx;
    v->Top += dy;
  }
  Changed();
}

void ThvReportDesigner::ResizeSelection(int dw, int dh) {
  if (selection_.empty() || (dw == 0 && dh == 0)) return;
  AddUndoStep();
  for (TfrView* v : selection_) {
    // A line may be flat, any other object keeps a size of at least one unit.
    const int least = v->Kind == okLine ? 0 : 1;
    v->Width = std::max(least, v->Width + dw);
    v->Height = std::max(least, v->Height + dh);
  }
  Changed();
}

void ThvReportDesigner::AlignSelection(TReportAlignment how) {
  if (selection_.empty()) return;
  AddUndoStep();
  int minLeft = INT32_MAX, minTop = INT32_MAX, maxRight = INT32_MIN, maxBottom = INT32_MIN;
  for (const TfrView* v : selection_) {
    minLeft = std::min(minLeft, v->Left);
    minTop = std::min(minTop, v->Top);
    maxRight = std::max(maxRight, v->Left + v->Width);
    maxBottom = std::max(maxBottom, v->Top + v->Height);
  }
  // The centre alignments measure from this view while the loop writes to it. That works because
  // its own result equals its old position, so later views see the same centre.
  const TfrView& first = *selection_.front();
  // The band the first object lies in (by its top), else the page.
  QRect band(0, 0, 0, 0);
  if (const TfrPage* page = CurrentPage()) {
    const QSize size = PageSize(*page);
    band = QRect(0, 0, size.width(), size.height());
    for (const TfrView* b : page->Objects())
      if (b->IsBand() && first.Top >= b->Top && first.Top < b->Top + std::max(b->Height, 1)) band = Bounds(*b);
  }
  // Moves the selection as a block, keeping the distances within it. For a band at 20 with width
  // 716 and a block from 100 to 208, the shift is 20 + 304 - 100 = 224, which leaves 304 free on
  // both sides.
  const int dxBand = band.left() + (band.width() - (maxRight - minLeft)) / 2 - minLeft;
  const int dyBand = band.top() + (band.height() - (maxBottom - minTop)) / 2 - minTop;
  for (TfrView* v : selection_) {
    switch (how) {
      case raLeft: v->Left = minLeft; break;
      case raTop: v->Top = minTop; break;
      case raRight: v->Left = maxRight - v->Width; break;
      case raBottom: v->Top = maxBottom - v->Height; break;
      case raHorizontalCentres: v->Top = first.Top + first.Height / 2 - v->Height / 2; break;
      case raVerticalCentres: v->Left = first.Left + first.Width / 2 - v->Width / 2; break;
      case raHorizontalInBand: v->Left += dxBand; break;
      case raVerticalInBand: v->Top += dyBand; break;
    }
  }
  Changed();
}

void ThvReportDesigner::SizeSelection(TReportSizing how) {
  if (selection_.empty()) return;
  AddUndoStep();
  // The start value is the opposite extreme, so the first view always replaces it. Heights of 18
  // and 36 with rsHeightMax both become 36.
  int value = (how == rsWidthMin || how == rsHeightMin) ? INT32_MAX : INT32_MIN;
  for (const TfrView* v : selection_) {
    const int size = (how == rsWidthMax || how == rsWidthMin) ? v->Width : v->Height;
    value = (how == rsWidthMin || how == rsHeightMin) ? std::min(value, size) : std::max(value, size);
  }
  for (TfrView* v : selection_) ((how == rsWidthMax || how == rsWidthMin) ? v->Width : v->Height) = value;
  Changed();
}

void ThvReportDesigner::CopySelection() {
  if (selection_.empty()) return;
  // In page order, so that bands stay under their objects when pasted.
  std::vector<const TfrView*> objects;
  for (const TfrView* v : CurrentPage()->Objects())
    if (std::find(selection_.begin(), selection_.end(), v) != selection_.end()) objects.push_back(v);
  const std::string bytes = ReportObjectsToClipboard(objects);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kReportObjectsMime), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // The clipboard takes ownership of the mime data.
  QApplication::clipboard()->setMimeData(data);
}

void ThvReportDesigner::CutSelection() {
  if (selection_.empty()) return;
  CopySelection();
  DeleteSelection();
}

bool ThvReportDesigner::Paste() {
  TfrPage* page = CurrentPage();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (page == nullptr || data == nullptr || !data->hasFormat(QString::fromLatin1(kReportObjectsMime))) return false;
  const QByteArray bytes = data->data(QString::fromLatin1(kReportObjectsMime));
  std::vector<std::unique_ptr<TfrView>> pasted;
  // The bytes are decoded before the undo step is taken, so unreadable data changes nothing.
  if (!ReportObjectsFromClipboard(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), pasted))
    return false;
  AddUndoStep();
  std::vector<TfrView*> added;
  for (auto& v : pasted) {
    // Names stay unique in the report; a pasted copy gets the next free one.
    if (v->Name.empty() || report_->Pages.end() != std::find_if(report_->Pages.begin(), report_->Pages.end(), [&](const auto& pg) {
          return pg->FindObject(v->Name) != nullptr;
        }))
      v->Name = UniqueName(BaseName(v->Kind));
    added.push_back(&page->Add(std::move(v)));
  }
  Changed();
  Select(added);
  return true;
}

void ThvReportDesigner::DeleteSelection() {
  TfrPage* page = CurrentPage();
  if (page == nullptr || selection_.empty()) return;
  AddUndoStep();
  // Removing a view destroys what its adapter points at, so the adapters go first. The undo step
  // above has already recorded the selected positions.
  DropAdapters();
  for (const TfrView* v : selection_) page->Remove(v);
  selection_.clear();
  Changed();
  SelectionChangedByUser();
}

// ---- the mouse on the page

void ThvReportDesigner::PagePress(QMouseEvent* event) {
  page_->setFocus();
  if (event->button() != Qt::LeftButton || (event->modifiers() & Qt::ControlModifier)) return;
  const QPoint at = event->position().toPoint();
  dragStart_ = dragNow_ = at;
  dragChanged_ = false;
  drag_ = dkNone;
  if (insertTool_ != itNone) {
    const int tool = insertTool_;
    // The tool serves for one insert only and is reset before the object is created.
    insertTool_ = itNone;
    InsertObject(tool, at.x(), at.y());
    return;
  }
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
  // The bottom-right handle of a selected object sizes the selection.
  for (TfrView* v : selection_) {
    const QRect r = Bounds(*v);
    // A view at left 100 with width 108 has its right edge at 207, so x from 203 to 211 catches
    // the handle.
    if (std::abs(at.x() - r.right()) <= kHandle && std::abs(at.y() - r.bottom()) <= kHandle && !shift) {
      drag_ = dkResize;
      break;
    }
  }
  if (drag_ == dkNone) {
    TfrView* hit = ObjectAt(at.x(), at.y());
    if (hit == nullptr) {
      if (!shift) selection_.clear();
      // Without Shift the rubber band starts from an empty selection, with Shift it adds to the
      // present one.
      drag_ = dkRubber;
    } else {
      const auto it = std::find(selection_.begin(), selection_.end(), hit);
      // Shift toggles the view and starts no drag.
      if (shift) {
        if (it != selection_.end()) selection_.erase(it);
        else selection_.push_back(hit);
      } else {
        // A press on a view already selected keeps the whole selection, so that the group can be
        // dragged together.
        if (it == selection_.end()) selection_ = {hit};
        drag_ = dkMove;
      }
    }
  }
  // Runs parallel to selection_: entry i holds the place and size of view i at the press.
  dragOrigins_.clear();
  for (const TfrView* v : selection_) dragOrigins_.push_back(QRect(v->Left, v->Top, v->Width, v->Height));
  page_->update();
}

void ThvReportDesigner::PageMove(QMouseEvent* event) {
  if (drag_ == dkNone) return;
  dragNow_ = event->position().toPoint();
  const int dx = dragNow_.x() - dragStart_.x(), dy = dragNow_.y() - dragStart_.y();
  if (drag_ == dkMove || drag_ == dkResize) {
    // One undo step covers the whole drag, and a click without movement adds none.
    if (!dragChanged_ && (dx != 0 || dy != 0)) {
      // The step records the objects where the drag found them.
      AddUndoStep();
      dragChanged_ = true;
    }
    // Each move is computed from the origins, not from the last position, so rounding to the grid
    // does not add up.
    for (size_t i = 0; i < selection_.size() && i < dragOrigins_.size(); ++i) {
      TfrView* v = selection_[i];
      const QRect& o = dragOrigins_[i];
      if (drag_ == dkMove) {
        v->Left = Snap(o.x() + dx);
        v->Top = Snap(o.y() + dy);
      } else {
        const int least = v->Kind == okLine ? 0 : 1;
        // The edge snaps, not the width: left 16, width 108 and 5 to the right give 129, which
        // snaps to 128, so the width becomes 112.
        v->Width = std::max(least, Snap(o.x() + o.width() + dx) - o.x());
        v->Height = std::max(least, Snap(o.y() + o.height() + dy) - o.y());
      }
    }
    if (dragChanged_) Changed();
  }
  page_->update();
}

void ThvReportDesigner::PageRelease(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (drag_ == dkRubber) {
    const QRect band = QRect(dragStart_, dragNow_).normalized();
    // A rubber band of one or two pixels in both directions counts as a plain click and selects
    // nothing.
    if (band.width() > 2 || band.height() > 2) {
      // Touching an object is enough to select it. Bands are left out, as they lie beneath most of
      // the page's objects and would join nearly every rubber band.
      for (TfrView* v : CurrentPage()->Objects())
        if (!v->IsBand() && band.intersects(Bounds(*v)) &&
            std::find(selection_.begin(), selection_.end(), v) == selection_.end())
          selection_.push_back(v);
    }
  }
  drag_ = dkNone;
  page_->update();
  if (doubleClicked_) {
    doubleClicked_ = false;
    // The adapters still come from the first click's release. The data field editor opens only for
    // a single selected memo.
    const auto views = ViewAdapters();
    if (views.size() == 1 && dynamic_cast<TfrMemoViewAsInspectable*>(views.front()) != nullptr && OnEditDataField)
      OnEditDataField();
    return;
  }
  // Runs after every other left release, even when the selection stayed the same, so the adapters
  // are rebuilt with the moved or resized values.
  SelectionChangedByUser();
}

// Only sets a flag; the editor opens on the release that follows, when the mouse button is up
// again.
void ThvReportDesigner::PageDoubleClick() { doubleClicked_ = true; }
