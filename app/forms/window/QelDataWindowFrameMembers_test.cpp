// The project object's form members through the frame, as a program calls
// them: OpenForm opens another window of a form each time, ActivateForm
// opens one and then activates it, FindDataWnd gives the open window's or
// one of its controls' object; a form that is not there gives -1.  And a
// form file that is missing when the project opens is told in words the
// user can read.
#include "app/forms/window/QelDataWindowFrame.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"
#include "app/shell/model/QelHostLibrary.h"
#include "app/shell/model/QelObjectModel.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

class DataWindowFrameMembersTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
  }
  std::vector<TQelDataWindow*> Windows(const std::string& name) const {
    std::vector<TQelDataWindow*> windows;
    for (QWidget* child : frame->Children())
      if (auto* window = dynamic_cast<TQelDataWindow*>(child); window != nullptr && window->ElementName == name)
        windows.push_back(window);
    return windows;
  }
  // A member of the project object as a program calls it: its integer
  // result.
  enum Member { kOpenForm = 5, kFindDataWnd = 6, kActivateForm = 9 };
  int64_t Call(Member member, const std::vector<std::u16string>& texts) {
    TUserStackBuilder args;
    args.NewFrame();
    args.PushInt64(-1);
    args.PushInt64(frame->ObjectModel()->GlobalObject());
    for (const std::u16string& text : texts) args.PushText(text);
    int16_t status = 99;
    frame->ObjectModel()->Host().CallHostFunction(235, member, status, &args, true);
    EXPECT_EQ(status, 0);
    return args.Entry(0)->Integer;
  }
};

TEST_F(DataWindowFrameMembersTest, OpenFormOpensAnotherWindowActivateFormOnlyOne) {
  ScopedMessageAnswers answers;
  struct Step {
    Member member;
    std::u16string form;
    int64_t result;
    size_t kunden;
  };
  const Step steps[] = {
      {kActivateForm, u"Kunden.Kunden", 0, 1}, {kActivateForm, u"kunden.KUNDEN", 0, 1},
      {kOpenForm, u"Kunden.Kunden", 0, 2},     {kOpenForm, u"Kunden.Kunden", 0, 3},
      {kOpenForm, u"Kunden.Fehlt", -1, 3},     {kOpenForm, u"Fehlt.Kunden", -1, 3},
      {kActivateForm, u"Kunden", -1, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(hvWideToUtf8(step.form) + (step.member == kOpenForm ? " opened" : " activated"));
    EXPECT_EQ(Call(step.member, {step.form}), step.result);
    EXPECT_EQ(Windows("Kunden.Kunden").size(), step.kunden);
  }
  EXPECT_TRUE(answers.Asked().empty());
}

TEST_F(DataWindowFrameMembersTest, FindDataWndGivesTheWindowsOrAControlsObjectElseZero) {
  ScopedMessageAnswers answers;
  // A window registers its object as it is shown.
  frame->show();
  EXPECT_EQ(Call(kFindDataWnd, {u"Kunden.Kunden", u""}), 0);
  EXPECT_EQ(Call(kActivateForm, {u"Kunden.Kunden"}), 0);
  ASSERT_EQ(Windows("Kunden.Kunden").size(), 1u);
  QApplication::processEvents();
  TQelDataWindow& window = *Windows("Kunden.Kunden").front();
  ASSERT_GT(window.ScriptObject(), 0);
  QWidget* name = window.FindControlByName("NameEdit");
  ASSERT_NE(name, nullptr);
  const int32_t nameObject = QelMaskControlOf(name)->GetScriptObject();
  ASSERT_GT(nameObject, 0);
  EXPECT_EQ(Call(kFindDataWnd, {u"Kunden.Kunden", u""}), window.ScriptObject());
  EXPECT_EQ(Call(kFindDataWnd, {u"kunden.kunden", u"NameEdit"}), nameObject);
  EXPECT_EQ(Call(kFindDataWnd, {u"Kunden.Kunden", u"Fehlt"}), 0);
  EXPECT_EQ(Call(kFindDataWnd, {u"Artikel.Artikel", u""}), 0);
  EXPECT_TRUE(answers.Asked().empty());
}

// The form class of a form whose file has gone cannot be registered: the
// message carries the file error's umlauts as they are.
TEST_F(DataWindowFrameMembersTest, AMissingFormFileIsToldReadablyWhenTheProjectOpens) {
  frame->CloseProject();
  std::filesystem::remove(demo.File("Kunden.frm"));
  ScopedMessageAnswers answers;
  ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
  ASSERT_EQ(answers.Asked().size(), 1u);
  const std::string text = answers.Asked()[0].text.toStdString();
  EXPECT_EQ(text.rfind("Fehler beim Registrieren der Formularklasse Die Datei kann nicht geöffnet werden: ", 0), 0u)
      << text;
  EXPECT_EQ(text.find("Ã"), std::string::npos) << text;
}

}  // namespace
