// Foreign-key rules across the tables of a directory database: a child row
// needs its parent row; reject rules refuse deleting or rekeying a parent
// row that child rows refer to, before anything changes; cascade rules
// delete or rewrite the child rows; a failing cascade undoes the parent's
// change; every child table of the database is checked, also one that is
// closed here or open only in another process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/testsupport/NumberedRecords.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kReject = 0;
constexpr uint8_t kCascade = TVlnForeignKeyDef::Cascade;

// Kunden (Nr, Name) <- Auftraege (Nr, Kunde, Text) <- Posten (Auftrag, Menge).
class IntegrityTest : public ShopSessionTest {
 protected:
  void SetUp() override {
    ShopSessionTest::SetUp();
    OpenShop();
  }

  // The three tables with the rules given (update, delete) on Auftraege and
  // Posten, and rows: Kunden 1..3; Auftraege 10, 11 of customer 1 and 20 of
  // customer 2; Posten of orders 10 and 20.
  void Build(uint8_t orderUpdate, uint8_t orderDelete, uint8_t itemUpdate = kReject, uint8_t itemDelete = kReject) {
    ASSERT_EQ(CreateSessionTable(*session, "Kunden", {{"Nr", kTypeLongInt}, {"Name", kTypeString, 20}}), 0);
    CreateWithKey("Auftraege", {{"Nr", kTypeLongInt}, {"Kunde", kTypeLongInt}, {"Text", kTypeString, 20}},
                  TVlnForeignKeyDef::CreateFromLists("FK_Kunde", "Kunde", "Kunden", "Nr", orderUpdate, orderDelete));
    CreateWithKey("Posten", {{"Auftrag", kTypeLongInt}, {"Menge", kTypeLongInt}},
                  TVlnForeignKeyDef::CreateFromLists("FK_Auftrag", "Auftrag", "Auftraege", "Nr", itemUpdate, itemDelete));
    kunden = Open("Kunden");
    ASSERT_GE(Rel(kunden).ParseIndexDefinition("ByNr", u"Nr", true, 0, nullptr), 0);
    auftraege = Open("Auftraege");
    ASSERT_GE(Rel(auftraege).ParseIndexDefinition("ByNr", u"Nr", true, 0, nullptr), 0);
    posten = Open("Posten");
    for (int nr : {1, 2, 3}) ASSERT_GT(Append(kunden, {nr}, "K" + std::to_string(nr)), 0);
    ASSERT_GT(Append(auftraege, {10, 1}, "A10"), 0);
    ASSERT_GT(Append(auftraege, {11, 1}, "A11"), 0);
    ASSERT_GT(Append(auftraege, {20, 2}, "A20"), 0);
    ASSERT_GT(Append(posten, {10, 5}), 0);
    ASSERT_GT(Append(posten, {20, 7}), 0);
  }

  void CreateWithKey(const std::string& name, const std::vector<TestColumn>& columns, TVlnForeignKeyDef* key) {
    TVlnNamedDefs keys;
    keys.Add(key);
    TVlnTable table(session->Services());
    table.FilePath = session->TablePath(name);
    table.SetFileLevel(5);
    for (const TestColumn& c : columns)
      ASSERT_GE(table.DataFile()->AddField(c.name, c.type, c.expression, c.spec, c.flags, c.size), 0);
    ASSERT_EQ(table.CreateFiles(nullptr, &keys), 0) << Services()->GetErrorText();
  }

  int Open(const std::string& name) {
    const int16_t slot = session->OpenTable(name, u"", 15, true, 0, false, false);
    EXPECT_GT(slot, 0) << name << ": " << Services()->GetErrorText();
    return slot;
  }
  TVlnRelation& Rel(int slot) { return *session->GetRelation(slot); }

  // Numbers into the leading number columns, text into the first string
  // column.
  int32_t Append(int slot, const std::vector<int32_t>& numbers, const std::string& text = {}) {
    return AppendNumbered(Rel(slot), numbers, text);
  }
  // The record whose first column holds nr.
  int32_t Find(int slot, int32_t nr) { return FindNumbered(Rel(slot), nr); }
  int32_t DeleteNr(int slot, int32_t nr) {
    TVlnRelation& r = Rel(slot);
    const int32_t n = Find(slot, nr);
    std::vector<uint8_t> record(static_cast<size_t>(r.GetRecordSize()));
    if (n == 0 || r.ReadRecord(n, record.data()) < 0) return -19;
    return r.DeleteRecord(record.data(), n);
  }
  int32_t Renumber(int slot, int32_t nr, int32_t to) {
    TVlnRelation& r = Rel(slot);
    const int32_t n = Find(slot, nr);
    std::vector<uint8_t> old(static_cast<size_t>(r.GetRecordSize()));
    if (n == 0 || r.ReadRecord(n, old.data()) < 0) return -19;
    std::vector<uint8_t> changed = old;
    r.PutIntegerOf(changed.data(), 1, to, false);
    return r.ModifyRecord(changed.data(), old.data(), nullptr, n);
  }
  // Every table's rows as "a/b" texts of the two first columns, sorted.
  std::map<std::string, std::multiset<std::string>> Rows() {
    std::map<std::string, std::multiset<std::string>> all;
    for (const char* name : {"Kunden", "Auftraege", "Posten"}) {
      TVlnRelation* r = session->FindRelation(name);
      if (!r) continue;
      std::vector<uint8_t> record(static_cast<size_t>(r->GetRecordSize()));
      for (int32_t n = 1; n <= r->GetRecordCount(); ++n) {
        int32_t a = 0, b = 0;
        r->ReadRecord(n, record.data());
        r->GetIntegerOf(record.data(), 1, a);
        r->GetIntegerOf(record.data(), 2, b);
        all[name].insert(std::to_string(a) + "/" + std::to_string(b));
      }
    }
    return all;
  }
  void ExpectNoLocksNorJournals() {
    for (int slot = 1; slot <= session->HighestSlot(); ++slot) {
      if (TVlnRelation* r = session->GetRelation(slot)) {
        EXPECT_EQ(r->GetWriteLockDepth(), 0) << r->Name();
        EXPECT_EQ(r->GetReadLockDepth(), 0) << r->Name();
      }
    }
    for (const auto& entry : fs::directory_iterator(shop))
      EXPECT_NE(entry.path().extension(), ".tra") << entry.path();
    EXPECT_FALSE(session->InTransaction());
  }

  int kunden = 0, auftraege = 0, posten = 0;
};

TEST_F(IntegrityTest, AChildRowNeedsItsParentRow) {
  Build(kReject, kReject);
  Services()->ClearError();
  EXPECT_EQ(Append(auftraege, {30, 9}, "A30"), -vleNoParentRow);
  EXPECT_EQ(Services()->ErrorNumber(), -vleNoParentRow);
  EXPECT_NE(Services()->GetErrorText().find("FK_Kunde"), std::string::npos) << Services()->GetErrorText();
  EXPECT_EQ(Append(auftraege, {30, 3}, "A30"), 4);
  // Changing a child's key to a missing parent is refused too.
  EXPECT_EQ(Renumber(posten, 10, 99), -vleNoParentRow);
  ExpectNoLocksNorJournals();
}

// Deletes and key changes of a parent row, as a table of rules and rows.
TEST_F(IntegrityTest, RejectAndCascadeOnDeleteAndUpdate) {
  struct Case {
    const char* what;
    uint8_t update, del;
    bool isDelete;
    int32_t customer;
    int16_t result;
    std::multiset<std::string> orders;  // Auftraege afterwards
  } cases[] = {
      {"reject delete with children", kReject, kReject, true, 1, -vleRuleViolated, {"10/1", "11/1", "20/2"}},
      {"reject delete without children", kReject, kReject, true, 3, 0, {"10/1", "11/1", "20/2"}},
      {"cascade delete", kReject, kCascade, true, 1, 0, {"20/2"}},
      {"cascade delete without children", kReject, kCascade, true, 3, 0, {"10/1", "11/1", "20/2"}},
      {"reject update with children", kReject, kReject, false, 1, -vleRuleViolated, {"10/1", "11/1", "20/2"}},
      {"reject update without children", kReject, kReject, false, 3, 0, {"10/1", "11/1", "20/2"}},
      {"cascade update", kCascade, kReject, false, 1, 0, {"10/101", "11/101", "20/2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    shop = dir.File("Shop");
    fs::create_directories(shop);
    OpenShop();
    Build(c.update, c.del, kCascade, kCascade);
    const auto before = Rows();
    Services()->ClearError();
    const int32_t status = c.isDelete ? DeleteNr(kunden, c.customer) : Renumber(kunden, c.customer, 100 + c.customer);
    EXPECT_EQ(status, c.result) << Services()->GetErrorText();
    const auto after = Rows();
    EXPECT_EQ(after.at("Auftraege"), c.orders);
    if (c.result < 0) {
      EXPECT_EQ(Services()->ErrorNumber(), c.result);
      EXPECT_NE(Services()->GetErrorText().find("FK_Kunde"), std::string::npos) << Services()->GetErrorText();
      EXPECT_EQ(after, before) << "refused before anything changed";
    } else if (c.customer == 3) {
      EXPECT_EQ(Services()->ErrorNumber(), 0) << "no children, no error";
    }
    // A cascaded delete of orders cascades to their items.
    if (c.isDelete && c.del == kCascade && c.customer == 1) {
      EXPECT_EQ(after.at("Posten"), (std::multiset<std::string>{"20/7"}));
    }
    ExpectNoLocksNorJournals();
    ASSERT_EQ(session->CloseDatabase(), 0);
  }
}

TEST_F(IntegrityTest, AFailingCascadeUndoesTheParentsChange) {
  // Deleting customer 1 cascades to orders 10 and 11; order 10 has an item
  // under a reject rule, so the cascade fails half-way.
  Build(kReject, kCascade, kReject, kReject);
  const auto before = Rows();
  EXPECT_EQ(DeleteNr(kunden, 1), -vleRuleViolated);
  // Recorded under the cascading rule's name.
  EXPECT_NE(Services()->GetErrorText().find("FK_Kunde"), std::string::npos) << Services()->GetErrorText();
  EXPECT_EQ(Rows(), before) << "the customer and every order are back";
  ExpectNoLocksNorJournals();
  // The tables agree with themselves afterwards.
  for (int slot : {kunden, auftraege, posten}) {
    auto problems = IntegrityProblems(*dynamic_cast<TVlnTable*>(&Rel(slot)), false);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
  // Without the item the same delete goes through.
  EXPECT_EQ(DeleteNr(posten, 10), 0);
  EXPECT_EQ(DeleteNr(kunden, 1), 0);
  EXPECT_EQ(Rows().at("Auftraege"), (std::multiset<std::string>{"20/2"}));

  // Inside a running transaction the failure is returned; the caller's
  // rollback undoes it.
  ASSERT_EQ(Append(posten, {20, 1}), 2);
  const auto inside = Rows();
  ASSERT_EQ(session->StartTransaction(), 0);
  EXPECT_EQ(DeleteNr(kunden, 2), -vleRuleViolated);
  ASSERT_EQ(session->EndTransaction(false), 0);
  EXPECT_EQ(Rows(), inside);
  ExpectNoLocksNorJournals();
}

TEST_F(IntegrityTest, AClosedChildTableIsOpenedForTheCheckAndClosedAgain) {
  Build(kReject, kReject);
  ASSERT_EQ(session->CloseTable(posten, true, true), 0);
  ASSERT_EQ(session->CloseTable(auftraege, true, true), 0);
  EXPECT_EQ(DeleteNr(kunden, 1), -vleRuleViolated) << "no orphaned orders";
  EXPECT_LE(session->FindTable("Auftraege"), 0) << "closed again";
  EXPECT_EQ(Renumber(kunden, 2, 22), -vleRuleViolated);
  EXPECT_EQ(DeleteNr(kunden, 3), 0);
  EXPECT_LE(session->FindTable("Auftraege"), 0);
  ExpectNoLocksNorJournals();
}

// A restructure cut short leaves its new table "~$<name>" half written, or
// the old files aside as "~#<name>#<file>": neither is a child table, and
// the next change of a parent row must not read them.
TEST_F(IntegrityTest, ARestructuresLeftoversAreNoChildTables) {
  Build(kReject, kReject);
  ASSERT_EQ(session->CloseTable(auftraege, true, true), 0);
  const fs::path dir(shop);
  // The build killed while it wrote the new table's header.
  fs::copy_file(dir / "Kunden.dat", dir / "~$Kunden.dat");
  fs::resize_file(dir / "~$Kunden.dat", fs::file_size(dir / "Kunden.dat") / 3);
  // An aside file whose rules name Kunden, without its indexes.
  fs::copy_file(dir / "Auftraege.dat", dir / "~#Kunden#Auftraege.dat");
  for (const char* name : {"~$Kunden", "~#Kunden#Auftraege"}) {
    std::vector<std::string> names;
    session->GetTableNames(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(name)), 0) << name;
  }
  Services()->ClearError();
  EXPECT_EQ(Renumber(kunden, 3, 33), 0) << Services()->GetErrorText();
  EXPECT_EQ(DeleteNr(kunden, 33), 0) << Services()->GetErrorText();
  // The real child table is still checked.
  EXPECT_EQ(DeleteNr(kunden, 1), -vleRuleViolated) << Services()->GetErrorText();
  EXPECT_EQ(Renumber(kunden, 2, 22), -vleRuleViolated) << Services()->GetErrorText();
  EXPECT_TRUE(fs::exists(dir / "~$Kunden.dat")) << "left for the next restructure to clear";
  ExpectNoLocksNorJournals();
}

TEST_F(IntegrityTest, AChildTableOpenOnlyInAnotherProcessIsChecked) {
  for (uint8_t rule : {kReject, kCascade}) {
    SCOPED_TRACE(rule == kReject ? "reject" : "cascade");
    TempDir dir;
    shop = dir.File("Shop");
    fs::create_directories(shop);
    OpenShop();
    Build(kReject, rule, kReject, kCascade);
    ASSERT_EQ(session->CloseDatabase(), 0);
    const std::string location = shop;
    // The other process holds the child table open (and idle) throughout.
    ThvChildProcess other([location](ThvChildProcess& self) {
      ChildSession theirs(location, 0);
      if (!theirs.Opened() || theirs.Db().OpenTable("Kunden") <= 0) return 1;
      const int slot = theirs.Db().OpenTable("Auftraege");
      if (slot <= 0) return 1;
      TVlnTable* child = &theirs.Db().Table(slot);
      child->SyncFileLock();
      self.Send('o');
      self.Receive();
      // What it sees of the orders afterwards.
      child->ReadLock();
      const int32_t count = child->GetRecordCount();
      child->ReleaseReadLock();
      return count;
    });
    ASSERT_EQ(other.Receive(), 'o');
    OpenShop();
    kunden = Open("Kunden");
    EXPECT_LE(session->FindTable("Auftraege"), 0);
    const int32_t status = DeleteNr(kunden, 1);
    if (rule == kReject) {
      EXPECT_EQ(status, -vleRuleViolated);
    } else {
      EXPECT_EQ(status, 0) << Services()->GetErrorText();
    }
    ExpectNoLocksNorJournals();
    ASSERT_EQ(session->CloseDatabase(), 0);
    other.Send('x');
    EXPECT_EQ(other.Join(), rule == kReject ? 3 : 1) << "the other process sees the result";
  }
}

// Inside one write statement's hold the answer "no rule refers to this
// table" is kept for its rows; it belongs to the database it was found in,
// and a session pointed at another place must look again.
TEST_F(IntegrityTest, AKeptAnswerAboutChildRulesIsForgottenWithItsDatabase) {
  Build(kReject, kReject);
  session->HoldRuleCatalog();
  // No table refers to Posten: its row's check keeps that answer.
  EXPECT_EQ(Renumber(posten, 10, 11), 0) << Services()->GetErrorText();
  EXPECT_TRUE(session->KnownWithoutChildRules(&Rel(posten)));
  EXPECT_FALSE(session->KnownWithoutChildRules(&Rel(kunden))) << "never asked for Kunden";
  TempDir elsewhere;
  session->SetDatabasePath(elsewhere.Path().string());
  EXPECT_FALSE(session->KnownWithoutChildRules(&Rel(posten)));
  session->SetDatabasePath(shop);
  session->ReleaseRuleCatalog();
  // A later statement's hold starts without it, and finds the rules again.
  session->HoldRuleCatalog();
  EXPECT_FALSE(session->KnownWithoutChildRules(&Rel(posten)));
  EXPECT_EQ(Renumber(kunden, 1, 101), -vleRuleViolated);
  session->ReleaseRuleCatalog();
  ExpectNoLocksNorJournals();
}

}  // namespace
