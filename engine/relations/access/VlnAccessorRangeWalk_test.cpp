// An accessor walking an index order, key after key, while the index changes
// under it between its steps: appends, key changes and deletes (the last
// record moving into the gap) by another accessor of the session; bursts of
// them at the walk's place, which split or merge the leaf the walk stands
// on; and the same changes made by another process.  Every step must land
// on the key that follows the one the walk stands on in the index as it is
// now, within the range, read off a std::set of the keys kept beside the
// table.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/testsupport/AccessorTestSupport.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// One change of the table.  Records are numbered as the table numbers
// them: an append takes the next number, a delete moves the last record
// into the gap.
struct Change {
  enum Kind { Append, SetZahl, Delete } kind;
  int32_t record = 0;  // SetZahl, Delete
  std::optional<int32_t> zahl;  // Append, SetZahl; none: NULL
};

// The ByZahl index as the table should hold it: (Zahl, record) in the
// index's order.  Zahl has no null byte, so a NULL stands in its key as the
// 0 the record holds.
class KeyOracle {
 public:
  using Key = std::pair<int32_t, int32_t>;

  int32_t Count() const { return static_cast<int32_t>(zahl_.size()); }
  std::optional<int32_t> ZahlOf(int32_t record) const { return zahl_[static_cast<size_t>(record - 1)]; }
  Key KeyOf(int32_t record) const {
    return {ZahlOf(record).value_or(0), record};
  }
  const std::set<Key>& Keys() const { return keys_; }

  // Applies the change; `walker` follows its record when the change moves it.
  void Apply(const Change& c, int32_t& walker) {
    switch (c.kind) {
      case Change::Append:
        zahl_.push_back(c.zahl);
        keys_.insert(KeyOf(Count()));
        break;
      case Change::SetZahl:
        keys_.erase(KeyOf(c.record));
        zahl_[static_cast<size_t>(c.record - 1)] = c.zahl;
        keys_.insert(KeyOf(c.record));
        break;
      case Change::Delete: {
        const int32_t last = Count();
        keys_.erase(KeyOf(c.record));
        if (c.record != last) {
          keys_.erase(KeyOf(last));
          zahl_[static_cast<size_t>(c.record - 1)] = zahl_.back();
          keys_.insert(KeyOf(c.record));
          if (walker == last) walker = c.record;
        }
        zahl_.pop_back();
        break;
      }
    }
  }

  // The record a step from the walker's key reaches within [low, high]
  // (no range when unset), or -19 when none.
  int32_t StepFrom(int32_t walker, bool forward, const std::optional<std::pair<int32_t, int32_t>>& range) const {
    const Key from = KeyOf(walker);
    std::optional<Key> next;
    if (forward) {
      auto it = keys_.upper_bound(from);
      if (it != keys_.end()) next = *it;
    } else {
      auto it = keys_.lower_bound(from);
      if (it != keys_.begin()) next = *std::prev(it);
    }
    if (!next || !InRange(*next, range)) return -19;
    return next->second;
  }

  static bool InRange(const Key& k, const std::optional<std::pair<int32_t, int32_t>>& range) {
    return !range || (k.first >= range->first && k.first <= range->second);
  }

  // The record of the key next to the walker's on one side (greater:
  // after it in index order), or of the nearest on the other side when
  // there is none; 0 when the walker's is the only key.
  int32_t Beside(int32_t walker, bool greater) const {
    auto after = keys_.upper_bound(KeyOf(walker));
    auto before = keys_.lower_bound(KeyOf(walker));
    const bool hasAfter = after != keys_.end(), hasBefore = before != keys_.begin();
    if (hasAfter && (greater || !hasBefore)) return after->second;
    return hasBefore ? std::prev(before)->second : 0;
  }

 private:
  std::vector<std::optional<int32_t>> zahl_;
  std::set<Key> keys_;
};

class RangeWalkTest : public OnBothStores<AccessorTest> {
 protected:
  // Through the fixture's filler (an append) or another accessor of the
  // session.
  void ApplyHere(const Change& c) {
    switch (c.kind) {
      case Change::Append:
        ASSERT_EQ(Add("Neu", c.zahl.value_or(0), !c.zahl), oracle.Count() + 1);
        break;
      case Change::SetZahl: {
        auto other = NewAccessor("Other");
        ASSERT_EQ(other->GoToRecord(c.record), 0);
        ASSERT_EQ(other->Edit(), 0);
        TVlnVariant value;
        if (c.zahl) {
          VlnVarSetInt64(value, false, *c.zahl);
        } else {
          VlnVarSetInt64(value, true, 0);
        }
        ASSERT_EQ(other->SetFieldValue(kZahl, value), 0);
        ASSERT_EQ(other->Post(), 0) << Services()->GetErrorText();
        break;
      }
      case Change::Delete: {
        auto other = NewAccessor("Other");
        ASSERT_EQ(other->GoToRecord(c.record), 0);
        ASSERT_EQ(other->Delete(), 0);
        break;
      }
    }
  }

  // The changes made through a table object of another session; 0 when
  // each worked.
  static int ApplyTo(TVlnTable& t, const std::vector<Change>& changes) {
    std::vector<uint8_t> old(static_cast<size_t>(t.GetRecordSize()), 0);
    for (const Change& c : changes) {
      std::vector<uint8_t> record(old.size(), 0);
      switch (c.kind) {
        case Change::Append:
          if (t.InitRecord(record.data()) < 0) return 1;
          t.PutStringOf(record.data(), kName, "Fremd", false);
          t.PutIntegerOf(record.data(), kZahl, c.zahl.value_or(0), !c.zahl);
          if (t.AppendRecord(record.data(), nullptr) <= 0) return 2;
          break;
        case Change::SetZahl:
          if (t.ReadRecord(c.record, old.data()) < 0) return 3;
          record = old;
          t.PutIntegerOf(record.data(), kZahl, c.zahl.value_or(0), !c.zahl);
          if (t.ModifyRecord(record.data(), old.data(), nullptr, c.record) < 0) return 4;
          break;
        case Change::Delete:
          if (t.ReadRecord(c.record, old.data()) < 0) return 5;
          if (t.DeleteRecord(old.data(), c.record) < 0) return 6;
          break;
      }
    }
    return 0;
  }

  // Another session opens the table itself, in another process or in this
  // one, where its index shares the cached pages the walk stands on.
  int ApplyElsewhere(const std::vector<Change>& changes, bool inChild) {
    const std::string location = dir.Path().string();
    table->SyncFileLock();
    auto apply = [&](uint16_t sessionNumber) {
      TableTestDatabase other(location, sessionNumber);
      auto t = other.OpenTable("Kunden");
      return t ? ApplyTo(*t, changes) : 99;
    };
    return inChild ? hvRunInChild([&] { return apply(2); }) : apply(3);
  }

  void Fill(int32_t count) {
    ASSERT_EQ(relation->DeleteAllRecords(), 0);
    oracle = KeyOracle();
    int32_t none = 0;
    for (int32_t i = 0; i < count; ++i) {
      // Equal values many times over, and a few NULLs.
      const Change c{Change::Append, 0, i % 41 == 7 ? std::nullopt : std::optional<int32_t>((i * 37) % 500)};
      ApplyHere(c);
      oracle.Apply(c, none);
    }
  }

  KeyOracle oracle;
};

INSTANTIATE_TEST_SUITE_P(Stores, RangeWalkTest, ::testing::Values(StoreKind::Memory, StoreKind::Table),
                         StoreKindName);

TEST_P(RangeWalkTest, EachStepReachesTheNextKeyOfTheIndexAsItIsNowWhateverChangedSinceTheLast) {
  const int32_t maxEntries = relation->GetIndex(byZahl)->Tree().MaxEntries();
  ASSERT_GT(maxEntries, 0);
  struct Walk {
    const char* what;
    bool forward;
    std::optional<std::pair<int32_t, int32_t>> range;
  };
  const std::vector<Walk> walks = {
      {"whole index, forwards", true, std::nullopt},
      {"whole index, backwards", false, std::nullopt},
      {"Zahl 100 to 300, forwards", true, std::make_pair(100, 300)},
      {"Zahl 100 to 300, backwards", false, std::make_pair(100, 300)},
  };
  // What happens before each step, in turn; a burst makes or takes more
  // keys than a leaf holds right at the walk's place.
  enum Action { Nothing, AppendBeside, MoveAKey, DeleteOne, AppendBurst, DeleteBurst, OtherSession, OtherProcess };
  const std::vector<Action> actions = {Nothing,     AppendBeside, MoveAKey,     DeleteOne,    Nothing,
                                       AppendBurst, MoveAKey,     DeleteBurst,  OtherSession, OtherProcess};
  // Other sessions reach only an engine table.
  const bool elsewhere = Kind() == StoreKind::Table;
  std::mt19937 random(62);
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.what);
    Fill(3 * maxEntries);
    if (HasFatalFailure()) return;
    auto a = NewAccessor("Walker");
    a->SetOrder(kOrderIndex, byZahl);
    if (w.range) {
      ASSERT_EQ(a->SetRangeText(byZahl, std::u16string(u"100"), 1, std::u16string(u"300")), 0);
    }
    // The walk starts on the edge of the range.
    std::optional<KeyOracle::Key> edge;
    for (const KeyOracle::Key& k : oracle.Keys()) {
      if (KeyOracle::InRange(k, w.range) && (!w.forward || !edge)) edge = k;
    }
    ASSERT_TRUE(edge.has_value());
    ASSERT_EQ(w.forward ? a->First() : a->Last(), 0);
    ASSERT_EQ(a->CurrentRecord(), edge->second);
    int32_t walker = a->CurrentRecord();
    int forks = 0;
    for (size_t step = 0;; ++step) {
      // The walker's own record keeps its key: only others change.
      auto anyOther = [&] {
        std::uniform_int_distribution<int32_t> pick(1, oracle.Count());
        int32_t r = pick(random);
        while (r == walker) r = pick(random);
        return r;
      };
      auto valueNear = [&](int spread) -> std::optional<int32_t> {
        const std::optional<int32_t> z = oracle.ZahlOf(walker);
        std::uniform_int_distribution<int32_t> by(-spread, spread);
        return z ? std::optional<int32_t>(*z + by(random)) : std::nullopt;
      };
      auto someValueNear = [&](int spread) {
        return valueNear(spread).value_or(std::uniform_int_distribution<int32_t>(0, 499)(random));
      };
      const Action action = step < 60 ? actions[step % actions.size()] : Nothing;
      // Each change is made against the oracle as it stands after the ones
      // before it: records are numbered as the table numbers them then.
      int count = 0;
      std::function<Change(int)> make;
      switch (action) {
        case Nothing:
          break;
        case AppendBeside:
          count = 1;
          make = [&](int) { return Change{Change::Append, 0, valueNear(1)}; };
          break;
        case MoveAKey:
          count = 1;
          make = [&](int) { return Change{Change::SetZahl, anyOther(), someValueNear(40)}; };
          break;
        case DeleteOne:
          count = 1;
          make = [&](int) { return Change{Change::Delete, anyOther(), std::nullopt}; };
          break;
        case AppendBurst:
          count = maxEntries + 1;
          make = [&](int) { return Change{Change::Append, 0, oracle.ZahlOf(walker)}; };
          break;
        case DeleteBurst:
          // The nearest keys, most of them those the walk passed: the leaf
          // it stands on loses more than it can spare.
          count = maxEntries;
          make = [&](int i) {
            const bool ahead = i % 8 == 7;
            return Change{Change::Delete, oracle.Beside(walker, ahead == w.forward), std::nullopt};
          };
          break;
        case OtherSession:
        case OtherProcess:
          count = 3;
          make = [&](int i) {
            if (i == 0) return Change{Change::Append, 0, valueNear(2)};
            if (i == 1) return Change{Change::SetZahl, anyOther(), someValueNear(20)};
            return Change{Change::Delete, anyOther(), std::nullopt};
          };
          break;
      }
      // A few forks a walk are enough.
      const bool other = elsewhere && (action == OtherSession || (action == OtherProcess && forks++ < 3));
      std::vector<Change> forOther;
      for (int i = 0; i < count && oracle.Count() > 2; ++i) {
        const Change c = make(i);
        if (other) {
          forOther.push_back(c);
        } else {
          ApplyHere(c);
          if (HasFatalFailure()) return;
        }
        oracle.Apply(c, walker);
      }
      if (other) {
        ASSERT_EQ(ApplyElsewhere(forOther, action == OtherProcess), 0);
      }
      const int32_t expected = oracle.StepFrom(walker, w.forward, w.range);
      const int16_t status = w.forward ? a->Next() : a->Prior();
      ASSERT_EQ(status == 0 ? a->CurrentRecord() : status, expected) << "step " << step << ", action " << action;
      if (status != 0) break;
      walker = a->CurrentRecord();
      ASSERT_LT(step, 100000u) << "the walk does not end";
    }
  }
}

}  // namespace
