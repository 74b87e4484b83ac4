// How the design mode's expression evaluator looks: its widget tree and a
// golden picture with an expression and its value.
#include "app/designers/module/QelEvaluatorForm.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

TEST(QelEvaluatorFormTest, Look) {
  TEvaluatorForm evaluator;
  evaluator.ExpressionEdit()->setText(QStringLiteral("n * 2"));
  evaluator.ValueEdit()->setText(QStringLiteral("82"));
  evaluator.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&evaluator));
  // No focus: the caret blinks and would make the picture differ.
  evaluator.ExpressionEdit()->clearFocus();
  EXPECT_EQ(DumpWidgetTree(&evaluator),
            "TEvaluatorForm EvaluatorForm \"Ausdruck berechnen\" 360x110 visible enabled\n"
            "  QLineEdit ExpressionEdit \"n * 2\" 69,11 280x22 visible enabled\n"
            "  QLineEdit ValueEdit \"82\" 69,39 280x22 visible enabled\n"
            "  QLabel - \"Ausdruck\" 11,11 52x22 visible enabled\n"
            "  QLabel - \"Wert\" 11,39 26x22 visible enabled\n"
            "  QPushButton EvaluateButton \"Auswerten\" 183,77 80x22 visible enabled\n"
            "  QPushButton CloseButton \"C&lose\" 269,77 80x22 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&evaluator), "EvaluatorForm"));
}

}  // namespace
