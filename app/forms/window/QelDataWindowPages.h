// The pages of a data window: showing a page of its page control (or of a
// page-control element), the form and table views, and the before-change
// bookkeeping that keeps the form page when the user goes to the table
// page and back.
#pragma once

#include <cstdint>

class TQelDataWindow;
class TQelPageControl;

// Page codes besides a 1-based page number.
constexpr int32_t kQelFirstPage = -4;
constexpr int32_t kQelPriorPage = -3;
constexpr int32_t kQelNextPage = -2;
constexpr int32_t kQelLastPage = -1;

// Shows the page and answers the current page number (1-based), 0 without
// a page control.  Only an existing, enabled page is shown.
int32_t QelShowPage(TQelDataWindow& window, int32_t page, TQelPageControl* pages);
// The window's own page control.
int32_t QelShowPage(TQelDataWindow& window, int32_t page);

void QelSetFormView(TQelDataWindow& window, bool on);
bool QelGetFormView(const TQelDataWindow& window);
// 1 for the form view, 2 for the table view.
int32_t QelGetView(const TQelDataWindow& window);
// 0 switches over, 1 the form view, 2 the table view; others nothing.
void QelSetView(TQelDataWindow& window, int64_t mode);

// The page actions: the next or previous page that can be shown, skipping
// disabled ones.
void QelShowNextEnabledPage(TQelDataWindow& window);
void QelShowPriorEnabledPage(TQelDataWindow& window);

// The before-change handler of the window's page control (allow already
// set by the sheet's enable condition).
void QelNotePageChange(TQelDataWindow& window, TQelPageControl* pages, int32_t newIndex, bool allow);
