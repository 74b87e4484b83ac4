// See QelDataWindowTabTarget.h.
#include "app/forms/window/QelDataWindowTabTarget.h"

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowPages.h"

// Resolves a one-time tab target: it uses up the noted key, climbs from the control left to the
// nearest page control or the window, shows the target page if there is one, and picks the 1-based
// position from the tab order of that page or of the window.
QWidget* QelGetTabTargetControl(TQelDataWindow& window, QWidget* control) {
  const int32_t key = window.NavigationKey;
  if (key == 0 || !window.TabTarget.IsSet() || control == nullptr) return nullptr;
  window.NavigationKey = 0;
  const bool forward = key == kQelNavigateTab || key == kQelNavigateEnter;
  TQelPageControl* pages = nullptr;
  QWidget* up = control->parentWidget();
  while (up != nullptr && up != &window) {
    pages = qobject_cast<TQelPageControl*>(up);
    if (pages != nullptr) break;
    up = up->parentWidget();
  }
  // The climb ended without meeting the window: the control belongs elsewhere.
  if (pages == nullptr && up == nullptr) return nullptr;
  QWidget* container = &window;
  if (pages != nullptr) {
    const int32_t page = forward ? window.TabTarget.PageForward : window.TabTarget.PageBackward;
    // A page that is unset or out of range leaves the window as container, so the position then
    // counts in the window's whole tab order.
    if (page > 0 && page <= pages->PageCount()) {
      QelShowPage(window, page, pages);
      container = pages->ActivePage();
    }
  }
  const int32_t position = forward ? window.TabTarget.Forward : window.TabTarget.Backward;
  if (container == nullptr || position <= 0) return nullptr;
  const std::vector<QWidget*> order = GetTabOrderList(container);
  if (position > static_cast<int32_t>(order.size())) return nullptr;
  return order[static_cast<size_t>(position - 1)];
}
