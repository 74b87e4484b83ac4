// Sessions and the process-wide session list.
//
// A session is one connection to a database: local (opened by this process)
// or remote (on a database server); both derive from TVlnSession.  Sessions
// are numbered 1 to 100; the number is the session's slot in the one list of
// the process plus 1, and it is the handle the engine interface hands out.
//
// The list owns its sessions: removing a session stops and frees it.  Every
// operation of the list holds its critical section; the lock guards the list,
// not the sessions, which are used by the thread that works on them after the
// lock has been left (a session is also stopped outside it, and stays in the
// list until it has stopped).  Numbers are reused: Add takes the first empty
// slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>

#include "foundation/hvCriticalSection.h"
#include "foundation/hvObject.h"
#include "foundation/hvObjectList.h"

class TVlnSession : public TObject {
 public:
  // True while the session holds an open database.
  virtual bool IsActive() = 0;
  // Prepares the session under its number; 0 or a negative status.
  virtual int16_t Start(uint16_t sessionNumber) = 0;
  // Closes whatever the session holds and releases its resources.
  virtual void Stop() = 0;
  // True for a session opened by this process; field reads ask it for every
  // value, so it is a plain virtual answer rather than a type test.
  virtual bool IsLocal() const { return false; }
};

constexpr int kVlnMaxSessions = 100;

class TSessionList : public TObject {
 public:
  TSessionList();
  // Stops every session still present, then frees them.
  ~TSessionList() override;
  TSessionList(const TSessionList&) = delete;
  TSessionList& operator=(const TSessionList&) = delete;

  // Takes ownership; the session's number, or -1 when all 100 slots are in
  // use or no session is given (the session then stays the caller's).
  int Add(TVlnSession* session);
  // Stops and frees the session; an unknown number is ignored.
  void Remove(int number);
  bool Exists(int number);
  // The session of the number, or nullptr.
  TVlnSession* GetSession(int number);
  bool IsActive(int number);

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

 private:
  ThvCriticalSection lock_;
  ThvObjectList sessions_{true};
  std::set<int> stopping_;  // numbers whose session Remove is stopping
};

// The one list of the process: created at start-up and freed at the end by
// whoever runs the program (nothing creates it implicitly).
void VlnCreateSessionList();
void VlnFreeSessionList();
// nullptr before VlnCreateSessionList and after VlnFreeSessionList.
TSessionList* VlnSessionList();

// Counts the sessions that left the list (and the lists freed).  A pointer
// to a session found while the count was n stays valid while the count is
// still n: whoever keeps one reads the count before the look-up and looks
// again once it has changed, without taking the list's lock in between.
// Read inline: a kept session is checked on every field read.
extern std::atomic<uint64_t> theVlnSessionListGeneration;
inline uint64_t VlnSessionListGeneration() { return theVlnSessionListGeneration.load(std::memory_order_acquire); }

// The helpers below use the one list and answer false or nullptr without one.
bool VlnSessionExists(int number);
TVlnSession* VlnSessionByNumber(int number);
bool VlnSessionIsActive(int number);
