// The condition dialog of a data window with the operator table, the
// request it hands the controller, the index search typed into its input,
// and what "Weitersuchen" repeats: the index search, the next marked record
// after a condition search, or a new condition search.
#include "app/forms/window/QelDataWindowConditionSearch.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

#include "app/forms/dialogs/QelByConditionDialog.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/shell/QelInputDialog.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// Drives a window's searches through its real dialogs and checks the outcome. The fixture adds
// rows and a name index to a table, then opens a window over it. Each modal dialog is answered by
// a ScopedDialogAnswerer, whose callback fills the controls and accepts or rejects while the call
// under test is still waiting. The tests then compare the box entries, the returned request,
// LastIndexSearch and the current record.
std::vector<std::string> Items(QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

class WindowConditionTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is asked for here
    // before its table is used.
    if (HasFatalFailure()) return;
    // Kunden gets a third and fourth row and an index by name.
    auto table = NewTable();
    table->Open();
    // The names are appended so that record order and name order differ: Albers is record 3 but
    // comes first by name. Preis is ten times Nr, giving 30 and 40.
    for (auto [nr, name] : {std::pair{3, "Albers"}, std::pair{4, "Cramer"}}) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(nr);
      table->FieldByName("Name")->SetAsString(name);
      table->FieldByName("Preis")->SetAsInteger(nr * 10);
      table->Post();
    }
    table->AddIndex("ByName", "Name", 0);
    table->Close();
    window = NewWindow();
    window->OpenDataSets();
    // QelSearchIndexByTag checks its tag against these definitions, so they are refreshed for tag
    // 1 to reach ByName.
    window->MainTable()->UpdateIndexDefs();
  }
  void TearDown() override {
    // The window is destroyed while the base fixture still stands, since it works on that
    // fixture's data.
    window.reset();
    DataWindowTest::TearDown();
  }
  std::string CurrentName() { return window->MainTable()->FieldByName("Name")->AsString(); }

  std::unique_ptr<TQelDataWindow> window;
};

TEST_F(WindowConditionTest, TheDialogIsMadeOnceWithTheOperatorTable) {
  EXPECT_FALSE(QelHasConditionDialog(*window));
  TQelByConditionDialog& dialog = QelConditionDialog(*window);
  // Comparing addresses shows that the second call returns the same object rather than an equal
  // one.
  EXPECT_EQ(&QelConditionDialog(*window), &dialog);
  EXPECT_EQ(dialog.Table(), window->MainTable());
  EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
  const std::vector<std::string> comparisons = {"=",  "<>",       "<",       ">",      "<=",  ">=",     "ist",
                                                "ungleich", "kleiner", "größer", "wie", "ähnlich", "enthält"};
  for (int line = 0; line < TQelByConditionDialog::kLineCount; ++line) {
    EXPECT_EQ(Items(dialog.ComparisonBox(line)), comparisons) << line;
    // Junctions are checked from the second line on. The blank entry is last because FillOperators
    // adds it after the table's own.
    if (line > 0) {
      EXPECT_EQ(Items(dialog.JunctionBox(line)),
                (std::vector<std::string>{"und", "oder", "und nicht", "oder nicht", ""}))
          << line;
    }
  }
  // The 13 comparisons and 4 junctions make 17; the blank junction belongs to the box and not to
  // the table.
  EXPECT_EQ(QelConditionOperators().size(), 17u);
}

TEST_F(WindowConditionTest, TheRequestCarriesTheConditionTheActionAndTheRestriction) {
  // The first case ticks the restriction with action 0 and still expects 0; the next two expect 1
  // when it is ticked and 2 when it is not. An empty request stands for a cancelled dialog or an
  // empty condition.
  struct Case {
    int action;
    bool restrict;
    bool ok;
    const char* memo;
    std::optional<std::tuple<std::string, int, int>> request;
  } cases[] = {
      {0, true, true, "Preis > 10", std::tuple{std::string("Preis > 10"), 0, 0}},
      {1, true, true, "Preis > 10", std::tuple{std::string("Preis > 10"), 1, 1}},
      {2, false, true, "Name = 'Cramer'", std::tuple{std::string("Name = 'Cramer'"), 2, 2}},
      {1, true, false, "Preis > 10", std::nullopt},  // cancelled
      {1, true, true, "", std::nullopt},             // no condition
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.memo) + " " + std::to_string(c.action));
    // Set again for every case, so that the empty value checked below must come from this very
    // call, cancelled or not.
    window->LastIndexSearch = "ByName";
    ScopedDialogAnswerer answer([&](QDialog& d) {
      // All five cases meet the same dialog object, which keeps its controls' state, so each
      // answer sets every control it depends on.
      auto& dialog = dynamic_cast<TQelByConditionDialog&>(d);
      dialog.DirectBox()->setChecked(true);
      dialog.Memo()->setPlainText(QString::fromUtf8(c.memo));
      dialog.ActionButton(c.action)->setChecked(true);
      dialog.RestrictBox()->setChecked(c.restrict);
      if (c.ok)
        d.accept();
      else
        d.reject();
    });
    ScopedMessageAnswers answers;
    const std::optional<TQelConditionSearch> search = QelAskConditionSearch(*window);
    EXPECT_EQ(window->LastIndexSearch, "");
    // Fatal on purpose: the lines below dereference the expected request, which is valid only if
    // both sides agree.
    ASSERT_EQ(search.has_value(), c.request.has_value());
    if (search) {
      EXPECT_EQ(search->Condition, std::get<0>(*c.request));
      EXPECT_EQ(search->Action, std::get<1>(*c.request));
      EXPECT_EQ(search->Restriction, std::get<2>(*c.request));
    }
  }
}

// The three parts build on each other and cannot be reordered. The first leaves a dialog behind,
// which sends the second to the marked records; the third sets LastIndexSearch, which then takes
// precedence over that dialog.
TEST_F(WindowConditionTest, FindNextRepeatsTheIndexSearchOrStepsThroughTheMarksOrAsks) {
  ScopedMessageAnswers answers;
  // After neither search: a new condition search, run by the controller.
  std::vector<std::string> run;
  const TQelRunConditionSearch controller = [&](const TQelConditionSearch& s) { run.push_back(s.Condition); };
  {
    ScopedDialogAnswerer answer([](QDialog& d) {
      auto& dialog = dynamic_cast<TQelByConditionDialog&>(d);
      dialog.DirectBox()->setChecked(true);
      dialog.Memo()->setPlainText("Preis > 10");
      d.accept();
    });
    QelFindNext(*window, controller);
  }
  EXPECT_EQ(run, std::vector<std::string>{"Preis > 10"});

  // After a condition search: the next marked record.
  const int32_t cursor = window->MainTable()->CursorHandle();
  // Starting from the first record, the two calls must land on 2 and then 4, passing over the
  // unmarked 3. The controller's count stays at 1, so no new condition was asked for.
  const int32_t marks[] = {2, 4};
  ASSERT_EQ(VlnMarkRecords(cursor, marks, 2), 0);
  window->MainTable()->First();
  QelFindNext(*window, controller);
  EXPECT_EQ(window->MainTable()->GetCurrentRecordNo(), 2);
  QelFindNext(*window, controller);
  EXPECT_EQ(window->MainTable()->GetCurrentRecordNo(), 4);
  EXPECT_EQ(run.size(), 1u);

  // After an index search typed for the index's entry: the next name.
  {
    std::string label;
    ScopedDialogAnswerer answer([&](QDialog& d) {
      auto& input = dynamic_cast<TQelInputDialog&>(d);
      label = input.windowTitle().toStdString() + "|" + input.LabelInput()->text().toStdString();
      // A partial key: it lands on Albers, the first match by name. The repeats go on to Albrecht
      // and then Berger, which does not begin with Alb, so they follow the index order and not the
      // typed key.
      input.EditInput()->setText("Alb");
      d.accept();
    });
    QelSearchIndexByTag(*window, 1);
    EXPECT_EQ(label, "Suchen|Suchen nach Name");
  }
  EXPECT_EQ(window->LastIndexSearch, "ByName");
  EXPECT_EQ(CurrentName(), "Albers");
  QelFindNext(*window, controller);
  EXPECT_EQ(CurrentName(), "Albrecht");
  QelFindNext(*window, controller);
  EXPECT_EQ(CurrentName(), "Berger");
  EXPECT_EQ(window->MainTable()->IndexName(), "") << "the window keeps its own order";

  // An entry outside the indexes searches nothing; the search it replaced
  // is forgotten all the same.
  ScopedDialogAnswerer never([](QDialog&) { ADD_FAILURE() << "no input for a tag without an index"; });
  // With one index the valid range is just 1, so 2 and 0 are its two neighbours. The first call
  // already clears LastIndexSearch, and the current record stays at Berger.
  QelSearchIndexByTag(*window, 2);
  QelSearchIndexByTag(*window, 0);
  EXPECT_EQ(CurrentName(), "Berger");
  EXPECT_EQ(window->LastIndexSearch, "");
}

}  // namespace
