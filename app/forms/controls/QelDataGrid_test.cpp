// The data grid over a real table: its element read and written, the
// columns realised from the sub-form, the display rules, the column layout
// operations, the pop-up and script members through a recording data
// controller, keys, the selection of marked records, appending and the
// inspector's answers.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelCheckBox.h"
#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelDateTimePicker.h"
#include "app/forms/controls/QelGridTableEditors.h"
#include "app/forms/controls/QelImage.h"
#include "app/forms/controls/QelImageButtons.h"
#include "app/forms/controls/QelImageEditorForm.h"
#include "app/forms/controls/QelInputTexts.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelMemo.h"
#include "app/forms/controls/QelMemoGridButton.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/windows/QelMemoEditorForm.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/relation/VlnFields.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvMemory.h"

namespace {

// The classes stand in the factory for the length of a test only: other
// units of this executable expect placeholders for them.
class ScopedGridClasses {
 public:
  ScopedGridClasses() {
    QelRegisterLabelClasses();
    QelRegisterEditClasses();
    QelRegisterComboBoxClasses();
    QelRegisterMemoGridButtonClass();
    QelRegisterCheckBoxClasses();
    QelRegisterDateTimePickerClasses();
    QelRegisterLookupTableEditClasses();
    QelRegisterDataGridClass();
    // The picture buttons' own test registers them for its whole program.
    ownImageClasses_ = !QelControlClassRegistered("TQelImageGridButton");
    if (ownImageClasses_) QelRegisterImageButtonClasses();
  }
  ~ScopedGridClasses() {
    if (ownImageClasses_) {
      QelUnregisterControlClass("TQelDBImageButton");
      QelUnregisterControlClass("TQelImageGridButton");
    }
    for (const char* name :
         {"TQelLabel", "TQelFormulaLabel", "TQelReferenceLabel", "TQelEdit", "TQelDBEdit", "TQelComboBox",
          "TQelDBComboBox", "TQelMemoGridButton", "TQelCheckBox", "TQelDBCheckBox", "TQelDateTimePicker",
          "TQelDBDateTimePicker", "TQelLookupTableEdit", "TQelDBLookupTableEdit", "TQelDataGrid"})
      QelUnregisterControlClass(name);
  }

 private:
  bool ownImageClasses_ = false;
};

// Records what the grid asks of its data controller.
class TRecordingController : public IQelDataGridController {
 public:
  explicit TRecordingController(std::vector<std::string>& calls) : calls_(calls) {}
  void DeleteCurrentRecord(bool confirm) override { calls_.push_back(confirm ? "delete?" : "delete"); }
  void Navigate(int32_t place) override { calls_.push_back("navigate " + std::to_string(place)); }
  void ToggleMarker() override { calls_.push_back("toggle"); }
  void RemoveAllMarkers(bool confirm) override { calls_.push_back(confirm ? "unmark all?" : "unmark all"); }
  bool DeleteActionEnabled() override { return DeleteEnabled; }
  void ExecuteCommand(int16_t, int16_t member, int16_t& status, TUserStackBuilder*) override {
    calls_.push_back("command " + std::to_string(member));
    status = 0;
  }
  bool DeleteEnabled = true;

 private:
  std::vector<std::string>& calls_;
};

struct ColumnSpec {
  std::string caption;
  int16_t type;
  std::string field;
  // The element's subtype (a yes/no element of subtype 0 is a combo box,
  // of 3 a check box) and an input field's entry help; -1 keeps the default.
  int16_t subtype = -1;
  int16_t entryHelp = -1;
};

std::unique_ptr<TQelConnectionField> GridElement(const std::vector<ColumnSpec>& columns, uint16_t flags = 255) {
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "Grid1";
  grid->Right = 400;
  grid->Bottom = 500;
  grid->GridOptions = flags;
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  for (const ColumnSpec& column : columns) {
    auto label = std::make_unique<TQelLabelElement>();
    label->Caption = column.caption;
    label->Right = 200;
    label->Bottom = 12;
    headers->AddElement(std::move(label));
    std::unique_ptr<TQelMaskElement> editor = QelCreateMaskElement(column.type);
    if (auto* field = dynamic_cast<TQelMaskField*>(editor.get())) field->DataField = column.field;
    if (column.subtype >= 0)
      editor->Subtype = column.subtype;
    else if (column.type == qtYesNo)
      editor->Subtype = 0;
    if (auto* input = dynamic_cast<TQelInputField*>(editor.get()); input != nullptr && column.entryHelp >= 0)
      input->EntryHelpKind = column.entryHelp;
    editor->Right = 80;
    editor->Bottom = 12;
    editors->AddElement(std::move(editor));
  }
  grid->Mask->AddPage(std::move(headers));
  grid->Mask->AddPage(std::move(editors));
  grid->Action.Kind = 1;
  grid->Action.Text = "ZeigeKunde";
  return grid;
}

// The editor open in a cell (a kept one waits hidden beside it).
QWidget* OpenCellEditor(QTableView* view) {
  for (QWidget* editor : view->findChildren<QWidget*>("GridCellEditor"))
    if (editor->isVisible()) return editor;
  return nullptr;
}

std::string ElementBytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

class DataGridTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table.SetDatabaseName("Db");
    table.SetTableName("Kunden");
    table.FieldDefsVln().Add("A", dtString, false, 20);
    table.FieldDefsVln().Add("B", dtInteger, false, 0);
    table.FieldDefsVln().Add("Aktiv", dtBoolean, false, 0);
    table.FieldDefsVln().Add("Notiz", dtMemo, false, 0);
    table.FieldDefsVln().Add("Datum", dtDate, false, 0);
    table.FieldDefsVln().Add("Ort", dtString, false, 30);
    table.FieldDefsVln().Add("Bild", dtBlob, false, 0);
    table.CreateTable();
    table.Open();
    for (int i = 1; i <= 40; ++i) {
      table.Append();
      table.FieldByName("A")->SetAsString("Kunde " + std::to_string(i));
      table.FieldByName("B")->SetAsInteger(i);
      table.Post();
    }
    table.First();
    host.resize(600, 400);
  }
  void TearDown() override {
    grid.reset();
    host.Source.SetDataSet(nullptr);
    table.Close();
    EngineDataSetTest::TearDown();
  }

  // A grid read from the element, bound to the table and realised.
  void MakeGrid(const TQelConnectionField& element, bool realise = true) {
    grid.reset(new TQelDataGrid({&host, &host, nullptr, false}));
    grid->ReadProperties(element);
    if (!realise) return;
    host.Source.SetDataSet(&table);
    grid->SetDataSource(&host.Source);
    grid->RealizeColumns();
    grid->SetController(std::make_unique<TRecordingController>(calls));
  }
  TRecordingController& Controller() { return static_cast<TRecordingController&>(*grid->Controller()); }

  ScopedGridClasses classes;
  TQelTestFormHost host;
  VlnDataSet::TVlnTable table;
  std::unique_ptr<TQelDataGrid> grid;
  std::vector<std::string> calls;
};

const std::vector<ColumnSpec> kThreeColumns = {
    {"Name", qtInput, "A"}, {"Nummer", qtInput, "B"}, {"Aktiv", qtYesNo, "Aktiv"}, {"Notiz", qtMemo, "Notiz"}};

// A column per editor class a grid cell is edited with.
const std::vector<ColumnSpec> kEditorClasses = {
    {"Name", qtInput, "A"},         {"Aktiv", qtYesNo, "Aktiv", 0},        {"Ja", qtYesNo, "Aktiv", 3},
    {"Datum", qtDateTime, "Datum"}, {"Ort", qtInput, "Ort", -1, ehLookup}, {"Notiz", qtMemo, "Notiz"}};

TEST_F(DataGridTest, ElementAndRealisingCases) {
  // Two empty pages: no columns.
  MakeGrid(*GridElement({}));
  EXPECT_EQ(grid->DataGridColumns().Count(), 0);
  EXPECT_EQ(grid->ViewColumnCount(), 0);

  // Three header elements against two editors.
  {
    auto element = GridElement({{"A", qtInput, "A"}, {"B", qtInput, "B"}});
    element->Mask->GetPage(0).AddElement(std::make_unique<TQelLabelElement>());
    TQelDataGrid reader({&host, &host, nullptr, false});
    try {
      reader.ReadProperties(*element);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), "Illegeal mask structure for data grid.");
    }
    EXPECT_EQ(reader.DataGridColumns().Count(), 0);
  }

  // A field the table lacks drops its column and its item.
  MakeGrid(*GridElement({{"A", qtInput, "A"}, {"X", qtInput, "X"}, {"B", qtInput, "B"}}));
  EXPECT_EQ(grid->ViewColumnCount(), 2);
  EXPECT_EQ(grid->DataGridColumns().Count(), 2);
  EXPECT_EQ(grid->Model()->Column(1).FieldName, "B");
  EXPECT_EQ(grid->Model()->headerData(1, Qt::Horizontal).toString(), "B");

  // Flags as written back.
  struct FlagCase {
    uint16_t read;
    uint16_t written;
    bool moving, sizing, header;
  };
  for (const FlagCase& c : std::vector<FlagCase>{{126, 126, true, true, false}, {8, 8, true, true, false},
                                                 {255, 127, true, true, true}, {1, 1, false, false, true}}) {
    TQelDataGrid flags({&host, &host, nullptr, false});
    flags.ReadProperties(*GridElement({}, c.read));
    EXPECT_EQ(flags.AllowFormat(), c.moving) << c.read;
    EXPECT_EQ(flags.ColumnSizing(), c.sizing) << c.read;
    EXPECT_EQ(flags.ShowHeader(), c.header) << c.read;
    std::unique_ptr<TQelMaskElement> back = flags.CreateMaskElement();
    flags.WriteProperties(back);
    EXPECT_EQ(static_cast<TQelConnectionField&>(*back).GridOptions, c.written) << c.read;
  }

  // Widths outside the view's columns.
  EXPECT_EQ(grid->GetColumnWidth(-1), 120);
  EXPECT_EQ(grid->GetColumnWidth(grid->ViewColumnCount()), 120);

  // Template names.
  std::string name;
  grid->DataGridColumns().GetColumn(0)->FormatControl()->GetQelName(name);
  EXPECT_EQ(name, "Grid1Label0");
  QelMaskControlOf(grid->DataGridColumns().GetColumn(0)->EditControl())->GetQelName(name);
  EXPECT_EQ(name, "Grid1Edit0");
  // Named before the column of the missing field was dropped: B keeps its place's number.
  QelMaskControlOf(grid->DataGridColumns().GetColumn(1)->EditControl())->GetQelName(name);
  EXPECT_EQ(name, "Grid1Edit2");
}

TEST_F(DataGridTest, DisplayRulesOfTheEditorClasses) {
  MakeGrid(*GridElement(kThreeColumns));
  ASSERT_EQ(grid->ViewColumnCount(), 4);
  QObject* combo = grid->Model()->Column(2).Tag.data();
  QObject* memo = grid->Model()->Column(3).Tag.data();
  ASSERT_NE(dynamic_cast<TQelComboBox*>(combo), nullptr);
  ASSERT_NE(dynamic_cast<TQelMemoGridButton*>(memo), nullptr);
  struct Case {
    QObject* tag;
    std::string text, shown;
  };
  for (const Case& c : std::vector<Case>{{memo, "(Blob)", "(Memo)"},
                                         {memo, "(BLOB)", "(MEMO)"},
                                         {memo, "(blob)", "(MEMO)"},
                                         {memo, "Text", "Text"},
                                         {combo, "True", "Ja"},
                                         {combo, "False", "Nein"},
                                         {nullptr, "True", "True"}}) {
    std::string text = c.text;
    grid->GetCellDisplayText(c.tag, text);
    EXPECT_EQ(text, c.shown) << c.text;
  }
  // The rows in view show the records from the current one on.
  EXPECT_EQ(grid->Model()->DisplayCellText(0, 0), "Kunde 1");
  EXPECT_EQ(grid->Model()->DisplayCellText(1, 1), "2");
  EXPECT_EQ(grid->Model()->DisplayCellText(0, 3), "(Memo)");
  // A Boolean of the table shows as the value list names it.
  for (int value : {1, 0}) {
    table.Edit();
    table.FieldByName("Aktiv")->SetAsInteger(value);
    table.Post();
    EXPECT_EQ(grid->Model()->DisplayCellText(grid->Model()->ActiveRow(), 2), value ? "Ja" : "Nein");
  }
}

// Formula columns: the value of each row in view comes from the label's
// formula for that row's record; realising again reuses the label's field;
// replacing the columns frees the labels and leaves the field unlinked, so
// it computes empty and reads nothing freed (AddressSanitizer).
TEST_F(DataGridTest, FormulaColumnsAndTheirCalculatedFields) {
  auto element = GridElement({{"Name", qtInput, "A"}, {"Dreifach", qtExpression, ""}});
  dynamic_cast<TQelExpressionElement&>(element->Mask->GetPage(1).GetElement(1)).Formula = "B*3";
  MakeGrid(*element, false);
  // The host's evaluation: here the product of the formula's factor and the
  // row's B, read in the record being calculated.
  std::vector<std::string> formulas;
  grid->OnFormulaValue = [&](TQelFormulaLabel& label, TVlnVariant& value) {
    formulas.push_back(label.Formula());
    VlnVarSetInt64(value, false, table.FieldByName("B")->AsInteger() * 3);
  };
  host.Source.SetDataSet(&table);
  grid->SetDataSource(&host.Source);
  auto calculatedFields = [&] {
    int count = 0;
    for (int i = 0; i < table.FieldCount(); ++i) count += table.Fields()[i]->Calculated() ? 1 : 0;
    return count;
  };
  // A record being edited when the field is attached is stored, not dropped.
  table.First();
  table.MoveBy(4);
  const int32_t edited = table.GetCurrentRecordNo();
  table.Edit();
  table.FieldByName("Ort")->SetAsString("Geändert");
  for (int round = 0; round < 3; ++round) grid->RealizeColumns();
  EXPECT_EQ(calculatedFields(), 1) << "one field for the label over three realisings";
  EXPECT_EQ(table.State(), dsBrowse);
  table.GotoRecordNo(edited);
  EXPECT_EQ(table.FieldByName("Ort")->AsString(), "Geändert");
  ASSERT_EQ(grid->ViewColumnCount(), 2);
  const std::string fieldName = grid->Model()->Column(1).FieldName;
  TField* field = table.FindField(fieldName);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->Calculated());
  EXPECT_TRUE(field->ReadOnly);
  EXPECT_EQ(field->Size(), 1000);
  EXPECT_NE(table.FindField("A"), nullptr) << "the data fields are made beside the calculated one";
  ASSERT_FALSE(formulas.empty());
  EXPECT_EQ(formulas.back(), "B*3");

  auto expectRowsInView = [&](const std::string& where) {
    TQelGridTableModel& model = *grid->Model();
    ASSERT_GT(model.rowCount(), 1) << where;
    for (int row = 0; row < model.rowCount(); ++row) {
      // Row "Kunde n" holds B = n.
      const std::string name = model.CellText(row, 0);
      const int b = std::stoi(name.substr(name.find(' ') + 1));
      EXPECT_EQ(model.DisplayCellText(row, 1), std::to_string(3 * b)) << where << " row " << row;
    }
  };
  grid->resize(400, 300);
  grid->show();
  QApplication::processEvents();
  expectRowsInView("first");
  table.Last();
  expectRowsInView("last");
  table.MoveBy(-15);
  expectRowsInView("middle");

  // The format dialog's way: clear, add new templates, realise.
  grid->ClearColumns();
  table.Refresh();
  EXPECT_EQ(field->Calculator(), nullptr) << "freeing the label unlinks its field";
  EXPECT_TRUE(field->IsNull()) << "an unlinked field computes empty";
  grid->ReadProperties(*element);
  grid->RealizeColumns();
  ASSERT_EQ(grid->ViewColumnCount(), 2);
  EXPECT_EQ(grid->Model()->Column(1).FieldName, fieldName) << "the same label name finds its field again";
  EXPECT_EQ(calculatedFields(), 1);
  table.First();
  for (int row = 0; row < grid->Model()->rowCount(); ++row)
    EXPECT_EQ(grid->Model()->DisplayCellText(row, 1), std::to_string(3 * (row + 1))) << row;
  // The grid goes before the table: its field stays, unlinked, and the
  // table still moves and closes.
  grid.reset();
  table.Refresh();
  table.Next();
  EXPECT_TRUE(table.FindField(fieldName)->IsNull());
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("B")->AsInteger(), 1);
}

TEST_F(DataGridTest, RealisingWithoutADataSourceRaisesAndChangesNothing) {
  MakeGrid(*GridElement(kThreeColumns), false);
  const int items = grid->DataGridColumns().Count();
  try {
    grid->RealizeColumns();
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Cannot realize column cofiguration before being connected to a datasource.");
  }
  EXPECT_EQ(grid->DataGridColumns().Count(), items);
  EXPECT_EQ(grid->ViewColumnCount(), 0);
}

TEST_F(DataGridTest, AWrittenElementReadsBackAsAnEqualElement) {
  auto element = GridElement(kThreeColumns, 126);
  element->TableName = "Kunden";
  element->Sorting = "A";
  element->MasterName = "Form";
  MakeGrid(*element);
  std::unique_ptr<TQelMaskElement> written = grid->CreateMaskElement();
  grid->WriteProperties(written);
  const std::string bytes = ElementBytes(*written);
  ThvMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  std::unique_ptr<TQelMaskElement> read = QelReadMaskElement(stream, kQelMaskVersion, 0);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(ElementBytes(*read), bytes);
  auto& readGrid = dynamic_cast<TQelConnectionField&>(*read);
  EXPECT_EQ(readGrid.GridOptions, 126);
  EXPECT_EQ(readGrid.Action.Text, "ZeigeKunde");
  EXPECT_EQ(readGrid.Action.Kind, 1);
  ASSERT_EQ(readGrid.Mask->GetPageCount(), 2);
  EXPECT_EQ(readGrid.Mask->GetPage(0).GetElementCount(), 4);
  EXPECT_EQ(dynamic_cast<TQelLabelElement&>(readGrid.Mask->GetPage(0).GetElement(1)).Caption, "Nummer");
  EXPECT_EQ(dynamic_cast<TQelMaskField&>(readGrid.Mask->GetPage(1).GetElement(1)).DataField, "B");
  // A grid read from it and bound the same way writes the same element again.
  TQelDataGrid again({&host, &host, nullptr, false});
  again.ReadProperties(*read);
  again.SetDataSource(&host.Source);
  again.RealizeColumns();
  std::unique_ptr<TQelMaskElement> rewritten = again.CreateMaskElement();
  again.WriteProperties(rewritten);
  EXPECT_EQ(ElementBytes(*rewritten), bytes);
}

TEST_F(DataGridTest, ColumnLayoutOperationsKeepViewAndItemsInOneOrder) {
  MakeGrid(*GridElement(kThreeColumns));
  int formatChanges = 0;
  grid->OnFormatChanged = [&](QObject*) { ++formatChanges; };
  QWidget* second = grid->DataGridColumns().GetColumn(1)->EditControl();
  grid->SetColumnWidth(1, 77);
  grid->MoveColumn(1, 3);
  EXPECT_EQ(grid->DataGridColumns().IndexOfEditControl(second), 3);
  EXPECT_EQ(grid->Model()->Column(3).Tag.data(), second);
  EXPECT_EQ(grid->GetColumnWidth(3), 77);
  EXPECT_EQ(formatChanges, 0);
  // Moved by the user in the header: the item follows, the host hears of it.
  grid->View()->horizontalHeader()->moveSection(3, 0);
  EXPECT_EQ(grid->DataGridColumns().IndexOfEditControl(second), 0);
  EXPECT_EQ(grid->Model()->Column(0).Tag.data(), second);
  EXPECT_EQ(grid->View()->horizontalHeader()->visualIndex(0), 0);
  EXPECT_EQ(formatChanges, 1);
  // Resized by the user: the header label takes the width.
  grid->View()->horizontalHeader()->resizeSection(0, 93);
  EXPECT_EQ(grid->DataGridColumns().GetColumn(0)->FormatControl()->width(), 93);
  EXPECT_EQ(formatChanges, 2);
  // Out of range: nothing.
  grid->SetColumnWidth(9, 10);
  grid->MoveColumn(0, 9);
  EXPECT_EQ(grid->DataGridColumns().IndexOfEditControl(second), 0);
}

// A larger font raises the least width a header lets the user drag a column
// to; a width given to the grid (a saved layout coming back) is taken as it
// is, without widening the narrower columns already there.
TEST_F(DataGridTest, AGivenWidthBelowTheFontsLeastWidthIsKept) {
  MakeGrid(*GridElement(kThreeColumns));
  QHeaderView* header = grid->View()->horizontalHeader();
  const int standardLeast = header->minimumSectionSize();
  QFont large(QStringLiteral("Liberation Serif"), 14);
  large.setBold(true);
  grid->SetFont(large);
  const int least = header->minimumSectionSize();
  ASSERT_GT(least, standardLeast);
  grid->SetColumnWidth(0, standardLeast);
  grid->SetColumnWidth(1, least - 2);
  grid->SetColumnWidth(2, least + 40);
  EXPECT_EQ(grid->GetColumnWidth(0), standardLeast);
  EXPECT_EQ(grid->GetColumnWidth(1), least - 2);
  EXPECT_EQ(grid->GetColumnWidth(2), least + 40);
  // The user's hand still stops at the font's least width.
  header->resizeSection(2, 5);
  EXPECT_EQ(grid->GetColumnWidth(2), least);
  EXPECT_EQ(grid->GetColumnWidth(0), standardLeast);
}

TEST_F(DataGridTest, PopupCaptionsEnabledDeleteAndRecordedCommands) {
  MakeGrid(*GridElement(kThreeColumns));
  QMenu* menu = grid->PopupMenu();
  std::vector<std::string> captions;
  for (QAction* action : menu->actions()) captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"Rückgängig: Datensatz", "Datensatz löschen", "-",
                                                "Anfang der Tabelle", "Vorheriger Datensatz", "Nächster Datensatz",
                                                "Ende der Tabelle", "Vorherige Markierung", "Nächste Markierung", "-",
                                                "Markierung umschalten", "Alle Markierungen entfernen"}));
  struct EnableCase {
    bool allowDelete, windowDeletes, enabled;
  };
  for (const EnableCase& c : std::vector<EnableCase>{
           {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}}) {
    grid->SetAllowDelete(c.allowDelete);
    Controller().DeleteEnabled = c.windowDeletes;
    grid->UpdatePopupMenu();
    EXPECT_EQ(menu->actions()[1]->isEnabled(), c.enabled) << c.allowDelete << c.windowDeletes;
  }
  grid->SetAllowDelete(true);
  Controller().DeleteEnabled = true;
  grid->UpdatePopupMenu();
  for (int i : {1, 3, 4, 5, 6, 7, 8, 10, 11}) menu->actions()[i]->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"delete?", "navigate -1", "navigate -2", "navigate -3", "navigate -4",
                                             "navigate -5", "navigate -6", "toggle", "unmark all?"}));
  // The first item cancels the pending changes of the data set.
  table.Edit();
  table.FieldByName("A")->SetAsString("geändert");
  menu->actions()[0]->trigger();
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(table.FieldByName("A")->AsString(), "Kunde 1");
}

TEST_F(DataGridTest, ScriptMembersGoToTheControllerAndTheCommonRoutine) {
  MakeGrid(*GridElement(kThreeColumns));
  int16_t status = 99;
  grid->ScriptDispatch(0, 1205, status, nullptr, 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(calls, std::vector<std::string>{"command 1205"});
  status = 99;
  grid->ScriptDispatch(0, 999, status, nullptr, 1);
  grid->ScriptDispatch(0, 1222, status, nullptr, 1);
  EXPECT_EQ(status, 99);
  EXPECT_EQ(calls.size(), 1u);
  // Without the call flag the controller is not reached at all.
  status = 99;
  grid->ScriptDispatch(0, 1211, status, nullptr, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(calls.size(), 1u);
  std::string type;
  grid->GetElementType(type);
  EXPECT_EQ(type, "DataGrid");
}

TEST_F(DataGridTest, TabAtTheEndsCallsOnFocusNextAndEnterGoesToTheNextCell) {
  MakeGrid(*GridElement(kThreeColumns));
  host.show();
  grid->show();
  QApplication::processEvents();
  QTableView* view = grid->View();
  view->setFocus();
  std::vector<int> focusCalls;
  struct TabCase {
    int column;
    Qt::Key key;
    bool installed;
    std::vector<int> calls;  // 1 forward, 0 back
  };
  for (const TabCase& c : std::vector<TabCase>{{3, Qt::Key_Tab, true, {1}},
                                               {0, Qt::Key_Backtab, true, {0}},
                                               {1, Qt::Key_Tab, true, {}},
                                               {3, Qt::Key_Tab, false, {}},
                                               {0, Qt::Key_Backtab, false, {}}}) {
    focusCalls.clear();
    grid->OnFocusNext = nullptr;
    if (c.installed) grid->OnFocusNext = [&](QObject*, bool forward) { focusCalls.push_back(forward ? 1 : 0); };
    view->setCurrentIndex(grid->Model()->index(grid->Model()->ActiveRow(), c.column));
    QTest::keyClick(view, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(focusCalls, c.calls) << c.column << " " << c.installed;
  }
  grid->OnFocusNext = nullptr;
  view->setCurrentIndex(grid->Model()->index(grid->Model()->ActiveRow(), 1));
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(view->currentIndex().column(), 2);
  EXPECT_EQ(table.GetRecNo(), 1);
  view->setCurrentIndex(grid->Model()->index(grid->Model()->ActiveRow(), 3));
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(view->currentIndex().column(), 0);
  EXPECT_EQ(table.GetRecNo(), 2);
}

TEST_F(DataGridTest, MarkedRecordsAreTheSelectionAndClicksFollowTheSelectionRules) {
  MakeGrid(*GridElement(kThreeColumns));
  host.show();
  grid->show();
  QApplication::processEvents();
  int selectionChanges = 0;
  grid->OnSelectionChanged = [&](QObject*) { ++selectionChanges; };
  table.MoveBy(2);
  const int32_t startRecord = table.GetCurrentRecordNo();
  const std::vector<int32_t> marked = {2, 5, 31};
  ASSERT_EQ(VlnMarkRecords(table.CursorHandle(), marked.data(), 3), 0);
  grid->SelectMarkedRecords();
  EXPECT_EQ(table.GetCurrentRecordNo(), startRecord);
  EXPECT_EQ(selectionChanges, 1);
  auto selectedInView = [&] {
    std::vector<std::string> rows;
    for (int row = 0; row < grid->Model()->rowCount(); ++row)
      if (grid->Model()->RowSelected(row)) rows.push_back(grid->Model()->CellText(row, 1));
    return rows;
  };
  table.First();
  EXPECT_EQ(selectedInView(), (std::vector<std::string>{"2", "5"}));
  table.Last();
  table.First();
  EXPECT_EQ(selectedInView(), (std::vector<std::string>{"2", "5"}));
  table.SetRecNo(31);
  const std::vector<std::string> around = selectedInView();
  EXPECT_NE(std::find(around.begin(), around.end(), "31"), around.end());
  EXPECT_EQ(std::find(around.begin(), around.end(), "2"), around.end());

  // Clicks: Ctrl toggles, Shift and plain clicks select nothing and keep the selection.
  table.First();
  QTableView* view = grid->View();
  auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(grid->Model()->index(row, 0)).center());
  };
  click(2, Qt::ControlModifier);
  EXPECT_EQ(selectedInView(), (std::vector<std::string>{"2", "3", "5"}));
  click(2, Qt::ControlModifier);
  EXPECT_EQ(selectedInView(), (std::vector<std::string>{"2", "5"}));
  click(6, Qt::ShiftModifier);
  EXPECT_EQ(selectedInView(), (std::vector<std::string>{"2", "5"}));
  QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(selectedInView(), (std::vector<std::string>{"2", "5"}));
  click(0, Qt::NoModifier);
  EXPECT_EQ(selectedInView(), (std::vector<std::string>{"2", "5"}));
  EXPECT_EQ(table.GetRecNo(), 1);
  grid->ClearSelection();
  EXPECT_TRUE(selectedInView().empty());
  EXPECT_FALSE(grid->GetFocusedRowState());
  grid->SelectFocusedRow();
  EXPECT_TRUE(grid->GetFocusedRowState());
  grid->UnselectFocusedRow();
  EXPECT_FALSE(grid->GetFocusedRowState());
}

TEST_F(DataGridTest, AppendingFollowsTheWindowsModes) {
  MakeGrid(*GridElement(kThreeColumns));
  EXPECT_TRUE(grid->AllowAppend());
  EXPECT_FALSE(grid->Appending());
  struct Case {
    bool allow, append, edit, on;
  };
  for (const Case& c : std::vector<Case>{{true, true, false, true},
                                         {true, false, true, false},
                                         {false, true, false, false},
                                         {true, false, false, false}}) {
    grid->SetAllowAppend(c.allow);
    grid->AppendMode = c.append;
    grid->EditMode = c.edit;
    grid->UpdateAppending();
    EXPECT_EQ(grid->Appending(), c.on) << c.allow << c.append << c.edit;
  }
}

TEST_F(DataGridTest, InspectorAnswers) {
  MakeGrid(*GridElement(kThreeColumns));
  grid->SetMasterName("Form");
  struct ValueCase {
    std::string property, shown;
  };
  for (const ValueCase& c : std::vector<ValueCase>{
           {"FrameType", "Standard"}, {"DataGridColumns", "Spalten"}, {"MasterName", "Formular"}}) {
    std::string value;
    grid->GetPropertyValue(c.property, value);
    EXPECT_EQ(value, c.shown) << c.property;
  }
  EXPECT_EQ(grid->GetPropertyEditorKind("TableName"), 1);
  EXPECT_EQ(grid->GetPropertyEditorKind("MasterName"), 1);
  EXPECT_EQ(grid->GetPropertyEditorKind("DataGridColumns"), 3);
  for (const char* property : {"Sorting", "DataGridColumns", "MasterName"})
    EXPECT_TRUE(grid->IsPropertyReadOnly(property)) << property;
  for (const char* property : {"DataGridColumns", "TableName", "MasterName", "Sorting", "ShowIndicator",
                               "ShowHeader", "AllowScrolling", "AllowFormat", "AllowAppend", "AllowEdit",
                               "AllowDelete"})
    EXPECT_TRUE(grid->IsPropertyVisible(property)) << property;
  EXPECT_EQ(grid->GetPropertyValues("FrameType"), (std::vector<std::string>{"Standard", "Flach", "UltraFlach"}));
  EXPECT_EQ(grid->GetPropertyValues("MasterName"), (std::vector<std::string>{"", "Formular"}));
  const std::vector<std::string> sortings = grid->GetPropertyValues("Sorting");
  ASSERT_FALSE(sortings.empty());
  EXPECT_EQ(sortings[0], "");

  struct FrameCase {
    std::string text;
    TQelFrameType type;
  };
  for (const FrameCase& c : std::vector<FrameCase>{
           {"Flach", ftFlat}, {"UltraFlach", ftUltraFlat}, {"Standard", ftStandard}, {"Dick", ftStandard}}) {
    EXPECT_TRUE(grid->SetPropertyValue("FrameType", c.text));
    EXPECT_EQ(grid->GetFrameType(), c.type) << c.text;
  }
  EXPECT_TRUE(grid->SetPropertyValue("MasterName", "Formular"));
  EXPECT_EQ(grid->MasterName(), "Form");

  // The table name in other letter case keeps the columns; another name clears them.
  int tableChanges = 0;
  grid->OnTableChanged = [&](QObject*) { ++tableChanges; };
  grid->SetTableName("Kunden");
  grid->SetSorting("A");
  EXPECT_TRUE(grid->SetPropertyValue("TableName", "KUNDEN"));
  EXPECT_EQ(grid->DataGridColumns().Count(), 4);
  EXPECT_EQ(tableChanges, 0);
  EXPECT_TRUE(grid->SetPropertyValue("TableName", "Lieferanten"));
  EXPECT_EQ(grid->DataGridColumns().Count(), 0);
  EXPECT_EQ(grid->ViewColumnCount(), 0);
  EXPECT_EQ(grid->Sorting(), "");
  EXPECT_EQ(grid->TableName(), "Lieferanten");
  EXPECT_EQ(tableChanges, 1);
}

TEST_F(DataGridTest, TheFactoryMakesTheGridForAConnectionElement) {
  QWidget* control = CreateControlForElement(*GridElement(kThreeColumns), &host, &host, nullptr);
  auto* made = dynamic_cast<TQelDataGrid*>(control);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->DataGridColumns().Count(), 4);
  EXPECT_NE(dynamic_cast<TQelLabel*>(made->DataGridColumns().GetColumn(0)->FormatControl()), nullptr);
  EXPECT_NE(dynamic_cast<TQelDBEdit*>(made->DataGridColumns().GetColumn(0)->EditControl()), nullptr);
  EXPECT_NE(dynamic_cast<TQelMemoGridButton*>(made->DataGridColumns().GetColumn(3)->EditControl()), nullptr);
  EXPECT_TRUE(made->DataGridColumns().GetColumn(0)->EditControl()->isHidden());
  delete made;
}

}  // namespace

namespace {

TEST_F(DataGridTest, CellsAreEditedWithTheColumnsOwnClassAndPostedWhenTheRecordIsLeft) {
  MakeGrid(*GridElement(kThreeColumns));
  host.show();
  grid->show();
  QApplication::processEvents();
  QTableView* view = grid->View();
  QAbstractItemDelegate* editors = view->itemDelegate();
  const QModelIndex cell = grid->Model()->index(grid->Model()->ActiveRow(), 0);

  // No edit where the data source may not start one and the record is only browsed.
  host.Source.AutoEdit = false;
  view->setCurrentIndex(cell);
  view->edit(cell);
  EXPECT_EQ(view->findChild<QWidget*>("GridCellEditor"), nullptr);
  host.Source.AutoEdit = true;
  grid->SetAllowEdit(false);
  view->edit(cell);
  EXPECT_EQ(view->findChild<QWidget*>("GridCellEditor"), nullptr);
  grid->SetAllowEdit(true);

  view->edit(cell);
  auto* editor = view->findChild<TQelEdit*>("GridCellEditor");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->ShownText(), "Kunde 1");
  editor->SetShownText("Neuer Kunde");
  emit editors->commitData(editor);
  emit editors->closeEditor(editor);
  EXPECT_EQ(table.State(), dsEdit);
  EXPECT_EQ(grid->Model()->DisplayCellText(grid->Model()->ActiveRow(), 0), "Neuer Kunde");
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(table.State(), dsBrowse);
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("A")->AsString(), "Neuer Kunde");

  // The view deletes nothing itself.
  const int32_t count = table.RecordCount();
  QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(table.RecordCount(), count);
}

}  // namespace

namespace {

// The widget tree of a grid with a column per editor class (and a picture
// and a formula column): the view, the record scroll bar and the hidden
// templates under the grid; then the open cell editor (it lives in the
// view's viewport, which the grid's dump leaves out as Qt's own).
TEST_F(DataGridTest, TreeOfAGridWithAColumnPerEditorClass) {
  std::vector<ColumnSpec> columns = kEditorClasses;
  columns.push_back({"Bild", qtPicture, "Bild"});
  columns.push_back({"Formel", qtExpression, ""});
  auto element = GridElement(columns);
  dynamic_cast<TQelExpressionElement&>(element->Mask->GetPage(1).GetElement(7)).Formula = "B*2";
  MakeGrid(*element, false);
  grid->OnFormulaValue = [&](TQelFormulaLabel&, TVlnVariant& value) {
    VlnVarSetInt64(value, false, table.FieldByName("B")->AsInteger() * 2);
  };
  host.Source.SetDataSet(&table);
  grid->SetDataSource(&host.Source);
  grid->RealizeColumns();
  ASSERT_EQ(grid->ViewColumnCount(), 8);
  grid->move(0, 0);
  grid->resize(600, 220);
  for (int i = 0; i < grid->ViewColumnCount(); ++i) grid->SetColumnWidth(i, 70);
  host.resize(620, 240);
  host.show();
  grid->show();
  table.First();
  QTableView* view = grid->View();
  const QModelIndex cell = grid->Model()->index(grid->Model()->ActiveRow(), 0);
  view->setCurrentIndex(cell);
  view->edit(cell);
  QApplication::processEvents();
  QWidget* editor = OpenCellEditor(view);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(MatchesGoldenText(DumpWidgetTree(grid.get()) + "==\n" + DumpWidgetTree(editor), "DataGridTree"));
  view->closePersistentEditor(cell);
}

// A column per editor class, two selected rows and the focused cell's
// editor (a date picker) open, in the three looks.
TEST_F(DataGridTest, LooksAsItsGoldens) {
  struct Look {
    TQelFrameType frame;
    const char* golden;
  };
  for (const Look& look : std::vector<Look>{{ftStandard, "DataGrid"}, {ftFlat, "DataGridFlat"},
                                            {ftUltraFlat, "DataGridUltraFlat"}}) {
    SCOPED_TRACE(look.golden);
    MakeGrid(*GridElement(kEditorClasses));
    grid->move(0, 0);
    grid->resize(600, 220);
    for (int i = 0; i < grid->ViewColumnCount(); ++i) grid->SetColumnWidth(i, 92);
    grid->SetFrameType(look.frame);
    host.resize(620, 240);
    host.show();
    grid->show();
    for (table.First(); table.GetCurrentRecordNo() <= 3; table.Next()) {
      table.Edit();
      table.FieldByName("Aktiv")->SetAsInteger(table.GetCurrentRecordNo() != 2 ? 1 : 0);
      QelStoreFieldText(*table.FieldByName("Datum"), dtDate,
                        "0" + std::to_string(table.GetCurrentRecordNo()) + ".03.2026");
      table.FieldByName("Ort")->SetAsString("Ort " + std::to_string(table.GetCurrentRecordNo()));
      table.Post();
    }
    table.First();
    const std::vector<int32_t> marked = {2, 4};
    VlnClearMarks(table.CursorHandle());
    ASSERT_EQ(VlnMarkRecords(table.CursorHandle(), marked.data(), 2), 0);
    grid->SelectMarkedRecords();
    table.MoveBy(2);
    QTableView* view = grid->View();
    const QModelIndex cell = grid->Model()->index(grid->Model()->ActiveRow(), 3);
    view->setCurrentIndex(cell);
    view->edit(cell);
    QApplication::processEvents();
    ASSERT_NE(view->findChild<TQelDateTimePicker*>("GridCellEditor"), nullptr);
    EXPECT_TRUE(MatchesGolden(GrabWidget(grid.get()), look.golden));
    view->closePersistentEditor(cell);
  }
}

}  // namespace

namespace {

// A column's value in a record as the engine reads it, past the data set:
// the flat interface's record and column description.
std::string EngineText(int32_t cursor, int32_t recordNo, const std::string& column) {
  EXPECT_EQ(VlnGoToRecord(cursor, recordNo), recordNo);
  const int32_t size = VlnGetRecordSize(cursor);
  std::vector<uint8_t> record(static_cast<size_t>(size));
  EXPECT_EQ(VlnGetRecord(cursor, record.data(), size), 0);
  uint8_t info[kVlnColumnRecordSize] = {};
  const int32_t number = VlnGetColumnNumber(cursor, column.c_str());
  EXPECT_GT(number, 0) << column;
  VlnGetColumnInfo(cursor, number, info);
  TVlnVariant value;
  VlnFieldToVariant(record.data(), static_cast<int16_t>(ThvMemory::ReadWord(info, 556)), ThvMemory::ReadWord(info, 564),
                    ThvMemory::ReadWord(info, 566), (info[43] & 0x08) != 0, 5, value);
  if (VlnVarIsNull(value) || VlnVarIsEmpty(value)) return std::string();
  if (value.VType == ValueType::String) return hvWideToUtf8(value.Str);
  return VlnVarToStr(value);
}

// Each editor class edits a cell of its own record; the record is posted by
// moving on, and the engine's own reader finds the value.
TEST_F(DataGridTest, EachEditorClassEditsACellAndTheEngineReadsThePostedValue) {
  struct Case {
    const char* name;
    int column;
    std::function<void(QWidget* editor)> type;
    const char* field;
    std::string engine;
  };
  std::vector<Case> cases = {
      {"edit", 0, [](QWidget* e) { dynamic_cast<TQelEdit*>(e)->SetShownText("Neuer Kunde"); }, "A", "Neuer Kunde"},
      {"combo box", 1, [](QWidget* e) { dynamic_cast<TQelComboBox*>(e)->SetShownText("Ja"); }, "Aktiv", "1"},
      {"check box", 2, [](QWidget* e) { QTest::mouseClick(dynamic_cast<TQelCheckBox*>(e)->Box(), Qt::LeftButton); },
       "Aktiv", "1"},
      {"date picker", 3, [](QWidget* e) { dynamic_cast<TQelDateTimePicker*>(e)->LineEdit()->setText("24.12.2026"); },
       "Datum", "24.12.2026"},
      {"lookup edit", 4,
       [](QWidget* e) {
         auto* lookup = dynamic_cast<TQelLookupTableEdit*>(e);
         lookup->DoLookup();
         EXPECT_EQ(lookup->ShownText(), "Berlin") << "the cell shows what the pick wrote";
       },
       "Ort", "Berlin"},
  };
  MakeGrid(*GridElement(kEditorClasses));
  // The host's lookup, given to the grid, writes the field as the data
  // window's pick does; realising again hands it to the column's editor.
  auto* lookupTemplate = dynamic_cast<TQelLookupTableEdit*>(grid->DataGridColumns().GetColumn(4)->EditControl());
  ASSERT_NE(lookupTemplate, nullptr);
  std::vector<QObject*> lookupSenders;
  grid->OnControlLookup = [&](QObject* sender) {
    EXPECT_EQ(sender, grid->OpenCellEditor()) << "the lookup runs in the open cell";
    lookupSenders.push_back(sender);
    TDataSet* data = FindControlDataSource(qobject_cast<QWidget*>(sender))->DataSet();
    if (data->State() == dsBrowse) data->Edit();
    data->FieldByName("Ort")->SetAsString("Berlin");
  };
  grid->RealizeColumns();
  EXPECT_EQ(grid->OpenCellEditor(), nullptr);
  host.show();
  grid->show();
  QApplication::processEvents();
  QTableView* view = grid->View();
  QAbstractItemDelegate* editors = view->itemDelegate();
  const int32_t raw = RawCursor("Kunden");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    table.First();
    table.MoveBy(static_cast<int32_t>(i) + 1);
    const int32_t recordNo = table.GetCurrentRecordNo();
    const QModelIndex cell = grid->Model()->index(grid->Model()->ActiveRow(), c.column);
    view->setCurrentIndex(cell);
    view->edit(cell);
    QWidget* editor = OpenCellEditor(view);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(dynamic_cast<IQelMaskControl*>(editor) != nullptr, true);
    c.type(editor);
    emit editors->commitData(editor);
    emit editors->closeEditor(editor);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(EngineText(raw, recordNo, c.field), c.engine);
  }
  ASSERT_EQ(lookupSenders.size(), 1u);
  EXPECT_NE(lookupSenders[0], lookupTemplate) << "the cell's editor is the sender";
}

// A column's blob or memo in a record as the engine reads it: its bytes.
std::string EngineBlob(int32_t cursor, int32_t recordNo, const std::string& column) {
  EXPECT_EQ(VlnGoToRecord(cursor, recordNo), recordNo);
  const int32_t number = VlnGetColumnNumber(cursor, column.c_str());
  int16_t contentCode = 0;
  const int32_t size = VlnOpenBlob(cursor, number, 0, &contentCode);
  if (size <= 0) return std::string();
  std::string bytes(static_cast<size_t>(size), '\0');
  EXPECT_EQ(VlnReadBlobData(cursor, reinterpret_cast<uint8_t*>(bytes.data()), size), size);
  return bytes;
}

// The memo and picture buttons edit their cells through their editor
// windows, opened with the cell editor's button; the cell never stores its
// "(BLOB)" text.  The record is posted by moving on and the engine reads
// the content.
TEST_F(DataGridTest, MemoAndPictureCellsAreEditedInTheirWindows) {
  MakeGrid(*GridElement({{"Name", qtInput, "A"}, {"Notiz", qtMemo, "Notiz"}, {"Bild", qtPicture, "Bild"}}));
  ASSERT_EQ(grid->ViewColumnCount(), 3);
  host.show();
  grid->show();
  QApplication::processEvents();
  QTableView* view = grid->View();
  QAbstractItemDelegate* editors = view->itemDelegate();
  const int32_t raw = RawCursor("Kunden");

  // The memo: typed into its window, moved into the record by Ctrl+F4.
  table.First();
  table.MoveBy(1);
  int32_t recordNo = table.GetCurrentRecordNo();
  QModelIndex cell = grid->Model()->index(grid->Model()->ActiveRow(), 1);
  view->setCurrentIndex(cell);
  view->edit(cell);
  auto* memo = dynamic_cast<TQelMemoGridButton*>(OpenCellEditor(view));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Edit()->text(), "(Memo)");
  QTest::mouseClick(memo->EditButton(), Qt::LeftButton);
  ASSERT_NE(memo->Editor(), nullptr);
  QTextEdit* text = memo->Editor()->Memo()->Editor();
  text->setFocus();
  QTest::keyClicks(text, "Zeile eins");
  QTest::keyRelease(text, Qt::Key_F4, Qt::ControlModifier);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(table.State(), dsEdit);
  emit editors->commitData(memo);
  emit editors->closeEditor(memo);
  EXPECT_EQ(table.State(), dsEdit) << "the cell's text stored nothing";
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(EngineBlob(raw, recordNo, "Notiz"), "Zeile eins");
  EXPECT_EQ(grid->Model()->CellText(grid->Model()->ActiveRow() - 1, 1), "(BLOB)");

  // The picture: pasted in its window.
  table.First();
  table.MoveBy(3);
  recordNo = table.GetCurrentRecordNo();
  cell = grid->Model()->index(grid->Model()->ActiveRow(), 2);
  view->setCurrentIndex(cell);
  view->edit(cell);
  auto* picture = dynamic_cast<TQelImageGridButton*>(OpenCellEditor(view));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->DataField(), "Bild") << "the window opens on the column's field";
  EXPECT_EQ(picture->text(), "(Blob)");
  QToolButton* button = nullptr;
  for (QToolButton* candidate : picture->findChildren<QToolButton*>())
    if (candidate->defaultAction() == picture->EditorButton()) button = candidate;
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  TQelImageEditorForm* window = picture->Opener().Window();
  ASSERT_NE(window, nullptr);
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QApplication::clipboard()->setImage(image);
  window->Image()->RunCommand(TQelImageCommand::Paste);
  EXPECT_EQ(table.State(), dsEdit);
  window->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  emit editors->commitData(picture);
  emit editors->closeEditor(picture);
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(table.State(), dsBrowse);
  const std::string stored = EngineBlob(raw, recordNo, "Bild");
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored.substr(0, 2), "BM") << "the pasted bitmap";
  QImage back;
  EXPECT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(stored.data()), static_cast<int>(stored.size())));
  EXPECT_EQ(back.size(), image.size());
  VlnCloseCursor(raw);
}

// The classes the cells are edited with, by the column's editor.
TEST_F(DataGridTest, CellEditorsAreTheUnboundClassesOfTheColumnEditors) {
  MakeGrid(*GridElement(kEditorClasses));
  host.show();
  grid->show();
  QTableView* view = grid->View();
  const std::vector<std::string> classes = {"TQelEdit",           "TQelComboBox",          "TQelCheckBox",
                                            "TQelDateTimePicker", "TQelDBLookupTableEdit", "TQelMemoGridButton"};
  for (int column = 0; column < static_cast<int>(classes.size()); ++column) {
    SCOPED_TRACE(classes[static_cast<size_t>(column)]);
    const QModelIndex cell = grid->Model()->index(grid->Model()->ActiveRow(), column);
    view->setCurrentIndex(cell);
    view->edit(cell);
    QWidget* editor = OpenCellEditor(view);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->metaObject()->className(), classes[static_cast<size_t>(column)]);
    std::string field;
    QelMaskControlOf(editor)->GetDataField(field);
    EXPECT_EQ(field, kEditorClasses[static_cast<size_t>(column)].field);
    emit view->itemDelegate()->closeEditor(editor);
  }
}

// While the focus stays in a column its editor is reused: the template's
// properties are copied once; another column sets up its own.
TEST_F(DataGridTest, TheEditorIsReusedWhileTheFocusStaysInItsColumn) {
  MakeGrid(*GridElement(kEditorClasses));
  host.show();
  grid->show();
  QApplication::processEvents();
  QTableView* view = grid->View();
  auto* editors = dynamic_cast<TQelGridTableEditors*>(view->itemDelegate());
  ASSERT_NE(editors, nullptr);
  auto openAt = [&](int column) {
    const QModelIndex cell = grid->Model()->index(grid->Model()->ActiveRow(), column);
    view->setCurrentIndex(cell);
    view->edit(cell);
    return OpenCellEditor(view);
  };
  auto closeIt = [&](QWidget* editor) { emit editors->closeEditor(editor); };

  QPointer<QWidget> first = openAt(3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(editors->EditorsMade(), 1);
  EXPECT_EQ(dynamic_cast<TQelDateTimePicker*>(first.data())->ShownText(), "");
  closeIt(first);
  table.Edit();
  QelStoreFieldText(*table.FieldByName("Datum"), dtDate, "01.02.2026");
  table.Post();
  table.MoveBy(1);
  table.MoveBy(-1);
  QWidget* again = openAt(3);
  EXPECT_EQ(again, first.data()) << "same column, same editor";
  EXPECT_EQ(editors->EditorsMade(), 1);
  EXPECT_EQ(dynamic_cast<TQelDateTimePicker*>(again)->ShownText(), "01.02.2026") << "shows the new cell's value";
  closeIt(again);
  QWidget* other = openAt(0);
  EXPECT_NE(dynamic_cast<TQelEdit*>(other), nullptr);
  EXPECT_EQ(editors->EditorsMade(), 2);
  closeIt(other);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull()) << "the earlier column's editor is freed";
  openAt(3);
  EXPECT_EQ(editors->EditorsMade(), 3);
}

}  // namespace

namespace {

// Collects Qt's complaints about editors the view does not know.
class ForeignEditorMessages {
 public:
  ForeignEditorMessages() {
    current_ = this;
    previous_ = qInstallMessageHandler(&Handle);
  }
  ~ForeignEditorMessages() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  const std::vector<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QStringLiteral("does not belong to this view")))
      current_->lines_.push_back(text.toStdString());
    else if (current_->previous_ != nullptr)
      current_->previous_(type, context, text);
  }
  static inline ForeignEditorMessages* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  std::vector<std::string> lines_;
};

// A grid over the table with appending on, driven by keys and clicks as a
// user drives it: keys go to whatever has the focus (an open cell editor
// takes them), queued work runs after each input.
class GridCellEditTest : public DataGridTest {
 protected:
  void SetUp() override {
    DataGridTest::SetUp();
    MakeGrid(*GridElement(
        {{"Name", qtInput, "A"}, {"Ort", qtInput, "Ort"}, {"Notiz", qtMemo, "Notiz"}, {"Bild", qtPicture, "Bild"}}));
    grid->SetAllowAppend(true);
    grid->AppendMode = true;
    grid->UpdateAppending();
    host.show();
    grid->show();
    host.activateWindow();
    grid->View()->setFocus();
    QApplication::processEvents();
  }
  QTableView* View() { return grid->View(); }
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
    QApplication::processEvents();
  }
  static void Type(const QString& text) {
    for (const QChar ch : text) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      QTest::keyClicks(target, QString(ch));
      QApplication::processEvents();
    }
  }
  void ClickRow(int row) {
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      View()->visualRect(grid->Model()->index(row, 0)).center());
    QApplication::processEvents();
  }
  // Puts the cursor on the cell of the active record in the column.
  void GoToCell(int column) {
    View()->setFocus();
    View()->setCurrentIndex(grid->Model()->index(grid->Model()->ActiveRow(), column));
  }
  // Puts the cursor on the first cell of a new row below the last (Ctrl+End,
  // Down), or of the record `offset` records after the first.
  void GoToFirstCell(bool newRow, int offset) {
    table.First();
    if (newRow) {
      GoToCell(0);
      Key(Qt::Key_End, Qt::ControlModifier);
      Key(Qt::Key_Down);
    } else {
      table.MoveBy(offset);
      GoToCell(0);
    }
  }
  // How many stored records hold the text in the field.
  int Stored(const std::string& field, const std::string& text) {
    int count = 0;
    for (table.First(); !table.Eof(); table.Next()) count += table.FieldByName(field)->AsString() == text ? 1 : 0;
    return count;
  }

  ForeignEditorMessages messages;
};

// A value typed into a cell of an existing or a new row and ended by
// Return, Tab, Escape, a click into another row, Down or Up: the view gets one
// commit and one close of its own editor (Qt complains of any other), the
// cell's editor is closed, and the value is in the record unless Escape
// took it back.
TEST_F(GridCellEditTest, ATypedCellReachesTheViewOnceAndItsValueIsKept) {
  struct Case {
    const char* name;
    bool newRow;
    std::function<void()> end;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"Return", false, [] { Key(Qt::Key_Return); }, true},
      {"Return, new row", true, [] { Key(Qt::Key_Return); }, true},
      {"Return to the end of a new row", true,
       [this] {
         for (int column = 0; column < grid->ViewColumnCount(); ++column) Key(Qt::Key_Return);
       },
       true},
      {"Tab", false, [] { Key(Qt::Key_Tab); }, true},
      {"Tab, new row", true, [] { Key(Qt::Key_Tab); }, true},
      {"Escape", false, [] { Key(Qt::Key_Escape); }, false},
      {"Escape, new row", true, [] { Key(Qt::Key_Escape); }, false},
      {"click into another row", false, [this] { ClickRow(0); }, true},
      {"click into another row, new row", true, [this] { ClickRow(grid->Model()->ActiveRow() - 1); }, true},
      {"Down", false, [] { Key(Qt::Key_Down); }, true},
      {"Up, new row", true, [] { Key(Qt::Key_Up); }, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Short enough for the field: a cut value would not be found.
    const std::string text = "Wert " + std::to_string(i);
    messages.Clear();
    GoToFirstCell(c.newRow, 2);
    if (c.newRow) {
      ASSERT_EQ(table.State(), dsInsert);
    }
    const QModelIndex cell = grid->Model()->index(grid->Model()->ActiveRow(), 0);
    const int32_t count = table.RecordCount();
    Type(QString::fromStdString(text));
    ASSERT_NE(View()->indexWidget(cell), nullptr) << "typing opened the cell's editor";
    c.end();
    EXPECT_EQ(messages.Lines(), std::vector<std::string>{});
    EXPECT_EQ(View()->indexWidget(cell), nullptr) << "the cell's editor is closed";
    table.CheckBrowseMode();
    EXPECT_EQ(Stored("A", text), c.kept ? 1 : 0);
    EXPECT_EQ(table.RecordCount(), count + (c.newRow && c.kept ? 1 : 0));
    if (QWidget* open = grid->OpenCellEditor()) emit View()->itemDelegate()->closeEditor(open);
  }
}

// The editor of a column is reused for the next record's cell: each of two
// edits in a row, ended by Down or by Return to the end of a new row, is
// committed once into its own record.
TEST_F(GridCellEditTest, AReusedEditorCommitsEachEditIntoItsOwnRecord) {
  auto* editors = dynamic_cast<TQelGridTableEditors*>(View()->itemDelegate());
  ASSERT_NE(editors, nullptr);
  table.First();
  table.MoveBy(4);
  const int32_t first = table.GetCurrentRecordNo();
  GoToCell(0);
  Type("Erster");
  Key(Qt::Key_Down);
  Type("Zweiter");
  Key(Qt::Key_Down);
  for (const char* text : {"Neu eins", "Neu zwei"}) {
    Key(Qt::Key_End, Qt::ControlModifier);
    Key(Qt::Key_Down);
    ASSERT_EQ(table.State(), dsInsert);
    Type(text);
    for (int column = 0; column < grid->ViewColumnCount(); ++column) Key(Qt::Key_Return);
    EXPECT_EQ(table.State(), dsBrowse) << text;
  }
  EXPECT_EQ(messages.Lines(), std::vector<std::string>{});
  EXPECT_EQ(editors->EditorsMade(), 1) << "one editor served all four cells";
  EXPECT_EQ(grid->OpenCellEditor(), nullptr);
  table.SetRecNo(first);
  EXPECT_EQ(table.FieldByName("A")->AsString(), "Erster");
  table.Next();
  EXPECT_EQ(table.FieldByName("A")->AsString(), "Zweiter");
  EXPECT_EQ(table.RecordCount(), 42);
  EXPECT_EQ(Stored("A", "Neu eins"), 1);
  EXPECT_EQ(Stored("A", "Neu zwei"), 1);
}

// A value typed into a cell while the data set is moved or posted from
// outside the grid, the focus left in the editor: by a program's call or
// by a tool button that takes no focus.  The data set's check before it
// leaves or posts the record stores the value once, in the record it was
// typed into, and closes the editor; a new row becomes one record.
TEST_F(GridCellEditTest, ATypedCellIsStoredWhenTheDataSetMovesOrPostsFromOutside) {
  QToolButton nextButton(&host);
  nextButton.setFocusPolicy(Qt::NoFocus);
  nextButton.setGeometry(0, 360, 40, 30);
  nextButton.show();
  QObject::connect(&nextButton, &QToolButton::clicked, [this] { table.Next(); });
  struct Case {
    const char* name;
    bool newRow;
    std::function<void()> outside;
  };
  const std::vector<Case> cases = {
      {"Next from code", false, [this] { table.Next(); }},
      {"Prior from code", false, [this] { table.Prior(); }},
      {"Post from code", false, [this] { table.Post(); }},
      {"Post from code, new row", true, [this] { table.Post(); }},
      {"Prior from code, new row", true, [this] { table.Prior(); }},
      {"First from code", false, [this] { table.First(); }},
      {"a tool button without focus", false,
       [&] {
         QTest::mouseClick(&nextButton, Qt::LeftButton);
         QApplication::processEvents();
       }},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string text = "Draussen " + std::to_string(i);
    messages.Clear();
    GoToFirstCell(c.newRow, 3);
    if (c.newRow) {
      ASSERT_EQ(table.State(), dsInsert);
    }
    const int32_t recordNo = table.GetCurrentRecordNo();
    const int32_t count = table.RecordCount();
    Type(QString::fromStdString(text));
    QWidget* editor = grid->OpenCellEditor();
    ASSERT_NE(editor, nullptr) << "typing opened the cell's editor";
    ASSERT_TRUE(editor->isAncestorOf(QApplication::focusWidget()) || editor == QApplication::focusWidget());
    c.outside();
    EXPECT_EQ(messages.Lines(), std::vector<std::string>{});
    EXPECT_EQ(grid->OpenCellEditor(), nullptr) << "the cell's editor is closed";
    table.CheckBrowseMode();
    EXPECT_EQ(Stored("A", text), 1);
    EXPECT_EQ(table.RecordCount(), count + (c.newRow ? 1 : 0));
    if (!c.newRow) {
      table.GotoRecordNo(recordNo);
      EXPECT_EQ(table.FieldByName("A")->AsString(), text) << "in the record it was typed into";
    }
  }
}

// An editor that holds nothing new writes nothing when the data set moves
// from outside: one only opened, one whose typing Escape took back, and one
// opened before a program changed the field (the old text it still shows is
// no edit).
TEST_F(GridCellEditTest, AnUnchangedEditorWritesNothingWhenTheDataSetMoves) {
  int posts = 0;
  struct Case {
    const char* name;
    std::function<void()> before;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"opened", [this] { View()->edit(View()->currentIndex()); }, "Kunde 3"},
      {"typed, then Escape",
       [] {
         Type("Weg");
         Key(Qt::Key_Escape);
       },
       "Kunde 3"},
      {"opened in a record being edited, then the field set by a program",
       [this] {
         table.Edit();
         View()->edit(View()->currentIndex());
         table.FieldByName("A")->SetAsString("Programm");
       },
       "Programm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.Clear();
    table.First();
    table.MoveBy(2);
    const int32_t recordNo = table.GetCurrentRecordNo();
    GoToCell(0);
    posts = 0;
    table.BeforePost = [&](TDataSet&) { ++posts; };
    c.before();
    table.Next();
    table.BeforePost = nullptr;
    EXPECT_EQ(messages.Lines(), std::vector<std::string>{});
    EXPECT_EQ(posts, c.expected == "Kunde 3" ? 0 : 1) << "the record was not modified";
    EXPECT_EQ(grid->OpenCellEditor(), nullptr);
    table.GotoRecordNo(recordNo);
    EXPECT_EQ(table.FieldByName("A")->AsString(), c.expected);
    EXPECT_EQ(Stored("A", "Weg"), 0);
  }
}

// An editor only opened is no edit: a program's Edit and Post of its
// record neither write its text nor take the cell from the user.
TEST_F(GridCellEditTest, AnOpenedEditorStaysOpenThroughAProgramsEditAndPost) {
  table.First();
  table.MoveBy(2);
  GoToCell(0);
  View()->edit(View()->currentIndex());
  QWidget* editor = grid->OpenCellEditor();
  ASSERT_NE(editor, nullptr);
  table.Edit();
  table.FieldByName("B")->SetAsInteger(99);
  table.Post();
  EXPECT_EQ(messages.Lines(), std::vector<std::string>{});
  EXPECT_EQ(grid->OpenCellEditor(), editor);
  EXPECT_EQ(table.FieldByName("A")->AsString(), "Kunde 3");
  EXPECT_EQ(table.FieldByName("B")->AsInteger(), 99);
}

// A record deleted by a program while a value typed into its cell is open:
// the value goes nowhere, neither into the record that takes its row nor,
// after a move, into any other.
TEST_F(GridCellEditTest, ATypedCellOfADeletedRecordIsStoredNowhere) {
  table.First();
  table.MoveBy(3);
  GoToCell(0);
  const int32_t count = table.RecordCount();
  Type("Geloescht");
  table.Delete();
  EXPECT_EQ(messages.Lines(), std::vector<std::string>{});
  EXPECT_EQ(grid->OpenCellEditor(), nullptr);
  table.Next();
  table.CheckBrowseMode();
  EXPECT_EQ(table.RecordCount(), count - 1);
  EXPECT_EQ(Stored("A", "Kunde 4"), 0);
  EXPECT_EQ(Stored("A", "Geloescht"), 0);
}

// The memo and picture cells show their kind and are edited in windows of
// their own: Return, Tab, Escape or Down closes the cell's editor through
// the view alone and writes nothing into the record.
TEST_F(GridCellEditTest, MemoAndPictureCellsCloseOnceAndWriteNothing) {
  struct Case {
    int column;
    Qt::Key key;
  };
  for (const Case& c : std::vector<Case>{{2, Qt::Key_Return},
                                         {2, Qt::Key_Tab},
                                         {2, Qt::Key_Escape},
                                         {2, Qt::Key_Down},
                                         {3, Qt::Key_Return},
                                         {3, Qt::Key_Escape},
                                         {3, Qt::Key_Down}}) {
    SCOPED_TRACE(std::to_string(c.column) + " " + QKeySequence(c.key).toString().toStdString());
    messages.Clear();
    table.First();
    table.MoveBy(1);
    const int32_t recordNo = table.GetCurrentRecordNo();
    GoToCell(c.column);
    const QModelIndex cell = View()->currentIndex();
    View()->edit(cell);
    ASSERT_NE(View()->indexWidget(cell), nullptr);
    View()->indexWidget(cell)->setFocus();
    QApplication::processEvents();
    Key(c.key);
    EXPECT_EQ(messages.Lines(), std::vector<std::string>{});
    EXPECT_EQ(View()->indexWidget(cell), nullptr) << "the cell's editor is closed";
    table.CheckBrowseMode();
    table.SetRecNo(recordNo);
    EXPECT_EQ(table.FieldByName(c.column == 2 ? "Notiz" : "Bild")->AsString(), "");
    if (QWidget* open = grid->OpenCellEditor()) emit View()->itemDelegate()->closeEditor(open);
  }
}

}  // namespace
