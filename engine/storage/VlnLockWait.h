// The pauses of a session that waits for a table lock another session
// holds (TVlnLockFile::Lock), apart so that the lock file's users need not
// see them.
#pragma once

#include <cstdint>

// Waiting for a table lock that another session holds.  The holder lets go
// without telling anyone, so a waiter finds out only at its next try: tries
// a whole lock wait apart kept the table idle for most of a wait after every
// hand-over.  The pause before try n (from 0) is 200 microseconds doubled n
// times, capped at the lock wait and at kVlnLockPauseCap microseconds.  The
// tries end once the pauses add up to attempts times the lock wait (after
// `attempts` tries when the wait is 0), so the configured wait still bounds
// how long a caller waits before it gets the lock error; with a lock wait of
// at most the cap, that is about `attempts` tries.
constexpr uint32_t kVlnLockPauseFirst = 200;
constexpr uint32_t kVlnLockPauseCap = 1000;
uint32_t VlnLockPauseMicroseconds(int32_t attempt, int32_t waitMs);
// The longest a waiter can be away between two tries under the lock wait
// waitMs: the capped pause and the random quarter the sleep adds to it.
uint32_t VlnLockLongestPauseMicroseconds(int32_t waitMs);
// Whether a waiter that has tried `attempt` times (counting from 0) and
// paused `pausedMicroseconds` in all gives up, under the process-wide wait
// and attempts.
bool VlnLockWaitSpent(int32_t attempt, int64_t pausedMicroseconds);
// One pause between two tries, through the pauser in place.  Every waiter
// for a lock between processes pauses here: the table locks of the lock
// files and the single file's own lock.
void VlnLockPause(uint32_t microseconds);
// Makes the pauses between tries (the default sleeps the pause and up to a
// quarter more at random); returns the one it replaces.  For tests that
// count tries.
using TVlnLockPauser = void (*)(uint32_t microseconds);
TVlnLockPauser VlnSetLockPauser(TVlnLockPauser pauser);
