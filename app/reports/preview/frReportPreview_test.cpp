// The preview control: pages shown one at a time, moves kept inside the
// report, the zoom's sheet size, and a page's picture against its golden.
#include "app/reports/preview/frReportPreview.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include "app/reports/testsupport/CustomerReport.h"
#include "app/ui/testsupport/GoldenImage.h"

TEST(ReportPreview, MovesStayInsideTheReport) {
  CustomerReport r;
  const PreparedReport prepared = r.Prepare();
  TfrReportPreview preview;
  EXPECT_EQ(preview.PageCount(), 0);
  EXPECT_EQ(preview.PageNo(), 1);
  preview.Next();  // nothing to move to
  EXPECT_EQ(preview.PageNo(), 1);
  QSignalSpy changed(&preview, &TfrReportPreview::PageChanged);
  preview.ShowReport(&prepared);
  ASSERT_EQ(preview.PageCount(), 4);
  struct Step {
    void (TfrReportPreview::*move)();
    int32_t page;
  } steps[] = {{&TfrReportPreview::Prior, 1}, {&TfrReportPreview::Next, 2}, {&TfrReportPreview::Last, 4},
               {&TfrReportPreview::Next, 4},  {&TfrReportPreview::First, 1}};
  for (const Step& s : steps) {
    (preview.*s.move)();
    EXPECT_EQ(preview.PageNo(), s.page);
  }
  preview.SetPageNo(99);
  EXPECT_EQ(preview.PageNo(), 4);
  preview.SetPageNo(-3);
  EXPECT_EQ(preview.PageNo(), 1);
  // Shown, moved to 2, to 4, to 1, to 4, to 1; moves that stay do not signal.
  EXPECT_EQ(changed.count(), 6);
}

TEST(ReportPreview, TheZoomSizesTheSheetAndThePageMatchesItsGolden) {
  CustomerReport r;
  const PreparedReport prepared = r.Prepare();
  TfrReportPreview preview;
  preview.resize(600, 800);
  preview.ShowReport(&prepared);
  // A6 at 96 dpi: 105 x 148 mm.
  EXPECT_NEAR(preview.Sheet()->width(), 397, 2);
  EXPECT_NEAR(preview.Sheet()->height(), 559, 2);
  preview.SetZoom(50);
  EXPECT_NEAR(preview.Sheet()->width(), 198, 2);
  preview.SetZoom(1);
  EXPECT_EQ(preview.Zoom(), 10);
  preview.SetZoom(100);
  preview.SetPageNo(2);
  EXPECT_TRUE(MatchesGolden(preview.Sheet()->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                            "PreviewPage2"));
}
