// See QelDataWindowPages.h.
#include "app/forms/window/QelDataWindowPages.h"

#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/window/QelDataWindow.h"

namespace {

// A switch made by the window must not run the user's before-change
// bookkeeping a second time.
class DetachedBeforeChange {
 public:
  explicit DetachedBeforeChange(TQelPageControl& pages) : pages_(pages), saved_(pages.OnBeforeChangePage) {
    pages_.OnBeforeChangePage = nullptr;
  }
  // Runs at the end of the scope, also when a page switch throws, so the handler is put back
  // either way; the page control must outlive this object.
  ~DetachedBeforeChange() { pages_.OnBeforeChangePage = saved_; }

 private:
  TQelPageControl& pages_;
  TQelBeforeChangePage saved_;
};

}  // namespace

int32_t QelShowPage(TQelDataWindow& window, int32_t page, TQelPageControl* pages) {
  if (pages == nullptr) return 0;
  const bool own = pages == window.PageControl();
  {
    DetachedBeforeChange detached(*pages);
    // With the handler detached, QelNotePageChange does not see this switch, so the page being
    // left is noted here, before the index moves. With TablePage 2 and index 2 showing, FormPage
    // becomes 3.
    if (own && page == window.TablePage && pages->currentIndex() + 1 != window.TablePage)
      window.FormPage = pages->currentIndex() + 1;
    switch (page) {
      case 0:
        break;
      case kQelFirstPage:
        pages->ShowFirstPage();
        break;
      case kQelPriorPage:
        pages->ShowPriorPage();
        break;
      case kQelNextPage:
        pages->ShowNextPage();
        break;
      case kQelLastPage:
        pages->ShowLastPage();
        break;
      default:
        // Numbers are 1-based and ShowPage takes an index; a number outside 1 to PageCount()
        // changes nothing.
        if (page > 0 && page <= pages->PageCount()) pages->ShowPage(page - 1);
        break;
    }
  }
  // Taken from the page showing now, not the one asked for, because a refused switch leaves the
  // index where it was.
  if (own) window.FormView = pages->currentIndex() + 1 != window.TablePage;
  return pages->currentIndex() + 1;
}

int32_t QelShowPage(TQelDataWindow& window, int32_t page) { return QelShowPage(window, page, window.PageControl()); }

void QelSetFormView(TQelDataWindow& window, bool on) {
  if (window.PageControl() == nullptr || window.FormView == on) return;
  // With TablePage 0, switching the form view off asks for page 0, which moves nothing, and
  // FormView is worked out anew from the page showing.
  QelShowPage(window, on ? window.FormPage : window.TablePage);
}

bool QelGetFormView(const TQelDataWindow& window) { return window.FormView; }

int32_t QelGetView(const TQelDataWindow& window) {
  // Without a table page there is no table view to be in.
  if (window.TablePage <= 0) return 1;
  return window.FormView ? 1 : 2;
}

void QelSetView(TQelDataWindow& window, int64_t mode) {
  if (mode == 0)
    QelSetFormView(window, !window.FormView);
  else if (mode == 1)
    QelSetFormView(window, true);
  else if (mode == 2)
    QelSetFormView(window, false);
}

void QelShowNextEnabledPage(TQelDataWindow& window) {
  TQelPageControl* pages = window.PageControl();
  if (pages == nullptr) return;
  const int start = pages->currentIndex();
  // start is an index, so start + 2 is the number of the page after it: from index 0 it tries page
  // 2, then 3 if 2 was refused. It ends once the index moves and does not wrap around.
  for (int page = start + 2; page <= pages->PageCount() && pages->currentIndex() == start; ++page)
    QelShowPage(window, page);
}

void QelShowPriorEnabledPage(TQelDataWindow& window) {
  TQelPageControl* pages = window.PageControl();
  if (pages == nullptr) return;
  const int start = pages->currentIndex();
  // As a 1-based number, start already names the page before: from index 2 it tries page 2, then
  // 1. On the first page the loop does not run.
  for (int page = start; page >= 1 && pages->currentIndex() == start; --page) QelShowPage(window, page);
}

// Relies on running before the switch: currentIndex() is still the page being left, newIndex the
// one coming.
void QelNotePageChange(TQelDataWindow& window, TQelPageControl* pages, int32_t newIndex, bool allow) {
  if (!allow || pages == nullptr || pages != window.PageControl()) return;
  if (pages->currentIndex() + 1 == window.TablePage) {
    window.FormPage = newIndex + 1;
    // The switch itself is the user's; only the flag follows it.
    window.FormView = true;
  } else if (newIndex + 1 == window.TablePage) {
    window.FormPage = pages->currentIndex() + 1;
    window.FormView = false;
  } else {
    window.FormPage = newIndex + 1;
  }
}
