// A report run in the language over real tables: values of "[...]" parts
// from the module, "Seite" from the page index, the "Report" object only
// while the report runs, the adapter's sort order and selection, a foreign
// report refused, and the prepared pages exported.
#include "app/reports/run/hvReportRunner.h"

#include <gtest/gtest.h>

#include "app/reports/testsupport/ReportRunFixture.h"
#include "app/shell/model/QelFileBytes.h"

namespace {

using ReportRun = ReportRunTest;

}  // namespace

TEST_F(ReportRun, ValuesComeFromTheModuleAndSeiteFromThePageIndex) {
  Bands("[Kunden.Nr]: [Kunden.Name] [1+2] [gibt es nicht(]", "Seite [Seite]");
  runner.PrepareReport();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1: Claasen 3 [gibt es nicht(]", "2: Albrecht 3 [gibt es nicht(]",
                                              "3: Berger 3 [gibt es nicht(]", "Seite 1"}));
  EXPECT_EQ(runner.ScriptObject(), -1);
}

TEST_F(ReportRun, SortOrderAndSelectionPickThePrimaryRecords) {
  Bands("[Kunden.Name]");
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
  runner.ExportPrepared(temp.File("a.txt"), 2);
  EXPECT_EQ(QelReadWholeFile(temp.File("a.txt")),
            "Claasen & <Co>\r\nAlbrecht & <Co>\r\nBerger & <Co>\r\n");
  runner.ExportPrepared(temp.File("a.htm"), 3);
  EXPECT_NE(QelReadWholeFile(temp.File("a.htm")).find("Claasen &amp; &lt;Co&gt;"), std::string::npos);
}
