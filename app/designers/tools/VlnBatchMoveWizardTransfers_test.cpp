// The wizard's transfers in every file format and batch mode against a
// real table: exports to text, dBase, XML and native files, all records
// and filtered, read back by readers outside the wizard (Python's csv,
// struct and xml.etree, xmllint, the engine opening the native file as a
// table of its own); imports from text with and without names, dBase and a
// native table in each of the five modes, the table compared record by
// record afterwards.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/designers/tools/VlnBatchMoveWizardFrm.h"
#include "app/designers/tools/testsupport/WizardTableFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/testsupport/EnvironmentCount.h"

namespace {

using namespace wizardtest;

// Reads an XML data packet with Python's xml.etree: a first line of the
// field names, then one line per row, its values in the fields' order.
const char* const kXmlReader =
    "import sys, xml.etree.ElementTree as ET\n"
    "root = ET.parse(sys.argv[1]).getroot()\n"
    "fields = [f.get('attrname') for f in root.iter('FIELD')]\n"
    "print('\\t'.join(fields))\n"
    "for row in root.iter('ROW'):\n"
    "    print('\\t'.join(row.get(f, '') for f in fields))\n";

// Reads a dBase file with dbfread, a reader of its own kind, in the struct
// reader's shape: the field names, then one line per record, an empty
// value for a blank number.
const char* const kDbfreadReader =
    "import sys, dbfread\n"
    "t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')\n"
    "print('\\t'.join(t.field_names))\n"
    "for r in t:\n"
    "    print('\\t'.join('' if v is None else str(v) for v in r.values()))\n";

// Writes a dBase III file by the documented layout with Python's struct
// module: character fields NAME and ORT, a numeric MENGE; rows split by
// "|", values by ",".
const char* const kDbfWriter =
    "import struct, sys\n"
    "fields = [(b'NAME', b'C', 20, 0), (b'ORT', b'C', 20, 0), (b'MENGE', b'N', 8, 0)]\n"
    "rows = [line.split(',') for line in sys.argv[2].split('|')]\n"
    "size = 1 + sum(f[2] for f in fields)\n"
    "head = 32 + 32 * len(fields) + 1\n"
    "out = struct.pack('<BBBBIHH20x', 3, 126, 12, 16, len(rows), head, size)\n"
    "for name, kind, length, decimals in fields:\n"
    "    out += struct.pack('<11sc4xBB14x', name, kind, length, decimals)\n"
    "out += b'\\x0d'\n"
    "for row in rows:\n"
    "    out += b' '\n"
    "    for (name, kind, length, _), value in zip(fields, row):\n"
    "        data = value.encode('cp1252')\n"
    "        out += data.rjust(length) if kind == b'N' else data.ljust(length)\n"
    "out += b'\\x1a'\n"
    "open(sys.argv[1], 'wb').write(out)\n";

// The records AddRows makes, as Nr, Name, Ort and Menge; only those above
// the amount given.
Rows AddedRecords(int count, int above = -1) {
  Rows rows;
  for (int i = 1; i <= count; ++i)
    if (i * 10 > above)
      rows.push_back({std::to_string(i), i % 3 == 0 ? "Müller; \"Sohn\"" : "Kunde " + std::to_string(i),
                      i % 2 ? "Köln" : "", std::to_string(i * 10)});
  return rows;
}

// Every record of an open table: Nr, Name, Ort and Menge.
Rows RecordsOf(VlnDataSet::TVlnTable& table) {
  Rows rows;
  table.Refresh();
  for (table.First(); !table.Eof(); table.Next()) {
    std::vector<std::string> row;
    for (const char* name : {"Nr", "Name", "Ort", "Menge"}) row.push_back(table.FieldByName(name)->AsString());
    rows.push_back(row);
  }
  return rows;
}

class BatchMoveWizardTransferTest : public BatchMoveWizardTest {
 protected:
  // An engine database in a folder of the test's temporary one.
  std::string MakeDatabase(const std::string& name) {
    const std::string folder = temp_.File(name);
    const int32_t maker = VlnCreateSession(folder.c_str());
    EXPECT_EQ(VlnCreateDatabase(maker, 0, folder.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    return folder;
  }

  // The wizard from the data source page to the end of the transfer:
  // `format` on the text format page, `assign` on the mapping page and
  // `mode` on the mode page, each page only where the wizard shows it.
  std::string Run(TVlnBatchMoveWizardForm& form, const std::function<void()>& format,
                  const std::function<void()>& assign, const std::function<void()>& mode) {
    for (int steps = 0; form.CurrentPage() != wpTransfer && steps < kWizardPageCount; ++steps) {
      if (!form.ContinueButton()->isEnabled()) return "stuck on page " + std::to_string(form.CurrentPage());
      form.ContinueButtonClick();
      if (form.CurrentPage() == wpTextFileFormat) format();
      if (form.CurrentPage() == wpColumnMapping) assign();
      if (form.CurrentPage() == wpBatchMode) mode();
    }
    form.ContinueButtonClick();
    return Result();
  }
};

TEST_F(BatchMoveWizardTransferTest, EveryExportFormatAllRecordsAndFilteredIsReadBack) {
  SKIP_WITHOUT_PYTHON(python, "csv, struct, dbfread, xml.etree.ElementTree");
  AddRows(12);
  const std::string out = MakeDatabase("aus");
  const bool haveXmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
  // Each reader gives a line of the names and the records: Nr, Name, Ort,
  // Menge.
  const std::function<Rows(const std::string&)> readText = [&](const std::string& file) {
    std::string output;
    EXPECT_EQ(RunPythonScript(python, temp_.File("read_csv.py"), kCsvReader, {file, ";", "\""}, output), 0) << output;
    return SplitLines(output);
  };
  const std::function<Rows(const std::string&)> readDBase = [&](const std::string& file) {
    std::string output;
    EXPECT_EQ(RunPythonScript(python, temp_.File("read_dbf.py"), kDbfReader, {file}, output), 0) << output;
    std::string second;
    EXPECT_EQ(RunPythonScript(python, temp_.File("read_dbfread.py"), kDbfreadReader, {file}, second), 0) << second;
    EXPECT_EQ(SplitLines(second), SplitLines(output)) << "dbfread and the struct reader disagree on " << file;
    return SplitLines(output);
  };
  const std::function<Rows(const std::string&)> readXml = [&](const std::string& file) {
    if (haveXmllint) {
      EXPECT_EQ(std::system(("xmllint --noout " + ShellQuoted(file)).c_str()), 0) << file;
    }
    std::string output;
    EXPECT_EQ(RunPythonScript(python, temp_.File("read_xml.py"), kXmlReader, {file}, output), 0) << output;
    return SplitLines(output);
  };
  const std::function<Rows(const std::string&)> readNative = [&](const std::string& file) {
    TVlnDatabase database;
    database.SetDatabaseName("Aus");
    database.SetLocation(out);
    database.SetConnected(true);
    VlnDataSet::TVlnTable table;
    table.SetDatabaseName("Aus");
    table.SetTableName(std::filesystem::path(file).stem().string());
    table.Open();
    Rows rows = {{"Nr", "Name", "Ort", "Menge"}};
    for (auto& row : RecordsOf(table)) rows.push_back(row);
    return rows;
  };
  struct Format {
    const char* file;
    TWizardFileType type;
    const std::function<Rows(const std::string&)>& read;
    Rows names;
    bool numberedAnew;  // a new native table counts its auto-numbers from 1
  };
  const Format formats[] = {
      {"kunden.txt", TWizardFileType::Text, readText, {{"Nr", "Name", "Ort", "Menge"}}, false},
      {"kunden.dbf", TWizardFileType::DBase, readDBase, {{"NR", "NAME", "ORT", "MENGE"}}, false},
      {"kunden.xml", TWizardFileType::Xml, readXml, {{"Nr", "Name", "Ort", "Menge"}}, false},
      {"kunden.dat", TWizardFileType::Native, readNative, {{"Nr", "Name", "Ort", "Menge"}}, true},
  };
  struct Choice {
    const char* what;
    const char* filter;  // the table's filter, on while the wizard opens
    bool all;            // "the whole table" chosen over the filter
    Rows records;
  };
  const Choice choices[] = {
      {"no filter", "", true, AddedRecords(12)},
      {"filtered", "Menge > 50", false, AddedRecords(12, 50)},
      {"the whole table beside a filter", "Menge > 50", true, AddedRecords(12)},
  };
  int run = 0;
  for (const Format& format : formats) {
    for (const Choice& choice : choices) {
      const std::string what = std::string(format.file) + ", " + choice.what;
      table_->SetFilterText(choice.filter);
      table_->SetFiltered(*choice.filter != '\0');
      // A folder of its own for each run: no overwrite question, and the
      // native file opens as a table under its own name.
      const std::string file = out + "/r" + std::to_string(++run) + "_" + format.file;
      TVlnBatchMoveWizardForm& form = Wizard(1);
      EnterFileName(form, file);
      EXPECT_EQ(form.FileTypeComboBox()->currentIndex(), static_cast<int>(format.type)) << what;
      EXPECT_EQ(form.ExportFilteredBtn()->isChecked(), *choice.filter != '\0') << what;
      if (choice.all) form.ExportAllBtn()->setChecked(true);
      const std::string result = Run(
          form, [] {}, [] {}, [] {});
      EXPECT_EQ(result, "Der Import/Export wurde erfolgreich abgeschlossen.\n" + std::to_string(choice.records.size()) +
                            " Datensätze wurden übertragen.")
          << what;
      Rows expected = format.names;
      for (const auto& row : choice.records) expected.push_back(row);
      for (size_t i = 1; format.numberedAnew && i < expected.size(); ++i) expected[i][0] = std::to_string(i);
      EXPECT_EQ(format.read(file), expected) << what;
      // The table's own filter is what it was.
      EXPECT_EQ(table_->Filtered(), *choice.filter != '\0') << what;
    }
  }
}

// The table before each import: Anna, Bernd and Carl; the file brings a
// new Bernd and Dora.  Update, append-update and delete match by the name
// index chosen on the mode page.
TEST_F(BatchMoveWizardTransferTest, ImportsInEveryModeFromEverySourceKind) {
  SKIP_WITHOUT_PYTHON(python, "csv, struct");
  const std::string withNames = temp_.File("mit.txt"), withoutNames = temp_.File("ohne.txt"),
                    dbase = temp_.File("neu.dbf");
  std::string output;
  ASSERT_EQ(RunPythonScript(python, temp_.File("write_csv.py"), kCsvWriter,
                            {withNames, "Menge,Name,Ort|20,Bernd,Berlin|40,Dora,Rüdesheim"}, output),
            0)
      << output;
  ASSERT_EQ(RunPythonScript(python, temp_.File("write_csv.py"), kCsvWriter,
                            {withoutNames, "Bernd,Berlin,20|Dora,Rüdesheim,40"}, output),
            0)
      << output;
  ASSERT_EQ(RunPythonScript(python, temp_.File("write_dbf.py"), kDbfWriter,
                            {dbase, "Bernd,Berlin,20|Dora,Rüdesheim,40"}, output),
            0)
      << output;
  // A native table of the same layout in a database of its own.
  std::string native;
  {
    const std::string folder = MakeDatabase("quelle");
    TVlnDatabase database;
    database.SetDatabaseName("Quelle");
    database.SetLocation(folder);
    database.SetConnected(true);
    VlnDataSet::TVlnTable source;
    source.SetDatabaseName("Quelle");
    source.SetTableName("Neu");
    source.FieldDefsVln().Add("Nr", dtAutoInc, false, 0);
    source.FieldDefsVln().Add("Name", dtString, false, 30);
    source.FieldDefsVln().Add("Ort", dtString, false, 30);
    source.FieldDefsVln().Add("Menge", dtInteger, false, 0);
    source.CreateTable();
    source.Open();
    for (const auto& [name, place, amount] :
         std::vector<std::tuple<const char*, const char*, int>>{{"Bernd", "Berlin", 20}, {"Dora", "Rüdesheim", 40}}) {
      source.Append();
      source.FieldByName("Name")->SetAsString(name);
      source.FieldByName("Ort")->SetAsString(place);
      source.FieldByName("Menge")->SetAsInteger(amount);
      source.Post();
    }
    native = folder + "/" + source.GetTableFileName();
  }

  const auto byName = [this] { form_->AutoAssignBtnClick(); };
  // Nr left out, Name, Ort and Menge from the file's first three columns.
  const auto byHand = [this] {
    form_->UnassignAllColumnsButtonClick();
    form_->MappingsListBox()->setCurrentRow(1);
    for (int i = 0; i < 3; ++i) form_->AssignColumnButtonClick();
  };
  struct Source {
    const char* what;
    std::string file;
    bool names;
    std::function<void()> assign;
    std::vector<std::string> mappings;
  };
  const Source sources[] = {
      {"text with names", withNames, true, byName, {"Name=$2", "Ort=$3", "Menge=$1"}},
      {"text without names", withoutNames, false, byHand, {"Name=$1", "Ort=$2", "Menge=$3"}},
      {"dBase", dbase, true, byName, {"Name=$1", "Ort=$2", "Menge=$3"}},
      // The native table's columns go by position, Nr made anew.
      {"native", native, true, [] {}, {}},
  };
  const Rows old = {{"Anna", "Aachen", "1"}, {"Bernd", "Bonn", "2"}, {"Carl", "Celle", "3"}};
  struct Mode {
    const char* what;
    Rows records;           // Name, Ort, Menge in the table's order
    std::vector<int> kept;  // the old records that lead the table
  };
  const Mode modes[] = {
      {"append",
       {{"Anna", "Aachen", "1"},
        {"Bernd", "Bonn", "2"},
        {"Carl", "Celle", "3"},
        {"Bernd", "Berlin", "20"},
        {"Dora", "Rüdesheim", "40"}},
       {0, 1, 2}},
      {"replace", {{"Bernd", "Berlin", "20"}, {"Dora", "Rüdesheim", "40"}}, {}},
      {"update", {{"Anna", "Aachen", "1"}, {"Bernd", "Berlin", "20"}, {"Carl", "Celle", "3"}}, {0, 1, 2}},
      {"append and update",
       {{"Anna", "Aachen", "1"}, {"Bernd", "Berlin", "20"}, {"Carl", "Celle", "3"}, {"Dora", "Rüdesheim", "40"}},
       {0, 1, 2}},
      {"delete", {{"Anna", "Aachen", "1"}, {"Carl", "Celle", "3"}}, {0, 2}},
  };
  const std::vector<int> moved = {2, 2, 1, 2, 1};
  for (const Source& source : sources) {
    for (int mode = 0; mode < 5; ++mode) {
      const std::string what = std::string(source.what) + ", " + modes[mode].what;
      table_->EmptyTable();
      for (const auto& row : old) {
        table_->Append();
        table_->FieldByName("Name")->SetAsString(row[0]);
        table_->FieldByName("Ort")->SetAsString(row[1]);
        table_->FieldByName("Menge")->SetAsString(row[2]);
        table_->Post();
      }
      const Rows before = RecordsOf(*table_);
      TVlnBatchMoveWizardForm& form = Wizard(0);
      EnterFileName(form, source.file);
      std::vector<std::string> mappings;
      const std::string result = Run(
          form, [&] { form.FieldnamesCheckbox()->setChecked(source.names); },
          [&] {
            source.assign();
            mappings = form.BuildMappings();
          },
          [&] {
            form.ModeRadioButton(mode)->setChecked(true);
            if (mode >= 2) {
              ASSERT_TRUE(form.TableIndexComboBox()->isEnabled()) << what;
              const int index = form.TableIndexComboBox()->findText(QStringLiteral("Name (ByName)"));
              ASSERT_GE(index, 0) << what;
              form.TableIndexComboBox()->setCurrentIndex(index);
            }
          });
      EXPECT_EQ(mappings, source.mappings) << what;
      EXPECT_EQ(result, "Der Import/Export wurde erfolgreich abgeschlossen.\n" + std::to_string(moved[mode]) +
                            " Datensätze wurden übertragen.")
          << what;
      EXPECT_EQ(TableRows(), modes[mode].records) << what;
      // A record the file leaves alone or updates keeps its number.
      std::vector<std::string> numbers, kept;
      for (const auto& row : RecordsOf(*table_)) numbers.push_back(row[0]);
      for (const int i : modes[mode].kept) kept.push_back(before[static_cast<size_t>(i)][0]);
      numbers.resize(std::min(numbers.size(), kept.size()));
      EXPECT_EQ(numbers, kept) << what;
    }
  }
}

// A replace import empties the table and appends the file's records; a
// disk failing at one write of it (the copy kept aside, the emptying, the
// import, the way back) leaves the new records with success shown, or the
// old ones with the error.  Where the disk goes on failing for the table
// after one failure, so that they cannot be put back, the error names the
// copy they are kept in.
TEST_F(BatchMoveWizardTransferTest, AReplaceImportFailingAtAnyWriteLosesNoRecords) {
  const std::string file = temp_.File("neu.txt");
  std::ofstream(file, std::ios::binary) << "Name;Ort;Menge\r\n\"Eva\";\"Rom\";\"5\"\r\n\"Udo\";\"Oslo\";\"6\"\r\n";
  const Rows fresh = {{"Eva", "Rom", "5"}, {"Udo", "Oslo", "6"}};
  // The table as it was, opened anew, so that a failure of the run before
  // is over.
  const auto start = [&] {
    form_.reset();
    table_->Close();
    database_->CloseIdleTables();
    table_->Open();
    table_->EmptyTable();
    AddRows(6);
  };
  const auto replace = [&] {
    TVlnBatchMoveWizardForm& form = Wizard(0);
    EnterFileName(form, file);
    return Run(
        form, [] {}, [&] { form.AutoAssignBtnClick(); }, [&] { form.ModeRadioButton(1)->setChecked(true); });
  };
  start();
  const Rows old = TableRows();
  // How many writes a replace import makes.
  int64_t writes = 0;
  {
    FileFaultInjector counter({ThvFileChange::Write}, "", 0);
    ASSERT_EQ(replace(), "Der Import/Export wurde erfolgreich abgeschlossen.\n2 Datensätze wurden übertragen.");
    writes = counter.Seen();
  }
  ASSERT_GT(writes, 0);
  const int64_t points = EnvironmentCount("VLN_CRASH_ITERATIONS", 8);
  const int64_t step = std::max<int64_t>(1, writes / points);
  int failures = 0, inCopy = 0;
  const std::string keptAt = "gesichert.";
  for (int64_t n = 1; n <= writes; n += step) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
    start();
    ASSERT_EQ(TableRows(), old);
    std::string result;
    {
      FileFaultInjector faults({ThvFileChange::Write}, "", n, 5, FileFaultInjector::kOnce);
      result = replace();
    }
    if (result.rfind("Der Import/Export wurde erfolgreich abgeschlossen.", 0) == 0) {
      EXPECT_EQ(TableRows(), fresh) << result;
      continue;
    }
    ++failures;
    EXPECT_EQ(result.rfind("Beim Import/Export ist ein Fehler aufgetreten:\n", 0), 0u) << result;
    if (result.size() < keptAt.size() || result.compare(result.size() - keptAt.size(), keptAt.size(), keptAt) != 0) {
      EXPECT_EQ(TableRows(), old) << result;
      continue;
    }
    // The copy named in the message holds the old records.
    const std::string marker = "sie sind in der Datei ";
    const size_t at = result.find(marker);
    ASSERT_NE(at, std::string::npos) << result;
    const std::filesystem::path copy =
        result.substr(at + marker.size(), result.size() - keptAt.size() - 1 - (at + marker.size()));
    ASSERT_TRUE(std::filesystem::exists(copy)) << result;
    {
      TVlnDatabase kept;
      kept.SetDatabaseName("Gesichert");
      kept.SetLocation(copy.parent_path().string());
      kept.SetConnected(true);
      VlnDataSet::TVlnTable records;
      records.SetDatabaseName("Gesichert");
      records.SetTableName(copy.stem().string());
      records.Open();
      Rows read;
      for (const auto& row : RecordsOf(records)) read.push_back({row[1], row[2], row[3]});
      EXPECT_EQ(read, old) << result;
    }
    std::filesystem::remove_all(copy.parent_path());
    ++inCopy;
  }
  EXPECT_GT(failures, 0);
  std::printf("[ replace  ] %lld writes, every %lld-th failed: %d failures, %d of them with the records in the copy\n",
              static_cast<long long>(writes), static_cast<long long>(step), failures, inCopy);
}

}  // namespace
