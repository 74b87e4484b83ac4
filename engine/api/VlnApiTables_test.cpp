// Tables, relations and indexes through the engine interface: records
// against hand-written fixtures, levels and the brackets of check
// conditions, refused restructures that leave the files as they were,
// dependants that keep a table open, the quoting of the table names, and
// damaged files answered with statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiRecords.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/table/VlnTable.h"
#include "foundation/hvCodePage.h"

namespace {

// Runs table, index and relation tests over one session that SetUp opens on database 0. Create,
// Open and Names all go through that session, so a test builds its byte records with the support
// helpers, sends them through the Vln functions and compares the bytes that come back. Files and
// Changed work on the database folder itself: a test keeps one listing, makes the engine refuse
// something and compares a second listing with the first. SetUp reads systemTables once, so a
// derived fixture has to set it before calling this SetUp.
class ApiTableTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    session = Connected(0, systemTables);
  }
  int32_t Create(const std::string& name, const std::vector<ColumnSpec>& columns, int16_t level = 5,
                 const std::vector<uint8_t>& checks = {}, const std::vector<uint8_t>& foreignKeys = {},
                 const std::vector<uint8_t>& keys = {}) {
    // The records live in local vectors until the call returns, so the engine gets plain pointers
    // to them. Counts come from byte lengths divided by the record size: two check records joined
    // in one vector give a count of 2. An empty vector is passed as count 0 with a null pointer.
    const std::vector<uint8_t> header = HeaderRecord(name, level);
    const std::vector<uint8_t> records = ColumnRecords(columns);
    return VlnCreateTable(session, header.data(), nullptr, static_cast<int16_t>(columns.size()), records.data(),
                          static_cast<int16_t>(keys.size() / kVlnKeyRecordSize), keys.empty() ? nullptr : keys.data(),
                          static_cast<int16_t>(checks.size() / kVlnCheckRecordSize),
                          checks.empty() ? nullptr : checks.data(),
                          static_cast<int16_t>(foreignKeys.size() / kVlnForeignKeyRecordSize),
                          foreignKeys.empty() ? nullptr : foreignKeys.data());
  }
  // Returns the relation handle, above 0 on success, or a status such as
  // kVlnStatusCannotOpenTable. The last argument is 0 here; the link index test passes 1 there to
  // open the relation table along with the table, and so calls VlnOpenTable directly.
  int32_t Open(const std::string& name, int16_t mode = 15) {
    const std::vector<uint16_t> wide = Wide(name);
    return VlnOpenTable(session, wide.data(), nullptr, mode, 0, 0);
  }
  // The buffer has 256 bytes, so n may be at most 255, leaving room for the terminator.
  // VlnGetTableNames returns the length of the whole list even when it cuts the text, so the
  // length check below holds only while n is large enough for the full list.
  std::string Names(int32_t n = 255) {
    char buffer[256] = {};
    const int32_t length = VlnGetTableNames(session, buffer, n);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(buffer)));
    return buffer;
  }
  // Every file of the database folder with its bytes, lock files left out.
  std::map<std::string, std::string> Files() const {
    // Keyed by file name in an ordered map, so two listings compare with == whatever order the
    // directory iterator delivers the files in.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(DatabasePath(0))) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".net" || extension == ".rnt") continue;
      files[entry.path().filename().string()] = ReadTestFile(entry.path().string());
    }
    return files;
  }

  // The files whose bytes changed between two listings, with where.
  static std::string Changed(const std::map<std::string, std::string>& now,
                             const std::map<std::string, std::string>& was) {
    // Stays empty when both listings agree. The first loop walks the new listing and finds added
    // and altered files; a file that has disappeared is not in it, so the second loop walks the
    // old listing for those.
    std::string text;
    for (const auto& [name, bytes] : now) {
      const auto old = was.find(name);
      if (old == was.end()) {
        text += " new " + name;
      } else if (old->second != bytes) {
        text += " " + name + Differences(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                         std::vector<uint8_t>(old->second.begin(), old->second.end()));
      }
    }
    for (const auto& [name, bytes] : was)
      if (now.count(name) == 0) text += " gone " + name;
    return text;
  }

  // Read only while SetUp connects; changing it in a test body has no effect on the open session.
  bool systemTables = false;
  // Stays 0 until SetUp has connected. Tests also pass it to LastError to explain a failed call.
  int32_t session = 0;
};

TEST_F(ApiTableTest, LevelZeroCreatesLevelFiveAndTheHeaderMatchesItsLayout) {
  ASSERT_EQ(Create("Items", {{"Name", 1, 20}, {"Count", 16}}, 0), 0) << LastError(session);
  const int32_t relation = Open("Items");
  ASSERT_GT(relation, 0);
  // Filled with 0xEE so that a byte the call leaves unwritten differs from the zeros expected
  // below.
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0xEE);
  ASSERT_EQ(VlnGetTableHeader(relation, header.data()), 0);
  char file[256] = {};
  // With 1 as the last argument the call gives the full path of the data file, with 0 the bare
  // table name, as the second call further down shows.
  ASSERT_EQ(VlnGetTableName(relation, file, 255, 1), 0);
  std::vector<uint8_t> expected(kVlnTableHeaderSize, 0);
  PutTextAt(expected.data(), 0, "Items.dat");
  // The level was given as 0 when the table was created, and the header reports 5.
  PutWordAt(expected.data(), 256, 5);
  expected[262] = 1;
  // The driver name at 258 to 261 is copied from the answer into the expected bytes, so the
  // comparison cannot fail on its text. Only its last byte, driver[3] at offset 261, is checked,
  // to be zero.
  std::vector<uint8_t> driver(header.begin() + 258, header.begin() + 262);
  std::copy(driver.begin(), driver.end(), expected.begin() + 258);
  EXPECT_EQ(driver[3], 0) << "the driver name is terminated";
  // The integer at 264 is likewise taken over from the answer, byte by byte in little-endian
  // order, which keeps its value out of the comparison.
  PutIntAt(expected.data(), 264, header[264] | header[265] << 8 | header[266] << 16 | header[267] << 24);
  EXPECT_EQ(header, expected);
  EXPECT_EQ(std::string(file), DatabasePath(0) + "/Items.dat");
  char name[256] = {};
  ASSERT_EQ(VlnGetTableName(relation, name, 255, 0), 0);
  EXPECT_EQ(std::string(name), "Items");
  // The length counts characters without the terminator: 2 gives "It" and a zero in the third
  // byte, overwriting the longer name left from the call before. A buffer therefore needs one byte
  // more than the length passed, hence 255 for 256 bytes.
  ASSERT_EQ(VlnGetTableName(relation, name, 2, 0), 0);
  EXPECT_EQ(std::string(name), "It");
}

TEST_F(ApiTableTest, TheTableInformationMatchesItsLayout) {
  ASSERT_EQ(Create("Items", {{"Name", 1, 20}, {"Count", 16}, {"Notes", 7}}), 0) << LastError(session);
  const int32_t relation = Open("Items");
  ASSERT_GT(relation, 0);
  ASSERT_EQ(VlnCreateIndex(relation, "ByName", "Name", 0, 0, nullptr), 0) << LastError(session);
  // Two bytes more than the record needs. They must still be 0xEE afterwards, which shows that the
  // call does not write past its end.
  std::vector<uint8_t> info(kVlnTableInfoSize + 2, 0xEE);
  ASSERT_EQ(VlnGetTableInfo(relation, info.data()), 0);
  int64_t data = 0, total = 0;
  // The sizes are added up from the folder itself, as a second source for the figures in the
  // record. The lock file Items.net is skipped because the total does not include it.
  for (const auto& entry : std::filesystem::directory_iterator(DatabasePath(0))) {
    const std::string file = entry.path().filename().string();
    // The data, memo and blob files and the index files ("Items!ByName.ind").
    if ((file.rfind("Items.", 0) != 0 && file.rfind("Items!", 0) != 0) || file == "Items.net") continue;
    total += static_cast<int64_t>(entry.file_size());
    if (file == "Items.dat") data = static_cast<int64_t>(entry.file_size());
  }
  std::vector<uint8_t> expected(kVlnTableInfoSize + 2, 0xEE);
  PutIntAt(expected.data(), 0, 0);
  // Only the low byte is copied from the answer. PutWordAt writes a whole word, so the high byte
  // at offset 5 is still expected to be 0.
  PutWordAt(expected.data(), 4, static_cast<uint16_t>(info[4]));  // column count: system columns count too
  PutWordAt(expected.data(), 6, static_cast<uint16_t>(info[6] | info[7] << 8));
  PutIntAt(expected.data(), 8, static_cast<int32_t>(data / 1024));
  // Sizes are in whole kilobytes, rounded down after the files are added up. Two files of 1500
  // bytes give 3000 / 1024 = 2, whereas rounding each file first would also give 1 + 1 = 2 but two
  // of 1000 bytes would give 0 instead of 1.
  PutIntAt(expected.data(), 12, static_cast<int32_t>(total / 1024));
  expected[16] = info[16];
  expected[17] = info[17];
  EXPECT_EQ(info, expected);
  // The values copied from the answer above cannot fail the comparison, so they get bounds of
  // their own: at least the three columns created, and more than the 20 characters of Name.
  EXPECT_GE(info[4], 3);
  EXPECT_GT(info[6] | info[7] << 8, 20);
  EXPECT_EQ(VlnGetTableRecordCount(relation), 0);
}

TEST_F(ApiTableTest, CheckAndForeignKeyRecordsComeBackAsTheyWentIn) {
  const std::vector<uint8_t> key = KeyRecord(1, "PK", "Id");
  ASSERT_EQ(Create("Parent", {{"Id", 16}}, 5, {}, {}, key), 0) << LastError(session);
  // The parent stays open while the child is created, because the foreign key in the child's
  // definition needs it.
  const int32_t parent = Open("Parent");
  ASSERT_GT(parent, 0) << "a foreign key's parent is looked up among the open tables";
  char names[256] = {};
  ASSERT_EQ(VlnGetIndexNames(parent, names, 255), 0);
  int primaries = 0;
  std::string list = names;
  // Splits the comma-separated names. When no comma is left, find returns npos and min turns that
  // into the end of the list, so the last name is handled too. For "A,BC" the passes start at 0
  // and 2, then at becomes 5, past the size of 4, and the loop ends.
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(',', at), list.size());
    char definition[256] = {};
    // The result tells the kind of index: 2 is counted as primary here, and
    // IndexesAreCreatedListedAndDeleted sees 1 for a unique index and 0 for a plain one.
    if (VlnGetIndexDefinition(parent, list.substr(at, end - at).c_str(), definition, 255, 0, 0) == 2) ++primaries;
    at = end + 1;
  }
  EXPECT_EQ(primaries, 1) << list;
  std::vector<uint8_t> checks = CheckRecord("Positive", "[Count] >= 0");
  const std::vector<uint8_t> foreignKey = ForeignKeyRecord("ToParent", "Parent", "Id", "ParentId", 3, 1);
  ASSERT_EQ(Create("Child", {{"ParentId", 16}, {"Count", 16}}, 5, checks, foreignKey), 0) << LastError(session);
  const int32_t relation = Open("Child");
  ASSERT_GT(relation, 0) << LastError(session);

  ASSERT_EQ(VlnGetCheckCount(relation), 1);
  std::vector<uint8_t> check(kVlnCheckRecordSize, 0xEE);
  ASSERT_EQ(VlnGetCheckInfo(relation, 0, check.data()), 0);
  EXPECT_EQ(check, CheckRecord("Positive", "[Count] >= 0"));
  // Checks are numbered from 0, so with one check the number 1 is already out of range. Foreign
  // keys below are numbered from 1, and a number out of range gets a different status there,
  // kVlnStatusUnknownColumn.
  EXPECT_EQ(VlnGetCheckInfo(relation, 1, check.data()), kVlnStatusNoIndex);
  EXPECT_EQ(VlnGetCheckInfo(relation, -1, check.data()), kVlnStatusNoIndex);

  ASSERT_EQ(VlnGetForeignKeyCount(relation), 1);
  std::vector<uint8_t> read(kVlnForeignKeyRecordSize, 0xEE);
  ASSERT_EQ(VlnGetForeignKeyInfo(relation, 1, read.data()), 0);
  std::vector<uint8_t> expected = ForeignKeyRecord("ToParent", "Parent", "Id", "ParentId", 3, 1);
  expected[598] = 3;  // the update action repeated
  EXPECT_EQ(read, expected) << Differences(read, expected);
  EXPECT_EQ(VlnGetForeignKeyInfo(relation, 0, read.data()), kVlnStatusUnknownColumn);
  EXPECT_EQ(VlnGetForeignKeyInfo(relation, 2, read.data()), kVlnStatusUnknownColumn);
  // A null buffer with a valid number is accepted and answered with 0.
  EXPECT_EQ(VlnGetForeignKeyInfo(relation, 1, nullptr), 0);
}

TEST(ApiBrackets, CheckConditionsSwapBracketsBetweenLevelsFourAndFive) {
  struct Case {
    int from, to;
    std::u16string given, stored;
  };
  // Brackets change only when the levels lie on different sides of the step from 4 to 5. Upwards,
  // braces become square brackets; downwards, the reverse. Characters already in the target form
  // stay, so "[a] = {b}" becomes "{a} = {b}" going down, and going up again gives "[a] = [b]": the
  // way back does not restore mixed text.
  const std::vector<Case> cases = {
      {4, 5, u"{a} = [b]", u"[a] = [b]"}, {3, 5, u"{a}", u"[a]"},       {5, 4, u"[a] = {b}", u"{a} = {b}"},
      {5, 1, u"[a]", u"{a}"},             {5, 5, u"{a} [b]", u"{a} [b]"}, {4, 4, u"{a} [b]", u"{a} [b]"},
      {2, 4, u"{a} [b]", u"{a} [b]"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(VlnApi::ConvertBrackets(c.given, c.from, c.to) == c.stored) << c.from << " to " << c.to;
}

TEST_F(ApiTableTest, CheckBracketsFollowTheLevel) {
  // The brackets stand inside a quoted string on purpose. The conversion does not parse the
  // condition, so the literal '[none]' is changed like a bracketed column name.
  ASSERT_EQ(Create("Items", {{"Name", 1, 20}}, 5, CheckRecord("Named", "Name <> '[none]'")), 0) << LastError(session);
  int32_t relation = Open("Items");
  ASSERT_GT(relation, 0);
  const std::vector<uint8_t> header4 = HeaderRecord("Items", 4);
  const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20, 1}});
  const std::vector<uint8_t> check = CheckRecord("Named", "Name <> '[none]'");
  // The condition is handed over with square brackets although the target is level 4; the engine
  // stores it with braces. The same relation handle remains valid after the restructure and is
  // used to read the check back.
  ASSERT_EQ(VlnRestructureTable(relation, header4.data(), nullptr, 1, columns.data(), 0, nullptr, 1, check.data(), 0,
                                nullptr, nullptr),
            0)
      << LastError(session);
  std::vector<uint8_t> read(kVlnCheckRecordSize, 0);
  ASSERT_EQ(VlnGetCheckInfo(relation, 0, read.data()), 0);
  EXPECT_EQ(read, CheckRecord("Named", "Name <> '{none}'"));

  // The way back up: the check is given with braces, as level 4 stored it, and has to come out
  // with square brackets again.
  const std::vector<uint8_t> header5 = HeaderRecord("Items", 5);
  const std::vector<uint8_t> braces = CheckRecord("Named", "Name <> '{none}'");
  ASSERT_EQ(VlnRestructureTable(relation, header5.data(), nullptr, 1, columns.data(), 0, nullptr, 1, braces.data(), 0,
                                nullptr, nullptr),
            0)
      << LastError(session);
  ASSERT_EQ(VlnGetCheckInfo(relation, 0, read.data()), 0);
  EXPECT_EQ(read, CheckRecord("Named", "Name <> '[none]'"));
}

TEST_F(ApiTableTest, ARefusedRestructureLeavesTheFilesByteIdentical) {
  ASSERT_EQ(Create("Items", {{"Name", 1, 20}}), 0);
  int32_t relation = Open("Items");
  ASSERT_GT(relation, 0);
  ASSERT_EQ(VlnCreateIndex(relation, "ByName", "Name", 0, 0, nullptr), 0);
  // Closed and opened again, so that everything is on disk before the
  // picture is taken.
  ASSERT_EQ(VlnCloseRelation(relation), 0);
  relation = Open("Items");
  ASSERT_GT(relation, 0);
  // Taken with the table open, the same state in which the later listings are taken, so the
  // comparison shows only what the refused calls did.
  const auto before = Files();
  const std::vector<uint8_t> header3 = HeaderRecord("Items", 3);
  const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20, 1}});
  const std::vector<uint8_t> foreignKey = ForeignKeyRecord("X", "Other", "Id", "Name");
  // The foreign key is what makes this fail: the request is for level 3, and the call answers with
  // the general status while the precise code, -117, has to be fetched through VlnGetLastError.
  EXPECT_EQ(VlnRestructureTable(relation, header3.data(), nullptr, 1, columns.data(), 0, nullptr, 0, nullptr, 1,
                                foreignKey.data(), nullptr),
            kVlnStatusRestructureFailed);
  int16_t code = 0;
  ASSERT_EQ(VlnGetLastError(session, &code, nullptr, 0), 0);
  EXPECT_EQ(code, -117);
  EXPECT_TRUE(Files() == before) << Changed(Files(), before);

  // A restructure the engine refuses (a key over a column that is not
  // there).
  const std::vector<uint8_t> header5 = HeaderRecord("Items", 5);
  // The same untouched listing serves as the reference for this second refusal, so a change left
  // by either call would show.
  const std::vector<uint8_t> key = KeyRecord(1, "PK", "NoSuchColumn");
  EXPECT_EQ(VlnRestructureTable(relation, header5.data(), nullptr, 1, columns.data(), 1, key.data(), 0, nullptr, 0,
                                nullptr, nullptr),
            kVlnStatusRestructureFailed);
  EXPECT_TRUE(Files() == before) << Changed(Files(), before);
  // The refused calls must not cost the caller the handle: the table answers through it as before.
  EXPECT_EQ(VlnGetTableRecordCount(relation), 0) << "still open in its slot";
}

// A definition text shows a text part's length in characters and reads it
// in bytes; a restructure recreating an index from its text kept one
// character less each time.
TEST_F(ApiTableTest, ARestructureKeepsAnIndexsPartLengths) {
  ASSERT_EQ(Create("Items", {{"Name", 1, 20}}), 0);
  int32_t relation = Open("Items");
  ASSERT_GT(relation, 0);
  // The 6 in the definition is a length in bytes including the end of the text, so the index holds
  // five characters and is shown as "Name:5".
  ASSERT_EQ(VlnCreateIndex(relation, "ByPrefix", "${Name}:6", 0, 0, nullptr), 0) << LastError(session);
  ASSERT_EQ(VlnCreateIndex(relation, "ByWhole", "Name", 0, 0, nullptr), 0) << LastError(session);
  // Returns both definitions as one string, so a single comparison covers the shortened index and
  // the whole-column one. The 0 expected from each call also checks that neither index has turned
  // unique or primary.
  auto definitions = [&] {
    std::string both;
    for (const char* index : {"ByPrefix", "ByWhole"}) {
      char text[256] = {};
      EXPECT_EQ(VlnGetIndexDefinition(relation, index, text, 255, 0, 1), 0) << index;
      both += std::string(index) + "=" + text + ";";
    }
    return both;
  };
  const std::string before = definitions();
  EXPECT_EQ(before, "ByPrefix=Name:5;ByWhole=Name;") << "six bytes: five characters and the end";
  const std::vector<uint8_t> header = HeaderRecord("Items", 5);
  const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20, 1}, {"Count", 16, 0, 0}});
  // Two rounds, because the second works on indexes that the first one has already rebuilt. A
  // character lost per pass would show as "Name:4" after the first round and "Name:3" after the
  // second.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(VlnRestructureTable(relation, header.data(), nullptr, 2, columns.data(), 0, nullptr, 0, nullptr, 0,
                                  nullptr, nullptr),
              0)
        << LastError(session);
    EXPECT_EQ(definitions(), before);
  }
}

TEST_F(ApiTableTest, ARelationInUseCannotBeClosed) {
  ASSERT_EQ(Create("Items", {{"Name", 1, 20}}), 0);
  const int32_t relation = Open("Items");
  ASSERT_GT(relation, 0);
  const int16_t cursor = VlnOpenCursor(relation, "c");
  ASSERT_GT(cursor, 0);
  // The open cursor holds the table, so the close is refused. The status is the one for a table
  // that cannot be deleted, although nothing is being deleted here.
  EXPECT_EQ(VlnCloseRelation(relation), kVlnStatusCannotDeleteTable);
  EXPECT_EQ(VlnGetTableRecordCount(relation), 0) << "still open";
  ASSERT_EQ(VlnCloseCursor(cursor), 0);
  EXPECT_EQ(VlnCloseRelation(relation), 0);
  // Once closed, the handle is rejected instead of being accepted a second time.
  EXPECT_EQ(VlnCloseRelation(relation), kVlnStatusInvalidRelation);
}

class ApiTableNamesTest : public ApiTableTest {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which passes the flag on when it connects.
    systemTables = true;
    ApiTableTest::SetUp();
  }
};

TEST_F(ApiTableNamesTest, NamesAreQuotedAsACommaTextWithSemicolons) {
  // One plain name and three that need quotes: for a space, for quotes inside the name and for a
  // comma.
  for (const char* name : {"Alpha", "Two Words", "Say\"Hi\"", "Semi,Colon"})
    ASSERT_EQ(Create(name, {{"A", 16}}), 0) << name << ": " << LastError(session);
  // Quotes inside a name are doubled, so Say"Hi" becomes "Say""Hi""". The commas become semicolons
  // over the whole text, those inside names included: the table "Semi,Colon" is listed as
  // "Semi;Colon". Whoever splits the list has to respect the quotes, and cannot tell from the text
  // which character such a name really has.
  const std::string all = "Alpha;\"Two Words\";\"Say\"\"Hi\"\"\";\"Semi;Colon\"";
  EXPECT_EQ(Names(), all);
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // The result is the length of the full list, 42 here, whatever n is. A caller can ask with n = 0
  // or a null buffer first and then allocate that length plus one.
  EXPECT_EQ(VlnGetTableNames(session, buffer, 0), static_cast<int32_t>(all.size()));
  EXPECT_EQ(buffer[0], 'x') << "n = 0 writes nothing";
  EXPECT_EQ(VlnGetTableNames(session, buffer, -1), static_cast<int32_t>(all.size()));
  // Seven characters and the terminator fill the eight bytes exactly. The cut ignores name
  // boundaries and leaves the opening quote of the second name at the end.
  EXPECT_EQ(VlnGetTableNames(session, buffer, 7), static_cast<int32_t>(all.size()));
  EXPECT_EQ(std::string(buffer), "Alpha;\"");
  EXPECT_EQ(VlnGetTableNames(session, nullptr, 100), static_cast<int32_t>(all.size()));
}

TEST_F(ApiTableNamesTest, TablesAreRenamedDeletedAndLookedUp) {
  ASSERT_EQ(Create("Alpha", {{"A", 16}}), 0);
  // The name is accepted with or without the extension, and a null name counts as a table that is
  // not there.
  EXPECT_EQ(VlnTableExists(session, "Alpha"), 1);
  EXPECT_EQ(VlnTableExists(session, "Alpha.dat"), 1);
  EXPECT_EQ(VlnTableExists(session, "Beta"), 0);
  EXPECT_EQ(VlnTableExists(session, nullptr), 0);
  const std::vector<uint16_t> alpha = Wide("Alpha"), beta = Wide("Beta");
  // The table exists but is not open, so the answer is 0; the lookup covers open relations, not
  // files.
  EXPECT_EQ(VlnFindRelation(session, alpha.data()), 0);
  const int32_t relation = Open("Alpha");
  EXPECT_EQ(VlnFindRelation(session, alpha.data()), relation);
  EXPECT_EQ(VlnCloseRelation(relation), 0);
  ASSERT_EQ(VlnRenameTable(session, alpha.data(), beta.data(), nullptr), 0) << LastError(session);
  EXPECT_EQ(Names(), "Beta");
  // Alpha is gone after the first rename, so repeating it fails in the engine.
  EXPECT_EQ(VlnRenameTable(session, alpha.data(), beta.data(), nullptr), kVlnStatusEngineFailure);
  ASSERT_EQ(VlnDeleteTable(session, beta.data(), nullptr), 0) << LastError(session);
  EXPECT_EQ(Names(), "");
  EXPECT_EQ(VlnTableExists(session, "Beta"), 0);
  EXPECT_EQ(VlnDeleteTable(session, beta.data(), nullptr), kVlnStatusCannotDeleteTable);
}

TEST_F(ApiTableTest, IndexesAreCreatedListedAndDeleted) {
  ASSERT_EQ(Create("Items", {{"Name", 1, 20}, {"Count", 16}}), 0);
  const int32_t relation = Open("Items");
  std::vector<std::pair<int32_t, int32_t>> reports;
  // The callback receives two counts and no context. A static pointer lets it reach the local
  // vector without a capture.
  static std::vector<std::pair<int32_t, int32_t>>* seen = nullptr;
  seen = &reports;
  auto progress = [](int32_t done, int32_t total) -> int16_t {
    seen->emplace_back(done, total);
    return 0;
  };
  ASSERT_EQ(VlnCreateIndex(relation, "ByName", "Name", 0, 0, progress), 0) << LastError(session);
  ASSERT_EQ(VlnCreateIndex(relation, "ByCount", "Count", 1, 100, nullptr), 0) << LastError(session);
  // An index over an unknown column is refused. The listing below still has ByCount directly after
  // ByName, in the order of creation.
  EXPECT_EQ(VlnCreateIndex(relation, "Bad", "NoSuchColumn", 0, 0, nullptr), kVlnStatusBadIndexDefinition);
  char names[256] = {};
  ASSERT_EQ(VlnGetIndexNames(relation, names, 255), 0);
  const std::string list = names;
  EXPECT_NE(list.find("ByName,ByCount"), std::string::npos) << list;
  char definition[256] = "x";
  EXPECT_EQ(VlnGetIndexDefinition(relation, "ByName", definition, 255, 0, 0), 0);
  EXPECT_NE(std::string(definition).find("Name"), std::string::npos) << definition;
  EXPECT_EQ(VlnGetIndexDefinition(relation, "ByCount", definition, 255, 0, 0), 1) << "unique";
  EXPECT_EQ(VlnGetIndexDefinition(relation, "Nothing", definition, 255, 0, 0), kVlnStatusNoIndex);
  std::strcpy(definition, "x");
  // Adding 65536 leaves the low 16 bits of the handle as they are, so the call has to check the
  // upper part too; a look at the slot number alone would find the open table.
  EXPECT_EQ(VlnGetIndexDefinition(relation + 65536, "ByName", definition, 255, 0, 0), kVlnStatusInvalidRelation);
  EXPECT_EQ(definition[0], '\0') << "emptied for an invalid relation";
  EXPECT_EQ(VlnDeleteIndex(relation, "Nothing"), kVlnStatusNoIndex);
  int16_t code = 0;
  ASSERT_EQ(VlnGetLastError(session, &code, nullptr, 0), 0);
  EXPECT_EQ(code, 0) << "the unknown name leaves no error";
  EXPECT_EQ(VlnDeleteIndex(relation, "ByName"), 0);
  ASSERT_EQ(VlnGetIndexNames(relation, names, 255), 0);
  // Searched in the list instead of compared with it, so further names in the list do not matter.
  EXPECT_EQ(std::string(names).find("ByName"), std::string::npos);
}

TEST_F(ApiTableTest, IndexStatisticsMatchTheirLayout) {
  ASSERT_EQ(Create("Items", {{"Name", 1, 20}}), 0);
  const int32_t relation = Open("Items");
  ASSERT_EQ(VlnCreateIndex(relation, "ByName", "Name", 0, 0, nullptr), 0);
  std::vector<uint8_t> statistics(kVlnIndexStatisticsSize, 0xEE);
  ASSERT_EQ(VlnGetIndexStatistics(relation, "ByName", statistics.data()), 0);
  std::vector<uint8_t> expected(kVlnIndexStatisticsSize, 0);
  PutTextAt(expected.data(), 0, "ByName");
  PutWordAt(expected.data(), 144, 21);  // the text's length byte and 20 characters
  // These two sizes are the engine's choice. They are read from the answer and put into the
  // expected record, and the bounds at the end check them instead.
  const int half = statistics[146] | statistics[147] << 8;
  const int32_t node = static_cast<int32_t>(statistics[158] | statistics[159] << 8 | statistics[160] << 16 |
                                            statistics[161] << 24);
  PutWordAt(expected.data(), 146, static_cast<uint16_t>(half));
  PutWordAt(expected.data(), 148, 0);  // empty: no root
  PutIntAt(expected.data(), 150, 2147483647);
  PutIntAt(expected.data(), 158, node);
  EXPECT_EQ(statistics, expected);
  EXPECT_GT(half, 0);
  // A node must have room for twice the half count of entries, each a key of 21 bytes and 4 more.
  // With a half count of 10, that makes at least 2 * 10 * 25 = 500 bytes.
  EXPECT_GE(node, 2 * half * (21 + 4));

  std::fill(statistics.begin(), statistics.end(), 0xEE);
  // An unknown index is no error here: the call returns 0 and clears the whole record, so the
  // caller has to look at the name in it. VlnRegenerateIndexes below answers an unknown name with
  // kVlnStatusNoIndex, but accepts a null name.
  ASSERT_EQ(VlnGetIndexStatistics(relation, "Unknown", statistics.data()), 0);
  EXPECT_EQ(statistics, std::vector<uint8_t>(kVlnIndexStatisticsSize, 0));
  EXPECT_EQ(VlnGetIndexStatistics(relation, nullptr, nullptr), 0);
  EXPECT_EQ(VlnRegenerateIndexes(relation, "ByName", nullptr), 0);
  EXPECT_EQ(VlnRegenerateIndexes(relation, "Unknown", nullptr), kVlnStatusNoIndex);
  EXPECT_EQ(VlnRegenerateIndexes(relation, nullptr, nullptr), 0);
  EXPECT_EQ(VlnRecalcAutoInc(relation), 0);
  char side[64] = {};
  // This test creates no table Tags, so the file name is formed from the name passed in, not
  // looked up.
  ASSERT_EQ(VlnGetSideFileName(relation, "Tags", side, 63), 0);
  EXPECT_EQ(std::string(side), "Tags.rel");
}

TEST_F(ApiTableTest, FulltextIndexInformationMatchesItsLayout) {
  ASSERT_EQ(Create("Dictionary", {{"Word", 1, 40}, {"Id", 9, 1}}), 0);
  const int32_t dictionary = Open("Dictionary");
  ASSERT_GT(dictionary, 0);
  // The dictionary table gets an index over its word column before the fulltext index that refers
  // to it is added.
  ASSERT_EQ(VlnCreateIndex(dictionary, "ByWord", "Word", 0, 0, nullptr), 0);
  ASSERT_EQ(Create("Docs", {{"Id", 9, 1}, {"Title", 1, 40}, {"Body", 7}}), 0);
  const int32_t relation = Open("Docs");
  EXPECT_EQ(VlnGetFulltextIndexCount(relation), 0);
  ASSERT_EQ(VlnAddFulltextIndex(relation, "Words", "Title,Body", "Dictionary", nullptr), 0) << LastError(session);
  EXPECT_EQ(VlnAddFulltextIndex(relation, "Bad", "NoSuchColumn", "Dictionary", nullptr), kVlnStatusBadIndexDefinition);
  // The refused index "Bad" has not been counted.
  ASSERT_EQ(VlnGetFulltextIndexCount(relation), 1);
  std::vector<uint8_t> info(kVlnFulltextIndexInfoSize, 0xEE);
  ASSERT_EQ(VlnGetFulltextIndexInfo(relation, 1, info.data()), 0);
  std::vector<uint8_t> expected(kVlnFulltextIndexInfoSize, 0);
  PutTextAt(expected.data(), 0, "Words");
  // The column list is read from the answer at offset 41 and checked for both names, then copied
  // into the expected record. The test thus does not fix how the list is separated, while the
  // bytes after its terminator must still be zero.
  const std::string columns(reinterpret_cast<const char*>(info.data()) + 41);
  EXPECT_NE(columns.find("Title"), std::string::npos) << columns;
  EXPECT_NE(columns.find("Body"), std::string::npos) << columns;
  PutTextAt(expected.data(), 41, columns);
  PutTextAt(expected.data(), 1065, "Dictionary");
  EXPECT_EQ(info, expected);
  // Fulltext indexes are numbered from 1, so with one index both 0 and 2 are out of range.
  EXPECT_EQ(VlnGetFulltextIndexInfo(relation, 0, info.data()), kVlnStatusNoIndex);
  EXPECT_EQ(VlnGetFulltextIndexInfo(relation, 2, info.data()), kVlnStatusNoIndex);
}

TEST_F(ApiTableTest, DamagedFilesAnswerWithAStatusAndTheErrorRecorded) {
  ASSERT_EQ(Create("Broken", {{"Name", 1, 20}}), 0);
  // The table is not open at this point, so the engine meets the damaged contents when it opens
  // the file.
  WriteTestFile(DatabasePath(0) + "/Broken.dat", std::string(100, '\x5A'));
  EXPECT_EQ(Open("Broken"), kVlnStatusCannotOpenTable);
  int16_t code = 0;
  ASSERT_EQ(VlnGetLastError(session, &code, nullptr, 0), 0);
  EXPECT_LT(code, 0);

  ASSERT_EQ(Create("Notes", {{"Name", 1, 20}, {"Text", 7}}), 0);
  // Removes what belongs to Notes except the data file and the lock file, so the table with its
  // memo column has to be opened without its companion files.
  for (const auto& entry : std::filesystem::directory_iterator(DatabasePath(0))) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("Notes.", 0) == 0 && file != "Notes.dat" && file != "Notes.net")
      std::filesystem::remove(entry.path());
  }
  const int32_t notes = Open("Notes");
  // Reset, so that the negative code from the first table cannot satisfy the condition below.
  code = 0;
  ASSERT_EQ(VlnGetLastError(session, &code, nullptr, 0), 0);
  // Two outcomes are allowed: the table opens, or it is refused with the proper status and a
  // recorded error. A refusal without an error code fails the test.
  EXPECT_TRUE(notes > 0 || (notes == kVlnStatusCannotOpenTable && code < 0)) << notes << " " << code;
}

TEST_F(ApiTableTest, BadArgumentsAreRefusedWithoutWritingThroughNull) {
  EXPECT_EQ(VlnCreateTable(session, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr),
            kVlnStatusCannotCreateTable);
  const std::vector<uint8_t> header = HeaderRecord("Empty");
  // Mixes counts above zero that have null pointers with negative counts; neither may lead to
  // reading through null.
  EXPECT_EQ(VlnCreateTable(session, header.data(), nullptr, 3, nullptr, -1, nullptr, -5, nullptr, 2, nullptr),
            kVlnStatusCannotCreateTable)
      << "no columns";
  std::vector<uint8_t> full(kVlnTableHeaderSize, 'A');  // a name that fills its field, no terminator
  const std::vector<uint8_t> columns = ColumnRecords({{"A", 16}});
  // Reading the name has to stop at the end of its field. The level word is filled with 'A' bytes
  // as well, so the test accepts 0 or a negative status and only rules out a positive result.
  EXPECT_LE(VlnCreateTable(session, full.data(), nullptr, 1, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(VlnOpenTable(session, nullptr, nullptr, 15, 0, 0), kVlnStatusCannotOpenTable);
  ASSERT_EQ(Create("Items", {{"A", 16}}), 0);
  const int32_t relation = Open("Items");
  // For an open relation, a null output buffer is not an error in these four calls: they return 0
  // and write nothing through it.
  EXPECT_EQ(VlnGetTableHeader(relation, nullptr), 0);
  EXPECT_EQ(VlnGetTableInfo(relation, nullptr), 0);
  EXPECT_EQ(VlnGetTableName(relation, nullptr, 10, 1), 0);
  EXPECT_EQ(VlnGetIndexNames(relation, nullptr, 10), 0);
  EXPECT_EQ(VlnCreateIndex(relation, nullptr, nullptr, 0, -1, nullptr), kVlnStatusBadIndexDefinition);
  EXPECT_EQ(VlnDeleteIndex(relation, nullptr), kVlnStatusNoIndex);
  EXPECT_EQ(VlnRestructureTable(relation, nullptr, nullptr, 1, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr,
                                nullptr),
            kVlnStatusRestructureFailed);
  EXPECT_EQ(VlnGetTableRecordCount(relation), 0);
}

TEST_F(ApiTableTest, RelationColumnsNameTheirTables) {
  ASSERT_EQ(Create("Tags", {{"Word", 1, 40}, {"Id", 9, 1}}), 0) << LastError(session);
  const int32_t tags = Open("Tags");
  ASSERT_GT(tags, 0);
  std::vector<uint8_t> columns = ColumnRecords({{"Title", 1, 40}, {"Id", 9, 1}, {"Labels", 12}});
  // Writes the related table's name at offset 300 of the third column record, the one for Labels.
  // Create builds its records internally and offers no place for this, so the test calls
  // VlnCreateTable itself.
  PutTextAt(columns.data() + 2 * kVlnColumnRecordSize, 300, "Tags");
  const std::vector<uint8_t> header = HeaderRecord("Docs");
  ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0)
      << LastError(session);
  const int32_t docs = Open("Docs");
  ASSERT_GT(docs, 0) << LastError(session);
  char names[32];
  std::memset(names, 'x', sizeof names);
  // The size passed here is that of the whole buffer, terminator included, unlike the calls that
  // take 255 for 256 bytes.
  ASSERT_EQ(VlnGetLinkTableNames(docs, names, sizeof names), 0);
  // Each name ends with a zero and one more zero ends the list, so "Tags" takes six bytes. The
  // explicit lengths keep std::string from stopping at the first zero.
  EXPECT_EQ(std::string(names, 6), std::string("Tags\0\0", 6));
  ASSERT_EQ(VlnGetLinkTableNames(docs, names, 3), 0);
  EXPECT_EQ(std::string(names, 3), std::string("Ta\0", 3)) << "cut to size - 1 and terminated";
  ASSERT_EQ(VlnGetLinkTableNames(tags, names, sizeof names), 0);
  EXPECT_EQ(names[0], '\0') << "no relation columns: one zero";
  char column[64] = {};
  ASSERT_EQ(VlnGetLinkColumnNames(docs, static_cast<int16_t>(tags), column, 63), 0);
  EXPECT_EQ(std::string(column), "Labels");
  // The direction matters: Docs has a column that points to Tags, but Tags has none that points to
  // Docs, so the list is empty.
  ASSERT_EQ(VlnGetLinkColumnNames(tags, static_cast<int16_t>(docs), column, 63), 0);
  EXPECT_EQ(std::string(column), "");
}

TEST_F(ApiTableTest, TheFulltextLinkIndexFillsTheKeywordTable) {
  ASSERT_EQ(Create("Tags", {{"Word", 1, 40}, {"Id", 9, 1}}), 0) << LastError(session);
  const int32_t tags = Open("Tags");
  ASSERT_GT(tags, 0);
  ASSERT_EQ(VlnCreateIndex(tags, "ByWord", "Word", 0, 0, nullptr), 0);
  std::vector<uint8_t> columns = ColumnRecords({{"Title", 1, 40}, {"Id", 9, 1}, {"Labels", 12}});
  PutTextAt(columns.data() + 2 * kVlnColumnRecordSize, 300, "Tags");
  const std::vector<uint8_t> header = HeaderRecord("Docs");
  ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
  const std::vector<uint16_t> docsName = Wide("Docs");
  // Opened with 0 as the last argument, so without its relation table. The link index is then
  // refused although Tags itself is open.
  const int32_t alone = VlnOpenTable(session, docsName.data(), nullptr, 15, 0, 0);
  ASSERT_GT(alone, 0);
  std::vector<uint8_t> early(kVlnFulltextLinkRequestSize, 0);
  PutWideAt(early.data(), 0, "Tags");
  PutWideAt(early.data(), 90, "Labels");
  PutWideAt(early.data(), 172, "$Title");
  EXPECT_EQ(VlnCreateFulltextLinkIndex(alone, early.data(), nullptr), kVlnStatusInvalidRelation)
      << "the relation table is not open";
  ASSERT_EQ(VlnCloseRelation(alone), 0);
  const int32_t docs = VlnOpenTable(session, docsName.data(), nullptr, 15, 0, 1);  // with its relation table
  ASSERT_GT(docs, 0);
  // Two records through the engine table.
  auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(docs & 0xFF));
  ASSERT_NE(table, nullptr);
  for (const char* title : {"red green", "green blue"}) {
    std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
    // The append is made under the write lock, which is released after each record and so is not
    // held when the index call starts.
    ASSERT_GE(table->WriteLock(), 0);
    table->PutStringOf(record.data(), 1, title, false);
    ASSERT_GT(table->AppendRecord(record.data(), nullptr), 0);
    table->ReleaseWriteLock();
  }
  std::vector<uint8_t> request(kVlnFulltextLinkRequestSize, 0);
  PutWideAt(request.data(), 0, "Tags");
  PutWideAt(request.data(), 90, "Labels");
  PutWideAt(request.data(), 172, "$Title");  // then an empty entry ends the list
  PutWideAt(request.data(), 684, "_0123456789");
  PutWordAt(request.data(), 1708, 1);
  PutIntAt(request.data(), 1796, 1000);
  request[1801] = 1;
  char linkNames[64] = {};
  ASSERT_EQ(VlnGetLinkTableNames(docs, linkNames, 63), 0);
  EXPECT_EQ(std::string(linkNames), "Tags") << "also with the relation table open";
  ASSERT_EQ(VlnCreateFulltextLinkIndex(docs, request.data(), nullptr), 0) << LastError(session);
  // The call writes its results back into the request, as little-endian integers from offset 1808
  // on, so the request buffer must be writable.
  auto counter = [&](size_t at) {
    return static_cast<int32_t>(request[at] | request[at + 1] << 8 | request[at + 2] << 16 | request[at + 3] << 24);
  };
  EXPECT_EQ(counter(1808), 2);
  EXPECT_EQ(counter(1812), 3) << "red, green, blue";
  // "red green" and "green blue" give two pairs each. The word green counts in both, so there are
  // four pairs but only three different words, and three records in Tags.
  EXPECT_EQ(counter(1816), 4) << "four (text, word) pairs";
  EXPECT_EQ(VlnGetTableRecordCount(tags), 3);

  // Each case starts from a fresh copy of the request that has just worked and alters one field,
  // so the status can be traced to that field.
  std::vector<uint8_t> wrong = request;
  // Title does exist in Docs, but it is a text column and not a relation column, and is answered
  // as unknown.
  PutWideAt(wrong.data(), 90, "Title\0");
  EXPECT_EQ(VlnCreateFulltextLinkIndex(docs, wrong.data(), nullptr), kVlnStatusUnknownColumn);
  wrong = request;
  PutWideAt(wrong.data(), 0, "None");
  EXPECT_EQ(VlnCreateFulltextLinkIndex(docs, wrong.data(), nullptr), kVlnStatusInvalidRelation);
  wrong = request;
  PutWideAt(wrong.data(), 172, "$Nothing");
  EXPECT_EQ(VlnCreateFulltextLinkIndex(docs, wrong.data(), nullptr), kVlnStatusBadExpression);
  EXPECT_EQ(VlnCreateFulltextLinkIndex(docs, nullptr, nullptr), kVlnStatusInvalidRelation);
}

TEST_F(ApiTest, ASessionWithoutItsDatabaseAnswersWithStatuses) {
  // Creating a session succeeds even though no database is opened for it. The calls below show
  // which functions then refuse with a status and which still work.
  const int32_t session = VlnCreateSession(temp.File("never").c_str());
  ASSERT_GT(session, 0);
  const std::vector<uint8_t> header = HeaderRecord("T");
  const std::vector<uint8_t> columns = ColumnRecords({{"A", 16}});
  // Not every call reports the session itself: creating a table gives its own general status, and
  // VlnFindRelation answers 0, the same as for a table that is not open.
  EXPECT_EQ(VlnCreateTable(session, header.data(), nullptr, 1, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
            kVlnStatusCannotCreateTable);
  const std::vector<uint16_t> name = Wide("T");
  EXPECT_EQ(VlnOpenTable(session, name.data(), nullptr, 15, 0, 0), kVlnStatusInvalidSession);
  EXPECT_EQ(VlnFindRelation(session, name.data()), 0);
  EXPECT_EQ(VlnGetTableNames(session, nullptr, 0), kVlnStatusInvalidSession);
  EXPECT_EQ(VlnTableExists(session, "T"), kVlnStatusInvalidSession);
  EXPECT_EQ(VlnDeleteTable(session, name.data(), nullptr), kVlnStatusInvalidSession);
  EXPECT_EQ(VlnSetPageSizes(session, 1024, 512), kVlnStatusInvalidSession);
  EXPECT_EQ(VlnCloseIdleTables(session), kVlnStatusInvalidSession);
  // Closing a database that was not opened is accepted, and so are settings out of the usual
  // range, such as the negative lock value and log level 99 below.
  EXPECT_EQ(VlnCloseDatabase(session), 0);
  EXPECT_EQ(VlnSetLockParams(session, 1, 1, -5), 0);
  EXPECT_EQ(VlnSetLogLevel(session, 99), 0);
  EXPECT_EQ(VlnSetLogLevel(session, 0), 0);
  // Starts from 7 in both places, so the values 0 and 1 checked below must have been written by
  // the call.
  int16_t properties[2] = {7, 7};
  EXPECT_EQ(VlnGetDatabaseProperties(session, properties), 0);
  EXPECT_EQ(properties[0], 0);
  EXPECT_EQ(properties[1], 1);

  // A relation handle outlives its database only as an invalid handle.
  const int32_t open = Connected(0);
  ASSERT_EQ(VlnCreateTable(open, header.data(), nullptr, 1, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
  const int32_t relation = VlnOpenTable(open, name.data(), nullptr, 15, 0, 0);
  ASSERT_GT(relation, 0);
  // Closes the database while the relation is still open, which also ends the relation's handle.
  ASSERT_EQ(VlnCloseDatabase(open), 0);
  EXPECT_EQ(VlnGetTableInfo(relation, std::vector<uint8_t>(kVlnTableInfoSize).data()), kVlnStatusInvalidRelation);
  // The same dead handle gets a different status here, because the record count reports
  // kVlnStatusInvalidCursor where the other call reports an invalid relation.
  EXPECT_EQ(VlnGetTableRecordCount(relation), kVlnStatusInvalidCursor);
}

}  // namespace
