/*
 * Checks the parts of ThvRenderer that have a body, through a subclass that fills in the abstract
 * operations with empty ones. One test calls RenderPage first without a handler, expecting an
 * exception that names the renderer, and then with one, expecting the same renderer and page
 * number to arrive. The other reads the default resolution, sheet sizes and map mode.
 */
#include "language/scripting/hvRenderer.h"

#include <gtest/gtest.h>

namespace {

// Overrides only what the contract leaves abstract.
class BareRenderer : public ThvRenderer {
 public:
  std::string GetFontName() override { return {}; }
  void SetFontName(const std::string&) override {}
  int32_t GetFontSize() override { return 0; }
  void SetFontSize(int32_t) override {}
  int32_t GetFontStyle() override { return 0; }
  void SetFontStyle(int32_t) override {}
  void GetPosition(int32_t& x, int32_t& y) override { x = y = 0; }
  void TextOut(const std::u16string&) override {}
  void DrawGraphic(const ThvPicture&, int32_t, int32_t) override {}
  void MoveTo(int32_t, int32_t) override {}
  void LineTo(int32_t, int32_t) override {}
  void TextExtent(const std::u16string&, int32_t, int32_t&, int32_t&) override {}
  void GetCharMetrics(int32_t&, int32_t&) override {}
  void BeginPage() override {}
  int32_t EndPage() override { return 0; }
};

}  // namespace

TEST(hvRenderer, RenderPageNeedsItsEvent) {
  BareRenderer renderer;
  renderer.Name = "PreviewRenderer";
  try {
    renderer.RenderPage(1);
    // FAIL returns from the test, so the second half runs only after the exception was raised and
    // its text compared.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Renderer PreviewRenderer has no OnRenderPage event.");
  }
  int32_t rendered = 0;
  renderer.OnRenderPage = [&](ThvRenderer& r, int32_t page) {
    EXPECT_EQ(&r, &renderer);
    rendered = page;
  };
  renderer.RenderPage(7);
  EXPECT_EQ(rendered, 7);
}

TEST(hvRenderer, DefaultsAre254PerInchOnA1000Sheet) {
  BareRenderer renderer;
  // Both start at 0, so a GetResolution that wrote nothing would fail the first comparisons.
  int32_t x = 0, y = 0;
  renderer.GetResolution(x, y);
  EXPECT_EQ(x, 254);
  EXPECT_EQ(y, 254);
  renderer.GetSheetSize(1, x, y);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 1000);
  renderer.GetSheetSizeMapped(1, x, y);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 1000);
  EXPECT_EQ(renderer.MapMode, drmPixel);
  renderer.BeginDoc();  // does nothing
  renderer.EndDoc();
}
