// A report element of the demo application run by the frame: exported into
// the output file the frame keeps in the project's code page, asked for its
// target, and printed by a program through "OpenReport" and
// "PrintDocument".
#include "app/reports/run/QelFrameReportRuns.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/print/QelPrintPreviewDialog.h"
#include "app/reports/model/hvReport.h"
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
  // perRecord false: the name of the record the table stands on, once.
  void AddReport(const std::string& name, bool perRecord = true) {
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
    memo->Memo = {"[Kunden.Name]"};
    page.Add(std::move(memo));
    adapter.SaveToFile(demo.File(name + ".ber"));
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
    if (c.exported) EXPECT_EQ(Output(), kAllCustomers);
  }
}

// The report a program chose prints where the program's tables stand.
TEST_F(FrameReportRunsTest, AProgramsRememberedReportPrintsTheRecordItStandsOn) {
  AddReport("Einer", false);
  Run("ReadRec(Kunden, 3)\nOpenReport('Kunden.Einer')\nPrintDocument(3)");
  EXPECT_EQ(Output(), "Kunden 3\r\n");
  std::filesystem::remove(output);
  Run("ReadRec(Kunden, 5)\nOpenReport('Kunden.Einer')\nPrintDocument(3)");
  EXPECT_EQ(Output(), "Kunden 5\r\n");
}

TEST_F(FrameReportRunsTest, APreviewOfAReportSaysItIsNotThereYet) {
  ScopedMessageAnswers answers({idOK});
  Run("OpenReport('Kunden.Liste')\nPrintDocument(2)");
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Diese Funktion ist noch nicht verfügbar");
  EXPECT_FALSE(std::filesystem::exists(output));
}

