// The page renderer that writes a job's text into a plain text file, in
// Windows-1252 ("Windows-Text") or code page 850 ("DOS-Text").  Every move
// to a lower position starts one new line; horizontal positions, rules,
// pictures, fonts and page breaks are not reproduced.  A character cell is
// 10 x 10 map units.
//
// A page that ends inside a line ends that line at the next move, even when
// the new page starts at the top, so that two pages' lines never run
// together.
//
// Invariants: the file is open exactly between BeginDoc and EndDoc; a
// failed write or close raises engine error 3 with the file name, so a
// job never reports a file as written that is not.
#pragma once

#include <cstdint>
#include <string>

#include "language/scripting/hvRenderer.h"

class ThvFileRenderer : public ThvRenderer {
 public:
  ThvFileRenderer() = default;
  ~ThvFileRenderer() override;
  ThvFileRenderer(const ThvFileRenderer&) = delete;
  ThvFileRenderer& operator=(const ThvFileRenderer&) = delete;

  std::string FileName;
  // 1 writes code page 850; any other value Windows-1252.
  int32_t FileFormat = 0;

  std::string GetFontName() override { return "Font"; }
  void SetFontName(const std::string&) override {}
  int32_t GetFontSize() override { return 10; }
  void SetFontSize(int32_t) override {}
  int32_t GetFontStyle() override { return 0; }
  void SetFontStyle(int32_t) override {}
  void GetPosition(int32_t& x, int32_t& y) override;
  void TextOut(const std::u16string& text) override;
  void DrawGraphic(const ThvPicture&, int32_t, int32_t) override {}
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t, int32_t) override {}
  void TextExtent(const std::u16string& text, int32_t n, int32_t& width, int32_t& height) override;
  void GetCharMetrics(int32_t& width, int32_t& height) override;
  void GetSheetSize(int32_t page, int32_t& width, int32_t& height) override;
  // Creates or truncates the file; engine error 1 with the name when it
  // cannot.
  void BeginDoc() override;
  void EndDoc() override;
  void BeginPage() override;
  int32_t EndPage() override { return 0; }

 private:
  void Write(const std::string& bytes);

  int32_t handle_ = -1;
  int64_t written_ = 0;
  int32_t column_ = 0;
  int32_t linePosition_ = 0;
  // The last page ended inside a line: the next move breaks it.
  bool breakPending_ = false;
};
