// Links and lookups of a data window, with a recording host: what each
// host event receives (the choosing window's start record, the passed
// value, pre-marks, comment and form) and what the record holds after the
// host's answer.  Lookups are a table of cases; the exclusive lookup
// opens the choice when the typed value is not in the table; the coupling
// action; viewing and entering linked records with and without a table
// name (the linked-table dialog answered by the injectable answerer).
#include "app/forms/window/QelDataWindowLinks.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <set>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelGridTableModel.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelRelationEdit.h"
#include "app/forms/dialogs/QelLinkedTableDialog.h"
#include "app/forms/window/testsupport/EditingFlowFixture.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

// Source literals are UTF-8, while the window's texts are compared byte by byte in Windows-1252,
// so an expected text with an umlaut has to pass through here. Entries of the message log are
// compared with plain literals instead.
std::string Ansi(const char* utf8) { return hvUtf8ToAnsi(utf8); }

// Artikel (Id, Name, Preis; Apfel, Birne, Kiwi with ids 1 to 3) and
// Posten (PId, a link to Artikel, Bez, Menge, a relation to Artikel),
// whose first record links Kiwi and relates Apfel and Kiwi.
class LinkedRecordsTest : public EditingFlowTest {
 protected:
  // Artikel is filled first because Posten's links and relations refer to its records. The AutoInc
  // ids follow the order of appending, so Apfel, Birne and Kiwi become 1, 2 and 3, and the tests
  // use these numbers as the host's answers.
  void SetUp() override {
    EditingFlowTest::SetUp();
    auto artikel = NewTable("Artikel");
    artikel->FieldDefsVln().Add("Id", dtAutoInc, false, 0).Specification = "Name";
    artikel->FieldDefsVln().Add("Name", dtString, false, 20);
    artikel->FieldDefsVln().Add("Preis", dtInteger, false, 0);
    artikel->CreateTable();
    artikel->Open();
    // An index over Name alone. A typed "Bi" can be searched through it and lands on Birne, while
    // a lookup over Name and Preis together is expected to start at the first record.
    artikel->AddIndex("NachName", "Name", {});
    for (auto [name, preis] : {std::pair{"Apfel", 3}, std::pair{"Birne", 7}, std::pair{"Kiwi", 5}}) {
      artikel->Append();
      artikel->FieldByName("Name")->SetAsString(name);
      artikel->FieldByName("Preis")->SetAsInteger(preis);
      artikel->Post();
    }
    artikel->Close();
    posten = NewTable("Posten");
    posten->FieldDefsVln().Add("PId", dtAutoInc, false, 0).Specification = "Bez";
    posten->FieldDefsVln().Add("Artikel", dtLink, false, 0).Specification = "Artikel";
    posten->FieldDefsVln().Add("Bez", dtString, false, 40);
    posten->FieldDefsVln().Add("Menge", dtInteger, false, 0);
    posten->FieldDefsVln().Add("Teile", dtRelation, false, 0).Specification = "Artikel";
    posten->CreateTable();
    posten->Open();
    // The first record, "alt", links id 3 (Kiwi) and the second, "neu", links id 1 (Apfel).
    // Windows open on "alt", so most tests expect Kiwi before a choice is made.
    for (auto [linked, bez] : {std::pair{3, "alt"}, std::pair{1, "neu"}}) {
      posten->Append();
      // The link is stored as a record id; reading the field as text gives the linked article's
      // name.
      posten->SetLinkedRecordId(*posten->FieldByName("Artikel"), linked);
      posten->FieldByName("Bez")->SetAsString(bez);
      posten->Post();
    }
    posten->First();
    posten->Edit();
    // A relation is written as key texts joined by "/". These two names come back as the
    // pre-marked ids 1 and 3 in the relation tests.
    posten->FieldByName("Teile")->SetAsString("Apfel/Kiwi");
    posten->Post();
  }
  // The base's teardown runs while posten still exists; the reset then frees the table at once and
  // does not leave it to the fixture's destructor.
  void TearDown() override {
    EditingFlowTest::TearDown();
    posten.reset();
  }

  template <class T>
  static T& Place(TQelMaskPage& page, std::unique_ptr<T> element, const std::string& name, const std::string& field,
                  int top) {
    // Elements share the same left and right edges and are 60 high, so callers keep their tops at
    // least that far apart; OpenPosten uses steps of 100.
    element->Name = name;
    element->DataField = field;
    element->Left = 300;
    element->Top = static_cast<int16_t>(top);
    element->Right = 700;
    element->Bottom = static_cast<int16_t>(top + 60);
    // The reference is taken before the pointer is moved away. Moving the unique_ptr does not move
    // the object, so callers can go on setting properties after the page has taken it over.
    T& placed = *element;
    page.AddElement(std::move(element));
    return placed;
  }
  // An empty field name makes the lookup unbound: the choice then changes only the text shown, not
  // the record. The kind decides whether other values are tolerated (ehLookup) or checked on
  // leaving (ehLookupOnly).
  static TQelInputField& Lookup(TQelMaskPage& page, const std::string& name, const std::string& field,
                                const std::string& columns, int16_t kind, int top) {
    TQelInputField& edit = Place(page, std::make_unique<TQelInputField>(), name, field, top);
    edit.SetLookupTable("Artikel");
    edit.EntryHelpKind = kind;
    edit.LookupColumns = columns;
    return edit;
  }
  // Posten's form: the link, a lookup into Bez, an unbound lookup, an
  // exclusive unbound lookup, the relation and a plain edit.
  void OpenPosten() {
    TQelMask mask;
    TQelMaskPage& page = AddPage(mask);
    // The name is given without an extension; the host is expected to receive "ArtikelWahl.frm".
    // The lookups below name no form, and the host then gets an empty one.
    Place(page, std::make_unique<TQelLinkField>(), "ArtikelEdit", "Artikel", 24).LinkFormName = "ArtikelWahl";
    Lookup(page, "BezEdit", "Bez", "Name", ehLookup, 124);
    Lookup(page, "SucheEdit", "", "Name,Preis", ehLookup, 224);
    Lookup(page, "NurEdit", "", "Name", ehLookupOnly, 324);
    Place(page, std::make_unique<TQelRelationField>(), "TeileEdit", "Teile", 424);
    AddEdit(page, "MengeEdit", "Menge", 524);
    Open(mask, WindowOn("Posten"));
    // The handlers are set on the open window, so this has to come after Open.
    InstallHost();
  }
  // The window gets a table object of its own. The fixture's posten is therefore a second cursor
  // on the same data and needs a Refresh before it shows what the window has posted.
  std::unique_ptr<TQelDataWindow> WindowOn(const std::string& table) {
    auto fresh = std::make_unique<TQelDataWindow>();
    fresh->FormClassName = "FormClass_" + table + "_Eingabe";
    fresh->Caption = table;
    fresh->SetTable(NewTable(table));
    fresh->SetScripting(&scripting);
    return fresh;
  }

  // What the host saw of a choosing request.
  struct Asked {
    // Holds copies taken before the answer is written into the request. A start of "-" means that
    // the lookup table was closed or stood past its last record.
    std::string form, values, comment, start;
    std::vector<int32_t> selection;
    bool marking = false;
  };
  void InstallHost() {
    // Only Artikel can be looked up, any other name gives null. The release hands the table to the
    // window, which must free it when the lookup ends.
    window->OnGetTable = [this](TQelDataWindow&, const std::string& name) -> VlnDataSet::TVlnTable* {
      if (name != "Artikel") return nullptr;
      return NewTable(name).release();
    };
    // The request serves both ways: its Selection brings the pre-marks and takes the answer back.
    // It has to be recorded first, or the pre-marks would be lost.
    window->OnSelectLinkedRecords = [this](TQelDataWindow&, TQelSelectRecordsRequest& request) {
      Asked a{request.FormFile, request.LinkValues, request.Comment, "-", request.Selection, request.Marking};
      if (request.Table->Active() && !request.Table->Eof()) a.start = request.Table->FieldByName("Name")->AsString();
      asked.push_back(a);
      request.Selection = answer;
      return result;
    };
    // The copy is made before Selection is overwritten, so the tests see the request as the window
    // sent it.
    window->OnShowLinkedRecords = [this](TQelDataWindow&, TQelLinkedRecordsRequest& request) {
      shown.push_back(request);
      request.Selection = answer;
    };
  }

  template <class T>
  T* Control(const char* name) {
    return qobject_cast<T*>(window->FindControlByName(name));
  }
  // Reads through the window's own table, so a value that has been chosen but not yet posted is
  // seen too.
  std::string Field(const char* name) { return window->MainTable()->FieldByName(name)->AsString(); }
  // The id behind the link, which tells a stored link from a text that merely looks right.
  int32_t LinkId() {
    VlnDataSet::TVlnTable* table = window->MainTable();
    return table->GetLinkId(*table->FieldByName("Artikel"));
  }

  std::unique_ptr<VlnDataSet::TVlnTable> posten;
  std::vector<Asked> asked;
  std::vector<TQelLinkedRecordsRequest> shown;
  // The host's answer code: 1 accepts the choice, and the tests use 2 for a cancelled one.
  int32_t result = 1;
  std::vector<int32_t> answer;
};

TEST_F(LinkedRecordsTest, ControlLookupsHandOverTheirStartAndTakeTheAnswer) {
  const std::string choose = Ansi("Datensatz für '%s' selektieren oder neu eingeben und übernehmen");
  // Puts the field name in place of "%s" by cutting the text around it; the 2 skips the
  // placeholder itself. An unbound control has no field name, so comment("") leaves two quotes
  // with nothing between them.
  const auto comment = [&](const std::string& field) {
    return choose.substr(0, choose.find("%s")) + field + choose.substr(choose.find("%s") + 2);
  };
  struct Case {
    const char* name;
    const char* control;
    const char* typed;  // none: the text shown
    bool editMode;
    int32_t result;
    std::vector<int32_t> answer;
    bool asked;
    std::string form, start, comment;
    // Afterwards: the linked article, Bez and the control's text.
    std::string artikel, bez, shown;
  } cases[] = {
      {"the link's own text starts on the linked record; OK stores the id",
       "ArtikelEdit",
       nullptr,
       true,
       1,
       {1},
       true,
       "ArtikelWahl.frm",
       "Kiwi",
       comment("Artikel"),
       "Apfel",
       "alt",
       "Apfel"},
      {"a cancelled choice changes nothing",
       "ArtikelEdit",
       nullptr,
       true,
       2,
       {1},
       true,
       "ArtikelWahl.frm",
       "Kiwi",
       comment("Artikel"),
       "Kiwi",
       "alt",
       "Kiwi"},
      {"OK without a record changes nothing",
       "ArtikelEdit",
       nullptr,
       true,
       1,
       {},
       true,
       "ArtikelWahl.frm",
       "Kiwi",
       comment("Artikel"),
       "Kiwi",
       "alt",
       "Kiwi"},
      {"a typed start goes near it in the columns' index; the field gets the column",
       "BezEdit",
       "Bi",
       true,
       1,
       {3},
       true,
       "",
       "Birne",
       comment("Bez"),
       "Kiwi",
       "Kiwi",
       "Kiwi"},
      {"an unbound lookup shows the joined columns",
       "SucheEdit",
       "x",
       true,
       1,
       {2},
       true,
       "",
       "Apfel",
       comment(""),
       "Kiwi",
       "alt",
       "Birne,7"},
      {"a link's typed start goes near it in the linked table's key index",
       "ArtikelEdit",
       "Bi",
       true,
       1,
       {2},
       true,
       "ArtikelWahl.frm",
       "Birne",
       comment("Artikel"),
       "Birne",
       "alt",
       "Birne"},
      {"browsing asks nothing", "ArtikelEdit", nullptr, false, 1, {1}, false, "", "", "", "Kiwi", "alt", "Kiwi"},
  };
  OpenPosten();
  // The cases share one window, so each must leave the record and the control as it found them.
  // The end of the loop takes care of that.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    result = c.result;
    answer = c.answer;
    // Switches only on a difference. Each pass ends in browse mode, so the last case, which wants
    // to browse, needs no switch.
    if (window->EditMode != c.editMode) flow->SwitchEditMode(c.editMode);
    auto* edit = Control<TQelLookupTableEdit>(c.control);
    ASSERT_NE(edit, nullptr);
    edit->Editor()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // Without a typed text the control keeps showing its field's value, and the link lookup then
    // starts on the linked record. Otherwise the selection makes the keys replace the old text and
    // not add to it.
    if (c.typed != nullptr) {
      edit->Editor()->selectAll();
      QTest::keyClicks(edit->Editor(), QString::fromUtf8(c.typed));
    }
    // Read before the lookup, because an accepted choice replaces the text. The host must get what
    // stood in the control when the lookup was asked for.
    const std::string typed = edit->ShownText();
    edit->DoLookup();
    ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(asked[0].form, c.form);
      EXPECT_EQ(asked[0].start, c.start);
      EXPECT_EQ(asked[0].values, typed);
      EXPECT_EQ(asked[0].comment, c.comment);
      EXPECT_FALSE(asked[0].marking);
    }
    // The field and the control are checked apart. In the Bez case the answer 3 puts "Kiwi" into
    // Bez as plain text and leaves the link alone; in the unbound case the answer 2 shows
    // "Birne,7" and changes neither field.
    EXPECT_EQ(Field("Artikel"), c.artikel);
    EXPECT_EQ(Field("Bez"), c.bez);
    EXPECT_EQ(edit->ShownText(), c.shown);
    // Back to the first record as it was stored.
    window->MainTable()->Cancel();
    // The Cancel has to come before this switch, so that leaving edit mode finds no chosen value
    // still waiting to be stored.
    if (window->EditMode) flow->SwitchEditMode(false);
    window->MainTable()->First();
    // An unbound control has no field to restore its text from, so "Birne,7" would stay for later
    // cases. The others just get their own text again.
    edit->SetShownText(c.control == std::string("SucheEdit") ? "" : edit->ShownText());
  }
  // None of the accepted choices was posted, so the link must still be Kiwi's id.
  EXPECT_EQ(LinkId(), 3);
}

TEST_F(LinkedRecordsTest, TheLinkIdOfTheChosenRecordIsStored) {
  OpenPosten();
  flow->SwitchEditMode(true);
  answer = {2};
  auto* edit = Control<TQelLookupTableEdit>("ArtikelEdit");
  edit->Editor()->setFocus(Qt::MouseFocusReason);
  edit->DoLookup();
  // Until the post the new link exists only in the window's edited record, and the second cursor
  // could not read it.
  window->MainTable()->Post();
  EXPECT_EQ(LinkId(), 2);
  posten->Refresh();
  posten->First();
  // Id and text are checked on the second cursor: 2 is stored, and it reads as "Birne" through the
  // linked table.
  EXPECT_EQ(posten->GetLinkId(*posten->FieldByName("Artikel")), 2);
  EXPECT_EQ(posten->FieldByName("Artikel")->AsString(), "Birne");
}

// Leaving an exclusive lookup: a value the table holds passes; one it does
// not hold opens the choice, and the control is not left.
TEST_F(LinkedRecordsTest, AnExclusiveLookupOpensTheChoiceForAValueNotInTheTable) {
  struct Case {
    const char* typed;
    bool asked;
    std::string focused, shown;
  } cases[] = {
      {"Birne", false, "MengeEdit", "Birne"},
      {"Banane", true, "NurEdit", "Kiwi"},
      // Typed and taken back: empty, which no record holds.
      {"", true, "NurEdit", "Kiwi"},
  };
  OpenPosten();
  flow->SwitchEditMode(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    asked.clear();
    // Kiwi is the host's answer in every pass, so a control showing "Kiwi" proves that the choice
    // was opened and its answer taken.
    answer = {3};
    auto* edit = Control<TQelLookupTableEdit>("NurEdit");
    edit->Editor()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    edit->Editor()->selectAll();
    QTest::keyClick(edit->Editor(), Qt::Key_Delete);
    // The typed and deleted "x" makes sure that the user has changed the control even when the
    // case's text is empty and no further key follows.
    QTest::keyClicks(edit->Editor(), QStringLiteral("x"));
    QTest::keyClick(edit->Editor(), Qt::Key_Backspace);
    QTest::keyClicks(edit->Editor(), QString::fromUtf8(c.typed));
    // Moving the focus is what sets off the check. If the choice opens, the focus must end up in
    // NurEdit again and not in MengeEdit.
    Focus("MengeEdit");
    ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(asked[0].values, c.typed);
    }
    EXPECT_EQ(FocusedName(), c.focused);
    EXPECT_EQ(edit->ShownText(), c.shown);
  }
}

TEST_F(LinkedRecordsTest, ARelationLookupPreMarksTheRelatedRecordsAndTakesKeyTexts) {
  OpenPosten();
  auto* relation = Control<TQelDBRelationEdit>("TeileEdit");
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation->EntriesText(), "Apfel/Kiwi");
  // Browsing: nothing.
  relation->DoLookup();
  EXPECT_TRUE(asked.empty());
  flow->SwitchEditMode(true);
  // The order differs from the ids on purpose: 2, 1 must become "Birne/Apfel", so the text follows
  // the host's order and is not sorted.
  answer = {2, 1};
  relation->DoLookup();
  ASSERT_EQ(asked.size(), 1u);
  // The stored text "Apfel/Kiwi" turned into record ids. Unlike a link lookup, a relation passes
  // its present state as marks and leaves the passed value empty.
  EXPECT_EQ(asked[0].selection, (std::vector<int32_t>{1, 3}));
  EXPECT_TRUE(asked[0].marking);
  EXPECT_EQ(asked[0].values, "");
  EXPECT_EQ(asked[0].comment, Ansi("Datensätze für 'Artikel' markieren oder neu eingeben und übernehmen"));
  EXPECT_EQ(relation->EntriesText(), "Birne/Apfel");
  window->MainTable()->Post();
  posten->Refresh();
  posten->First();
  EXPECT_EQ(posten->FieldByName("Teile")->AsString(), "Birne/Apfel");
  // A cancelled choice keeps the relation.
  result = 2;
  // Taken by mistake, this answer would turn the relation into "Kiwi", so an unchanged text shows
  // that the cancel was respected.
  answer = {3};
  relation->DoLookup();
  EXPECT_EQ(relation->EntriesText(), "Birne/Apfel");
}

TEST_F(LinkedRecordsTest, CouplingLooksUpTheFocusedLinkOrSaysWhereItWorks) {
  OpenPosten();
  const std::string where =
      "msg Um diesen Befehl ausführen zu können, muss der Editier- oder Neueingabemodus aktiviert sein.\r\nDer "
      "Eingabe-Cursor musss sich außerdem in einem Link- oder Relationsfeld befinden.";
  auto* link = Control<TQelLookupTableEdit>("ArtikelEdit");
  link->Editor()->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  answer = {2};
  // The focus is in a link field, but the window is still browsing. Both conditions must hold, so
  // F4 gives the message and does not reach the host.
  QTest::keyClick(link->Editor(), Qt::Key_F4);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(log, (std::vector<std::string>{where}));
  flow->SwitchEditMode(true);
  link->Editor()->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  log.clear();
  QTest::keyClick(link->Editor(), Qt::Key_F4);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(Field("Artikel"), "Birne");
  // An unbound lookup is no link field.
  Control<TQelLookupTableEdit>("SucheEdit")->Editor()->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  log.clear();
  // Triggers the action itself, without the key. The focused control has a lookup table but no
  // link field behind it, so the host's count must stay at 1.
  window->Actions().Action("ActEditAddLinkedRecords")->trigger();
  EXPECT_EQ(asked.size(), 1u);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), where);
}

// F4 with the focus in a grid cell: the coupling command picks the link of
// the cell being edited, and the cell shows the record picked.
TEST_F(LinkedRecordsTest, CouplingInAGridCellPicksTheLinkOfTheCell) {
  TQelMask mask;
  TQelMaskPage& page = AddPage(mask);
  AddEdit(page, "MengeEdit", "Menge", 24);
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "Grid1";
  grid->Left = 300;
  grid->Top = 124;
  grid->Right = 1100;
  grid->Bottom = 600;
  // A grid's mask has two pages, the headings and the cell editors. One label and one link field
  // make the single column expected below.
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  auto label = std::make_unique<TQelLabelElement>();
  label->Caption = "Artikel";
  label->Right = 200;
  label->Bottom = 12;
  headers->AddElement(std::move(label));
  auto link = std::make_unique<TQelLinkField>();
  link->DataField = "Artikel";
  link->Right = 200;
  link->Bottom = 12;
  editors->AddElement(std::move(link));
  // The headings page goes in before the editors page.
  grid->Mask->AddPage(std::move(headers));
  grid->Mask->AddPage(std::move(editors));
  page.AddElement(std::move(grid));
  Open(mask, WindowOn("Posten"));
  InstallHost();
  ASSERT_EQ(window->DataGrids().size(), 1u);
  TQelDataGrid* shown = window->DataGrids()[0];
  ASSERT_EQ(shown->ViewColumnCount(), 1);
  flow->SwitchEditMode(true);
  QTableView* view = shown->View();
  const QModelIndex cell = shown->Model()->index(shown->Model()->ActiveRow(), 0);
  view->setCurrentIndex(cell);
  // The cell editor exists only while a cell is being edited, so it has to be opened before
  // OpenCellEditor can return it.
  view->edit(cell);
  auto* lookup = qobject_cast<TQelLookupTableEdit*>(shown->OpenCellEditor());
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(lookup->ShownText(), "Kiwi");
  lookup->Editor()->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  answer = {2};
  QTest::keyClick(lookup->Editor(), Qt::Key_F4);
  ASSERT_EQ(asked.size(), 1u);
  // The record gets the id and the open editor shows the name; neither waits for the cell to be
  // closed.
  EXPECT_EQ(LinkId(), 2);
  EXPECT_EQ(lookup->ShownText(), "Birne");
  // Other log entries are allowed. A "msg " entry would mean that the command did not recognise
  // the cell's editor as a link control.
  for (const std::string& entry : log) EXPECT_NE(entry.substr(0, 4), "msg ") << "no message: " << entry;
}

// Command 1018 from a program: a link field by name, a relation field, an
// unknown field.
TEST_F(LinkedRecordsTest, TheCouplingCommandLooksUpLinkAndRelationFields) {
  OpenPosten();
  // Not from the link's control: the choice starts where the table does.
  Focus("MengeEdit");
  answer = {1};
  // The window is not switched to edit mode first. A control's own lookup asks nothing while
  // browsing, but this command still asks and sets the field. The form name given here reaches the
  // host in place of the link's "ArtikelWahl".
  QelCoupling(*window, "Artikel", "Bitte", "Wahl");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].start, "Apfel");
  EXPECT_EQ(asked[0].comment, "Bitte");
  EXPECT_EQ(asked[0].form, "Wahl.frm");
  EXPECT_EQ(Field("Artikel"), "Apfel");
  answer = {2};
  // The answer replaces the whole relation: "Apfel/Kiwi" with the answer 2 becomes "Birne" and not
  // a longer list.
  QelCoupling(*window, "Teile", "", "");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].selection, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(Field("Teile"), "Birne");
  // A name that the table does not have ends quietly, without a request to the host.
  QelCoupling(*window, "Fehlt", "", "");
  EXPECT_EQ(asked.size(), 2u);
}

// Viewing and entering linked records: the host's arguments with a table
// name (empty master and detail fields) and without one (the dialog's
// choice).
TEST_F(LinkedRecordsTest, LinkedRecordRequestsCarryTheTableAndTheLink) {
  TQelMask mask;
  AddEdit(AddPage(mask), "NameEdit", "Name", 24);
  Open(mask, WindowOn("Artikel"));
  InstallHost();
  window->MainTable()->Next();
  std::vector<std::vector<std::string>> offered;
  // Answers the dialogs opened by the two actions below. The calls that name a table must open
  // none, which is why two lists are expected for four requests.
  ScopedDialogAnswerer chooser([&](QDialog& dialog) {
    auto* tables = dynamic_cast<TQelLinkedTableDialog*>(&dialog);
    ASSERT_NE(tables, nullptr);
    std::vector<std::string> entries;
    for (int i = 0; i < tables->TableList()->count(); ++i)
      entries.push_back(QelQStringToAnsi(tables->TableList()->item(i)->text()));
    offered.push_back(entries);
    // The link column, not the link model's bare entry.
    const auto found = tables->TableList()->findItems(QStringLiteral("POSTEN ("), Qt::MatchStartsWith);
    ASSERT_FALSE(found.isEmpty());
    // Choosing the entry over POSTEN.Artikel is what puts "Artikel" into the detail fields of the
    // first two requests.
    tables->TableList()->setCurrentItem(found.front());
    dialog.accept();
  });
  window->Actions().Action("ActViewLinkedRecords")->trigger();
  window->Actions().Action("ActEditAppendLinkedRecords")->trigger();
  QelViewLinkedRecords(*window, "Posten", false, "PostenForm", "Sieh");
  answer = {4, 5};
  EXPECT_EQ(QelAppendLinkedRecords(*window, "Posten", "", 8, "", "", true), (std::vector<int32_t>{4, 5}));
  const std::string over = Ansi(" (über ");
  // Viewing offers the bare table, the link and the relation, while entering new records offers
  // only the link. The second list therefore has a single entry.
  EXPECT_EQ(offered, (std::vector<std::vector<std::string>>{
                         {"POSTEN", "POSTEN" + over + "POSTEN.Artikel)", "POSTEN" + over + "POSTEN.Teile)"},
                         {"POSTEN" + over + "POSTEN.Artikel)"}}));
  struct Expected {
    std::string table, master, detail, form, comment;
    int32_t mode;
    bool formView;
  } expected[] = {
      {"POSTEN", "", "Artikel", "", Ansi("Verknüpfte Datensätze für ARTIKEL betrachten"), 10, true},
      {"POSTEN", "", "Artikel", "", Ansi("Verknüpfte Datensätze hinzufügen"), 9, true},
      {"Posten", "", "", "PostenForm", "Sieh", 10, false},
      {"Posten", "", "", "", "", 8, true},
  };
  ASSERT_EQ(shown.size(), 4u);
  for (size_t i = 0; i < shown.size(); ++i) {
    // A name chosen in the dialog arrives in capitals, a name given by the caller arrives as
    // written. The master fields are empty in all four cases.
    SCOPED_TRACE(i);
    const TQelLinkedRecordsRequest& r = shown[i];
    EXPECT_EQ(r.LinkedTable, expected[i].table);
    EXPECT_EQ(r.MasterFields, expected[i].master);
    EXPECT_EQ(r.DetailFields, expected[i].detail);
    EXPECT_EQ(r.FormName, expected[i].form);
    EXPECT_EQ(r.Comment, expected[i].comment);
    EXPECT_EQ(r.Mode, expected[i].mode);
    EXPECT_EQ(r.FormView, expected[i].formView);
    // The linked window follows the current record through this source, so no record number is
    // passed along.
    EXPECT_EQ(r.MasterSource, window->ControlDataSource());
    EXPECT_FALSE(r.KeyFlag);
    EXPECT_EQ(r.RecordNo, 0);
    EXPECT_TRUE(r.SortOrder.empty());
  }
}

TEST_F(LinkedRecordsTest, WithoutLinkedTablesTheWindowSaysSoAndAsksNothing) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  InstallHost();
  // The check for linked tables must come before the dialog; opening an empty one would fail here.
  ScopedDialogAnswerer chooser([](QDialog&) { ADD_FAILURE() << "no dialog expected"; });
  window->Actions().Action("ActViewLinkedRecords")->trigger();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(log, (std::vector<std::string>{"msg Es sind keine geeigneten verknüpften Tabellen vorhanden."}));
}

// The commands from a program: 1028 shows with the view flag of Ansicht,
// 1022 and 1023 answer the number of records entered.
TEST_F(LinkedRecordsTest, TheLinkedRecordCommandsPassTheirArguments) {
  TQelMask mask;
  StandardForm(mask);
  Open(mask);
  InstallHost();
  // Builds the frame as a program would: table, comment and form, with the view flag between table
  // and comment for 1028 only. The command's answer is read from entry 0 afterwards.
  const auto call = [&](int32_t command, std::vector<std::u16string> texts, int64_t view) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushInt64(-1);
    frame.PushInt64(0);
    if (command == 1028) {
      frame.PushText(texts[0]);
      frame.PushInt64(view);
      frame.PushText(texts[1]);
      frame.PushText(texts[2]);
    } else {
      for (const std::u16string& t : texts) frame.PushText(t);
    }
    EXPECT_TRUE(QelLinkedRecordsCommand(*window, command, &frame));
    return frame.Entry(0)->Integer;
  };
  answer = {7, 8, 9};
  // The view flag 2 must arrive as FormView false; the entering commands have no such flag and use
  // the form view.
  call(1028, {u"Posten", u"K", u"F"}, 2);
  // The host gives back three records, and the command answers their number, not their ids.
  EXPECT_EQ(call(1022, {u"Posten", u"K1", u"F1"}, 0), 3);
  EXPECT_EQ(call(1023, {u"Posten", u"K2", u"F2"}, 0), 3);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_FALSE(shown[0].FormView);
  EXPECT_EQ(shown[0].Mode, 10);
  EXPECT_EQ(shown[0].Comment, "K");
  EXPECT_EQ(shown[0].FormName, "F");
  EXPECT_EQ(shown[1].Mode, 8);
  EXPECT_EQ(shown[1].Comment, "K1");
  EXPECT_EQ(shown[1].FormName, "F1");
  EXPECT_TRUE(shown[1].FormView);
  EXPECT_EQ(shown[2].Mode, 9);
  EXPECT_TRUE(shown[2].DetailFields.empty() && shown[2].MasterFields.empty());
}

// A grid of Posten on Artikel's form follows the form's record over the
// link.  Marks set among the details of one record are dropped, with the
// grid's selection, as soon as the form moves to another record; the main
// table's own marks stay.
TEST_F(LinkedRecordsTest, AScrollOfTheMainTableClearsTheMarksOfItsDetailGrids) {
  TQelMask mask;
  TQelMaskPage& page = AddPage(mask);
  AddEdit(page, "NameEdit", "Name", 24);
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = "PostenGrid";
  grid->Left = 300, grid->Top = 124, grid->Right = 900, grid->Bottom = 500;
  // With a table name of its own the grid opens Posten as a detail of the window's table and does
  // not show the window's own records.
  grid->TableName = "Posten";
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  auto label = std::make_unique<TQelLabelElement>();
  label->Caption = "Bez";
  headers->AddElement(std::move(label));
  auto column = std::make_unique<TQelInputField>();
  column->DataField = "Bez";
  editors->AddElement(std::move(column));
  grid->Mask->AddPage(std::move(headers));
  grid->Mask->AddPage(std::move(editors));
  page.AddElement(std::move(grid));
  auto fresh = WindowOn("Artikel");
  // Must be set before Open, because the grid asks for Posten while the form is being built.
  // InstallHost would come too late and hands out only Artikel.
  fresh->OnGetTable = [this](TQelDataWindow&, const std::string& name) { return NewTable(name).release(); };
  Open(mask, std::move(fresh));
  ASSERT_EQ(window->DataGrids().size(), 1u);
  TQelDataGrid& details = *window->DataGrids()[0];
  // This is the grid's own table, filtered by the master; the name hides the fixture's posten,
  // which sees all records.
  auto* posten = dynamic_cast<VlnDataSet::TVlnTable*>(details.GetDataSource()->DataSet());
  ASSERT_NE(posten, nullptr);
  ASSERT_EQ(posten->MasterSource(), window->ControlDataSource());
  VlnDataSet::TVlnTable& artikel = *window->MainTable();
  artikel.First();
  // Apfel has id 1, and only the second Posten record links to it.
  ASSERT_EQ(posten->FieldByName("Bez")->AsString(), "neu") << "Apfel's item";

  const int32_t detailRecord = posten->GetCurrentRecordNo();
  const int32_t mainRecord = 2;
  // The marks are set in the engine, past the grid, so the grid's selection has to be brought into
  // line by the call that follows.
  VlnMarkRecords(posten->CursorHandle(), &detailRecord, 1);
  VlnMarkRecords(artikel.CursorHandle(), &mainRecord, 1);
  details.SelectMarkedRecords();
  ASSERT_EQ(details.Model()->SelectedRecords(), std::set<int32_t>{detailRecord});
  int selectionEvents = 0;
  // Installed only after the selection has been set up, so the count covers just what the scroll
  // causes.
  details.OnSelectionChanged = [&](QObject*) { ++selectionEvents; };

  // Moves the form to Birne, which no Posten record links to. The old detail mark would otherwise
  // survive on a record that is no longer shown.
  artikel.Next();
  EXPECT_EQ(VlnGetMarkCount(posten->CursorHandle()), 0);
  EXPECT_TRUE(details.Model()->SelectedRecords().empty());
  EXPECT_EQ(VlnGetMarkCount(artikel.CursorHandle()), 1) << "the form's own marks stay";
  EXPECT_EQ(selectionEvents, 0) << "clearing is no click of the user's";
  EXPECT_TRUE(details.OnSelectionChanged != nullptr) << "the handler is back";
}

}  // namespace
