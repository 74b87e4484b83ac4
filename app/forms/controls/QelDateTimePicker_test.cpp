// The date-time picker: the factory's classes, the contracts' conformance,
// the widget tree and the picture of its states, element round trips,
// binding on a real table (moving, typing, posting, reading back through a
// second component), the hot keys, the bounds, TimePortion, the drop-down
// buttons, the language member on a real session with -135 and member 0,
// and the inspector.
#include "app/forms/controls/QelDateTimePicker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/forms/controls/QelInputTexts.h"
#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/VlnDateText.h"
#include "foundation/VlnVariant.h"
#include "language/scanner/UserStackBuilder.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvObject.h"
#include "language/scripting/VlnEasyScripting.h"

// The picker classes stand in the factory for the length of a test only.
class ScopedPickerClasses {
 public:
  ScopedPickerClasses() { QelRegisterDateTimePickerClasses(); }
  // The names must match those in QelRegisterDateTimePickerClasses, or a class would stay
  // registered for later tests.
  ~ScopedPickerClasses() {
    QelUnregisterControlClass("TQelDateTimePicker");
    QelUnregisterControlClass("TQelDBDateTimePicker");
  }
};

// Tells the shared conformance suite how to make a picker: with owner and parent but no data
// source, so the bound class is also tried without a record.
template <class T>
struct PickerConformanceTraits {
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) { return new T({owner, parent, nullptr, false}); }
  static constexpr bool kWindowed = true;
};
template <>
struct QelConformanceTraits<TQelDateTimePicker> : PickerConformanceTraits<TQelDateTimePicker> {};
template <>
struct QelConformanceTraits<TQelDBDateTimePicker> : PickerConformanceTraits<TQelDBDateTimePicker> {};
using PickerControls = ::testing::Types<TQelDateTimePicker, TQelDBDateTimePicker>;
// Runs the whole conformance suite once for the unbound and once for the bound class.
INSTANTIATE_TYPED_TEST_SUITE_P(Pickers, QelControlConformance, PickerControls);

namespace {

using VlnDataSet::TVlnTable;

// The element's stream form as a string. Comparing two of these covers whatever
// QelWriteMaskElement writes, without a list of fields to keep up to date.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// An element 300 wide and 50 high in mask units. The host's layout scales by 0.4: left 20 becomes
// 8, the width 120, and the tops 20, 90 and 160 become 8, 36 and 64.
std::unique_ptr<TQelDateTimePickerField> Picker(const char* name, const char* field, int top) {
  auto picker = std::make_unique<TQelDateTimePickerField>();
  picker->Name = name;
  picker->DataField = field;
  picker->Left = 20;
  picker->Top = static_cast<int16_t>(top);
  picker->Right = 320;
  picker->Bottom = static_cast<int16_t>(top + 50);
  picker->OnChangeAction = {1, ""};
  picker->OnDblClickAction = {1, ""};
  picker->OnEnterAction = {1, ""};
  picker->OnExitAction = {1, ""};
  return picker;
}

// Puts three pickers over a real table: "Tag" on a date field, "Stempel" on a timestamp field and
// "Frei" without a field. Tests move, edit and post through the table and look at the controls, or
// go the other way round.
class PickerTableTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table = OpenTable();
    auto& defs = table->FieldDefsVln();
    defs.Add("Nr", dtInteger, false, 0);
    defs.Add("Tag", dtDate, false, 0);
    defs.Add("Stempel", dtDateTime, false, 0);
    table->CreateTable();
    table->Open();
    // The second row has no timestamp, which gives the tests a null to show.
    const std::tuple<int, const char*, const char*> rows[] = {{1, "24.12.2026", "24.12.2026 18:30:00"},
                                                              {2, "01.03.2027", ""}};
    for (const auto& [nr, day, stamp] : rows) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(nr);
      QelStoreFieldText(*table->FieldByName("Tag"), dtDate, day);
      QelStoreFieldText(*table->FieldByName("Stempel"), dtDateTime, stamp);
      table->Post();
    }
    // Back to row 1 before the controls are built, so they start with 24.12.2026.
    table->First();
    scripting.DatabaseName = "Db";
    scripting.Open();
    // The script classes are registered on the open session before the controls are built, so
    // their script objects can be used in expressions.
    RegisterControlScriptClasses(scripting);
    host.ScriptingSession = &scripting;
    // The source has its data set before BuildControls, because SetDataField asks it for the field
    // type.
    host.Source.SetDataSet(table.get());
    host.resize(240, 130);
    auto page = QelCreateMaskPage(0);
    auto day = Picker("Tag", "Tag", 20);
    day->ShowClearButton = 1;
    day->TimePortion = 0;
    page->AddElement(std::move(day));
    auto stamp = Picker("Stempel", "Stempel", 90);
    // Set against the field's type on purpose: the field holds 18:30, yet the picker has to show
    // the date alone.
    stamp->TimePortion = 0;
    stamp->FrameType = 5;
    stamp->Color = 0x00E0FFFF;
    page->AddElement(std::move(stamp));
    // With an empty DataField the host builds the unbound class, which
    // FactoryClassesTreeAndPicture checks.
    auto free = Picker("Frei", "", 160);
    free->ShowNowButton = 0;
    free->MinValue = 46000;  // 9 December 2025
    // A quarter day before midnight, so the upper bound reads with a time and the lower one
    // without.
    free->MaxValue = 46000.75;
    free->ReadOnly = 1;
    page->AddElement(std::move(free));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // Undoes SetUp from the top down: the controls go first, while source, session and table still
  // exist, and the table goes before the base fixture is torn down.
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    table.reset();
    EngineDataSetTest::TearDown();
  }
  // Names the table without opening it. SetUp creates the table through one such component; the
  // binding test opens a second one to read what was really posted.
  std::unique_ptr<TVlnTable> OpenTable() {
    auto t = std::make_unique<TVlnTable>();
    t->SetDatabaseName("Db");
    t->SetTableName("Termine");
    return t;
  }
  // Gives nullptr for an unknown name as well as for a control that is no picker. The bound class
  // derives from the unbound one, so both are found.
  TQelDateTimePicker* Pick(const char* name) { return dynamic_cast<TQelDateTimePicker*>(host.FindControl(name)); }
  // The prefix keeps the kinds apart: a string result comes back as "S:24.12.2026", a number with
  // "I:", and a null as "null".
  std::string Eval(const std::string& expression, int32_t self) {
    TVlnVariant value;
    scripting.Evaluate(self, expression, value, nullptr);
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    return "I:" + std::to_string(value.Num);
  }
  // Member 0 of the control, read directly.
  std::string MemberZero(IQelMaskControl& control) {
    TUserStackBuilder frame;
    // The call frame of a property read: entry 0 receives the result text, followed by the
    // control's script object.
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(control.GetScriptObject());
    int16_t status = -1;
    control.ScriptDispatch(kQelPropertyRead, 0, status, &frame, 1);
    return hvWideToUtf8(frame.Entry(0)->Text);
  }

  // Declared first and therefore destroyed last, so the classes stay registered as long as the
  // host and its controls exist.
  ScopedPickerClasses classes;
  std::unique_ptr<TVlnTable> table;
  TVlnEasyScripting scripting;
  TQelTestFormHost host;
};

TEST_F(PickerTableTest, FactoryClassesTreeAndPicture) {
  ASSERT_NE(dynamic_cast<TQelDBDateTimePicker*>(host.FindControl("Tag")), nullptr);
  EXPECT_EQ(typeid(*host.FindControl("Frei")), typeid(TQelDateTimePicker));
  // Gives the picture a disabled picker beside two enabled ones.
  host.FindControl("Frei")->setEnabled(false);
  host.show();
  QApplication::processEvents();
  // A focused line would be drawn in the focused style with a cursor, and the picture would depend
  // on which control got the focus.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  QApplication::processEvents();
  // The two inner layouts come from the border width. "Tag" has 2, so its line starts at 3 and is
  // 98 wide; "Stempel" has 1, so its line starts at 2 and is 100 wide. The button keeps its 17 in
  // both.
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 240x130 visible enabled\n"
            "  TQelDBDateTimePicker Tag 8,8 120x22 visible enabled\n"
            "    QLineEdit - \"24.12.2026\" 3,2 98x18 visible enabled\n"
            "    QToolButton - \"\" 101,2 17x18 visible enabled\n"
            "  TQelDBDateTimePicker Stempel 8,36 120x22 visible enabled\n"
            "    QLineEdit - \"24.12.2026\" 2,1 100x20 visible enabled\n"
            "    QToolButton - \"\" 102,1 17x20 visible enabled\n"
            "  TQelDateTimePicker Frei 8,64 120x22 visible disabled\n"
            "    QLineEdit - \"\" 3,2 98x18 visible disabled\n"
            "    QToolButton - \"\" 101,2 17x18 visible disabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "DateTimePickers"));
  host.hide();
}

TEST_F(PickerTableTest, ReadThenWriteGivesTheElementBack) {
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  for (int i = 0; i < host.Mask.GetPage(0).GetElementCount(); ++i) {
    const TQelMaskElement& original = host.Mask.GetPage(0).GetElement(i);
    const TQelMaskElement& written = captured->GetPage(0).GetElement(i);
    std::unique_ptr<TQelMaskElement> expected = original.Clone();
    // The height rule changes the control's height, 22 instead of the 20 that 50 units would give,
    // so Bottom is taken over from the result. The rest must match byte for byte.
    expected->Bottom = written.Bottom;
    EXPECT_EQ(Bytes(written), Bytes(*expected)) << original.Name;
  }
}

TEST_F(PickerTableTest, TimePortionFromTheFieldUnlessTheElementSaysNo) {
  // The element's time-part byte 0 wins over a timestamp field.
  EXPECT_FALSE(Pick("Stempel")->TimePortion());
  EXPECT_EQ(Pick("Stempel")->ShownText(), "24.12.2026");
  // Given the field afterwards, the field's type decides.
  TQelDBDateTimePicker picker({&host, &host, &host.Source, false});
  picker.SetDataField("Stempel");
  EXPECT_TRUE(picker.TimePortion());
  EXPECT_EQ(picker.ShownText(), "24.12.2026 18:30:00");
  picker.SetDataField("Tag");
  EXPECT_FALSE(picker.TimePortion());
}

TEST_F(PickerTableTest, BindingOnARealTable) {
  TQelDateTimePicker* day = Pick("Tag");
  EXPECT_EQ(day->ShownText(), "24.12.2026");
  // Moving in the table alone has to refresh the line, through the link's data-change callback and
  // ShowField.
  table->Next();
  EXPECT_EQ(day->ShownText(), "01.03.2027");
  EXPECT_EQ(Pick("Stempel")->ShownText(), "") << "null is the empty text";
  table->First();
  std::string qualified;
  day->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "Termine.Tag");

  host.show();
  day->LineEdit()->setFocus();
  // With the whole text selected the first key both starts editing and replaces the old date. This
  // fails if BeginUserEdit does not restore the selection after the record is shown again.
  day->LineEdit()->selectAll();
  QTest::keyClicks(day->LineEdit(), "31.12.2026");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_TRUE(day->Link().IsModified());
  // Typing has only marked the link as modified; this stores the text in the field, ahead of Post.
  day->UpdateRecord();
  table->Post();
  // A second component reads the table itself, so the check does not rest on the first one's
  // record buffer.
  auto second = OpenTable();
  second->Open();
  second->First();
  EXPECT_EQ(VlnDateToStr(VlnVarToTimeStamp(second->FieldByName("Tag")->Value()).Date), "31.12.2026");

  // An unbound picker given the data source never writes.
  TQelDateTimePicker* free = Pick("Frei");
  // Built as read-only, so typing would be refused for that reason and prove nothing about the
  // missing binding.
  free->SetEditReadOnly(false);
  free->SetDataField("Tag");
  free->SetDataSource(&host.Source);
  free->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "");
  QTest::keyClicks(free->LineEdit(), "1.1.2027");
  EXPECT_EQ(table->State(), dsBrowse);
  free->UpdateRecord();
  EXPECT_EQ(table->State(), dsBrowse);
  host.hide();
}

TEST_F(PickerTableTest, HotKeys) {
  const std::string today = QelTodayText();
  // Each case sets up the table state and sends one key with the whole text selected. The expected
  // text says whether the key was taken as a hot key, typed or refused.
  const struct {
    const char* field;
    bool inserting, autoEdit;
    const char* key;
    const char* shown;  // "today", "stamp" or the typed text
  } cases[] = {
      {"Tag", false, true, "h", "today"},     {"Tag", true, true, "T", "today"},
      {"Tag", false, true, "j", "j"},         // no hot key for a date: typed normally
      {"Tag", false, false, "T", "24.12.2026"},  // browsing without automatic editing: an ordinary, refused key
      {"Tag", true, false, "T", "today"},     // inserting: today
      {"Stempel", false, true, "N", "stamp"}, {"Stempel", false, true, "t", "stamp"},
  };
  host.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.key);
    // Drops the edit or the insertion left by the case before, so each starts from browsing on row
    // 1.
    table->Cancel();
    table->First();
    host.Source.AutoEdit = c.autoEdit;
    if (c.inserting) table->Append();
    QPointer<TQelDBDateTimePicker> picker = new TQelDBDateTimePicker({&host, &host, &host.Source, false});
    picker->SetDataField(c.field);
    picker->LineEdit()->setFocus();
    // A key typed normally then leaves just itself, "j", instead of being added to the date.
    picker->LineEdit()->selectAll();
    QTest::keyClicks(picker->LineEdit(), c.key);
    const std::string shown = picker->ShownText().toStdString();
    const std::string kind = c.shown;
    if (kind == "today") {
      EXPECT_EQ(shown, today);
      // The field is checked as well as the line, since Choose has to store the value without
      // waiting for UpdateRecord.
      EXPECT_EQ(VlnDateToStr(VlnVarToTimeStamp(table->FieldByName(c.field)->Value()).Date), today);
    } else if (kind == "stamp") {
      EXPECT_EQ(shown.substr(0, today.size() + 1), today + " ");
      // The time adds nine characters, a blank and the eight of hh:mm:ss. The clock runs on during
      // the test, so the length is compared and not the time itself.
      EXPECT_EQ(shown.size(), today.size() + 9) << shown;
      EXPECT_FALSE(table->FieldByName(c.field)->IsNull());
    } else {
      EXPECT_EQ(shown, kind);
    }
    delete picker.data();
  }
  table->Cancel();
  // The source belongs to the fixture's host, and the last case may have left another setting.
  host.Source.AutoEdit = true;
  host.hide();
}

TEST_F(PickerTableTest, Bounds) {
  TQelDateTimePicker* free = Pick("Frei");
  std::string text;
  free->GetMinValue(text);
  // Day 46000 is 09.12.2025. The 0.75 of the upper bound is 0.75 * 24 = 18 hours.
  EXPECT_EQ(text, "09.12.2025");
  free->GetMaxValue(text);
  EXPECT_EQ(text, "09.12.2025 18:00:00");
  // The text read back is the normal form and not the one entered: "1.2.2027" returns with leading
  // zeros. The empty text removes the bound.
  const struct {
    const char* set;
    const char* read;
  } cases[] = {
      {"", ""},
      {"24.12.2026", "24.12.2026"},
      {"24.12.2026 18:30:00", "24.12.2026 18:30:00"},
      {"1.2.2027", "01.02.2027"},
  };
  for (const auto& c : cases) {
    free->SetMinValue(c.set);
    free->GetMinValue(text);
    EXPECT_EQ(text, c.read) << c.set;
  }
  // A text that does not convert raises and keeps the bound.
  free->SetMaxValue("24.12.2026");
  // The first text has the right form but names a day that does not exist, the second is no date
  // at all. Neither may disturb the bound set just before.
  EXPECT_THROW(free->SetMaxValue("31.02.2009"), EConvertError);
  EXPECT_THROW(free->SetMaxValue("abc"), EConvertError);
  free->GetMaxValue(text);
  EXPECT_EQ(text, "24.12.2026");
  // A bound before 30 December 1899 reads as none.
  TQelDateTimePickerField element;
  element.MinValue = -5;
  element.MaxValue = 0;
  // ReadProperties takes the numbers as they are, so it is BoundText that turns -5 and 0 into the
  // empty text.
  free->ReadProperties(element);
  free->GetMinValue(text);
  EXPECT_EQ(text, "");
  free->GetMaxValue(text);
  EXPECT_EQ(text, "");
}

TEST_F(PickerTableTest, DropDownButtons) {
  TQelDateTimePicker* day = Pick("Tag");
  host.show();
  QTest::mouseClick(day->DropDownButton(), Qt::LeftButton);
  ASSERT_NE(day->DropDown(), nullptr);
  // The buttons come in the order in which OpenDropDown makes them. The calendar's own navigation
  // uses tool buttons, so the count stays at three.
  auto buttons = day->DropDown()->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_EQ(buttons[0]->text(), "Heute");
  EXPECT_EQ(buttons[1]->text(), "Jetzt");
  EXPECT_EQ(buttons[2]->text(), "Leeren");
  EXPECT_TRUE(buttons[0]->isVisibleTo(day->DropDown()));
  EXPECT_TRUE(buttons[2]->isVisibleTo(day->DropDown()));
  // Opening has to read the line's text and select that day in the calendar.
  EXPECT_EQ(day->DropDown()->findChild<QCalendarWidget*>()->selectedDate(), QDate(2026, 12, 24));
  // "Leeren" writes a null to the field at once and puts the record into editing, as a typed
  // change would.
  QTest::mouseClick(buttons[2], Qt::LeftButton);
  EXPECT_EQ(day->ShownText(), "");
  EXPECT_TRUE(table->FieldByName("Tag")->IsNull());
  EXPECT_EQ(table->State(), dsEdit);
  // The drop-down is made once, so the pointers collected above are still good at this second
  // opening.
  QTest::mouseClick(day->DropDownButton(), Qt::LeftButton);
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  EXPECT_EQ(day->ShownText().toStdString(), QelTodayText());
  table->Cancel();
  // The buttons exist by now, so the setters act on them directly; the next opening must not bring
  // them back.
  day->SetShowNowButton(false);
  day->SetShowClearButton(false);
  QTest::mouseClick(day->DropDownButton(), Qt::LeftButton);
  EXPECT_FALSE(buttons[0]->isVisibleTo(day->DropDown()));
  EXPECT_FALSE(buttons[1]->isVisibleTo(day->DropDown()));
  EXPECT_FALSE(buttons[2]->isVisibleTo(day->DropDown()));
  day->DropDown()->hide();
  host.hide();
}

TEST_F(PickerTableTest, LanguageMemberText) {
  TQelDateTimePicker* day = Pick("Tag");
  const int32_t bound = day->GetScriptObject();
  ASSERT_GT(bound, 0);
  // A date at midnight reads without a time.
  EXPECT_EQ(Eval("Text", bound), "S:24.12.2026");
  scripting.ExecuteStatement(bound, "Text := \"31.12.2026\"", nullptr);
  EXPECT_EQ(day->ShownText(), "31.12.2026");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(VlnDateToStr(VlnVarToTimeStamp(table->FieldByName("Tag")->Value()).Date), "31.12.2026");
  EXPECT_TRUE(day->Link().IsModified());
  // A script write marks the link as modified but not as validated.
  EXPECT_FALSE(day->Link().IsValidated());
  // Ends the edit, so 31.12.2026 is the posted value that the failed writes below must leave in
  // place.
  table->Post();

  // 31.02.2009 is no date: -135, the date stays, the message once.
  TUserStackBuilder frame;
  frame.NewFrame();
  frame.PushTextRef(0, u"");
  frame.PushInt64(bound);
  frame.PushText(u"31.02.2009");
  int16_t status = 0;
  // ScriptDispatch compares the operation with a read and treats anything else as a write.
  constexpr int16_t kPropertyWrite = 235;
  day->ScriptDispatch(kPropertyWrite, 8, status, &frame, 1);
  EXPECT_EQ(status, -135);
  EXPECT_EQ(day->ShownText(), "31.12.2026");
  EXPECT_EQ(MemberZero(*day), "\"31.02.2009\" ist kein gültiger Zeitstempel");
  // Reading the message clears it, so a second read is empty.
  EXPECT_EQ(MemberZero(*day), "");
  // Through the session the status is the statement's error, with the message.
  try {
    scripting.ExecuteStatement(bound, "Text := \"31.02.2009\"", nullptr);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("\"31.02.2009\" ist kein gültiger Zeitstempel"), std::string::npos);
  }
  EXPECT_EQ(day->ShownText(), "31.12.2026");

  // An unbound picker: shown only; a time part with TimePortion.
  TQelDateTimePicker* free = Pick("Frei");
  // Without the time part the picker would show "01.02.2027" and the time would be lost from the
  // line. The missing seconds are filled in as 00.
  free->SetTimePortion(true);
  scripting.ExecuteStatement(free->GetScriptObject(), "Text := \"1.2.2027 08:15\"", nullptr);
  EXPECT_EQ(free->ShownText(), "01.02.2027 08:15:00");
  EXPECT_EQ(Eval("Text", free->GetScriptObject()), "S:01.02.2027 08:15:00");
  // The script has changed the line alone; an unbound picker must not put the table into editing.
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(PickerTableTest, Inspector) {
  const std::pair<const char*, const char*> controls[] = {{"Tag", "PropertiesDBDateTimePicker"},
                                                           {"Frei", "PropertiesDateTimePicker"}};
  for (const auto& [name, golden] : controls) {
    std::string message;
    // The probe's text is compared with a stored one, one for each class, since the bound and
    // unbound picker differ in what they offer.
    EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(host.FindControl(name)), golden, message)) << message;
  }
  // The integer field "Nr" is left out, because FieldTypeSuits accepts date and timestamp fields
  // only. The unbound picker offers no fields.
  EXPECT_EQ(Pick("Tag")->GetPropertyValues("DataField"), (std::vector<std::string>{"Tag", "Stempel"}));
  EXPECT_TRUE(Pick("Frei")->GetPropertyValues("DataField").empty());
  std::string name;
  Pick("Tag")->GetPropertyDisplayName("TimePortion", name);
  EXPECT_EQ(name, "ZeitAnteilAnzeigen");
}

}  // namespace
