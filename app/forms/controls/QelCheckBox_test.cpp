// The check box: the factory's classes, the contracts' conformance, the
// widget tree and the picture of its states, element round trips, binding
// on a real table (moving, clicking, posting, reading back through a second
// component), the language members on a real session, and the inspector.
#include "app/forms/controls/QelCheckBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/forms/controls/QelPlaceholderControl.h"
#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

// The check box classes stand in the factory for the length of a test
// only: other units of this executable expect placeholders for them.
class ScopedCheckBoxClasses {
 public:
  ScopedCheckBoxClasses() { QelRegisterCheckBoxClasses(); }
  ~ScopedCheckBoxClasses() {
    QelUnregisterControlClass("TQelCheckBox");
    QelUnregisterControlClass("TQelDBCheckBox");
  }
};

// Both classes share this base, so they are made and registered alike and the specializations
// below stay empty.
template <class T>
struct CheckBoxConformanceTraits {
  using Classes = ScopedCheckBoxClasses;
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    return new T({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};
// Specializations belong to the namespace of their primary template and have to be seen before the
// suite is instantiated.
template <>
struct QelConformanceTraits<TQelCheckBox> : CheckBoxConformanceTraits<TQelCheckBox> {};
template <>
struct QelConformanceTraits<TQelDBCheckBox> : CheckBoxConformanceTraits<TQelDBCheckBox> {};
using CheckBoxControls = ::testing::Types<TQelCheckBox, TQelDBCheckBox>;
INSTANTIATE_TYPED_TEST_SUITE_P(CheckBoxes, QelControlConformance, CheckBoxControls);

namespace {

using VlnDataSet::TVlnTable;

// Turns an element into the bytes of the file format, so that a comparison covers all that is
// saved. The size is passed because zeros may occur among the bytes.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Builds an element 300 units wide and 50 high, of which one unit makes 0.4 pixels: top 90 becomes
// y 36 and the width 120 pixels. The height comes out as 22 and not 20, because it follows the
// font.
std::unique_ptr<TQelYesNoField> YesNo(const char* name, const char* field, const char* caption, int top) {
  auto box = std::make_unique<TQelYesNoField>();
  box->Name = name;
  box->DataField = field;
  box->Caption = caption;
  box->Left = 20;
  box->Top = static_cast<int16_t>(top);
  box->Right = 320;
  box->Bottom = static_cast<int16_t>(top + 50);
  // The four actions get kind 1 with empty text, the form in which the control writes them back;
  // the byte comparison relies on it.
  box->OnChangeAction = {1, ""};
  box->OnDblClickAction = {1, ""};
  box->OnEnterAction = {1, ""};
  box->OnExitAction = {1, ""};
  return box;
}

class CheckBoxTableTest : public EngineDataSetTest {
 protected:
  // Builds from the bottom up: engine, table with rows, script session, data source, and at last
  // the controls, which need all of these. The three boxes are a bound one at the left, an unbound
  // centred one, and an unbound read-only one at the right.
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table = OpenTable();
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Aktiv", dtBoolean, false, 0);
    table->FieldDefsVln().Add("Name", dtString, false, 20);
    table->CreateTable();
    table->Open();
    // The -1 stands for "not set": the third record keeps a null in the Boolean field.
    const std::pair<int, int> rows[] = {{1, 1}, {2, 0}, {3, -1}};
    for (const auto& [nr, active] : rows) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(nr);
      if (active >= 0) table->FieldByName("Aktiv")->SetAsInteger(active);
      table->Post();
    }
    // The tests start on the record with number 1 and a true value.
    table->First();
    scripting.DatabaseName = "Db";
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    host.ScriptingSession = &scripting;
    host.Source.SetDataSet(table.get());
    host.resize(240, 130);
    auto page = QelCreateMaskPage(0);
    page->AddElement(YesNo("Aktiv", "Aktiv", "Aktiv", 20));
    auto centred = YesNo("Mitte", "", "Mitte", 90);
    centred->Alignment = 1;
    centred->FrameType = 5;
    centred->Color = 0x00FFFFFF;
    page->AddElement(std::move(centred));
    auto right = YesNo("Rechts", "", "Rechts", 160);
    right->Alignment = 2;
    right->Color = kQelParentColor;
    right->ReadOnly = 1;
    page->AddElement(std::move(right));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // Takes down in the reverse order: the controls go before the table and the session they use,
  // and the table before the engine is shut down.
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    table.reset();
    EngineDataSetTest::TearDown();
  }
  std::unique_ptr<TVlnTable> OpenTable() {
    auto t = std::make_unique<TVlnTable>();
    t->SetDatabaseName("Db");
    t->SetTableName("Kunden");
    return t;
  }
  // Gives null for a control of another class, such as a placeholder.
  TQelCheckBox* Box(const char* name) { return dynamic_cast<TQelCheckBox*>(host.FindControl(name)); }
  // Evaluates the expression with the given script object as self, so a bare "Checked" means that
  // control's member. The result carries its type: "null", "S:Aktiv" for text, "I:1" for a number.
  std::string Eval(const std::string& expression, int32_t self) {
    TVlnVariant value;
    scripting.Evaluate(self, expression, value, nullptr);
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    return "I:" + std::to_string(value.Num);
  }

  // Declared before the host, and so destroyed after it, when the controls are gone.
  ScopedCheckBoxClasses classes;
  std::unique_ptr<TVlnTable> table;
  TVlnEasyScripting scripting;
  TQelTestFormHost host;
};

TEST_F(CheckBoxTableTest, FactoryClassesTreeAndPicture) {
  ASSERT_NE(dynamic_cast<TQelDBCheckBox*>(host.FindControl("Aktiv")), nullptr);
  // typeid asks for the exact class; a dynamic_cast would also accept the bound class, which
  // derives from this one. The empty data field is what makes this box an unbound one.
  EXPECT_EQ(typeid(*host.FindControl("Mitte")), typeid(TQelCheckBox));
  // Disabled before the form is shown, so the picture holds this state as well.
  host.FindControl("Rechts")->setEnabled(false);
  host.show();
  QApplication::processEvents();
  // The inner boxes' positions show the three alignments. Height 18 inside 22 leaves a border of 2
  // on each side, while the middle box, with another frame, has a border of 1.
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 240x130 visible enabled\n"
            "  TQelDBCheckBox Aktiv 8,8 120x22 visible enabled\n"
            "    QCheckBox - \"Aktiv\" 2,2 51x18 visible enabled\n"
            "  TQelCheckBox Mitte 8,36 120x22 visible enabled\n"
            "    QCheckBox - \"Mitte\" 34,1 51x20 visible enabled\n"
            "  TQelCheckBox Rechts 8,64 120x22 visible disabled\n"
            "    QCheckBox - \"Rechts\" 55,2 63x18 visible disabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "CheckBoxes"));
  host.hide();
}

TEST_F(CheckBoxTableTest, ReadThenWriteGivesTheElementBack) {
  // Writes all controls into a new mask, leaving the one they were built from for comparison.
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  for (int i = 0; i < host.Mask.GetPage(0).GetElementCount(); ++i) {
    const TQelMaskElement& original = host.Mask.GetPage(0).GetElement(i);
    const TQelMaskElement& written = captured->GetPage(0).GetElement(i);
    // The height follows the font: the one field that may come back changed.
    std::unique_ptr<TQelMaskElement> expected = original.Clone();
    expected->Bottom = written.Bottom;
    EXPECT_EQ(Bytes(written), Bytes(*expected)) << original.Name;
  }
}

TEST_F(CheckBoxTableTest, BindingOnARealTable) {
  TQelCheckBox* box = Box("Aktiv");
  EXPECT_TRUE(box->Checked());
  // Only the table is moved: the box has to follow through the link by itself.
  table->Next();
  EXPECT_FALSE(box->Checked());
  table->Next();
  EXPECT_TRUE(table->FieldByName("Aktiv")->IsNull());
  EXPECT_FALSE(box->Checked()) << "null shows unchecked";
  std::string qualified;
  box->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "Kunden.Aktiv");

  // A click puts the table into editing; the value reaches the record.
  table->First();
  host.show();
  // The click goes to the inner box, which is the widget that takes the mouse.
  QTest::mouseClick(box->Box(), Qt::LeftButton);
  EXPECT_FALSE(box->Checked());
  // The record goes from browsing to editing by the click alone.
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_TRUE(box->Link().IsModified());
  // Until here the click is only marked in the link; this brings it into the field, and Post then
  // stores the record.
  box->UpdateRecord();
  table->Post();
  host.hide();
  // A second component reads the table for itself, so the 0 found below was stored and is not just
  // in the first one's record buffer.
  auto second = OpenTable();
  second->Open();
  second->First();
  EXPECT_EQ(second->FieldByName("Aktiv")->AsInteger(), 0);

  // An unbound check box given the data source never writes.
  TQelCheckBox* unbound = Box("Mitte");
  unbound->SetDataField("Aktiv");
  unbound->SetDataSource(&host.Source);
  unbound->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "");
  QTest::mouseClick(unbound->Box(), Qt::LeftButton);
  // Still browsing: the click on an unbound box did not ask for editing, and the UpdateRecord that
  // follows has nothing to write.
  EXPECT_EQ(table->State(), dsBrowse);
  unbound->UpdateRecord();
  EXPECT_EQ(table->State(), dsBrowse);
  // A read-only element stays read-only: clicks change nothing.
  TQelCheckBox* readOnly = Box("Rechts");
  EXPECT_TRUE(readOnly->EditReadOnly());
  QTest::mouseClick(readOnly->Box(), Qt::LeftButton);
  EXPECT_FALSE(readOnly->Checked());
}

// A record another user edits cannot go into editing: the click is
// dropped and the reason shown, and the event loop goes on.
TEST_F(CheckBoxTableTest, ARecordEditedElsewhereDropsTheClickAndShowsTheReason) {
  // The second component holds the first record in editing, the same one the form's table stands
  // on.
  auto other = OpenTable();
  other->Open();
  other->First();
  other->Edit();
  // Answers the message with OK in the user's place, so the test does not wait at a dialog.
  ScopedMessageAnswers answers({idOK});
  TQelCheckBox* box = Box("Aktiv");
  host.show();
  QTest::mouseClick(box->Box(), Qt::LeftButton);
  // An assertion that ends the test, because the next line reads the first entry.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_NE(answers.Asked()[0].text.indexOf("bereits editiert"), -1) << answers.Asked()[0].text.toStdString();
  // The box had already toggled and has gone back to the record's value.
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(table->State(), dsBrowse);
  host.hide();
  // Gives the record free before the table is taken down.
  other->Cancel();
}

TEST_F(CheckBoxTableTest, LanguageMembers) {
  const int32_t bound = QelMaskControlOf(host.FindControl("Aktiv"))->GetScriptObject();
  // Without a valid script object the statements below would have no control to act on.
  ASSERT_GT(bound, 0);
  EXPECT_EQ(Eval("Checked", bound), "I:1");
  EXPECT_EQ(Eval("Text", bound), "S:Aktiv");
  // "Text" changes only the caption.
  scripting.ExecuteStatement(bound, "Text := \"Aktiv?\"", nullptr);
  EXPECT_EQ(Box("Aktiv")->CaptionText(), "Aktiv?");
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_FALSE(Box("Aktiv")->Link().IsModified());
  // "Checked" 0 stores false and counts as the user's edit.
  scripting.ExecuteStatement(bound, "Checked := 0", nullptr);
  EXPECT_FALSE(Box("Aktiv")->Checked());
  // Unlike a click, which waits for UpdateRecord, the script's write is in the field at once.
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(table->FieldByName("Aktiv")->AsInteger(), 0);
  EXPECT_TRUE(Box("Aktiv")->Link().IsModified());
  // Back to browsing, so that the last check can show that the unbound box did not start an edit.
  table->Post();
  // Any other value but 0 checks.
  const int32_t unbound = QelMaskControlOf(host.FindControl("Mitte"))->GetScriptObject();
  scripting.ExecuteStatement(unbound, "Checked := 7", nullptr);
  EXPECT_TRUE(Box("Mitte")->Checked());
  // The 7 is not kept: the box knows only on and off, and reads back as 1.
  EXPECT_EQ(Eval("Checked", unbound), "I:1");
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(CheckBoxTableTest, InspectorAndCallbacks) {
  const std::pair<const char*, const char*> controls[] = {{"Aktiv", "PropertiesDBCheckBox"},
                                                           {"Mitte", "PropertiesCheckBox"}};
  for (const auto& [name, golden] : controls) {
    std::string message;
    EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(host.FindControl(name)), golden, message)) << message;
  }
  TQelCheckBox* box = Box("Mitte");
  // Centred is missing from the choices although the box has it at this moment and accepts it
  // again below.
  EXPECT_EQ(box->GetPropertyValues("Alignment"),
            (std::vector<std::string>{hvUtf8ToAnsi("Linksbündig"), hvUtf8ToAnsi("Rechtsbündig")}));
  std::string value;
  box->GetPropertyValue("Alignment", value);
  EXPECT_EQ(value, "Zentriert");
  EXPECT_TRUE(box->SetPropertyValue("Alignment", hvUtf8ToAnsi("Linksbündig")));
  EXPECT_EQ(box->Alignment(), taLeftJustify);
  EXPECT_TRUE(box->SetPropertyValue("Alignment", "Zentriert"));
  EXPECT_EQ(box->Alignment(), taCenter);
  // Of the table's three fields only the Boolean one fits.
  EXPECT_EQ(Box("Aktiv")->GetPropertyValues("DataField"), std::vector<std::string>{"Aktiv"});
  // An unbound box has no fields to offer.
  EXPECT_TRUE(box->GetPropertyValues("DataField").empty());

  std::vector<std::string> calls;
  bool answer = false;
  // Changes the text whatever the answer is, so a refusal only passes if the box really drops the
  // edited copy.
  box->SetTextEditor([&](QObject*, std::string& text) {
    calls.push_back(text);
    text = "Neu";
    return answer;
  });
  box->SetErrorMessage("Falsch");
  // The box handles the caption itself and leaves the error message to its base class; both have
  // to behave alike.
  for (const char* property : {"Caption", "ErrorMessage"}) {
    bool doDefault = true, hasDialog = false;
    EXPECT_TRUE(box->HasPropertyDialog(property, hasDialog));
    EXPECT_TRUE(hasDialog);
    EXPECT_EQ(box->GetPropertyEditorKind(property), 3);
    answer = false;
    EXPECT_FALSE(box->EditPropertyInDialog(property, doDefault));
    EXPECT_FALSE(doDefault);
    answer = true;
    EXPECT_TRUE(box->EditPropertyInDialog(property, doDefault));
  }
  // Each property is asked twice, first refused and then accepted. The second call gets the old
  // text again, which proves that the refusal changed nothing.
  EXPECT_EQ(calls, (std::vector<std::string>{"Mitte", "Mitte", "Falsch", "Falsch"}));
  EXPECT_EQ(box->CaptionText(), "Neu");
  std::string message;
  box->GetErrorMessage(message);
  EXPECT_EQ(message, "Neu");
}

// The data window's rules through the contract, the language reading the
// record the table component shows.
TEST_F(CheckBoxTableTest, DataWindowRules) {
  TVlnEasyModule module;
  module.Scripting = &scripting;
  // The conditions name the field "Nr" without a table, so the module has to know which table is
  // meant.
  module.PrimaryTable = table->ScriptingTable();
  module.AddTableHandle(table->ScriptingTable()->CursorHandle());
  module.OwnerTables = {table->ScriptingTable()};
  host.ScriptModule = &module;
  TQelCheckBox* box = Box("Aktiv");
  box->SetConstraint("Nr < 3");
  // With no message of its own, the box makes the error text from the condition.
  box->SetErrorMessage("");
  // Both passes click the same first record. The first turns true to false and sets number 2,
  // which meets "Nr < 3"; the second turns it back to true and sets 5, which fails and gives the
  // message.
  for (const auto& [nr, expected] : {std::pair{2, ""}, std::pair{5, "Eintrag muss die Bedingung \"Nr < 3\" erfüllen"}}) {
    table->First();
    QTest::mouseClick(box->Box(), Qt::LeftButton);
    ASSERT_EQ(table->State(), dsEdit);
    table->FieldByName("Nr")->SetAsInteger(nr);
    // Has to come before the check of the Boolean field: no UpdateRecord is called here, so it is
    // CheckRecord that brings the click into the record.
    EXPECT_EQ(host.CheckRecord(), expected) << nr;
    EXPECT_EQ(table->FieldByName("Aktiv")->AsInteger(), nr == 2 ? 0 : 1) << "the click is in the record";
    // Posts even the failing record: CheckRecord just reports, and the 5 is needed for the enable
    // rules below.
    table->Post();
  }
  box->SetConstraint("");
  box->SetEnableNewOnly(true);
  // The first record now has the number 5.
  Box("Mitte")->SetEnableCondition("Nr = 5");
  // False means an existing record: the box meant for new records only is disabled, and the
  // condition "Nr = 5" holds for the middle one.
  host.ApplyEnableRules(false);
  EXPECT_FALSE(box->isEnabled());
  EXPECT_TRUE(Box("Mitte")->isEnabled());
  // Has neither a condition nor the new-record rule, so it stays enabled.
  EXPECT_TRUE(Box("Rechts")->isEnabled());
  box->SetPreset("1");
  // The new record has no number yet, so the middle box's condition no longer holds, while the box
  // for new records becomes usable.
  table->Append();
  host.ApplyEnableRules(true);
  EXPECT_TRUE(box->isEnabled());
  EXPECT_FALSE(Box("Mitte")->isEnabled());
  // The preset "1" has to reach the field and not just the box.
  host.ApplyPresets();
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(table->FieldByName("Aktiv")->AsInteger(), 1);
  // Drops the new record, so no open edit is left for the teardown.
  table->Cancel();
  // The module is local to this test and the host lives longer, so the host must not keep a
  // pointer to it.
  host.ScriptModule = nullptr;
}

TEST_F(CheckBoxTableTest, ABoundBoxWithoutFieldShowsEmptyWhenNamed) {
  TQelDBCheckBox box({&host, &host, nullptr, false});
  // Checked beforehand, so that naming the box has something to clear.
  box.Box()->setChecked(true);
  box.SetQelName("Leer");
  EXPECT_FALSE(box.Checked());
  // An empty constraint drops the message.
  box.SetErrorMessage("Meldung");
  // Null, so WriteProperties also has to create the element.
  std::unique_ptr<TQelMaskElement> element;
  box.WriteProperties(element);
  auto& field = dynamic_cast<TQelYesNoField&>(*element);
  EXPECT_EQ(field.ValidationKind, vkNone);
  EXPECT_EQ(field.ErrorMessage, "");
}

TEST_F(CheckBoxTableTest, HeightOnAFormAndOnAGridSite) {
  // Stands in as parent under the grid's class name; that parent is the difference between the two
  // boxes below.
  TQelPlaceholderControl grid("TQelDataGrid", {&host, &host, nullptr, false});
  QFont font("Arial");
  // A size in pixels keeps the font independent of the screen's resolution.
  font.setPixelSize(20);
  const int line = QFontMetrics(font).height();
  TQelCheckBox onForm({&host, &host, nullptr, false});
  // Declared after its parent and so destroyed before it; otherwise the parent would delete an
  // object on the stack.
  TQelCheckBox inGrid({&host, &grid, nullptr, false});
  inGrid.resize(60, 17);
  onForm.SetFont(font);
  inGrid.SetFont(font);
  // On a form the height follows the font: one line and 8 pixels for border and spacing.
  EXPECT_EQ(onForm.height(), line + 8);
  // Inside a grid the font must not change the height; the box keeps the 17 it was given.
  EXPECT_EQ(inGrid.height(), 17);
}

}  // namespace
