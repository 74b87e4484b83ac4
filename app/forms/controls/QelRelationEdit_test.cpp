// The relation edit: the factory's class, the contracts' conformance, the
// widget tree and the picture with and without scroll bar, element round
// trips, the "/" list shown one entry per line and stored back, binding
// through the table component on both kinds of database, the choice of
// records through the test host's stand-in, the language member on a real
// session, and the inspector.
#include "app/forms/controls/QelRelationEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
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
#include "components/testsupport/EngineDataSet.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyScripting.h"

// The class stands in the factory for the length of a test only: other
// units of this executable expect a placeholder for it.
class ScopedRelationEditClass {
 public:
  // Registration is tied to the object's lifetime, so the class also leaves the factory when a
  // failed assertion ends the test early.
  ScopedRelationEditClass() { QelRegisterRelationEditClass(); }
  ~ScopedRelationEditClass() { QelUnregisterControlClass("TQelDBRelationEdit"); }
};

// The specialisation has to be declared before the suite is instantiated below, and outside the
// unnamed namespace, because it belongs to the namespace of the primary template.
template <>
struct QelConformanceTraits<TQelDBRelationEdit> {
  // Returns a plain pointer; given a parent, the Qt parent owns the control.
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    return new TQelDBRelationEdit({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};
INSTANTIATE_TYPED_TEST_SUITE_P(RelationEdits, QelControlConformance, ::testing::Types<TQelDBRelationEdit>);

namespace {

using VlnDataSet::TVlnTable;
using Texts = std::vector<std::string>;

// Serialising the element lets two of them be compared as a whole, including fields the test does
// not name. The length is passed explicitly because the bytes may contain zeros.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Builds an element 400 by 100 in mask units. On the test host 20 units become 8 pixels and 400
// become 160. The 100 units of height have no effect on the control, since LineCount decides that.
// The line count must fit into a byte, and top + 100 into 16 bits.
std::unique_ptr<TQelRelationField> Relation(const char* name, const char* field, int lineCount, int top) {
  auto element = std::make_unique<TQelRelationField>();
  element->Name = name;
  element->DataField = field;
  element->LineCount = static_cast<uint8_t>(lineCount);
  element->Left = 20;
  element->Right = 420;
  element->Top = static_cast<int16_t>(top);
  element->Bottom = static_cast<int16_t>(top + 100);
  element->Color = 0x00FFFFFF;
  for (TQelMaskAction* action : {&element->OnChangeAction, &element->OnDblClickAction, &element->OnEnterAction,
                                 &element->OnExitAction})
    *action = {1, ""};
  return element;
}

// Asks for the policy rather than for visibility, so the answer also holds while the host is not
// shown; a child of a hidden window is never visible.
bool ScrollBarShown(const TQelDBRelationEdit& edit) {
  return edit.Memo()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

// ---- no database

class RelationElementTest : public ::testing::Test {
 protected:
  // Declared before the host so that it is destroyed after it: the controls are gone before their
  // class leaves the factory.
  ScopedRelationEditClass classes;
  TQelTestFormHost host;
};

TEST_F(RelationElementTest, ReadThenWriteGivesTheElementBack) {
  struct Case {
    int lineCount;
    uint8_t alignment;
    TAlignment read;
  };
  // The stored alignments 0, 1 and 2 stand for left, centre and right. A line count of 0 is
  // included because it is not raised to 1: the control is then just 8 pixels high.
  const Case cases[] = {{0, 0, taLeftJustify}, {1, 1, taCenter}, {3, 2, taRightJustify}};
  for (const Case& c : cases) {
    auto element = Relation("R", "Kunden", c.lineCount, 20);
    element->Alignment = c.alignment;
    element->ReadOnly = 1;
    element->ColorFocused = 0x0000FFFF;
    element->SetAutoEntry("x");
    element->LinkFormName = "KundenForm";
    element->Comment = "Kunden";
    element->LookupFilter = "Ort = 'Bonn'";
    element->LookupIndexName = "NachName";
    element->EnableNewOnly = -1;  // true, as the form file stores a 16-bit flag
    element->EnableCondition = "Nr > 0";
    element->OnExitAction = {1, "Raus"};
    TQelDBRelationEdit edit({&host, &host, nullptr, false});
    edit.ReadProperties(*element);
    EXPECT_EQ(edit.LineCount(), c.lineCount) << "taken as stored";
    EXPECT_EQ(edit.height(), 8 + c.lineCount * QFontMetrics(edit.font()).height());
    EXPECT_EQ(edit.Memo()->document()->defaultTextOption().alignment(),
              c.read == taCenter ? Qt::AlignHCenter : c.read == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
    std::unique_ptr<TQelMaskElement> written;
    edit.WriteProperties(written);
    // The written Bottom comes from the height computed out of LineCount and the font, so it
    // differs from the 100 units set above. Copying it over leaves every other byte to be
    // compared.
    element->Bottom = written->Bottom;
    EXPECT_EQ(Bytes(*written), Bytes(*element)) << c.lineCount;
  }
  // ErrorMessage and OnClickAction are not stored.
  TQelDBRelationEdit edit({&host, &host, nullptr, false});
  edit.SetErrorMessage("Falsch");
  edit.SetOnClickAction("Klick");
  std::unique_ptr<TQelMaskElement> written;
  edit.WriteProperties(written);
  // typeid on the dereferenced pointer gives the dynamic type, so this checks which element the
  // control creates when it starts from an empty pointer.
  EXPECT_EQ(typeid(*written), typeid(TQelRelationField));
  EXPECT_EQ(static_cast<TQelInputField&>(*written).ErrorMessage, "");
}

TEST_F(RelationElementTest, ShownLinesAndStoredList) {
  struct Case {
    const char* stored;   // the field's value
    Texts lines;          // what the memo shows
    const char* entries;  // the script's Text
  };
  // This direction loses nothing: "A//B" shows an empty middle line, and EntriesText gives both
  // separators back.
  const Case shown[] = {
      {"A/B/C", {"A", "B", "C"}, "A/B/C"},
      {"", {}, ""},
      {"A", {"A"}, "A"},
      {"A//B", {"A", "", "B"}, "A//B"},
  };
  for (const Case& c : shown) {
    TQelDBRelationEdit edit({&host, &host, nullptr, false});
    edit.ShowEntries(c.stored);
    Texts lines;
    const QString text = edit.Memo()->toPlainText();
    // Splitting an empty QString gives one empty part, so without this check an empty list would
    // look like one empty entry.
    if (!text.isEmpty())
      for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
    EXPECT_EQ(lines, c.lines) << c.stored;
    EXPECT_EQ(edit.EntriesText(), c.entries);
  }
  // The lines are joined first, then each "//" is replaced by "/" in a single pass from left to
  // right. "A\n\nB" joins to "A//B" and becomes "A/B"; "A\n\n\nB" joins to "A///B", where only the
  // first pair is replaced, giving "A//B".
  const std::pair<const char*, const char*> stored[] = {
      {"A\nB", "A/B"},
      {"A\n\nB", "A/B"},     // one empty line disappears
      {"A\n\n\nB", "A//B"},  // two keep two "/" in a row
      {"A/B\nC", "A/B/C"},   // an entry holding "/" is two entries
      {"", ""},
  };
  for (const auto& [text, expected] : stored) {
    TQelDBRelationEdit edit({&host, &host, nullptr, false});
    // Sets the memo directly rather than through ShowEntries, which would already have split "A/B"
    // into two lines.
    edit.Memo()->setPlainText(text);
    EXPECT_EQ(edit.StoredText(), expected) << text;
  }
}

TEST_F(RelationElementTest, EnterIsNoLineBreak) {
  TQelDBRelationEdit edit({&host, &host, nullptr, false});
  host.show();
  edit.Memo()->setFocus();
  QTest::keyClicks(edit.Memo(), "A");
  // Return has no effect on the text, so the B typed next lands behind the A. With wrapping off as
  // well, a shown line is always one line of the text, and so one entry.
  QTest::keyClick(edit.Memo(), Qt::Key_Return);
  QTest::keyClicks(edit.Memo(), "B");
  EXPECT_EQ(edit.Memo()->toPlainText(), "AB");
  EXPECT_EQ(edit.Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
  host.hide();
}

// ---- over real tables, a directory and a single-file database

class RelationTableTest : public ApiTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    const std::string path = DatabasePath(GetParam());
    // A session of its own creates the database and is freed before the component connects to it.
    // The parameter is both the kind of database and the choice of its path.
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, static_cast<int16_t>(GetParam()), path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database = std::make_unique<TVlnDatabase>();
    database->SetDatabaseName("Db");
    database->SetLocation(path);
    database->SetConnected(true);
    // The relation column relates customers among themselves (the engine's
    // link table of a new table targets that table).
    std::vector<uint8_t> places = ColumnRecords({{"Name", 1, 30}, {"Id", 9, 1}});
    PutTextAt(places.data() + kVlnColumnRecordSize, 300, "Name");
    // Kunden has an Ort column that names this table, so Orte is created first.
    const std::vector<uint8_t> placesHeader = HeaderRecord("Orte");
    ASSERT_EQ(VlnCreateTable(database->SessionHandle(), placesHeader.data(), nullptr, 2, places.data(), 0, nullptr, 0,
                             nullptr, 0, nullptr),
              0)
        << LastError(database->SessionHandle());
    std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20}, {"Id", 9, 1}, {"Ort", 10}, {"Freunde", 12}});
    // ColumnRecords lays the records out one after another, so n * kVlnColumnRecordSize reaches
    // column n, counted from 0. For Ort and Freunde the text at offset 300 names the related
    // table, which makes Freunde point back at Kunden itself.
    PutTextAt(columns.data() + kVlnColumnRecordSize, 300, "Name");
    PutTextAt(columns.data() + 2 * kVlnColumnRecordSize, 300, "Orte");
    PutTextAt(columns.data() + 3 * kVlnColumnRecordSize, 300, "Kunden");
    columns[2 * kVlnColumnRecordSize + 43] = 0x20;
    const std::vector<uint8_t> header = HeaderRecord("Kunden");
    ASSERT_EQ(VlnCreateTable(database->SessionHandle(), header.data(), nullptr, 4, columns.data(), 0, nullptr, 0,
                             nullptr, 0, nullptr),
              0)
        << LastError(database->SessionHandle());
    customers = std::make_unique<TTableDataSet>("Kunden");
    customers->SetDatabaseName("Db");
    customers->Open();
    {
      // The component that adds the index goes out of scope at the end of this block. The
      // inspector test relies on that: it expects no index names until it opens a table component
      // itself.
      auto indexed = OpenTable("Kunden");
      indexed->Open();
      indexed->AddIndex("NachName", "Name", {});
    }
    // All five customers are posted before any relation is set, because a relation text may only
    // name records that exist; "Anna/Niemand" is refused for that reason further down.
    for (const char* name : {"Anna", "Bernd", "Clara", "Dora", "Emil"}) {
      customers->Append();
      customers->FieldByName("Name")->SetAsString(name);
      customers->Post();
    }
    customers->First();
    // Covers the first three records: Anna gets two entries, Bernd three, and Clara none. Dora and
    // Emil are left without relations as well.
    for (const char* related : {"Anna/Clara", "Bernd/Dora/Emil", ""}) {
      customers->Edit();
      if (*related != 0) customers->FieldByName("Freunde")->SetAsString(related);
      customers->Post();
      customers->Next();
    }
    // Back to Anna, so each test starts on the record with "Anna/Clara".
    customers->First();
    // From here on orders owns the open Kunden data set and customers is null; the tests work
    // through orders.
    orders = std::move(customers);
    scripting.DatabaseName = "Db";
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    // The scripting session and the data set are both given to the host before BuildControls, so
    // the controls are created with them in place.
    host.ScriptingSession = &scripting;
    host.Source.SetDataSet(orders.get());
    host.resize(200, 160);
    auto page = QelCreateMaskPage(0);
    // Two controls show the same field in two and in three lines, so a record with three entries
    // overflows one and just fits the other.
    page->AddElement(Relation("Kunden", "Freunde", 2, 20));
    page->AddElement(Relation("Alle", "Freunde", 3, 200));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // Takes things down from the user to the used: controls first, then the source lets go of the
  // data set before that is deleted. The script classes are unregistered while the session is
  // still open, and the database goes after the data sets that use it.
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    orders.reset();
    customers.reset();
    database.reset();
    ApiTest::TearDown();
  }
  std::unique_ptr<TVlnTable> OpenTable(const char* name) {
    auto t = std::make_unique<TVlnTable>();
    t->SetDatabaseName("Db");
    t->SetTableName(name);
    return t;
  }
  TQelDBRelationEdit* Edit(const char* name) { return dynamic_cast<TQelDBRelationEdit*>(host.FindControl(name)); }
  int32_t Object(const char* name) { return QelMaskControlOf(host.FindControl(name))->GetScriptObject(); }
  // The prefix tells a string result from a number, so a value of the wrong type fails the
  // comparison even if its digits look right.
  std::string Eval(const std::string& expression, int32_t self) {
    TVlnVariant value;
    scripting.Evaluate(self, expression, value, nullptr);
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    return "I:" + std::to_string(value.Num);
  }
  // Calls the dispatcher as a script's assignment would. Entry 0 of the frame is the slot for a
  // text result, followed by the object and the new text. The operation after kQelPropertyRead is
  // the write, and a status of 0 means it was accepted.
  int16_t WriteText(const char* name, const std::u16string& text) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(Object(name));
    frame.PushTextRef(0, text);
    int16_t status = 0;
    QelMaskControlOf(host.FindControl(name))->ScriptDispatch(kQelPropertyRead + 1, 8, status, &frame, 1);
    return status;
  }
  // Reads the message of the last refused write out of entry 0. That entry starts out empty, so an
  // untouched frame also reads as no message.
  std::string MemberZero(const char* name) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(Object(name));
    int16_t status = -1;
    QelMaskControlOf(host.FindControl(name))->ScriptDispatch(kQelPropertyRead, 0, status, &frame, 1);
    return hvWideToUtf8(frame.Entry(0)->Text);
  }
  // The field's current value, including a change that has not been posted yet.
  std::string Stored() { return orders->FieldByName("Freunde")->AsString(); }

  std::unique_ptr<TVlnDatabase> database;
  ScopedRelationEditClass classes;
  std::unique_ptr<TVlnDataSet> customers, orders;
  TVlnEasyScripting scripting;
  TQelTestFormHost host;
};

// The typeid check wants the exact class, which a placeholder from the factory would fail. Next
// moves to Bernd with his three entries. With a line height of 14 the controls are 8 + 2 * 14 = 36
// and 8 + 3 * 14 = 50 pixels high, and the memo lies 2 pixels inside on each side.
TEST_P(RelationTableTest, FactoryClassTreeAndPicture) {
  EXPECT_EQ(typeid(*host.FindControl("Kunden")), typeid(TQelDBRelationEdit));
  orders->Next();
  host.show();
  QApplication::processEvents();
  // Three entries: with a scroll bar in two lines, none in three.
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 200x160 visible enabled\n"
            "  TQelDBRelationEdit Kunden 8,8 160x36 visible enabled\n"
            "    QPlainTextEdit - \"Bernd\\nDora\\nEmil\" 2,2 156x32 visible enabled\n"
            "  TQelDBRelationEdit Alle 8,80 160x50 visible enabled\n"
            "    QPlainTextEdit - \"Bernd\\nDora\\nEmil\" 2,2 156x46 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "RelationEdits"));
  host.hide();
}

TEST_P(RelationTableTest, RecordsShownAndScrollBar) {
  struct Case {
    const char* shown;
    bool scrollTwo, scrollThree;
  };
  // One case for each of the first three records, in table order, since the loop moves on by one
  // record after its checks.
  const Case cases[] = {
      {"Anna/Clara", false, false},
      {"Bernd/Dora/Emil", true, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Edit("Kunden")->EntriesText(), c.shown);
    EXPECT_EQ(ScrollBarShown(*Edit("Kunden")), c.scrollTwo) << c.shown;
    EXPECT_EQ(ScrollBarShown(*Edit("Alle")), c.scrollThree) << c.shown;
    orders->Next();
  }
  // The loop has ended on the fourth record, which has no relations. The table is still known
  // because it comes from the column, not from the entries.
  EXPECT_EQ(Edit("Kunden")->LookupTable(), "Kunden");
}

TEST_P(RelationTableTest, TypedLinesAreStoredAsTheList) {
  TQelDBRelationEdit* edit = Edit("Kunden");
  host.show();
  edit->Memo()->setFocus();
  edit->Memo()->moveCursor(QTextCursor::End);
  // Selects the last line, "Clara", so that typing replaces this entry and leaves "Anna" alone.
  edit->Memo()->moveCursor(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
  QTest::keyClicks(edit->Memo(), "Emil");
  // The keys alone have opened the record for editing; the test never calls Edit itself.
  EXPECT_EQ(orders->State(), dsEdit);
  EXPECT_TRUE(edit->Link().IsModified());
  // Carries the memo's lines to the field, so that Post writes them.
  edit->UpdateRecord();
  orders->Post();
  // A second data set reads the record afresh, so the check is on what was stored and not on what
  // orders still holds. The other tests that build a reader do it for the same reason.
  auto reader = std::make_unique<TTableDataSet>("Kunden");
  reader->SetDatabaseName("Db");
  reader->Open();
  reader->First();
  EXPECT_EQ(reader->FieldByName("Freunde")->AsString(), "Anna/Emil");
  host.hide();
}

TEST_P(RelationTableTest, ChoiceThroughTheStandIn) {
  TQelDBRelationEdit* edit = Edit("Kunden");
  host.RelationChoice = "Dora/Bernd";
  // The lookup runs here too, as the count of 2 at the end shows, but while the record is only
  // being browsed its choice changes neither field, state nor memo.
  edit->DoLookup();
  EXPECT_EQ(Stored(), "Anna/Clara") << "browsing: nothing";
  EXPECT_EQ(orders->State(), dsBrowse);
  EXPECT_EQ(edit->EntriesText(), "Anna/Clara");
  // With the record in edit state the same choice is taken, in the order chosen: "Dora/Bernd" is
  // not sorted.
  orders->Edit();
  edit->DoLookup();
  EXPECT_EQ(edit->EntriesText(), "Dora/Bernd");
  orders->Post();
  EXPECT_EQ(Stored(), "Dora/Bernd");
  EXPECT_EQ(host.LookupRuns, 2);
}

TEST_P(RelationTableTest, LanguageMember) {
  const int32_t object = Object("Kunden");
  EXPECT_EQ(Eval("Text", object), "S:Anna/Clara");
  struct Case {
    std::u16string text;
    bool passes;
    const char* stored;
  };
  // The cases build on each other: the refused third write must leave the "Bernd/Dora" of the
  // second. One unknown name refuses the whole text, so "Anna" is not taken either.
  const Case cases[] = {
      {u"Clara/Emil", true, "Clara/Emil"},
      {u"Bernd//Dora", true, "Bernd/Dora"},  // the stored form of the lines
      {u"Anna/Niemand", false, "Bernd/Dora"},
  };
  for (const Case& c : cases) {
    const int16_t status = WriteText("Kunden", c.text);
    EXPECT_EQ(status == 0, c.passes) << status;
    // No UpdateRecord comes before this: a write by script reaches the field at once, but still
    // needs a Post to be stored.
    EXPECT_EQ(Stored(), c.stored);
    if (c.passes) {
      EXPECT_EQ(MemberZero("Kunden"), "");
    } else {
      EXPECT_EQ(Edit("Kunden")->EntriesText(), c.stored) << "the control as it was";
      EXPECT_NE(MemberZero("Kunden"), "");
      EXPECT_EQ(MemberZero("Kunden"), "") << "read once";
    }
  }
  // The refused last write does not take back the modified mark left by the accepted ones.
  EXPECT_TRUE(Edit("Kunden")->Link().IsModified());
  orders->Post();
  auto reader = std::make_unique<TTableDataSet>("Kunden");
  reader->SetDatabaseName("Db");
  reader->Open();
  reader->First();
  EXPECT_EQ(reader->FieldByName("Freunde")->AsString(), "Bernd/Dora");
}

// Data windows bind through the table component. Opened on a session of
// its own, so that nothing else has opened the table's link table there.
TEST_P(RelationTableTest, ListsThroughTheTableComponent) {
  auto own = std::make_unique<TVlnDatabase>();
  own->SetDatabaseName("Eigene");
  own->SetLocation(DatabasePath(GetParam()));
  own->SetConnected(true);
  auto table = std::make_unique<TVlnTable>();
  table->SetDatabaseName("Eigene");
  table->SetTableName("Kunden");
  table->Open();
  // The controls are removed before the source changes its data set and built again afterwards, so
  // they bind to the new one from the start.
  host.ClearControls();
  host.Source.SetDataSet(table.get());
  host.BuildControls();
  TQelDBRelationEdit* edit = Edit("Kunden");
  EXPECT_EQ(edit->EntriesText(), "Anna/Clara");
  table->Next();
  EXPECT_EQ(edit->EntriesText(), "Bernd/Dora/Emil");
  table->Edit();
  edit->ShowEntries("Clara/Anna");
  // ShowEntries only fills the memo. Marking the link modified stands in for the user's typing, so
  // that UpdateRecord has something to store.
  edit->Link().Modified();
  EXPECT_NO_THROW(edit->UpdateRecord());
  EXPECT_NO_THROW(table->Post());
  // The Post before has ended the editing, and Edit is not called again: the write by script opens
  // the record itself.
  EXPECT_EQ(WriteText("Kunden", u"Emil"), 0);
  EXPECT_NO_THROW(table->Post());
  // The source is handed back to orders before the table is deleted, and the table goes before the
  // database it was opened on.
  host.ClearControls();
  host.Source.SetDataSet(orders.get());
  table.reset();
  own.reset();
  auto reader = std::make_unique<TTableDataSet>("Kunden");
  reader->SetDatabaseName("Db");
  reader->Open();
  reader->First();
  // Anna's list is unchanged, so both writes went to the second record, where the later one,
  // "Emil", has replaced "Clara/Anna".
  EXPECT_EQ(reader->FieldByName("Freunde")->AsString(), "Anna/Clara");
  reader->Next();
  EXPECT_EQ(reader->FieldByName("Freunde")->AsString(), "Emil");
}

TEST_P(RelationTableTest, Inspector) {
  TQelDBRelationEdit* edit = Edit("Kunden");
  std::string message;
  EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(edit), "PropertiesDBRelationEdit", message)) << message;
  EXPECT_EQ(edit->GetPropertyValues("DataField"), (Texts{"Freunde"}));
  EXPECT_TRUE(edit->IsPropertyReadOnly("LookupTable"));
  EXPECT_FALSE(edit->IsPropertyVisible("Height"));
  // Index names come from the table components open on that table.
  EXPECT_TRUE(edit->GetPropertyValues("LookupIndexName").empty());
  // The component names the table as "KUNDEN.dat" and the column as "Kunden". Both must be
  // recognised as the same table for its indexes to be listed, so neither case nor extension may
  // matter.
  auto indexed = OpenTable("KUNDEN.dat");
  indexed->Open();
  EXPECT_EQ(edit->GetPropertyValues("LookupIndexName"), (Texts{"sys_Inr", "sys_Id", "sys_In1", "NachName"}));
  // Each line is a form name, "=", and the text shown. For this table the first becomes
  // "KundenForm=Kunden", which shares its text with the form "Neu".
  edit->FormNamesCallback = [](QObject*, const std::string& table, Texts& lines) {
    lines = {table + "Form=Kunden", "Liste=Liste", "Neu=Kunden"};
  };
  // The list shows the texts only, and a text that occurs twice is offered twice.
  EXPECT_EQ(edit->GetPropertyValues("LookupFormName"), (Texts{"Kunden", "Liste", "Kunden"}));
  EXPECT_TRUE(edit->SetPropertyValue("LookupFormName", "Kunden"));
  EXPECT_EQ(edit->LookupFormName, "Neu") << "the later of two forms with that text";
  EXPECT_FALSE(edit->SetPropertyValue("LookupFormName", "Fehlt"));
  // Without a bound column there are no fields to offer and no related table; both come back empty
  // instead of failing.
  TQelDBRelationEdit unbound({&host, &host, nullptr, false});
  EXPECT_TRUE(unbound.GetPropertyValues("DataField").empty());
  EXPECT_EQ(unbound.LookupTable(), "");
}

// Runs each table test on both kinds of database. The names replace the plain index at the end of
// the test name, so a failure shows which kind it belongs to.
INSTANTIATE_TEST_SUITE_P(BothKinds, RelationTableTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Directory") : std::string("SingleFile");
                         });

}  // namespace
