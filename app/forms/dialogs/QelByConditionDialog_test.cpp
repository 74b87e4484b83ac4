/*
 * Drives the condition dialog through its own widgets, with simulated clicks and keys, and checks
 * the condition text, the value histories, the focus, the error messages and the exact layout. The
 * fixture builds a new dialog on the customers table for every test, so what a reused dialog
 * remembers shows only between steps or runs inside one test. For a modal run a
 * ScopedDialogAnswerer is set up first and QelExecDialog called after it; the lambda then works on
 * the dialog while it is open, and the results are read once the call has returned. Tests that
 * need no run set the widgets directly and read GetCondition().
 */
#include "app/forms/dialogs/QelByConditionDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <iostream>

#include "app/forms/dialogs/QelClickLabel.h"
#include "app/forms/dialogs/testsupport/DialogTables.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

// The dialog over "Kunden" (Name, Ort, Nr, Datum) beside the open "Orte".
class ConditionDialogTest : public DialogTablesTest {
 protected:
  int RowCount() const override { return 30; }
  void SetUp() override {
    DialogTablesTest::SetUp();
    // A failed ASSERT in the base class returns only from the base's SetUp, so without this check
    // the next lines would go on with a table that may not exist.
    if (HasFatalFailure()) return;
    dialog = std::make_unique<TQelByConditionDialog>();
    dialog->SetTable(customers.get());
  }
  void TearDown() override {
    // The dialog holds a bare pointer to the table it does not own, so it has to go before the
    // base class tears down the tables.
    dialog.reset();
    DialogTablesTest::TearDown();
  }

  // Chooses in a drop-down list as a user would: the entry with the text.
  static void Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    // ASSERT returns from this helper only: when the entry is missing the test is marked as
    // failed, but the caller runs on with the old selection. It also needs the helper to return
    // void.
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
  }
  void SetLine(int line, const QString& junction, const QString& field, const QString& comparison,
               const QString& value) {
    if (line > 0 && !junction.isNull()) Choose(dialog->JunctionBox(line), junction);
    if (!field.isEmpty()) Choose(dialog->FieldBox(line), field);
    if (!comparison.isEmpty()) Choose(dialog->ComparisonBox(line), comparison);
    // This changes only the text in the edit field and adds no entry to the drop-down list, so it
    // leaves the history alone.
    dialog->ValueBox(line)->setEditText(value);
  }
  static QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }

  std::unique_ptr<TQelByConditionDialog> dialog;
};

TEST_F(ConditionDialogTest, FirstStateAndPictures) {
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    // The pages are dumped apart: the tab widget's own stack hides them.
    const std::string dump = DumpWidgetTree(&d) + DumpWidgetTree(dialog->Pages()->widget(1));
    // With this variable set the real dump is printed, which is the text to compare with or carry
    // over into the expected string after an intended change of the layout.
    if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << dump;
    EXPECT_EQ(dump, R"(TQelByConditionDialog QelByConditionDialog "Suchen mit Bedingung" 512x372 visible enabled
  QTabWidget Pages 11,11 490x173 visible enabled
  QGroupBox ActionGroup "Aktion" 11,190 490x117 visible enabled
    QRadioButton ActionBtn0 "Ersten passenden Datensatz selektieren" 12,24 466x20 visible enabled
    QRadioButton ActionBtn1 "Gefundene Datensätze markieren" 12,46 466x20 visible enabled
    QRadioButton ActionBtn2 "Gefundene Datensätze zu den Markierungen hinzufügen" 12,68 466x20 visible enabled
    QRadioButton ActionBtn3 "Gefundene Datensätze von den Markierungen wegnehmen" 12,90 466x20 visible enabled
  QCheckBox RestrictBox "Falls passende Datensätze gefunden wurden, Anzeige auf diese beschränken" 11,313 490x20 visible enabled
  QPushButton OKBtn "Ok" 335,339 80x22 visible enabled
  QPushButton CancelBtn "Abbrechen" 421,339 80x22 visible enabled
QWidget DirectPage 0,0 486x145 visible enabled
  QCheckBox DirectBox "Suchbedingung direkt eingeben" 9,9 468x20 visible enabled
  QPlainTextEdit Memo "" 9,35 468x101 visible enabled
)");
    EXPECT_EQ(dialog->Pages()->currentIndex(), 1);
    EXPECT_EQ(dialog->Pages()->tabText(1).toStdString(), "Direkt");
    EXPECT_EQ(dialog->Action(), 1);
    EXPECT_TRUE(dialog->RestrictBox()->isChecked());
    EXPECT_FALSE(dialog->DirectBox()->isChecked());
    // The opening size is also the smallest one, while the height may grow by 86 pixels, from 372
    // to 458.
    EXPECT_EQ(d.minimumSize(), QSize(512, 372));
    EXPECT_EQ(d.maximumHeight(), 458);
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "ByConditionDialog"));
    dialog->Pages()->setCurrentIndex(0);
    // The lines' page has just come to the front; pending events have to run before its geometry
    // is dumped and the picture taken.
    QApplication::processEvents();
    const std::string lines = DumpWidgetTree(dialog->Pages()->widget(0));
    if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << lines;
    // The object names count from 1 and the accessors from 0, so FieldBox1 is FieldBox(0). The
    // first line has no JunctionBox1, which is why its row begins at the field.
    EXPECT_EQ(lines, R"(QWidget ConditionPage 0,0 486x145 visible enabled
  QLabel JunctionLabel "Verknüpfung" 6,6 85x14 visible enabled
  QLabel FieldLabel "Feld" 97,6 134x14 visible enabled
  QLabel ComparisonLabel "Vergleich" 237,6 76x14 visible enabled
  QLabel ValueLabel "Wert" 319,6 133x14 visible enabled
  QComboBox FieldBox1 97,24 134x22 visible enabled
  QComboBox ComparisonBox1 237,24 76x22 visible enabled
  QComboBox ValueBox1 319,24 133x22 visible enabled
    QLineEdit - "" 2,2 110x18 visible enabled
  QToolButton ClearBtn1 "X" 458,24 22x21 visible enabled
  QComboBox JunctionBox2 6,50 85x22 visible enabled
  QComboBox FieldBox2 97,50 134x22 visible enabled
  QComboBox ComparisonBox2 237,50 76x22 visible enabled
  QComboBox ValueBox2 319,50 133x22 visible enabled
    QLineEdit - "" 2,2 110x18 visible enabled
  QToolButton ClearBtn2 "X" 458,50 22x21 visible enabled
  QComboBox JunctionBox3 6,76 85x22 visible enabled
  QComboBox FieldBox3 97,76 134x22 visible enabled
  QComboBox ComparisonBox3 237,76 76x22 visible enabled
  QComboBox ValueBox3 319,76 133x22 visible enabled
    QLineEdit - "" 2,2 110x18 visible enabled
  QToolButton ClearBtn3 "X" 458,76 22x21 visible enabled
  TQelClickLabel SortLabel "Liste sortieren" 97,102 134x14 visible enabled
)");
    EXPECT_TRUE(MatchesGolden(GrabWidget(&d), "ByConditionDialogLines"));
  });
  QelExecDialog(*dialog);
}

TEST_F(ConditionDialogTest, ListsOfTheLines) {
  const QStringList fields = {"Name", "Ort", "Nr", "Datum"};
  const QStringList comparisons = {"=",       "<>",      "<",      ">",   "<=",      ">=",     "ist",
                                   "ungleich", "kleiner", "größer", "wie", "ähnlich", "enthält"};
  // The last entry is an empty junction that can be chosen. It differs from index -1, where
  // nothing is chosen, although neither adds a word to the condition.
  const QStringList junctions = {"und", "oder", "und nicht", "oder nicht", ""};
  for (int line = 0; line < 3; ++line) {
    EXPECT_EQ(Items(dialog->FieldBox(line)), fields);
    EXPECT_EQ(Items(dialog->ComparisonBox(line)), comparisons);
    EXPECT_EQ(dialog->FieldBox(line)->currentIndex(), -1);
    EXPECT_EQ(dialog->ComparisonBox(line)->currentIndex(), -1);
    // The drop-down of the third line shows at most 10 entries, those of the first two 20.
    EXPECT_EQ(dialog->FieldBox(line)->maxVisibleItems(), line < 2 ? 20 : 10);
    if (line > 0) {
      EXPECT_EQ(Items(dialog->JunctionBox(line)), junctions);
    } else {
      EXPECT_EQ(dialog->JunctionBox(line), nullptr);
    }
  }
}

TEST_F(ConditionDialogTest, TheLinesMakeTheCondition) {
  struct Line {
    QString junction, field, comparison, value;
  };
  struct Case {
    std::vector<Line> lines;
    const char* condition;
  } cases[] = {
      {{{"", "Name", "ist", "'Meier'"}}, "$Name ist 'Meier' "},
      {{{"", "Name", "ist", ""}}, ""},  // no value: nothing, with field and comparison chosen
      {{{"", "Name", "ist", "'Meier'"}, {"und", "Nr", ">", "3"}, {"oder nicht", "Ort", "wie", "'B*'"}},
       "$Name ist 'Meier' und $Nr > 3 oder nicht $Ort wie 'B*' "},
      {{{"", "Name", "ist", "'Meier'"}, {"", "Nr", ">", "3"}, {"", "Ort", "wie", "'B*'"}},
       "$Name ist 'Meier' $Nr > 3 $Ort wie 'B*' "},
      {{{"", "Name", "=", ""}, {"oder", "Datum", "größer", "01.01.2020"}}, "oder $Datum größer 01.01.2020 "},
      {{{"", "", "=", "1"}, {"und", "Nr", "", "2"}, {"und", "Nr", "<>", "3"}}, "und $Nr <> 3 "},
  };
  for (const Case& c : cases) {
    // All three lines are cleared because a case may fill fewer of them, and because SetLine()
    // leaves a box alone for an empty field or comparison; otherwise the choices of the case
    // before would leak in.
    for (int line = 0; line < 3; ++line) dialog->ClearLine(line);
    for (size_t line = 0; line < c.lines.size(); ++line) {
      const Line& l = c.lines[line];
      SetLine(static_cast<int>(line), l.junction, l.field, l.comparison, l.value);
    }
    EXPECT_EQ(dialog->GetCondition().toStdString(), c.condition);
  }
}

TEST_F(ConditionDialogTest, ClearingALineEmptiesIt) {
  for (int line = 0; line < 3; ++line) SetLine(line, "und", "Nr", "=", QString::number(line));
  ASSERT_EQ(dialog->GetCondition().toStdString(), "$Nr = 0 und $Nr = 1 und $Nr = 2 ");
  struct Case {
    int line;
    const char* condition;
  } cases[] = {{1, "$Nr = 0 und $Nr = 2 "}, {0, "und $Nr = 2 "}, {2, ""}};
  for (const Case& c : cases) {
    dialog->Pages()->setCurrentIndex(0);
    QTest::mouseClick(dialog->ClearButton(c.line), Qt::LeftButton);
    EXPECT_EQ(dialog->FieldBox(c.line)->currentIndex(), -1);
    EXPECT_EQ(dialog->ComparisonBox(c.line)->currentIndex(), -1);
    if (c.line > 0) {
      EXPECT_EQ(dialog->JunctionBox(c.line)->currentIndex(), -1);
    }
    EXPECT_EQ(dialog->ValueBox(c.line)->currentText(), "");
    EXPECT_EQ(dialog->GetCondition().toStdString(), c.condition);
  }
  EXPECT_EQ(dialog->ClearButton(0)->toolTip().toStdString(), "Zeile leeren");
}

TEST_F(ConditionDialogTest, LeavingTheLinesCopiesThemIntoTheMemoAndTypingThereTicksTheBox) {
  struct Case {
    bool direct;        // the box before the change
    const char* memo;   // the memo after leaving the lines
  } cases[] = {{false, "$Nr > 5 "}, {true, "von Hand"}};
  for (const Case& c : cases) {
    dialog->Pages()->setCurrentIndex(0);
    SetLine(0, "", "Nr", ">", "5");
    dialog->Memo()->setPlainText("von Hand");
    // The box is set after the memo's text, so that the state the case asks for holds even if
    // setting the text touches the box.
    dialog->DirectBox()->setChecked(c.direct);
    dialog->Pages()->setCurrentIndex(1);
    EXPECT_EQ(dialog->Memo()->toPlainText().toStdString(), c.memo);
    EXPECT_EQ(dialog->GetCondition().toStdString(), c.memo);
  }
  // Going to the lines copies nothing.
  dialog->Memo()->setPlainText("bleibt");
  dialog->DirectBox()->setChecked(false);
  dialog->Pages()->setCurrentIndex(0);
  EXPECT_EQ(dialog->Memo()->toPlainText().toStdString(), "bleibt");
  dialog->Pages()->setCurrentIndex(1);  // leaving the lines again copies them
  EXPECT_EQ(dialog->Memo()->toPlainText().toStdString(), "$Nr > 5 ");
  // The copy also changes the memo's text, yet it must not tick the box; only then do later
  // changes in the lines keep reaching the memo.
  EXPECT_FALSE(dialog->DirectBox()->isChecked());
  // Replacing the memo's text puts the cursor at the start, so it has to be moved to the end or
  // the typed text would land in front.
  QTest::keyClick(dialog->Memo(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(dialog->Memo(), " und $Nr < 9");
  EXPECT_TRUE(dialog->DirectBox()->isChecked());
  // The two blanks are right: one ends the copied condition, the other begins the typed text.
  EXPECT_EQ(dialog->GetCondition().toStdString(), "$Nr > 5  und $Nr < 9");
}

TEST_F(ConditionDialogTest, TheSortLabelSortsTheFieldListsAndShowsItInItsColour) {
  const QColor blue(0, 0, 255), silver(0xC0, 0xC0, 0xC0);
  // The colour tells the present state: blue for the order of the table's definition, silver for
  // alphabetical. The third case checks that sorting can be switched on again after it was off.
  struct Case {
    bool sorted;
    QStringList fields;
    QColor colour;
  } cases[] = {
      {true, {"Datum", "Name", "Nr", "Ort"}, silver},
      {false, {"Name", "Ort", "Nr", "Datum"}, blue},
      {true, {"Datum", "Name", "Nr", "Ort"}, silver},
  };
  EXPECT_EQ(dialog->SortLabel()->palette().color(QPalette::WindowText), blue);
  EXPECT_EQ(dialog->SortLabel()->toolTip().toStdString(),
            "Alphabetische Sortierung der Feldlisten ein- und ausschalten");
  dialog->Pages()->setCurrentIndex(0);
  dialog->show();
  for (const Case& c : cases) {
    // A field is chosen before every click so that the -1 afterwards proves that refilling drops
    // the choice. This holds for the first line only, as nothing was chosen in the other two.
    Choose(dialog->FieldBox(0), "Nr");
    QTest::mouseClick(dialog->SortLabel(), Qt::LeftButton);
    EXPECT_EQ(dialog->Sorted(), c.sorted);
    for (int line = 0; line < 3; ++line) {
      EXPECT_EQ(Items(dialog->FieldBox(line)), c.fields);
      EXPECT_EQ(dialog->FieldBox(line)->currentIndex(), -1) << "refilled";
    }
    EXPECT_EQ(dialog->SortLabel()->palette().color(QPalette::WindowText), c.colour);
  }
  dialog->hide();
}

TEST_F(ConditionDialogTest, OkPutsEveryValueOnTopOfItsHistory) {
  struct Case {
    QString values[3];
    QStringList history[3];
  } cases[] = {
      {{"'Meier'", "", "3"}, {{"'Meier'"}, {}, {"3"}}},
      {{"'Bauer'", "7", "3"}, {{"'Bauer'", "'Meier'"}, {"7"}, {"3", "3"}}},  // no duplicate check
  };
  for (const Case& c : cases) {
    ScopedDialogAnswerer answerer([&](QDialog&) {
      // No field is chosen, so the lines give an empty condition and OK closes without a check,
      // whatever the values are.
      for (int line = 0; line < 3; ++line) dialog->ValueBox(line)->setEditText(c.values[line]);
      QTest::mouseClick(dialog->OKBtn(), Qt::LeftButton);
    });
    EXPECT_EQ(QelExecDialog(*dialog), QDialog::Accepted);
    for (int line = 0; line < 3; ++line) {
      EXPECT_EQ(Items(dialog->ValueBox(line)), c.history[line]) << line;
      EXPECT_EQ(dialog->ValueBox(line)->currentText(), c.values[line]);
    }
  }
  // Cancel keeps nothing.
  ScopedDialogAnswerer answerer([&](QDialog&) {
    dialog->ValueBox(0)->setEditText("'Zoë'");
    QTest::mouseClick(dialog->CancelBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(QelExecDialog(*dialog), QDialog::Rejected);
  // "'Zoë'" was in the edit field when the dialog was cancelled, but the list is still the one
  // from the last OK.
  EXPECT_EQ(Items(dialog->ValueBox(0)), (QStringList{"'Bauer'", "'Meier'"}));
}

TEST_F(ConditionDialogTest, EachPageFocusesItsFirstControl) {
  struct Case {
    int page;
    bool memoEnabled;
    const char* focused;
  } cases[] = {{1, true, "Memo"}, {0, true, "FieldBox1"}, {1, false, "-"}};
  // The page is selected before the dialog opens, so these runs test the focus set on showing. A
  // disabled memo cannot take the focus, which must then be on neither of the two controls.
  for (const Case& c : cases) {
    dialog->Pages()->setCurrentIndex(c.page);
    dialog->Memo()->setEnabled(c.memoEnabled);
    std::string focused;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      QApplication::processEvents();
      // Any focus other than the memo or the first field box is recorded as "-", so the test does
      // not depend on which other widget gets it.
      focused = d.focusWidget() != nullptr && d.focusWidget()->objectName() != "" &&
                        (d.focusWidget() == dialog->Memo() || d.focusWidget() == dialog->FieldBox(0))
                    ? d.focusWidget()->objectName().toStdString()
                    : "-";
    });
    QelExecDialog(*dialog);
    EXPECT_EQ(focused, c.focused) << c.page;
    dialog->Memo()->setEnabled(true);
  }
  // A page change while shown focuses too.
  ScopedDialogAnswerer answerer([&](QDialog& d) {
    // The last case left page 1 in front, so both calls here are real changes; selecting the
    // current page again would emit no signal and test nothing.
    dialog->Pages()->setCurrentIndex(0);
    EXPECT_EQ(d.focusWidget(), dialog->FieldBox(0));
    dialog->Pages()->setCurrentIndex(1);
    EXPECT_EQ(d.focusWidget(), dialog->Memo());
  });
  QelExecDialog(*dialog);
}

TEST_F(ConditionDialogTest, OkChecksTheCondition) {
  // On an error the dialog stays open after OK and is ended otherwise, hence Rejected. For an
  // incomplete expression the message quotes the condition in a normalised form, "$Nr > " as
  // "$Kunden.Nr>"; with an unknown name it is quoted as typed.
  struct Case {
    const char* condition;
    int result;
    std::vector<std::string> messages;
  } cases[] = {
      {"$Nr > 5", QDialog::Accepted, {}},
      {"   ", QDialog::Accepted, {}},  // blanks close unchecked
      {"", QDialog::Accepted, {}},
      {"$Land = 'AT'", QDialog::Accepted, {}},  // a field of the other open table
      {"$Nr > ", QDialog::Rejected, {"Die Bedingung\r\n$Kunden.Nr>\r\nist fehlerhaft. \r\nUngültige Suchbedingung: Ausdruck nicht vollständig."}},
      {"$Gibtsnicht = 1", QDialog::Rejected, {"Die Bedingung\r\n$Gibtsnicht = 1\r\nist fehlerhaft. \r\nUnbekannter Fehler: Unbekannter Bezeichner \"Gibtsnicht\"."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    ScopedMessageAnswers messages;
    bool stayedOpen = false;
    ScopedDialogAnswerer answerer([&](QDialog& d) {
      // With the box checked GetCondition() returns the memo as it stands, so the check sees
      // exactly the text of the case, blanks included.
      dialog->DirectBox()->setChecked(true);
      dialog->Memo()->setPlainText(QString::fromUtf8(c.condition));
      QTest::mouseClick(dialog->OKBtn(), Qt::LeftButton);
      // This has to be read right after the click, inside the lambda: once QelExecDialog has
      // returned the dialog is closed in either case.
      stayedOpen = d.isVisible();
    });
    EXPECT_EQ(QelExecDialog(*dialog), c.result);
    EXPECT_EQ(stayedOpen, c.result != QDialog::Accepted);
    std::vector<std::string> shown;
    for (const TQelMessageRequest& r : messages.Asked()) {
      EXPECT_EQ(r.caption.toStdString(), "Fehler");
      EXPECT_EQ(r.icon, miError);
      EXPECT_EQ(r.buttons, mbOK);
      shown.push_back(r.text.toStdString());
      if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << r.text.toStdString() << "\n----\n";
    }
    EXPECT_EQ(shown, c.messages);
  }
}

TEST_F(ConditionDialogTest, TheErrorBoxOfAFailedCheck) {
  ScopedMessageAnswers messages;
  ScopedDialogAnswerer answerer([&](QDialog&) {
    dialog->DirectBox()->setChecked(true);
    dialog->Memo()->setPlainText("$Nr > ");
    QTest::mouseClick(dialog->OKBtn(), Qt::LeftButton);
  });
  QelExecDialog(*dialog);
  // An ASSERT, because the next step takes the first request and would read past the end of an
  // empty list.
  ASSERT_EQ(messages.Asked().size(), 1u);
  // During the run the message was only recorded; here the real box is built from that record to
  // compare its picture.
  auto box = QelCreateMessageBox(nullptr, messages.Asked()[0]);
  box->show();
  // Grabbing before the window is exposed could catch it before it is fully laid out and painted.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  EXPECT_TRUE(MatchesGolden(GrabWidget(box.get()), "ByConditionErrorBox"));
}

TEST_F(ConditionDialogTest, ACallerMayDisableTheActionAndTheRestriction) {
  dialog->SetActionEnabled(false);
  EXPECT_FALSE(dialog->ActionGroup()->isEnabled());
  EXPECT_FALSE(dialog->RestrictBox()->isEnabled());
  ScopedDialogAnswerer answerer([&](QDialog&) {
    EXPECT_FALSE(dialog->ActionButton(0)->isEnabled());
    // Disabling the group disables the buttons in it, so both clicks are lost and the defaults,
    // item 1 and a checked restriction, are still there after OK.
    QTest::mouseClick(dialog->ActionButton(0), Qt::LeftButton);  // refused while disabled
    QTest::mouseClick(dialog->RestrictBox(), Qt::LeftButton);
    QTest::mouseClick(dialog->OKBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(QelExecDialog(*dialog), QDialog::Accepted);
  EXPECT_EQ(dialog->Action(), 1);
  EXPECT_TRUE(dialog->RestrictToFound());
  dialog->SetActionEnabled(true);
  EXPECT_TRUE(dialog->ActionGroup()->isEnabled());
  EXPECT_TRUE(dialog->RestrictBox()->isEnabled());
  // The first answerer is still in scope here; the second run has to be handled by this newer one.
  ScopedDialogAnswerer again([&](QDialog&) {
    QTest::mouseClick(dialog->ActionButton(3), Qt::LeftButton);
    QTest::mouseClick(dialog->RestrictBox(), Qt::LeftButton);
    QTest::mouseClick(dialog->OKBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(QelExecDialog(*dialog), QDialog::Accepted);
  EXPECT_EQ(dialog->Action(), 3);
  EXPECT_FALSE(dialog->RestrictToFound());
}

}  // namespace

namespace {

// The component's field names are UTF-8: they are listed as they are named.
TEST_F(ConditionDialogTest, FieldNamesWithUmlautsAreListedAsNamed) {
  auto sizes = Table("Maße");
  sizes->FieldDefsVln().Add("Straße", dtString, false, 30);
  // The euro sign is in Windows-1252 but not in Latin-1 and takes three bytes in UTF-8, so a name
  // converted with the wrong encoding would not compare equal.
  sizes->FieldDefsVln().Add("Größe€", dtInteger, false, 0);
  sizes->CreateTable();
  sizes->Open();
  // A new table replaces the field lists rather than adding to them: two names are expected, with
  // none of the four customer fields left.
  dialog->SetTable(sizes.get());
  for (int line = 0; line < 3; ++line)
    EXPECT_EQ(Items(dialog->FieldBox(line)), (QStringList{"Straße", "Größe€"}));
  // The dialog outlives the local table, so it is pointed back at the customers before that table
  // is closed and destroyed.
  dialog->SetTable(customers.get());
  sizes->Close();
}

}  // namespace
