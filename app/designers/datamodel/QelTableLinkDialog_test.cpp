// The link dialog over a real session: two tables open in the project
// database and a relation table that must not be offered.
#include "app/designers/datamodel/QelTableLinkDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/designers/datamodel/DataModelLinks.h"
#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Checks the link dialog against a running engine and a database made in a temporary folder. A
// test usually puts a links text into the session with SetSessionLinks, then hands its clicks to
// Run, which performs them while the dialog is open. Entries, Items and Shown read the widgets
// back, and SessionLinks reads what the session holds afterwards. A links text joins its links
// with a carriage return. SetUp must start the engine before the database and tables exist, and
// TearDown releases them before it ends the engine.
class TableLinkDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VlnStartEngineInterface(), 0);
    const std::string path = temp_.File("db");
    const int32_t maker = VlnCreateSession(path.c_str());
    // The maker session serves just to create the database. It is freed before the component
    // connects to the same path, and from then on the tests use the component's session handle.
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database_ = std::make_unique<TVlnDatabase>();
    database_->SetDatabaseName("Db");
    database_->SetLocation(path);
    database_->SetConnected(true);
    t1_ = MakeTable("T1", {"A", "X", "AA", "AAA", "AAAA"});
    t2_ = MakeTable("T2", {"B", "Y", "BB", "BBB", "BBBB"});
    // The relation table gets a name but is neither created nor opened; the dialog has to leave it
    // out of its table boxes.
    relation_ = std::make_unique<VlnDataSet::TVlnTable>();
    relation_->SetDatabaseName("Db");
    relation_->SetTableName("T1_T2.Rel");
    dialog_ = std::make_unique<TQelTableLinkDialog>();
    dialog_->setWindowTitle("Tabellen verknüpfen");
    dialog_->Database = database_.get();
    // The dialog gets raw pointers while the fixture keeps the ownership. The relation table
    // stands between the two others, so leaving it out must still give T1, T2 in that order.
    dialog_->Tables = {t1_.get(), relation_.get(), t2_.get()};
  }
  // The dialog goes first because it points at the tables and the database, and the tables go
  // before the database they were opened in. Left to the member destructors, these objects would
  // die after TearDown and so after the engine had ended.
  void TearDown() override {
    dialog_.reset();
    relation_.reset();
    t1_.reset();
    t2_.reset();
    database_.reset();
    VlnEndEngineInterface();
  }
  // The field definitions have to be complete before CreateTable, which builds the table from
  // them. The table comes back open, with integer columns in the order of the given names.
  std::unique_ptr<VlnDataSet::TVlnTable> MakeTable(const std::string& name, const std::vector<std::string>& fields) {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    for (const std::string& field : fields) table->FieldDefsVln().Add(field, dtInteger, false, 0);
    table->CreateTable();
    table->Open();
    return table;
  }
  int32_t Session() const { return database_->SessionHandle(); }
  // Asks twice: the call without a buffer gives the length, the second fills the text. The buffer
  // has one character more than the length, which resize cuts off again; a negative result counts
  // as length 0 and gives an empty text.
  std::u16string SessionLinks() const {
    const int32_t length = VlnGetTableLinks(Session(), nullptr, 0);
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    VlnGetTableLinks(Session(), reinterpret_cast<uint16_t*>(text.data()), length);
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return text;
  }
  // A failed assertion here leaves just this helper and marks the test as failed; the calling test
  // runs on.
  void SetSessionLinks(const std::u16string& text) {
    ASSERT_EQ(VlnSetTableLinks(Session(), reinterpret_cast<const uint16_t*>(text.c_str())), 0);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < dialog_->ListBoxTableLinks()->count(); ++i)
      entries.push_back(dialog_->ListBoxTableLinks()->item(i)->text().toStdString());
    return entries;
  }
  static std::vector<std::string> Items(QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
  }
  struct Boxes {
    std::string tableA, fieldA, tableB, fieldB;
    bool operator==(const Boxes&) const = default;
  };
  Boxes Shown() const {
    return {dialog_->TableAComboBox()->currentText().toStdString(),
            dialog_->FieldAComboBox()->currentText().toStdString(),
            dialog_->TableBComboBox()->currentText().toStdString(),
            dialog_->FieldBComboBox()->currentText().toStdString()};
  }
  // Qt sends activated for a user's choice, not for setCurrentIndex, so the signal is emitted by
  // hand to let the dialog react as it would to a real pick. A name the box lacks gives index -1,
  // which clears the choice.
  void Choose(QComboBox* tableBox, const QString& table) {
    tableBox->setCurrentIndex(tableBox->findText(table));
    emit tableBox->activated(tableBox->currentIndex());
  }
  // Runs the dialog with the work done by the answerer; its result.
  int Run(const std::function<void()>& work) {
    // The answerer lives as long as this call, so work runs for this one showing of the dialog.
    // Values that work captures by reference can be checked once Run has returned.
    ScopedDialogAnswerer answerer([&](QDialog&) { work(); });
    return QelExecDialog(*dialog_);
  }

  TempDir temp_;
  std::unique_ptr<TVlnDatabase> database_;
  std::unique_ptr<VlnDataSet::TVlnTable> t1_;
  std::unique_ptr<VlnDataSet::TVlnTable> t2_;
  std::unique_ptr<VlnDataSet::TVlnTable> relation_;
  std::unique_ptr<TQelTableLinkDialog> dialog_;
};

TEST_F(TableLinkDialogTest, ShowsTheSessionsLinksAndTheFirstInTheBoxes) {
  SetSessionLinks(u"$T1[A]=$T2[B]\r$T2[Y]=$T1[X]");
  std::string dump;
  Run([&] {
    EXPECT_EQ(Items(dialog_->TableAComboBox()), (std::vector<std::string>{"T1", "T2"})) << "no relation table";
    EXPECT_EQ(Items(dialog_->TableBComboBox()), (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"$T1[A]=$T2[B]", "$T2[Y]=$T1[X]"}));
    EXPECT_EQ(dialog_->ListBoxTableLinks()->currentRow(), 0);
    EXPECT_EQ(Shown(), (Boxes{"T1", "A", "T2", "B"}));
    EXPECT_EQ(Items(dialog_->FieldAComboBox()), (std::vector<std::string>{"A", "X", "AA", "AAA", "AAAA"}));
    // A click on the second entry shows it.
    QListWidget* list = dialog_->ListBoxTableLinks();
    // The list's entries lie on its viewport, and visualItemRect gives viewport coordinates, so
    // the click goes there and not to the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(Shown(), (Boxes{"T2", "Y", "T1", "X"}));
    // The dump is taken while the dialog is still shown, since it records visibility. It follows
    // the click on the second entry, which is why the field boxes appear with Y and X in the
    // expected text.
    dump = DumpWidgetTree(dialog_.get());
    EXPECT_TRUE(MatchesGolden(GrabWidget(dialog_.get()), "TableLinkDialog"));
  });
  EXPECT_EQ(dump,
            "TQelTableLinkDialog QelTableLinkDialog \"Tabellen verknüpfen\" 410x300 visible enabled\n"
            "  QLabel LabelTable \"Tabelle\" 8,8 177x16 visible enabled\n"
            "  QLabel LabelField \"Spalte\" 193,8 177x16 visible enabled\n"
            "  QLabel LabelLinkedWith \"ist verknüpft mit\" 8,54 177x16 visible enabled\n"
            "  QLabel LabelMatches \"stimmt überein mit\" 193,54 177x16 visible enabled\n"
            "  QLabel LabelLinks \"Liste der bestehenden Verknüpfungen\" 8,102 363x16 visible enabled\n"
            "  QComboBox TableAComboBox 8,24 177x23 visible enabled\n"
            "  QComboBox FieldAComboBox 193,24 177x23 visible enabled\n"
            "    QLineEdit - \"Y\" 2,2 154x19 visible enabled\n"
            "  QComboBox TableBComboBox 8,70 177x23 visible enabled\n"
            "  QComboBox FieldBComboBox 193,70 177x23 visible enabled\n"
            "    QLineEdit - \"X\" 2,2 154x19 visible enabled\n"
            "  QListWidget ListBoxTableLinks 8,118 363x136 visible enabled\n"
            "  QToolButton ButtonAddLink \"+\" 379,118 23x23 visible enabled\n"
            "  QToolButton ButtonReplaceLink \"=\" 379,145 23x23 visible enabled\n"
            "  QToolButton ButtonRemoveLink \"−\" 379,172 23x23 visible enabled\n"
            "  QToolButton ButtonAssistentA \"f\" 379,24 23x23 visible enabled\n"
            "  QToolButton ButtonAssistentB \"f\" 379,70 23x23 visible enabled\n"
            "  QPushButton OKBtn \"OK\" 244,265 75x25 visible enabled\n"
            "  QPushButton CancelBtn \"Abbrechen\" 327,265 75x25 visible enabled\n");
}

TEST_F(TableLinkDialogTest, OkSetsTheListAndCancelLeavesTheSessionsLinks) {
  SetSessionLinks(u"$T1[A]=$T2[B]");
  // Cancel comes first on purpose: it leaves the single link in the session, so the OK pass starts
  // from the same state and expects the same two entries. The other way round, the second pass
  // would open with two links already listed.
  for (const bool ok : {false, true}) {
    const int result = Run([&] {
      Choose(dialog_->TableAComboBox(), "T2");
      dialog_->FieldAComboBox()->setEditText("Y");
      Choose(dialog_->TableBComboBox(), "T1");
      dialog_->FieldBComboBox()->setEditText("X");
      QTest::mouseClick(dialog_->ButtonAddLink(), Qt::LeftButton);
      EXPECT_EQ(Entries(), (std::vector<std::string>{"$T1[A]=$T2[B]", "$T2[Y]=$T1[X]"}));
      EXPECT_EQ(dialog_->ListBoxTableLinks()->currentRow(), 1) << "the new link is selected";
      QTest::mouseClick(ok ? dialog_->OKBtn() : dialog_->CancelBtn(), Qt::LeftButton);
    });
    EXPECT_EQ(result, ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(SessionLinks() == (ok ? u"$T1[A]=$T2[B]\r$T2[Y]=$T1[X]" : u"$T1[A]=$T2[B]")) << ok;
  }
  // The close box restores as Cancel does.
  Run([&] {
    // Removing an entry changes the list, yet after closing the session must still hold both links
    // that the OK pass set.
    QTest::mouseClick(dialog_->ButtonRemoveLink(), Qt::LeftButton);
    dialog_->close();
  });
  EXPECT_TRUE(SessionLinks() == u"$T1[A]=$T2[B]\r$T2[Y]=$T1[X]");
}

TEST_F(TableLinkDialogTest, FaultyLinksAreNeverListed) {
  ScopedMessageAnswers answers;
  Run([&] {
    Choose(dialog_->TableAComboBox(), "T1");
    dialog_->FieldAComboBox()->setEditText("A");
    // Nothing has been chosen for the second table yet, so this click must bring the message about
    // the incomplete expression.
    QTest::mouseClick(dialog_->ButtonAddLink(), Qt::LeftButton);
    Choose(dialog_->TableBComboBox(), "T2");
    // Both sides are filled now, but T2 has no column of this name. This second click therefore
    // gets past the completeness check and brings the engine's own message.
    dialog_->FieldBComboBox()->setEditText("Nichtda");
    QTest::mouseClick(dialog_->ButtonAddLink(), Qt::LeftButton);
    EXPECT_TRUE(Entries().empty());
    QTest::mouseClick(dialog_->ButtonReplaceLink(), Qt::LeftButton);  // nothing selected: nothing asked
  });
  // Three clicks but two messages: one for each attempt to add, none for Replace without a
  // selected entry.
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Ausdruck nicht vollständig");
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(answers.Asked()[0].icon, miError);
  EXPECT_FALSE(answers.Asked()[1].text.isEmpty()) << "the engine's reason";
  EXPECT_EQ(answers.Asked()[1].caption.toStdString(), "Fehler");
}

// A list the session rejects as a whole keeps the dialog open and the
// session's links as they were; Cancel then also leaves them.
TEST_F(TableLinkDialogTest, ARejectedListKeepsTheDialogOpenAndTheLinks) {
  SetSessionLinks(u"$T1[A]=$T2[B]");
  ScopedMessageAnswers answers;
  bool openAfterOk = false;
  const int result = Run([&] {
    // Entries put straight into the list bypass the check behind the add button, so the faulty
    // link gets as far as OK. The sound link ahead of it would show up in the session if the list
    // were taken over in part.
    dialog_->ListBoxTableLinks()->addItem("$T2[Y]=$T1[X]");
    dialog_->ListBoxTableLinks()->addItem("$T1[Nichtda]=$T2[B]");
    QTest::mouseClick(dialog_->OKBtn(), Qt::LeftButton);
    // Visibility has to be noted here, between OK and Cancel, as the dialog is closed by the time
    // Run returns.
    openAfterOk = dialog_->isVisible();
    EXPECT_TRUE(SessionLinks() == u"$T1[A]=$T2[B]") << "not the links before the rejected one";
    QTest::mouseClick(dialog_->CancelBtn(), Qt::LeftButton);
  });
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(SessionLinks() == u"$T1[A]=$T2[B]");
  // The one message belongs to OK; Cancel must not add another.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(answers.Asked()[0].icon, miError);
}

TEST_F(TableLinkDialogTest, RemovingSelectsTheEntryAtThePlaceOrTheNewLast) {
  // The row selected afterwards is the smaller of the old row and the new last row. Removing row 0
  // of one link leaves -1, no selection; row 2 of three gives row 1, the new last; row 1 of three
  // stays row 1, where the former third link now stands.
  struct Case {
    std::u16string links;
    int selected;
    std::vector<std::string> left;
    int selectedAfter;
  } cases[] = {
      {u"$T1[A]=$T2[B]", 0, {}, -1},
      {u"$T1[A]=$T2[B]\r$T2[Y]=$T1[X]\r$T1[X]=$T2[Y]", 2, {"$T1[A]=$T2[B]", "$T2[Y]=$T1[X]"}, 1},
      {u"$T1[A]=$T2[B]\r$T2[Y]=$T1[X]\r$T1[X]=$T2[Y]", 1, {"$T1[A]=$T2[B]", "$T1[X]=$T2[Y]"}, 1},
  };
  for (const Case& c : cases) {
    SetSessionLinks(c.links);
    Run([&] {
      dialog_->ListBoxTableLinks()->setCurrentRow(c.selected);
      QTest::mouseClick(dialog_->ButtonRemoveLink(), Qt::LeftButton);
      EXPECT_EQ(Entries(), c.left);
      EXPECT_EQ(dialog_->ListBoxTableLinks()->currentRow(), c.selectedAfter);
      // Qt keeps the current row and the selection apart, so a right current row alone would not
      // prove that the entry is also marked as selected.
      EXPECT_TRUE(dialog_->ListBoxTableLinks()->selectedItems().size() == (c.selectedAfter < 0 ? 0u : 1u));
    });
  }
}

// An expression from the assistant stays in the link as typed; shown
// again, the field box stays empty, as the expression is no column name.
TEST_F(TableLinkDialogTest, AnExpressionFromTheAssistantStaysAsTyped) {
  ScopedMessageAnswers answers;
  std::string assistantTable;
  std::string assistantExpression;
  Run([&] {
    Choose(dialog_->TableAComboBox(), "T1");
    dialog_->FieldAComboBox()->setEditText("A");
    Choose(dialog_->TableBComboBox(), "T2");
    {
      // This answerer lives in its own block so that it covers the assistant opened from within
      // the link dialog. The cast to a reference throws if another dialog turns up, so a wrong
      // dialog cannot pass unnoticed.
      ScopedDialogAnswerer assistant([&](QDialog& shown) {
        auto& expression = dynamic_cast<TQelExpressionDialog&>(shown);
        assistantExpression = expression.GetExpression().toStdString();
        assistantTable = expression.TablesBox()->currentText().toStdString();
        expression.SetExpression("${B}");
        QTest::mouseClick(expression.OKBtn(), Qt::LeftButton);
      });
      // The box text set here is what the assistant must open with, together with table T2; both
      // are captured above and checked at the end.
      dialog_->FieldBComboBox()->setEditText("B");
      QTest::mouseClick(dialog_->ButtonAssistentB(), Qt::LeftButton);
    }
    EXPECT_EQ(dialog_->FieldBComboBox()->currentText().toStdString(), "${B}");
    QTest::mouseClick(dialog_->ButtonAddLink(), Qt::LeftButton);
    ASSERT_EQ(Entries(), (std::vector<std::string>{"$T1[A]=$T2[${B}]"})) << (answers.Asked().empty() ? "" : answers.Asked()[0].text.toStdString());
    dialog_->ListBoxTableLinks()->setCurrentRow(0);
    dialog_->ShowSelectedLink();
    EXPECT_EQ(Shown(), (Boxes{"T1", "A", "T2", ""}));
    // Index -1 tells that no column of the list is chosen, which the empty text alone would not
    // show.
    EXPECT_EQ(dialog_->FieldBComboBox()->currentIndex(), -1);
    QTest::mouseClick(dialog_->OKBtn(), Qt::LeftButton);
  });
  EXPECT_EQ(assistantExpression, "B");
  EXPECT_EQ(assistantTable, "T2");
  // The session keeps the column by its name.
  EXPECT_EQ(QString::fromStdU16String(SessionLinks()).toStdString(), "$T1[A]=$T2[B]");
}

// Links texts that end just below, on and just past the first buffer of
// 255 characters are read whole and written back whole.  Column names of
// one to four letters give links of 13 to 19 characters to fill any length.
std::u16string LinksOfLength(size_t length) {
  // Five names on each side give 25 different links. The shortest, $T1[A]=$T2[B], has 13
  // characters; four letters on both sides give 19.
  std::vector<std::u16string> links;
  for (const char16_t* a : {u"A", u"X", u"AA", u"AAA", u"AAAA"})
    for (const char16_t* b : {u"B", u"Y", u"BB", u"BBB", u"BBBB"})
      links.push_back(std::u16string(u"$T1[") + a + u"]=$T2[" + b + u"]");
  // A choice of links whose joined text has the length: the lengths
  // reachable so far, each with the links that reach it.
  std::map<size_t, std::vector<size_t>> reach{{0, {}}};
  for (size_t i = 0; i < links.size(); ++i) {
    // The copy keeps a link from being used twice in one choice: sums reached with link i during
    // this round are not extended by link i again.
    const std::map<size_t, std::vector<size_t>> before = reach;
    for (const auto& [total, chosen] : before) {
      // The first link counts with its own length, a further one with a separator more: two links
      // of 13 characters give 13 + 1 + 13 = 27. Sums past the wanted length are dropped, and for a
      // sum already reached the first choice is kept.
      const size_t grown = total + (chosen.empty() ? 0 : 1) + links[i].size();
      if (grown > length || reach.count(grown) != 0) continue;
      std::vector<size_t> more = chosen;
      more.push_back(i);
      reach[grown] = more;
    }
  }
  std::vector<std::u16string> chosen;
  // A length that cannot be reached leaves the choice empty; the caller compares the size of the
  // result and stops there.
  if (reach.count(length) != 0)
    for (const size_t i : reach[length]) chosen.push_back(links[i]);
  return JoinLinkList(chosen);
}

TEST_F(TableLinkDialogTest, LinksTextsAroundTheFirstBufferAreReadWhole) {
  for (const size_t length : {254u, 255u, 256u}) {
    const std::u16string links = LinksOfLength(length);
    ASSERT_EQ(links.size(), length);
    SetSessionLinks(links);
    // Makes sure the session returns the text unchanged before the dialog is involved, so that a
    // later difference points to the dialog's reading or writing.
    ASSERT_TRUE(SessionLinks() == links) << "the engine keeps the links as given";
    Run([&] {
      EXPECT_TRUE(dialog_->LinksAtStart() == links) << length;
      EXPECT_EQ(dialog_->ListBoxTableLinks()->count(), static_cast<int>(SplitLinkList(links).size()));
      QTest::mouseClick(dialog_->OKBtn(), Qt::LeftButton);
    });
    EXPECT_TRUE(SessionLinks() == links) << length << ": written back whole";
  }
}

}  // namespace

namespace {

// OK in the dialog, then the frame's answer to the confirmed links: the
// project holds the session's links, is marked changed and keeps them
// through its file.
TEST_F(TableLinkDialogTest, ConfirmedLinksGoIntoTheProjectFile) {
  TQelProject project;
  project.LinkConditions = "$T1[A]=$T2[B]";
  // Project and session start with the same link, so the second one found at the end can have come
  // just from the dialog.
  SetSessionLinks(u"$T1[A]=$T2[B]");
  TQelProjectWindow window;
  // Cleared beforehand so that Modified below shows the effect of the confirmed links.
  window.SetModified(false);
  const int result = Run([&] {
    Choose(dialog_->TableAComboBox(), "T2");
    dialog_->FieldAComboBox()->setEditText("BB");
    Choose(dialog_->TableBComboBox(), "T1");
    dialog_->FieldBComboBox()->setEditText("AA");
    QTest::mouseClick(dialog_->ButtonAddLink(), Qt::LeftButton);
    QTest::mouseClick(dialog_->OKBtn(), Qt::LeftButton);
  });
  ASSERT_EQ(result, QDialog::Accepted);
  ASSERT_TRUE(DataModelLinksChanged(*database_, project, &window));
  EXPECT_TRUE(window.Modified());
  // Loading the saved bytes into a fresh project proves that the links are part of the saved form
  // and not merely held in the first object.
  TQelProject again;
  again.LoadFromBytes(project.SaveToBytes());
  EXPECT_EQ(again.LinkConditions, "$T1[A]=$T2[B]\r$T2[BB]=$T1[AA]");
}

}  // namespace
