// The combo box: the factory's classes, the contracts' conformance, the
// widget tree and the picture of its states, element round trips, the value
// lists of Boolean and enumeration fields, names in list-only styles, the
// range kinds, binding on a real table, the language member on a real
// session, and the inspector.
#include "app/forms/controls/QelComboBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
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
#include "foundation/hvObject.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

// The combo box classes stand in the factory for the length of a test
// only: other units of this executable expect placeholders for them.
class ScopedComboBoxClasses {
 public:
  // QelRegisterComboBoxClasses has to run before a host builds its controls; elements built
  // earlier would get whatever the factory held until then.
  ScopedComboBoxClasses() { QelRegisterComboBoxClasses(); }
  // Takes out both class names, the unbound and the bound one. A name left behind would reach the
  // tests that run later in the same process.
  ~ScopedComboBoxClasses() {
    QelUnregisterControlClass("TQelComboBox");
    QelUnregisterControlClass("TQelDBComboBox");
  }
};

// Shared body of the conformance traits. Each control class gets a one-line specialisation below
// that derives from it, so both run the same suite under the same conditions.
template <class T>
struct ComboBoxConformanceTraits {
  using Classes = ScopedComboBoxClasses;
  // Builds the control without a data source (the null third member), so what the suite checks has
  // to hold for the bound class even while nothing is bound.
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    return new T({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};
// The specialisations must stand before the suite is instantiated below, since a template may not
// be specialised after its first use.
template <>
struct QelConformanceTraits<TQelComboBox> : ComboBoxConformanceTraits<TQelComboBox> {};
template <>
struct QelConformanceTraits<TQelDBComboBox> : ComboBoxConformanceTraits<TQelDBComboBox> {};
using ComboBoxControls = ::testing::Types<TQelComboBox, TQelDBComboBox>;
// Runs each test of the conformance suite once per class in ComboBoxControls; a further combo box
// class needs a specialisation above and an entry in that list.
INSTANTIATE_TYPED_TEST_SUITE_P(ComboBoxes, QelControlConformance, ComboBoxControls);

namespace {

using VlnDataSet::TVlnTable;
using Entries = std::vector<std::string>;

// Serialises an element so that two of them can be compared field by field without an equality
// operator. The length comes from the stream and not from a terminator, so zero bytes inside the
// record stay part of the comparison.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// An element of class T with the values all tests share; callers set only what their case is
// about. The position is in mask units, which the host scales by 0.4: Left 20 becomes x 8, the
// width 320 - 20 = 300 becomes 120, and Top 90 becomes y 36, as the widget tree below shows.
template <class T>
std::unique_ptr<T> Element(const char* name, const char* field, int top) {
  auto element = std::make_unique<T>();
  element->Name = name;
  element->DataField = field;
  element->Subtype = 5;
  element->Left = 20;
  element->Top = static_cast<int16_t>(top);
  element->Right = 320;
  element->Bottom = static_cast<int16_t>(top + 50);
  // The actions belong to the bytes compared in the round-trip test, so the control has to write
  // an empty action back in just this form.
  element->OnChangeAction = {1, ""};
  element->OnDblClickAction = {1, ""};
  element->OnEnterAction = {1, ""};
  element->OnExitAction = {1, ""};
  return element;
}

// The texts the drop-down shows, in order. Comparing them beside ValueList() checks that the items
// were rebuilt along with the list.
QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

// One table of three records, an open language session and a mask page with four controls: Aktiv,
// Farbe and Name are bound to fields, Liste is not. Tests start on record 1 in browse state and
// may change the table freely, since SetUp creates it anew.
class ComboBoxTableTest : public EngineDataSetTest {
 protected:
  // The order matters: the table must exist and be open before the data source gets it, and
  // session and source must be in the host before BuildControls, because the controls read their
  // field's type and take their script objects from there.
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table = OpenTable();
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Aktiv", dtBoolean, false, 0);
    // The enumeration's values, separated by commas. Their order is the order in which a list
    // loaded from this field appears.
    table->FieldDefsVln().Add("Farbe", dtEnum, false, 0).Specification = "rot,gruen,blau";
    table->FieldDefsVln().Add("Name", dtString, false, 20);
    table->CreateTable();
    table->Open();
    struct Row {
      int nr, active;
      const char *colour, *name;
    };
    // A negative active and a null pointer mean that the field is not set, so record 3 has only
    // its number and serves as the case of empty fields.
    const Row rows[] = {{1, 1, "gruen", "A"}, {2, 0, "blau", "Beta"}, {3, -1, nullptr, nullptr}};
    for (const Row& row : rows) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(row.nr);
      if (row.active >= 0) table->FieldByName("Aktiv")->SetAsInteger(row.active);
      if (row.colour != nullptr) table->FieldByName("Farbe")->SetAsString(row.colour);
      if (row.name != nullptr) table->FieldByName("Name")->SetAsString(row.name);
      table->Post();
    }
    // Appending leaves the table on the last record; the tests count on record 1 with Aktiv true,
    // Farbe gruen and Name A.
    table->First();
    scripting.DatabaseName = "Db";
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    host.ScriptingSession = &scripting;
    host.Source.SetDataSet(table.get());
    host.resize(240, 160);
    auto page = QelCreateMaskPage(0);
    auto yesNo = Element<TQelYesNoField>("Aktiv", "Aktiv", 20);
    // The first line is the text for False and the second the one for True, so this becomes the
    // list False=Nein, True=Ja.
    yesNo->ValueList = "Nein\r\nJa";
    page->AddElement(std::move(yesNo));
    auto colour = Element<TQelSelectionField>("Farbe", "Farbe", 90);
    // Values holds what the field stores and ValueList what the user sees, paired by position:
    // gruen is shown as Grün.
    colour->Values = {"rot", "gruen", "blau"};
    colour->ValueList = hvUtf8ToAnsi("Rot\r\nGrün\r\nBlau");
    colour->FrameType = 5;
    colour->Color = 0x00FFFFFF;
    page->AddElement(std::move(colour));
    auto name = Element<TQelInputField>("Name", "Name", 160);
    // This kind gives the additional style, in which names are not translated. The field's "A" is
    // therefore shown as "A" although the list has an entry A=Alpha.
    name->EntryHelpKind = ehValueList;
    name->ValueList = "A=Alpha\r\nBeta";
    name->Alignment = 2;
    name->ValidationKind = vkIntRange;
    name->IntMinValue = 1;
    name->IntMaxValue = 10;
    page->AddElement(std::move(name));
    // With an empty DataField the factory makes the unbound class. The element also carries
    // read-only, a mask and a colour, so the round trip covers these as well.
    auto list = Element<TQelInputField>("Liste", "", 230);
    list->EntryHelpKind = ehValueListOnly;
    list->ValueList = "A=Alpha\r\nB=Beta";
    list->ReadOnly = 1;
    list->ValidationKind = vkEditMask;
    list->Pattern = "000;1;_";
    list->Color = 0x0000FFFF;
    page->AddElement(std::move(list));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // Takes down in reverse: the controls go first, while source and session still exist, then the
  // source lets go of the table before the table is destroyed, and the script classes leave the
  // session before it closes.
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    table.reset();
    EngineDataSetTest::TearDown();
  }
  // Returns a component set to the table but not yet opened; the caller opens it, or creates the
  // table first. A second component on the same table serves to read what was really stored or to
  // hold a record in editing.
  std::unique_ptr<TVlnTable> OpenTable() {
    auto t = std::make_unique<TVlnTable>();
    t->SetDatabaseName("Db");
    t->SetTableName("Kunden");
    return t;
  }
  // Null when there is no control of that name or it is no combo box. Most callers use the result
  // directly, so a misspelt name ends the test program instead of failing one check.
  TQelComboBox* Box(const char* name) { return dynamic_cast<TQelComboBox*>(host.FindControl(name)); }
  // Evaluates an expression with the given script object as self. The prefix keeps the types
  // apart: the text 1 gives "S:1", the number 1 gives "I:1", and a null value gives "null".
  std::string Eval(const std::string& expression, int32_t self) {
    TVlnVariant value;
    scripting.Evaluate(self, expression, value, nullptr);
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    return "I:" + std::to_string(value.Num);
  }

  // Declared first and so destroyed last: the registration outlives the host and its controls.
  ScopedComboBoxClasses classes;
  std::unique_ptr<TVlnTable> table;
  TVlnEasyScripting scripting;
  TQelTestFormHost host;
};

// Checks which class the factory chose for each element, then the widget tree and the picture with
// one control focused and one disabled.
TEST_F(ComboBoxTableTest, FactoryClassesTreeAndPicture) {
  ASSERT_NE(dynamic_cast<TQelDBComboBox*>(host.FindControl("Aktiv")), nullptr);
  ASSERT_NE(dynamic_cast<TQelDBComboBox*>(host.FindControl("Farbe")), nullptr);
  ASSERT_NE(dynamic_cast<TQelDBComboBox*>(host.FindControl("Name")), nullptr);
  // An exact type comparison, because TQelDBComboBox derives from TQelComboBox and a dynamic_cast
  // would accept the bound class too.
  EXPECT_EQ(typeid(*host.FindControl("Liste")), typeid(TQelComboBox));
  host.FindControl("Liste")->setEnabled(false);
  Box("Liste")->setCurrentIndex(1);
  // Set before the focus arrives, so that the picture shows the focused colour on Aktiv.
  Box("Aktiv")->SetColorFocused(0x0000FFFF);
  host.show();
  host.activateWindow();
  Box("Aktiv")->setFocus();
  // Activation and focus arrive as events; without this pass hasFocus() could still be false and
  // the picture would lack the focused colour.
  QApplication::processEvents();
  EXPECT_TRUE(Box("Aktiv")->hasFocus());
  // Only Name has a line edit as its child, since it alone is in additional style; the three
  // list-only boxes have none.
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 240x160 visible enabled\n"
            "  TQelDBComboBox Aktiv 8,8 120x22 visible enabled\n"
            "  TQelDBComboBox Farbe 8,36 120x22 visible enabled\n"
            "  TQelDBComboBox Name 8,64 120x22 visible enabled\n"
            "    QLineEdit - \"A\" 2,2 97x18 visible enabled\n"
            "  TQelComboBox Liste 8,92 120x22 visible disabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "ComboBoxes"));
  host.hide();
}

// Each control was filled from its element by BuildControls and writes a new element here. The two
// must agree byte for byte, which catches a property that is read but not written back, or written
// in another form.
TEST_F(ComboBoxTableTest, ReadThenWriteGivesTheElementBack) {
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  for (int i = 0; i < host.Mask.GetPage(0).GetElementCount(); ++i) {
    const TQelMaskElement& original = host.Mask.GetPage(0).GetElement(i);
    const TQelMaskElement& written = captured->GetPage(0).GetElement(i);
    std::unique_ptr<TQelMaskElement> expected = original.Clone();
    // The height follows the font.
    expected->Bottom = written.Bottom;
    EXPECT_EQ(Bytes(written), Bytes(*expected)) << original.Name;
  }
}

// A list set by hand survives binding only if its names are the field's own values, complete, in
// the same order and in the same case. Otherwise it is replaced by the field's default list, as
// with True before False, "false" in lower case, or two entries for three colours. A string field
// empties the list, and an unknown field leaves it alone.
TEST_F(ComboBoxTableTest, ListsOfBooleanAndEnumerationFields) {
  TQelDBComboBox box({&host, &host, &host.Source, false});
  struct Case {
    const char* field;
    Entries before, after;
    QStringList items;
  };
  const Case cases[] = {
      {"Aktiv", {}, {"False=Nein", "True=Ja"}, {"Nein", "Ja"}},
      {"Aktiv", {"False=aus", "True=an"}, {"False=aus", "True=an"}, {"aus", "an"}},
      {"Aktiv", {"True=Ja", "False=Nein"}, {"False=Nein", "True=Ja"}, {"Nein", "Ja"}},
      {"Aktiv", {"false=aus", "True=an"}, {"False=Nein", "True=Ja"}, {"Nein", "Ja"}},
      {"Farbe", {}, {"rot=rot", "gruen=gruen", "blau=blau"}, {"rot", "gruen", "blau"}},
      {"Farbe", {"rot=rot", "gruen=Grün", "blau=blau"}, {"rot=rot", "gruen=Grün", "blau=blau"}, {"rot", "Grün", "blau"}},
      {"Farbe", {"rot=rot", "gruen=gruen"}, {"rot=rot", "gruen=gruen", "blau=blau"}, {"rot", "gruen", "blau"}},
      {"Name", {"A=Alpha"}, {}, {}},
      {"Fehlt", {"A=Alpha"}, {"A=Alpha"}, {"Alpha"}},
  };
  for (const Case& c : cases) {
    // Unbinding first makes the later SetDataField a real change of name, which is what triggers
    // the load, and keeps the previous case's field from touching the new list.
    box.SetDataField("");
    Entries before;
    // The control keeps its texts in the 8-bit code page while the literals here are UTF-8, so
    // entries are converted on the way in and back on the way out.
    for (const std::string& entry : c.before) before.push_back(hvUtf8ToAnsi(entry));
    box.SetValueList(before);
    box.SetDataField(c.field);
    Entries after;
    for (const std::string& entry : box.ValueList()) after.push_back(hvAnsiToUtf8(entry));
    EXPECT_EQ(after, c.after) << c.field;
    EXPECT_EQ(Items(box), c.items) << c.field;
    // A failed lookup loads nothing, so no expectation is made about the flag for the unknown
    // field.
    if (std::string(c.field) != "Fehlt") {
      EXPECT_EQ(box.FieldValueList(), !c.after.empty()) << c.field;
    }
  }
  // The same name again (any case) loads nothing.
  box.SetDataField("Aktiv");
  // The entry X is a marker: had the next call loaded the list again, it would have been replaced
  // by False=Nein, True=Ja.
  box.SetValueList({"X"});
  box.SetDataField("AKTIV");
  EXPECT_EQ(box.ValueList(), Entries{"X"});
  // The element class follows the field.
  const std::pair<const char*, const std::type_info*> elements[] = {
      {"Aktiv", &typeid(TQelYesNoField)}, {"Farbe", &typeid(TQelSelectionField)}, {"Name", &typeid(TQelInputField)}};
  for (const auto& [field, type] : elements) {
    box.SetDataField(field);
    std::unique_ptr<TQelMaskElement> element = box.CreateMaskElement();
    EXPECT_EQ(typeid(*element), *type) << field;
  }
  // The unbound class keeps DataField as a mere name even with a data source at hand: no list is
  // loaded, and the element stays an input field where the bound class gives a yes/no field.
  TQelComboBox unbound({&host, &host, &host.Source, false});
  unbound.SetDataField("Aktiv");
  EXPECT_TRUE(unbound.ValueList().empty());
  EXPECT_EQ(typeid(*unbound.CreateMaskElement()), typeid(TQelInputField));
}

// Once the field has four values the three entries no longer match it, so the whole list is made
// anew with each name as its own text. The hand-made text "Gruen" is lost along with it.
TEST_F(ComboBoxTableTest, EnumerationValueAddedRebuildsTheList) {
  TQelDBComboBox& box = *dynamic_cast<TQelDBComboBox*>(Box("Farbe"));
  box.SetValueList({"rot=rot", "gruen=Gruen", "blau=blau"});
  // Needed because setting the same name again loads nothing; only the change from empty to Farbe
  // makes the box compare its list with the new values.
  box.SetDataField("");
  table->FieldDefsVln().GetByName("Farbe").Specification = "rot,gruen,blau,gelb";
  box.SetDataField("Farbe");
  EXPECT_EQ(box.ValueList(), (Entries{"rot=rot", "gruen=gruen", "blau=blau", "gelb=gelb"}));
}

// Names are stored only in list-only style and only when every entry has one. In the third case
// the plain entry "Alpha" switches names off for the whole list, so picking Beta stores "Beta" and
// not "B". In the fourth both entries show Beta, and the name of the later one is stored.
TEST_F(ComboBoxTableTest, NamesOnlyInListOnlyStyles) {
  struct Case {
    TQelComboBox::TQelValueListMode mode;
    Entries list;
    const char* pick;
    const char* stored;
  };
  const Case cases[] = {
      {TQelComboBox::vlmExclusive, {"A=Alpha", "B=Beta"}, "Beta", "B"},
      {TQelComboBox::vlmAdditional, {"A=Alpha", "B=Beta"}, "Alpha", "Alpha"},
      {TQelComboBox::vlmExclusive, {"Alpha", "B=Beta"}, "Beta", "Beta"},
      {TQelComboBox::vlmExclusive, {"A=Beta", "B=Beta"}, "Beta", "B"},
  };
  TQelDBComboBox& box = *dynamic_cast<TQelDBComboBox*>(Box("Name"));
  for (const Case& c : cases) {
    // All cases write to the same record, each overwriting the value the previous one stored.
    table->First();
    box.SetValueListMode(c.mode);
    box.SetValueList(c.list);
    box.SetShownText(c.pick);
    EXPECT_EQ(box.ShownText(), c.pick);
    // The choice alone puts the table into editing; the text reaches the field with UpdateRecord
    // and the table with Post.
    EXPECT_EQ(table->State(), dsEdit);
    box.UpdateRecord();
    table->Post();
    EXPECT_EQ(table->FieldByName("Name")->AsString(), c.stored) << c.pick;
  }
  // Shown: the stored name (any case) becomes its entry's value.
  box.SetValueListMode(TQelComboBox::vlmExclusive);
  box.SetValueList({"a=Alpha", "B=Beta"});
  table->Edit();
  // The write goes past the control, yet the control shows it at once without a Post. Stored "A"
  // finds the entry "a", so the comparison here ignores case.
  table->FieldByName("Name")->SetAsString("A");
  EXPECT_EQ(box.ShownText(), "Alpha");
  table->Cancel();
  // A new combo box answers "additional" while taking list entries only.
  TQelComboBox fresh({&host, &host, nullptr, false});
  EXPECT_EQ(fresh.ValueListMode(), TQelComboBox::vlmAdditional);
  EXPECT_FALSE(fresh.isEditable());
  // The mode already has this value, but setting it must still make the box editable, so the
  // setter may not return early when nothing seems to change.
  fresh.SetValueListMode(TQelComboBox::vlmAdditional);
  EXPECT_TRUE(fresh.isEditable());
}

// EntryHelpKind decides the style: 0 and 1 give additional, 2 gives exclusive, and anything above
// is refused with an exception.
TEST_F(ComboBoxTableTest, ValidationKindsOfTheElement) {
  for (int16_t kind : {0, 1, 2, 3, 4}) {
    auto element = Element<TQelInputField>("K", "", 20);
    element->EntryHelpKind = kind;
    element->ValueList = "x\r\ny";
    element->AutoEntry = "Auto";
    TQelComboBox box({&host, &host, nullptr, false});
    try {
      box.ReadProperties(*element);
      // Reached only if reading did not raise, so it fails for 3 and 4. The check in the handler
      // is its counterpart and fails if 0, 1 or 2 raised.
      EXPECT_LE(kind, 2);
      EXPECT_EQ(box.ValueListMode(), kind == 2 ? TQelComboBox::vlmExclusive : TQelComboBox::vlmAdditional);
      EXPECT_EQ(box.isEditable(), kind != 2);
      std::string autoEntry;
      box.GetAutoEntry(autoEntry);
      EXPECT_EQ(autoEntry, "Auto") << "taken whatever its kind";
      EXPECT_EQ(box.ValueList(), (Entries{"x", "y"}));
    } catch (const Exception& e) {
      EXPECT_GE(kind, 3);
      // Compared letter for letter, so the text here has to follow the control's exactly.
      EXPECT_STREQ(e.what(), "Ilegal value for ValueListMode in TQelComboBox.ReadProperties");
    }
  }
}

// The pattern is translated into Qt's input mask. With 999 the typed 4a27 loses its letter and
// gives 427; with >AA<aa the first two letters turn upper case and the next two lower case, and
// the digit finds no place; in the date pattern the slashes become points that typing skips over.
TEST_F(ComboBoxTableTest, PatternIsTheMaskOfTheLineEdit) {
  struct Case {
    const char* pattern;
    const char* inputMask;  // as the edit control's translation gives it
    const char* typed;
    const char* shown;
  } cases[] = {
      {"000;1;_", "999;_", "4a27", "427"},
      {">LL<ll", ">AA<aa;_", "abCD1", "ABcd"},
      {"00/00/0000", "99.99.9999;_", "24122026", "24.12.2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Read from an element with an additional list: the line edit takes the
    // mask and typing follows it.
    auto element = Element<TQelInputField>("M", "", 20);
    // Additional style is what gives the box a line edit; a list-only box would have nothing to
    // put the mask on.
    element->EntryHelpKind = ehValueList;
    element->ValidationKind = vkEditMask;
    element->Pattern = c.pattern;
    TQelComboBox box({&host, &host, nullptr, false});
    box.ReadProperties(*element);
    ASSERT_TRUE(box.isEditable());
    EXPECT_EQ(box.lineEdit()->inputMask().toStdString(), c.inputMask);
    // With a mask the line edit shows blanks for unfilled places, and typing starts at the cursor,
    // so it has to stand at the first one.
    box.lineEdit()->setCursorPosition(0);
    QTest::keyClicks(box.lineEdit(), c.typed);
    EXPECT_EQ(box.currentText().toStdString(), c.shown);
    // Written back unchanged.
    std::unique_ptr<TQelMaskElement> written = box.CreateMaskElement();
    box.WriteProperties(written);
    // The element gets the pattern as it was read and not the translated mask, which has already
    // lost parts such as the ";1;" of the first case.
    EXPECT_EQ(static_cast<TQelInputField&>(*written).Pattern, c.pattern);
  }

  // A list-only box has no line edit; the mask comes with the free text.
  TQelComboBox box({&host, &host, nullptr, false});
  box.SetValueListMode(TQelComboBox::vlmExclusive);
  // The pattern is kept although there is no line edit to use it, and is applied when the change
  // of mode below creates one.
  box.SetPattern("000");
  EXPECT_EQ(box.lineEdit(), nullptr);
  box.SetValueListMode(TQelComboBox::vlmAdditional);
  ASSERT_NE(box.lineEdit(), nullptr);
  EXPECT_EQ(box.lineEdit()->inputMask().toStdString(), "999;_");
  // The inspector's property, and an empty pattern taking the mask away.
  ASSERT_TRUE(box.setProperty("Pattern", ">LL"));
  EXPECT_EQ(box.lineEdit()->inputMask().toStdString(), ">AA;_");
  box.SetPattern("");
  EXPECT_EQ(box.lineEdit()->inputMask().toStdString(), "");
  QTest::keyClicks(box.lineEdit(), "frei");
  EXPECT_EQ(box.currentText().toStdString(), "frei");
}

// A yes/no element is always list-only and counts as a field's list, even in an unbound box.
// Missing lines take the default text: "aus" alone gives False=aus and True=Ja. Quotes and commas
// inside a line stay as they are.
TEST_F(ComboBoxTableTest, YesNoAndSelectionElements) {
  struct Case {
    const char* lines;
    Entries list;
  };
  const Case cases[] = {
      {"Nein\r\nJa", {"False=Nein", "True=Ja"}},
      {"aus", {"False=aus", "True=Ja"}},
      {"", {"False=Nein", "True=Ja"}},
      {"\"nie, nicht\"\r\nimmer", {"False=\"nie, nicht\"", "True=immer"}},
  };
  for (const Case& c : cases) {
    auto element = Element<TQelYesNoField>("J", "", 20);
    element->ValueList = c.lines;
    TQelComboBox box({&host, &host, nullptr, false});
    box.ReadProperties(*element);
    EXPECT_EQ(box.ValueList(), c.list) << c.lines;
    EXPECT_TRUE(box.FieldValueList());
    EXPECT_FALSE(box.isEditable());
  }
  auto selection = Element<TQelSelectionField>("S", "", 20);
  // Two values against three lines: as the texts cannot be paired by position, all are dropped and
  // each value is shown by its own name.
  selection->Values = {"r", "g"};
  selection->ValueList = "Rot\r\nGelb\r\nGrau";
  TQelComboBox box({&host, &host, nullptr, false});
  box.ReadProperties(*selection);
  EXPECT_EQ(box.ValueList(), (Entries{"r=r", "g=g"})) << "counts differ: names again";
}

// The kind follows from the bounds when writing: whole numbers give an integer range, and one
// bound with a fraction makes it a float range. A comma is accepted as decimal separator and read
// back as a point, so "1,5" returns as "1.5". One bound may be empty; if both are, or one is no
// number, no range is written.
TEST_F(ComboBoxTableTest, RangeKinds) {
  struct Case {
    const char *min, *max;
    int16_t kind;
    const char *readMin, *readMax;
  };
  const Case cases[] = {
      {"1", "10", vkIntRange, "1", "10"},
      {"1,5", "10", vkFloatRange, "1.5", "10"},
      {"1.5", "9,5", vkFloatRange, "1.5", "9.5"},
      {"1", "9.5", vkFloatRange, "1", "9.5"},
      {"1", "", vkIntRange, "1", ""},
      {"", "2.5", vkFloatRange, "", "2.5"},
      {"1", "abc", vkEditMask, "", ""},
      {"", "", vkEditMask, "", ""},
  };
  for (const Case& c : cases) {
    TQelComboBox box({&host, &host, nullptr, false});
    // The box has a mask as well as bounds, so the cases also show that a valid range goes before
    // the mask.
    box.SetPattern("000");
    box.SetMinValue(c.min);
    box.SetMaxValue(c.max);
    // The element had a mask: a bound that is no number keeps it.
    std::unique_ptr<TQelMaskElement> element = std::make_unique<TQelInputField>();
    auto& input = static_cast<TQelInputField&>(*element);
    input.ValidationKind = vkEditMask;
    input.Pattern = "000";
    box.WriteProperties(element);
    EXPECT_EQ(input.ValidationKind, c.kind) << c.min << "/" << c.max;
    // A second box reads what was written, so the expected bounds are those the element holds and
    // not texts left in the first box. For "1" with "abc" both come back empty.
    TQelComboBox read({&host, &host, nullptr, false});
    read.ReadProperties(input);
    std::string min, max;
    read.GetMinValue(min);
    read.GetMaxValue(max);
    EXPECT_EQ(min, c.readMin) << c.min << "/" << c.max;
    EXPECT_EQ(max, c.readMax) << c.min << "/" << c.max;
  }
  // A constraint comes first.
  TQelComboBox box({&host, &host, nullptr, false});
  box.SetMinValue("1");
  box.SetConstraint("Nr > 0");
  box.SetErrorMessage("Zu klein");
  // A null pointer is allowed: WriteProperties then creates the element itself, which is why it
  // takes the pointer by reference.
  std::unique_ptr<TQelMaskElement> element;
  box.WriteProperties(element);
  EXPECT_EQ(static_cast<TQelInputField&>(*element).ValidationKind, vkCondition);
}

// Follows a value both ways: moving the table changes what the controls show, and choosing or
// typing goes through the control and the record into the table.
TEST_F(ComboBoxTableTest, BindingOnARealTable) {
  TQelComboBox* active = Box("Aktiv");
  TQelComboBox* colour = Box("Farbe");
  TQelComboBox* name = Box("Name");
  EXPECT_EQ(active->ShownText(), "Ja");
  EXPECT_EQ(colour->ShownText(), hvUtf8ToAnsi("Grün"));
  EXPECT_EQ(name->ShownText(), "A") << "additional: texts unchanged";
  // No control is told anything here; they follow the table through their data links.
  table->Next();
  EXPECT_EQ(active->ShownText(), "Nein");
  EXPECT_EQ(colour->ShownText(), "Blau");
  EXPECT_EQ(name->ShownText(), "Beta");
  table->Next();
  EXPECT_EQ(active->ShownText(), "");
  EXPECT_EQ(colour->ShownText(), "");
  std::string qualified;
  active->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "Kunden.Aktiv");

  // Choosing with the keyboard and typing put the table into editing.
  table->First();
  host.show();
  active->setFocus();
  // The list is False then True, so Up goes from "Ja" at index 1 to "Nein" at index 0. For Farbe,
  // Down goes from index 1 to index 2.
  QTest::keyClick(active, Qt::Key_Up);
  EXPECT_EQ(active->ShownText(), "Nein");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_TRUE(active->Link().IsModified());
  QTest::keyClick(colour, Qt::Key_Down);
  EXPECT_EQ(colour->ShownText(), "Blau");
  // Without the selection the typed text would be added to the "A" already there.
  name->lineEdit()->selectAll();
  QTest::keyClicks(name->lineEdit(), "Zeta");
  EXPECT_TRUE(name->Link().IsModified());
  // Until this call the changed text may stand only in the controls. UpdateRecord puts it into the
  // fields, and it has to come before Post to be stored with the record.
  for (TQelComboBox* box : {active, colour, name}) box->UpdateRecord();
  table->Post();
  host.hide();
  auto second = OpenTable();
  // A separate component reads the stored record, so the checks do not depend on what the first
  // one still has in memory.
  second->Open();
  second->First();
  EXPECT_EQ(second->FieldByName("Aktiv")->AsInteger(), 0) << "the name False stored";
  EXPECT_EQ(second->FieldByName("Farbe")->AsString(), "blau");
  EXPECT_EQ(second->FieldByName("Name")->AsString(), "Zeta");

  // An unbound combo box given the data source never writes.
  TQelComboBox* unbound = Box("Liste");
  // Liste came from a read-only element. Lifting that shows that the writes below fail to happen
  // because the box is unbound, and not because it is read-only.
  unbound->SetEditReadOnly(false);
  unbound->SetDataField("Name");
  unbound->SetDataSource(&host.Source);
  // The variable still holds "Kunden.Aktiv" from above, so the empty result shows that the method
  // clears it.
  unbound->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "");
  unbound->SetShownText("Beta");
  EXPECT_EQ(table->State(), dsBrowse);
  unbound->UpdateRecord();
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(ComboBoxTableTest, ReadOnlyElementStaysReadOnly) {
  TQelComboBox* list = Box("Liste");
  EXPECT_TRUE(list->EditReadOnly());
  TQelDBComboBox* name = dynamic_cast<TQelDBComboBox*>(Box("Name"));
  name->SetEditReadOnly(true);
  EXPECT_TRUE(name->lineEdit()->isReadOnly());
  // SetShownText acts as a user's choice would, so read-only refuses it: the text stays and the
  // table does not go into editing.
  name->SetShownText("Neu");
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(name->ShownText(), "A");
}

// The language's Text member reads the shown text and, in a bound control, writes through to the
// field at once.
TEST_F(ComboBoxTableTest, LanguageMembers) {
  const int32_t bound = QelMaskControlOf(host.FindControl("Aktiv"))->GetScriptObject();
  ASSERT_GT(bound, 0);
  EXPECT_EQ(Eval("Text", bound), "S:Ja");
  // Unlike a user's choice this needs no UpdateRecord: the field already has its new value before
  // Post. The link still counts as modified.
  scripting.ExecuteStatement(bound, "Text := \"Nein\"", nullptr);
  EXPECT_EQ(Box("Aktiv")->ShownText(), "Nein");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(table->FieldByName("Aktiv")->AsInteger(), 0);
  EXPECT_TRUE(Box("Aktiv")->Link().IsModified());
  table->Post();
  const int32_t name = QelMaskControlOf(host.FindControl("Name"))->GetScriptObject();
  scripting.ExecuteStatement(name, "Text := \"Omega\"", nullptr);
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "Omega");
  EXPECT_EQ(Eval("Text", name), "S:Omega");
  table->Post();
  // A record edited elsewhere: the write fails, member 0 tells why once.
  auto other = OpenTable();
  other->Open();
  other->First();
  // Editing through the second component locks record 1, so the first table cannot enter editing.
  other->Edit();
  try {
    scripting.ExecuteStatement(bound, "Text := \"Ja\"", nullptr);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    // The language reports the member's failure with its message.
    EXPECT_NE(std::string(error.what()).find("Ursache: Datensatz wird bereits editiert"), std::string::npos)
        << error.what();
  }
  // The failed write leaves no trace: the box shows the field's value again and the table stays in
  // browse state.
  EXPECT_EQ(Box("Aktiv")->ShownText(), "Nein");
  EXPECT_EQ(table->State(), dsBrowse);
  other->Cancel();
  const int32_t unbound = QelMaskControlOf(host.FindControl("Liste"))->GetScriptObject();
  // Liste is still read-only here, which holds back the user but not the language. With no field
  // behind it, the text changes in the box alone.
  scripting.ExecuteStatement(unbound, "Text := \"Alpha\"", nullptr);
  EXPECT_EQ(Eval("Text", unbound), "S:Alpha");
  EXPECT_EQ(table->State(), dsBrowse);
}

// What the inspector shows, accepts and clears. The double-click action is offered only in
// additional style, and the style itself only where the list does not come from the field's type.
TEST_F(ComboBoxTableTest, InspectorAndCallbacks) {
  const std::pair<const char*, const char*> controls[] = {{"Aktiv", "PropertiesDBComboBox"},
                                                           {"Name", "PropertiesComboBoxAdditional"},
                                                           {"Liste", "PropertiesComboBox"}};
  for (const auto& [name, golden] : controls) {
    std::string message;
    EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(host.FindControl(name)), golden, message)) << message;
  }
  TQelComboBox* box = Box("Name");
  EXPECT_TRUE(box->IsPropertyVisible("OnDblClickAction"));
  EXPECT_TRUE(box->IsPropertyVisible("ValueListMode"));
  EXPECT_FALSE(Box("Aktiv")->IsPropertyVisible("ValueListMode"));
  EXPECT_TRUE(Box("Aktiv")->IsPropertyVisible("ValueList"));
  EXPECT_FALSE(Box("Farbe")->IsPropertyVisible("OnDblClickAction"));
  EXPECT_FALSE(box->IsPropertyVisible("AutoEntry"));
  EXPECT_FALSE(box->IsPropertyVisible("OnClickAction"));
  box->SetOnDblClickAction("Doppelt");
  // Switching to list-only also clears the double-click action set just before, and switching back
  // further down does not restore it.
  EXPECT_TRUE(box->SetPropertyValue("ValueListMode", hvUtf8ToAnsi("Ausschließlich")));
  std::string text;
  box->GetOnDblClickAction(text);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(box->IsPropertyVisible("OnDblClickAction"));
  box->GetPropertyValue("ValueListMode", text);
  EXPECT_EQ(text, hvUtf8ToAnsi("Ausschließlich"));
  EXPECT_TRUE(box->SetPropertyValue("ValueListMode", hvUtf8ToAnsi("Zusätzlich")));
  EXPECT_EQ(box->ValueListMode(), TQelComboBox::vlmAdditional);
  EXPECT_TRUE(box->SetPropertyValue("Alignment", "Zentriert"));
  EXPECT_EQ(box->Alignment(), taCenter);
  // An unknown text is not refused: it ends in the last case and gives right alignment.
  EXPECT_TRUE(box->SetPropertyValue("Alignment", "irgendwas"));
  EXPECT_EQ(box->Alignment(), taRightJustify);
  // DataField: the host writes the name afterwards.
  box->SetOnDblClickAction("Doppelt");
  // False tells the host to write the name itself, but the side effects have already happened by
  // then: the double-click action is gone because the new field is a Boolean one.
  EXPECT_FALSE(box->SetPropertyValue("DataField", "Aktiv"));
  box->GetOnDblClickAction(text);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(box->SetPropertyValue("DataField", ""));
  EXPECT_TRUE(box->ValueList().empty());
  EXPECT_EQ(box->ValueListMode(), TQelComboBox::vlmAdditional);
  EXPECT_EQ(Box("Aktiv")->GetPropertyValues("DataField"), (Entries{"Nr", "Aktiv", "Farbe", "Name"}));

  std::vector<std::string> calls;
  bool answer = false;
  // Stands in for the dialog: it notes the text it was offered, changes it, and returns answer.
  // That is captured by reference, so the loop below can switch between cancelling and accepting.
  box->SetTextEditor([&](QObject*, std::string& edited) {
    calls.push_back(edited);
    edited = "Neu";
    return answer;
  });
  box->SetPattern("000");
  box->SetErrorMessage("Falsch");
  for (const char* property : {"Pattern", "ErrorMessage"}) {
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
  // Each property is offered twice with its old text, so the change made in the cancelled round
  // was dropped although the editor had already altered its string.
  EXPECT_EQ(calls, (Entries{"000", "000", "Falsch", "Falsch"}));
  box->GetPattern(text);
  EXPECT_EQ(text, "Neu");
  bool hasDialog = false;
  EXPECT_TRUE(box->HasPropertyDialog("ValueList", hasDialog));
  EXPECT_TRUE(hasDialog);
}

// The data window's rules through the contract, with the language reading
// the record the table component shows.
TEST_F(ComboBoxTableTest, DataWindowRules) {
  TVlnEasyModule module;
  module.Scripting = &scripting;
  module.PrimaryTable = table->ScriptingTable();
  module.AddTableHandle(table->ScriptingTable()->CursorHandle());
  module.OwnerTables = {table->ScriptingTable()};
  host.ScriptModule = &module;
  // The element gave Name the range 1 to 10. Without it only the control under test can produce a
  // message in the checks below.
  Box("Name")->SetMinValue("");
  Box("Name")->SetMaxValue("");
  // Created by hand, since the mask has no element for Nr; its parent, the host, deletes it.
  auto* nr = new TQelDBComboBox({&host, &host, &host.Source, false});
  nr->SetDataField("Nr");
  nr->SetQelName("Nummer");
  nr->SetValueListMode(TQelComboBox::vlmAdditional);
  // The host did not build this control and has to be told of it before its rules can include it.
  host.ConnectControl(nr);

  // Constraint, then range, checked on the value being entered.
  struct CheckCase {
    const char* typed;
    const char *constraint, *message, *min, *max;
    const char* expected;
  };
  // Bounds compare as numbers: as texts, "5" would lie above "10". An empty bound is open, so 99
  // passes with only a minimum of 1, yet the message still quotes it as "". A message of the
  // control's own replaces the standard text.
  const CheckCase checks[] = {
      {"5", "Nr < 10", "", "", "", ""},
      {"12", "Nr < 10", "", "", "", "Eintrag muss die Bedingung \"Nr < 10\" erfüllen"},
      {"12", "Nr < 10", "Zu groß", "", "", "Zu groß"},
      {"5", "", "", "1", "10", ""},
      {"11", "", "", "1", "10", "Eintrag muss zwischen \"1\" und \"10\" liegen"},
      {"0", "", "", "1", "", "Eintrag muss zwischen \"1\" und \"\" liegen"},
      {"99", "", "", "1", "", ""},
      {"2", "", "", "", "1.5", "Eintrag muss zwischen \"\" und \"1.5\" liegen"},
      {"1", "", "", "0.5", "1.5", ""},
  };
  for (const CheckCase& c : checks) {
    // Every case rewrites Nr of record 1. The last one leaves 1 there, which the condition "Nr >
    // 1" further down depends on.
    table->First();
    nr->SetConstraint(hvUtf8ToAnsi(c.constraint));
    nr->SetErrorMessage(hvUtf8ToAnsi(c.message));
    nr->SetMinValue(c.min);
    nr->SetMaxValue(c.max);
    nr->SetShownText(c.typed);
    ASSERT_EQ(table->State(), dsEdit) << c.typed << " " << c.constraint;
    EXPECT_EQ(host.CheckRecord(), c.expected) << c.typed << " " << c.constraint << " " << c.min << ".." << c.max;
    EXPECT_EQ(table->FieldByName("Nr")->AsString(), c.typed) << "the edit is in the record";
    // Succeeds even after a failed check: CheckRecord only reports, and the table itself does not
    // know these rules.
    table->Post();
  }

  // Presets go into a new record's fields.
  nr->SetPreset("40 + 2");
  Box("Name")->SetPreset("'Neu'");
  table->Append();
  host.ApplyPresets();
  EXPECT_EQ(table->FieldByName("Nr")->AsInteger(), 42);
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "Neu");
  EXPECT_EQ(nr->ShownText(), "42");
  // Drops the new record, so the table is back to its three records for the enabling cases.
  table->Cancel();

  // Enabling, per record and mode.
  Box("Aktiv")->SetAutoEntry("Auto");
  Box("Farbe")->SetEnableNewOnly(true);
  Box("Name")->SetEnableCondition("Nr > 1");
  struct EnableCase {
    int record;
    bool inserting;
    bool active, colour, name, number;
  };
  const EnableCase enables[] = {{1, false, false, false, false, true},
                                {2, false, false, false, true, true},
                                {1, true, false, true, false, true}};
  for (const EnableCase& c : enables) {
    table->First();
    // Steps from the first record, so record 1 means a move by 0. The inserting mode is only
    // passed on as an argument; no record is added.
    table->MoveBy(c.record - 1);
    host.ApplyEnableRules(c.inserting);
    EXPECT_EQ(Box("Aktiv")->isEnabled(), c.active) << c.record << c.inserting;
    EXPECT_EQ(Box("Farbe")->isEnabled(), c.colour) << c.record << c.inserting;
    EXPECT_EQ(Box("Name")->isEnabled(), c.name) << c.record << c.inserting;
    EXPECT_EQ(nr->isEnabled(), c.number) << c.record << c.inserting;
  }

  // The module is a local variable and the host outlives it, so the pointer must go before this
  // function ends.
  host.ScriptModule = nullptr;
}

TEST_F(ComboBoxTableTest, ARecordEditedElsewhereShowsTheErrorAndKeepsTheField) {
  auto other = OpenTable();
  other->Open();
  other->First();
  other->Edit();
  // Prepares the answer to the one message expected; the count checked below shows that exactly
  // one was asked.
  ScopedMessageAnswers answers({idOK});
  TQelComboBox* active = Box("Aktiv");
  host.show();
  active->setFocus();
  // Up would choose "Nein", but the table cannot enter editing while the other component holds the
  // record. The user sees the reason, and the box returns to "Ja".
  QTest::keyClick(active, Qt::Key_Up);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_NE(answers.Asked()[0].text.indexOf("bereits editiert"), -1) << answers.Asked()[0].text.toStdString();
  EXPECT_EQ(active->ShownText(), "Ja");
  EXPECT_EQ(table->State(), dsBrowse);
  host.hide();
  other->Cancel();
}

// On a form the height follows from the font; inside a grid the cell decides, and a new font must
// not change it.
TEST_F(ComboBoxTableTest, HeightOnAFormAndOnAGridSite) {
  // Only the parent differs between the two boxes. It is declared before inGrid so that it is
  // destroyed after it; the other way round it would delete a child that lives on the stack.
  TQelPlaceholderControl grid("TQelDataGrid", {&host, &host, nullptr, false});
  QFont font("Arial");
  // A size in pixels keeps the expected height independent of the screen's resolution.
  font.setPixelSize(20);
  TQelComboBox onForm({&host, &host, nullptr, false});
  TQelComboBox inGrid({&host, &grid, nullptr, false});
  inGrid.resize(60, 17);
  onForm.SetFont(font);
  inGrid.SetFont(font);
  // Eight pixels more than the font's own height, computed from the same font and not written as a
  // number, since metrics differ between systems.
  EXPECT_EQ(onForm.height(), QFontMetrics(font).height() + 8);
  EXPECT_EQ(inGrid.height(), 17);
}

}  // namespace
