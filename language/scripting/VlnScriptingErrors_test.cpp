// The database errors the scripting components raise: the plain error for a
// session or server that is gone, the engine's error with the session's
// recorded reason, and the expression error that shows where the text
// failed.
#include "language/scripting/VlnScriptingErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session/VlnServices.h"
#include "engine/relations/testsupport/ListedSession.h"
#include "language/testsupport/LanguageSession.h"

namespace {

struct Outcome {
  std::string kind;
  std::string message;
  int reason = -1;
};

Outcome Raise(int32_t session, int status) {
  try {
    VlnDatabaseError(session, "Kontext", status);
  } catch (const EVorlaneDBError& e) {
    EXPECT_EQ(e.ErrorCode, status);
    return {"EVorlaneDBError", e.what(), e.Reason};
  } catch (const EDatabaseError& e) {
    return {"EDatabaseError", e.what()};
  }
  return {};
}

TEST(ScriptingErrorsTest, StatusesBecomeTheirDatabaseErrors) {
  LanguageSession db(false);
  ASSERT_TRUE(db.Ok());
  struct Case {
    const char* what;
    int status;
    bool sessionError;
    Outcome expected;
  };
  const std::vector<Case> cases = {
      {"server gone", -106, true, {"EDatabaseError", "Kontext: Der Datenbank-Server ist nicht verfügbar"}},
      {"session invalid", -105, false, {"EDatabaseError", "Kontext: Der Sitzungs-Handle ist ungültig"}},
      {"no reason recorded", -11, false, {"EVorlaneDBError", "Kontext: Datensatz existiert nicht", 0}},
      {"unknown status", -999, false, {"EVorlaneDBError", "Kontext: Unbekannter Fehler", 0}},
      {"engine failure with reason", -100, true, {"EVorlaneDBError", "Kontext: Unbekannter Bezeichner \"abc\"", 50}},
      {"status with reason", -7, true,
       {"EVorlaneDBError", "Kontext: Ungültiger Ausdruck. Unbekannter Bezeichner \"abc\"", 50}},
      {"delete refused with reason", -20, true,
       {"EVorlaneDBError", "Kontext: Kann Datensatz nicht löschen. Unbekannter Bezeichner \"abc\"", 50}},
      {"engine failure without reason", -100, false, {"EVorlaneDBError", "Kontext: ", 0}},
  };
  for (const Case& c : cases) {
    db.session->Services()->ClearError();
    if (c.sessionError) db.session->Services()->SetError(50, std::string("abc"));
    const Outcome o = Raise(db.number, c.status);
    EXPECT_EQ(o.kind, c.expected.kind) << c.what;
    EXPECT_EQ(o.message, c.expected.message) << c.what;
    EXPECT_EQ(o.reason, c.expected.reason) << c.what;
  }
}

TEST(ScriptingErrorsTest, ExpressionErrorShowsTheTextBeforeTheError) {
  LanguageSession db(false);
  ASSERT_TRUE(db.Ok());
  db.session->Services()->ClearError();
  db.session->Services()->SetErrorAt(50, u"abc", true, u"1 + abc * 2", 4);
  try {
    VlnRaiseExpressionError(db.number, u"1 + abc * 2", -7);
    FAIL() << "nothing raised";
  } catch (const EVorlaneDBExpressionError& e) {
    EXPECT_EQ(e.TextBeforeError, "1 + a");
    EXPECT_EQ(e.Reason, 50);
    EXPECT_EQ(std::string(e.what()),
              "Ungültiger Ausdruck\r\n1 + abc * 2\r\nHinter\r\n1 + a\r\n" + e.ErrorDetail);
    EXPECT_NE(e.ErrorDetail.find("abc"), std::string::npos) << e.ErrorDetail;
  }
  // A session that is gone still gives the status and the expression.
  try {
    VlnRaiseExpressionError(0, u"x", -7);
    FAIL() << "nothing raised";
  } catch (const EVorlaneDBExpressionError& e) {
    EXPECT_EQ(std::string(e.what()), "Ungültiger Ausdruck\r\nx\r\nHinter\r\n\r\n");
    EXPECT_EQ(e.Reason, 0);
  }
}

// The formatted forms and the check build the same message from a format
// and its arguments; a status of 0 or above raises nothing.
TEST(ScriptingErrorsTest, FormattedFormsAndTheCheck) {
  LanguageSession db(false);
  ASSERT_TRUE(db.Ok());
  db.session->Services()->ClearError();
  EXPECT_NO_THROW(VlnCheckResult(0, db.number, "Opening table \"%s\"", "a"));
  EXPECT_NO_THROW(VlnCheckResult(3, db.number, "Opening table \"%s\"", "a"));
  try {
    VlnCheckResult(-11, db.number, "Opening table \"%s\"", "Kunden");
    FAIL() << "nothing raised";
  } catch (const EVorlaneDBError& e) {
    EXPECT_STREQ(e.what(), "Opening table \"Kunden\": Datensatz existiert nicht");
    EXPECT_EQ(e.ErrorCode, -11);
    EXPECT_EQ(e.Reason, 0);
  }
  // A session that is only being set up (-1) has no reason to give.
  try {
    VlnDatabaseErrorFmt(-1, -20, "Positionieren auf Datensatz Nummer %d", 17);
    FAIL() << "nothing raised";
  } catch (const EVorlaneDBError& e) {
    EXPECT_STREQ(e.what(), "Positionieren auf Datensatz Nummer 17: Kann Datensatz nicht löschen");
  }
  try {
    DatabaseErrorFmt("Datensatz %d nicht gefunden", 4);
    FAIL() << "nothing raised";
  } catch (const EVorlaneDBError&) {
    FAIL() << "the plain error carries no status";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Datensatz 4 nicht gefunden");
  }
  EXPECT_THROW(DatabaseError("This record has been deleted"), EDatabaseError);
}

// The reason is read through the flat interface, which also answers for a
// session whose database is not open: the reason recorded there reaches the
// message.
TEST(ScriptingErrorsTest, ReasonOfASessionWithoutDatabase) {
  TVlnLocalSession* session = nullptr;
  const int number = StartListedSession(session);
  ASSERT_GT(number, 0);
  ASSERT_FALSE(session->IsActive());
  session->Services()->SetError(50, std::string("abc"));
  const Outcome o = Raise(number, -58);
  EndListedSession(number);
  EXPECT_EQ(o.kind, "EVorlaneDBError");
  EXPECT_EQ(o.reason, 50);
  EXPECT_NE(o.message.find("Unbekannter Bezeichner \"abc\""), std::string::npos) << o.message;
}

TEST(ScriptingErrorsTest, EasyExceptionsCarryTheirFieldsInTheirMessages) {
  const EEasyCompiler compile(-61, "Fehler beim Kompilieren", "a.mod", 3, 7, "x := (", "Ausdruck erwartet");
  EXPECT_STREQ(compile.what(),
               "Fehler beim Kompilieren (61) beim Übersetzen von a.mod in Zeile 3, Spalte 7\r\nx := (\r\nUrsache: "
               "Ausdruck erwartet.");
  const EEasyRuntime run(-7, "Ungültiger Ausdruck", "x := 1 div 0", 2, 9, "a.mod", "Division durch Null");
  EXPECT_STREQ(run.what(),
               "Ungültiger Ausdruck beim Ausführen der Anweisung:\r\nx := 1 div 0\r\nan Position 9.\r\nUrsache: "
               "Division durch Null.");
  EXPECT_EQ(run.Line, 2);
  EXPECT_EQ(compile.Column, 7);
}

}  // namespace
