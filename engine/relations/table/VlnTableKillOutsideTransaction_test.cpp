// A process that appends, changes or deletes outside a transaction, in a
// cache so small that its changes spill as it goes, and is killed: what its
// spills left in the files (in a single file, what a commit made of them)
// is the table after some of its steps, each row whole with its keys, as it
// was before a step or as the step left it, never a mix of the two.
//
// VLN_CRASH_ITERATIONS sets the number of rounds (a fifth of it, 40 by
// default).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/relations/testsupport/TransactionTestSupport.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using KillOutsideTransactionTest = TransactionDatabaseTest;

std::vector<std::string> NamesOf(const std::vector<RecordValues>& rows) {
  std::vector<std::string> names;
  for (const RecordValues& row : rows) names.push_back(row.fields.empty() ? std::string() : row.fields.front());
  return names;
}

std::string RowName(int round, int i) { return "Alpha-" + std::to_string(round) + "-" + std::to_string(i); }

// A child in a session of its own, its idle work stopped and its page cache
// tiny, does round r's work on Alpha, then appends to Beta, whose flush
// commits a single file with whatever Alpha's spills had written; the kill
// follows at once.  No idle flush of Alpha comes in between: it would write
// Alpha whole and hide what the spills left.
::testing::AssertionResult KillAfterWorkOnAlpha(const std::string& location, int kind, int round,
                                                 const std::function<bool(TransactionDatabase&, int alpha)>& work) {
  ThvChildProcess child([&](ThvChildProcess& self) {
    ChildSession other(location, kind);
    if (!other.Opened()) return 250;
    StopIdleWork(other.Session());
    const int alpha = other.Db().OpenTable("Alpha");
    const int beta = other.Db().OpenTable("Beta");
    if (alpha <= 0 || beta <= 0) return 251;
    TinyPageCache tiny;
    if (!work(other.Db(), alpha)) return 252;
    if (other.Db().AppendRow(beta, "Beta-late-" + std::to_string(round), round, "memo", "blob") <= 0) return 253;
    if (other.Db().Table(beta).Flush() != 0) return 254;
    self.Send('k');
    self.Receive();
    return 0;
  });
  const char said = child.Receive();
  if (said != 'k') return ::testing::AssertionFailure() << "the child ended with " << child.Join();
  child.Kill();
  return ::testing::AssertionSuccess();
}

// Round r's child appends 1 + r % 8 rows to Alpha, so that the spills fall
// at other steps of its appends each round.
TEST_P(KillOutsideTransactionTest, AProcessKilledAfterSpillingAppendsLeavesEachRowWholeOrNotThere) {
  db->Create(2);
  std::vector<std::string> expected = NamesOf(TableContents(db->Table(db->OpenTable("Alpha"))));
  db->Close();
  const std::string location = db->Location();
  const int kind = GetParam();
  const int rounds = std::max(1, EnvironmentCount("VLN_CRASH_ITERATIONS", 200) / 5);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int appends = 1 + round % 8;
    ASSERT_TRUE(KillAfterWorkOnAlpha(location, kind, round, [&](TransactionDatabase& other, int alpha) {
      for (int i = 0; i < appends; ++i) {
        if (other.AppendRow(alpha, RowName(round, i), 100 + i, "memo " + std::string(200, 'm'), "blob") <= 0)
          return false;
      }
      return true;
    }));

    db->Open();
    const std::vector<std::string> names = NamesOf(TableContents(db->Table(db->OpenTable("Alpha"))));
    ASSERT_GE(names.size(), expected.size());
    ASSERT_LE(names.size(), expected.size() + static_cast<size_t>(appends));
    for (int i = 0; i < appends; ++i) expected.push_back(RowName(round, i));
    EXPECT_TRUE(std::equal(names.begin(), names.end(), expected.begin()));
    expected = names;
    const std::vector<std::string> problems = db->Problems();
    ASSERT_THAT(problems, ::testing::IsEmpty());
    db->Close();
  }
}

// A row of Alpha as the steps below write it and the parent reads it back.
struct Row {
  std::string name;
  int32_t wert = 0;
  std::string memo;
  std::string blob;
  bool operator==(const Row&) const = default;
};

std::vector<Row> RowsOf(const std::vector<RecordValues>& contents) {
  std::vector<Row> rows;
  for (const RecordValues& values : contents) {
    Row row;
    row.name = values.fields.empty() ? std::string("<no fields>") : values.fields[0];
    if (values.fields.size() > 1) row.wert = static_cast<int32_t>(std::strtol(values.fields[1].c_str(), nullptr, 10));
    if (values.blocks.size() > 1) {
      row.memo = values.blocks[0];
      row.blob = values.blocks[1];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Names, numbers and chain lengths: enough to see which state a table is in.
std::string Outline(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& row : rows) {
    text += row.name + "/" + std::to_string(row.wert) + "/" + std::to_string(row.memo.size()) + "/" +
            std::to_string(row.blob.size()) + " ";
  }
  return text;
}

// Contents of a memo and a blob of another length each step, so that chains
// are freed and taken again in other sizes.
Row WithNewChains(Row row, int round, int i) {
  const std::string tag = std::to_string(round) + "-" + std::to_string(i);
  row.memo = "memo " + tag + " " + std::string(static_cast<size_t>(150 + (round * 53 + i * 97) % 500), 'm');
  row.blob = "blob " + tag + " " + std::string(static_cast<size_t>(80 + (round * 31 + i * 61) % 400), 'b');
  return row;
}

// One record step of a child on Alpha: record n changed to row, record n
// deleted (the last record takes its number), row appended, or the table
// emptied.
struct Step {
  enum Kind { kChange, kDelete, kAppend, kEmpty } kind;
  int32_t n = 0;
  Row row;
};

void Apply(const Step& step, std::vector<Row>& rows) {
  const size_t at = static_cast<size_t>(step.n) - 1;
  switch (step.kind) {
    case Step::kChange:
      rows[at] = step.row;
      break;
    case Step::kDelete:
      rows[at] = rows.back();
      rows.pop_back();
      break;
    case Step::kAppend:
      rows.push_back(step.row);
      break;
    case Step::kEmpty:
      rows.clear();
      break;
  }
}

bool RunStep(const Step& step, TransactionDatabase& db, int slot) {
  const Row& row = step.row;
  switch (step.kind) {
    case Step::kChange:
      return db.ModifyRow(slot, step.n, row.name, row.wert, row.memo, row.blob) == 0;
    case Step::kDelete:
      return db.DeleteRow(slot, step.n) == 0;
    case Step::kAppend:
      return db.AppendRow(slot, row.name, row.wert, row.memo, row.blob) > 0;
    case Step::kEmpty:
      return db.Table(slot).DeleteAllRecords() == 0;
  }
  return false;
}

// Step i of a round, given the rows before the round and as the steps
// before it left them.  The changes keep the number of rows, so that every
// step of a round finds its record.
struct Operation {
  const char* name;
  Step (*step)(const std::vector<Row>& before, const std::vector<Row>& rows, int round, int i);
};

int32_t Spread(const std::vector<Row>& rows, int round, int i) {
  return 1 + static_cast<int32_t>(static_cast<size_t>(round * 5 + i * 7) % rows.size());
}

const Operation kOperations[] = {
    {"changes of the unique key",
     [](const std::vector<Row>&, const std::vector<Row>& rows, int round, int i) {
       const int32_t n = Spread(rows, round, i);
       Row row = WithNewChains(rows[static_cast<size_t>(n) - 1], round, i);
       row.name = RowName(round, i);
       return Step{Step::kChange, n, row};
     }},
    // Each step's row takes the name the step before it gave up: the unique
    // index holds every name once only if each step's keys went whole.
    {"a unique key handed on",
     [](const std::vector<Row>& before, const std::vector<Row>& rows, int round, int i) {
       const auto number = [&](int step) { return 1 + static_cast<int32_t>(static_cast<size_t>(round + step) % rows.size()); };
       const int32_t n = number(i);
       Row row = WithNewChains(rows[static_cast<size_t>(n) - 1], round, i);
       row.name = i == 0 ? RowName(round, i) : before[static_cast<size_t>(number(i - 1)) - 1].name;
       return Step{Step::kChange, n, row};
     }},
    {"changes of the plain key",
     [](const std::vector<Row>&, const std::vector<Row>& rows, int round, int i) {
       const int32_t n = Spread(rows, round, i);
       Row row = WithNewChains(rows[static_cast<size_t>(n) - 1], round, i);
       row.wert = 5000 + round * 10 + i;
       return Step{Step::kChange, n, row};
     }},
    {"changes of no key",
     [](const std::vector<Row>&, const std::vector<Row>& rows, int round, int i) {
       const int32_t n = Spread(rows, round, i);
       return Step{Step::kChange, n, WithNewChains(rows[static_cast<size_t>(n) - 1], round, i)};
     }},
    {"deletes of the last record",
     [](const std::vector<Row>&, const std::vector<Row>& rows, int, int) {
       return Step{Step::kDelete, static_cast<int32_t>(rows.size()), {}};
     }},
    {"deletes from the middle",
     [](const std::vector<Row>&, const std::vector<Row>& rows, int, int) {
       return Step{Step::kDelete, static_cast<int32_t>(rows.size() + 1) / 2, {}};
     }},
    {"deletes of the first record",
     [](const std::vector<Row>&, const std::vector<Row>&, int, int) { return Step{Step::kDelete, 1, {}}; }},
    {"emptying, then appends",
     [](const std::vector<Row>&, const std::vector<Row>&, int round, int i) {
       if (i == 0) return Step{Step::kEmpty, 0, {}};
       Row row = WithNewChains(Row{RowName(round, i), 100 + i, {}, {}}, round, i);
       return Step{Step::kAppend, 0, row};
     }},
};
constexpr int kOperationCount = static_cast<int>(std::size(kOperations));

// Enough rows for a round of deletes, each with its chains.
constexpr size_t kRowsBeforeARound = 12;

// Alpha filled up to kRowsBeforeARound rows by the open database; its rows.
std::vector<Row> FilledAlpha(TransactionDatabase& db, int round) {
  const int slot = db.OpenTable("Alpha");
  std::vector<Row> rows = RowsOf(TableContents(db.Table(slot)));
  for (size_t j = rows.size(); j < kRowsBeforeARound; ++j) {
    const Row row = WithNewChains(Row{"Alpha-fill-" + std::to_string(round) + "-" + std::to_string(j),
                                      static_cast<int32_t>(j), {}, {}},
                                  round, static_cast<int>(j));
    EXPECT_GT(db.AppendRow(slot, row.name, row.wert, row.memo, row.blob), 0) << row.name;
    rows.push_back(row);
  }
  return rows;
}

// Round r's child takes its operation from the table in turn and makes a
// number of its steps that moves from round to round (so that the spills
// fall at other steps).  Alpha is then in the state before one of the steps
// or after the last.
TEST_P(KillOutsideTransactionTest, AProcessKilledAfterSpillingChangesAndDeletesLeavesEachRowOldOrNew) {
  db->Create(2);
  std::vector<Row> rows = FilledAlpha(*db, -1);
  db->Close();
  const std::string location = db->Location();
  const int kind = GetParam();
  const int rounds = std::max(1, EnvironmentCount("VLN_CRASH_ITERATIONS", 200) / 5);
  for (int round = 0; round < rounds; ++round) {
    const Operation& operation = kOperations[round % kOperationCount];
    const int steps = 1 + (round / kOperationCount + round) % 8;
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(steps) + " " + operation.name);
    std::vector<Step> plan;
    std::vector<std::vector<Row>> states = {rows};
    for (int i = 0; i < steps; ++i) {
      plan.push_back(operation.step(rows, states.back(), round, i));
      states.push_back(states.back());
      Apply(plan.back(), states.back());
    }
    ASSERT_TRUE(KillAfterWorkOnAlpha(location, kind, round, [&](TransactionDatabase& other, int alpha) {
      for (const Step& step : plan) {
        if (!RunStep(step, other, alpha)) return false;
      }
      return true;
    }));

    db->Open();
    const std::vector<Row> found = RowsOf(TableContents(db->Table(db->OpenTable("Alpha"))));
    if (std::find(states.begin(), states.end(), found) == states.end()) {
      FAIL() << "Alpha is in none of the states of the round:\n  found  " << Outline(found) << "\n  before "
             << Outline(states.front()) << "\n  after  " << Outline(states.back());
    }
    const std::vector<std::string> problems = db->Problems();
    ASSERT_THAT(problems, ::testing::IsEmpty());
    rows = FilledAlpha(*db, round);
    db->Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KillOutsideTransactionTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
