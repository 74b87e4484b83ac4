// The process-wide cursor table (see VlnCursorTable.h).
#include "engine/relations/cursor/VlnCursorTable.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnSession.h"
#include "foundation/hvObject.h"

namespace {

// The entries own the cursors and change under the lock.  Each cursor is
// also published in a plain pointer that lookups read without the lock:
// every move and read of a scan looks its cursor up, and the lock would be
// the larger part of what such a call costs.  The pointer is set once the
// cursor is made and cleared before it is freed.
struct CursorTable {
  std::recursive_mutex lock;
  std::array<std::unique_ptr<TVlnCursor>, kVlnCursorTableSize + 1> entries;  // entry 0 unused
  std::array<std::atomic<TVlnCursor*>, kVlnCursorTableSize + 1> published{};
};

CursorTable& Table() {
  static CursorTable table;
  return table;
}

TVlnLocalSession* LocalSessionOf(int32_t relationHandle) {
  if (relationHandle < 0) return nullptr;
  try {
    return VlnGetLocalSession(static_cast<uint16_t>(relationHandle / 256 + 1));
  } catch (const EInvalidCast&) {
    return nullptr;
  }
}

}  // namespace

int16_t VlnCursorTableOpen(int32_t relationHandle, const std::string& name) {
  TVlnLocalSession* session = LocalSessionOf(relationHandle);
  const int slot = TVlnLocalSession::SlotOfHandle(relationHandle);
  if (!session || !session->IsTableOpen(slot)) return kCursorBadAccess;
  CursorTable& table = Table();
  int handle = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(table.lock);
    for (int h = 1; h <= kVlnCursorTableSize && handle == 0; ++h)
      if (!table.entries[static_cast<size_t>(h)]) handle = h;
    if (handle == 0) return kCursorNoMemory;
    table.entries[static_cast<size_t>(handle)] =
        std::make_unique<TVlnCursor>(static_cast<int16_t>(handle), name, static_cast<uint16_t>(slot), session);
    table.published[static_cast<size_t>(handle)].store(table.entries[static_cast<size_t>(handle)].get(),
                                                       std::memory_order_release);
  }
  // The order is set outside the table's lock: it reads the table, which
  // may wait for other processes' locks.
  TVlnCursor* created = VlnGetCursor(handle);
  if (created) created->InitOrder();
  return static_cast<int16_t>(handle);
}

int16_t VlnCursorTableClose(int handle) {
  CursorTable& table = Table();
  std::lock_guard<std::recursive_mutex> guard(table.lock);
  if (handle < 1 || handle > kVlnCursorTableSize || !table.entries[static_cast<size_t>(handle)])
    return kCursorBadAccess;
  table.published[static_cast<size_t>(handle)].store(nullptr, std::memory_order_release);
  // Reset and freed under the guard, as it was made: the cursor's accessor
  // leaves its relation's listeners, which every cursor on the relation
  // shares, and two closes at once would change that list together.
  std::unique_ptr<TVlnCursor> cursor = std::move(table.entries[static_cast<size_t>(handle)]);
  cursor->Reset();
  return 0;
}

TVlnCursor* VlnGetCursor(int handle) {
  if (handle < 1 || handle > kVlnCursorTableSize) return nullptr;
  return Table().published[static_cast<size_t>(handle)].load(std::memory_order_acquire);
}

bool VlnIsLocalCursorHandle(int handle) { return VlnGetCursor(handle) != nullptr; }

void VlnCursorUnitDone() {
  for (int h = 1; h <= kVlnCursorTableSize; ++h) VlnCursorTableClose(h);
}
