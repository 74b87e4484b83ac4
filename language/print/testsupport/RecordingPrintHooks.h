// Recording print hooks for tests of template lines: every character is
// 30 x 50, the sheet 600 x 300 (20 characters across, 6 lines down); texts
// and pictures are logged as "text x,y ..." and "image ... kind k at x,y
// w x h", a page's beginning as "page".  The scope installs them and gives the previous hooks back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "language/print/VlnPrintHooks.h"

namespace recording_print_hooks {

inline std::vector<std::string>& Drawn() {
  static std::vector<std::string> drawn;
  return drawn;
}
inline int32_t Length(const uint16_t* text, int32_t n) {
  int32_t len = 0;
  while (text[len] && (n < 0 || len < n)) ++len;
  return len;
}
inline void Extent(const uint16_t* text, int32_t n, int32_t* w, int32_t* h) {
  *w = 30 * Length(text, n);
  *h = 50;
}
inline void Sheet(int32_t* w, int32_t* l) { *w = 600, *l = 300; }
inline void Out(int32_t x, int32_t y, const uint16_t* text) {
  std::u16string s(text, text + Length(text, -1));
  if (!s.empty()) Drawn().push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + hvWideToUtf8(s));
}
inline void Image(const void* data, int32_t size, int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h) {
  Drawn().push_back("image " + std::string(static_cast<const char*>(data), static_cast<size_t>(size)) + " kind " +
                    std::to_string(kind) + " at " + std::to_string(x) + "," + std::to_string(y) + " " +
                    std::to_string(w) + "x" + std::to_string(h));
}

inline int16_t BeginPage() {
  Drawn().push_back("page");
  return 0;
}

}  // namespace recording_print_hooks

class RecordingPrintHooksScope {
 public:
  RecordingPrintHooksScope() : saved_(VlnPrintHooks()) {
    namespace r = recording_print_hooks;
    // Only the printing hooks are replaced: the debugger's hook lives in
    // the same set, and a paused run without it would never resume.
    VlnPrintHooks() = TVlnPrintHookSet{};
    VlnPrintHooks().Debug = saved_.Debug;
    VlnPrintHooks().TextExtent = r::Extent;
    VlnPrintHooks().SheetSize = r::Sheet;
    VlnPrintHooks().TextOut = r::Out;
    VlnPrintHooks().DrawImage = r::Image;
    VlnPrintHooks().BeginPage = r::BeginPage;
    r::Drawn().clear();
  }
  ~RecordingPrintHooksScope() { VlnPrintHooks() = saved_; }
  RecordingPrintHooksScope(const RecordingPrintHooksScope&) = delete;
  RecordingPrintHooksScope& operator=(const RecordingPrintHooksScope&) = delete;
  std::vector<std::string>& Drawn() { return recording_print_hooks::Drawn(); }

 private:
  TVlnPrintHookSet saved_;
};
