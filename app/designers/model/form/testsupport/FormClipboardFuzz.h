// What the clipboard fuzz target checks on any text, shared with the test
// that replays its corpus: the text is pasted into a one-page form as the
// designer pastes it (unique names, the paste offsets within the page), and
//  - reading never throws, and stops with an error or reads everything;
//  - every object read writes back to a description that reads the same;
//  - the pasted names are all different;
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
    const std::string name =
        QelMakeUniqueName(object.Name, [&names](const std::string& n) { return names.count(n) != 0; });
    if (!names.insert(name).second) return false;
    object.Element->Name = name;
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
