// Pasted clipboard bytes: refused, or objects that copy to bytes which
// paste to the same objects and copy to the same bytes again.  Shared by
// the fuzz target and the test that replays its corpus.
#pragma once

#include <string>
#include <string_view>

#include "app/reports/model/ReportClipboard.h"

namespace report_clipboard_fuzzing {

enum class Outcome { Pasted, Refused, Broken };

inline Outcome Paste(std::string_view input) {
  auto copy = [](const std::vector<std::unique_ptr<TfrView>>& objects) {
    std::vector<const TfrView*> views;
    for (const auto& v : objects) views.push_back(v.get());
    return ReportObjectsToClipboard(views);
  };
  try {
    std::vector<std::unique_ptr<TfrView>> objects;
    if (!ReportObjectsFromClipboard(input, objects)) return objects.empty() ? Outcome::Refused : Outcome::Broken;
    const std::string first = copy(objects);
    std::vector<std::unique_ptr<TfrView>> again;
    if (!ReportObjectsFromClipboard(first, again) || again.size() != objects.size()) return Outcome::Broken;
    return copy(again) == first ? Outcome::Pasted : Outcome::Broken;
  } catch (...) {
    return Outcome::Broken;
  }
}

}  // namespace report_clipboard_fuzzing
