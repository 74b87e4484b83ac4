// The lookup table edit: the factory's classes, the contracts' conformance,
// the widget tree and the picture with its button, element round trips,
// link mode and lookups through the test host's stand-in of the
// choose-record flow on both kinds of database (ids kept apart from record
// numbers by deletions), the language member on a real session, and the
// inspector.
#include "app/forms/controls/QelLookupTableEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyScripting.h"

// The classes stand in the factory for the length of a test only: other
// units of this executable expect placeholders for them.
class ScopedLookupTableEditClasses {
 public:
  // Registration spans exactly this object's lifetime, so a fixture holds it as a member declared
  // ahead of its host; members are destroyed in reverse order, and the host goes while both
  // classes are still in the factory.
  ScopedLookupTableEditClasses() { QelRegisterLookupTableEditClasses(); }
  ~ScopedLookupTableEditClasses() {
    QelUnregisterControlClass("TQelLookupTableEdit");
    QelUnregisterControlClass("TQelDBLookupTableEdit");
  }
};

template <class T>
struct LookupConformanceTraits {
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) { return new T({owner, parent, nullptr, false}); }
  static constexpr bool kWindowed = true;
  static constexpr bool kAnswersQelEnabled = true;
};
template <>
struct QelConformanceTraits<TQelLookupTableEdit> : LookupConformanceTraits<TQelLookupTableEdit> {};
// The specializations stand outside the unnamed namespace, since a template is specialized only in
// a namespace that encloses it, and ahead of the suite below, which uses them as soon as it is
// instantiated.
template <>
struct QelConformanceTraits<TQelDBLookupTableEdit> : LookupConformanceTraits<TQelDBLookupTableEdit> {};
using LookupControls = ::testing::Types<TQelLookupTableEdit, TQelDBLookupTableEdit>;
INSTANTIATE_TYPED_TEST_SUITE_P(LookupTableEdits, QelControlConformance, LookupControls);

namespace {

using VlnDataSet::TVlnTable;
using Texts = std::vector<std::string>;

// Serializes the element, so two elements can be compared in everything that gets written without
// an equality operator. The string is built with an explicit length because the stream may contain
// zero bytes.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// The bottom is derived from the top, which lets callers stack elements: tops 20, 80 and 140 give
// bottoms 70, 130 and 190, so none overlap.
template <class T>
std::unique_ptr<T> Element(const char* name, const char* field, int top) {
  auto element = std::make_unique<T>();
  element->Name = name;
  element->DataField = field;
  element->Left = 20;
  element->Right = 420;
  element->Top = static_cast<int16_t>(top);
  element->Bottom = static_cast<int16_t>(top + 50);
  element->Color = 0x00FFFFFF;
  for (TQelMaskAction* action : {&element->OnChangeAction, &element->OnDblClickAction, &element->OnEnterAction,
                                 &element->OnExitAction})
    *action = {1, ""};
  return element;
}

// The kind is the caller's choice because ReadProperties decides by it: ehLookup gives
// vlmAdditional, ehLookupOnly gives vlmExclusive, and the remaining kinds tried in this file are
// refused for an input field.
std::unique_ptr<TQelInputField> LookupInput(const char* name, const char* field, int16_t kind, int top) {
  auto element = Element<TQelInputField>(name, field, top);
  element->SetLookupTable("Kunden");
  element->EntryHelpKind = kind;
  element->LookupColumns = "Ort";
  return element;
}

// ---- elements, no database

class LookupElementTest : public ::testing::Test {
 protected:
  // Declared before the host so that it is destroyed after it.
  ScopedLookupTableEditClasses classes;
  TQelTestFormHost host;
};

TEST_F(LookupElementTest, ReadThenWriteGivesTheElementBack) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<TQelInputField>()> make;
    TQelComboBox::TQelValueListMode mode;
    const char* ownTable;
  };
  const Case cases[] = {
      {"link field",
       [] {
         // No data set is attached in this fixture, so even an edit read from a link field is not
         // in link mode and keeps the element's table as its own. Over a real link column the own
         // table stays empty, as the LinkMode test shows. The final move turns the pointer into
         // the base type that the function signature requires.
         auto link = Element<TQelLinkField>("K", "Kunde", 20);
         link->LinkFormName = "KundenForm";
         link->SetLookupTable("Kunden");
         link->EntryHelpKind = ehLookup;
         return std::unique_ptr<TQelInputField>(std::move(link));
       },
       TQelComboBox::vlmAdditional, "Kunden"},
      {"input kind 3", [] { return LookupInput("S", "Stadt", ehLookup, 20); }, TQelComboBox::vlmAdditional, "Kunden"},
      {"input kind 4", [] { return LookupInput("S", "", ehLookupOnly, 20); }, TQelComboBox::vlmExclusive, "Kunden"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TQelInputField> element = c.make();
    element->LineCount = 2;
    element->ColorFocused = 0x0000FFFF;
    element->SetAutoEntry("Heute()");
    element->Preset = "1";
    element->EnableNewOnly = -1;  // true, as the form file stores a 16-bit flag
    element->EnableCondition = "Nr > 0";
    element->Comment = "Kunde suchen";
    element->LookupFilter = "Ort = 'Bonn'";
    element->LookupIndexName = "NachName";
    element->FontNo = 1;
    // A fresh edit per case keeps values of the previous element from hiding a property that was
    // not read.
    TQelDBLookupTableEdit edit({&host, &host, nullptr, false});
    edit.ReadProperties(*element);
    EXPECT_EQ(edit.ValueListMode(), c.mode) << c.what;
    EXPECT_EQ(edit.OwnLookupTable(), c.ownTable) << c.what;
    EXPECT_EQ(edit.LineCount(), 2);
    // The height comes from the line count and the font, not from the element's 50 units: 8 pixels
    // plus the lines, so two lines of 14 pixels would give 36.
    EXPECT_EQ(edit.height(), 8 + 2 * QFontMetrics(edit.font()).height());
    // The write goes into a copy of the source, so a value the edit changes or garbles on its way
    // through shows up as a byte difference. The bottom is the one expected difference and is
    // evened out before the comparison.
    std::unique_ptr<TQelMaskElement> written = element->Clone();
    edit.WriteProperties(written);
    // The height follows the lines.
    element->Bottom = written->Bottom;
    EXPECT_EQ(Bytes(*written), Bytes(*element)) << c.what;
  }
  // Line count 0 is read as one line.
  auto zero = LookupInput("S", "", ehLookup, 20);
  zero->LineCount = 0;
  TQelLookupTableEdit edit({&host, &host, nullptr, false});
  edit.ReadProperties(*zero);
  EXPECT_EQ(edit.LineCount(), 1);
  EXPECT_EQ(edit.height(), 8 + QFontMetrics(edit.font()).height());
  // With an empty pointer WriteProperties has to supply the element itself. For this unbound edit
  // that is a TQelInputField, which the static casts below rely on.
  std::unique_ptr<TQelMaskElement> written;
  edit.WriteProperties(written);
  EXPECT_EQ(static_cast<TQelInputField&>(*written).LineCount, 1);
  // An unbound edit in list-only mode writes list kind 4, and an element
  // without a lookup table gets kind 3 through the setter.
  edit.SetValueListMode(TQelComboBox::vlmExclusive);
  edit.WriteProperties(written);
  EXPECT_EQ(static_cast<TQelInputField&>(*written).EntryHelpKind, ehLookupOnly);
  // Starts out as a value list element so that the write has something to replace: the kind must
  // turn into a lookup kind and the old list must be emptied, or the element would carry both.
  auto plain = std::make_unique<TQelInputField>();
  plain->ValueList = "a\r\nb";
  plain->EntryHelpKind = ehValueList;
  std::unique_ptr<TQelMaskElement> given(std::move(plain));
  edit.SetValueListMode(TQelComboBox::vlmAdditional);
  edit.WriteProperties(given);
  EXPECT_EQ(static_cast<TQelInputField&>(*given).EntryHelpKind, ehLookup);
  EXPECT_EQ(static_cast<TQelInputField&>(*given).ValueList, "");
}

TEST_F(LookupElementTest, RefusedElementsGiveTheirMessages) {
  struct Case {
    std::function<std::unique_ptr<TQelMaskElement>()> make;
    const char* message;
  };
  const Case cases[] = {
      {[] { return LookupInput("S", "", ehNone, 20); }, "Ilegal value for ValueListMode in TQelLookupTableEdit.ReadProperties"},
      {[] { return LookupInput("S", "", ehValueList, 20); }, "Ilegal value for ValueListMode in TQelLookupTableEdit.ReadProperties"},
      {[] { return LookupInput("S", "", ehValueListOnly, 20); }, "Ilegal value for ValueListMode in TQelLookupTableEdit.ReadProperties"},
      {[] { return std::make_unique<TQelLabelElement>(); }, "Illegal mask element for TQelLookupTableEdit in method ReadProperties"},
  };
  for (const Case& c : cases) {
    TQelLookupTableEdit edit({&host, &host, nullptr, false});
    // The message is compared as well as the fact of the error, hence the explicit catch;
    // ADD_FAILURE covers a read that passes when it should be refused.
    try {
      // The temporary element lives until the end of this full expression, which is as long as
      // ReadProperties needs it.
      edit.ReadProperties(*c.make());
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A link field passes whatever its list kind.
  auto link = Element<TQelLinkField>("K", "", 20);
  TQelLookupTableEdit edit({&host, &host, nullptr, false});
  edit.ReadProperties(*link);
  std::unique_ptr<TQelMaskElement> label = std::make_unique<TQelLabelElement>();
  try {
    edit.WriteProperties(label);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Illegal mask element for TQelLookupTableEdit in method ReadProperties");
  }
}

TEST_F(LookupElementTest, QelEnabledInBothListModes) {
  struct Case {
    TQelComboBox::TQelValueListMode mode;
    bool readOnlyBefore, value;
    bool readOnly, button;
  };
  // In vlmAdditional the value sets both parts: enabling clears read-only and enables the button.
  // In vlmExclusive only the button follows and read-only stays as it was. The starting states are
  // picked to tell the two apart: with false before and false set, the first mode ends read-only
  // and the second does not.
  const Case cases[] = {
      {TQelComboBox::vlmAdditional, false, false, true, false},
      {TQelComboBox::vlmAdditional, true, true, false, true},
      {TQelComboBox::vlmExclusive, false, false, false, false},
      {TQelComboBox::vlmExclusive, true, true, true, true},
  };
  for (const Case& c : cases) {
    TQelLookupTableEdit edit({&host, &host, nullptr, false});
    edit.SetValueListMode(c.mode);
    edit.SetEditReadOnly(c.readOnlyBefore);
    edit.SetQelEnabled(c.value);
    EXPECT_EQ(edit.EditReadOnly(), c.readOnly) << c.mode << c.value;
    EXPECT_EQ(edit.Editor()->isReadOnly(), c.readOnly);
    EXPECT_EQ(edit.LookupButton()->isEnabled(), c.button);
    // GetQelEnabled answers from read-only alone, so in the last row it says false although true
    // was just set and the button is enabled.
    EXPECT_EQ(edit.GetQelEnabled(), !c.readOnly);
  }
}

// ---- over real tables, a directory and a single-file database

class LookupTableTest : public ApiTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    const std::string path = DatabasePath(GetParam());
    // This session only creates the database and is freed before the component connects to the
    // same path. The test parameter is passed on as the database kind, 0 for a directory and 1 for
    // a single file.
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, static_cast<int16_t>(GetParam()), path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database = std::make_unique<TVlnDatabase>();
    database->SetDatabaseName("Db");
    database->SetLocation(path);
    database->SetConnected(true);
    customers = OpenTable("Kunden");
    // The specification names the column that stands for a record in a link: a link to the
    // customer with id 4 is shown as "Dora", and typing "Dora" finds id 4.
    TVlnFieldDef& id = customers->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
    id.Specification = "Name";
    customers->FieldDefsVln().Add("Name", dtString, false, 20);
    customers->FieldDefsVln().Add("Ort", dtString, false, 20);
    customers->CreateTable();
    orders = OpenTable("Auftraege");
    orders->FieldDefsVln().Add("AId", dtAutoInc, false, 0).Specification = "Nr";
    orders->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    orders->FieldDefsVln().Add("Kunde", dtLink, false, 0).Specification = "Kunden";
    orders->FieldDefsVln().Add("Stadt", dtString, false, 40);
    // The relation column is there to be left out: FieldTypeSuits refuses dtRelation, and
    // InspectorLists checks that it is missing from the DataField choices.
    orders->FieldDefsVln().Add("Kunden", dtRelation, false, 0).Specification = "Kunden";
    orders->CreateTable();
    customers->Open();
    customers->AddIndex("NachName", "Name", {});
    // The auto-increment column numbers them in this order, Anna 1 to Dora 4. The ids expected
    // throughout the tests depend on it.
    const std::pair<const char*, const char*> people[] = {
        {"Anna", "Aachen"}, {"Bernd", "Bonn"}, {"Clara", "Celle"}, {"Dora", "Dresden"}};
    for (const auto& [name, place] : people) {
      customers->Append();
      customers->FieldByName("Name")->SetAsString(name);
      customers->FieldByName("Ort")->SetAsString(place);
      customers->Post();
    }
    orders->Open();
    orders->Append();
    orders->FieldByName("Nr")->SetAsInteger(1);
    // The link is set by text while Bernd still exists, which stores id 2. His record is deleted
    // below but the stored id stays, and that is why the edit first shows "(2)".
    orders->FieldByName("Kunde")->SetAsString("Bernd");
    orders->Post();
    orders->First();
    // Ids and record numbers part: Dora is record 1 with id 4, Clara record 2 with id 3.
    for (const char* name : {"Anna", "Bernd"}) {
      TVlnVariant key;
      VlnVarSetString(key, hvUtf8ToWide(name), false);
      // An assertion, because Delete takes the current record and would remove the wrong customer
      // after a failed search.
      ASSERT_TRUE(customers->Locate("Name", {key}, 0));
      customers->Delete();
    }
    scripting.DatabaseName = "Db";
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    // The session, the data set and the lookup tables are handed over before BuildControls at the
    // end, so the controls are built against a host that is already complete.
    host.ScriptingSession = &scripting;
    host.Source.SetDataSet(orders.get());
    host.LookupTables = {customers.get()};
    host.LookupPickColumn = "Name";
    host.resize(200, 100);
    auto page = QelCreateMaskPage(0);
    auto link = Element<TQelLinkField>("Kunde", "Kunde", 20);
    // A wrong table on purpose. In link mode the table comes from the column, so "Falsch" must not
    // turn up in LookupTable or in a written element.
    link->SetLookupTable("Falsch");
    link->LinkFormName = "KundenForm";
    page->AddElement(std::move(link));
    page->AddElement(LookupInput("Stadt", "Stadt", ehLookup, 80));
    // An empty field name makes this the unbound edit, and the two lookup columns set below let a
    // test see how several values are joined.
    auto search = LookupInput("Suche", "", ehLookupOnly, 140);
    search->LookupColumns = "Name,Ort";
    page->AddElement(std::move(search));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // Takes things down against their dependencies: the controls first, then the host's plain
  // pointers to the tables, then the script classes while their session is still open. The tables
  // go before the database they belong to, and the base class finishes last.
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    host.LookupTables.clear();
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    orders.reset();
    customers.reset();
    database.reset();
    ApiTest::TearDown();
  }
  // The table is returned closed; the caller decides between CreateTable and Open. InspectorLists
  // makes use of this to have a closed table of the same name.
  std::unique_ptr<TVlnTable> OpenTable(const char* name) {
    auto t = std::make_unique<TVlnTable>();
    t->SetDatabaseName("Db");
    t->SetTableName(name);
    return t;
  }
  // Null when no control has the name or when it is of another class.
  TQelLookupTableEdit* Edit(const char* name) { return dynamic_cast<TQelLookupTableEdit*>(host.FindControl(name)); }
  int32_t Object(const char* name) { return QelMaskControlOf(host.FindControl(name))->GetScriptObject(); }
  // Reads the stored id and not the shown text, so a record number stored by mistake is noticed:
  // Clara must give 3, not 2.
  int32_t LinkId() { return orders->GetLinkId(*orders->FieldByName("Kunde")); }
  // The prefix keeps types apart that would print alike: a text 4 gives "S:4" and a number 4 gives
  // "I:4". A value that is neither null nor a string is read as a number.
  std::string Eval(const std::string& expression, int32_t self) {
    TVlnVariant value;
    scripting.Evaluate(self, expression, value, nullptr);
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    return "I:" + std::to_string(value.Num);
  }
  // Text written as the session writes it; the member's status.
  int16_t WriteText(const char* name, const std::u16string& text) {
    // The frame holds a text slot for the answer, then the object, then the new text. The status
    // starts at 0, so a refusal counts only if the member itself sets another value.
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(Object(name));
    frame.PushTextRef(0, text);
    int16_t status = 0;
    QelMaskControlOf(host.FindControl(name))->ScriptDispatch(kQelPropertyRead + 1, 8, status, &frame, 1);
    return status;
  }
  std::string MemberZero(const char* name) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(Object(name));
    int16_t status = -1;
    // The answer comes back in the first slot pushed, which is why entry 0 is read afterwards.
    QelMaskControlOf(host.FindControl(name))->ScriptDispatch(kQelPropertyRead, 0, status, &frame, 1);
    return hvWideToUtf8(frame.Entry(0)->Text);
  }

  std::unique_ptr<TVlnDatabase> database;
  ScopedLookupTableEditClasses classes;
  std::unique_ptr<TVlnTable> customers, orders;
  TVlnEasyScripting scripting;
  TQelTestFormHost host;
};

TEST_P(LookupTableTest, FactoryClassesTreeAndPicture) {
  // typeid is needed for the exact class, since a dynamic_cast to TQelLookupTableEdit would
  // succeed for the bound class too.
  EXPECT_EQ(typeid(*host.FindControl("Kunde")), typeid(TQelDBLookupTableEdit));
  EXPECT_EQ(typeid(*host.FindControl("Stadt")), typeid(TQelDBLookupTableEdit));
  EXPECT_EQ(typeid(*host.FindControl("Suche")), typeid(TQelLookupTableEdit));
  // Disabling one edit puts that state into the picture as well; Qt passes it on to the editor and
  // the button, as the dump shows.
  host.FindControl("Suche")->setEnabled(false);
  host.show();
  QApplication::processEvents();
  // Positions and widths are the element's units times 0.4: left 20 becomes 8, width 400 becomes
  // 160, and tops 20, 80 and 140 become 8, 32 and 56. The height is 22, one line of 14 plus 8,
  // where 50 units would have given 20. The editor ends at 3 + 137 = 140, where the button begins.
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 200x100 visible enabled\n"
            "  TQelDBLookupTableEdit Kunde 8,8 160x22 visible enabled\n"
            "    QLineEdit - \"(2)\" 3,2 137x18 visible enabled\n"
            "    QToolButton - \"...\" 140,2 18x18 visible enabled\n"
            "  TQelDBLookupTableEdit Stadt 8,32 160x22 visible enabled\n"
            "    QLineEdit - \"\" 3,2 137x18 visible enabled\n"
            "    QToolButton - \"...\" 140,2 18x18 visible enabled\n"
            "  TQelLookupTableEdit Suche 8,56 160x22 visible disabled\n"
            "    QLineEdit - \"\" 3,2 137x18 visible disabled\n"
            "    QToolButton - \"...\" 140,2 18x18 visible disabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "LookupTableEdits"));
  host.hide();
}

TEST_P(LookupTableTest, LinkMode) {
  TQelLookupTableEdit* link = Edit("Kunde");
  TQelLookupTableEdit* input = Edit("Stadt");
  EXPECT_TRUE(link->LinkMode());
  EXPECT_FALSE(input->LinkMode());
  EXPECT_EQ(link->ShownText(), "(2)") << "the linked record is gone";
  // LookupTable reads the linked table whatever was set.
  for (const char* set : {"Andere", "", "Kunden"}) {
    link->SetLookupTable(set);
    EXPECT_EQ(link->LookupTable(), "Kunden") << set;
    EXPECT_EQ(link->OwnLookupTable(), "") << set;
  }
  input->SetLookupTable("Lieferanten");
  EXPECT_EQ(input->LookupTable(), "Lieferanten");
  // Back to the real table, because the inspector probes below are compared with stored texts.
  input->SetLookupTable("Kunden");
  EXPECT_EQ(typeid(*link->CreateMaskElement()), typeid(TQelLinkField));
  EXPECT_EQ(typeid(*input->CreateMaskElement()), typeid(TQelInputField));
  EXPECT_TRUE(link->IsPropertyReadOnly("LookupTable"));
  EXPECT_FALSE(input->IsPropertyReadOnly("LookupTable"));
  EXPECT_EQ(link->GetPropertyEditorKind("LookupTable"), 0);
  EXPECT_EQ(input->GetPropertyEditorKind("LookupTable"), 1);
  for (const char* property : {"LookupColumns", "ValueListMode"}) {
    EXPECT_FALSE(link->IsPropertyVisible(property)) << property;
    EXPECT_TRUE(input->IsPropertyVisible(property)) << property;
  }
  // The height follows from the line count, so the inspector does not offer it.
  EXPECT_FALSE(link->IsPropertyVisible("Height"));
  const std::pair<const char*, const char*> probes[] = {{"Kunde", "PropertiesDBLookupTableEditLink"},
                                                         {"Stadt", "PropertiesDBLookupTableEdit"},
                                                         {"Suche", "PropertiesLookupTableEdit"}};
  for (const auto& [name, golden] : probes) {
    std::string message;
    EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(host.FindControl(name)), golden, message)) << message;
  }
  // The element written from link mode names the linked table.
  std::unique_ptr<TQelMaskElement> written;
  link->WriteProperties(written);
  // A cast to a reference throws if the written element is not a link field. The table was
  // "Falsch" in the element read and is now the column's.
  EXPECT_EQ(dynamic_cast<TQelLinkField&>(*written).LookupTable, "Kunden");
  EXPECT_EQ(dynamic_cast<TQelLinkField&>(*written).LinkFormName, "KundenForm");
}

TEST_P(LookupTableTest, LookupsThroughTheStandIn) {
  TQelLookupTableEdit* link = Edit("Kunde");
  struct Case {
    const char* pick;
    bool byButton, editing;
    int32_t id;
    const char* shown;
  };
  // The rows build on each other. The third posts what the second chose, so id 3 is in the table
  // when the pick while browsing is ignored, and the fourth shows that a failed pick keeps it.
  const Case cases[] = {
      {"Dora", true, true, 4, "Dora"},       // record 1 of the table, id 4
      {"Clara", false, true, 3, "Clara"},    // record 2, id 3
      {"Dora", true, false, 3, "Clara"},     // browsing: nothing happens
      {"Niemand", false, true, 3, "Clara"},  // no such record
  };
  host.show();
  for (const Case& c : cases) {
    // Edit is called only from browse state because the row before may have left the data set
    // editing.
    if (c.editing && orders->State() == dsBrowse) orders->Edit();
    if (!c.editing && orders->State() != dsBrowse) orders->Post();
    host.LookupPickValue = c.pick;
    // The count is taken per row: the callback runs exactly once by either way, even when nothing
    // is stored afterwards.
    const int runs = host.LookupRuns;
    if (c.byButton) link->LookupButton()->click();
    else link->DoLookup();
    EXPECT_EQ(host.LookupRuns, runs + 1);
    EXPECT_EQ(LinkId(), c.id) << c.pick;
    EXPECT_EQ(link->ShownText(), c.shown) << c.pick;
  }
  // A second table object reads what was really stored, independent of the edit buffer that the
  // first one still has open.
  auto reader = OpenTable("Auftraege");
  reader->Open();
  reader->First();
  EXPECT_EQ(reader->GetLinkId(*reader->FieldByName("Kunde")), 3) << "posted as chosen";
  EXPECT_EQ(reader->FieldByName("Kunde")->AsString(), "Clara");

  // An input field gets the chosen record's LookupColumns, an unbound
  // edit the joined columns as its text.
  orders->Edit();
  host.LookupPickValue = "Dora";
  Edit("Stadt")->DoLookup();
  EXPECT_EQ(orders->FieldByName("Stadt")->AsString(), "Dresden");
  EXPECT_EQ(Edit("Stadt")->ShownText(), "Dresden");
  // QToolButton's click does nothing while the button is disabled, so it is enabled first.
  Edit("Suche")->LookupButton()->setEnabled(true);
  Edit("Suche")->LookupButton()->click();
  EXPECT_EQ(Edit("Suche")->ShownText(), "Dora,Dresden");
  orders->Post();
  host.hide();
  // No lookup callback: nothing.
  link->LookupCallback = nullptr;
  // Passes when the call simply returns without a callback to run.
  link->DoLookup();
}

TEST_P(LookupTableTest, TypingALinkText) {
  TQelLookupTableEdit* link = Edit("Kunde");
  host.show();
  link->Editor()->setFocus();
  // The typed text has to replace the shown "(2)", not extend it.
  link->Editor()->selectAll();
  QTest::keyClicks(link->Editor(), "Dora");
  EXPECT_EQ(orders->State(), dsEdit);
  // Typing only puts the data set into edit state. The text is turned into an id here, so this
  // must come before Post.
  link->UpdateRecord();
  orders->Post();
  EXPECT_EQ(LinkId(), 4);
  // A text that names no record is refused and nothing is stored.
  link->Editor()->selectAll();
  QTest::keyClicks(link->Editor(), "Bernd");
  EXPECT_THROW(link->UpdateRecord(), std::exception);
  orders->Cancel();
  EXPECT_EQ(LinkId(), 4);
  host.hide();
}

TEST_P(LookupTableTest, LanguageMember) {
  const int32_t link = Object("Kunde");
  EXPECT_EQ(Eval("Text", link), "S:(2)");
  struct Case {
    const char* control;
    std::u16string text;
    bool passes;
    const char* shown;
    int32_t id;
  };
  // The shown text and id are the state after the row, carried over from the rows before: the
  // refused "Bernd" leaves Dora and 4, and the unbound edit leaves the link at 3 because it
  // touches no record.
  const Case cases[] = {
      {"Kunde", u"Dora", true, "Dora", 4},
      {"Kunde", u"Bernd", false, "Dora", 4},  // deleted: names no record
      {"Kunde", u"Clara", true, "Clara", 3},
      {"Suche", u"frei", true, "frei", 3},    // unbound: only the text
  };
  for (const Case& c : cases) {
    const int16_t status = WriteText(c.control, c.text);
    EXPECT_EQ(status == 0, c.passes) << c.shown << " " << status;
    EXPECT_EQ(Edit(c.control)->ShownText(), c.shown);
    EXPECT_EQ(LinkId(), c.id);
    if (c.passes) {
      EXPECT_EQ(MemberZero(c.control), "");
    } else {
      // A refusal leaves its message in member 0, and reading it clears it, so the second read
      // must be empty.
      EXPECT_NE(MemberZero(c.control).find("Bernd"), std::string::npos);
      EXPECT_EQ(MemberZero(c.control), "") << "read once";
    }
  }
  // Nothing in this test called Edit so far; the write through the member brought the data set
  // into edit state.
  EXPECT_TRUE(Edit("Kunde")->Link().IsModified());
  EXPECT_EQ(orders->State(), dsEdit);
  orders->Post();
  // Through the session: the refused write reports its message.
  orders->Edit();
  try {
    scripting.ExecuteStatement(link, "Text := \"Anna\"", nullptr);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("Anna"), std::string::npos) << error.what();
  }
  orders->Cancel();
  scripting.ExecuteStatement(Object("Suche"), "Text := \"Dora\"", nullptr);
  EXPECT_EQ(Eval("Text", Object("Suche")), "S:Dora");
  // The link write was cancelled and the unbound edit has no field, so the data set is still
  // browsing.
  EXPECT_EQ(orders->State(), dsBrowse);
}

TEST_P(LookupTableTest, InspectorLists) {
  TQelLookupTableEdit* link = Edit("Kunde");
  TQelLookupTableEdit* input = Edit("Stadt");
  EXPECT_EQ(link->GetPropertyValues("DataField"), (Texts{"AId", "Nr", "Kunde", "Stadt"})) << "no relation columns";
  EXPECT_TRUE(Edit("Suche")->GetPropertyValues("DataField").empty());
  // The forms of a table: a display text that two forms share names the later one.
  Texts asked;
  link->FormNamesCallback = [&](QObject*, const std::string& table, Texts& lines) {
    asked.push_back(table);
    lines = {"KundenForm=Kunden", "KundenListe=Liste", "KundenNeu=Kunden"};
  };
  // The list keeps both equal display texts. Choosing "Kunden" therefore cannot tell KundenForm
  // from KundenNeu, and the later line wins.
  EXPECT_EQ(link->GetPropertyValues("LookupFormName"), (Texts{"Kunden", "Liste", "Kunden"}));
  EXPECT_TRUE(link->SetPropertyValue("LookupFormName", "Kunden"));
  EXPECT_EQ(link->LookupFormName, "KundenNeu");
  std::string value;
  link->GetPropertyValue("LookupFormName", value);
  EXPECT_EQ(value, "Kunden");
  EXPECT_FALSE(link->SetPropertyValue("LookupFormName", "kunden")) << "letter case counts";
  EXPECT_EQ(link->LookupFormName, "KundenNeu");
  // A form name that the callback does not list has no display text and reads as empty.
  link->LookupFormName = "Fehlt";
  link->GetPropertyValue("LookupFormName", value);
  EXPECT_EQ(value, "");
  EXPECT_EQ(asked.front(), "Kunden");
  // Index names and columns of the open data sets of that table.
  auto second = OpenTable("KUNDEN.dat");
  second->Open();
  // Never opened, so it adds nothing: the lists below hold two sets of names, from the customers
  // table and from the second one, whose name matches despite its case and extension. Repeated
  // names are kept.
  auto closed = OpenTable("Kunden");
  EXPECT_EQ(input->GetPropertyValues("LookupIndexName"), (Texts{"sys_Inr", "sys_Id", "NachName", "sys_Inr", "sys_Id", "NachName"}));
  EXPECT_EQ(input->GetPropertyValues("LookupColumns"), (Texts{"Id", "Name", "Ort", "Id", "Name", "Ort"}));
  input->SetLookupTable("Lieferanten");
  EXPECT_TRUE(input->GetPropertyValues("LookupColumns").empty());
  EXPECT_EQ(link->GetPropertyValues("LookupIndexName"), (Texts{"sys_Inr", "sys_Id", "NachName", "sys_Inr", "sys_Id", "NachName"}));
  Texts tables;
  link->TableNamesCallback = [](QObject*, Texts& list) { list = {"Kunden", "Auftraege"}; };
  EXPECT_EQ(link->GetPropertyValues("LookupTable"), (Texts{"Kunden", "Auftraege"}));
  // The control's strings are in the ANSI code page, so the UTF-8 literals with umlauts are
  // converted before comparing.
  EXPECT_EQ(input->GetPropertyValues("ValueListMode"), (Texts{hvUtf8ToAnsi("Zusätzlich"), hvUtf8ToAnsi("Ausschließlich")}));
  // A text outside the list is accepted too and gives vlmExclusive.
  EXPECT_TRUE(input->SetPropertyValue("ValueListMode", "irgendwas"));
  EXPECT_EQ(input->ValueListMode(), TQelComboBox::vlmExclusive);
  // Comment and filter through the text editor.
  bool answer = true;
  input->SetTextEditor([&](QObject*, std::string& text) {
    text += "!";
    return answer;
  });
  for (const char* property : {"Comment", "LookupFilter"}) {
    // Starts as true so that the check below shows the edit clearing it, which tells the caller
    // that the property has been dealt with.
    bool doDefault = true, hasDialog = false;
    EXPECT_TRUE(input->HasPropertyDialog(property, hasDialog));
    EXPECT_EQ(input->GetPropertyEditorKind(property), 3);
    EXPECT_TRUE(input->EditPropertyInDialog(property, doDefault));
    EXPECT_FALSE(doDefault);
  }
  // Both texts were empty before, so a single "!" in each shows one run of the editor per
  // property.
  EXPECT_EQ(input->Comment, "!");
  EXPECT_EQ(input->LookupFilter, "!");
}

// The names become part of the test names, where GoogleTest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(BothKinds, LookupTableTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Directory") : std::string("SingleFile");
                         });

}  // namespace
