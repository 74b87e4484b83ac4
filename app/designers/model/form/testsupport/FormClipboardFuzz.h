// What the clipboard fuzz target checks on any text, shared with the test
// that replays its corpus: the text is pasted into a one-page form as the
// designer pastes it (unique names, the paste offsets within the page), and
//  - reading never throws, and stops with an error or reads everything;
//  - every object read writes back to a description that reads the same;
//  - the pasted names are all different, those on a page control's pages
//    too;
//  - the form with the pasted elements saves and reloads to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <set>
#include <string>

#include "app/designers/model/form/QelFormClipboardText.h"
#include "app/designers/model/form/QelFormDesignRules.h"
#include "app/forms/model/QelMask.h"

namespace form_clipboard_fuzz {

// Adds the names of the element and of every element on its pages; false
// when one of them was there already.
inline bool TakeNames(const TQelMaskElement& element, std::set<std::string>& names) {
  if (!element.Name.empty() && !names.insert(element.Name).second) return false;
  if (const auto* pages = dynamic_cast<const TQelPageControlElement*>(&element))
    for (int p = 0; p < pages->GetPageCount(); ++p)
      for (int i = 0; i < pages->GetPage(p).GetElementCount(); ++i)
        if (!TakeNames(pages->GetPage(p).GetElement(i), names)) return false;
  return true;
}

inline bool RunClipboardPaste(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TQelClipboardRead read;
  try {
    read = QelDecodeClipboardText(text);
  } catch (...) {
    return false;
  }
  TQelMask mask;
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 600;
  page->Height = 400;
  std::set<std::string> names;
  for (TQelClipboardObject& object : read.Objects) {
    const std::string again = QelEncodeClipboardObject(object.Name, object.ClassName, *object.Element);
    TQelClipboardRead reread = QelDecodeClipboardText(again);
    if (!reread.Error.empty() || reread.Objects.size() != 1) return false;
    if (QelMaskElementBytes(*reread.Objects[0].Element) != QelMaskElementBytes(*object.Element)) return false;
    QelNamePastedElement(*object.Element, [&names](const std::string& n) { return names.count(n) != 0; });
    if (!TakeNames(*object.Element, names)) return false;
    const TQelDesignRect stored{object.Element->Left, object.Element->Top, 0, 0};
    const TQelDesignRect placed = QelPastePlacement(stored, page->Width, page->Height);
    if (placed.Top > page->Height && placed.Top != 10) return false;
    if (placed.Left > page->Width && placed.Left != 10) return false;
    page->AddElement(std::move(object.Element));
  }
  mask.AddPage(std::move(page));
  try {
    const std::string bytes = TQelFormFile::ToBytes(mask);
    TQelMask reloaded;
    TQelFormFile::FromBytes(bytes, "Fuzz.frm", reloaded);
    if (TQelFormFile::ToBytes(reloaded) != bytes) return false;
  } catch (const std::exception&) {
    // Elements that read are elements that write: a failure here is a fault.
    return false;
  }
  return true;
}

}  // namespace form_clipboard_fuzz
