// The frame's report runs from a data window: the window's order and marks
// taken when the report has no sort order of its own, only its marks for a
// report ordered by "Markierung", nothing for another sort order; a report
// file exported into the output file, the current printer and the
// preview as targets; errors shown and put in the hints.
#include "app/reports/run/QelFrameReports.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPrinter>
#include <QTabWidget>

#include "app/print/QelCurrentPrinter.h"
#include "app/print/testsupport/PdfTools.h"
#include "app/reports/preview/frReportPreview.h"
#include "app/reports/testsupport/ReportRunFixture.h"
#include "app/shell/QelFrame.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/testsupport/ScopedEnv.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// Runs small reports over the customers table and compares the output file, the printed PDF, the
// preview and the reported errors with fixed expectations. The fixture opens a second table
// component on "Kunden" to play the calling data window, so its order and marks can differ from
// those of the report's own cursor. Its ReportRunFrame is filled by hand, with a list and a
// counter in place of the hint page. The last test instead takes a ReportRunFrame from a real
// TQelFrame and checks what it carries over.
class FrameReports : public ReportRunTest {
 protected:
  void SetUp() override {
    ReportRunTest::SetUp();
    // The data window's own table component on the customers.
    window = Table("Kunden");
    window->SetName("KundenFenster");
    window->Open();
    caller.Scripting = &scripting;
    // QelRunReport reaches the window's cursor through this pointer; left null, the caller would
    // count as no data window.
    caller.PrimaryTable = window->ScriptingTable();
    frame.Scripting = &scripting;
    // The format stays at its default of 2, Windows text, unless a test changes it.
    frame.OutputFileName = temp.File("ausgabe.txt");
    frame.AddHint = [this](const std::string& line) { hints.push_back(line); };
    frame.ShowHints = [this] { ++hintPageShown; };
  }
  void TearDown() override {
    // The window's table was opened on what the base fixture set up, so it goes first.
    window.reset();
    ReportRunTest::TearDown();
  }

  std::string Output() { return QelReadWholeFile(frame.OutputFileName); }

  std::unique_ptr<VlnDataSet::TVlnTable> window;
  TVlnEasyModule caller;
  ReportRunFrame frame;
  std::vector<std::string> hints;
  int hintPageShown = 0;
};

}  // namespace

// Unsorted, the records are 1 Claasen, 2 Albrecht and 3 Berger. Marks 3 and 1 in mark order
// therefore print Berger, then Claasen, while a report with its own "ByName" order ignores the
// window's marks and prints all three names sorted.
TEST_F(FrameReports, TheDataWindowsOrderAndMarksGoWhereTheReportAsksForThem) {
  Bands("[Kunden.Name]");
  struct Case {
    const char* reportOrder;
    const char* windowOrder;
    std::vector<int32_t> marks;
    const char* output;
    const char* selection = "";
  } cases[] = {
      {"", "ByName", {}, "Albrecht\r\nBerger\r\nClaasen\r\n"},
      {"", "Markierung", {3, 1}, "Berger\r\nClaasen\r\n"},
      {"Markierung", "ByName", {2, 3}, "Albrecht\r\nBerger\r\n"},
      {"ByName", "Markierung", {3, 2}, "Albrecht\r\nBerger\r\nClaasen\r\n"},
      // The report's selection in the order taken from the window.
      {"", "ByName", {}, "Berger\r\nClaasen\r\n", "Nr <> 2"},
  };
  const int32_t windowCursor = window->CursorHandle();
  const int32_t reportCursor = adapter.GetPrimaryTable()->CursorHandle();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reportOrder) + " / " + c.windowOrder);
    // Both cursors stay open through all cases, so an order or marks left by one would change the
    // next.
    for (int32_t cursor : {windowCursor, reportCursor}) {
      ASSERT_GE(VlnSetIndex(cursor, "", 0), 0);
      VlnClearMarks(cursor);
    }
    // The marks are set before the switch to mark order, because that order consists of the marked
    // records.
    if (!c.marks.empty()) VlnMarkRecords(windowCursor, c.marks.data(), static_cast<int32_t>(c.marks.size()));
    ASSERT_GE(VlnSetIndex(windowCursor, c.windowOrder, std::string(c.windowOrder) == "Markierung" ? 1 : 0), 0);
    adapter.SortOrder = c.reportOrder;
    adapter.Selection = c.selection;
    ASSERT_TRUE(QelRunReport(frame, runner, &caller, 3));
    EXPECT_EQ(Output(), c.output);
    // The window keeps its order (and, in mark order, its records).
    char order[256] = {};
    VlnGetOrderName(windowCursor, order, 255);
    EXPECT_STREQ(order, c.windowOrder);
    if (std::string(c.windowOrder) == "Markierung") {
      // In mark order the record count equals the number of marks, so this shows that the window
      // got them back after they were read.
      EXPECT_EQ(VlnGetRecordCount(windowCursor), static_cast<int32_t>(c.marks.size()));
    }
  }
  // Without a data window: the report's table as it stands.
  adapter.SortOrder.clear();
  adapter.Selection.clear();
  VlnClearMarks(reportCursor);
  // Puts the report's own cursor back into record-number order, since the cases before left it in
  // other orders.
  ASSERT_GE(VlnSetIndex(reportCursor, "", 0), 0);
  ASSERT_TRUE(QelRunReport(frame, runner, nullptr, 3));
  EXPECT_EQ(Output(), "Claasen\r\nAlbrecht\r\nBerger\r\n");
  EXPECT_TRUE(hints.empty());
}

TEST_F(FrameReports, AReportFileRunsIntoTheOutputFileInItsFormat) {
  Bands("[Kunden.Name] & [Kunden.Nr]");
  // QelPrintReport loads the file into an adapter of its own and gets no caller here, so the
  // sorted names below can only come from the order saved in the file.
  adapter.SortOrder = "ByName";
  adapter.SaveToFile(temp.File("kunden.ber"));
  // The fixture's adapter keeps owning these tables; the run only borrows them.
  frame.OpenTables = {adapter.Tables[0].get(), adapter.Tables[1].get()};
  frame.OutputFileFormat = 3;
  frame.OutputFileName = temp.File("kunden.htm");
  ASSERT_TRUE(QelPrintReport(frame, "kunden", temp.File("kunden.ber"), "Kunden", nullptr, 3));
  const std::string html = Output();
  // The ampersand in the memo must arrive escaped in HTML. Comparing positions checks the order of
  // the names without fixing the markup around them.
  const size_t a = html.find("Albrecht &amp; 2"), b = html.find("Berger &amp; 3"), c = html.find("Claasen &amp; 1");
  ASSERT_NE(a, std::string::npos) << html;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

TEST_F(FrameReports, ErrorsAreShownAndPutInTheHints) {
  ScopedMessageAnswers answers;
  const std::string prefix = "Fehler beim Ausführen des Berichts: ";
  // A selection the engine refuses.
  Bands("[Kunden.Name]");
  // The comparison lacks its right side, so the run fails when the selection is applied.
  adapter.Selection = "Nr >";
  EXPECT_FALSE(QelRunReport(frame, runner, nullptr, 3));
  ASSERT_EQ(answers.Asked().size(), 1u);
  // Only the beginning is compared, because the rest is the engine's own wording.
  EXPECT_EQ(answers.Asked()[0].text.toStdString().rfind(prefix + "\r\r", 0), 0u) << answers.Asked()[0].text.toStdString();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hintPageShown, 1);
  adapter.Selection.clear();
  // A foreign report.
  report.SetForeign("fremd");
  // PrepareReport refuses a foreign report before it touches order or selection, so the whole
  // message is known.
  EXPECT_FALSE(QelRunReport(frame, runner, nullptr, 3));
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1].text.toStdString(), prefix + "\r\r" + kReportForeign);
  EXPECT_EQ(answers.Asked()[1].caption.toStdString(), "Fehler");
  ASSERT_EQ(hints.size(), 2u);
  // The hint holds the same message in Windows-1252 and without the two line breaks.
  EXPECT_EQ(hints[1], hvUtf8ToAnsi(prefix + kReportForeign));
  EXPECT_EQ(hintPageShown, 2);
  // A file that is no report: its load message.
  QelSaveWholeFile(temp.File("kaputt.ber"), "kein Bericht");
  // Target 1 prints nothing here, as loading fails before a runner is made.
  EXPECT_FALSE(QelPrintReport(frame, "kaputt", temp.File("kaputt.ber"), "Kunden", nullptr, 1));
  ASSERT_EQ(answers.Asked().size(), 3u);
  EXPECT_EQ(answers.Asked()[2].text.toStdString(), prefix + "\r\r" + kReportWrongFileType);
}

TEST_F(FrameReports, PrintingGoesToTheCurrentPrinterAndThePreviewShowsThePages) {
  Bands("[Kunden.Name]");
  // PrintPrepared uses this same printer object, so switching it to PDF sends the print job into a
  // file.
  QPrinter& printer = QelCurrentPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(temp.File("drucker.pdf")));
  ASSERT_TRUE(QelRunReport(frame, runner, nullptr, 1));
  // Without the PDF tools only the success of the run is checked.
  if (PdfToolsAvailable()) {
    EXPECT_EQ(PdfPageCount(temp.File("drucker.pdf")), 1);
    EXPECT_NE(PdfPageText(temp.File("drucker.pdf"), 1).find("Albrecht"), std::string::npos);
  }
  TfrReportPreview preview;
  ASSERT_TRUE(QelRunReport(frame, runner, nullptr, 2, &preview));
  EXPECT_EQ(preview.PageCount(), 1);
  // The preview points at the runner's pages instead of holding a copy, so the runner must outlive
  // their display.
  EXPECT_EQ(preview.Report(), &runner.Prepared());
}

TEST(FrameReportsOfTheFrame, TheFrameGivesItsSessionOutputFileAndHintPage) {
  TempDir dir;
  // Set before the frame is made, so that settings kept under this directory stay apart from the
  // user's own.
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.Path().string());
  TQelFrame frame;
  frame.OutputFileName = "ausgabe.htm";
  frame.OutputFileFormat = 3;
  const ReportRunFrame f = ReportRunFrameOf(frame);
  EXPECT_EQ(f.Parent, &frame);
  EXPECT_EQ(f.Scripting, frame.Scripting());
  EXPECT_EQ(f.OutputFileName, "ausgabe.htm");
  EXPECT_EQ(f.OutputFileFormat, 3);
  EXPECT_TRUE(f.OpenTables.empty());
  // In Windows-1252 the byte fc is "ü"; the escape ends there because "h" is no hex digit.
  f.AddHint("Fehler beim Ausf\xfchren des Berichts: kaputt");
  EXPECT_EQ(frame.HintsEdit()->toPlainText().toStdString(), "Fehler beim Ausführen des Berichts: kaputt");
  QWidget other;
  frame.DebuggerPageControl()->addTab(&other, QStringLiteral("anders"));
  // Another page is brought to front first, otherwise the check after ShowHints could pass without
  // any switch.
  frame.DebuggerPageControl()->setCurrentWidget(&other);
  f.ShowHints();
  EXPECT_EQ(frame.DebuggerPageControl()->currentWidget(), frame.HintsEdit());
  // The page is a local object, so it is taken out of the tab control before it goes out of scope.
  frame.DebuggerPageControl()->removeTab(frame.DebuggerPageControl()->indexOf(&other));
}
