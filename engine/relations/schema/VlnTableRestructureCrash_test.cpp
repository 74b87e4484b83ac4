// A restructure killed at any moment never loses the table.  A child
// process restructures a table back and forth between two layouts (a
// column renamed, one converted from a number to a text and back, one
// dropped and added, the order changed) and is killed: with SIGKILL at a
// random moment, and at each single file change of the restructure in
// turn.  After every kill the table opens in one layout or the other, whole:
// every record with its values and memo, indexes that agree with the
// records, no file of the swap left behind.
//
// VLN_CRASH_ITERATIONS sets the number of random kills (default 100),
// VLN_RESTRUCTURE_RECORDS the size of their table (default 10000; 50000
// for the full run), VLN_RESTRUCTURE_CHANGES how many of a restructure's
// file changes are killed at in turn (default 150).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

#include "engine/relations/testsupport/SchemaTestSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/SweepStride.h"
#include "platform/testsupport/KillLoop.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultIterations = 30;
constexpr int kDefaultRecords = 5000;
#else
constexpr int kDefaultIterations = 100;
constexpr int kDefaultRecords = 10000;
#endif

// Layout A: Id, Name, Zahl (number), Notiz, Extra, Tags (relation).
// Layout B: Notiz, Titel (Name), Zahl (text), Id, Labels (Tags renamed:
// its links move to another link table), Farben (relation, added; dropped
// again on the way back).
TVlnFieldSpecList LayoutA(bool fromB) {
  return {VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", fromB ? 4 : 0),
          VlnMakeFieldSpec("Name", kTypeString, 30, 0, "", "", fromB ? 2 : 0),
          VlnMakeFieldSpec("Zahl", kTypeLongInt, 0, 0, "", "", fromB ? 3 : 0),
          VlnMakeFieldSpec("Notiz", kTypeMemo, 0, 0, "", "", fromB ? 1 : 0),
          VlnMakeFieldSpec("Extra", kTypeString, 8),
          VlnMakeFieldSpec("Tags", kTypeRelation, 0, 0, "Schlagwort", "", fromB ? 5 : 0)};
}

TVlnFieldSpecList LayoutB() {
  return {VlnMakeFieldSpec("Notiz", kTypeMemo, 0, 0, "", "", 4), VlnMakeFieldSpec("Titel", kTypeString, 30, 0, "", "", 2),
          VlnMakeFieldSpec("Zahl", kTypeString, 12, 0, "", "", 3), VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1),
          VlnMakeFieldSpec("Labels", kTypeRelation, 0, 0, "Schlagwort", "", 6),
          VlnMakeFieldSpec("Farben", kTypeRelation, 0, 0, "Farbe")};
}

// The links of the relation column Tags / Labels.
constexpr int kLinks = 7;

std::string MemoOf(int32_t n) { return n % 10 == 0 ? "Notiz " + std::to_string(n) + std::string(n % 97, 'x') : ""; }

class RestructureCrashTest : public SchemaSessionTest {
 protected:
  void CreateArticles(int records) {
    SchemaTableBuild build{"Artikel", LayoutA(false)};
    build.indexes = {{"ByName", u"Name", true}, {"ByZahl", u"Zahl"}};
    build.records = records;
    build.fill = [](TVlnTable& table, int32_t n, std::vector<uint8_t>& record, TVlnBlobDataList& pending) {
      PutText(table, record, "Name", "Artikel " + std::to_string(n));
      PutNumber(table, record, "Zahl", n * 7);
      if (!MemoOf(n).empty()) AddPending(table, pending, "Notiz", MemoOf(n));
    };
    build.oneTransaction = true;
    ASSERT_GT(Build(build), 0);
    const int link = session->FindTable("Tags.rel");
    ASSERT_GT(link, 0);
    for (int i = 1; i <= kLinks; ++i)
      ASSERT_GT(AppendTextRow(*session->GetRelation(link), {std::u16string(1, u'0' + i), u"1"}), 0);
    records_ = records;
    session->CloseDatabase();
  }

  // The table is whole in one of the two layouts: 'A', 'B', or 0 with the
  // problem in `problem`.
  char Check(std::string& problem, bool full) {
    OpenDatabase();
    char layout = 0;
    const int16_t slot = OpenWithFlags(*session, "Artikel");
    if (slot <= 0) {
      problem = "the table does not open: " + hvWideToAnsi(Services()->GetErrorTextW());
    } else {
      layout = Inspect(*Table(slot), problem, full);
    }
    std::vector<std::string> leftovers;
    for (const std::string& file : Files())
      if (file.find("~#") != std::string::npos || file.find(".$r0") != std::string::npos ||
          file.find(".$r1") != std::string::npos || file.find(".$r2") != std::string::npos)
        leftovers.push_back(file);
    if (layout && !leftovers.empty()) {
      problem = "swap files left: " + leftovers.front();
      layout = 0;
    }
    // The link tables of the other layout: only while a build note names
    // them, for the next restructure to delete.
    const auto files = Files();
    const bool noted = std::count(files.begin(), files.end(), "Artikel.$rb") > 0;
    for (const char* other : {layout == 'A' ? "Labels.rel" : "Tags.rel", layout == 'A' ? "Farben.rel" : ""})
      if (layout && *other && !noted && std::count(files.begin(), files.end(), other)) {
        problem = std::string("link table of the other layout left: ") + other;
        layout = 0;
      }
    session->CloseDatabase();
    return layout;
  }

  char Inspect(TVlnTable& table, std::string& problem, bool full) {
    const char layout = table.FindColumnByName("Extra") > 0 ? 'A' : table.FindColumnByName("Labels") > 0 ? 'B' : 0;
    const std::string name = layout == 'A' ? "Name" : "Titel";
    if (!layout || table.FindColumnByName(name) <= 0) {
      problem = "a layout of " + std::to_string(table.ColumnCount()) + " columns";
      return 0;
    }
    if (table.GetRecordCount() != records_) {
      problem = std::to_string(table.GetRecordCount()) + " records";
      return 0;
    }
    const int step = full ? 1 : std::max(1, records_ / 500);
    for (int32_t n = 1; n <= records_; n += step) {
      std::vector<uint8_t> record = ReadRecordOf(table, n);
      std::string zahl;
      table.GetFieldAsString(record.data(), table.FindColumnByName("Zahl"), zahl);
      const std::string memo = BlockOf(table, record, table.FindColumnByName("Notiz"));
      if (TextOf(table, record, name) != "Artikel " + std::to_string(n) || zahl != std::to_string(n * 7) ||
          memo != MemoOf(n)) {
        problem = "record " + std::to_string(n) + " reads " + TextOf(table, record, name) + " / " + zahl;
        return 0;
      }
    }
    if (table.FindIndexByName("ByName") < 0 || table.FindIndexByName("ByZahl") < 0) {
      problem = "an index is missing";
      return 0;
    }
    const std::string linkName = layout == 'A' ? "Tags.rel" : "Labels.rel";
    auto* link = dynamic_cast<TVlnTable*>(session->GetRelation(session->FindTable(linkName)));
    if (!link || link->GetRecordCount() != kLinks) {
      problem = linkName + (link ? " holds " + std::to_string(link->GetRecordCount()) + " links" : " is not open");
      return 0;
    }
    if (full) {
      const auto problems = IntegrityProblems(*link, false);
      if (!problems.empty()) {
        problem = linkName + ": " + problems.front();
        return 0;
      }
    }
    if (full) {
      const auto problems = IntegrityProblems(table, false);
      if (!problems.empty()) {
        problem = problems.front();
        return 0;
      }
    }
    return layout;
  }

  // A child that restructures the table into the other layout; it says 'b'
  // when it begins.
  std::function<int(ThvChildProcess&)> Restructurer(char from, std::function<void()> before = {}) {
    const std::string where = location;
    const int kind = GetParam();
    return [where, kind, from, before](ThvChildProcess& self) {
      ChildSession theirs(where, kind);
      if (!theirs.Opened()) return 1;
      const int16_t slot = OpenWithFlags(theirs.Session(), "Artikel");
      if (slot <= 0) return 2;
      self.Send('b');
      if (before) before();
      const TVlnFieldSpecList columns = from == 'A' ? LayoutB() : LayoutA(true);
      return AlterColumns(theirs.Session(), slot, columns) == 0 ? 0 : 3;
    };
  }

  // How many changes the injector make(0) counts in one restructure, from
  // layout A to B; the table is restructured back to A afterwards.
  int64_t CountChanges(const std::function<FileFaultInjector*(int64_t)>& make) {
    OpenDatabase();
    const int slot = Open("Artikel");
    std::unique_ptr<FileFaultInjector> counter(make(0));
    EXPECT_EQ(Alter(slot, LayoutB()), 0);
    const int64_t changes = counter->Seen();
    counter.reset();
    EXPECT_EQ(Alter(slot, LayoutA(true)), 0);
    session->CloseDatabase();
    return changes;
  }

  int records_ = 0;
};

TEST_P(RestructureCrashTest, ARestructureKilledAtARandomMomentLeavesTheOldTableOrTheNewOneWhole) {
  CreateArticles(EnvironmentCount("VLN_RESTRUCTURE_RECORDS", kDefaultRecords));
  const int iterations = EnvironmentCount("VLN_CRASH_ITERATIONS", kDefaultIterations);
  KillLoop loop;
  loop.child = [this](char layout) { return Restructurer(layout); };
  loop.inspect = [this, iterations](int round, std::string& problem) {
    return Check(problem, round % 10 == 0 || round == iterations);
  };
  KillLoopResult result;
  RunKillLoop(loop, iterations, 'A', result);
  if (HasFatalFailure()) return;
  std::printf("[ crash    ] %d kills of a restructure of %d records (%lld ms): %d after it, %d before it\n",
              iterations, records_, static_cast<long long>(result.length.count() / 1000), result.changed, result.kept);
}

TEST_P(RestructureCrashTest, ARestructureKilledAtEachFileChangeLeavesTheOldTableOrTheNewOneWhole) {
  CreateArticles(300);
  // In a directory database every file is the operating system's; a
  // single-file database changes only its one file.
  const bool single = SingleFile();
  const std::string suffix = single ? ".vlnd" : "";
  const std::vector<ThvFileChange> kinds =
      single ? std::vector<ThvFileChange>{ThvFileChange::Write, ThvFileChange::SetSize}
             : std::vector<ThvFileChange>{ThvFileChange::Create, ThvFileChange::Delete, ThvFileChange::Rename,
                                          ThvFileChange::SetSize};
  auto injector = [&kinds, &suffix](int64_t n) {
    FileFaultInjector* made = nullptr;
    if (kinds.size() == 2)
      made = new FileFaultInjector({kinds[0], kinds[1]}, suffix, n, 5, FileFaultInjector::kDie);
    else
      made = new FileFaultInjector({kinds[0], kinds[1], kinds[2], kinds[3]}, suffix, n, 5, FileFaultInjector::kDie);
    return made;
  };
  const int64_t changes = CountChanges(injector);
  ASSERT_GT(changes, 5);
  const int64_t step = std::max<int64_t>(1, changes / EnvironmentCount("VLN_RESTRUCTURE_CHANGES", 150));
  // Every step-th change, and always the last few: a smaller sample must
  // still kill the restructure after the point where it is committed.
  std::vector<int64_t> points;
  for (int64_t n = 1; n <= changes + 1; n += step) points.push_back(n);
  for (int64_t n = std::max<int64_t>(1, changes - 4); n <= changes + 1; ++n)
    if (n > points.back()) points.push_back(n);
  char layout = 'A';
  int changed = 0, kept = 0;
  for (const int64_t n : points) {
    SCOPED_TRACE("change " + std::to_string(n) + " of " + std::to_string(changes));
    ThvChildProcess child(Restructurer(layout, [n, &injector] { injector(n); }));
    ASSERT_EQ(child.Receive(), 'b');
    EXPECT_EQ(child.Join(), 0);
    std::string problem;
    const char now = Check(problem, true);
    ASSERT_NE(now, 0) << problem;
    (now != layout ? changed : kept)++;
    layout = now;
  }
  EXPECT_GT(changed, 0);
  EXPECT_GT(kept, 0);
  std::printf("[ crash    ] kills at each of %lld changes: %d after the restructure, %d before it\n",
              static_cast<long long>(changes), changed, kept);
}

TEST_P(RestructureCrashTest, AFileChangeThatFailsAtAnyStepLeavesTheOldTableOrTheNewOneWholeInItsSlot) {
  // A write the single file refuses is the compound file's fatal error,
  // which ends its use in this process; kills cover that kind above.
  if (SingleFile()) GTEST_SKIP() << "a failed write ends the single file's use in the process";
  CreateArticles(200);
  auto injector = [](int64_t n) {
    return std::make_unique<FileFaultInjector>(
        std::initializer_list<ThvFileChange>{ThvFileChange::Create, ThvFileChange::Delete, ThvFileChange::Rename,
                                             ThvFileChange::Write},
        "", n, 5, FileFaultInjector::kOnce);
  };
  OpenDatabase();
  int slot = Open("Artikel");
  int64_t changes = 0;
  {
    auto counter = injector(0);
    ASSERT_EQ(Alter(slot, LayoutB()), 0);
    changes = counter->Seen();
  }
  ASSERT_EQ(Alter(slot, LayoutA(true)), 0);
  char layout = 'A';
  int failed = 0, succeeded = 0, lockFaults = 0;
  const int64_t step = std::max<int64_t>(1, changes / 120) * SweepStride();
  for (int64_t n = 1; n <= changes; n += step) {
    SCOPED_TRACE("failing change " + std::to_string(n) + " of " + std::to_string(changes));
    int16_t result;
    {
      auto faults = injector(n);
      const TVlnFieldSpecList columns = layout == 'A' ? LayoutB() : LayoutA(true);
      result = Alter(slot, columns);
    }
    const std::string errorText = Services()->GetErrorText();
    (result == 0 ? succeeded : failed)++;
    std::string problem;
    TVlnTable* table = Table(slot);
    if (table && table->IsOpen()) {
      // The slot holds the table as it is now, open with its flags.
      EXPECT_EQ(table->GetOpenFlags(), 15);
      const char inSlot = Inspect(*table, problem, false);
      // A lock file whose write failed while the table was opened again
      // refuses this session's locks (110): the files are checked below.
      if (inSlot == 0 && Services()->ErrorNumber() == -vleLockError) {
        ++lockFaults;
      } else {
        ASSERT_NE(inSlot, 0) << problem << " after result " << result << " " << Services()->GetErrorText();
        // After the swap the table is the new one; a link table that then
        // fails to open reports its error with the new table in the slot.
        const bool linkReopen = errorText.find("Farben.r") != std::string::npos ||
                                errorText.find("Labels.r") != std::string::npos ||
                                errorText.find("Tags.r") != std::string::npos;
        EXPECT_EQ(inSlot != layout, result == 0 || (linkReopen && inSlot != layout))
            << "result " << result << " " << errorText;
      }
    }
    session->CloseDatabase();
    const char now = Check(problem, true);
    ASSERT_NE(now, 0) << problem;
    layout = now;
    OpenDatabase();
    slot = Open("Artikel");
    ASSERT_GT(slot, 0);
  }
  EXPECT_GT(failed, 0);
  std::printf("[ faults   ] a failure at each of %lld changes: %d restructures failed, %d succeeded (%d lock "
              "file faults)\n",
              static_cast<long long>(changes), failed, succeeded, lockFaults);
}

// In a single-file database a write the file refuses ends the compound
// file's use in that process; each restructure runs in a child whose n-th
// write or size change of the single file fails, and the child goes on to
// its end (no crash, no hang).  The database then opens whole in one layout
// or the other.
TEST_P(RestructureCrashTest, AFailedWriteOfTheSingleFileAtAnyStepLeavesTheDatabaseWholeWhenOpenedAgain) {
  if (!SingleFile()) GTEST_SKIP() << "a directory database is swept in its slot above";
  CreateArticles(200);
  auto injector = [](int64_t n) {
    return new FileFaultInjector({ThvFileChange::Write, ThvFileChange::SetSize}, ".vlnd", n, 5,
                                 FileFaultInjector::kOnce);
  };
  const int64_t changes = CountChanges(injector);
  ASSERT_GT(changes, 5);
  const int64_t step = std::max<int64_t>(1, changes / 45) * SweepStride();
  char layout = 'A';
  int changed = 0, kept = 0;
  for (int64_t n = 1; n <= changes; n += step) {
    SCOPED_TRACE("failing change " + std::to_string(n) + " of " + std::to_string(changes));
    std::unique_ptr<FileFaultInjector> fault;
    ThvChildProcess child(Restructurer(layout, [n, &injector, &fault] { fault.reset(injector(n)); }));
    ASSERT_EQ(child.Receive(), 'b');
    EXPECT_NE(child.Join(), -1) << "the child crashed or hung";
    std::string problem;
    const char now = Check(problem, true);
    ASSERT_NE(now, 0) << problem;
    (now != layout ? changed : kept)++;
    layout = now;
  }
  EXPECT_GT(kept, 0);
  std::printf("[ faults   ] a failed write at each of %lld changes of the single file: %d after the restructure, %d "
              "before it\n",
              static_cast<long long>(changes), changed, kept);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RestructureCrashTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
