// The statement list (see VlnApiStatements.h).
#include "engine/api/VlnApiStatements.h"

#include <array>

namespace {

// Keeps engine statements alive for callers that know them only by number. Adding moves a
// statement into a heap-allocated array entry and removal destroys it, so a freed number can later
// name another statement.
constexpr int kStatementEntries = 255;

struct Entry {
  int session = 0;
  std::unique_ptr<TObject> statement;
};

std::unique_ptr<std::array<Entry, kStatementEntries + 1>>& List() {
  static std::unique_ptr<std::array<Entry, kStatementEntries + 1>> list;  // entry 0 unused
  return list;
}

}  // namespace

void VlnCreateStatementList() { List() = std::make_unique<std::array<Entry, kStatementEntries + 1>>(); }

void VlnFreeStatementList() { List().reset(); }

int VlnAddStatement(int session, std::unique_ptr<TObject> statement) {
  if (!List()) return -2;
  for (int handle = 1; handle <= kStatementEntries; ++handle) {
    Entry& entry = (*List())[static_cast<size_t>(handle)];
    if (entry.statement) continue;
    entry.session = session;
    entry.statement = std::move(statement);
    return handle;
  }
  return -2;
}

bool VlnStatementExists(int handle) {
  // The range test must come before the indexing, because operator[] of std::array does not check
  // its argument.
  return List() && handle >= 1 && handle <= kStatementEntries && (*List())[static_cast<size_t>(handle)].statement;
}

bool VlnRemoveStatement(int handle) {
  if (!VlnStatementExists(handle)) return false;
  Entry& entry = (*List())[static_cast<size_t>(handle)];
  // Moving the statement out empties the entry first; the statement itself is destroyed at return,
  // after the session number is cleared.
  std::unique_ptr<TObject> statement = std::move(entry.statement);
  entry.session = 0;
  return true;
}

void VlnRemoveStatementsOf(int session) {
  if (!List()) return;
  for (Entry& entry : *List())
    if (entry.statement && entry.session == session) {
      entry.statement.reset();
      entry.session = 0;
    }
}
