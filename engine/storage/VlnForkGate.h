// Background passes and fork().  A fork copies only the forking thread: a
// pass of a background thread cut off by a fork would leave the child with
// locks (a session's, a table's, the page cache's, the memory allocator's)
// that no thread of the child will ever release, and the child's first open
// of a database would wait for them for ever.  Every background pass of the
// engine therefore holds the one process-wide gate, shared, while it runs; a
// fork takes the gate exclusively, so it waits for the passes in progress and
// no pass starts until it is done.  Passes share the gate and never wait for
// each other (a pass waiting for its session's lock must not hold up another
// session's pass, which that session's owner may be waiting for).
//
// A pass takes the gate after any lock it may wait for (a thread that forks
// while holding such a lock must not find a pass holding the gate and waiting
// for that lock), and may take tile memory while holding it: the gate's fork
// handlers are registered after the tile allocator's, so a fork takes the
// gate first, in the order a pass does.
#pragma once

#include <shared_mutex>

// Held by a background pass from its construction to its end.
using TVlnBackgroundPass = std::shared_lock<std::shared_mutex>;

// Registers the gate's fork handlers now, if not yet done: called before a
// background thread starts, so that no fork can cut off its first pass.
void VlnGuardBackgroundPassForks();

// Enters a pass (waiting while a fork is in progress).
TVlnBackgroundPass VlnEnterBackgroundPass();
