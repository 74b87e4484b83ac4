// A report element of the demo application run by the frame: exported into
// the output file the frame keeps in the project's code page, asked for its
// target, and printed by a program through "OpenReport" and
// "PrintDocument", and previewed in its report preview window.
#include "app/reports/run/QelFrameReportRuns.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <QLabel>
#include <QMdiArea>

#include "app/print/QelPrintPreviewDialog.h"
#include "app/reports/model/hvReport.h"
#include "app/reports/preview/QelReportPreviewForm.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

constexpr const char* kAllCustomers = "Kunden 1\r\nKunden 2\r\nKunden 3\r\nKunden 4\r\nKunden 5\r\n";

class FrameReportRunsTest : public DemoFrameTest {
 protected:
  void SetUp() override {
    DemoFrameTest::SetUp();
    frame->SetReportRuns(&QelFrameReportRuns());
    AddReport("Liste");
    frame->OutputFileFormat = 2;
    // An umlaut in the name shows which code page the path is read in.
    output = demo.File("Übersicht.txt");
    frame->OutputFileName = hvUtf8ToAnsi(output);
  }

  // A report of the customers' names, one line per record, as the element
  // "Kunden.<name>".
  // perRecord false: the text for the record the table stands on, once.
  void AddReport(const std::string& name, const std::string& text = "[Kunden.Name]", bool addElement = true,
                 bool perRecord = true) {
    TfrReport report;
    ThvReport adapter;
    adapter.AttachReport(&report);
    TfrPage& page = report.AddPage();
    auto band = std::make_unique<TfrBandView>(perRecord ? btMasterData : btReportTitle);
    band->Height = 20;
    // Bands name the frame's table components ("Table_" and the table).
    if (perRecord) band->Condition = "FR_Table_Kunden";
    page.Add(std::move(band));
    auto memo = std::make_unique<TfrMemoView>();
    memo->Height = 20;
    memo->Width = 500;
    memo->Flags = 0;
    memo->Memo = {text};
    page.Add(std::move(memo));
    adapter.SaveToFile(demo.File(name + ".ber"));
    if (!addElement) return;
    TQelProjectFamily& kunden = Family("Kunden");
    auto element = std::make_unique<TQelProjectReport>(&kunden);
    element->Name = name;
    element->FileName = hvUtf8ToAnsi(demo.File(name + ".ber"));
    kunden.AddElement(std::move(element));
  }

  // The file functions take engine names (Windows-1252).
  std::string Output() const { return QelReadWholeFile(hvUtf8ToAnsi(output)); }
  void Run(const std::string& statements) {
    frame->Scripting()->ExecuteStatement(0, statements, nullptr);
  }

  // The first line of every memo on the window's first page.
  static std::string FirstLines(TQelReportPreviewForm& window) {
    std::string lines;
    if (window.Preview()->PageCount() < 1) return "no pages";
    for (const PreparedObject& o : window.Preview()->Report()->Pages[0].Objects)
      lines += (o.Lines.empty() ? "" : hvAnsiToUtf8(o.Lines[0])) + "|";
    return lines;
  }

  std::string output;
};

}  // namespace

TEST_F(FrameReportRunsTest, AReportElementIsExportedIntoTheOutputFile) {
  frame->RunElement("Kunden.Liste", nullptr, false, 3);
  EXPECT_EQ(Output(), kAllCustomers);
}

TEST_F(FrameReportRunsTest, TheTargetQuestionDecidesAndItsCancelRunsNothing) {
  {
    ScopedDialogAnswerer cancel([](QDialog& shown) {
      QTest::mouseClick(dynamic_cast<TQelPrintPreviewDialog&>(shown).ButtonCancel(), Qt::LeftButton);
    });
    frame->RunElement("Kunden.Liste", nullptr, false, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(output));
  ScopedDialogAnswerer toFile([](QDialog& shown) {
    auto& dialog = dynamic_cast<TQelPrintPreviewDialog&>(shown);
    QTest::mouseClick(dialog.WindowsTextRadioButton(), Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseClick(dialog.ButtonOk(), Qt::LeftButton);
  });
  frame->RunElement("Kunden.Liste", nullptr, false, 0);
  EXPECT_EQ(Output(), kAllCustomers);
}

TEST_F(FrameReportRunsTest, AProgramPrintsTheReportItChoseWithOpenReport) {
  struct Case {
    const char* statements;
    bool exported;
  } cases[] = {
      // Nothing chosen, or a name that is no report: nothing printed.
      {"PrintDocument(3)", false},
      {"OpenReport('Kunden.Gibtsnicht')\nPrintDocument(3)", false},
      {"OpenReport('Kunden.Kunden')\nPrintDocument(3)", false},
      {"OpenReport('Kunden.Liste')\nPrintDocument(3)", true},
      // The chosen report is forgotten after one print.
      {"OpenReport('Kunden.Liste')\nPrintDocument(3)\nPrintDocument(3)", true},
      // A later name that is no report keeps the chosen one.
      {"OpenReport('Kunden.Liste')\nOpenReport('Kunden.Kunden')\nPrintDocument(3)", true},
      // A mode that is no target prints nothing and forgets the report.
      {"OpenReport('Kunden.Liste')\nPrintDocument(7)\nPrintDocument(3)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    std::filesystem::remove(output);
    Run(c.statements);
    EXPECT_EQ(std::filesystem::exists(output), c.exported);
    if (c.exported) {
      EXPECT_EQ(Output(), kAllCustomers);
    }
  }
}

// The report a program chose prints where the program's tables stand.
TEST_F(FrameReportRunsTest, AProgramsRememberedReportPrintsTheRecordItStandsOn) {
  AddReport("Einer", "[Kunden.Name]", true, false);
  Run("ReadRec(Kunden, 3)\nOpenReport('Kunden.Einer')\nPrintDocument(3)");
  EXPECT_EQ(Output(), "Kunden 3\r\n");
  std::filesystem::remove(output);
  Run("ReadRec(Kunden, 5)\nOpenReport('Kunden.Einer')\nPrintDocument(3)");
  EXPECT_EQ(Output(), "Kunden 5\r\n");
}

// A program's "PrintDocument(2)" and a project run with target 2 open the
// report's preview window; a second preview of the element reuses it and
// reads its file again.
TEST_F(FrameReportRunsTest, APreviewOfAReportOpensItsWindowAndASecondReusesIt) {
  ScopedMessageAnswers answers;
  Run("OpenReport('Kunden.Liste')\nPrintDocument(2)");
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked()[0].text.toStdString();
  EXPECT_FALSE(std::filesystem::exists(output));
  auto* window = dynamic_cast<TQelReportPreviewForm*>(frame->FindElementWindow(7, "Kunden.Liste", false));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisibleTo(frame.get()));
  EXPECT_EQ(window->windowTitle().toStdString(), "Kunden.Liste");
  ASSERT_NE(window->SubWindow(), nullptr);
  EXPECT_EQ(frame->Workspace()->activeSubWindow(), window->SubWindow());
  EXPECT_EQ(FirstLines(*window), "Kunden 1|Kunden 2|Kunden 3|Kunden 4|Kunden 5|");
  EXPECT_EQ(window->StatusPanel(0)->text().toStdString(), "Seite 1 von 1");

  // The file changes in between: the same window shows it run again.
  AddReport("Liste", "[Kunden.Ort]", false);
  frame->RunElement("Kunden.Liste", nullptr, false, 2);
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_EQ(frame->FindElementWindow(7, "Kunden.Liste", false), window);
  EXPECT_EQ(frame->findChildren<TQelReportPreviewForm*>().size(), 1u);
  EXPECT_EQ(FirstLines(*window), "Bremen|Hamburg|Bremen|Hamburg|Bremen|");
}

// A report that cannot be read or run shows the run's error; its preview
// window does not stay, whether it was new or open before.
TEST_F(FrameReportRunsTest, APreviewWhoseRunFailsClosesItsWindow) {
  const std::string file = demo.File("Liste.ber");
  WriteTestFile(file, "WVLNRP\x3b\x00kaputt");
  {
    ScopedMessageAnswers answers;
    frame->RunElement("Kunden.Liste", nullptr, false, 2);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
    EXPECT_EQ(answers.Asked()[0].text.left(38).toStdString(), "Fehler beim Ausführen des Berichts: \r\r");
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame->FindElementWindow(7, "Kunden.Liste", false), nullptr);
  EXPECT_TRUE(frame->findChildren<TQelReportPreviewForm*>().empty());

  AddReport("Liste", "[Kunden.Name]", false);
  frame->RunElement("Kunden.Liste", nullptr, false, 2);
  ASSERT_NE(frame->FindElementWindow(7, "Kunden.Liste", false), nullptr);
  WriteTestFile(file, "kein Bericht");
  {
    ScopedMessageAnswers answers;
    frame->RunElement("Kunden.Liste", nullptr, false, 2);
    EXPECT_EQ(answers.Asked().size(), 1u);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame->FindElementWindow(7, "Kunden.Liste", false), nullptr);
}

// The run command of a report window runs its saved element: in the
// preview (also when debugging), or after asking for the target.
TEST_F(FrameReportRunsTest, AReportWindowsRunPreviewsOrAsksForTheTarget) {
  TQelStandardForm designer;
  designer.WindowKind = 7;
  designer.EditorFlag = 1;
  designer.ElementName = "Kunden.Liste";
  {
    ScopedDialogAnswerer cancel([](QDialog& shown) {
      QTest::mouseClick(dynamic_cast<TQelPrintPreviewDialog&>(shown).ButtonCancel(), Qt::LeftButton);
    });
    frame->ReportFormRun(designer, false, false);
  }
  EXPECT_EQ(frame->FindElementWindow(7, "Kunden.Liste", false), nullptr);
  {
    ScopedDialogAnswerer toFile([](QDialog& shown) {
      auto& dialog = dynamic_cast<TQelPrintPreviewDialog&>(shown);
      QTest::mouseClick(dialog.WindowsTextRadioButton(), Qt::LeftButton, {}, QPoint(5, 10));
      QTest::mouseClick(dialog.ButtonOk(), Qt::LeftButton);
    });
    frame->ReportFormRun(designer, false, false);
  }
  EXPECT_EQ(Output(), kAllCustomers);
  EXPECT_EQ(frame->FindElementWindow(7, "Kunden.Liste", false), nullptr);
  for (const bool debug : {false, true}) {
    frame->ReportFormRun(designer, true, debug);
    auto* window = dynamic_cast<TQelReportPreviewForm*>(frame->FindElementWindow(7, "Kunden.Liste", false));
    ASSERT_NE(window, nullptr) << debug;
    EXPECT_EQ(window->Preview()->PageCount(), 1) << debug;
  }
}
