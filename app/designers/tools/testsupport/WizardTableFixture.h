// The import and export wizard's tests over a real table: an engine
// database in a temporary folder with the table "Kunden" (an auto-number,
// name, place, amount, and an index on the name), the wizard opened on it
// as the data window opens it, and the readers outside the engine that
// check what the wizard wrote.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTabWidget>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/designers/tools/VlnBatchMoveWizardFrm.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"

namespace wizardtest {

using Rows = std::vector<std::vector<std::string>>;

inline std::string S(const QString& text) { return text.toStdString(); }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a delimited file with Python's csv module: one output line per
// row, the values joined by a tab.
inline const char* const kCsvReader =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
    "    for row in csv.reader(f, delimiter=sys.argv[2], quotechar=sys.argv[3]):\n"
    "        print('\\t'.join(row))\n";

// Writes the rows given as tab-separated lines on stdin... from the
// argument: rows split by "|", values by ",".
inline const char* const kCsvWriter =
    "import csv, sys\n"
    "with open(sys.argv[1], 'w', newline='', encoding='cp1252') as f:\n"
    "    w = csv.writer(f, delimiter=';', quotechar='\"', quoting=csv.QUOTE_MINIMAL, lineterminator='\\r\\n')\n"
    "    for line in sys.argv[2].split('|'):\n"
    "        w.writerow(line.split(','))\n";

// Reads a dBase file by the documented layout with Python's struct module:
// one output line per record that is not deleted, the trimmed values
// joined by a tab, after a first line of the field names.
inline const char* const kDbfReader =
    "import struct, sys\n"
    "data = open(sys.argv[1], 'rb').read()\n"
    "count, head, size = struct.unpack_from('<IHH', data, 4)\n"
    "fields, at = [], 32\n"
    "while data[at] != 0x0D:\n"
    "    fields.append((data[at:at+11].split(b'\\0')[0].decode('cp1252'), data[at+16]))\n"
    "    at += 32\n"
    "print('\\t'.join(name for name, _ in fields))\n"
    "for r in range(count):\n"
    "    rec = data[head + r * size: head + (r + 1) * size]\n"
    "    if rec[0:1] == b'*': continue\n"
    "    pos, values = 1, []\n"
    "    for _, length in fields:\n"
    "        values.append(rec[pos:pos+length].decode('cp1252').strip())\n"
    "        pos += length\n"
    "    print('\\t'.join(values))\n";

inline Rows SplitLines(const std::string& output) {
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

class BatchMoveWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    table_->AddIndex("ByName", "Name", 0);
    table_->Open();
  }
  void TearDown() override {
    form_.reset();
    table_.reset();
    database_.reset();
    VlnEndEngineInterface();
  }

  void AddRows(int count) {
    for (int i = 1; i <= count; ++i) {
      table_->Append();
      table_->FieldByName("Name")->SetAsString(i % 3 == 0 ? "Müller; \"Sohn\"" : "Kunde " + std::to_string(i));
      table_->FieldByName("Ort")->SetAsString(i % 2 ? "Köln" : "");
      table_->FieldByName("Menge")->SetAsInteger(i * 10);
      table_->Post();
    }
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

  // The wizard on the table, as the data window opens it.
  TVlnBatchMoveWizardForm& Wizard(int directions) {
    form_ = std::make_unique<TVlnBatchMoveWizardForm>();
    form_->SetMode(true);
    form_->SetTable(table_.get());
    form_->SetAllowedDirections(directions);
    form_->show();
    return *form_;
  }

  // Types the name and leaves the edit, as a person would.
  static void EnterFileName(TVlnBatchMoveWizardForm& form, const std::string& name) {
    form.FileNameEdit()->setText(QString::fromStdString(name));
    form.FileNameEditChange();
    form.FileNameEditExit();
  }

  static std::vector<TWizardPage> VisiblePages(const TVlnBatchMoveWizardForm& form) {
    std::vector<TWizardPage> pages;
    for (int page = 0; page < kWizardPageCount; ++page)
      if (form.PageControl()->isTabVisible(page)) pages.push_back(static_cast<TWizardPage>(page));
    return pages;
  }

  std::string Result() const { return S(form_->ResultMemo()->toPlainText()); }

  TempDir temp_;
  std::string path_;
  std::unique_ptr<TVlnDatabase> database_;
  std::unique_ptr<VlnDataSet::TVlnTable> table_;
  std::unique_ptr<TVlnBatchMoveWizardForm> form_;
};

}  // namespace wizardtest
