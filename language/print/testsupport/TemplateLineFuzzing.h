// The checks of the template-line fuzz target, shared with the test that
// replays its corpus: any bytes read as a template line end, a status names
// a byte inside them, every drawing lands at a position of the output's
// 16-bit range (an indent from the bytes may well lie off the sheet), the
// left margin is put back, and a line repeated while its overflow slots
// hold text runs out of text.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/hvCodePage.h"
#include "language/print/VlnPrintHooks.h"
#include "language/print/VlnTemplateLine.h"

namespace template_line_fuzzing {

constexpr int32_t kSheetWidth = 600, kSheetLength = 400;

// A language whose expressions are "A" n text or a code and an index into
// a few values, and whose operands are one signed byte: it always moves on.
class TFuzzLanguage : public TVlnTemplateLanguage {
 public:
  int16_t Evaluate(std::string_view bytes, size_t& pos, bool, TVlnTemplateValue& value) override {
    if (pos + 1 >= bytes.size()) {
      pos = bytes.size();
      return 9;
    }
    const size_t n = static_cast<uint8_t>(bytes[pos + 1]);
    if (bytes[pos] == 'A') {
      const size_t end = std::min(bytes.size(), pos + 2 + n);
      value.Text = hvAnsiToWide(bytes.substr(pos + 2, end - pos - 2));
      pos = end;
      return 0;
    }
    pos += 2;
    switch (n % 5) {
      case 0: value.Text = u"wort wort-wort wortwortwortwortwortwort"; break;
      case 1: value.Type = TVlnTemplateValue::kFloat, value.Number = 1234567.891, value.Decimals = 2; break;
      case 2: value.Type = TVlnTemplateValue::kMemo, value.Text = u"zeile eins\r\nzeile zwei\n\ndrei vier f\u00fcnf"; break;
      case 3: value.Type = TVlnTemplateValue::kBlob, value.Bytes = std::string("\x03\x00\0\0bild.bmp", 12); break;
      default: value.Type = TVlnTemplateValue::kInteger, value.Number = -42; break;
    }
    return 0;
  }
  int16_t ReadNumber(std::string_view bytes, size_t& pos, int32_t& number) override {
    if (pos >= bytes.size()) return 9;
    number = static_cast<int8_t>(bytes[pos++]);
    return 0;
  }
  int16_t ReadField(uint8_t kind, uint16_t, TVlnTemplateValue& value) override {
    if (kind > 3) return kVlnTemplateBadColumn;
    value.Text = u"feld";
    return 0;
  }
  int16_t ReadLinkField(std::string_view bytes, size_t& pos, TVlnTemplateValue& value) override {
    if (pos >= bytes.size()) return kVlnTemplateBadColumn;
    if (bytes[pos++] == 0) return kVlnTemplateNoRecord;
    value.Text = u"verkn\u00fcpft";
    return 0;
  }
  bool ReadPictureFile(const std::u16string&, std::string& bytes) override {
    bytes = "BM";
    return true;
  }
  void PageBreak() override {
    if (Out) Out->GotoLine(0);
  }
  int16_t ForEachDetailRecord(const std::array<uint8_t, 32>& tables, std::u16string_view,
                              const std::function<void()>& row) override {
    if (++Depth <= 3)
      for (int i = 0; i < tables[0] % 4; ++i) row();
    --Depth;
    return 0;
  }
  TVlnPrintText* Out = nullptr;
  int Depth = 0;
};

inline bool& Outside() {
  static bool outside = false;
  return outside;
}
inline void Check(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x > 32767 || y > 32767) Outside() = true;
}
inline void Extent(const uint16_t* text, int32_t n, int32_t* w, int32_t* h) {
  int32_t len = 0;
  while (text[len] && (n < 0 || len < n)) ++len;
  *w = 30 * len;
  *h = 50;
}
inline void Sheet(int32_t* w, int32_t* l) { *w = kSheetWidth, *l = kSheetLength; }
inline void TextOut(int32_t x, int32_t y, const uint16_t*) { Check(x, y); }
inline void Image(const void*, int32_t size, int32_t, int32_t x, int32_t y, int32_t w, int32_t h) {
  Check(x, y);
  if (size < 0 || w <= 0 || h <= 0) Outside() = true;
}

inline bool PrintsCleanly(std::string_view bytes) {
  const TVlnPrintHookSet saved = VlnPrintHooks();
  VlnPrintHooks() = TVlnPrintHookSet{};
  VlnPrintHooks().TextExtent = Extent;
  VlnPrintHooks().SheetSize = Sheet;
  VlnPrintHooks().TextOut = TextOut;
  VlnPrintHooks().DrawImage = Image;
  Outside() = false;
  bool ok = true;
  {
    TVlnFontTable fonts;
    fonts.DefineFont(u"Normal=Arial,12");
    TVlnPrintText out(fonts);
    TFuzzLanguage language;
    language.Out = &out;
    TVlnTemplateLine line(out, language);
    out.OpenOutput(0, {});
    out.EnterOutput();
    out.ReadSheetSize();
    out.SetupPage(0);
    out.GotoLine(0);
    out.SetPageOpen(true);
    const int32_t left = out.LeftMargin();
    int16_t status = line.PrintTemplateLine(bytes);
    if (status != 0 && line.StatusPosition() > bytes.size()) ok = false;
    // Each repeat prints at least one line of the rests; a bounded number
    // of pages must see them through.
    for (int round = 0; line.HasOverflowText() && round < 4096; ++round) {
      out.GotoLine(0);
      line.PrintTemplateLine(bytes);
    }
    if (line.HasOverflowText()) ok = false;
    if (out.LeftMargin() != left) ok = false;
    out.LeaveOutput();
    out.CloseOutput();
  }
  VlnPrintHooks() = saved;
  return ok && !Outside();
}

}  // namespace template_line_fuzzing
