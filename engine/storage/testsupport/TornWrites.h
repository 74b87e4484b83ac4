// What a kill or a power cut amid a logged process's writes can leave
// (FileChangeLog): the log cut into runs of writes and size changes (every
// other change, a sync or a folder change, ends a run), and the orders in
// which a run's writes could have reached the disk — as issued, reversed,
// in file order, with each file's first page first, and with it last.  A
// test applies every change before a run and then the first k writes of
// the run in one of the orders, for every k.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/storage/testsupport/FileChangeLog.h"
#include "engine/storage/testsupport/FileFaultInjector.h"

// The writes of one run, in the order a flush could have issued them
// (indexes into the run).
using TornOrder = std::function<std::vector<size_t>(const std::vector<const LoggedFileChange*>&)>;

inline std::vector<size_t> TornIssued(size_t count) {
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  return order;
}

inline bool IsFirstPageWrite(const LoggedFileChange& c) { return c.kind == ThvFileChange::Write && c.pos == 0; }

inline const std::vector<std::pair<const char*, TornOrder>>& TornOrders() {
  static const std::vector<std::pair<const char*, TornOrder>> orders = {
      {"as issued", [](const auto& run) { return TornIssued(run.size()); }},
      {"reversed",
       [](const auto& run) {
         std::vector<size_t> order = TornIssued(run.size());
         std::reverse(order.begin(), order.end());
         return order;
       }},
      {"file order",
       [](const auto& run) {
         // Files as first touched; in each its size first, then its writes
         // by position.
         std::vector<std::string> files;
         for (const LoggedFileChange* c : run) {
           if (std::find(files.begin(), files.end(), c->name) == files.end()) files.push_back(c->name);
         }
         auto rank = [&](size_t i) {
           const LoggedFileChange& c = *run[i];
           const auto file = std::find(files.begin(), files.end(), c.name) - files.begin();
           return std::make_tuple(file, c.kind == ThvFileChange::SetSize ? 0 : 1, c.kind == ThvFileChange::Write ? c.pos : 0);
         };
         std::vector<size_t> order = TornIssued(run.size());
         std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });
         return order;
       }},
      {"first pages first",
       [](const auto& run) {
         std::vector<size_t> order = TornIssued(run.size());
         std::stable_partition(order.begin(), order.end(), [&](size_t i) { return IsFirstPageWrite(*run[i]); });
         return order;
       }},
      {"first pages last",
       [](const auto& run) {
         std::vector<size_t> order = TornIssued(run.size());
         std::stable_partition(order.begin(), order.end(), [&](size_t i) { return !IsFirstPageWrite(*run[i]); });
         return order;
       }},
  };
  return orders;
}

// Runs of writes and size changes (indexes into the log); every other
// change ends a run.
inline std::vector<std::vector<size_t>> TornWriteRuns(const std::vector<LoggedFileChange>& changes) {
  std::vector<std::vector<size_t>> runs(1);
  for (size_t i = 0; i < changes.size(); ++i) {
    const ThvFileChange kind = changes[i].kind;
    if (kind == ThvFileChange::Write || kind == ThvFileChange::SetSize) {
      runs.back().push_back(i);
    } else if (!runs.back().empty()) {
      runs.emplace_back();
    }
  }
  return runs;
}

// Every state one run's writes can be torn into: for each order and every
// k, the first k writes in that order, each set of writes only once.
// `each` gets the order's name and those writes in the order they are made.
inline void ForEachTornSubset(
    const std::vector<LoggedFileChange>& changes, const std::vector<size_t>& run,
    const std::function<void(const char* orderName, const std::vector<const LoggedFileChange*>& made)>& each) {
  std::vector<const LoggedFileChange*> writes;
  for (size_t i : run) writes.push_back(&changes[i]);
  std::set<std::vector<bool>> tried;
  for (const auto& [orderName, order] : TornOrders()) {
    const std::vector<size_t> sequence = order(writes);
    for (size_t k = 0; k <= sequence.size(); ++k) {
      std::vector<bool> subset(writes.size(), false);
      std::vector<const LoggedFileChange*> made;
      for (size_t i = 0; i < k; ++i) {
        subset[sequence[i]] = true;
        made.push_back(writes[sequence[i]]);
      }
      if (tried.insert(subset).second) each(orderName, made);
    }
  }
}

// The logged changes, one a line, when VLN_TORN_TRACE is set: for finding
// which write a failing cut stopped at.
inline void TraceTornChanges(const std::vector<LoggedFileChange>& changes) {
  if (!std::getenv("VLN_TORN_TRACE")) return;
  for (size_t i = 0; i < changes.size(); ++i)
    std::printf("%zu %s %s %lld %zu\n", i, FileChangeName(changes[i].kind), changes[i].name.c_str(),
                static_cast<long long>(changes[i].pos), changes[i].data.size());
}
