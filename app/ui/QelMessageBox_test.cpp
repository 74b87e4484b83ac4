/*
 * Checks the message boxes and dialog runs along both ways of answering. Scoped answerers stand in
 * for the user to show what a request carries and how a dialog run ends, while boxes built without
 * being run show their captions, defaults and answers. One box is really shown, compared with a
 * stored image and clicked.
 */
#include "app/ui/QelMessageBox.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// Pairs each button's caption with its answer and sorts by answer number, so the expected lists
// need not follow the order in which the box returns its buttons.
std::vector<std::pair<std::string, int>> ButtonsOf(QMessageBox& box) {
  std::vector<std::pair<std::string, int>> out;
  for (QAbstractButton* b : box.buttons()) out.emplace_back(b->text().toStdString(), QelMessageBoxAnswer(box, b));
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second < b.second; });
  return out;
}

}  // namespace

TEST(QelMessageBox, AnswererSeesTheRequestAndGivesTheAnswer) {
  ScopedMessageAnswers answers({idNo});
  EXPECT_EQ(QelMessageBox(nullptr, "Speichern?", "Frage", mbYesNoCancel, miQuestion), idNo);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Speichern?");
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Frage");
  EXPECT_EQ(answers.Asked()[0].buttons, mbYesNoCancel);
  EXPECT_EQ(answers.Asked()[0].icon, miQuestion);
}

TEST(QelMessageBox, ErrorBoxHasCaptionFehler) {
  // No answer is supplied, since QelShowError discards the one it gets; only the recorded request
  // matters.
  ScopedMessageAnswers answers;
  QelShowError(nullptr, "Datei fehlt");
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(answers.Asked()[0].icon, miError);
  EXPECT_EQ(answers.Asked()[0].buttons, mbOK);
}

TEST(QelMessageBox, ButtonSetsCarryGermanCaptions) {
  using Buttons = std::vector<std::pair<std::string, int>>;
  // Expected buttons stand by rising answer number, not in the set's order: mbYesNoCancel lists
  // idCancel, 2, first though its default is idYes, 6.
  struct Case {
    TQelMessageButtons buttons;
    Buttons expected;
    int escape;
    int defaultAnswer;
  };
  const Case cases[] = {
      {mbOK, {{"OK", idOK}}, idOK, idOK},
      {mbOKCancel, {{"OK", idOK}, {"Abbrechen", idCancel}}, idCancel, idOK},
      {mbAbortRetryIgnore, {{"Abbrechen", idAbort}, {"Wiederholen", idRetry}, {"Ignorieren", idIgnore}}, idCancel, idAbort},
      {mbYesNoCancel, {{"Abbrechen", idCancel}, {"Ja", idYes}, {"Nein", idNo}}, idCancel, idYes},
      {mbYesNo, {{"Ja", idYes}, {"Nein", idNo}}, idNo, idYes},
      {mbRetryCancel, {{"Abbrechen", idCancel}, {"Wiederholen", idRetry}}, idCancel, idRetry},
  };
  for (const Case& c : cases) {
    auto box = QelCreateMessageBox(nullptr, {"Text", "Titel", c.buttons, miNone});
    EXPECT_EQ(ButtonsOf(*box), c.expected) << c.buttons;
    // A null button stands for none clicked and gives the escape answer.
    EXPECT_EQ(QelMessageBoxAnswer(*box, nullptr), c.escape) << c.buttons;
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(QelMessageBoxAnswer(*box, box->defaultButton()), c.defaultAnswer) << c.buttons;
  }
}

TEST(QelMessageBox, ClickingAButtonGivesItsAnswer) {
  auto box = QelCreateMessageBox(nullptr, {"Soll die Tabelle gelöscht werden?", "Bestätigung", mbYesNo, miQuestion});
  // Shown without exec(), which would block, so that the test itself can compare the image and
  // click; the image comes first because the click hides the box.
  box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  EXPECT_TRUE(MatchesGolden(GrabWidget(box.get()), "MessageBoxYesNo"));
  QAbstractButton* no = nullptr;
  for (QAbstractButton* b : box->buttons())
    if (b->text() == "Nein") no = b;
  ASSERT_NE(no, nullptr);
  QTest::mouseClick(no, Qt::LeftButton);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(QelMessageBoxAnswer(*box, box->clickedButton()), idNo);
}

TEST(QelExecDialog, AnswererWorksTheShownDialog) {
  QDialog dialog;
  auto* edit = new QLineEdit(&dialog);
  auto* ok = new QPushButton("OK", &dialog);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  bool shownWhenAsked = false;
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    // Recorded inside the answerer, as the dialog is hidden again by the time QelExecDialog
    // returns.
    shownWhenAsked = d.isVisible();
    QTest::keyClicks(edit, "abc");
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Accepted);
  EXPECT_TRUE(shownWhenAsked);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(edit->text().toStdString(), "abc");
}

TEST(QelExecDialog, DialogLeftOpenByTheAnswererIsRejected) {
  QDialog dialog;
  // Does nothing, so the dialog is still visible afterwards and QelExecDialog has to reject it.
  ScopedDialogAnswerer answerer([](QDialog&) {});
  EXPECT_EQ(QelExecDialog(dialog), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
}
