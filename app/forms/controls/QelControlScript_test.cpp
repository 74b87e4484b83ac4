// The controls' language objects on a real scripting session: registered
// by the host as it connects the controls, members 1 to 7 read and written
// with the control's object as the current object, member 0 answering the
// last error text once, and registering again after unregistering.
#include <gtest/gtest.h>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/testsupport/QelTestControls.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelHostCalls.h"
#include "language/scanner/UserStackBuilder.h"
#include "app/shell/model/testsupport/ObjectModelFixtures.h"

namespace {

// Each test gets an open scripting session and a form page with two elements, an input field named
// Preis and a line named Strich. Building the controls against that session gives them the script
// objects that the tests then use as the current object.
class ControlScriptTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = dir.Path().string();
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    // The host must know the session before BuildControls, because the controls get their script
    // objects while they are built.
    host.ScriptingSession = &scripting;
    auto page = QelCreateMaskPage(0);
    auto edit = std::make_unique<TQelInputField>();
    edit->Name = "Preis";
    edit->Left = 24;
    edit->Top = 48;
    edit->Right = 264;
    edit->Bottom = 108;
    edit->Hint = "Netto";
    edit->Color = 0x00102030;
    page->AddElement(std::move(edit));
    auto line = std::make_unique<TQelLineElement>();
    line->Name = "Strich";
    page->AddElement(std::move(line));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  void TearDown() override {
    // Controls go first, while the session is still open and their classes are still registered;
    // the session closes last. This is the reverse of SetUp.
    host.ClearControls();
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
  }
  // Answers the value as text with its kind in front, such as I:96 for an integer or S:Netto for a
  // string.
  std::string Eval(const std::string& expression, int32_t self) { return EvaluateText(scripting, expression, self); }

  // The order of these fields matters: database reads db.number when it is made, and host, which
  // points at scripting, is declared last and so destroyed first.
  LanguageSession db{false};
  TempDir dir;
  TestDatabase database{"ProjectDb", db.number};
  TVlnEasyScripting scripting;
  ScopedTestControlClasses classes;
  TQelTestFormHost host;
};

TEST_F(ControlScriptTest, CommonMembersReadAndWritten) {
  QWidget* edit = host.FindControl("Preis");
  ASSERT_NE(edit, nullptr);
  const int32_t object = QelMaskControlOf(edit)->GetScriptObject();
  ASSERT_GT(object, 0);
  EXPECT_GT(QelMaskControlOf(host.FindControl("Strich"))->GetScriptObject(), 0);
  EXPECT_EQ(Eval("Color", object), "I:" + std::to_string(0x00102030));
  EXPECT_EQ(Eval("Visible", object), "I:1");
  // The expected pixels fit the element's units times 2/5, cut to whole numbers: Left 24 gives 9.6
  // and so 9, Top 48 gives 19, the width 264 - 24 = 240 gives 96 and the height 108 - 48 = 60
  // gives 24.
  EXPECT_EQ(Eval("Left", object), "I:9");
  EXPECT_EQ(Eval("Top", object), "I:19");
  EXPECT_EQ(Eval("Width", object), "I:96");
  EXPECT_EQ(Eval("Height", object), "I:24");
  EXPECT_EQ(Eval("Hint", object), "S:Netto");

  // Script values are plain pixels: 30 arrives in the geometry as 30, without the scaling applied
  // to the element's units.
  scripting.ExecuteStatement(object, "Left := 30", nullptr);
  scripting.ExecuteStatement(object, "Top := 31", nullptr);
  scripting.ExecuteStatement(object, "Width := 50", nullptr);
  scripting.ExecuteStatement(object, "Height := 21", nullptr);
  scripting.ExecuteStatement(object, "Hint := \"Brutto\"", nullptr);
  scripting.ExecuteStatement(object, "Color := 255", nullptr);
  scripting.ExecuteStatement(object, "Visible := 0", nullptr);
  EXPECT_EQ(edit->geometry(), QRect(30, 31, 50, 21));
  EXPECT_EQ(edit->toolTip(), "Brutto");
  EXPECT_EQ(QelMaskControlOf(edit)->GetColor(), 255u);
  // isHidden reports an explicit hide of the control itself, so the check does not depend on
  // whether the parent window is shown.
  EXPECT_TRUE(edit->isHidden());
  EXPECT_EQ(Eval("Visible", object), "I:0");
}

TEST_F(ControlScriptTest, MemberZeroAnswersTheLastErrorOnce) {
  IQelMaskControl* edit = QelMaskControlOf(host.FindControl("Preis"));
  // Builds the call frame by hand: entry 0 is the text reference that takes the answer, entry 1
  // the object. Status starts at -1, so a 0 afterwards proves that the dispatch set it.
  auto readZero = [&](int16_t& status) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(edit->GetScriptObject());
    status = -1;
    edit->ScriptDispatch(kQelPropertyRead, 0, status, &frame, 1);
    return hvWideToUtf8(frame.Entry(0)->Text);
  };
  QelSetControlsLastError(u"Fehler im Element");
  int16_t status = -1;
  EXPECT_EQ(readZero(status), "Fehler im Element");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readZero(status), "");
  EXPECT_EQ(status, 0);
  // A member the class does not have leaves the status alone.
  status = 77;
  // The frame is null here, so an unknown member has to be turned down before anything is read
  // from or written to the frame.
  edit->ScriptDispatch(kQelPropertyRead, 99, status, nullptr, 1);
  EXPECT_EQ(status, 77);
}

TEST_F(ControlScriptTest, UnregisterAndRegisterAgain) {
  // Several rounds show that an unregistered control drops to object 0 and can get a valid object
  // again each time.
  for (int round = 0; round < 3; ++round) {
    for (QWidget* control : host.OwnedControls()) {
      IQelMaskControl* mask = QelMaskControlOf(control);
      mask->UnregisterScriptObject(scripting);
      EXPECT_EQ(mask->GetScriptObject(), 0);
      mask->RegisterScriptObject(scripting);
      EXPECT_GT(mask->GetScriptObject(), 0);
    }
  }
  // The object number is fetched after the loop, since each round gave up the earlier one.
  const int32_t object = QelMaskControlOf(host.FindControl("Preis"))->GetScriptObject();
  EXPECT_EQ(Eval("Width", object), "I:96");
}

// A grid's object of class "DataGrid": a compiled program's call of member
// 1205 runs the data controller's command 1205 with its argument; member 0
// answers the last error once; a member beyond the commands does nothing.
class TCommandRecorder : public IQelDataGridController {
 public:
  void DeleteCurrentRecord(bool) override {}
  void Navigate(int32_t) override {}
  void ToggleMarker() override {}
  void RemoveAllMarkers(bool) override {}
  bool DeleteActionEnabled() override { return true; }
  // Records the member and its first argument as text, so RemoveAllStars(1) becomes 1205(1), and
  // reports success through status 0.
  void ExecuteCommand(int16_t, int16_t member, int16_t& status, TUserStackBuilder* call) override {
    Calls.push_back(std::to_string(member) + "(" + std::to_string(QelArgInteger(call, 1)) + ")");
    status = 0;
  }
  std::vector<std::string> Calls;
};

TEST_F(ControlScriptTest, DataGridMembersFromAProgram) {
  auto grid = std::make_unique<TQelDataGrid>(TQelControlRequest{&host, &host, nullptr, false});
  auto recorder = std::make_unique<TCommandRecorder>();
  // The grid takes over the recorder in the next line, so the test keeps a reference; it is valid
  // as long as the grid holds that controller.
  TCommandRecorder& calls = *recorder;
  grid->SetController(std::move(recorder));
  grid->RegisterScriptObject(scripting);
  const int32_t object = grid->GetScriptObject();
  ASSERT_GT(object, 0);

  // Both statements run from one program text, and the differing arguments show that order and
  // values reach the controller.
  scripting.ExecuteStatement(object, "RemoveAllStars(1)\nRemoveAllStars(0)", nullptr);
  EXPECT_EQ(calls.Calls, (std::vector<std::string>{"1205(1)", "1205(0)"}));
  // 320 is the width the grid's constructor sets; no element was read into this grid.
  EXPECT_EQ(Eval("Width", object), "I:320") << "the common members";

  auto dispatch = [&](int16_t member, int16_t& status) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushTextRef(0, u"");
    frame.PushInt64(object);
    grid->ScriptDispatch(kQelPropertyRead, member, status, &frame, 1);
    return hvWideToUtf8(frame.Entry(0)->Text);
  };
  QelSetControlsLastError(u"Keine Markierungen");
  int16_t status = -1;
  EXPECT_EQ(dispatch(0, status), "Keine Markierungen");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dispatch(0, status), "");
  status = 77;
  dispatch(999, status);
  EXPECT_EQ(status, 77);
  EXPECT_EQ(calls.Calls.size(), 2u) << "999 reaches no command";
  // The grid was made by the test and not from the host's mask, so the test unregisters it itself,
  // before the grid is freed at the end of the body and before TearDown closes the session.
  grid->UnregisterScriptObject(scripting);
}

}  // namespace
