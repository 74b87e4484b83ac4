// The form's record events (ONENTER, ONLEAVE, ONAFTERLEAVE) go to the host
// as the window's open and close events do: in the window object's
// context exactly when the form asks for form-related macros, else in
// none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/forms/window/testsupport/EditingFlowFixture.h"

namespace {

using Log = std::vector<std::string>;

TEST_F(EditingFlowTest, RecordEventsRunInTheWindowsContextExactlyWithTheFlag) {
  for (bool formContext : {false, true}) {
    SCOPED_TRACE(formContext);
    scripting.UnregisterClass(FormClassName);
    TQelMask mask;
    StandardForm(mask);
    auto fresh = NewWindow();
    fresh->FormContext = formContext;
    Open(mask, std::move(fresh));
    ASSERT_GT(window->RegisterFormClass(), 0);
    window->RegisterScriptObject();
    ASSERT_GT(window->ScriptObject(), 0);
    const int32_t self = window->ScriptObject();
    log.clear();
    window->OnRunMacro = [&](TQelDataWindow&, TVlnEasyModule&, bool, bool, int32_t context, const std::string& text) {
      if (text.rfind("Form", 0) == 0) log.push_back(text + "@" + (context == 0 ? "0" : context == self ? "self" : "?"));
    };
    ASSERT_TRUE(flow->SwitchEditMode(true));
    Type("NameEdit", "Zeller");
    PressEnter("NameEdit");
    flow->PostPending();
    const std::string at = formContext ? "@self" : "@0";
    EXPECT_EQ(log, (Log{"FormEnter" + at, "FormLeave" + at, "FormAfterLeave" + at}));
    window->UnregisterScriptObject();
    window.reset();
  }
}

}  // namespace
