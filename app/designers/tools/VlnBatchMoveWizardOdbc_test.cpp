// The import wizard's ODBC source against a real data source: an SQLite
// file, made with the sqlite3 library and served by the SQLite ODBC driver
// through the test's own odbc.ini.  The data-source dialog lists the
// driver manager's sources, the SQL editor the source's tables and
// columns; what arrives in the table is compared with the rows Python's
// sqlite3 module reads from the file.  A source that does not connect and
// a statement that fails keep the wizard on its first page with the
// driver's message, which never holds the password.
#include "app/designers/tools/VlnBatchMoveWizardFrm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/designers/tools/VlnOdbcSourceDlg.h"
#include "app/designers/tools/VlnSqlEdit.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/database/VlnDatabase.h"
#include "components/odbc/VlnOdbcQuery.h"
#include "components/odbc/testsupport/SqliteOdbcSource.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "foundation/testsupport/TempDir.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string S(const QString& text) { return text.toStdString(); }

std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(S(list->item(i)->text()));
  return items;
}

// The rows of a query as Python's sqlite3 module reads them: one line per
// row, the values joined by a tab, NULL as an empty text.
const char* const kSqliteReader =
    "import sqlite3, sys\n"
    "for row in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]):\n"
    "    print('\\t'.join('' if v is None else str(v) for v in row))\n";

Rows SplitLines(const std::string& output) {
  Rows rows;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      row.push_back(line.substr(start, tab - start));
    row.push_back(line.substr(start));
    rows.push_back(row);
  }
  return rows;
}

class BatchMoveWizardOdbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(odbc.Driver().empty()) << "the SQLite ODBC driver (libsqliteodbc, scripts/setup) is missing";
    ASSERT_EQ(odbc.Exec("CREATE TABLE kunden (name TEXT, ort TEXT, menge INTEGER);"
                        "INSERT INTO kunden VALUES ('Anna', 'Köln', 7);"
                        "INSERT INTO kunden VALUES ('Bernd; \"B.\"', NULL, 8);"
                        "INSERT INTO kunden VALUES ('Cäsar', 'Groß Ößling', -9);"
                        "INSERT INTO kunden VALUES ('Dora', '', 0);"
                        "CREATE TABLE leer (x INTEGER);"),
              "");
    path_ = temp_.File("db");
    ASSERT_EQ(VlnStartEngineInterface(), 0);
    const int32_t maker = VlnCreateSession(path_.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path_.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database_ = std::make_unique<TVlnDatabase>();
    database_->SetDatabaseName("Db");
    database_->SetLocation(path_);
    database_->SetConnected(true);
    table_ = std::make_unique<VlnDataSet::TVlnTable>();
    table_->SetName("Kunden");
    table_->SetDatabaseName("Db");
    table_->SetTableName("Kunden");
    table_->FieldDefsVln().Add("Nr", dtAutoInc, false, 0);
    table_->FieldDefsVln().Add("Name", dtString, false, 30);
    table_->FieldDefsVln().Add("Ort", dtString, false, 30);
    table_->FieldDefsVln().Add("Menge", dtInteger, false, 0);
    table_->CreateTable();
    table_->Open();
    table_->Append();
    table_->FieldByName("Name")->SetAsString("Vorher");
    table_->FieldByName("Ort")->SetAsString("Bonn");
    table_->FieldByName("Menge")->SetAsInteger(1);
    table_->Post();
  }
  void TearDown() override {
    form_.reset();
    table_.reset();
    database_.reset();
    VlnEndEngineInterface();
  }

  Rows TableRows() {
    Rows rows;
    table_->Refresh();
    for (table_->First(); !table_->Eof(); table_->Next()) {
      std::vector<std::string> row;
      for (const char* name : {"Name", "Ort", "Menge"}) row.push_back(table_->FieldByName(name)->AsString());
      rows.push_back(row);
    }
    return rows;
  }

  // The wizard on the table for an import, as the data window opens it.
  TVlnBatchMoveWizardForm& Wizard() {
    form_ = std::make_unique<TVlnBatchMoveWizardForm>();
    form_->SetMode(true);
    form_->SetTable(table_.get());
    form_->SetAllowedDirections(0);
    form_->show();
    return *form_;
  }

  // The ODBC choice made and the data-source dialog answered with the
  // source, user and password typed as a person would, then OK (or
  // Cancel).  What the dialog offered comes back in `listed`.
  void ChooseSource(TVlnBatchMoveWizardForm& form, const std::string& source, const std::string& password,
                    bool ok = true) {
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      auto& sources = dynamic_cast<TVlnOdbcSourceDlg&>(dialog);
      listed.clear();
      for (int i = 0; i < sources.SourceComboBox()->count(); ++i)
        listed.push_back(S(sources.SourceComboBox()->itemText(i)));
      EXPECT_EQ(sources.PasswordEdit()->echoMode(), QLineEdit::Password);
      sources.SourceComboBox()->setCurrentText(QString::fromStdString(source));
      sources.UserEdit()->clear();
      QTest::keyClicks(sources.UserEdit(), QStringLiteral("ich"));
      QTest::keyClicks(sources.PasswordEdit(), QString::fromStdString(password));
      (ok ? sources.OkButton() : sources.CancelButton())->click();
    });
    if (form.ADORadioButton()->isChecked())
      form.SelectAdoBtn()->click();
    else
      form.ADORadioButton()->click();
  }

  // The statement typed into the wizard's edit.
  static void TypeStatement(TVlnBatchMoveWizardForm& form, const std::string& statement) {
    form.SQLEdit()->setText(QString::fromStdString(statement));
  }

  static std::vector<TWizardPage> VisiblePages(const TVlnBatchMoveWizardForm& form) {
    std::vector<TWizardPage> pages;
    for (int page = 0; page < kWizardPageCount; ++page)
      if (form.PageControl()->isTabVisible(page)) pages.push_back(static_cast<TWizardPage>(page));
    return pages;
  }

  // Through the mapping (assigned by `assign`), the mode (set by `mode`)
  // and the transfer.
  std::string RunTransfer(
      TVlnBatchMoveWizardForm& form, const std::function<void()>& assign, const std::function<void()>& mode = [] {}) {
    form.ContinueButtonClick();
    EXPECT_EQ(form.CurrentPage(), wpColumnMapping);
    assign();
    form.ContinueButtonClick();
    EXPECT_EQ(form.CurrentPage(), wpBatchMode);
    mode();
    form.ContinueButtonClick();
    EXPECT_EQ(form.CurrentPage(), wpTransfer);
    form.ContinueButtonClick();
    return S(form.ResultMemo()->toPlainText());
  }

  TempDir temp_;
  SqliteOdbcSource odbc{temp_.Path(), "Lager", "lager.db"};
  std::string path_;
  std::unique_ptr<TVlnDatabase> database_;
  std::unique_ptr<VlnDataSet::TVlnTable> table_;
  std::unique_ptr<TVlnBatchMoveWizardForm> form_;
  std::vector<std::string> listed;
};

TEST_F(BatchMoveWizardOdbcTest, ImportsTheRowsOfAStatementBuiltInTheSqlEditor) {
  SKIP_WITHOUT_PYTHON(python, "sqlite3");
  ScopedMessageAnswers answers;
  TVlnBatchMoveWizardForm& form = Wizard();
  EXPECT_TRUE(form.ADORadioButton()->isEnabled());
  EXPECT_FALSE(form.SelectAdoBtn()->isEnabled());
  EXPECT_FALSE(form.SQLEdit()->isEnabled());
  EXPECT_FALSE(form.ConnectedLabel()->isVisible());

  ChooseSource(form, "Lager", "geheim");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Lager"), listed.end()) << "the driver manager's sources";
  EXPECT_TRUE(form.ADORadioButton()->isChecked());
  EXPECT_TRUE(form.ConnectedLabel()->isVisible());
  EXPECT_TRUE(form.SelectAdoBtn()->isEnabled());
  EXPECT_TRUE(form.SQLEdit()->isEnabled());
  EXPECT_TRUE(form.SQLEditBtn()->isEnabled());
  EXPECT_EQ(VisiblePages(form), (std::vector<TWizardPage>{wpDataSource})) << "no statement yet";

  // The statement is built from the source's own lists.
  const std::string query = "SELECT name, ort, menge FROM kunden ORDER BY name";
  {
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      auto& editor = dynamic_cast<TSQLEditForm&>(dialog);
      EXPECT_EQ(Items(editor.TableList()), (std::vector<std::string>{"kunden", "leer"}));
      editor.TableList()->setCurrentRow(0);
      editor.TableListClick();
      EXPECT_EQ(Items(editor.FieldList()), (std::vector<std::string>{"*", "name", "ort", "menge"}));
      editor.SQLMemo()->setPlainText(QStringLiteral("SELECT"));
      editor.SQLMemo()->moveCursor(QTextCursor::End);
      for (int row : {1, 2, 3}) editor.FieldList()->item(row)->setSelected(true);
      editor.AddFieldButtonClick();
      editor.SQLMemo()->insertPlainText(QStringLiteral(", FROM"));
      editor.AddTableButtonClick();
      editor.SQLMemo()->insertPlainText(QStringLiteral(" ORDER BY name"));
      // The list inserts names one after the other; the commas are the
      // user's.
      editor.SQLMemo()->setPlainText(editor.SQLMemo()->toPlainText().replace(QStringLiteral("name ort menge,"),
                                                                             QStringLiteral("name, ort, menge")));
      editor.OkButton()->click();
    });
    form.SQLEditBtn()->click();
  }
  EXPECT_EQ(S(form.SQLEdit()->text()), query);
  ASSERT_NE(form.AdoDataSet(), nullptr);
  EXPECT_TRUE(form.AdoDataSet()->Active());
  EXPECT_EQ(VisiblePages(form), (std::vector<TWizardPage>{wpDataSource, wpColumnMapping, wpBatchMode, wpTransfer}));

  const std::string result = RunTransfer(form, [&] {
    EXPECT_EQ(Items(form.SourceColumnsListBox()), (std::vector<std::string>{"name", "ort", "menge"}));
    form.AutoAssignBtnClick();
    EXPECT_EQ(Items(form.MappingsListBox()), (std::vector<std::string>{"Nr", "Name=name", "Ort=ort", "Menge=menge"}));
    EXPECT_EQ(form.BuildMappings(), (std::vector<std::string>{"Name=$1", "Ort=$2", "Menge=$3"}));
  });
  EXPECT_EQ(result, "Der Import/Export wurde erfolgreich abgeschlossen.\n4 Datensätze wurden übertragen.");

  std::string output;
  ASSERT_EQ(RunPythonScript(python, temp_.File("read.py"), kSqliteReader, {odbc.File(), query}, output), 0) << output;
  Rows expected = {{"Vorher", "Bonn", "1"}};
  for (const auto& row : SplitLines(output)) expected.push_back(row);
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(TableRows(), expected);
  // The password went to the driver and nowhere else.
  EXPECT_EQ(DumpWidgetTree(&form).find("geheim"), std::string::npos);
  EXPECT_TRUE(answers.Asked().empty()) << S(answers.Asked().front().text);
}

// Every mode from the source, records matched by the name index: the
// table afterwards, against the records written out by hand.
TEST_F(BatchMoveWizardOdbcTest, EveryModeFromTheSourceGivesItsRecords) {
  ASSERT_EQ(odbc.Exec("CREATE TABLE neu (name TEXT, ort TEXT, menge INTEGER);"
                      "INSERT INTO neu VALUES ('Anna', 'Köln', 7);"
                      "INSERT INTO neu VALUES ('Bernd', 'Bonn', 8);"),
            "");
  table_->Close();
  table_->AddIndex("ByName", "Name", 0);
  table_->Open();
  const struct {
    int mode;  // append, replace, update, update or append, delete
    Rows rows;
  } cases[] = {
      {0, {{"Anna", "Alt", "1"}, {"Zora", "Zett", "2"}, {"Anna", "Köln", "7"}, {"Bernd", "Bonn", "8"}}},
      {1, {{"Anna", "Köln", "7"}, {"Bernd", "Bonn", "8"}}},
      {2, {{"Anna", "Köln", "7"}, {"Zora", "Zett", "2"}}},
      {3, {{"Anna", "Köln", "7"}, {"Zora", "Zett", "2"}, {"Bernd", "Bonn", "8"}}},
      {4, {{"Zora", "Zett", "2"}}},
  };
  for (const auto& c : cases) {
    ScopedMessageAnswers answers;
    table_->EmptyTable();
    for (const Rows::value_type& row : Rows{{"Anna", "Alt", "1"}, {"Zora", "Zett", "2"}}) {
      table_->Append();
      table_->FieldByName("Name")->SetAsString(row[0]);
      table_->FieldByName("Ort")->SetAsString(row[1]);
      table_->FieldByName("Menge")->SetAsString(row[2]);
      table_->Post();
    }
    TVlnBatchMoveWizardForm& form = Wizard();
    ChooseSource(form, "Lager", "");
    TypeStatement(form, "SELECT name, ort, menge FROM neu ORDER BY name");
    const std::string result = RunTransfer(
        form, [&] { form.AutoAssignBtnClick(); },
        [&] {
          form.ModeRadioButton(c.mode)->setChecked(true);
          form.TableIndexComboBox()->setCurrentIndex(
              form.TableIndexComboBox()->findText(QStringLiteral("Name (ByName)")));
        });
    EXPECT_EQ(result.rfind("Der Import/Export wurde erfolgreich abgeschlossen.", 0), 0u) << c.mode << ": " << result;
    EXPECT_EQ(TableRows(), c.rows) << c.mode;
    EXPECT_TRUE(answers.Asked().empty()) << S(answers.Asked().front().text);
  }
}

// Two result columns of one name stay apart: each goes where it was
// assigned.
TEST_F(BatchMoveWizardOdbcTest, TwoColumnsOfOneNameGoWhereTheyWereAssigned) {
  ScopedMessageAnswers answers;
  TVlnBatchMoveWizardForm& form = Wizard();
  ChooseSource(form, "Lager", "");
  TypeStatement(form,
                "SELECT a.name, a.ort, b.ort || '!' AS ort FROM kunden a JOIN kunden b ON a.name = b.name "
                "WHERE a.menge = 7");
  const std::string result = RunTransfer(form, [&] {
    EXPECT_EQ(Items(form.SourceColumnsListBox()), (std::vector<std::string>{"name", "ort", "ort_1"}));
    form.MappingsListBox()->setCurrentRow(1);
    form.AssignColumnButtonClick();  // Name = name
    form.SourceColumnsListBox()->setCurrentRow(1);
    form.AssignColumnButtonClick();  // Ort = the second ort
    EXPECT_EQ(form.BuildMappings(), (std::vector<std::string>{"Name=$1", "Ort=$3"}));
  });
  EXPECT_EQ(result, "Der Import/Export wurde erfolgreich abgeschlossen.\n1 Datensätze wurden übertragen.");
  EXPECT_EQ(TableRows(), (Rows{{"Vorher", "Bonn", "1"}, {"Anna", "Köln!", ""}}));
  EXPECT_TRUE(answers.Asked().empty()) << S(answers.Asked().front().text);
}

// A source that does not connect, a statement that fails: the driver's
// message, the first page kept, the table untouched; the password typed
// is in no message.
TEST_F(BatchMoveWizardOdbcTest, FailuresShowTheDriversMessageAndKeepTheFirstPage) {
  // A data source whose file cannot be opened, beside the good one.
  std::ofstream(temp_.Path() / "odbc.ini", std::ios::app)
      << "[Kaputt]\nDriver=SQLiteTest\nDatabase=" << temp_.File("fehlt/nirgends/lager.db") << "\n";
  const Rows before = TableRows();
  struct Case {
    const char* what;
    std::string source, statement;
    std::string message;  // the message's beginning
  };
  const Case cases[] = {
      {"an unknown data source", "Keine", "", "Keine Verbindung zur ODBC-Datenquelle \"Keine\""},
      {"a source that cannot be opened", "Kaputt", "", "Keine Verbindung zur ODBC-Datenquelle \"Kaputt\""},
      {"a table the source does not have", "Lager", "SELECT * FROM fehlt", "Die Abfrage kann nicht ausgeführt werden"},
      {"a statement that is no query", "Lager", "DELETE FROM kunden", "Die Abfrage liefert keine"},
  };
  for (const Case& c : cases) {
    ScopedMessageAnswers answers;
    TVlnBatchMoveWizardForm& form = Wizard();
    ChooseSource(form, c.source, "geheim");
    if (!c.statement.empty()) {
      EXPECT_TRUE(form.ConnectedLabel()->isVisible()) << c.what;
      TypeStatement(form, c.statement);
      EXPECT_TRUE(form.ContinueButton()->isEnabled()) << c.what;
      form.ContinueButtonClick();
    } else {
      EXPECT_FALSE(form.ConnectedLabel()->isVisible()) << c.what;
      EXPECT_FALSE(form.SQLEdit()->isEnabled()) << c.what;
      form.ContinueButtonClick();
    }
    EXPECT_EQ(form.CurrentPage(), wpDataSource) << c.what;
    EXPECT_EQ(VisiblePages(form), (std::vector<TWizardPage>{wpDataSource})) << c.what;
    ASSERT_FALSE(answers.Asked().empty()) << c.what;
    const std::string message = S(answers.Asked().front().text);
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
    EXPECT_EQ(S(answers.Asked().front().caption), "Fehler") << c.what;
    for (const auto& asked : answers.Asked())
      EXPECT_EQ(S(asked.text).find("geheim"), std::string::npos) << c.what << ": " << S(asked.text);
    EXPECT_EQ(TableRows(), before) << c.what;
  }
  // The statement still fails when it is started anyway.
  EXPECT_EQ(TableRows(), before);
  // The DELETE was refused before it ran on the source.
  SKIP_WITHOUT_PYTHON(python, "sqlite3");
  std::string output;
  ASSERT_EQ(RunPythonScript(python, temp_.File("read.py"), kSqliteReader, {odbc.File(), "SELECT count(*) FROM kunden"},
                            output),
            0)
      << output;
  EXPECT_EQ(output, "4\n");
}

// Cancel in the data-source dialog keeps the connection there was.
TEST_F(BatchMoveWizardOdbcTest, CancelInTheSourceDialogKeepsTheConnection) {
  ScopedMessageAnswers answers;
  TVlnBatchMoveWizardForm& form = Wizard();
  ChooseSource(form, "Lager", "");
  TypeStatement(form, "SELECT name FROM kunden");
  form.ContinueButtonClick();
  ASSERT_EQ(form.CurrentPage(), wpColumnMapping);
  form.BackButtonClick();
  ChooseSource(form, "Keine", "", false);
  EXPECT_TRUE(form.ConnectedLabel()->isVisible());
  EXPECT_TRUE(form.AdoDataSet()->Active());
  EXPECT_TRUE(answers.Asked().empty()) << S(answers.Asked().front().text);
}

// The query's rows pass no filter, so a filter is refused before anything
// is imported, not passed over.
TEST_F(BatchMoveWizardOdbcTest, AFilterOnTheSourceIsRefusedBeforeAnythingIsImported) {
  ScopedMessageAnswers answers;
  const Rows before = TableRows();
  TVlnBatchMoveWizardForm& form = Wizard();
  ChooseSource(form, "Lager", "");
  TypeStatement(form, "SELECT name, ort, menge FROM kunden");
  const std::string result = RunTransfer(
      form, [&] { form.AutoAssignBtnClick(); }, [&] { form.FilterEdit()->setText(QStringLiteral("Menge > 7")); });
  EXPECT_EQ(result,
            "Beim Import/Export ist ein Fehler aufgetreten:\nEin Filter kann auf eine ODBC-Datenquelle nicht angewandt "
            "werden; schränken Sie die Datensätze in der SQL-Anweisung ein.");
  EXPECT_EQ(TableRows(), before);
}

// The first page with the source connected, and the data-source dialog.
TEST_F(BatchMoveWizardOdbcTest, TheConnectedSourceAndTheSourceDialogLookAsDesigned) {
  ScopedMessageAnswers answers;
  TVlnBatchMoveWizardForm& form = Wizard();
  TVlnOdbcSourceDlg dialog(nullptr, {{"Lager", "SQLiteTest"}, {"Versand", "SQLiteTest"}}, "Lager", "ich");
  dialog.PasswordEdit()->setText(QStringLiteral("geheim"));
  dialog.show();
  EXPECT_TRUE(MatchesGolden(GrabWidget(&dialog), "WizardOdbcSourceDialog"));
  dialog.SourceComboBox()->setCurrentText(QStringLiteral(" "));
  EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "no source named";
  ChooseSource(form, "Lager", "");
  TypeStatement(form, "SELECT name, ort, menge FROM kunden");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&form), "WizardImportOdbcSource"));
}

}  // namespace
