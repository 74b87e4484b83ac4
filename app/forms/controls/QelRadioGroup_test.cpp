// The radio group: the factory's classes, the contracts' conformance, the
// widget tree and the picture of one and three columns, element round
// trips, binding through the table component on both kinds of database,
// the language members on a real session, and the inspector.
#include "app/forms/controls/QelRadioGroup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>

#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyScripting.h"

// The radio group classes stand in the factory for the length of a test
// only: other units of this executable expect placeholders for them.
class ScopedRadioGroupClasses {
 public:
  // Registration and removal are paired in constructor and destructor, so a test that fails
  // halfway still leaves the factory as the other tests expect it.
  ScopedRadioGroupClasses() { QelRegisterRadioGroupClasses(); }
  ~ScopedRadioGroupClasses() {
    QelUnregisterControlClass("TQelRadioGroup");
    QelUnregisterControlClass("TQelDBRadioGroup");
  }
};

template <class T>
struct RadioGroupConformanceTraits {
  // Made without a data source, so the bound class is checked in its unconnected state as well.
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) { return new T({owner, parent, nullptr, false}); }
  static constexpr bool kWindowed = true;
};
// The typed suite finds its traits by exact type, so each class needs its own specialization. Both
// take their content from the shared template.
template <>
struct QelConformanceTraits<TQelRadioGroup> : RadioGroupConformanceTraits<TQelRadioGroup> {};
template <>
struct QelConformanceTraits<TQelDBRadioGroup> : RadioGroupConformanceTraits<TQelDBRadioGroup> {};
using RadioGroupControls = ::testing::Types<TQelRadioGroup, TQelDBRadioGroup>;
// The tests themselves come from the conformance header; this line runs them once for each of the
// two classes.
INSTANTIATE_TYPED_TEST_SUITE_P(RadioGroups, QelControlConformance, RadioGroupControls);

namespace {

using VlnDataSet::TVlnTable;
using Texts = std::vector<std::string>;
using Items = std::vector<TQelRadioGroup::TItem>;

// Writes the element to a memory stream, so one comparison covers every stored property at once.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Builds an element in the form the group itself writes, with subtype 4 and action kind 1. Only
// then can a read and a write give the same bytes; tests of changed values alter the result
// afterwards.
std::unique_ptr<TQelSelectionField> Selection(const char* name, const char* field, Texts values,
                                              const std::string& captions, int columns, int top, int bottom) {
  auto element = std::make_unique<TQelSelectionField>();
  element->Subtype = 4;
  element->Name = name;
  element->DataField = field;
  element->Values = std::move(values);
  element->ValueList = captions;
  element->LineCount = static_cast<uint8_t>(columns);
  element->Left = 20;
  element->Right = 620;
  element->Top = static_cast<int16_t>(top);
  element->Bottom = static_cast<int16_t>(bottom);
  element->Color = 0x00F0F0F0;
  // The kind has to be 1 even for empty actions, because WriteProperties writes that kind whether
  // or not there is a text.
  for (TQelMaskAction* action : {&element->OnChangeAction, &element->OnDblClickAction, &element->OnEnterAction,
                                 &element->OnExitAction})
    *action = {1, ""};
  return element;
}

Texts Captions(const TQelRadioGroup& group) {
  Texts captions;
  for (const auto& item : group.Items()) captions.push_back(item.Caption);
  return captions;
}

// ---- element round trips, no database

class RadioGroupElementTest : public ::testing::Test {
 protected:
  // Declared before the host, so the classes stay registered until the host and its controls are
  // gone.
  ScopedRadioGroupClasses classes;
  TQelTestFormHost host;
};

TEST_F(RadioGroupElementTest, CaptionsFromTheValueListText) {
  struct Case {
    Texts values;
    std::string text;
    Texts captions;
  };
  // The count decides. Three values with two captions fall back to the values r, g and b, while a
  // trailing break adds no caption, so Rot, Gelb and a break still match two values. Commas,
  // quotes and spaces belong to the caption, an empty line in the middle is an empty caption, and
  // a lone break is one empty caption.
  const Case cases[] = {
      {{"r", "g", "b"}, "Rot\r\nGelb", {"r", "g", "b"}},
      {{"r", "g"}, "Rot\r\nGelb\r\n", {"Rot", "Gelb"}},
      {{"a", "b", "c"}, "eins, zwei\r\n\"drei\"\r\n  vier ", {"eins, zwei", "\"drei\"", "  vier "}},
      {{"a", "b"}, "\"\r\n,", {"\"", ","}},
      {{"a", "b", "c"}, "x\r\n\r\nz", {"x", "", "z"}},
      {{"a"}, "\r\n", {""}},
      {{}, "", {}},
      {{"a", "b"}, "", {"a", "b"}},
  };
  for (const Case& c : cases) {
    // A new group for each case, so that no entries of the case before can pass for a result.
    TQelRadioGroup group({&host, &host, nullptr, false});
    group.ReadProperties(*Selection("R", "", c.values, c.text, 1, 20, 200));
    EXPECT_EQ(Captions(group), c.captions) << c.text;
    for (size_t i = 0; i < group.Items().size(); ++i) EXPECT_EQ(group.Items()[i].Value, c.values[i]) << c.text;
  }
}

// A click of the user's tells the host of the change; an index set by a
// program does not.
TEST_F(RadioGroupElementTest, AClickOfTheUsersIsAChangeAndAnIndexSetIsNone) {
  TQelRadioGroup group({&host, &host, nullptr, false});
  group.ReadProperties(*Selection("R", "", {"r", "g"}, "Rot\r\nGelb", 1, 20, 200));
  int changes = 0;
  group.SetOnChange([&](QObject* sender) {
    EXPECT_EQ(sender, &group);
    ++changes;
  });
  // Checks the button without a click, so the counter must stay at 0.
  group.SetItemIndex(0);
  EXPECT_EQ(changes, 0);
  group.show();
  const QList<QRadioButton*> buttons = group.findChildren<QRadioButton*>();
  // Stops here if the buttons are not there, as the click below indexes the list.
  ASSERT_EQ(buttons.size(), 2);
  // The button's own click, as a mouse click or the space key gives it.
  buttons[1]->click();
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(RadioGroupElementTest, WrittenBackAsTheElementWas) {
  struct Case {
    const char* what;
    Texts values;
    std::string text;
    int columns;
    const char *constraint, *message;
  };
  // The cases keep to what survives unchanged: captions without a trailing break, and a message
  // only where there is a condition.
  const Case cases[] = {
      {"plain", {"r", "g", "b"}, "Rot\r\nGelb\r\nBlau", 1, "", ""},
      {"three columns", {"r", "g", "b"}, "Rot\r\nGelb\r\nBlau", 3, "", ""},
      {"quotes and commas", {"a", "b"}, "\"x\", y\r\n z ", 2, "", ""},
      {"constraint", {"a"}, "A", 1, "Farbe <> \"a\"", "Nicht a"},
  };
  for (const Case& c : cases) {
    auto element = Selection("R", "", c.values, c.text, c.columns, 20, 200);
    element->Subtype = 4;
    // These properties have no visible effect here. They are set to values other than the defaults
    // so that a lost one shows up in the bytes.
    element->ReadOnly = 1;
    element->EnableNewOnly = -1;  // true, as the form file stores a 16-bit flag
    element->EnableCondition = "Nr > 1";
    element->Preset = "\"r\"";
    element->FontNo = 2;
    element->OnExitAction = {1, "Verlassen"};
    if (*c.constraint != 0) {
      element->ValidationKind = vkCondition;
      element->Constraint = c.constraint;
      element->ErrorMessage = c.message;
    }
    TQelRadioGroup group({&host, &host, nullptr, false});
    group.ReadProperties(*element);
    EXPECT_EQ(group.Columns(), c.columns);
    // Starts as null, so the control has to create the element itself.
    std::unique_ptr<TQelMaskElement> written;
    group.WriteProperties(written);
    EXPECT_EQ(Bytes(*written), Bytes(*element)) << c.what;
  }
  // What the control changes: the subtype, the check without a condition,
  // the columns, a trailing line break and the action kinds.
  auto element = Selection("R", "", {"a", "b"}, "A\r\nB\r\n", 2, 20, 200);
  // Each of these values is one the control does not hand back: the subtype becomes 4, the message
  // goes for want of a condition, and the action kind 2 becomes 1.
  element->Subtype = 0;
  element->ErrorMessage = "ohne Bedingung";
  element->OnEnterAction = {2, "Betreten"};
  TQelRadioGroup group({&host, &host, nullptr, false});
  group.ReadProperties(*element);
  group.SetColumns(3);
  // Of another type code than the one read, to show that a given element is filled and not
  // exchanged.
  std::unique_ptr<TQelMaskElement> back = std::make_unique<TQelSelectionField>(qtRadio);
  back->Subtype = 0;
  group.WriteProperties(back);
  auto& written = dynamic_cast<TQelSelectionField&>(*back);
  EXPECT_EQ(written.TypeCode, qtRadio) << "the element given is written";
  EXPECT_EQ(written.Subtype, 4);
  EXPECT_EQ(written.ValidationKind, vkNone);
  EXPECT_EQ(written.ErrorMessage, "");
  EXPECT_EQ(written.LineCount, 3);
  // The break after B is lost, since the text is rebuilt from the entries.
  EXPECT_EQ(written.ValueList, "A\r\nB");
  EXPECT_EQ(written.Values, (Texts{"a", "b"}));
  EXPECT_EQ(written.OnEnterAction.Kind, 1);
  EXPECT_EQ(written.OnEnterAction.Text, "Betreten");
  // OnClickAction is not stored.
  group.SetOnClickAction("Klick");
  TQelRadioGroup again({&host, &host, nullptr, false});
  group.WriteProperties(back);
  again.ReadProperties(*back);
  // Filled beforehand, so that the empty text below must come from the control.
  std::string text = "x";
  again.GetOnClickAction(text);
  EXPECT_EQ(text, "");
}

TEST_F(RadioGroupElementTest, FactoryMakesTheRadioGroupForEverySubtypeButFive) {
  // Covers both type codes with three subtypes, each with and without a field name, which makes
  // twelve elements.
  for (int16_t type : {qtSelection, qtRadio}) {
    for (int16_t subtype : {0, 4, 5}) {
      for (const char* field : {"", "Farbe"}) {
        auto element = Selection("R", field, {"a"}, "A", 1, 20, 200);
        element->TypeCode = type;
        element->Subtype = subtype;
        QWidget* control = CreateControlForElement(*element, &host, &host, nullptr);
        const bool bound = *field != 0;
        if (subtype == 5) {
          EXPECT_EQ(dynamic_cast<TQelRadioGroup*>(control), nullptr);
        } else {
          // Compares exact types: the bound class is also a TQelRadioGroup, so a dynamic_cast
          // would not tell the two apart.
          EXPECT_EQ(typeid(*control), bound ? typeid(TQelDBRadioGroup) : typeid(TQelRadioGroup)) << type << subtype;
        }
        // Deleted at once, as the host would otherwise keep the controls of all rounds.
        delete control;
      }
    }
  }
}

// ---- over a real table, a directory and a single-file database

class RadioGroupTableTest : public ApiTest, public ::testing::WithParamInterface<int> {
 protected:
  // Builds up in the order of dependence: database file, connection, table with records, script
  // session, and last the form. The controls are built at the very end because they need the
  // session and the data set already on the host.
  void SetUp() override {
    ApiTest::SetUp();
    const std::string path = DatabasePath(GetParam());
    // A session used only to create the database; it is released before the component opens the
    // same path.
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, static_cast<int16_t>(GetParam()), path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database = std::make_unique<TVlnDatabase>();
    database->SetDatabaseName("Db");
    database->SetLocation(path);
    database->SetConnected(true);
    table = OpenTable();
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    // The specification lists the values as comma text, from which a bound group takes its
    // entries.
    table->FieldDefsVln().Add("Farbe", dtEnum, false, 0).Specification = "rot,gruen,blau";
    table->FieldDefsVln().Add("Aktiv", dtBoolean, false, 0);
    table->FieldDefsVln().Add("Name", dtString, false, 20);
    table->FieldDefsVln().Add("Form", dtEnum, false, 0).Specification = "rund,eckig";
    table->CreateTable();
    table->Open();
    // One record for each state a group can show: a middle entry, the last entry, and a null
    // colour that checks no button.
    const std::pair<int, const char*> rows[] = {{1, "gruen"}, {2, "blau"}, {3, nullptr}};
    for (const auto& [nr, colour] : rows) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(nr);
      // Skipped for the third record, which leaves the column null and not empty.
      if (colour != nullptr) table->FieldByName("Farbe")->SetAsString(colour);
      table->Post();
    }
    // Back to the record with gruen, where the tests start.
    table->First();
    scripting.DatabaseName = "Db";
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    host.ScriptingSession = &scripting;
    host.Source.SetDataSet(table.get());
    host.resize(260, 180);
    auto page = QelCreateMaskPage(0);
    // The captions differ from the stored values, Grün against gruen, so a mix-up of the two would
    // show.
    page->AddElement(Selection("Farbe", "Farbe", {"rot", "gruen", "blau"}, hvUtf8ToAnsi("Rot\r\nGrün\r\nBlau"), 3,
                               20, 160));
    // Without a field name the factory makes the unbound class, which gives the tests a
    // counterpart on the same form.
    auto choice = Selection("Wahl", "", {"a", "b", "c"}, "Eins\r\nZwei\r\nDrei", 1, 180, 420);
    choice->Color = kQelParentColor;
    page->AddElement(std::move(choice));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // Takes things down in reverse: the controls go before their data set, and the session closes
  // before table and database are released.
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    table.reset();
    database.reset();
    ApiTest::TearDown();
  }
  // Each call gives another component on the same table, which serves as a second user or as an
  // independent reader.
  std::unique_ptr<TVlnTable> OpenTable() {
    auto t = std::make_unique<TVlnTable>();
    t->SetDatabaseName("Db");
    t->SetTableName("Kunden");
    return t;
  }
  TQelRadioGroup* Group(const char* name) { return dynamic_cast<TQelRadioGroup*>(host.FindControl(name)); }
  int32_t Object(const char* name) { return QelMaskControlOf(host.FindControl(name))->GetScriptObject(); }
  // The prefix tells a text from a number, so a member that answers 1 as text would not pass for
  // the integer.
  std::string Eval(const std::string& expression, int32_t self) {
    TVlnVariant value;
    scripting.Evaluate(self, expression, value, nullptr);
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    return "I:" + std::to_string(value.Num);
  }
  // A member write through the session: "" when it passed, else the error.
  std::string Execute(int32_t self, const std::string& statement) {
    // The session reports a failed member as an exception; it is turned into text so that passing
    // and failing writes can share one check.
    try {
      scripting.ExecuteStatement(self, statement, nullptr);
      return "";
    } catch (const std::exception& error) {
      return error.what();
    }
  }
  // ItemIndex written as the session writes it; the member's status.
  int16_t WriteIndex(const char* name, int64_t index) {
    // The frame is laid out as for a real call: slot 0 for the result, then the control's object,
    // then the value, which the member reads as argument 1.
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(Object(name));
    frame.PushInt64(index);
    int16_t status = 0;
    // One past the read code is a write. Calling the member directly gives its raw status, which
    // the session would turn into an error.
    QelMaskControlOf(host.FindControl(name))->ScriptDispatch(kQelPropertyRead + 1, 15, status, &frame, 1);
    return status;
  }
  std::string MemberZero(const char* name) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(Object(name));
    // Starts at -1 so that the 0 expected below proves that the member has answered.
    int16_t status = -1;
    QelMaskControlOf(host.FindControl(name))->ScriptDispatch(kQelPropertyRead, 0, status, &frame, 1);
    EXPECT_EQ(status, 0);
    // The text comes back in slot 0. Reading it also clears it, so a second call gives an empty
    // text.
    return hvWideToUtf8(frame.Entry(0)->Text);
  }

  // Members are destroyed from the bottom up, so the host goes first and the database last, should
  // TearDown not have cleared them.
  std::unique_ptr<TVlnDatabase> database;
  ScopedRadioGroupClasses classes;
  std::unique_ptr<TVlnTable> table;
  TVlnEasyScripting scripting;
  TQelTestFormHost host;
};

TEST_P(RadioGroupTableTest, FactoryClassesTreeAndPicture) {
  ASSERT_NE(dynamic_cast<TQelDBRadioGroup*>(host.FindControl("Farbe")), nullptr);
  // An exact comparison, because a bound group would pass a cast to the unbound class.
  EXPECT_EQ(typeid(*host.FindControl("Wahl")), typeid(TQelRadioGroup));
  // Captions are not part of the element, so the test gives them itself.
  Group("Farbe")->SetCaptionQ("Farbe");
  Group("Wahl")->SetCaptionQ("Wahl");
  Group("Wahl")->SetItemIndex(1);
  host.show();
  QApplication::processEvents();
  // Three columns: the group's inner width of 234 gives cells of 78, less 8 for the margins a
  // width of 70, at 7, 85 and 163. One column: the rows are 24 high, so buttons of height 20 are
  // centred 2 pixels down and stand 24 apart.
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 260x180 visible enabled\n"
            "  TQelDBRadioGroup Farbe \"Farbe\" 8,8 240x56 visible enabled\n"
            "    QRadioButton - \"Rot\" 7,26 70x20 visible enabled\n"
            "    QRadioButton - \"Grün\" 85,26 70x20 visible enabled\n"
            "    QRadioButton - \"Blau\" 163,26 70x20 visible enabled\n"
            "  TQelRadioGroup Wahl \"Wahl\" 8,72 240x96 visible enabled\n"
            "    QRadioButton - \"Eins\" 7,22 226x20 visible enabled\n"
            "    QRadioButton - \"Zwei\" 7,46 226x20 visible enabled\n"
            "    QRadioButton - \"Drei\" 7,70 226x20 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "RadioGroups"));
  host.hide();
}

TEST_P(RadioGroupTableTest, ReadThenWriteGivesTheElementBack) {
  // Collects the elements from the live controls, which here have been built but not touched, so
  // nothing may differ from the mask.
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  for (int i = 0; i < host.Mask.GetPage(0).GetElementCount(); ++i) {
    const TQelMaskElement& original = host.Mask.GetPage(0).GetElement(i);
    std::unique_ptr<TQelMaskElement> expected = original.Clone();
    // Compared as bytes, so captions, values, columns, colour and position are all covered for the
    // bound and the unbound group.
    EXPECT_EQ(Bytes(captured->GetPage(0).GetElement(i)), Bytes(*expected)) << original.Name;
  }
}

TEST_P(RadioGroupTableTest, ItemsFollowTheBoundField) {
  TQelDBRadioGroup group({&host, &host, &host.Source, false});
  struct Step {
    const char* field;
    Items before;
    Texts captions;
  };
  // The steps build on each other, as each compares the new name with the one the step before has
  // linked. Name exists but is no enumeration, and Fehlt does not exist; both end with no entries
  // and without an exception.
  const Step steps[] = {
      {"Farbe", {}, {"rot", "gruen", "blau"}},
      // The same column in other letter case keeps what the items are.
      {"FARBE", {{"Rot", "rot"}}, {"Rot"}},
      {"Form", {{"Rot", "rot"}}, {"rund", "eckig"}},
      {"Name", {{"x", "x"}}, {}},
      {"Fehlt", {{"x", "x"}}, {}},
  };
  for (const Step& step : steps) {
    // Stands for captions set by hand, which must survive or vanish with the field name set next.
    if (!step.before.empty()) group.SetItems(step.before);
    group.SetDataField(step.field);
    EXPECT_EQ(Captions(group), step.captions) << step.field;
  }
  group.SetDataField("Farbe");
  std::string qualified;
  group.GetQualifiedFieldName(qualified);
  // The table name comes from the linked data set, so this also shows that the link is live again
  // after the missing column.
  EXPECT_EQ(qualified, "Kunden.Farbe");
  // Clearing DataField unbinds and removes the items.
  group.SetDataField("");
  EXPECT_TRUE(group.Items().empty());
  // Not only the name but the source is released, so a later field needs a source first.
  EXPECT_EQ(group.Link().DataSource(), nullptr);
  group.GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "");
  // The element class follows the column.
  const std::pair<const char*, const std::type_info*> elements[] = {
      {"Aktiv", &typeid(TQelYesNoField)}, {"Farbe", &typeid(TQelSelectionField)}, {"Name", &typeid(TQelSelectionField)}};
  for (const auto& [field, type] : elements) {
    // Needed because clearing the field above has cut the link to the source.
    group.SetDataSource(&host.Source);
    group.SetDataField(field);
    std::unique_ptr<TQelMaskElement> element = group.CreateMaskElement();
    EXPECT_EQ(typeid(*element), *type) << field;
    std::unique_ptr<TQelMaskElement> written;
    // Starting from null, the write has to choose the same class as CreateMaskElement.
    group.WriteProperties(written);
    EXPECT_EQ(typeid(*written), *type) << field;
  }
  // Given a data source all the same, to show that the bound flag counts and not the presence of a
  // source.
  TQelRadioGroup unbound({&host, &host, &host.Source, false});
  unbound.SetDataField("Aktiv");
  EXPECT_EQ(typeid(*unbound.CreateMaskElement()), typeid(TQelSelectionField));
  unbound.SetDataField("Farbe");
  EXPECT_TRUE(unbound.Items().empty());
}

TEST_P(RadioGroupTableTest, ChosenButtonGoesIntoTheRecord) {
  TQelRadioGroup* colour = Group("Farbe");
  // The entry indexes of the three records in order: gruen is 1, blau is 2, and null is -1.
  const int shown[] = {1, 2, -1};
  for (int index : shown) {
    EXPECT_EQ(colour->ItemIndex(), index);
    table->Next();
  }
  table->First();
  host.show();
  // A click alone puts the record into editing and marks the link. The field gets the value only
  // with UpdateRecord.
  colour->Button(0)->click();
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_TRUE(colour->Link().IsModified());
  EXPECT_EQ(colour->ItemIndex(), 0);
  colour->UpdateRecord();
  table->Post();
  // A Boolean column through a radio group of "False" and "True".
  auto* active = new TQelDBRadioGroup({&host, &host, &host.Source, false});
  active->SetDataField("Aktiv");
  EXPECT_TRUE(active->Items().empty()) << "a new column that is no enumeration clears them";
  // The values have to be the words False and True, as these are what a Boolean field is compared
  // with; the captions are free.
  active->SetItems({{"Nein", "False"}, {"Ja", "True"}});
  host.ConnectControl(active);
  // No record has been given a value for Aktiv, so the column is null and neither button is
  // checked.
  EXPECT_EQ(active->ItemIndex(), -1);
  active->Button(1)->click();
  active->UpdateRecord();
  table->Post();
  host.hide();
  // Reads through a second component, so the values must have reached the database and not just
  // the first table's record buffer.
  auto second = OpenTable();
  second->Open();
  second->First();
  EXPECT_EQ(second->FieldByName("Farbe")->AsString(), "rot");
  EXPECT_EQ(second->FieldByName("Aktiv")->AsInteger(), 1);
  table->Edit();
  // A write to the field by the program, without a click: the group follows through the link's
  // data notice.
  table->FieldByName("Aktiv")->SetAsInteger(0);
  EXPECT_EQ(active->ItemIndex(), 0);
  // Returns the table to browsing, which the checks below take as their starting state.
  table->Cancel();

  // Read-only, and an unbound group given the data source, write nothing.
  colour->SetEditReadOnly(true);
  colour->Button(2)->click();
  // Qt had already checked button 2; the group has put the mark back from the record, whose colour
  // is now rot.
  EXPECT_EQ(colour->ItemIndex(), 0);
  EXPECT_EQ(table->State(), dsBrowse);
  TQelRadioGroup* unbound = Group("Wahl");
  // Both settings a bound group would need are made here, and still the unbound one must not touch
  // the record.
  unbound->SetDataField("Farbe");
  unbound->SetDataSource(&host.Source);
  unbound->Button(2)->click();
  EXPECT_EQ(unbound->ItemIndex(), 2);
  // Would write into the record if the group were linked; the state stays at browsing.
  unbound->UpdateRecord();
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_P(RadioGroupTableTest, ARecordEditedElsewhereShowsTheErrorAndKeepsTheChoice) {
  auto other = OpenTable();
  other->Open();
  other->First();
  // Keeps the first record in editing from a second component, so the form's own table cannot edit
  // it.
  other->Edit();
  // Records the message box and answers it with OK, so the test does not wait for a user.
  ScopedMessageAnswers answers({idOK});
  host.show();
  Group("Farbe")->Button(0)->click();
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_NE(answers.Asked()[0].text.indexOf("bereits editiert"), -1) << answers.Asked()[0].text.toStdString();
  // The click on 0 is undone to gruen, index 1, taken from the record.
  EXPECT_EQ(Group("Farbe")->ItemIndex(), 1);
  EXPECT_EQ(table->State(), dsBrowse);
  host.hide();
  // Ends the editing that the second component has held on the record.
  other->Cancel();
}

TEST_P(RadioGroupTableTest, LanguageMembers) {
  const int32_t colour = Object("Farbe");
  const int32_t choice = Object("Wahl");
  ASSERT_GT(colour, 0);
  // Text is the caption, not the chosen entry.
  Group("Farbe")->SetCaptionQ(QString::fromUtf8("Farbwahl"));
  EXPECT_EQ(Eval("Text", colour), "S:Farbwahl");
  EXPECT_EQ(Execute(colour, "Text := \"Farbe des Kunden\""), "");
  EXPECT_EQ(Group("Farbe")->title(), "Farbe des Kunden");
  EXPECT_EQ(Group("Farbe")->ItemIndex(), 1);
  // Writing the caption is no change of data, so the record must not have gone into editing.
  EXPECT_EQ(table->State(), dsBrowse);

  struct Case {
    const char* name;
    int64_t index;
    const char* error;
    int after;
  };
  // The rows run in order on the same two controls: after a refused write the expected index is
  // the one left by the row before. With three entries 3 and -2 lie just outside the range, and -1
  // clears the choice.
  const Case cases[] = {
      {"Wahl", -1, "", -1},
      {"Wahl", 2, "", 2},
      {"Wahl", 3, "Der Wert ist außerhalb des erlaubten Bereichs", 2},
      {"Wahl", -2, "Der Wert ist außerhalb des erlaubten Bereichs", 2},
      {"Wahl", 0, "", 0},
      {"Wahl", -1, "", -1},
      {"Farbe", 2, "", 2},
      {"Farbe", 7, "Der Wert ist außerhalb des erlaubten Bereichs", 2},
  };
  for (const Case& c : cases) {
    const std::string error = Execute(Object(c.name), "ItemIndex := " + std::to_string(c.index));
    if (*c.error == 0) {
      EXPECT_EQ(error, "") << c.name << " " << c.index;
      // A write that succeeds leaves no message behind.
      EXPECT_EQ(MemberZero(c.name), "");
    } else {
      // The session tells the member's message; the member itself answers
      // -43 and keeps the message for member 0, read once.
      EXPECT_NE(error.find("erlaubten Bereichs"), std::string::npos) << error;
      EXPECT_EQ(WriteIndex(c.name, c.index), -43);
      EXPECT_EQ(MemberZero(c.name), c.error);
      EXPECT_EQ(MemberZero(c.name), "") << "read once";
    }
    EXPECT_EQ(Group(c.name)->ItemIndex(), c.after) << c.name << " " << c.index;
    EXPECT_EQ(Eval("ItemIndex", Object(c.name)), "I:" + std::to_string(c.after));
  }
  // The bound group's write is the user's choice: into the record on post.
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_TRUE(Group("Farbe")->Link().IsModified());
  Group("Farbe")->UpdateRecord();
  table->Post();
  // Index 2 has been translated into the stored value, not into the caption Blau.
  EXPECT_EQ(table->FieldByName("Farbe")->AsString(), "blau");
  // Asking again gives the same object, so numbers held by a script stay valid.
  EXPECT_EQ(choice, Object("Wahl"));

  // A record edited elsewhere: the write fails, nothing changes, and
  // member 0 tells why once.
  auto other = OpenTable();
  other->Open();
  other->First();
  other->Edit();
  // The index is in range, so the failure comes from the attempt to edit the record, which is made
  // before the button changes.
  const std::string error = Execute(colour, "ItemIndex := 0");
  EXPECT_NE(error.find("bereits editiert"), std::string::npos) << error;
  // Only a status other than 0 is expected here, since the value depends on the error raised.
  EXPECT_NE(WriteIndex("Farbe", 0), 0);
  EXPECT_NE(MemberZero("Farbe").find("bereits editiert"), std::string::npos);
  // Still at blau after both failed writes: neither has moved the mark.
  EXPECT_EQ(Group("Farbe")->ItemIndex(), 2);
  EXPECT_EQ(table->State(), dsBrowse);
  other->Cancel();
}

TEST_P(RadioGroupTableTest, Inspector) {
  const std::pair<const char*, const char*> controls[] = {{"Farbe", "PropertiesDBRadioGroup"},
                                                           {"Wahl", "PropertiesRadioGroup"}};
  for (const auto& [name, golden] : controls) {
    // Filled by the comparison and shown on failure, so a difference from the stored text can be
    // read in the test output.
    std::string message;
    EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(host.FindControl(name)), golden, message)) << message;
  }
  TQelRadioGroup* group = Group("Farbe");
  // Of the table's five columns only the two enumerations are offered.
  EXPECT_EQ(group->GetPropertyValues("DataField"), (Texts{"Farbe", "Form"}));
  EXPECT_TRUE(Group("Wahl")->GetPropertyValues("DataField").empty());
  // The write is accepted but has no effect, so the three entries must still be there.
  EXPECT_TRUE(QelInspectorWrite(group, "ValueList", "x"));
  EXPECT_EQ(group->Items().size(), 3u) << "the item dialog edits them, not the text";
  for (const char* hidden : {"OnClickAction", "AutoEntry", "LineCount", "Pattern"})
    EXPECT_FALSE(group->IsPropertyVisible(hidden)) << hidden;
  Texts calls;
  bool answer = false;
  // Changes the text in both cases and lets the flag decide, so a cancelled edit that stored its
  // text would be noticed.
  group->SetTextEditor([&](QObject*, std::string& edited) {
    calls.push_back(edited);
    edited = "Neu";
    return answer;
  });
  group->SetCaptionQ("Alt");
  group->SetErrorMessage("Falsch");
  for (const char* property : {"Caption", "ErrorMessage"}) {
    // Starts at true, so the false checked below must have been set by the call, even when the
    // user cancels.
    bool doDefault = true, hasDialog = false;
    EXPECT_TRUE(group->HasPropertyDialog(property, hasDialog));
    EXPECT_TRUE(hasDialog);
    EXPECT_EQ(group->GetPropertyEditorKind(property), 3);
    answer = false;
    EXPECT_FALSE(group->EditPropertyInDialog(property, doDefault));
    EXPECT_FALSE(doDefault);
    answer = true;
    EXPECT_TRUE(group->EditPropertyInDialog(property, doDefault));
  }
  // Each property was opened twice with its old text, so the cancelled first round has stored
  // nothing.
  EXPECT_EQ(calls, (Texts{"Alt", "Alt", "Falsch", "Falsch"}));
  EXPECT_EQ(group->title(), "Neu");
}

// The parameter is passed on as the database kind, so every test of the fixture runs on a
// directory and on a single-file database.
INSTANTIATE_TEST_SUITE_P(BothKinds, RadioGroupTableTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Readable names in place of the numbers in the test report.
                           return info.param == 0 ? std::string("Directory") : std::string("SingleFile");
                         });

}  // namespace
