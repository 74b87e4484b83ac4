// The ":System" members on tables, called through the library object of a
// real session's solver: marks, access flags, field tests and increments on
// the current record, tables opened, closed and deleted by programs, and
// the checks of memo files and of the whole database.
#include "language/library/VlnSystemTables.h"

#include <gtest/gtest.h>

#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvMemory.h"
#include "language/library/VlnSystemObject.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/objects/VlnLibraryFunctionId.h"
#include "language/testsupport/LanguageSession.h"
#include "language/testsupport/LibraryFrame.h"

namespace {

// Drives the table members of the library through the solver, the way a running program reaches
// them, and checks both the answers and the state of the session afterwards. SetUp gives every
// test the table Kunden with four freshly initialised records, record 2 being current, and looks
// up the class id that Call joins with a member number. Arguments and answer travel in one
// LibraryFrame, so a test fills a frame, makes the call and reads the answer from that same frame.
// Passing execute as false makes a call that is only checked; some members act even then, and the
// tests pin down which.
class SystemTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    slot = db.MakeTable("Kunden", {{"Nr", kTypeRecordId}, {"Name", kTypeString, 20}, {"Menge", kTypeLongInt},
                                   {"Preis", kTypeFloat}});
    ASSERT_GT(slot, 0);
    TVlnRelation* relation = db.session->GetRelation(slot);
    // The records go straight to the relation with the bytes InitRecord leaves, so the field tests
    // start from fields that test as 0.
    for (int i = 0; i < 4; ++i) {
      std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
      relation->InitRecord(record.data());
      ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
    }
    // Field tests and increments work on the accessor's current record, so one must be chosen
    // before any call.
    ASSERT_EQ(db.Accessor(slot).GoToRecord(2), 0);
    classId = VlnEasyClasses().FindByName(":System");
  }
  int16_t Call(int32_t member, LibraryFrame& frame, bool execute = true) {
    return db.solver->Objects().CallLibraryFunction(*VlnLibraryFunctionId(classId, member), frame.f, execute);
  }
  // Expects status 0 besides returning the answer, so it does not suit calls that are meant to
  // fail; those use Call with a frame of their own.
  int64_t Integer(int32_t member, std::initializer_list<int64_t> args, bool execute = true) {
    LibraryFrame f;
    for (int64_t a : args) f.Int(a);
    EXPECT_EQ(Call(member, f, execute), 0) << member;
    return f.Integer();
  }
  // Leaves the status unchecked, which lets a test ask for a table number that is not open and
  // look at the text alone.
  std::u16string Mode(int64_t table) {
    LibraryFrame f;
    f.Int(table);
    Call(kVlnSystemFileMode, f);
    return f.String();
  }

  LanguageSession db{false};
  int slot = 0;
  int classId = 0;
};

TEST_F(SystemTablesTest, MarksInTheirOrder) {
  EXPECT_EQ(Integer(kVlnSystemFirstMark, {slot}), 0) << "no marks";
  TVlnBookmarkList& marks = db.Accessor(slot).GetBookmarkList();
  marks.Add(3);
  marks.Add(1);
  marks.Add(4);
  // After this, 3 and 4 are left in the order they were added. If the removed 1 still counted, the
  // mark after 3 would be 1 instead of 4.
  marks.Remove(1);
  EXPECT_EQ(Integer(kVlnSystemFirstMark, {slot}), 3);
  EXPECT_EQ(Integer(kVlnSystemNextMark, {slot, 3}), 4) << "a removed mark is skipped";
  EXPECT_EQ(Integer(kVlnSystemNextMark, {slot, 4}), 0) << "the last";
  EXPECT_EQ(Integer(kVlnSystemNextMark, {slot, 2}), 0) << "not marked";
  EXPECT_EQ(Integer(kVlnSystemFirstMark, {99}), 0) << "not open";
  EXPECT_EQ(Integer(kVlnSystemFirstMark, {slot}, false), 0) << "only checked";
}

TEST_F(SystemTablesTest, FileModeLettersForClearFlags) {
  const uint16_t saved = db.session->GetRelation(slot)->GetOpenFlags();
  const struct {
    uint16_t flags;
    const char16_t* letters;
  } cases[] = {{0, u"NELI"}, {1, u"ELI"}, {15, u""}, {0x105, u"EI"}, {8, u"NEL"}};
  for (const auto& c : cases) {
    db.session->GetRelation(slot)->SetFlags(c.flags);
    EXPECT_EQ(Mode(slot), c.letters) << c.flags;
  }
  // The last case left 8 in the flags; the saved value goes back so that the table is closed under
  // the flags it was opened with.
  db.session->GetRelation(slot)->SetFlags(saved);
  EXPECT_EQ(Mode(77), u"");
}

TEST_F(SystemTablesTest, TestAndIncrementFields) {
  // Columns count from 1: 2 is Name, 3 is Menge and 4 is Preis.
  const struct {
    int column;
    int64_t before;
  } cases[] = {{2, 0}, {3, 0}, {4, 0}};
  for (const auto& c : cases) EXPECT_EQ(Integer(kVlnSystemTestField, {slot, c.column}), c.before) << c.column;
  // This checked call already adds 1 to Menge; the executed one after it brings the field to the 2
  // expected below.
  EXPECT_EQ(Integer(kVlnSystemIncField, {slot, 3}, false), 0) << "acts even when only checked";
  EXPECT_EQ(Integer(kVlnSystemIncField, {slot, 3}), 0);
  EXPECT_EQ(Integer(kVlnSystemIncField, {slot, 4}), 0);
  EXPECT_EQ(Integer(kVlnSystemIncField, {slot, 2}), 0) << "a string stays as it is";
  TVlnVariant v;
  ASSERT_GE(db.Accessor(slot).GetFieldData(3, v), 0);
  EXPECT_EQ(v.Num, 2);
  ASSERT_GE(db.Accessor(slot).GetFieldData(4, v), 0);
  EXPECT_DOUBLE_EQ(VlnVarAsFloat(v), 1.0);
  // Menge holds 2 here and the answer is still 1, so the member tells whether the field is
  // non-zero and does not hand out its value.
  EXPECT_EQ(Integer(kVlnSystemTestField, {slot, 3}), 1);
  EXPECT_EQ(Integer(kVlnSystemTestField, {slot, 4}), 1);
  EXPECT_EQ(Integer(kVlnSystemTestField, {slot, 2}), 0);
  // A column or a table that does not exist answers 0 with status 0, not with an error.
  EXPECT_EQ(Integer(kVlnSystemTestField, {slot, 99}), 0);
  EXPECT_EQ(Integer(kVlnSystemTestField, {200, 1}), 0);
}

TEST_F(SystemTablesTest, OpenAndCloseTables) {
  ASSERT_GT(db.MakeTable("Lager", {{"Nr", kTypeRecordId}}), 0);
  const int lager = db.session->FindTable("Lager");
  LibraryFrame close;
  close.Int(lager);
  EXPECT_EQ(Call(kVlnSystemCloseDB, close), 0);
  EXPECT_EQ(close.Integer(), 0);
  // Open tables have slots from 1 on, so a smaller value means the name is no longer open.
  EXPECT_LT(db.session->FindTable("Lager"), 1);

  LibraryFrame open;
  // The last argument, 15, has all four letter bits of the file mode set, which agrees with the
  // empty mode text expected for the opened table below.
  open.Text(u"Lager").Text(u"").Int(0).Int(15);
  EXPECT_EQ(Call(kVlnSystemOpenDB, open), 0);
  const int64_t opened = open.Integer();
  ASSERT_GT(opened, 0);
  EXPECT_NE(db.solver->GetDbContext()->GetAccessor(static_cast<int>(opened)), nullptr)
      << "expressions reach the table by its number";
  EXPECT_EQ(Mode(opened), u"");

  LibraryFrame missing;
  missing.Text(u"Fehlt").Text(u"").Int(0).Int(15);
  EXPECT_EQ(Call(kVlnSystemOpenDB, missing), -37) << "the session's error: file not found";
  EXPECT_EQ(missing.Integer(), 0);

  LibraryFrame notOpen;
  notOpen.Int(250);
  EXPECT_EQ(Call(kVlnSystemCloseDB, notOpen), -88);
  // Member 0 answers the text that belongs to the error just met: "#" and the number that was
  // passed, here 250.
  LibraryFrame text;
  Call(0, text);
  EXPECT_EQ(text.String(), u"#250");

  LibraryFrame all;
  // -1 stands for all tables, so both the fixture's Kunden and the Lager opened above lose their
  // relation.
  all.Int(-1);
  EXPECT_EQ(Call(kVlnSystemCloseDB, all), 0);
  EXPECT_EQ(db.session->GetRelation(slot), nullptr) << "tables with one accessor close";
  EXPECT_EQ(db.session->GetRelation(static_cast<int>(opened)), nullptr);
}

TEST_F(SystemTablesTest, CheckMemosOfATableByItsRelationHandle) {
  const int notes = db.MakeTable("Notizen", {{"Nr", kTypeRecordId}, {"Text", kTypeMemo}});
  ASSERT_GT(notes, 0);
  TVlnRelation* relation = db.session->GetRelation(notes);
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
  relation->InitRecord(record.data());
  ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
  ASSERT_EQ(db.Accessor(notes).GoToRecord(1), 0);
  ASSERT_GE(db.Accessor(notes).WriteMemo(2, std::string(3000, 'x')), 0);
  // The member takes a handle, which joins the session number with the slot, and not the bare
  // slot. The second handle names the same slot under the next session number and must be refused.
  const int32_t handle = db.session->GetRelationHandle(notes);
  const int32_t otherSession = TRelationList::MakeHandle(db.session->GetSessionNumber() + 1, notes);

  // A sound table answers 2 with status 0; a handle that names no table of this session answers 0
  // with status -88.
  const struct {
    const char* name;
    int64_t handle;
    bool execute;
    int16_t status;
    int64_t result;
  } sound[] = {
      {"sound memo file", handle, true, 0, 2},
      {"acts when only checked", handle, false, 0, 2},
      {"a table without memo columns is sound", db.session->GetRelationHandle(slot), true, 0, 2},
      {"a free slot", db.session->GetRelationHandle(200), true, -88, 0},
      {"another session's handle", otherSession, true, -88, 0},
      {"no handle", 0, true, -88, 0},
  };
  for (const auto& c : sound) {
    LibraryFrame f;
    f.Int(c.handle);
    EXPECT_EQ(Call(kVlnSystemCheckMemos, f, c.execute), c.status) << c.name;
    EXPECT_EQ(f.Integer(), c.result) << c.name;
    // Only a refused call has an error text to compare, so the successful cases stop here.
    if (c.status == 0) continue;
    LibraryFrame text;
    Call(0, text);
    EXPECT_EQ(text.String(), u"#" + hvAnsiToWide(std::to_string(c.handle))) << c.name;
  }

  // A record whose memo reference points past the memo file's blocks.
  relation->InitRecord(record.data());
  // The reference is written into the record bytes directly, going round WriteMemo, which would
  // have stored one that fits the memo file.
  ThvMemory::WriteInteger(record.data(), static_cast<size_t>(relation->ColumnOffset(2)), 999);
  ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
  LibraryFrame damaged;
  damaged.Int(handle);
  // Damage is an answer and not an error: the status stays 0, and one finding lowers the 2 of a
  // sound table to 1.
  EXPECT_EQ(Call(kVlnSystemCheckMemos, damaged), 0);
  EXPECT_EQ(damaged.Integer(), 1) << "2 minus the check's finding";
}

TEST_F(SystemTablesTest, DelTableDeletesTheFilesOrNamesTheError) {
  const int lager = db.MakeTable("Lager", {{"Nr", kTypeRecordId}, {"Text", kTypeMemo}});
  ASSERT_GT(lager, 0);
  // The path is taken while the table is open, because the checks after the deletion still need
  // it.
  const std::string path = db.session->TablePath("Lager");
  ASSERT_TRUE(VlnTableFileExists(db.session, path));

  LibraryFrame checked;
  checked.Text(u"Lager");
  EXPECT_EQ(Call(kVlnSystemDelTable, checked, false), 0);
  EXPECT_EQ(checked.Integer(), 0);
  EXPECT_TRUE(VlnTableFileExists(db.session, path)) << "a checked call deletes nothing";

  LibraryFrame del;
  del.Text(u"Lager").Text(u"").Int(0);
  EXPECT_EQ(Call(kVlnSystemDelTable, del), 0);
  EXPECT_EQ(del.Integer(), 0);
  EXPECT_FALSE(VlnTableFileExists(db.session, path)) << "the open table is closed and deleted";
  EXPECT_LT(db.session->FindTable("Lager"), 1);
  EXPECT_EQ(db.solver->GetDbContext()->GetAccessor(lager), nullptr);

  LibraryFrame missing;
  // Only the name is passed; the two further arguments of the call above can be left out.
  missing.Text(u"Lager");
  EXPECT_EQ(Call(kVlnSystemDelTable, missing), -37);
  // The same error comes back with opposite signs, as status -37 and as result 37, and its text is
  // the table name.
  EXPECT_EQ(missing.Integer(), 37) << "the session's error number: file not found";
  LibraryFrame text;
  Call(0, text);
  EXPECT_EQ(text.String(), u"Lager");
}

TEST_F(SystemTablesTest, CheckDatabaseOpensItsResultsByNumber) {
  // Both calls act, also the checked one: each gives a table of its own.
  for (bool execute : {true, false}) {
    LibraryFrame f;
    EXPECT_EQ(Call(kVlnSystemCheckDatabase, f, execute), 0);
    const int64_t results = f.Integer();
    ASSERT_GT(results, 0) << execute;
    // The results must get a slot of their own and not take over that of the table being checked.
    EXPECT_NE(results, slot);
    TVlnRelation* relation = db.session->GetRelation(static_cast<int>(results));
    ASSERT_NE(relation, nullptr);
    EXPECT_EQ(relation->ColumnName(1), "TableName");
    EXPECT_EQ(relation->GetRecordCount(), 0) << "the sound table gives no finding";
    TVlnAccessor* cursor = db.solver->GetDbContext()->GetAccessor(static_cast<int>(results));
    ASSERT_NE(cursor, nullptr) << "expressions reach the results by number";
  }
}

// The language alone has no SQL engine: the SQL members answer as members
// that are not implemented, and a checked call answers the neutral value.
TEST_F(SystemTablesTest, SqlMembersWithoutTheSqlEngine) {
  for (int32_t member : {kVlnSystemOpenSQL, kVlnSystemExecSQL}) {
    LibraryFrame run;
    // The statement names an existing table, so the status cannot come from an unknown name.
    run.Text(u"SELECT Nr FROM Kunden");
    EXPECT_EQ(Call(member, run), kVlnStatusNotImplemented) << member;
    LibraryFrame check;
    check.Text(u"SELECT Nr FROM Kunden");
    EXPECT_EQ(Call(member, check, false), 0) << member;
    EXPECT_EQ(check.Integer(), 0) << member;
  }
}

}  // namespace
