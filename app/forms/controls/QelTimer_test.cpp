// The timer control: conformance, element round trips over the stored
// forms, ticks from a source the test drives (never in the designer, never
// into a procedure still running), the language members Enabled and
// Interval with their range, the inspector's action entries and the
// designer's picture.
#include "app/forms/controls/QelTimer.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelManualTicks.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMask.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/testsupport/ObjectModelFixtures.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyScripting.h"

// Exercises one timer control from four sides: its stored element, its tick source, the script
// dispatcher and the property inspector. The round-trip test constructs controls directly, while
// the other fixture tests go through Build, where the host makes the control from an element on a
// page. That path needs the control class registered beforehand, and the tests that call Tick need
// the manual tick factory installed before the control exists. The fixture therefore holds both as
// members ahead of the host and tears down in the opposite order.
class ScopedTimerClass {
 public:
  ScopedTimerClass() { QelRegisterTimerClass(); }
  ~ScopedTimerClass() { QelUnregisterControlClass("TQelTimer"); }
};

template <>
struct QelConformanceTraits<TQelTimer> {
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) { return new TQelTimer({owner, parent, nullptr, false}); }
  // With false here the suite expects handlers given to SetOnEnter and SetOnExit not to stick, so
  // the getters stay empty.
  static constexpr bool kWindowed = false;
  using Classes = ScopedTimerClass;
};
INSTANTIATE_TYPED_TEST_SUITE_P(Timer, QelControlConformance, ::testing::Types<TQelTimer>);

namespace {

// The cast is unchecked: it holds only for a timer made while a ScopedManualTicks was installed,
// as the fixture's member does for each test.
QelManualTickSource& Source(TQelTimer& timer) { return static_cast<QelManualTickSource&>(timer.TickSource()); }

class TimerTest : public ::testing::Test {
 protected:
  // The session must be open before the script classes are registered with it, and the host gets
  // it before any test calls Build.
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = dir.Path().string();
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    host.ScriptingSession = &scripting;
  }
  // Controls go first, while the session and its script classes still exist. The members are
  // destroyed only after this, the host before the tick factory and the class registration.
  void TearDown() override {
    host.ClearControls();
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
  }
  // A form of one timer element, built through the factory.
  TQelTimer* Build(std::unique_ptr<TQelTimerElement> element) {
    // The name must be set before the element is moved into the page. FindControl looks it up
    // below, and the inspector test expects it as the start of a new macro's name.
    element->Name = "Uhr";
    auto page = QelCreateMaskPage(0);
    page->AddElement(std::move(element));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
    // Gives null when no control has that name or when the factory made one of another class.
    return dynamic_cast<TQelTimer*>(host.FindControl("Uhr"));
  }
  std::string Eval(const std::string& expression, int32_t self) { return EvaluateText(scripting, expression, self); }

  // Declaration order matters from here on: database takes its number from db, and classes and
  // ticks must be in place before host builds a control and be undone after it is gone.
  LanguageSession db{false};
  TempDir dir;
  TestDatabase database{"ProjectDb", db.number};
  TVlnEasyScripting scripting;
  ScopedTimerClass classes;
  ScopedManualTicks ticks;
  TQelTestFormHost host;
};

TEST_F(TimerTest, ElementRoundTrips) {
  const struct {
    const char* name;
    int version;
    uint8_t enabled;
    int32_t interval;
    bool readEnabled;
    int readInterval;
  } cases[] = {
      {"enabled, 15 tenths", kQelMaskVersion, 1, 15, true, 15},
      {"disabled", kQelMaskVersion, 0, 100, false, 100},
      {"the largest interval", kQelMaskVersion, 1, TQelTimer::kMaxInterval, true, TQelTimer::kMaxInterval},
      {"beyond it loads as 0", kQelMaskVersion, 1, TQelTimer::kMaxInterval + 1, true, 0},
      {"negative loads as 0", kQelMaskVersion, 1, -5, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQelTimerElement element;
    element.Enabled = c.enabled;
    element.Interval = c.interval;
    element.Action = {1, "Weiter"};
    ThvMemoryStream stream;
    QelWriteMaskElement(stream, element);
    // Writing leaves the stream at its end, so it is rewound before the element is read back.
    stream.SetPosition(0);
    std::unique_ptr<TQelMaskElement> read = QelReadMaskElement(stream, c.version, 0);
    TQelTimer timer({&host, &host, nullptr, false});
    timer.ReadProperties(*read);
    EXPECT_EQ(timer.TimerEnabled(), c.readEnabled);
    EXPECT_EQ(timer.Interval(), c.readInterval);
    // Interval counts tenths of a second and the source milliseconds, so 15 becomes 1500. The
    // largest interval, 21474836, gives 2147483600, which still fits an int; one more would give
    // 2147483700, above 2147483647.
    EXPECT_EQ(timer.TickSource().Interval(), c.readInterval * 100);
    EXPECT_EQ(timer.OnTimerActionText(), "Weiter");
    std::unique_ptr<TQelMaskElement> written;
    // The pointer goes in empty, so WriteProperties has to create the element itself.
    timer.WriteProperties(written);
    const auto& back = dynamic_cast<const TQelTimerElement&>(*written);
    EXPECT_EQ(back.Enabled, c.readEnabled ? 1 : 0);
    // An interval out of range is written back as the 0 it was loaded as, so the original number
    // does not survive the round trip.
    EXPECT_EQ(back.Interval, c.readInterval);
    EXPECT_EQ(back.Action, (TQelMaskAction{1, "Weiter"}));
    EXPECT_EQ(back.FrameType, 0) << "a timer has no frame";
  }
  // A new control writes disabled and 10; a new element holds 100.
  TQelTimer fresh({&host, &host, nullptr, false});
  std::unique_ptr<TQelMaskElement> written;
  // The returned element is a temporary that lives until the end of this statement, long enough to
  // read its interval.
  EXPECT_EQ(dynamic_cast<TQelTimerElement&>(*fresh.CreateMaskElement()).Interval, 100);
  fresh.WriteProperties(written);
  EXPECT_EQ(dynamic_cast<TQelTimerElement&>(*written).Enabled, 0);
  EXPECT_EQ(dynamic_cast<TQelTimerElement&>(*written).Interval, 10);
  EXPECT_EQ(written->Color, TQelTimerElement().Color) << "no colour written";
}

TEST_F(TimerTest, TicksCallOnTimerOutsideTheDesignerOnly) {
  auto element = std::make_unique<TQelTimerElement>();
  element->Enabled = 1;
  element->Interval = 15;
  TQelTimer* timer = Build(std::move(element));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(Source(*timer).Interval(), 1500);
  int calls = 0;
  QObject* sender = nullptr;
  timer->OnTimer = [&](QObject* s) {
    ++calls;
    sender = s;
  };
  EXPECT_TRUE(Source(*timer).Tick());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sender, timer);
  // Interval 0 stops the ticks; disabled there are none.
  timer->SetInterval(0);
  EXPECT_FALSE(Source(*timer).Tick());
  // The interval is made positive again first, so that only the cleared enabled flag can stop the
  // next tick.
  timer->SetInterval(3);
  timer->SetTimerEnabled(false);
  EXPECT_FALSE(Source(*timer).Tick());
  timer->SetTimerEnabled(true);
  // A tick while the procedure still runs is dropped.
  timer->OnTimer = [&](QObject*) {
    ++calls;
    // The source is still running here, so this nested tick does reach the timer, which has to
    // drop it itself; otherwise the handler would call itself without end.
    Source(*timer).Tick();
  };
  Source(*timer).Tick();
  // One call came from the first tick and one from the outer tick just made; the nested one adds
  // nothing.
  EXPECT_EQ(calls, 2);
  // In the designer the source runs but nothing is called.
  host.IsDesigning = true;
  // True shows that the source ticked, so the unchanged count below comes from the timer holding
  // the call back.
  EXPECT_TRUE(Source(*timer).Tick());
  EXPECT_EQ(calls, 2);
}

TEST_F(TimerTest, LanguageMembersEnabledAndInterval) {
  TQelTimer* timer = Build(std::make_unique<TQelTimerElement>());
  const int32_t object = timer->GetScriptObject();
  ASSERT_GT(object, 0);
  // These are the defaults of a new element, loaded by Build; a bare control would have an
  // interval of 10.
  EXPECT_EQ(Eval("Enabled", object), "I:0");
  EXPECT_EQ(Eval("Interval", object), "I:100");
  // The rows run in order on the same timer, so each expected state includes what earlier rows
  // left. The two refused intervals, for example, keep the maximum set by the row before them.
  const struct {
    const char* statement;
    int16_t status;
    bool enabled;
    int interval;
  } cases[] = {
      {"Enabled := 1", 0, true, 100},
      {"Enabled := 256", 0, false, 100},  // only the low byte counts
      {"Enabled := 2", 0, true, 100},
      {"Interval := 15", 0, true, 15},
      {"Interval := 0", 0, true, 0},
      {"Interval := 21474836", 0, true, TQelTimer::kMaxInterval},
      {"Interval := 21474837", -43, true, TQelTimer::kMaxInterval},
      {"Interval := -1", -43, true, TQelTimer::kMaxInterval},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    // The frame imitates an assignment from the language: the object's handle lies below the value
    // to assign.
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushInt64(0);
    frame.PushInt64(object);
    const std::string statement = c.statement;
    // Takes the number after the assignment sign: in "Enabled := 256" the sign is found at 8, and
    // skipping its three characters leaves "256".
    const int64_t value = std::stoll(statement.substr(statement.find(":= ") + 3));
    frame.PushInt64(value);
    // No row expects 77, so a dispatch that fails to set the status is noticed.
    int16_t status = 77;
    // Access kind 235 assigns; member 9 is Enabled and 10 is Interval, chosen by the statement's
    // first letter.
    timer->ScriptDispatch(235, statement[0] == 'E' ? 9 : 10, status, &frame, 1);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(timer->TimerEnabled(), c.enabled);
    EXPECT_EQ(timer->Interval(), c.interval);
    // An accepted assignment is repeated as a real statement and must give the same state. A
    // refused one is checked by its error text instead, status -43 going with message 43.
    if (c.status == 0) {
      scripting.ExecuteStatement(object, c.statement, nullptr);
      EXPECT_EQ(timer->TimerEnabled(), c.enabled);
      EXPECT_EQ(timer->Interval(), c.interval);
    } else {
      EXPECT_EQ(hvWideToAnsi(QelControlsLastError()), VlnErrorMessage(43).value_or(""));
    }
  }
  EXPECT_EQ(Eval("Interval", object), "I:" + std::to_string(TQelTimer::kMaxInterval));
  // Other access kinds leave the status alone.
  int16_t status = 77;
  // The frame is null, so this access kind must be passed over without reading the stack.
  timer->ScriptDispatch(99, 10, status, nullptr, 1);
  EXPECT_EQ(status, 77);
}

TEST_F(TimerTest, InspectorActionEntries) {
  TQelTimer* timer = Build(std::make_unique<TQelTimerElement>());
  EXPECT_EQ(timer->GetPropertyEditorKind("OnTimerAction"), 1);
  // With no macro creator set, the entry falls back to the control's name followed by "Aktion".
  EXPECT_TRUE(timer->SetPropertyValue("OnTimerAction", "<Neues Makro>"));
  EXPECT_EQ(timer->OnTimerActionText(), "UhrAktion");
  // The creator receives the proposed name by reference and may change it; what it leaves there
  // becomes the action.
  timer->SetNewMacroCreator([](QObject*, std::string& name) { name += "2"; });
  EXPECT_TRUE(timer->SetPropertyValue("OnTimerAction", "<Neues Makro>"));
  EXPECT_EQ(timer->OnTimerActionText(), "UhrAktion2");
  // Captured by reference, so setting it to true later turns the same assistant from cancelling to
  // accepting.
  bool answer = false;
  std::u16string seen;
  timer->SetFormulaAssistant([&](QObject*, bool isCondition, std::u16string& text) {
    EXPECT_FALSE(isCondition);
    seen = text;
    // The text is changed even when the answer is false, which proves that a cancelled edit is
    // discarded.
    text = u"Neu";
    return answer;
  });
  // The call returns true even though the assistant declined: the result says that the entry was
  // handled, not that the action changed.
  EXPECT_TRUE(timer->SetPropertyValue("OnTimerAction", "<Formel-Assistent>"));
  EXPECT_EQ(seen, u"UhrAktion2");
  EXPECT_EQ(timer->OnTimerActionText(), "UhrAktion2");
  answer = true;
  EXPECT_TRUE(timer->SetPropertyValue("OnTimerAction", "<Formel-Assistent>"));
  EXPECT_EQ(timer->OnTimerActionText(), "Neu");
  timer->SetValueListProvider([](QObject*, std::vector<std::string>& list) { list = {"A", "B"}; });
  EXPECT_EQ(timer->GetPropertyValues("OnTimerAction"), (std::vector<std::string>{"A", "B"}));
  for (const char* name : {"Interval", "Enabled", "QelName", "OnTimerAction"})
    EXPECT_TRUE(timer->IsPropertyVisible(name));
  for (const char* name : {"Left", "Color", "Hint", "FrameType"}) EXPECT_FALSE(timer->IsPropertyVisible(name));
  std::string message;
  // The probe prints current values and value lists, so the state left by the steps above can show
  // up in the golden text.
  EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(timer), "PropertiesTimer", message)) << message;
}

TEST_F(TimerTest, PictureInTheDesignerOnly) {
  TQelTimer* timer = Build(std::make_unique<TQelTimerElement>());
  // Any size other than 24 by 24 will do, so that the snap in the designer can be seen.
  timer->resize(60, 60);
  host.resize(80, 80);
  host.show();
  // Running: the paint leaves the size alone.
  timer->grab();
  EXPECT_EQ(timer->size(), QSize(60, 60));
  host.IsDesigning = true;
  // The size is corrected while painting, so it takes a grab to trigger it after the switch to the
  // designer.
  timer->grab();
  EXPECT_EQ(timer->size(), QSize(24, 24)) << "snaps back at its next paint";
  EXPECT_TRUE(MatchesGolden(QelTimerPicture(), "TimerIcon"));
  host.hide();
}

}  // namespace
