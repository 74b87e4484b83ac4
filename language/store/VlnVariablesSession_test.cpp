// A local session with the language registered: opening the database makes
// the predefined session variables and points external calls at the
// database's folder; closing it resets the store.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "foundation/testsupport/TempDir.h"
#include "language/external/VlnExternalCalls.h"
#include "language/store/VlnVariables.h"
#include "engine/relations/testsupport/ListedSession.h"

namespace {

class LanguageSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnRegisterVariablesStore();
    VlnRegisterExternalCalls();
    number = StartListedSession(session);
    ASSERT_GT(number, 0);
  }
  void TearDown() override {
    EndListedSession(number);
  }

  TVlnLocalSession* session = nullptr;  // owned by the session list
  int number = 0;
  TempDir temp;
};

TEST_F(LanguageSessionTest, OpenAndCloseDatabase) {
  VlnVariables::TVlnVariables& store = VlnVariablesOf(*session->Services());
  const std::string folder = temp.File("db");
  std::filesystem::create_directories(folder);
  session->SetDatabasePath(folder);
  ASSERT_EQ(session->OpenDatabase(), 0);
  EXPECT_EQ(store.FindGlobal("Fehler"), 8193);
  EXPECT_EQ(store.FindGlobal("T-Eingabe"), 8201);
  EXPECT_EQ(VlnExternalCallsOf(*session->Services()).BaseDirectory(), folder + "/");
  store.AddSingle("x", false, ValueType::Integer);
  EXPECT_GT(store.HighestSlot(), 0);
  ASSERT_EQ(session->CloseDatabase(), 0);
  EXPECT_EQ(store.HighestSlot(), 0);   // the program's variables went with the database
  EXPECT_EQ(store.GlobalCount(), 9);   // the session variables stay
}

}  // namespace
