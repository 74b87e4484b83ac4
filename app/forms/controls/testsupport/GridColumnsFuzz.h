// What the grid-columns fuzz target checks on any bytes, shared with the
// test that replays its corpus.  The bytes are a form file; each data grid
// element on its pages makes a grid over a small table, which reads the
// element's sub-form, realises its columns, shows its rows, writes the
// element back and is replaced by a grid read from that.
//  - The form file loads or is refused with the reader's own message.
//  - A grid raises nothing but its own errors (a malformed sub-form, an
//    editor the factory cannot make); realising and showing raise nothing.
//  - A grid read from what a realised grid wrote realises the same columns.
#pragma once

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/forms/controls/QelCheckBox.h"
#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelDateTimePicker.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelImageButtons.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelMemoGridButton.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/testsupport/ModelFilesFuzzing.h"
#include "components/base/DataSource.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/VlnVariant.h"
#include "foundation/testsupport/TempDir.h"

namespace grid_columns_fuzz {

// The classes a grid's columns are made of, registered for one input; the
// ones registered before stay (the test program's other units expect
// placeholders for the rest).
class TScopedColumnClasses {
 public:
  TScopedColumnClasses() {
    for (const char* name : kNames)
      if (!QelControlClassRegistered(name)) added_.push_back(name);
    QelRegisterLabelClasses();
    QelRegisterEditClasses();
    QelRegisterComboBoxClasses();
    QelRegisterMemoGridButtonClass();
    QelRegisterCheckBoxClasses();
    QelRegisterDateTimePickerClasses();
    QelRegisterLookupTableEditClasses();
    QelRegisterImageButtonClasses();
    QelRegisterDataGridClass();
  }
  ~TScopedColumnClasses() {
    for (const std::string& name : added_) QelUnregisterControlClass(name);
  }
  TScopedColumnClasses(const TScopedColumnClasses&) = delete;
  TScopedColumnClasses& operator=(const TScopedColumnClasses&) = delete;

 private:
  static constexpr const char* kNames[] = {
      "TQelLabel",           "TQelFormulaLabel",      "TQelReferenceLabel", "TQelEdit",
      "TQelDBEdit",          "TQelComboBox",          "TQelDBComboBox",     "TQelMemoGridButton",
      "TQelCheckBox",        "TQelDBCheckBox",        "TQelDateTimePicker", "TQelDBDateTimePicker",
      "TQelLookupTableEdit", "TQelDBLookupTableEdit", "TQelDBImageButton",  "TQelImageGridButton",
      "TQelDataGrid"};
  std::vector<std::string> added_;
};

// A directory database with the table Kunden of a field per column kind
// and a few rows, made for one input (the engine interface runs for as long
// as it lives, so no input sees another's calculated fields).
class TSmallTable {
 public:
  TSmallTable() {
    VlnStartEngineInterface();
    const std::string path = temp_.File("db");
    const int32_t maker = VlnCreateSession(path.c_str());
    VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr);
    VlnFreeSession(maker);
    database_.SetDatabaseName("GridFuzzDb");
    database_.SetLocation(path);
    database_.SetConnected(true);
    table_.SetDatabaseName("GridFuzzDb");
    table_.SetTableName("Kunden");
    table_.FieldDefsVln().Add("A", dtString, false, 20);
    table_.FieldDefsVln().Add("B", dtInteger, false, 0);
    table_.FieldDefsVln().Add("Aktiv", dtBoolean, false, 0);
    table_.FieldDefsVln().Add("Notiz", dtMemo, false, 0);
    table_.FieldDefsVln().Add("Datum", dtDate, false, 0);
    table_.FieldDefsVln().Add("Bild", dtBlob, false, 0);
    table_.FieldDefsVln().Add("Preis", dtFloat, false, 0);
    table_.CreateTable();
    table_.Open();
    for (int i = 1; i <= 5; ++i) {
      table_.Append();
      table_.FieldByName("A")->SetAsString("Kunde " + std::to_string(i));
      table_.FieldByName("B")->SetAsInteger(i);
      table_.FieldByName("Preis")->SetAsFloat(i * 1.5);
      table_.Post();
    }
    source_.SetDataSet(&table_);
  }
  ~TSmallTable() {
    source_.SetDataSet(nullptr);
    table_.Close();
    database_.SetConnected(false);
    VlnEndEngineInterface();
  }
  TSmallTable(const TSmallTable&) = delete;
  TSmallTable& operator=(const TSmallTable&) = delete;
  TDataSource& Source() { return source_; }
  VlnDataSet::TVlnTable& Table() { return table_; }

 private:
  TempDir temp_;
  TVlnDatabase database_;
  VlnDataSet::TVlnTable table_;
  TDataSource source_;
};

inline void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz_grid_columns";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
}

inline bool IsGridError(const std::exception& error) {
  const std::string text = error.what();
  return text == kQelGridStructureError || text.rfind("Undefined entry help for mask element", 0) == 0;
}

// The realised columns as one text: field, caption and editor class.
inline std::string ColumnsText(TQelDataGrid& grid) {
  std::string text;
  for (int i = 0; i < grid.ViewColumnCount(); ++i) {
    const TQelGridViewColumn& column = grid.Model()->Column(i);
    const QObject* tag = column.Tag.data();
    text += column.FieldName + "|" + column.Caption.toStdString() + "|" +
            (tag != nullptr ? tag->metaObject()->className() : "-") + "\n";
  }
  return text;
}

// Reads, realises and shows one grid element; false on anything but the
// grid's own errors.  `columns` gets the realised columns.
inline bool RealiseGrid(TQelTestFormHost& host, TSmallTable& small, const TQelMaskElement& element,
                        std::string& columns, std::unique_ptr<TQelMaskElement>* written) {
  auto grid = std::make_unique<TQelDataGrid>(TQelControlRequest{&host, &host, nullptr, false});
  try {
    grid->ReadProperties(element);
  } catch (const std::exception& error) {
    if (!IsGridError(error)) return false;
    // The columns read so far stay, and realise.
  }
  grid->OnFormulaValue = [](TQelFormulaLabel& label, TVlnVariant& value) {
    VlnVarSetAnsiString(value, label.Formula(), false);
  };
  try {
    grid->SetDataSource(&small.Source());
    grid->RealizeColumns();
    grid->resize(300, 120);
    small.Table().First();
    for (int row = 0; row < grid->Model()->rowCount(); ++row)
      for (int column = 0; column < grid->ViewColumnCount(); ++column) grid->Model()->DisplayCellText(row, column);
    small.Table().Last();
    columns = ColumnsText(*grid);
    if (written != nullptr) {
      *written = grid->CreateMaskElement();
      grid->WriteProperties(*written);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

inline bool GridsOfTheForm(const TQelMask& mask) {
  bool anyGrid = false;
  for (int p = 0; p < mask.GetPageCount(); ++p)
    for (int e = 0; e < mask.GetPage(p).GetElementCount(); ++e)
      anyGrid = anyGrid || dynamic_cast<const TQelConnectionField*>(&mask.GetPage(p).GetElement(e)) != nullptr;
  if (!anyGrid) return true;
  EnsureApplication();
  TScopedColumnClasses classes;
  TSmallTable small;
  TQelTestFormHost host;
  for (int p = 0; p < mask.GetPageCount(); ++p) {
    for (int e = 0; e < mask.GetPage(p).GetElementCount(); ++e) {
      const auto* element = dynamic_cast<const TQelConnectionField*>(&mask.GetPage(p).GetElement(e));
      if (element == nullptr) continue;
      std::string columns;
      std::unique_ptr<TQelMaskElement> written;
      if (!RealiseGrid(host, small, *element, columns, &written)) return false;
      // The written element gives the same columns.
      std::string again;
      if (!RealiseGrid(host, small, *written, again, nullptr) || again != columns) return false;
    }
  }
  return true;
}

inline model_files_fuzzing::Outcome RunOne(const uint8_t* data, size_t size) {
  return model_files_fuzzing::FormFile(std::string_view(reinterpret_cast<const char*>(data), size), GridsOfTheForm);
}

}  // namespace grid_columns_fuzz
