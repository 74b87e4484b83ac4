/*
 * Writes a widget tree as indented text by recursion. DumpFormControls starts at the window with
 * depth 0, and DumpContainer appends one container's tab order and controls to a shared string,
 * then calls itself for each page of a page control it meets.
 */
#include "app/forms/window/testsupport/FormControlsDump.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"

namespace {

// Controls parked by a delete stand far above the form.
constexpr int kParkedAbove = -999;

// The control must be one QelMaskControlOf recognises, as its result is used without a check.
std::string NameOf(QWidget* control) {
  std::string name;
  QelMaskControlOf(control)->GetQelName(name);
  return name;
}

// The unsigned char parameter keeps UTF-8 bytes above 127 from reaching tolower as negative
// values, which is undefined.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Quoted(const QVariant& caption) { return " \"" + caption.toString().toStdString() + "\""; }

void DumpContainer(QWidget* container, const std::string& head, int depth, std::string& out) {
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out += indent + head + " tab order:";
  // Only direct children are named here; a control on a nested page belongs to that page's own
  // line.
  for (QWidget* w : GetTabOrderList(container))
    if (w->parentWidget() == container) out += " " + NameOf(w);
  out += "\n";
  std::vector<QWidget*> controls;
  // A child at y -999 is still listed, one at -1000 is not.
  for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (QelMaskControlOf(child) != nullptr && child->y() >= kParkedAbove) controls.push_back(child);
  // Names that differ only in case compare equal and keep their child order.
  std::stable_sort(controls.begin(), controls.end(),
                   [](QWidget* a, QWidget* b) { return Lower(NameOf(a)) < Lower(NameOf(b)); });
  for (QWidget* control : controls) {
    const QRect g = control->geometry();
    out += indent + "  " + NameOf(control) + " " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
           std::to_string(g.width()) + "x" + std::to_string(g.height());
    const QVariant caption = control->property("Caption");
    if (caption.isValid()) out += Quoted(caption);
    out += "\n";
    // Two levels deeper: for a page control in the window (2 spaces) the page line gets 4 spaces
    // and its controls 6.
    if (auto* pages = qobject_cast<TQelPageControl*>(control))
      for (int i = 0; i < pages->PageCount(); ++i)
        DumpContainer(pages->Page(i), "page " + std::to_string(i) + Quoted(pages->Page(i)->property("Caption")),
                      depth + 2, out);
  }
}

}  // namespace

std::string DumpFormControls(QWidget& window) {
  std::string out;
  DumpContainer(&window, "form " + std::to_string(window.width()) + "x" + std::to_string(window.height()), 0, out);
  return out;
}
