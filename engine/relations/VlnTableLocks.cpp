// The engine table's side of several sessions sharing one table: the read,
// write and share locks counted per table object and taken from the lock
// file only when needed (and given back lazily, by the unlock thread after
// 10 ms of idleness or by one release in 3000), record locks, noticing and
// catching up with other sessions' changes through the change counter and
// the change log, flushes (a failed flush stays reported until a later
// write succeeds) and the table's part of transactions: the journal,
// commit, rollback and the recovery of a journal a dead session left.
#include "engine/relations/VlnTable.h"

#include "foundation/VlnErrors.h"

int16_t TVlnTable::TryReadLock() {
  return -vleNotSupported;  // TODO: AcquireReadLock without waiting.
}

int16_t TVlnTable::TryWriteLock() {
  return -vleNotSupported;  // TODO: AcquireWriteLock without waiting.
}

int16_t TVlnTable::ShareLock() {
  return -vleNotSupported;  // TODO: AcquireShareLock.
}

int16_t TVlnTable::ReadLock() {
  return -vleNotSupported;  // TODO: AcquireReadLock with waiting.
}

int16_t TVlnTable::WriteLock() {
  return -vleNotSupported;  // TODO: AcquireWriteLock with waiting.
}

void TVlnTable::ReleaseReadLock() {
  // TODO: lower the read depth.
  VlnRaiseEngineError(vleNotSupported, "ReleaseReadLock");
}

int16_t TVlnTable::ReleaseWriteLock() {
  return -vleNotSupported;  // TODO: lower the write depth, kept in a transaction.
}

int16_t TVlnTable::ReleaseShareLock() {
  return -vleNotSupported;  // TODO: flush, release the header mutex.
}

int16_t TVlnTable::LockRecord(int32_t, IRelationListener*) {
  return -vleNotSupported;  // TODO: listeners first, then the lock-file claim.
}

int16_t TVlnTable::RenameRecordLock(int32_t, int32_t) {
  return -vleNotSupported;  // TODO: move the lock-file claim.
}

int16_t TVlnTable::UnlockRecord(int32_t) {
  return -vleNotSupported;  // TODO: release the claim at count 1.
}

int TVlnTable::GetReadLockDepth() {
  return -vleNotSupported;  // TODO: the read depth.
}

int TVlnTable::GetWriteLockDepth() {
  return -vleNotSupported;  // TODO: the write depth.
}

int TVlnTable::CheckForeignChanges() {
  return -vleNotSupported;  // TODO: resynchronise after others' changes.
}

int16_t TVlnTable::Resynchronize(int32_t, int32_t, int64_t) {
  return -vleNotSupported;  // TODO: re-read caches, replay the change log.
}

int16_t TVlnTable::Flush() {
  return -vleNotSupported;  // TODO: flush all files, hard flush now and then.
}

int16_t TVlnTable::DiscardChanges() {
  return -vleNotSupported;  // TODO: drop unwritten pages of all files.
}

int16_t TVlnTable::AcquireReadLock(bool) {
  return -vleNotSupported;  // TODO: shared lock-file lock when first needed.
}

int16_t TVlnTable::AcquireWriteLock(bool) {
  return -vleNotSupported;  // TODO: exclusive lock-file lock when first needed.
}

int16_t TVlnTable::AcquireShareLock() {
  return -vleNotSupported;  // TODO: sole-user lock.
}

void TVlnTable::IdleUnlock(uint32_t) {
  // TODO: give the lock-file lock back after 10 ms of idleness.
  VlnRaiseEngineError(vleNotSupported, "IdleUnlock");
}

void TVlnTable::SyncFileLock() {
  // TODO: lower the lock-file lock to what the depths need.
  VlnRaiseEngineError(vleNotSupported, "SyncFileLock");
}

void TVlnTable::StartJournal() {
  // TODO: the journal of the running transaction.
  VlnRaiseEngineError(vleNotSupported, "StartJournal");
}

int16_t TVlnTable::EndJournal() {
  return -vleNotSupported;  // TODO: commit.
}

int16_t TVlnTable::RollbackJournal() {
  return -vleNotSupported;  // TODO: undo the journal backwards.
}

void TVlnTable::RecoverJournal() {
  // TODO: undo a journal left behind.
  VlnRaiseEngineError(vleNotSupported, "RecoverJournal");
}

void TVlnTable::StampUse() {
  // TODO: release tick and idle mark.
  VlnRaiseEngineError(vleNotSupported, "StampUse");
}

void TVlnTable::ClearIdleMark() {
  // TODO: clear the idle mark.
  VlnRaiseEngineError(vleNotSupported, "ClearIdleMark");
}

bool TVlnTable::ChangedSinceSync() {
  // TODO: compare the change counter and the published index count.
  VlnRaiseEngineError(vleNotSupported, "ChangedSinceSync");
}
