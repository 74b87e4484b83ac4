// The session list; see VlnSession.h.
#include "engine/session/VlnSession.h"

#include <atomic>

namespace {

TSessionList* theSessionList = nullptr;

}  // namespace

std::atomic<uint64_t> theVlnSessionListGeneration{0};

TSessionList::TSessionList() = default;

TSessionList::~TSessionList() {
  for (int i = 0; i < sessions_.GetCount(); ++i) {
    if (auto* session = static_cast<TVlnSession*>(sessions_.GetItem(i))) {
      // A session that fails to stop is still freed with the list.
      try {
        session->Stop();
      } catch (...) {
      }
    }
  }
}

int TSessionList::Add(TVlnSession* session) {
  if (!session) return -1;
  ThvLock guard(lock_);
  for (int i = 0; i < sessions_.GetCount(); ++i) {
    if (!sessions_.GetItem(i)) {
      sessions_.SetItem(i, session);
      return i + 1;
    }
  }
  if (sessions_.GetCount() >= kVlnMaxSessions) return -1;
  return sessions_.Add(session) + 1;
}

void TSessionList::Remove(int number) {
  TVlnSession* session = nullptr;
  {
    ThvLock guard(lock_);
    session = GetSession(number);
    if (!session || stopping_.count(number) != 0) return;
    stopping_.insert(number);
  }
  // Stopped outside the list's lock: a stopping session closes its tables,
  // and what listens to them looks the session up in this list, at times
  // while holding a table's own lock.  The session stays findable until it
  // is freed.  The slot is emptied (and the session freed) even when Stop
  // throws.
  struct FreeSlot {
    TSessionList& list;
    int number;
    ~FreeSlot() {
      ThvLock guard(list.lock_);
      list.stopping_.erase(number);
      // Counted before and after: what the freeing session runs finds it
      // through no pointer kept from before.
      theVlnSessionListGeneration.fetch_add(1, std::memory_order_acq_rel);
      list.sessions_.SetItem(number - 1, nullptr);
      theVlnSessionListGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
  } freeSlot{*this, number};
  session->Stop();
}

bool TSessionList::Exists(int number) {
  ThvLock guard(lock_);
  return number >= 1 && number <= sessions_.GetCount() && sessions_.GetItem(number - 1) != nullptr;
}

TVlnSession* TSessionList::GetSession(int number) {
  ThvLock guard(lock_);
  if (number < 1 || number > sessions_.GetCount()) return nullptr;
  return static_cast<TVlnSession*>(sessions_.GetItem(number - 1));
}

bool TSessionList::IsActive(int number) {
  ThvLock guard(lock_);
  return Exists(number) && GetSession(number)->IsActive();
}

void VlnCreateSessionList() {
  if (!theSessionList) theSessionList = new TSessionList;
}

void VlnFreeSessionList() {
  theVlnSessionListGeneration.fetch_add(1, std::memory_order_acq_rel);
  hvFreeAndNil(theSessionList);
  theVlnSessionListGeneration.fetch_add(1, std::memory_order_acq_rel);
}

TSessionList* VlnSessionList() { return theSessionList; }

bool VlnSessionExists(int number) { return theSessionList && theSessionList->Exists(number); }

TVlnSession* VlnSessionByNumber(int number) {
  return theSessionList ? theSessionList->GetSession(number) : nullptr;
}

bool VlnSessionIsActive(int number) { return theSessionList && theSessionList->IsActive(number); }
