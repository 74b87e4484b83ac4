// The import and export wizard driven through its pages against a real
// table: text files written by the export are read back by Python's csv
// module, files Python writes are imported and compared row for row;
// damaged input, a refused overwrite, the table's own file and a replace
// import that fails half-way.
#include "app/designers/tools/VlnBatchMoveWizardFrm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/QelMessageBox.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "app/designers/tools/testsupport/WizardTableFixture.h"
#include "components/batchmove/VlnBatchMove.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/hvOSPath.h"

#include <unistd.h>

namespace {

using namespace wizardtest;

// Walks an export from an empty file name to a finished transfer, checking at each page which
// buttons and pages are open. The written file is then checked twice: its first lines against the
// preview, and all its rows against the table through Python.
TEST_F(BatchMoveWizardTest, ExportToTextThroughEveryPageIsReadBackByPythonsCsv) {
  SKIP_WITHOUT_PYTHON(python, "csv");
  AddRows(12);
  TVlnBatchMoveWizardForm& form = Wizard(2);
  EXPECT_EQ(S(form.windowTitle()), "VorlaneDB Import/Export Assistent");
  EXPECT_TRUE(form.ExportRadioButton()->isChecked());
  EXPECT_EQ(S(form.ExportAllBtn()->text()), "Die gesamte Tabelle, 12 Datensätze");
  EXPECT_FALSE(form.ExportFilteredBtn()->isEnabled()) << "no filter set";
  // Without a file name there is nothing to continue to, so only the first page shows and both
  // buttons are off.
  EXPECT_EQ(VisiblePages(form), (std::vector<TWizardPage>{wpDataSource}));
  EXPECT_FALSE(form.ContinueButton()->isEnabled());
  EXPECT_FALSE(form.BackButton()->isEnabled());

  const std::string file = temp_.File("kunden.txt");
  EnterFileName(form, file);
  // The type was not chosen by hand: the .txt ending sets it, and the type decides the pages. A
  // text export gets the format page but no column mapping and no mode page.
  EXPECT_EQ(form.FileTypeComboBox()->currentIndex(), static_cast<int>(TWizardFileType::Text));
  EXPECT_EQ(VisiblePages(form), (std::vector<TWizardPage>{wpDataSource, wpTextFileFormat, wpTransfer}));
  EXPECT_TRUE(form.ContinueButton()->isEnabled());
  form.ContinueButtonClick();
  ASSERT_EQ(form.CurrentPage(), wpTextFileFormat);
  EXPECT_EQ(S(form.PageControl()->tabText(wpTextFileFormat)), "Vorschau");
  EXPECT_TRUE(form.TextFileMemo()->isVisible());
  EXPECT_FALSE(form.ImportListView()->isVisible());
  const QStringList preview = form.TextFileMemo()->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(preview.size(), 12);  // names, ten records, the "more" line
  EXPECT_EQ(S(preview[0]), "\"Nr\";\"Name\";\"Ort\";\"Menge\"");
  // Index 0 holds the names, so index 3 is record 3. Its value Müller; "Sohn" contains both the
  // separator and the quote: the quotes around it protect the semicolon, and each inner quote is
  // doubled.
  EXPECT_EQ(S(preview[3]), "\"3\";\"Müller; \"\"Sohn\"\"\";\"Köln\";\"30\"");
  // An empty value is written bare, without quotes, so the Ort of record 2 leaves two separators
  // side by side.
  EXPECT_EQ(S(preview[2]), "\"2\";\"Kunde 2\";;\"20\"");
  EXPECT_EQ(S(preview[11]), "<<< ----- >>>");
  form.ContinueButtonClick();
  ASSERT_EQ(form.CurrentPage(), wpTransfer);
  EXPECT_EQ(S(form.ContinueButton()->text()), "Transfer");
  EXPECT_TRUE(form.BackButton()->isEnabled());
  // On the last page the same button starts the transfer instead of turning a page, which is why
  // the current page is asserted first.
  form.ContinueButtonClick();
  EXPECT_EQ(Result(), "Der Import/Export wurde erfolgreich abgeschlossen.\n12 Datensätze wurden übertragen.");
  EXPECT_EQ(S(form.CloseButton()->text()), "Schließen");
  EXPECT_FALSE(form.ContinueButton()->isEnabled());

  // The preview's lines are the file's first lines.
  std::string firstLines;
  // Stops at 11 because the twelfth preview line is the marker for further records, which the file
  // does not contain. The preview was split at plain line feeds, so the file's CR LF is put back.
  for (int i = 0; i < 11; ++i) firstLines += S(preview[i]) + "\r\n";
  // The file holds ANSI text while the preview strings are UTF-8. Without the conversion, Müller
  // and Köln would differ in their bytes.
  const std::string written = hvAnsiToUtf8(ReadFile(file));
  EXPECT_EQ(written.substr(0, firstLines.size()), firstLines);
  std::string output;
  ASSERT_EQ(RunPythonScript(python, temp_.File("read.py"), kCsvReader, {file, ";", "\""}, output), 0) << output;
  Rows expected = {{"Nr", "Name", "Ort", "Menge"}};
  int nr = 0;
  // TableRows leaves out the auto-number, so it is counted up here: the first record becomes 1,
  // Name, Ort, Menge. This relies on the records being numbered from 1 without gaps.
  for (const auto& row : TableRows()) expected.push_back({std::to_string(++nr), row[0], row[1], row[2]});
  EXPECT_EQ(SplitLines(output), expected);
}

// The file's columns differ from the table's in order and in case, and one has no counterpart, so
// a mapping by position would give wrong rows. Two records are there beforehand to show that the
// import adds to them.
TEST_F(BatchMoveWizardTest, ImportFromTextWithNamesMapsByNameAndAppends) {
  SKIP_WITHOUT_PYTHON(python, "csv");
  AddRows(2);
  const std::string file = temp_.File("neu.txt");
  std::string output;
  // In the argument a bar ends a row and a comma ends a value. The values cover a separator inside
  // a text, quotes that belong to the text, an empty first value and an umlaut.
  ASSERT_EQ(RunPythonScript(python, temp_.File("write.py"), kCsvWriter,
                            {file, "ORT,menge,Name,Extra|Bonn,7,Anna; B.,x|Ulm,8,\"Bernd\",y|,9,Cäsar,z"}, output),
            0)
      << output;
  TVlnBatchMoveWizardForm& form = Wizard(0);
  EXPECT_TRUE(form.ImportRadioButton()->isChecked());
  EXPECT_FALSE(form.ExportRadioButton()->isEnabled());
  EnterFileName(form, file);
  // An import adds the mapping and mode pages that an export does not have.
  EXPECT_EQ(VisiblePages(form), (std::vector<TWizardPage>{wpDataSource, wpTextFileFormat, wpColumnMapping,
                                                          wpBatchMode, wpTransfer}));
  form.ContinueButtonClick();
  ASSERT_EQ(form.CurrentPage(), wpTextFileFormat);
  QTreeWidget* list = form.ImportListView();
  EXPECT_TRUE(list->isVisible());
  ASSERT_EQ(list->columnCount(), 4);
  EXPECT_EQ(S(list->headerItem()->text(2)), "Name");
  // Three records from four lines: the first line supplies the column headings and is not counted
  // as a record.
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(S(list->topLevelItem(0)->text(2)), "Anna; B.");
  // These quotes are part of the value. They must survive being escaped by the writer and
  // unescaped by the preview.
  EXPECT_EQ(S(list->topLevelItem(1)->text(2)), "\"Bernd\"");
  form.ContinueButtonClick();
  ASSERT_EQ(form.CurrentPage(), wpColumnMapping);
  EXPECT_TRUE(form.NameAssignRadioButton()->isChecked());
  form.AutoAssignBtnClick();
  std::vector<std::string> lines;
  for (int i = 0; i < form.MappingsListBox()->count(); ++i) lines.push_back(S(form.MappingsListBox()->item(i)->text()));
  // Names match without regard to case, so Ort finds ORT. Nr finds no source and stands alone, and
  // Extra stays behind in the source list.
  EXPECT_EQ(lines, (std::vector<std::string>{"Nr", "Name=Name", "Ort=ORT", "Menge=menge"}));
  EXPECT_EQ(S(form.SourceColumnsListBox()->item(0)->text()), "Extra");
  // The number after the dollar sign is the column's position in the file, counted from 1: Name is
  // the third column, hence $3. Fields without a source, here Nr, produce no entry.
  EXPECT_EQ(form.BuildMappings(), (std::vector<std::string>{"Name=$3", "Ort=$1", "Menge=$2"}));
  form.ContinueButtonClick();
  ASSERT_EQ(form.CurrentPage(), wpBatchMode);
  EXPECT_TRUE(form.ModeRadioButton(0)->isChecked());
  // Mode 0 appends and has no records to match, so no index can be chosen.
  EXPECT_FALSE(form.TableIndexComboBox()->isEnabled());
  // The auto-number's own indexes come with the table's.
  EXPECT_EQ(S(form.TableIndexComboBox()->itemText(0)), "Nr (sys_Inr)");
  EXPECT_GE(form.TableIndexComboBox()->findText(QStringLiteral("Name (ByName)")), 0);
  // The first click opens the transfer page, the second starts the transfer.
  form.ContinueButtonClick();
  form.ContinueButtonClick();
  EXPECT_EQ(Result(), "Der Import/Export wurde erfolgreich abgeschlossen.\n3 Datensätze wurden übertragen.");
  ASSERT_EQ(RunPythonScript(python, temp_.File("read.py"), kCsvReader, {file, ";", "\""}, output), 0) << output;
  Rows expected = {{"Kunde 1", "Köln", "10"}, {"Kunde 2", "", "20"}};
  Rows fileRows = SplitLines(output);
  // Starts at 1 to skip the names, and turns the file's order ORT, menge, Name into the table's:
  // the first record gives Anna; B., Bonn, 7.
  for (size_t i = 1; i < fileRows.size(); ++i) expected.push_back({fileRows[i][2], fileRows[i][0], fileRows[i][1]});
  EXPECT_EQ(TableRows(), expected);
}

// Three source columns meet four table fields, one of them an auto-number. Automatic assignment by
// position is therefore off by one, and the test corrects it by hand.
TEST_F(BatchMoveWizardTest, TextWithoutNamesMapsItsDefaultColumnsByPosition) {
  const std::string file = temp_.File("ohne.txt");
  // Binary mode keeps the CR LF line ends as written on every platform.
  std::ofstream(file, std::ios::binary) << "\"Eva\";\"Rom\";\"5\"\r\n\"Udo\";\"Oslo\";\"6\"\r\n";
  TVlnBatchMoveWizardForm& form = Wizard(0);
  EnterFileName(form, file);
  form.ContinueButtonClick();
  // From here the first line counts as data: the preview shows two records, and the columns get
  // made-up names.
  form.FieldnamesCheckbox()->setChecked(false);
  EXPECT_EQ(form.ImportListView()->topLevelItemCount(), 2);
  EXPECT_EQ(S(form.ImportListView()->headerItem()->text(0)), "Column1");
  form.ContinueButtonClick();
  ASSERT_EQ(form.CurrentPage(), wpColumnMapping);
  EXPECT_TRUE(form.SortedAssignRadioButton()->isChecked());
  // Made-up names such as Column1 cannot match a field, so only assignment by position is offered.
  EXPECT_FALSE(form.NameAssignRadioButton()->isEnabled());
  // Nr is an auto-number: the first source goes to it and is left out.
  form.AutoAssignBtnClick();
  // The sources go to Nr, Name and Ort in turn, which leaves nothing for Menge.
  EXPECT_EQ(form.BuildMappings(), (std::vector<std::string>{"Name=$2", "Ort=$3"}));
  // By hand instead: Nr unassigned, Name, Ort and Menge from 1, 2 and 3.
  form.UnassignAllColumnsButtonClick();
  // Row 1 is Name. Each assignment moves on to the next field and the next source, so three calls
  // without a new selection fill Name, Ort and Menge.
  form.MappingsListBox()->setCurrentRow(1);
  form.AssignColumnButtonClick();
  form.AssignColumnButtonClick();
  form.AssignColumnButtonClick();
  EXPECT_EQ(form.BuildMappings(), (std::vector<std::string>{"Name=$1", "Ort=$2", "Menge=$3"}));
  // An assigned source leaves the list, so an empty list means that all three are in use.
  EXPECT_FALSE(form.SourceColumnsListBox()->count());
  form.ContinueButtonClick();
  form.ContinueButtonClick();
  form.ContinueButtonClick();
  EXPECT_EQ(Result(), "Der Import/Export wurde erfolgreich abgeschlossen.\n2 Datensätze wurden übertragen.");
  EXPECT_EQ(TableRows(), (Rows{{"Eva", "Rom", "5"}, {"Udo", "Oslo", "6"}}));
}

// Both cases must stop at the first page: an import without a file to read, and an export whose
// overwrite question is answered with No.
TEST_F(BatchMoveWizardTest, AnImportFileThatDoesNotExistOrARefusedOverwriteKeepsThePagesHidden) {
  TVlnBatchMoveWizardForm& importing = Wizard(0);
  EnterFileName(importing, temp_.File("fehlt.txt"));
  EXPECT_EQ(VisiblePages(importing), (std::vector<TWizardPage>{wpDataSource}));
  importing.ContinueButtonClick();
  EXPECT_EQ(importing.CurrentPage(), wpDataSource);

  const std::string existing = temp_.File("alt.DBF");
  std::ofstream(existing) << "alt";
  // The answer must be in place before the file name is entered, because entering it is what
  // raises the question.
  ScopedMessageAnswers answers({idNo});
  TVlnBatchMoveWizardForm& exporting = Wizard(1);
  EnterFileName(exporting, existing);
  // The ending is recognised in capitals too.
  EXPECT_EQ(exporting.FileTypeComboBox()->currentIndex(), static_cast<int>(TWizardFileType::DBase));
  ASSERT_FALSE(answers.Asked().empty());
  EXPECT_EQ(S(answers.Asked().front().text), "Die Datei " + existing + " existiert bereits. Überschreiben?");
  EXPECT_EQ(S(answers.Asked().front().caption), "Überschreiben");
  EXPECT_EQ(VisiblePages(exporting), (std::vector<TWizardPage>{wpDataSource}));
  EXPECT_EQ(ReadFile(existing), "alt");
}

// Damaged input gives the engine's error in the result, never a crash;
// a replace import that fails keeps the records the table had.
TEST_F(BatchMoveWizardTest, AFailedReplaceImportKeepsTheOldRecords) {
  AddRows(4);
  const Rows before = TableRows();
  const std::string file = temp_.File("kaputt.txt");
  // The first record is good and the second has a word where a number belongs, so the import fails
  // only after it has begun. The third also lacks its closing quote.
  std::ofstream(file, std::ios::binary) << "Name;Menge\r\n\"Neu 1\";\"1\"\r\n\"Neu 2\";\"zwei\"\r\n\"Neu 3\r\n";
  TVlnBatchMoveWizardForm& form = Wizard(0);
  EnterFileName(form, file);
  form.ContinueButtonClick();
  form.ContinueButtonClick();
  form.AutoAssignBtnClick();
  EXPECT_EQ(form.BuildMappings(), (std::vector<std::string>{"Name=$1", "Menge=$2"}));
  form.ContinueButtonClick();
  // Mode 1 replaces the table's records, the mode in which a failure could cost the old ones.
  form.ModeRadioButton(1)->setChecked(true);
  form.ContinueButtonClick();
  form.ContinueButtonClick();
  const std::string result = Result();
  // A reverse search limited to position 0 tests whether the text begins with the phrase.
  EXPECT_EQ(result.rfind("Beim Import/Export ist ein Fehler aufgetreten:\n", 0), 0u) << result;
  EXPECT_NE(result.find("Import fehlgeschlagen. Zahl erwartet"), std::string::npos) << result;
  EXPECT_EQ(TableRows(), before);
  // The copy the old records were kept in is gone with the transfer.
  const std::string kept = "vln_wizard_" + std::to_string(getpid()) + "_";
  // The process number in the prefix limits the check to this run, so files of a test running at
  // the same time do not make it fail.
  for (const auto& entry : std::filesystem::directory_iterator(hvGetTempPath()))
    EXPECT_NE(entry.path().filename().string().rfind(kept, 0), 0u) << entry.path();
}

// Covers both directions, since the table's file could be named as the target of an export or as
// the source of an import.
TEST_F(BatchMoveWizardTest, TheTablesOwnFileIsRefusedBeforeAnythingIsWritten) {
  AddRows(3);
  const Rows before = TableRows();
  const std::string own = path_ + "/" + table_->GetTableFileName();
  // Yes lets the export past the overwrite question, so the refusal seen below comes from the
  // transfer itself.
  ScopedMessageAnswers answers({idYes});
  for (const int direction : {1, 0}) {
    TVlnBatchMoveWizardForm& form = Wizard(direction);
    EnterFileName(form, own);
    EXPECT_EQ(form.FileTypeComboBox()->currentIndex(), static_cast<int>(TWizardFileType::Native));
    while (form.CurrentPage() != wpTransfer && form.ContinueButton()->isEnabled()) form.ContinueButtonClick();
    // The loop also ends at a disabled button, so this makes sure the transfer page was really
    // reached.
    ASSERT_EQ(form.CurrentPage(), wpTransfer) << direction;
    // The engine keeps the file's header current on its own while tables
    // open and close, so the bytes are no measure; the records and the size
    // are.
    const auto size = std::filesystem::file_size(own);
    form.ContinueButtonClick();
    EXPECT_EQ(Result(), "Beim Import/Export ist ein Fehler aufgetreten:\nDie Datei " + own +
                            " ist die Datei der Tabelle selbst; sie kann nicht Quelle oder Ziel des Transfers sein.");
    EXPECT_EQ(std::filesystem::file_size(own), size) << direction;
    EXPECT_EQ(TableRows(), before) << direction;
  }
}

// A dBase export read by the documented layout, then imported back into
// the emptied table by the wizard: the same records.
TEST_F(BatchMoveWizardTest, DBaseExportIsReadByTheLayoutAndImportsBack) {
  SKIP_WITHOUT_PYTHON(python, "struct");
  AddRows(5);
  const Rows before = TableRows();
  const std::string file = temp_.File("kunden.dbf");
  TVlnBatchMoveWizardForm& exporting = Wizard(1);
  EnterFileName(exporting, file);
  // A dBase export has no text format to set, so it goes straight from the file to the transfer.
  EXPECT_EQ(VisiblePages(exporting), (std::vector<TWizardPage>{wpDataSource, wpTransfer}));
  exporting.ContinueButtonClick();
  exporting.ContinueButtonClick();
  ASSERT_EQ(Result(), "Der Import/Export wurde erfolgreich abgeschlossen.\n5 Datensätze wurden übertragen.");
  std::string output;
  ASSERT_EQ(RunPythonScript(python, temp_.File("dbf.py"), kDbfReader, {file}, output), 0) << output;
  const Rows read = SplitLines(output);
  // One line of names and five records.
  ASSERT_EQ(read.size(), 6u);
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(read[i + 1][1], before[i][0]) << i;
    EXPECT_EQ(read[i + 1][2], before[i][1]) << i;
    EXPECT_EQ(read[i + 1][3], before[i][2]) << i;
  }

  // With the table empty, the records compared at the end can only have come from the file.
  table_->EmptyTable();
  TVlnBatchMoveWizardForm& importing = Wizard(0);
  EnterFileName(importing, file);
  importing.ContinueButtonClick();
  // The import does show this page for dBase, as a preview of the records.
  ASSERT_EQ(importing.CurrentPage(), wpTextFileFormat);
  EXPECT_FALSE(importing.QuoteBox()->isEnabled()) << "no quotes in a dBase file";
  EXPECT_EQ(importing.ImportListView()->topLevelItemCount(), 5);
  importing.ContinueButtonClick();
  std::vector<std::string> sources;
  for (int i = 0; i < importing.SourceColumnsListBox()->count(); ++i)
    sources.push_back(S(importing.SourceColumnsListBox()->item(i)->text()));
  // The wizard must offer the same column names, in the same order, as the Python reader finds in
  // the file.
  EXPECT_EQ(sources, read[0]);
  importing.AutoAssignBtnClick();
  importing.ContinueButtonClick();
  importing.ContinueButtonClick();
  importing.ContinueButtonClick();
  EXPECT_EQ(Result(), "Der Import/Export wurde erfolgreich abgeschlossen.\n5 Datensätze wurden übertragen.");
  EXPECT_EQ(TableRows(), before);
}

// Each page as the user sees it, in both directions: the tree and the
// picture.
TEST_F(BatchMoveWizardTest, EveryPageInBothDirectionsLooksAsDesigned) {
  AddRows(12);
  // Tree and picture share one name and are checked separately, so a changed picture is reported
  // even when the tree already differs.
  const auto check = [](TVlnBatchMoveWizardForm& form, const std::string& name) {
    EXPECT_TRUE(MatchesGoldenText(DumpWidgetTree(&form), name));
    EXPECT_TRUE(MatchesGolden(GrabWidget(&form), name));
  };
  {
    TVlnBatchMoveWizardForm& form = Wizard(1);
    check(form, "WizardExportDataSource");
    EnterFileName(form, temp_.File("aus.txt"));
    form.ContinueButtonClick();
    check(form, "WizardExportPreview");
    // Two clicks here, so the picture shows the transfer page with its result. The import below is
    // pictured before its transfer starts.
    form.ContinueButtonClick();
    form.ContinueButtonClick();
    check(form, "WizardExportTransfer");
  }
  const std::string file = temp_.File("ein.txt");
  std::ofstream(file, std::ios::binary) << "Name;Ort;Menge\r\n\"Eva\";\"Rom\";\"5\"\r\n\"Udo\";\"Oslo\";\"6\"\r\n";
  TVlnBatchMoveWizardForm& form = Wizard(0);
  check(form, "WizardImportDataSource");
  EnterFileName(form, file);
  form.ContinueButtonClick();
  check(form, "WizardImportPreview");
  form.ContinueButtonClick();
  // Assigned before the picture is taken, so that it shows a filled mapping list.
  form.AutoAssignBtnClick();
  check(form, "WizardImportMapping");
  form.ContinueButtonClick();
  check(form, "WizardImportMode");
  form.ContinueButtonClick();
  check(form, "WizardImportTransfer");
}

}  // namespace
