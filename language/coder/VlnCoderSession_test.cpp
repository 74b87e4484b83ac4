// The coder in a real local session: created through the factory that the
// language's start-up registers, over the session's open table files.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/relations/testsupport/SessionTestSupport.h"
#include "language/VlnLanguage.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/coder/testsupport/CodeBytes.h"

namespace {

// Runs the coder against database folders created in a temporary directory, once with the language
// started and once with it ended. The fixture starts the language before the base class sets up
// the session and ends it after the session is torn down, so the coder factory is registered for
// the session's whole life. Each test then looks at what opening and closing the database does to
// the coder held by the services object.
class CoderSessionTest : public LocalSessionTest {
 protected:
  // Ending the language first gives every test the same starting state, even when an earlier one
  // left it started.
  void SetUp() override {
    VlnEndLanguage();
    VlnStartLanguage();
    LocalSessionTest::SetUp();
  }
  void TearDown() override {
    LocalSessionTest::TearDown();
    VlnEndLanguage();
  }
  TempDir temp;
};

TEST_F(CoderSessionTest, OpeningADatabaseGivesTheSessionACoder) {
  const std::string folder = temp.File("db");
  std::filesystem::create_directories(folder);
  session->SetDatabasePath(folder);
  ASSERT_EQ(session->OpenDatabase(), 0);
  auto* coder = dynamic_cast<TVlnCoreCoder*>(Services()->Coder());
  ASSERT_NE(coder, nullptr);
  ASSERT_EQ(CreateSessionTable(*session, "Kunden", {TestColumn("Name", kTypeString, 20), TestColumn("Umsatz", kTypeFloat, 2)}), 0);
  const int slot = session->OpenTable("Kunden", u"", 15, false, 0, false, false);
  ASSERT_GT(slot, 0);
  TVlnCode code;
  TVlnTableSet used{};
  ASSERT_EQ(coder->CompileText(0, 0, u"Kunden.Umsatz > 1", code, used), 0) << Services()->GetErrorText();
  EXPECT_EQ(CodeText(code), CodeText(CodeOf({185, slot, 2, 0, 133, 68, 1})));
  EXPECT_TRUE(VlnSetContains(used, slot));
  ASSERT_EQ(session->CloseDatabase(), 0);
  // Closing the database takes the coder away from the services, so the pointer fetched above must
  // not be used from here on.
  EXPECT_EQ(Services()->Coder(), nullptr);
}

TEST_F(CoderSessionTest, WithoutTheLanguageASessionHasNoCoder) {
  // This has to come before OpenDatabase, which is the step that gives the session its coder.
  // TearDown ends the language a second time.
  VlnEndLanguage();
  const std::string folder = temp.File("db");
  std::filesystem::create_directories(folder);
  session->SetDatabasePath(folder);
  ASSERT_EQ(session->OpenDatabase(), 0);
  EXPECT_EQ(Services()->Coder(), nullptr);
  ASSERT_EQ(session->CloseDatabase(), 0);
}

}  // namespace
