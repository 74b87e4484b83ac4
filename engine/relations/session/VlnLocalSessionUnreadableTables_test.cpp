// Tables of the database that the session cannot open (an encrypted one
// whose password it lacks, a damaged file, one another process holds
// exclusively) beside plain ones, in directory and single-file databases:
// deletes and key changes of the plain tables go on; a protected child
// whose rule refers to the parent is still checked when its password is
// known, and otherwise refuses the change with error 1 naming it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/testsupport/NumberedRecords.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kReject = 0;
constexpr uint8_t kCascade = TVlnForeignKeyDef::Cascade;
constexpr char16_t kSecret[] = u"Geheim;4711";

// What the host's password dialog answers; empty: it is cancelled.
std::u16string answer;
int calls = 0;
int AnswerPassword(uint16_t, const char*, char16_t* buffer) {
  ++calls;
  if (answer.empty()) return 1;
  std::memcpy(buffer, answer.c_str(), (answer.size() + 1) * sizeof(char16_t));
  return 0;
}

struct Protection {
  const char* what;
  int16_t level;
  TVlnEncryptionMethod method;
};

// Kunden (Nr) is the parent, Notiz (Nr) a plain table without rules.
class UnreadableTablesTest : public LocalSessionTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    LocalSessionTest::SetUp();
    location = GetParam() == 1 ? temp.File("Shop.vlnd") : temp.File("Shop");
    if (GetParam() == 1) {
      ASSERT_EQ(session->CreateDatabase(1, hvAnsiToWide(location), u"", 1, false), 0);
    } else {
      fs::create_directories(location);
    }
    Open();
    answer.clear();
    calls = 0;
    ASSERT_EQ(CreateSessionTable(*session, "Kunden", {{"Nr", kTypeLongInt}}), 0);
    ASSERT_EQ(CreateSessionTable(*session, "Notiz", {{"Nr", kTypeLongInt}}), 0);
    kunden = OpenSlot("Kunden");
    ASSERT_GE(session->GetRelation(kunden)->ParseIndexDefinition("ByNr", u"Nr", true, 0, nullptr), 0);
    notiz = OpenSlot("Notiz");
    for (int nr : {1, 2, 3}) {
      ASSERT_GT(Append(kunden, {nr}), 0);
      ASSERT_GT(Append(notiz, {nr}), 0);
    }
  }
  void TearDown() override {
    for (int other : others) VlnSessionList()->Remove(other);
    LocalSessionTest::TearDown();
  }
  // From here on the test works in a new session of this process, which
  // knows nothing of the database yet, with Kunden and Notiz open.
  void UseFreshSession() {
    auto* fresh = new TVlnLocalSession;
    const int freshNumber = VlnSessionList()->Add(fresh);
    ASSERT_GT(freshNumber, 0);
    others.push_back(freshNumber);
    ASSERT_EQ(fresh->Start(static_cast<uint16_t>(freshNumber)), 0);
    session = fresh;
    Open();
    kunden = OpenSlot("Kunden");
    notiz = OpenSlot("Notiz");
    answer.clear();
    calls = 0;
  }
  void Open() {
    session->SetDatabasePath(location);
    ASSERT_EQ(session->OpenDatabase(), 0) << Services()->GetErrorText();
  }
  // A table (Nr, Kunde) whose rule FK_Kunde refers to Kunden when a rule
  // is given, with rows 10 of customer 1 and 20 of customer 2; closed.
  void CreateTable(const std::string& name, const Protection& p, bool withRule, uint8_t del = kReject) {
    TVlnNamedDefs keys;
    if (withRule) keys.Add(TVlnForeignKeyDef::CreateFromLists("FK_Kunde", "Kunde", "Kunden", "Nr", kReject, del));
    {
      TVlnTable table(Services());
      table.FilePath = session->TablePath(name);
      table.SetFileLevel(p.level);
      TVlnDataFile1* data = table.DataFile();
      data->SetEncryptionMethod(p.method);
      if (p.method != temNone) data->SetPassword(kSecret);
      for (const char* column : {"Nr", "Kunde"}) ASSERT_GE(data->AddField(column, kTypeLongInt, u"", u"", 0, 0), 0);
      ASSERT_EQ(table.CreateFiles(nullptr, &keys), 0) << Services()->GetErrorText();
    }
    const int16_t slot = session->OpenTable(name, p.method == temNone ? u"" : kSecret, 15, false, 0, false, false);
    ASSERT_GT(slot, 0) << Services()->GetErrorText();
    ASSERT_GT(Append(slot, {10, 1}), 0);
    ASSERT_GT(Append(slot, {20, 2}), 0);
    ASSERT_EQ(session->CloseTable(slot, true, true), 0);
  }

  int OpenSlot(const std::string& name) {
    const int16_t slot = session->OpenTable(name, u"", 15, false, 0, false, false);
    EXPECT_GT(slot, 0) << name << ": " << Services()->GetErrorText();
    return slot;
  }
  TVlnRelation& Rel(int slot) { return *session->GetRelation(slot); }
  int32_t Append(int slot, const std::vector<int32_t>& numbers) { return AppendNumbered(Rel(slot), numbers); }
  int32_t Find(int slot, int32_t nr) { return FindNumbered(Rel(slot), nr); }
  int32_t DeleteNr(int slot, int32_t nr) {
    Services()->ClearError();
    TVlnRelation& r = Rel(slot);
    const int32_t n = Find(slot, nr);
    std::vector<uint8_t> record(static_cast<size_t>(r.GetRecordSize()));
    if (n == 0 || r.ReadRecord(n, record.data()) < 0) return -19;
    return r.DeleteRecord(record.data(), n);
  }
  int32_t Renumber(int slot, int32_t nr, int32_t to) {
    Services()->ClearError();
    TVlnRelation& r = Rel(slot);
    const int32_t n = Find(slot, nr);
    std::vector<uint8_t> old(static_cast<size_t>(r.GetRecordSize()));
    if (n == 0 || r.ReadRecord(n, old.data()) < 0) return -19;
    std::vector<uint8_t> changed = old;
    r.PutIntegerOf(changed.data(), 1, to, false);
    return r.ModifyRecord(changed.data(), old.data(), nullptr, n);
  }
  // The plain tables take deletes and key changes.
  void ExpectPlainTablesChange() {
    const int32_t nr = 100 + Rel(notiz).GetRecordCount();
    ASSERT_GT(Append(notiz, {nr}), 0);
    EXPECT_EQ(DeleteNr(notiz, nr), 0) << Services()->GetErrorText();
    ASSERT_GT(Append(kunden, {nr}), 0);
    EXPECT_EQ(Renumber(kunden, nr, nr + 1000), 0) << Services()->GetErrorText();
    EXPECT_EQ(DeleteNr(kunden, nr + 1000), 0) << Services()->GetErrorText();
  }
  // The change was refused with error 1 naming the table's file.
  void ExpectNamed(int32_t status, const std::string& file) {
    EXPECT_EQ(status, -vleCannotOpenFile);
    EXPECT_EQ(Services()->ErrorNumber(), -vleCannotOpenFile);
    EXPECT_NE(Services()->GetErrorText().find(file), std::string::npos) << Services()->GetErrorText();
  }
  // Rows of a closed protected table, opened with its password.
  int32_t RowsOf(const std::string& name) {
    const int16_t slot = session->OpenTable(name, kSecret, 15, false, 0, false, false);
    EXPECT_GT(slot, 0) << Services()->GetErrorText();
    if (slot <= 0) return -1;
    const int32_t count = Rel(slot).GetRecordCount();
    session->CloseTable(slot, true, true);
    return count;
  }

  TempDir temp;
  std::string location;
  int kunden = 0, notiz = 0;
  std::vector<int> others;  // session numbers of UseFreshSession
};

// Rules stored in the clear need no password; an encrypting level 5 header
// needs one, from the host's password callback.
TEST_P(UnreadableTablesTest, AProtectedTableWithoutRulesStopsNoChange) {
  const Protection cases[] = {
      {"level 4, fast encryption", 4, temFastEncrypt},
      {"level 5, protection only", 5, temProtection},
      {"level 5, Blowfish", 5, temBlowfish},
      {"level 5, Rijndael", 5, temRijndael},
  };
  int n = 0;
  for (const Protection& p : cases) {
    SCOPED_TRACE(p.what);
    const std::string name = "Tresor" + std::to_string(++n);
    TVlnLocalSession* maker = session;
    CreateTable(name, p, false);
    // The session that made it had it open with its password.
    ExpectPlainTablesChange();
    const bool encryptedRules = p.level == 5 && p.method >= temClassic;
    // Another session asks the host for it, once.
    UseFreshSession();
    Services()->SetPasswordCallback(&AnswerPassword);
    answer = kSecret;
    ExpectPlainTablesChange();
    ExpectPlainTablesChange();
    EXPECT_EQ(calls, encryptedRules ? 1 : 0) << "asked once, then remembered";
    // Neither the session nor the host knows it.
    UseFreshSession();
    Services()->SetPasswordCallback(&AnswerPassword);
    if (encryptedRules) {
      ExpectNamed(DeleteNr(notiz, 1), name + ".dat");
      EXPECT_GT(Find(notiz, 1), 0);
      ExpectNamed(Renumber(kunden, 3, 33), name + ".dat");
      EXPECT_GT(Find(kunden, 3), 0);
    } else {
      ExpectPlainTablesChange();
    }
    // Without a host to ask, the same.
    UseFreshSession();
    if (encryptedRules) {
      ExpectNamed(DeleteNr(notiz, 1), name + ".dat");
    } else {
      ExpectPlainTablesChange();
    }
    session = maker;
    kunden = session->FindTable("Kunden");
    notiz = session->FindTable("Notiz");
    ASSERT_EQ(session->DeleteTable(name, kSecret, 0, {}), 0) << Services()->GetErrorText();
  }
}

TEST_P(UnreadableTablesTest, AProtectedChildIsCheckedWithItsPassword) {
  const Protection cases[] = {
      {"level 4, fast encryption", 4, temFastEncrypt},
      {"level 5, Blowfish", 5, temBlowfish},
  };
  int n = 0;
  for (const Protection& p : cases) {
    for (uint8_t rule : {kReject, kCascade}) {
      SCOPED_TRACE(std::string(p.what) + (rule == kReject ? ", reject" : ", cascade"));
      const std::string name = "Geheim" + std::to_string(++n);
      TVlnLocalSession* maker = session;
      CreateTable(name, p, true, rule);
      UseFreshSession();
      Services()->SetPasswordCallback(&AnswerPassword);
      answer.clear();
      // Without the password the rule cannot be checked: refused, named.
      ExpectNamed(DeleteNr(kunden, 3), name + ".dat");
      ExpectNamed(Renumber(kunden, 3, 33), name + ".dat");
      EXPECT_GT(Find(kunden, 3), 0);
      // The plain table has nothing to do with it, as far as can be told:
      // encrypted rules may name any table.
      const int32_t nr = 100 + n;
      ASSERT_GT(Append(notiz, {nr}), 0);
      if (p.level == 5) {
        ExpectNamed(DeleteNr(notiz, nr), name + ".dat");
        answer = kSecret;
      }
      EXPECT_EQ(DeleteNr(notiz, nr), 0) << Services()->GetErrorText();
      // With it the rule holds as for any child.
      answer = kSecret;
      EXPECT_EQ(DeleteNr(kunden, 3), 0) << Services()->GetErrorText();
      ASSERT_GT(Append(kunden, {3}), 0);
      const int32_t status = DeleteNr(kunden, 1);
      if (rule == kReject) {
        EXPECT_EQ(status, -vleRuleViolated) << Services()->GetErrorText();
        EXPECT_EQ(RowsOf(name), 2);
      } else {
        EXPECT_EQ(status, 0) << Services()->GetErrorText();
        EXPECT_EQ(RowsOf(name), 1) << "the child row of customer 1 went with it";
        ASSERT_GT(Append(kunden, {1}), 0);
      }
      EXPECT_LE(session->FindTable(name), 0) << "closed again";
      ASSERT_EQ(session->CloseDatabase(), 0);
      session = maker;
      kunden = session->FindTable("Kunden");
      notiz = session->FindTable("Notiz");
      ASSERT_EQ(session->DeleteTable(name, kSecret, 0, {}), 0) << Services()->GetErrorText();
    }
  }
}

// A table whose header was overwritten cannot be anyone's child any more,
// unless the session knew it as one: then the change is refused, named.
TEST_P(UnreadableTablesTest, ADamagedTableStopsOnlyTheChangesItWasAChildFor) {
  const Protection plain = {"plain", 5, temNone};
  CreateTable("Kaputt", plain, false);
  CreateTable("Posten", plain, true);
  // The rules are read once, while both files are whole.
  ExpectPlainTablesChange();
  for (const char* name : {"Kaputt", "Posten"}) {
    ASSERT_EQ(session->CloseDatabase(), 0);
    // The header's first bytes become garbage, in place.
    if (GetParam() == 1) {
      ThvCompoundFileIntf file(location);
      file.Open();
      const int32_t handle = file.OpenFile(std::string("\\") + name + ".dat", fmOpenReadWrite | fmShareDenyNone);
      ASSERT_GT(handle, 0);
      const std::vector<uint8_t> garbage(64, 0xA5);
      ASSERT_EQ(file.WriteAt(handle, garbage.data(), 0, 64), 64);
      file.CloseFile(handle);
      file.Close();
    } else {
      std::fstream file(fs::path(location) / (std::string(name) + ".dat"), std::ios::in | std::ios::out | std::ios::binary);
      file.write(std::string(64, '\xA5').data(), 64);
    }
    Open();
    kunden = OpenSlot("Kunden");
    notiz = OpenSlot("Notiz");
    ASSERT_LE(session->OpenTable(name, u"", 15, false, 0, false, false), 0) << "damaged";
  }
  // Posten referred to Kunden when this session read it last.
  ExpectNamed(DeleteNr(kunden, 3), "Posten.dat");
  ASSERT_GT(Append(notiz, {99}), 0);
  EXPECT_EQ(DeleteNr(notiz, 99), 0) << Services()->GetErrorText();
  // A session that never read Posten whole knows no rule of it.
  UseFreshSession();
  ExpectPlainTablesChange();
  EXPECT_EQ(DeleteNr(kunden, 3), 0) << Services()->GetErrorText();
}

// Another process holds a table exclusively: what the session read of it
// before still holds; a table it must look at is waited for within the
// lock time-out, then the change is refused under its name.
TEST_P(UnreadableTablesTest, AnotherProcesssExclusiveTableIsWaitedFor) {
  const Protection plain = {"plain", 5, temNone};
  CreateTable("Lager", plain, false);
  CreateTable("Posten", plain, true);
  ASSERT_EQ(session->CloseDatabase(), 0);
  const std::string where = location;
  const int kind = GetParam();
  // Takes the table it is sent a letter for ('l' Lager, 'p' Posten)
  // exclusively, answers 'o', gives it back on the next letter and answers
  // 'g'; ends on 'x'.
  ThvChildProcess other([where, kind](ThvChildProcess& self) {
    ChildSession theirs(where, kind);
    // Posten's parent, which its open looks for, is open shared.
    if (!theirs.Opened() || theirs.Db().OpenTable("Kunden") <= 0) return 1;
    for (char c = self.Receive(); c != 'x'; c = self.Receive()) {
      const char* name = c == 'l' ? "Lager" : "Posten";
      const int16_t slot = theirs.Session().OpenTable(name, u"", 15 | kOpenExclusive, false, 0, false, false);
      if (slot <= 0) return 2;
      self.Send('o');
      self.Receive();
      theirs.Session().CloseTable(slot, true, true);
      self.Send('g');
    }
    return 0;
  });
  UseFreshSession();
  Services()->SetLockTimeout(300, 0, 0);

  // Inside a single file the tables share the file's locks: another
  // process's exclusive use of a table refuses no reader there.
  const bool refused = GetParam() == 0;
  // Never read: waited for, then refused under its name.
  other.Send('l');
  ASSERT_EQ(other.Receive(), 'o');
  if (refused) {
    ExpectNamed(DeleteNr(notiz, 1), "Lager.dat");
    EXPECT_GT(Find(notiz, 1), 0);
  } else {
    ExpectPlainTablesChange();
  }
  other.Send('-');
  ASSERT_EQ(other.Receive(), 'g');
  ExpectPlainTablesChange();
  // Read once: held again, it is not looked at.
  other.Send('l');
  ASSERT_EQ(other.Receive(), 'o');
  ExpectPlainTablesChange();
  EXPECT_EQ(DeleteNr(kunden, 3), 0) << Services()->GetErrorText();
  other.Send('-');
  ASSERT_EQ(other.Receive(), 'g');
  // A child of Kunden held exclusively must be opened for the check.
  other.Send('p');
  ASSERT_EQ(other.Receive(), 'o');
  if (refused) {
    ExpectNamed(DeleteNr(kunden, 1), "Posten.dat");
  } else {
    EXPECT_EQ(DeleteNr(kunden, 1), -vleRuleViolated) << Services()->GetErrorText();
  }
  ASSERT_GT(Append(notiz, {98}), 0);
  EXPECT_EQ(DeleteNr(notiz, 98), 0) << Services()->GetErrorText();
  other.Send('-');
  ASSERT_EQ(other.Receive(), 'g');
  EXPECT_EQ(DeleteNr(kunden, 1), -vleRuleViolated) << Services()->GetErrorText();
  other.Send('x');
  EXPECT_EQ(other.Join(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableTablesTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("SingleFile") : std::string("Directory");
                         });

}  // namespace
