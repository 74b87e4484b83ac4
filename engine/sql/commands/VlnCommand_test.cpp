// The command base: what Check hands on when binding the statement fails,
// and what it leaves in the session for the caller to show.
#include "engine/sql/commands/VlnCommand.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnSqlCommand.h"
#include "engine/relations/testsupport/ListedSession.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"

namespace {

// Runs a command's Check against a statement model that fails on demand, and compares the returned
// status with the error left in the session's services. FailingCommand hands its base a
// FailingModel on the same session; Check leads to the model's Bind, which returns itself or
// throws. The fixture starts the session before the test and ends it afterwards.
enum class Failure { None, Engine, Standard, Other };

// A statement model whose binding fails the way it is told to.
class FailingModel : public TVlnSqlCommand {
 public:
  FailingModel(TVlnLocalSession* session, Failure failure) : TVlnSqlCommand(session), failure_(failure) {}
  std::u16string GetSqlText() const override { return u"SELECT 1"; }
  TVlnSqlCommand* Bind(TVlnDbContext*, uint8_t) override {
    switch (failure_) {
      case Failure::Engine:
        // Relies on VlnRaiseEngineError not returning; if it did, control would fall into the
        // Standard case.
        VlnRaiseEngineError(vleTableNotFound, "kunde");
      case Failure::Standard:
        throw std::runtime_error("Could not create index.");
      case Failure::Other:
        // An int is no std::exception, so only a catch-all handler can take it.
        throw 42;
      case Failure::None:
        break;
    }
    return this;
  }

 private:
  Failure failure_;
};

class FailingCommand : public TVlnCommand {
 public:
  FailingCommand(TVlnLocalSession* session, Failure failure)
      : TVlnCommand(session, std::make_unique<FailingModel>(session, failure)) {}
  int OpenTables() override { return 0; }
};

class CommandCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    number_ = StartListedSession(session_);
    ASSERT_GT(number_, 0);
  }
  void TearDown() override {
    // TearDown runs even after the assertion in SetUp has failed, so a session is ended only if
    // one was started.
    if (number_ > 0) EndListedSession(number_);
  }
  TVlnServices& Services() { return *session_->Services(); }

  TVlnLocalSession* session_ = nullptr;
  int number_ = 0;
};

struct CheckCase {
  Failure failure;
  int status;
  int error;                  // recorded engine error; 0 for none
  const char* textContains;   // part of the recorded message
};

TEST_F(CommandCheckTest, AFailedBindingGivesItsStatusAndLeavesAnErrorToShow) {
  const CheckCase cases[] = {
      {Failure::None, 0, 0, ""},
      {Failure::Engine, -100, vleTableNotFound, "kunde"},
      {Failure::Standard, -102, vleException, "Could not create index."},
      {Failure::Other, -102, vleException, ""},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    // The cases share one session; without this, an error left by one case could satisfy the next.
    Services().ClearError();
    FailingCommand command(session_, c.failure);
    EXPECT_EQ(command.Check(), c.status);
    EXPECT_EQ(-Services().ErrorNumber(), c.error);
    const std::string text = Services().GetErrorText();
    if (c.error == 0) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text, "");
      // An empty textContains is found at position 0, so Failure::Other is held only to a
      // non-empty text.
      EXPECT_NE(text.find(c.textContains), std::string::npos) << text;
    }
  }
}

}  // namespace
