// A data window with its data controllers over a generated table: the
// record commands as rows of a table, called through the window (as 1039 to
// 1059 and as 1201 to 1221) and from a program on a "DataGrid"; the marks of
// the search by condition against SQLite over the same rows; the window's
// keys moving the record and the status panels following; the sort-order
// box listing the indexes and ordering the records; a grid on another table
// acting there; deleting refused without the right.
#include "app/forms/window/QelDataWindowControllers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <set>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/dialogs/QelIndexDialog.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

using Records = std::vector<int32_t>;

int RowCount() {
  const char* env = std::getenv("VLN_WINDOW_CONTROLLER_ROWS");
  const int rows = env != nullptr ? std::atoi(env) : 0;
  return rows > 9 ? rows : 40;
}

struct Row {
  std::string name;
  int price;
};

// One argument of a member call.
struct Arg {
  enum Kind { Integer, Text, Array } kind = Integer;
  int64_t integer = 0;
  std::string text;
  std::vector<int64_t> elements;
  Arg(int value) : integer(value) {}  // NOLINT: the tables read better
  Arg(const char* value) : kind(Text), text(value) {}  // NOLINT
  Arg(std::vector<int64_t> values) : kind(Array), elements(std::move(values)) {}  // NOLINT
};

std::unique_ptr<TQelConnectionField> Grid(const std::string& name, const std::string& table,
                                          const std::vector<std::string>& fields, int top) {
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = name;
  grid->Left = 10, grid->Top = static_cast<int16_t>(top), grid->Right = 400;
  grid->Bottom = static_cast<int16_t>(top + 180);
  grid->TableName = table;
  grid->GridOptions = 255;
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  for (const std::string& field : fields) {
    auto label = std::make_unique<TQelLabelElement>();
    label->Caption = field;
    label->Right = 120, label->Bottom = 12;
    headers->AddElement(std::move(label));
    auto edit = std::make_unique<TQelInputField>();
    edit->DataField = field;
    edit->Right = 120, edit->Bottom = 12;
    editors->AddElement(std::move(edit));
  }
  grid->Mask->AddPage(std::move(headers));
  grid->Mask->AddPage(std::move(editors));
  return grid;
}

// "Artikel" (Nr, Name with duplicates, Preis) with the indexes ByName and
// ByPreis, its rows in SQLite under their record numbers, and "Posten";
// the window's form has a name edit, Grid1 on its own table and Grid2 on
// Posten.
class DataWindowControllersTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    if (HasFatalFailure()) return;
    auto table = NewTable("Artikel");
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Name", dtString, false, 20);
    table->FieldDefsVln().Add("Preis", dtInteger, false, 0);
    table->CreateTable();
    table->Open();
    table->AddIndex("ByName", "Name", 0);
    table->AddIndex("ByPreis", "Preis", 0);
    std::mt19937 random(77);
    const int count = RowCount();
    for (int i = 1; i <= count; ++i) {
      Row row{"N" + std::to_string(100 + static_cast<int>(random() % (count / 3 + 1))),
              static_cast<int>(random() % 100)};
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(i);
      table->FieldByName("Name")->SetAsString(row.name);
      table->FieldByName("Preis")->SetAsInteger(row.price);
      table->Post();
      rows.push_back(row);
    }
    table->Close();
    auto posten = NewTable("Posten");
    posten->FieldDefsVln().Add("Ware", dtString, false, 20);
    posten->FieldDefsVln().Add("Menge", dtInteger, false, 0);
    posten->CreateTable();
    posten->Open();
    for (int i = 1; i <= 5; ++i) {
      posten->Append();
      posten->FieldByName("Ware")->SetAsString("P" + std::to_string(i));
      posten->FieldByName("Menge")->SetAsInteger(i * 10);
      posten->Post();
    }
    posten->Close();

    ASSERT_EQ(sqlite3_open(":memory:", &oracle), SQLITE_OK);
    Exec("CREATE TABLE Artikel(rec INTEGER PRIMARY KEY, Nr INTEGER, Name TEXT, Preis INTEGER)");
    for (size_t i = 0; i < rows.size(); ++i)
      Exec("INSERT INTO Artikel VALUES(" + std::to_string(i + 1) + ", " + std::to_string(i + 1) + ", '" +
           rows[i].name + "', " + std::to_string(rows[i].price) + ")");

    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1000;
    page->Height = 700;
    auto edit = std::make_unique<TQelInputField>();
    edit->Name = "NameEdit";
    edit->DataField = "Name";
    edit->Left = 420, edit->Top = 10, edit->Right = 600, edit->Bottom = 40;
    page->AddElement(std::move(edit));
    page->AddElement(Grid("Grid1", "#", {"Name", "Preis"}, 10));
    page->AddElement(Grid("Grid2", "Posten", {"Ware", "Menge"}, 220));
    mask.AddPage(std::move(page));
    const std::string file = WriteForm(mask, "Artikel.frm");

    window = std::make_unique<TQelDataWindow>();
    window->FormClassName = "FormClass_Artikel_Eingabe";
    window->Caption = "Artikel";
    window->SetTable(NewTable("Artikel"));
    window->SetScripting(&scripting);
    window->OnGetTable = [this](TQelDataWindow&, const std::string& name) { return NewTable(name).release(); };
    window->LoadForm(file);
    ASSERT_GT(window->RegisterFormClass(), 0);
    window->OpenDataSets();
    window->SetTableRights(trWndAppend | trWndEdit | trWndDelete);
    window->RegisterScriptObject();
    ASSERT_GT(window->ScriptObject(), 0);
    grid1 = qobject_cast<TQelDataGrid*>(window->FindControlByName("Grid1"));
    grid2 = qobject_cast<TQelDataGrid*>(window->FindControlByName("Grid2"));
    ASSERT_NE(grid1, nullptr);
    ASSERT_NE(grid2, nullptr);
  }
  void TearDown() override {
    if (window) window->UnregisterScriptObject();
    window.reset();
    if (oracle != nullptr) sqlite3_close(oracle);
    DataWindowTest::TearDown();
  }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(oracle, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
  }
  // The first record in the order of ByPreis: the lowest price, the lowest
  // record number among equals.
  int32_t CheapestRecord() {
    const Records cheapest = Oracle("Preis = (SELECT MIN(Preis) FROM Artikel)");
    return cheapest.empty() ? 0 : cheapest.front();
  }
  Records Oracle(const std::string& where) {
    Records found;
    sqlite3_stmt* query = nullptr;
    const std::string sql = "SELECT rec FROM Artikel WHERE " + where + " ORDER BY rec";
    EXPECT_EQ(sqlite3_prepare_v2(oracle, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(query) == SQLITE_ROW) found.push_back(sqlite3_column_int(query, 0));
    sqlite3_finalize(query);
    return found;
  }

  VlnDataSet::TVlnTable& Table() { return *window->MainTable(); }
  int32_t Current() { return Table().GetCurrentRecordNo(); }
  int32_t Cursor() { return Table().CursorHandle(); }
  Records Marks(int32_t cursor = 0) {
    if (cursor == 0) cursor = Cursor();
    const int32_t count = VlnGetMarkCount(cursor);
    Records marks(static_cast<size_t>(std::max(count, 0)));
    if (count > 0) VlnGetMarkedRecords(cursor, marks.data(), count);
    std::sort(marks.begin(), marks.end());
    return marks;
  }
  void Mark(const Records& records) {
    VlnClearMarks(Cursor());
    if (!records.empty()) VlnMarkRecords(Cursor(), records.data(), static_cast<int32_t>(records.size()));
  }

  struct Answer {
    int16_t status = 77;
    int64_t result = -99;
  };
  // The member through the window's dispatcher, as the language calls it.
  Answer CallWindow(int32_t member, const std::vector<Arg>& args) {
    frame.NewFrame();
    frame.PushInt64(-99);
    frame.PushInt64(window->ScriptObject());
    for (const Arg& a : args) {
      if (a.kind == Arg::Integer) frame.PushInt64(a.integer);
      else if (a.kind == Arg::Text) frame.PushText(hvUtf8ToWide(a.text));
      else frame.PushInt64ArrayRef(1, a.elements.data(), static_cast<int32_t>(a.elements.size()));
    }
    Answer answer;
    window->ExecuteCommand(0, member, answer.status, &frame, true);
    answer.result = frame.Entry(0)->Integer;
    return answer;
  }
  // Member 0: the last error text, which reading clears.
  std::string LastErrorText() {
    frame.NewFrame();
    frame.PushText(std::u16string(300, u' '));
    frame.PushInt64(window->ScriptObject());
    int16_t status = 77;
    window->ExecuteCommand(0, 0, status, &frame, true);
    EXPECT_EQ(status, 0);
    return hvWideToUtf8(std::u16string(frame.Entry(0)->Text));
  }
  // A program's call on the grid's language object; an error's text when
  // the call failed.
  Answer CallProgram(const std::string& object, const std::string& name, const std::vector<Arg>& args, bool result,
                     std::string& error) {
    std::string call = object.empty() ? name : object + "." + name;
    if (!args.empty()) {
      call += "(";
      for (size_t i = 0; i < args.size(); ++i)
        call += (i > 0 ? ", " : "") + (args[i].kind == Arg::Text    ? "\"" + args[i].text + "\""
                                       : args[i].kind == Arg::Array ? std::string(kProgramArray)
                                                                    : std::to_string(args[i].integer));
      call += ")";
    }
    Answer answer;
    answer.status = 0;
    try {
      for (const Arg& a : args)
        if (a.kind == Arg::Array) SetProgramArray(a.elements);
      if (result) {
        TVlnVariant value;
        scripting.Evaluate(window->ScriptObject(), hvUtf8ToAnsi(call), value, nullptr);
        answer.result = value.Num;
      } else {
        scripting.ExecuteStatement(window->ScriptObject(), hvUtf8ToAnsi(call), nullptr);
      }
    } catch (const std::exception& e) {
      error = e.what();
      answer.status = -1;
    }
    return answer;
  }

  // A program's array variable for the members that take one: a program
  // declares it, statements set and read its elements.
  static constexpr const char* kProgramArray = "Sterne";
  static constexpr int kProgramArraySize = 3;
  void LoadArrayProgram() {
    TVlnEasyModule program;
    program.Scripting = &scripting;
    program.FileName = temp.File("Sterne.mod");
    std::ofstream(program.FileName) << "dim " << kProgramArray << ": Integer[" << kProgramArraySize - 1 << "]\n";
    program.Compile();
    scripting.LoadProgram(program.FileName);
  }
  void SetProgramArray(const std::vector<int64_t>& elements) {
    // GetStars may have grown it.
    scripting.ExecuteStatement(
        window->ScriptObject(),
        "Redim(" + std::string(kProgramArray) + ", " + std::to_string(kProgramArraySize - 1) + ")", nullptr);
    for (size_t i = 0; i < static_cast<size_t>(kProgramArraySize); ++i)
      scripting.ExecuteStatement(window->ScriptObject(),
                                 std::string(kProgramArray) + "[" + std::to_string(i) +
                                     "] := " + std::to_string(i < elements.size() ? elements[i] : 0),
                                 nullptr);
  }
  std::vector<int64_t> ProgramArray(size_t count) {
    std::vector<int64_t> elements;
    for (size_t i = 0; i < count; ++i) {
      TVlnVariant value;
      scripting.Evaluate(window->ScriptObject(), std::string(kProgramArray) + "[" + std::to_string(i) + "]", value,
                         nullptr);
      elements.push_back(value.Num);
    }
    return elements;
  }

  std::vector<Row> rows;
  sqlite3* oracle = nullptr;
  std::unique_ptr<TQelDataWindow> window;
  TQelDataGrid* grid1 = nullptr;
  TQelDataGrid* grid2 = nullptr;
  TUserStackBuilder frame;
};

// The index the engine's order numbers give ByPreis: its definition's
// position.
constexpr int64_t kByPreis = 1;
constexpr int64_t kNone = -99;
constexpr int16_t kFails = 1;
constexpr int32_t kFirstOfOrder = -1;

TEST_F(DataWindowControllersTest, RecordCommandsThroughTheWindowAndTheGridAsRowsOfATable) {
  const int32_t n = static_cast<int32_t>(rows.size());
  const Records expensive = Oracle("Preis > 50");
  LoadArrayProgram();
  struct Case {
    const char* name;  // English, as a program names it
    int16_t member;
    std::vector<Arg> args;
    int32_t from;
    Records marks;
    int64_t result;
    int16_t status;  // kFails: any failure
    int32_t reached;  // kFirstOfOrder: the first record of the order chosen
    std::optional<Records> marksAfter;
    int32_t shown;  // RowNum afterwards
    const char* error;  // part of the last error text
    std::optional<std::vector<int64_t>> array = {};  // the array argument afterwards
    // Where a program left the engine's cursor (0: where the window is),
    // and in which index order (none: the record-number order).
    int32_t programAt = 0;
    const char* programIndex = "";
  };
  const std::vector<Case> cases = {
      {"RowNum", 1201, {}, 3, {}, n, 0, 3, {}, n, ""},
      // More marks than the program's array has elements: the array grows.
      {"GetStars",
       1202,
       {std::vector<int64_t>{42}},
       3,
       {8, 2, 5, 11},
       4,
       0,
       3,
       Records{2, 5, 8, 11},
       n,
       "",
       std::vector<int64_t>{8, 2, 5, 11}},
      {"PutStars", 1203, {std::vector<int64_t>{2, 5, 9}}, 3, {1}, kNone, 0, 3, Records{2, 5, 9}, n, ""},
      {"ShowRec", 1204, {7}, 3, {}, 7, 0, 7, {}, n, ""},
      {"ShowRec", 1204, {n + 5}, 3, {}, -1, 0, 3, {}, n, ""},
      {"RemoveAllStars", 1205, {1}, 3, {1, 2}, kNone, 0, 3, Records{}, n, ""},
      {"SetSortOrder", 1207, {"ByPreis", 1}, 3, {}, kByPreis, 0, kFirstOfOrder, {}, n, ""},
      {"SetSortOrder", 1207, {"Markierung", 1}, 4, {4, 9}, -2, 0, 4, Records{4, 9}, 2, ""},
      {"TopOfTable", 1208, {}, 5, {}, kNone, 0, 1, {}, n, ""},
      {"PrevRecord", 1209, {}, 5, {}, kNone, 0, 4, {}, n, ""},
      {"NextRecord", 1210, {}, 5, {}, kNone, 0, 6, {}, n, ""},
      {"BottomOfTable", 1211, {}, 5, {}, kNone, 0, n, {}, n, ""},
      {"PrevStar", 1212, {}, 5, {2, 7}, kNone, 0, 2, {}, n, ""},
      {"NextStar", 1213, {}, 5, {2, 7}, kNone, 0, 7, {}, n, ""},
      {"PutStar", 1214, {}, 4, {}, kNone, 0, 4, Records{4}, n, ""},
      {"RemoveStar", 1215, {}, 4, {4, 6}, kNone, 0, 4, Records{6}, n, ""},
      {"IsStar", 1216, {}, 4, {4}, 1, 0, 4, {}, n, ""},
      {"IsStar", 1216, {}, 5, {4}, 0, 0, 5, {}, n, ""},
      {"StarNum", 1217, {}, 4, {1, 4, 9}, 3, 0, 4, {}, n, ""},
      {"CurrentRecNo", 1218, {}, 8, {}, 8, 0, 8, {}, n, ""},
      // The window takes over the program's record and order.
      {"Attach", 1219, {}, 3, {}, kNone, 0, 7, {}, n, "", {}, 7},
      {"Attach", 1219, {}, 3, {}, kNone, 0, 9, {}, n, "", {}, 9, "ByPreis"},
      {"BySelection",
       1221,
       {"Preis > 50", 1, 2},
       6,
       {1, 2},
       static_cast<int64_t>(expensive.size()),
       0,
       6,
       expensive,
       n,
       ""},
      {"SetSortOrder", 1207, {"Gibtsnicht", 1}, 3, {}, kNone, kFails, 3, {}, n, "Gibtsnicht"},
      {"BySelection", 1221, {"Preis >", 1, 2}, 3, {}, kNone, kFails, 3, {}, n, "Suche mit Bedingung"},
  };
  for (int path = 0; path < 4; ++path) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path == 0   ? "window 1039.. "
                               : path == 1 ? "window 1201.. "
                               : path == 2 ? "Grid1 "
                                           : "program on the window ") +
                   c.name);
      ScopedMessageAnswers answers;
      CallWindow(1207, {"Nummer", 0});
      Table().GotoRecordNo(c.from);
      Mark(c.marks);
      if (c.programAt > 0) {
        // The order is the cursor's own: the language hands over only the
        // position.
        if (*c.programIndex != '\0') {
          ASSERT_EQ(VlnSetIndex(Cursor(), c.programIndex, 0), 0);
        }
        scripting.ExecuteStatement(window->ScriptObject(), "ReadRec(Artikel, " + std::to_string(c.programAt) + ")",
                                   nullptr);
        ASSERT_EQ(Current(), c.from) << "the window has not followed yet";
      }
      Answer answer;
      std::string error;
      std::vector<int64_t> array;
      if (path < 2) {
        answer = CallWindow(path == 0 ? c.member - 162 : c.member, c.args);
        if (c.array) frame.PopNumberedArray(array);
        if (answer.status != 0) error = LastErrorText();
        EXPECT_EQ(LastErrorText(), "") << "reading cleared it";
      } else {
        answer = CallProgram(path == 2 ? "Grid1" : "", c.name, c.args, c.result != kNone, error);
        if (c.array) array = ProgramArray(c.array->size());
      }
      if (c.array) {
        EXPECT_EQ(array, *c.array);
      }
      if (c.status == kFails) {
        EXPECT_NE(answer.status, 0);
        // A program's failure reads as the language words it.
        if (path < 2) {
          EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        EXPECT_NE(error, "");
      } else {
        EXPECT_EQ(answer.status, 0) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(answer.result, c.result);
      }
      const int32_t reached = c.reached == kFirstOfOrder ? CheapestRecord() : c.reached;
      EXPECT_EQ(Current(), reached);
      EXPECT_EQ(Marks(), c.marksAfter.value_or(c.marks));
      EXPECT_EQ(Table().RecordCount(), c.shown);
      EXPECT_TRUE(answers.Asked().empty());
      if (c.programAt > 0) {
        // The sort-order box shows the order taken over: item 0 the
        // record numbers, item n the n-th index.
        EXPECT_EQ(Table().IndexName(), c.programIndex);
        EXPECT_EQ(window->Menus().SortOrderComboBox->currentIndex(), *c.programIndex != '\0' ? kByPreis + 1 : 0);
      }
      if (path < 2) {
        // The window's panels follow the program.
        EXPECT_EQ(window->StatusTexts()[2], "Satznummer " + std::to_string(reached));
        EXPECT_EQ(window->StatusTexts()[4], c.shown < n ? "Auswahl" : "Alle");
      }
    }
  }
  // The sort-order box shows what a program chose.
  CallWindow(1045, {"ByPreis", 1});
  EXPECT_EQ(window->Menus().SortOrderComboBox->currentIndex(), 2);
  CallProgram("Grid1", "SetSortOrder", {"Nummer", 1}, true, *std::make_unique<std::string>());
  EXPECT_EQ(window->Menus().SortOrderComboBox->currentIndex(), 0);
}

// Marks of the search by condition through BySelection (1059) against
// SQLite's WHERE over the same rows, with each action on earlier marks.
TEST_F(DataWindowControllersTest, BySelectionMarksWhatSQLiteFinds) {
  struct Case {
    const char* condition;
    const char* where;
  };
  const std::vector<Case> conditions = {
      {"Preis > 50", "Preis > 50"},
      {"Preis <= 10", "Preis <= 10"},
      {"Name = 'N105'", "Name = 'N105'"},
      {"Preis >= 1000", "Preis >= 1000"},
  };
  const Records before = Oracle("rec % 3 = 0");
  for (const Case& c : conditions) {
    const Records found = Oracle(c.where);
    const std::set<int32_t> f(found.begin(), found.end()), b(before.begin(), before.end());
    std::set<int32_t> added = b, removed, toggled;
    added.insert(found.begin(), found.end());
    for (int32_t r : before)
      if (!f.count(r)) removed.insert(r);
    for (int32_t r : found)
      if (!b.count(r)) toggled.insert(r);
    for (int32_t r : before)
      if (!f.count(r)) toggled.insert(r);
    const std::vector<std::pair<int, std::set<int32_t>>> actions = {
        {1, f}, {2, added}, {3, removed}, {4, toggled}};
    for (const auto& [action, expected] : actions) {
      SCOPED_TRACE(std::string(c.condition) + " action " + std::to_string(action));
      Mark(before);
      Table().GotoRecordNo(2);
      window->LastIndexSearch = "ByName";
      const Answer answer = CallWindow(1059, {c.condition, action, 2});
      EXPECT_EQ(answer.status, 0);
      EXPECT_EQ(answer.result, static_cast<int64_t>(found.size()));
      EXPECT_EQ(Marks(), Records(expected.begin(), expected.end()));
      EXPECT_EQ(Table().RecordCount(), static_cast<int32_t>(rows.size())) << "prompt 2 shows all";
      EXPECT_EQ(window->LastIndexSearch, "") << "find-next goes on with the marks";
    }
  }
  // Prompt 1 restricts the view to the marked records.
  const Records cheap = Oracle("Preis < 30");
  const Answer restricted = CallWindow(1221, {"Preis < 30", 1, 1});
  EXPECT_EQ(restricted.result, static_cast<int64_t>(cheap.size()));
  EXPECT_EQ(Table().RecordCount(), static_cast<int32_t>(cheap.size()));
  Records shown;
  for (Table().First(); !Table().Eof(); Table().Next()) shown.push_back(Current());
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, cheap);
}

// The keys of the actions (as the actions table gives them) move the record
// and mark, and the status panels and the marker action follow.
TEST_F(DataWindowControllersTest, TheActionKeysMoveMarkAndUpdateTheStatus) {
  const int32_t n = static_cast<int32_t>(rows.size());
  window->FormClassName.clear();
  window->setFocusPolicy(Qt::StrongFocus);
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QWidget* edit = window->FindControlByName("NameEdit");
  ASSERT_NE(edit, nullptr);
  QWidget* target = edit;
  for (QWidget* child : edit->findChildren<QWidget*>())
    if (child->focusPolicy() != Qt::NoFocus) target = child;
  target->setFocus();
  TQelDataWindowActions& actions = window->Actions();
  auto press = [&](const char* action) {
    const QList<QKeySequence> keys = actions.Action(action)->shortcuts();
    ASSERT_FALSE(keys.isEmpty()) << action;
    const QKeyCombination key = keys.first()[0];
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
  };
  auto status = [&] {
    const TQelStatusTexts& t = window->StatusTexts();
    return t[0] + "|" + t[1] + "|" + t[2] + "|" + t[3] + "|" + t[4];
  };
  const std::string all = "|Datensätze " + std::to_string(n) + "|Alle";
  Table().GotoRecordNo(3);
  struct Step {
    const char* action;
    int32_t reached;
    std::string status;
    bool checked;
  };
  const std::vector<Step> steps = {
      {"ActSearchNext", 4, "|Sequenznummer 4|Satznummer 4" + all, false},
      {"ActSearchSwitchMark", 4, "*|Sequenznummer 4|Satznummer 4" + all, true},
      {"ActSearchNext", 5, "|Sequenznummer 5|Satznummer 5" + all, false},
      {"ActSearchNext", 6, "|Sequenznummer 6|Satznummer 6" + all, false},
      {"ActSearchSwitchMark", 6, "*|Sequenznummer 6|Satznummer 6" + all, true},
      {"ActSearchPrevious", 5, "|Sequenznummer 5|Satznummer 5" + all, false},
      {"ActSearchPrevMarker", 4, "*|Sequenznummer 4|Satznummer 4" + all, true},
      {"ActSearchNextMarker", 6, "*|Sequenznummer 6|Satznummer 6" + all, true},
      {"ActViewMarkedOnly", 6, "*|Sequenznummer 2|Satznummer 6|Datensätze 2|Auswahl", true},
      {"Ctrl+Home", 4, "*|Sequenznummer 1|Satznummer 4|Datensätze 2|Auswahl", true},
      {"ActViewAllRecords", 4, "*|Sequenznummer 4|Satznummer 4" + all, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.action);
    if (std::string(s.action) == "Ctrl+Home")
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    else
      press(s.action);
    EXPECT_EQ(Current(), s.reached);
    EXPECT_EQ(status(), s.status);
    EXPECT_EQ(actions.Action("ActSearchSwitchMark")->isChecked(), s.checked);
  }
  // Ctrl+End and Ctrl+Home, the window's own keys.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Current(), n);
  EXPECT_EQ(window->StatusTexts()[2], "Satznummer " + std::to_string(n));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Current(), 1);
  // Removing the marks asks first; a refusal keeps them.
  {
    ScopedMessageAnswers answers({idCancel, idOK});
    press("ActSearchRemoveMarks");
    EXPECT_EQ(Marks(), (Records{4, 6}));
    press("ActSearchRemoveMarks");
    EXPECT_EQ(Marks(), Records{});
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Alle sichtbaren Markierungen werden gelöscht.");
  }
  window->close();
}

// "Nur &markierte Datensätze" comes back to the record it was on; from
// there a step back or forward reaches the neighbouring mark, and past the
// first or last mark the record stays.  In record order the view walks the
// marks in the order they were set (6, then 4); only an index order sorts
// them.  The steps go through the actions
// and through the data set itself, as a grid moves it.
TEST_F(DataWindowControllersTest, StepsInTheMarkedViewReachTheNeighbouringMarks) {
  struct Case {
    int32_t from;
    std::vector<std::pair<int, int32_t>> steps;  // step, record reached
  };
  const Case cases[] = {
      {6, {{-1, 6}, {1, 4}, {1, 4}, {-1, 6}}},
      {4, {{1, 4}, {-1, 6}, {1, 4}}},
      {4, {{-1, 6}, {-1, 6}, {1, 4}}},
      {6, {{1, 4}, {-1, 6}}},
  };
  for (bool throughActions : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(throughActions ? "actions" : "data set") + ", from " + std::to_string(c.from));
      Mark({6, 4});
      Table().GotoRecordNo(c.from);
      window->Actions().Execute(QStringLiteral("ActViewMarkedOnly"));
      EXPECT_EQ(Current(), c.from);
      EXPECT_EQ(window->StatusTexts()[3], "Datensätze 2");
      EXPECT_EQ(window->StatusTexts()[4], "Auswahl");
      for (const auto& [step, reached] : c.steps) {
        SCOPED_TRACE(step);
        if (throughActions)
          window->Actions().Execute(step < 0 ? QStringLiteral("ActSearchPrevious") : QStringLiteral("ActSearchNext"));
        else
          Table().MoveBy(step);
        EXPECT_EQ(Current(), reached);
        EXPECT_EQ(Table().GetRecNo(), reached == 6 ? 1 : 2);
      }
      window->Actions().Execute(QStringLiteral("ActViewAllRecords"));
      EXPECT_EQ(window->StatusTexts()[4], "Alle");
    }
  }
}

// A Ctrl+click in a grid switches the marker of the record it lands on, in
// the grid's own table; other clicks only move.  The grid's selection, the
// status panel and the marker action follow, and the selection steps that
// follow the marks are never taken for a click of the user's.
TEST_F(DataWindowControllersTest, CtrlClickInAGridSwitchesTheMarkerOfTheClickedRecord) {
  window->FormClassName.clear();
  window->Open();
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Room for a few rows in each grid.
  grid1->resize(400, 300);
  grid2->resize(400, 200);
  auto* posten = dynamic_cast<VlnDataSet::TVlnTable*>(grid2->GetDataSource()->DataSet());
  ASSERT_NE(posten, nullptr);
  Table().First();
  posten->First();
  auto recordAt = [](TQelDataGrid* grid, int row) { return grid->Model()->RecordNumberOfRow(row); };
  auto selection = [](TQelDataGrid* grid) {
    const std::set<int32_t>& selected = grid->Model()->SelectedRecords();
    return Records(selected.begin(), selected.end());
  };
  const int32_t second = recordAt(grid1, 2), fourth = recordAt(grid1, 4), posten1 = recordAt(grid2, 1);
  ASSERT_GT(second, 0);
  ASSERT_GT(fourth, second);
  ASSERT_GT(posten1, 0);
  struct Step {
    TQelDataGrid* grid;
    int row;
    Qt::KeyboardModifiers modifiers;
    int32_t current;  // the main table's record afterwards
    Records marks, postenMarks;
  };
  const std::vector<Step> steps = {
      {grid1, 2, Qt::ControlModifier, second, {second}, {}},
      {grid1, 4, Qt::ControlModifier, fourth, {second, fourth}, {}},
      {grid1, 2, Qt::NoModifier, second, {second, fourth}, {}},
      {grid1, 2, Qt::ControlModifier, second, {fourth}, {}},
      {grid1, 3, Qt::ShiftModifier, recordAt(grid1, 3), {fourth}, {}},
      {grid2, 1, Qt::ControlModifier, recordAt(grid1, 3), {fourth}, {posten1}},
      {grid1, 4, Qt::NoModifier, fourth, {fourth}, {posten1}},
      {grid1, 2, Qt::ControlModifier, second, {second, fourth}, {posten1}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.grid == grid1 ? "Grid1" : "Grid2") + " row " + std::to_string(s.row) + " modifiers " +
                 std::to_string(s.modifiers.toInt()));
    QTest::mouseClick(s.grid->View()->viewport(), Qt::LeftButton, s.modifiers,
                      s.grid->View()->visualRect(s.grid->Model()->index(s.row, 0)).center());
    EXPECT_EQ(Current(), s.current);
    EXPECT_EQ(Marks(), s.marks);
    EXPECT_EQ(Marks(posten->CursorHandle()), s.postenMarks);
    EXPECT_EQ(selection(grid1), s.marks);
    EXPECT_EQ(selection(grid2), s.postenMarks);
    const bool marked = std::count(s.marks.begin(), s.marks.end(), s.current) > 0;
    EXPECT_EQ(window->StatusTexts()[0], marked ? "*" : "");
    EXPECT_EQ(window->StatusTexts()[2], "Satznummer " + std::to_string(s.current));
    EXPECT_EQ(window->Actions().Action("ActSearchSwitchMark")->isChecked(), marked);
  }
  // Ctrl is still down as far as the application knows: a program that
  // removes the marks clears the selection, and that is no click.
  ASSERT_TRUE(QApplication::keyboardModifiers() & Qt::ControlModifier);
  EXPECT_EQ(CallWindow(1205, {1}).status, 0);
  EXPECT_EQ(Marks(), Records{});
  EXPECT_EQ(selection(grid1), Records{});
  // Ctrl goes up again for the tests that follow.
  QTest::mouseClick(grid1->View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid1->View()->visualRect(grid1->Model()->index(0, 0)).center());
  window->close();
}

// "&Doppelte Einträge markieren" marks, in the order of the chosen index,
// every record whose key equals the one before it: with equal keys in
// record-number order that is every record after the first of its name,
// which SQLite finds over the same rows.  The grids select the marked rows,
// the table comes back to its record without the editing flow hearing of
// a scroll, and the walk reports its progress to the table.  In the
// natural order nothing changes.
TEST_F(DataWindowControllersTest, MarkingDuplicatesMarksWhatSQLiteFindsAndSelectsTheRows) {
  window->Open();
  const Records duplicates =
      Oracle("EXISTS (SELECT 1 FROM Artikel AS b WHERE b.Name = Artikel.Name AND b.rec < Artikel.rec)");
  ASSERT_FALSE(duplicates.empty());
  ASSERT_LT(duplicates.size(), rows.size());
  const int32_t onDuplicate = duplicates.back();
  int32_t onFirst = static_cast<int32_t>(rows.size());
  while (std::count(duplicates.begin(), duplicates.end(), onFirst) > 0) --onFirst;
  std::vector<int32_t> percents;
  Table().OnProgress = [&](TObject*, int32_t percent, bool&) { percents.push_back(percent); };
  int scrolls = 0;
  TDataSetNotifyEvent afterScroll = Table().AfterScroll;
  Table().AfterScroll = [&](TDataSet& dataSet) {
    ++scrolls;
    afterScroll(dataSet);
  };
  window->SortOrderComboBoxChange(1);
  ASSERT_EQ(Table().IndexName(), "ByName");
  for (int32_t from : {onDuplicate, onFirst}) {
    SCOPED_TRACE(from);
    Mark({onFirst});
    grid2->Model()->SetRecordSelected(1, true);
    Table().GotoRecordNo(from);
    scrolls = 0;
    percents.clear();
    window->Actions().Execute(QStringLiteral("ActSearchMarkDuplicates"));
    EXPECT_EQ(Marks(), duplicates);
    EXPECT_EQ(Current(), from);
    EXPECT_EQ(scrolls, 0);
    const std::set<int32_t>& selected = grid1->Model()->SelectedRecords();
    EXPECT_EQ(Records(selected.begin(), selected.end()), duplicates);
    EXPECT_TRUE(grid2->Model()->SelectedRecords().empty()) << "Posten has no marks";
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(window->StatusTexts()[0], from == onDuplicate ? "*" : "");
    EXPECT_EQ(window->Actions().Action("ActSearchSwitchMark")->isChecked(), from == onDuplicate);
  }
  window->SortOrderComboBoxChange(0);
  Mark({onFirst});
  window->Actions().Execute(QStringLiteral("ActSearchMarkDuplicates"));
  EXPECT_EQ(Marks(), Records{onFirst}) << "no index, no duplicates";
  Table().OnProgress = nullptr;
}

// The status panels and the marker action follow every scroll of the main
// table, however it moves: the data set itself, a grid's click or key.
TEST_F(DataWindowControllersTest, TheStatusFollowsEveryScroll) {
  const int32_t n = static_cast<int32_t>(rows.size());
  window->FormClassName.clear();
  window->Open();
  window->show();
  grid1->resize(400, 300);
  Mark({5});
  auto status = [&] {
    const TQelStatusTexts& t = window->StatusTexts();
    return t[0] + "|" + t[1] + "|" + t[2] + "|" + t[3] + "|" + t[4];
  };
  auto at = [&](int32_t record, bool marked) {
    return std::string(marked ? "*" : "") + "|Sequenznummer " + std::to_string(record) + "|Satznummer " +
           std::to_string(record) + "|Datensätze " + std::to_string(n) + "|Alle";
  };
  Table().GotoRecordNo(3);
  EXPECT_EQ(status(), at(3, false));
  Table().Next();
  EXPECT_EQ(status(), at(4, false));
  Table().Next();
  EXPECT_EQ(status(), at(5, true));
  EXPECT_TRUE(window->Actions().Action("ActSearchSwitchMark")->isChecked());
  Table().Last();
  EXPECT_EQ(status(), at(n, false));
  EXPECT_FALSE(window->Actions().Action("ActSearchSwitchMark")->isChecked());
  Table().First();
  QTest::mouseClick(grid1->View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid1->View()->visualRect(grid1->Model()->index(4, 0)).center());
  EXPECT_EQ(status(), at(5, true));
  QTest::keyClick(grid1->View(), Qt::Key_Down);
  EXPECT_EQ(status(), at(6, false));
  window->close();
}

// "&Nächster Datensatz" past the last record starts a new one in append
// mode only.
TEST_F(DataWindowControllersTest, NextRecordAtTheEndAppendsInAppendModeOnly) {
  const int32_t n = static_cast<int32_t>(rows.size());
  for (bool append : {false, true}) {
    SCOPED_TRACE(append ? "append mode" : "browsing");
    window->AppendMode = append;
    Table().GotoRecordNo(n - 1);
    window->Actions().Execute(QStringLiteral("ActSearchNext"));
    EXPECT_EQ(Current(), n);
    EXPECT_EQ(Table().State(), dsBrowse) << "the last record is reached first";
    window->Actions().Execute(QStringLiteral("ActSearchNext"));
    EXPECT_EQ(Table().State(), append ? dsInsert : dsBrowse);
    if (append) Table().Cancel();
    EXPECT_EQ(Table().RecordCount(), n);
  }
  window->AppendMode = false;
}

// A grid on another table has its own controller there: a program's
// members and the marker key act on Posten, never on Artikel.
TEST_F(DataWindowControllersTest, AGridOnAnotherTableActsOnItsOwnTable) {
  auto* posten = dynamic_cast<VlnDataSet::TVlnTable*>(grid2->GetDataSource()->DataSet());
  ASSERT_NE(posten, nullptr);
  ASSERT_NE(posten, window->MainTable());
  std::string error;
  EXPECT_EQ(CallProgram("Grid2", "RowNum", {}, true, error).result, 5);
  EXPECT_EQ(CallProgram("Grid2", "AnzahlZeilen", {}, true, error).result, 5) << "by its German name";
  EXPECT_EQ(CallProgram("Grid1", "RowNum", {}, true, error).result, static_cast<int64_t>(rows.size()));
  CallProgram("Grid2", "BottomOfTable", {}, false, error);
  EXPECT_EQ(posten->GetCurrentRecordNo(), 5);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(error, "");

  window->FormClassName.clear();
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QWidget* target = grid2;
  for (QWidget* child : grid2->findChildren<QWidget*>())
    if (child->focusPolicy() != Qt::NoFocus && child->isVisible()) target = child;
  target->setFocus();
  const QKeyCombination mark = window->Actions().Action("ActSearchSwitchMark")->shortcuts().first()[0];
  QTest::keyClick(QApplication::focusWidget(), mark.key(), mark.keyboardModifiers());
  EXPECT_EQ(Marks(posten->CursorHandle()), Records{5});
  EXPECT_EQ(Marks(), Records{});
  // Ctrl+Home in the grid moves the grid's table.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(posten->GetCurrentRecordNo(), 1);
  window->close();
}

// The box lists "[Unsortiert]" and the indexes; choosing an entry orders
// the records as sorting their keys does; "&Sortierung..." does the same.
TEST_F(DataWindowControllersTest, TheSortBoxListsTheIndexesAndChoosingOneOrdersTheRecords) {
  QComboBox* box = window->Menus().SortOrderComboBox;
  ASSERT_NE(box, nullptr);
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"[Unsortiert]", "Name", "Preis"}));
  EXPECT_EQ(box->currentIndex(), 0);

  auto column = [&](const char* field) {
    std::vector<std::string> values;
    for (Table().First(); !Table().Eof(); Table().Next()) values.push_back(Table().FieldByName(field)->AsString());
    return values;
  };
  auto sortedPrices = [&] {
    std::vector<int> prices;
    for (const Row& row : rows) prices.push_back(row.price);
    std::sort(prices.begin(), prices.end());
    std::vector<std::string> texts;
    for (int p : prices) texts.push_back(std::to_string(p));
    return texts;
  };
  // The user steps the box down twice: Name, then Preis.
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(box->currentIndex(), 1);
  EXPECT_EQ(Table().IndexName(), "ByName");
  QTest::keyClick(box, Qt::Key_Down);
  EXPECT_EQ(Table().IndexName(), "ByPreis");
  EXPECT_EQ(column("Preis"), sortedPrices());
  EXPECT_EQ(window->StatusTexts()[3], "Datensätze " + std::to_string(rows.size()));
  // Back to the natural order: record numbers in turn.
  QTest::keyClick(box, Qt::Key_Home);
  EXPECT_EQ(box->currentIndex(), 0);
  std::vector<std::string> numbers, expected;
  for (Table().First(); !Table().Eof(); Table().Next()) numbers.push_back(std::to_string(Current()));
  for (size_t i = 1; i <= rows.size(); ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(numbers, expected);

  // The dialog: "Name" chosen and confirmed.
  {
    ScopedDialogAnswerer answerer([](QDialog& dialog) {
      auto* index = qobject_cast<TQelIndexDialog*>(&dialog);
      ASSERT_NE(index, nullptr);
      EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sortierung festlegen"));
      index->IndexList()->setCurrentRow(1);
      dialog.accept();
    });
    window->Actions().Action("ActViewSortorder")->trigger();
  }
  EXPECT_EQ(box->currentIndex(), 1);
  std::vector<std::string> names = column("Name"), sortedNames = names;
  std::sort(sortedNames.begin(), sortedNames.end());
  EXPECT_EQ(names, sortedNames);
}

// Deleting needs the delete right: without it neither the action nor its
// work run directly asks or deletes; with it the confirmed delete goes.
TEST_F(DataWindowControllersTest, DeletingIsRefusedWithoutTheRightAndKeepsTheRecords) {
  const int32_t n = static_cast<int32_t>(rows.size());
  TQelDataWindowActions& actions = window->Actions();
  Mark({2, 3});
  Table().GotoRecordNo(5);
  window->SetTableRights(trWndAppend | trWndEdit);
  actions.UpdateActions();
  {
    ScopedMessageAnswers answers;
    EXPECT_FALSE(actions.Action("ActEditDeleteRecord")->isEnabled());
    actions.Execute(QStringLiteral("ActEditDeleteRecord"));
    actions.Execute(QStringLiteral("ActEditDeleteMarkedRecords"));
    EXPECT_TRUE(answers.Asked().empty());
    EXPECT_EQ(Table().RecordCount(), n);
    EXPECT_EQ(Marks(), (Records{2, 3}));
  }
  window->SetTableRights(trWndDelete);
  actions.UpdateActions();
  {
    ScopedMessageAnswers answers({idCancel, idOK, idOK});
    actions.Execute(QStringLiteral("ActEditDeleteRecord"));
    EXPECT_EQ(Table().RecordCount(), n) << "refused";
    actions.Execute(QStringLiteral("ActEditDeleteRecord"));
    EXPECT_EQ(Table().RecordCount(), n - 1);
    actions.Execute(QStringLiteral("ActEditDeleteMarkedRecords"));
    EXPECT_EQ(Table().RecordCount(), n - 3);
    ASSERT_EQ(answers.Asked().size(), 3u);
    EXPECT_EQ(answers.Asked()[2].text.toStdString(),
              "Es sind 2 Datensätze markiert.\r\nWerden diese Datensätze gelöscht, sind sie nicht mehr "
              "wiederherstellbar.");
  }
  // The rows left are SQLite's without the three (the engine fills the
  // holes with the last records: compared as sets).
  Exec("DELETE FROM Artikel WHERE rec IN (2, 3, 5)");
  std::vector<std::string> left, expected;
  Table().SetIndexName("");
  for (Table().First(); !Table().Eof(); Table().Next()) left.push_back(Table().FieldByName("Nr")->AsString());
  sqlite3_stmt* query = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(oracle, "SELECT Nr FROM Artikel ORDER BY rec", -1, &query, nullptr), SQLITE_OK);
  while (sqlite3_step(query) == SQLITE_ROW) expected.push_back(std::to_string(sqlite3_column_int(query, 0)));
  sqlite3_finalize(query);
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// The deleting members, through the window and from a program on the
// grid: without asking when told so, the marked ones in one transaction.
TEST_F(DataWindowControllersTest, DeletingMembersThroughTheWindowAndTheGrid) {
  const int32_t n = static_cast<int32_t>(rows.size());
  ScopedMessageAnswers answers;
  Table().GotoRecordNo(4);
  EXPECT_EQ(CallWindow(1058, {1}).status, 0);  // DeleteRecord
  EXPECT_EQ(Table().RecordCount(), n - 1);
  Mark({1, 2});
  EXPECT_EQ(CallWindow(1044, {1, 1}).status, 0);  // DeleteStars
  EXPECT_EQ(Table().RecordCount(), n - 3);
  EXPECT_EQ(Marks(), Records{});
  std::string error;
  Table().GotoRecordNo(3);
  CallProgram("Grid1", "DatensatzLöschen", {1}, false, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Table().RecordCount(), n - 4);
  Mark({3, 5, 6});
  CallProgram("Grid1", "DeleteStars", {1, 0}, false, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Table().RecordCount(), n - 7);
  EXPECT_TRUE(answers.Asked().empty());
  // Validation 0 asks; Cancel keeps the record.
  ScopedMessageAnswers refused({idCancel});
  EXPECT_EQ(CallWindow(1220, {0}).status, 0);
  EXPECT_EQ(Table().RecordCount(), n - 7);
  ASSERT_EQ(refused.Asked().size(), 1u);
  EXPECT_EQ(refused.Asked()[0].text.toStdString(),
            "Der aktuelle Datensatz wird gelöscht und ist nicht mehr wiederherstellbar.");
}

// Member 0 reads the newest failure, the window's own or the controller's,
// and reading clears it.
TEST_F(DataWindowControllersTest, MemberZeroReadsTheNewestFailure) {
  EXPECT_EQ(LastErrorText(), "");
  EXPECT_NE(CallWindow(1599, {}).status, 0) << "no control with that id";
  EXPECT_EQ(LastErrorText(), "Das Formular hat kein Steuerelement mit der Nummer 1599.");
  EXPECT_EQ(LastErrorText(), "");
  EXPECT_NE(CallWindow(1045, {"Gibtsnicht", 1}).status, 0);
  EXPECT_NE(CallWindow(1599, {}).status, 0);
  EXPECT_EQ(LastErrorText(), "Das Formular hat kein Steuerelement mit der Nummer 1599.");
  EXPECT_NE(CallWindow(1599, {}).status, 0);
  EXPECT_NE(CallWindow(1045, {"Gibtsnicht", 1}).status, 0);
  EXPECT_NE(LastErrorText().find("Gibtsnicht"), std::string::npos);
  EXPECT_EQ(LastErrorText(), "");
  // Without the call flag nothing runs.
  Table().GotoRecordNo(3);
  int16_t status = 5;
  window->ExecuteCommand(0, 1049, status, &frame, false);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Current(), 3);
}

}  // namespace
