// A database job run by the frame's way into each target: the preview
// window, the printer (a PDF file) and the three file formats, with the
// output-target question answered by an injected answerer.
#include "app/print/QelJobOutput.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/print/QelCurrentPrinter.h"
#include "app/print/QelJobPreviewForm.h"
#include "app/print/QelPrintPreviewDialog.h"
#include "app/print/testsupport/PdfTools.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/testsupport/ScriptingFixtures.h"
#include "language/testsupport/LanguageSession.h"

namespace {

// The customers' names as the table stores them (Windows-1252).
const std::vector<std::string> kNames = {"Anna", "M\xfcller \x80", "A<B & \"C\""};

// Three customers in a table, a job that prints the name of each on a line of its own, and the
// current printer redirected into a PDF file. The tests send this one job to the different targets
// and compare what arrives; the names carry an umlaut, a euro sign and markup characters, so that
// wrong conversion or escaping shows.
class JobOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    ASSERT_TRUE(customers.Ok());
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = dir.Path().string();
    scripting.Open();
    module.Scripting = &scripting;
    module.FileName = dir.File("liste.job");
    module.PrimaryTable = &customers.Table;
    module.AddTableHandle(customers.cursor);
    // The file has to exist before Compile() reads it, and the table is handed to the module
    // before that too, since the job refers to its field Name.
    WriteTestFile(module.FileName, ".report\n.data\n$(Name)\n");
    module.Compile();
    scripting.LoadProgram(module.FileName);
    // The current printer is shared by the whole program, so it still carries the previous test's
    // settings, including an output file in that test's directory. Each test therefore sets it up
    // afresh.
    QPrinter& printer = QelCurrentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("drucker.pdf")));
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  }
  void TearDown() override {
    scripting.UnloadProgram();
    scripting.Close();
  }

  // The question answered by clicking the radio button, typing the name and
  // pressing OK.
  TQelOutputChoice Ask(QRadioButton* (TQelPrintPreviewDialog::*radio)() const, const std::string& typed) {
    TQelOutputChoice choice;
    ScopedDialogAnswerer answerer([&](QDialog& shown) {
      auto& dialog = dynamic_cast<TQelPrintPreviewDialog&>(shown);
      // Clicks near the left edge, where the radio button's circle is: the centre of a wide button
      // can lie beyond its text, where a click has no effect.
      QTest::mouseClick((dialog.*radio)(), Qt::LeftButton, {}, QPoint(5, 10));
      // With preview or printer chosen the name field is disabled and nothing is typed, which is
      // why those cases expect an empty file name.
      if (dialog.EditFileName()->isEnabled()) {
        dialog.EditFileName()->clear();
        QTest::keyClicks(dialog.EditFileName(), QString::fromStdString(typed));
      }
      QTest::mouseClick(dialog.ButtonOk(), Qt::LeftButton);
    });
    EXPECT_TRUE(QelAskOutputTarget("liste", choice));
    return choice;
  }

  // Members are built from top to bottom and freed the other way round: `database` and `customers`
  // need `db`, so it has to stay above them.
  LanguageSession db{false};
  TempDir dir;
  TestDatabase database{"ProjectDb", db.number};
  TVlnEasyScripting scripting;
  TVlnEasyModule module;
  CustomerCursor customers{db, kNames};
};

}  // namespace

TEST_F(JobOutput, QuestionGivesTargetFormatAndFileName) {
  const std::string base = dir.File("ausgabe");
  struct Case {
    QRadioButton* (TQelPrintPreviewDialog::*radio)() const;
    int32_t target, format;
    std::string fileName;
  };
  const Case cases[] = {
      {&TQelPrintPreviewDialog::RadioButtonPreview, 2, 2, ""},
      {&TQelPrintPreviewDialog::RadioButtonPrinter, 1, 2, ""},
      {&TQelPrintPreviewDialog::WindowsTextRadioButton, 3, 2, base + ".txt"},
      {&TQelPrintPreviewDialog::DosTextRadioButton, 3, 1, base + ".txt"},
      {&TQelPrintPreviewDialog::HtmlRadioButton, 3, 3, base + ".html"},
  };
  // The typed name has no extension; the dialog adds the one that fits the format, so "ausgabe"
  // becomes "ausgabe.txt" or "ausgabe.html". Preview and printer keep the default format 2.
  for (const Case& c : cases) {
    const TQelOutputChoice choice = Ask(c.radio, base);
    EXPECT_EQ(choice.Target, c.target) << c.fileName;
    EXPECT_EQ(choice.FileFormat, c.format) << c.fileName;
    EXPECT_EQ(choice.FileName, c.fileName);
  }
  // Cancel: target 0, the remembered file stays.
  TQelOutputChoice kept{3, 1, "/tmp/alt.txt"};
  std::string shownName, caption, title;
  // The dialog is a local of QelAskOutputTarget(), so its texts are copied out before Cancel
  // closes it.
  ScopedDialogAnswerer answerer([&](QDialog& shown) {
    auto& dialog = dynamic_cast<TQelPrintPreviewDialog&>(shown);
    shownName = dialog.EditFileName()->text().toStdString();
    caption = dialog.LabelPrintWhat()->text().toStdString();
    title = dialog.windowTitle().toStdString();
    QTest::mouseClick(dialog.ButtonCancel(), Qt::LeftButton);
  });
  EXPECT_FALSE(QelAskOutputTarget("liste", kept));
  EXPECT_EQ(kept.Target, 0);
  EXPECT_EQ(kept.FileName, "/tmp/alt.txt");
  EXPECT_EQ(kept.FileFormat, 1);
  EXPECT_EQ(shownName, "/tmp/alt.txt");
  EXPECT_EQ(caption, "Drucken von liste");
  EXPECT_EQ(title, "Drucken");
}

TEST_F(JobOutput, FilesInEachFormat) {
  const std::string base = dir.File("ausgabe");
  struct Case {
    QRadioButton* (TQelPrintPreviewDialog::*radio)() const;
    const char* extension;
    std::string expected;
  };
  // The same stored bytes come out in three encodings: the u umlaut stays 0xFC in Windows text,
  // becomes 0x81 in DOS text and C3 BC in the UTF-8 of the HTML file. The text files have no line
  // end after the last record, while in HTML every record ends with a break.
  const Case cases[] = {
      {&TQelPrintPreviewDialog::WindowsTextRadioButton, ".txt", "Anna\r\nM\xfcller \x80\r\nA<B & \"C\""},
      // Code page 850 has no euro sign: its stand-in.
      {&TQelPrintPreviewDialog::DosTextRadioButton, ".txt",
       std::string("Anna\r\nM\x81ller ") + static_cast<char>(VlnAnsiToOemChar(0x80)) + "\r\nA<B & \"C\""},
      {&TQelPrintPreviewDialog::HtmlRadioButton, ".html",
       "<html>\r\n<head>\r\n  <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n"
       "</head>\r\n<body>\r\nAnna<br>\r\nM\xc3\xbcller \xe2\x82\xac<br>\r\nA&lt;B &amp; &quot;C&quot;<br>\r\n"
       "</body>\r\n</html>\r\n"},
  };
  for (const Case& c : cases) {
    const TQelOutputChoice choice = Ask(c.radio, base);
    ASSERT_EQ(choice.FileName, base + c.extension);
    QelPrintJob(module, "liste", choice, false);
    EXPECT_EQ(ReadTestFile(choice.FileName), c.expected) << c.extension;
  }
  // A file that cannot be made fails the run.
  TQelOutputChoice bad{3, 2, dir.File("fehlt/x.txt")};
  EXPECT_EQ(Raised([&] { QelPrintJob(module, "liste", bad, false); }).first, "EEasyRuntime");
  // The run failed by exception, and the module still has to be back at the renderer it had
  // before, which was none.
  EXPECT_EQ(module.Renderer, nullptr);
}

// An independent HTML reader gives back the table's values, whatever
// markup characters they hold.
TEST_F(JobOutput, PythonsHtmlParserReadsTheValuesBack) {
  SKIP_WITHOUT_PYTHON(python, "html.parser");
  const std::string html = dir.File("werte.html");
  QelPrintJob(module, "liste", TQelOutputChoice{3, 3, html}, false);
  const char* reader =
      "import html.parser, sys\n"
      "class P(html.parser.HTMLParser):\n"
      "  def __init__(self):\n"
      "    super().__init__(convert_charrefs=True); self.tags = []; self.text = ''\n"
      "  def handle_starttag(self, tag, attrs): self.tags.append(tag)\n"
      "  def handle_data(self, data): self.text += data\n"
      "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
      "print(' '.join(sorted(set(p.tags))))\n"
      "print('|'.join(line for line in p.text.replace('\\r', '').split('\\n') if line.strip()))\n";
  // The parser turns the character references back into characters, so the third name must read
  // exactly as stored. The first line lists the distinct tags in sorted order: a "<B" that had not
  // been escaped would show up there as a further tag.
  EXPECT_EQ(RunTool({python, "-c", reader, html}), "body br head html meta\nAnna|Müller €|A<B & \"C\"\n");
}

// A disk that fills up while the job writes: the run fails, naming the
// file, instead of leaving a cut file behind a successful run.
TEST_F(JobOutput, AFileThatCannotBeWrittenFailsTheRun) {
  // One format for each way through QelRunJobOnRenderer(): 3 lets the print output write the file,
  // 2 goes through the hooks to the file renderer.
  for (int32_t format : {3, 2}) {
    const std::string file = dir.File(format == 3 ? "voll.html" : "voll.txt");
    FileFaultInjector faults({ThvFileChange::Write}, format == 3 ? "voll.html" : "voll.txt", 2, ENOSPC);
    const auto raised = Raised([&] { QelPrintJob(module, "liste", TQelOutputChoice{3, format, file}, false); });
    EXPECT_EQ(raised.first, "EEasyRuntime") << format;
    EXPECT_NE(raised.second.find(file), std::string::npos) << raised.second;
    // Shows that the run met the injected full disk and did not fail for some other reason.
    EXPECT_TRUE(faults.Fired()) << format;
  }
}

TEST_F(JobOutput, PrintedAndPreviewedJobsGiveTheSameText) {
  if (!PdfToolsAvailable()) GTEST_SKIP() << "poppler-utils missing (scripts/setup)";
  const std::string printed = dir.File("drucker.pdf");
  QelPrintJob(module, "liste", TQelOutputChoice{1, 2, ""}, false);
  ASSERT_EQ(PdfPageCount(printed), 1);
  const std::string text = PdfPageText(printed, 1);
  EXPECT_EQ(text, "Anna\nMüller €\nA<B & \"C\"\n");
  // The job's name is passed to the printer as the title and so has to turn up in the PDF's
  // document information.
  EXPECT_NE(RunTool({"pdfinfo", printed}).find("liste"), std::string::npos);

  TQelJobPreviewForm form;
  form.setWindowTitle("liste");
  QelPreviewJob(form, module, false);
  EXPECT_EQ(form.Preview()->PageCount(), 1);
  EXPECT_EQ(form.StatusPanel(0)->text().toStdString(), "Seite 1 von 1");
  const std::string dump = form.GetRenderer()->GetPage(1)->Dump();
  EXPECT_NE(dump.find("\"Müller €\""), std::string::npos) << dump;
  const std::string fromPreview = dir.File("vorschau.pdf");
  // Sends the preview's print to a second file, so that the directly printed PDF is not
  // overwritten.
  QelCurrentPrinter().setOutputFileName(QString::fromStdString(fromPreview));
  form.PrintAct->trigger();
  // Printing from the preview uses the pages recorded there and does not run the job again through
  // QelPrintJob(), yet it must give the same text.
  EXPECT_EQ(PdfPageText(fromPreview, 1), text);
  // Nothing is asked for the preview target: it prints nothing.
  QelPrintJob(module, "liste", TQelOutputChoice{2, 2, ""}, false);
}
