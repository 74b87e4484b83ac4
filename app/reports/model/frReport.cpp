/*
 * Implements the ownership side of the report model: a report owns its pages, and a page owns its
 * views next to the raw chunks in one ordered list. Copies are deep, so a copied report or page
 * can be edited without touching the original. Pointers and references handed out stay owned by
 * the page or report.
 */
#include "app/reports/model/frReport.h"

#include <algorithm>

#include "foundation/hvObject.h"

ReportFont DefaultReportFont() {
  ReportFont f;
  f.Record.SetFaceName("Arial");
  f.Record.SetHeight(-13);  // 10 pt at 96 dots per inch
  f.Record.SetWeight(400);
  f.Record.SetCharSet(1);
  return f;
}

TfrPage::TfrPage() = default;

// Written by hand because Items holds unique_ptr, which cannot be copied. A new page field must be
// added to this list too, or copies silently get its default.
TfrPage::TfrPage(const TfrPage& other)
    : PaperSize(other.PaperSize),
      PaperWidth(other.PaperWidth),
      PaperHeight(other.PaperHeight),
      Orientation(other.Orientation),
      MarginLeft(other.MarginLeft),
      MarginTop(other.MarginTop),
      MarginRight(other.MarginRight),
      MarginBottom(other.MarginBottom),
      UseMargins(other.UseMargins),
      Columns(other.Columns),
      ColumnGap(other.ColumnGap),
      Extra(other.Extra) {
  for (const PageItem& item : other.Items) {
    if (const auto* view = std::get_if<std::unique_ptr<TfrView>>(&item))
      Items.emplace_back((*view)->Clone());
    else
      Items.emplace_back(std::get<RawChunk>(item));
  }
}

TfrView& TfrPage::Add(std::unique_ptr<TfrView> view) {
  // Taken before the move, which leaves view null. The object itself stays where it is when Items
  // grows.
  TfrView& added = *view;
  Items.emplace_back(std::move(view));
  return added;
}

std::vector<TfrView*> TfrPage::Objects() const {
  std::vector<TfrView*> views;
  for (const PageItem& item : Items)
    if (const auto* view = std::get_if<std::unique_ptr<TfrView>>(&item)) views.push_back(view->get());
  return views;
}

// With duplicate names the first in page order is found.
TfrView* TfrPage::FindObject(const std::string& name) const {
  for (TfrView* view : Objects())
    if (view->Name == name) return view;
  return nullptr;
}

bool TfrPage::Remove(const TfrView* view) {
  auto it = std::find_if(Items.begin(), Items.end(), [view](const PageItem& item) {
    const auto* v = std::get_if<std::unique_ptr<TfrView>>(&item);
    return v && v->get() == view;
  });
  if (it == Items.end()) return false;
  // Destroys the view, so the caller's pointer is dead afterwards.
  Items.erase(it);
  return true;
}

TfrReport::TfrReport(const TfrReport& other)
    : DoublePass(other.DoublePass),
      Extra(other.Extra),
      Leading(other.Leading),
      Trailing(other.Trailing),
      Foreign(other.Foreign),
      Held(other.Held) {
  for (const auto& page : other.Pages) Pages.push_back(std::make_unique<TfrPage>(*page));
}

void TfrReport::Clear() {
  Pages.clear();
  DoublePass = false;
  Extra.clear();
  Leading.clear();
  Trailing.clear();
  Foreign = false;
  Held.clear();
}

TfrPage& TfrReport::AddPage() {
  Pages.push_back(std::make_unique<TfrPage>());
  return *Pages.back();
}

TfrPage& TfrReport::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *Pages[static_cast<size_t>(index)];
}

void TfrReport::SetForeign(std::string heldStream) {
  // Must come first, since it also resets Foreign and Held. The parameter is a copy of its own, so
  // clearing Held cannot empty it.
  Clear();
  Foreign = true;
  Held = std::move(heldStream);
  AddPage();
}
