/*
 * Turns report objects into clipboard bytes and back by way of a temporary TfrReport, so both
 * directions use the report stream's own writer and reader.
 */
#include "app/reports/model/ReportClipboard.h"

#include "app/reports/model/frReportStream.h"
#include "foundation/hvStream.h"

std::string ReportObjectsToClipboard(const std::vector<const TfrView*>& objects) {
  TfrReport clip;
  TfrPage& page = clip.AddPage();
  for (const TfrView* v : objects) page.Add(v->Clone());
  return SaveReportStream(clip);
}

bool ReportObjectsFromClipboard(std::string_view bytes, std::vector<std::unique_ptr<TfrView>>& objects) {
  objects.clear();
  TfrReport clip;
  try {
    LoadReportStream(bytes, clip);
  } catch (const EStreamError&) {
    return false;
  }
  if (clip.IsForeign()) return false;
  // The temporary report destroys its views on return, so the caller gets clones.
  for (const auto& page : clip.Pages)
    for (const TfrView* v : page->Objects()) objects.push_back(v->Clone());
  return !objects.empty();
}
