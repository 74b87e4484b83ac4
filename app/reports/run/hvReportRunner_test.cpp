// A report run in the language over real tables: values of "[...]" parts
// from the module, "Seite" from the page index, the "Report" object only
// while the report runs, the adapter's sort order and selection, a foreign
// report refused, and the prepared pages exported.
#include "app/reports/run/hvReportRunner.h"

#include <gtest/gtest.h>

#include "app/reports/testsupport/ReportRunFixture.h"
#include "app/shell/model/QelFileBytes.h"
#include "components/pictures/VlnBlobProvider.h"

namespace {

using ReportRun = ReportRunTest;
using VlnDataSet::TVlnTable;

}  // namespace

TEST_F(ReportRun, ValuesComeFromTheModuleAndSeiteFromThePageIndex) {
  // The last part cannot be evaluated, so it must come out as written, brackets included, while
  // [1+2] beside it becomes 3.
  Bands("[Kunden.Nr]: [Kunden.Name] [1+2] [gibt es nicht(]", "Seite [Seite]");
  runner.PrepareReport();
  // The test sets no sort order, so the customers come in the order they were appended; page index
  // 0 gives "Seite 1", and the footer follows the rows of its page.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1: Claasen 3 [gibt es nicht(]", "2: Albrecht 3 [gibt es nicht(]",
                                              "3: Berger 3 [gibt es nicht(]", "Seite 1"}));
  EXPECT_EQ(runner.ScriptObject(), -1);
}

TEST_F(ReportRun, SortOrderAndSelectionPickThePrimaryRecords) {
  // Called once, outside the loop: each call adds another page to the report, which would add to
  // the rows.
  Bands("[Kunden.Name]");
  // Record numbers follow the fixture's order: 1 Claasen, 2 Albrecht, 3 Berger. "Nr > 1" therefore
  // drops Claasen, and the marks {3, 1} give Berger before Claasen, in the order of marking and
  // not that of the records.
  struct Case {
    const char* sortOrder;
    const char* selection;
    std::vector<int32_t> marks;  // record numbers marked before the run
    std::vector<std::string> rows;
  } cases[] = {
      {"", "", {}, {"Claasen", "Albrecht", "Berger"}},
      {"ByName", "", {}, {"Albrecht", "Berger", "Claasen"}},
      {"ByName", "Nr > 1", {}, {"Albrecht", "Berger"}},
      {"Markierung", "", {3, 1}, {"Berger", "Claasen"}},
  };
  const int32_t cursor = adapter.GetPrimaryTable()->CursorHandle();
  for (const Case& c : cases) {
    // Each run starts from the table as the project opened it.
    ASSERT_GE(VlnSetIndex(cursor, "", 0), 0);
    VlnClearMarks(cursor);
    if (!c.marks.empty()) VlnMarkRecords(cursor, c.marks.data(), static_cast<int32_t>(c.marks.size()));
    adapter.SortOrder = c.sortOrder;
    adapter.Selection = c.selection;
    runner.PrepareReport();
    EXPECT_EQ(Rows(), c.rows) << c.sortOrder << " / " << c.selection;
  }
}

TEST_F(ReportRun, TheReportObjectExistsOnlyWhileTheReportRuns) {
  Bands("[Kunden.Name]");
  // The events are called directly, because PrepareReport would return only after the object is
  // gone again.
  runner.ReportBeginDoc();
  const int32_t handle = runner.ScriptObject();
  EXPECT_GT(handle, 0);
  runner.ReportBeginDoc();  // a second begin keeps the object
  EXPECT_EQ(runner.ScriptObject(), handle);
  runner.ReportEndDoc();
  EXPECT_EQ(runner.ScriptObject(), -1);
}

TEST_F(ReportRun, AForeignReportDoesNotRun) {
  report.SetForeign("fremde Bytes");
  try {
    runner.PrepareReport();
    FAIL() << "ran";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kReportForeign);
  }
  EXPECT_EQ(runner.ScriptObject(), -1);
}

TEST_F(ReportRun, PreparedPagesExportAsTextAndHtml) {
  Bands("[Kunden.Name] & <Co>");
  runner.PrepareReport();
  // Format 2 is neither 1 nor 3, so it takes the Windows-1252 text path, which leaves & and < as
  // they are; the HTML export below has to escape them.
  runner.ExportPrepared(temp.File("a.txt"), 2);
  EXPECT_EQ(QelReadWholeFile(temp.File("a.txt")),
            "Claasen & <Co>\r\nAlbrecht & <Co>\r\nBerger & <Co>\r\n");
  runner.ExportPrepared(temp.File("a.htm"), 3);
  EXPECT_NE(QelReadWholeFile(temp.File("a.htm")).find("Claasen &amp; &lt;Co&gt;"), std::string::npos);
}

TEST_F(ReportRun, BlobPicturesAreReadPerRecordByTheirContent) {
  VlnRegisterStartupImageFormats();
  // The lengths are given because a literal with zero bytes would otherwise end at the first one;
  // the two blobs are 58 and 128 bytes long.
  const std::string bmp = std::string("BM\x3a\x00\x00\x00", 6) + std::string(52, '\0');
  const std::string pcx = std::string("\x0a\x05\x01\x08", 4) + std::string(124, '\0');
  const std::string blobs[] = {bmp, pcx, ""};
  TVlnTable& table = *adapter.GetPrimaryTable();
  table.First();
  for (const std::string& blob : blobs) {
    table.Edit();
    if (!blob.empty()) {
      std::unique_ptr<ThvStream> stream(table.CreateBlobStream(*table.FieldByName("Bild"), bmWrite));
      stream->Write(blob.data(), static_cast<int32_t>(blob.size()));
    }
    table.Post();
    table.Next();
  }
  Bands("[Kunden.Name]");
  auto picture = std::make_unique<TQelPictureView>();
  picture->Left = 200;
  picture->Top = 0;
  picture->Width = 40;
  picture->Height = 20;
  picture->Memo = {"[Kunden.Bild]"};
  // The view has the master band's top and height, 0 and 20, so it is printed with each customer.
  report.GetPage(0).Add(std::move(picture));
  runner.PrepareReport();
  std::vector<std::pair<std::string, bool>> shown;
  for (const PreparedObject& o : runner.Prepared().Pages.at(0).Objects)
    if (o.Source->IsPicture()) shown.emplace_back(o.Picture, o.Unprintable);
  // The BMP passes through byte for byte, the PCX yields no picture and is flagged unprintable,
  // and the record without a blob yields none but is not flagged.
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{{bmp, false}, {"", true}, {"", false}}));
}
