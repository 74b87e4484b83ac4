// Files of a database created, deleted or renamed as one unit that ends on
// disk, so that whoever made the changes is told at once whether they hold.
//
// In a single-file database a commit that fails takes back everything
// written since the last commit, whoever wrote it: entries changed and left
// waiting for a later commit could be taken back by another table's failed
// flush, behind the back of the session that made them.  A unit holds the
// single file's section from before its first change to its commit, so no
// other writer of the process (nor the idle commit) comes in between, and
// other processes wait for the write lock the changes took; only the unit's
// own commit can then take its changes back, and that is what Commit
// reports.  In a directory database the unit puts the folder's entries on
// disk.
//
// Files whose pages go through the page manager (a new table, a new index)
// cannot be made inside a unit.  Their maker reads UndoneChangesCount before
// the first file is made and asks VlnMadeFilesHold once they are flushed.
//
// Invariant: nothing inside a unit takes the page manager's lock (the page
// manager calls into the single file with its lock held, so that order
// would be the wrong way round), and no handle is closed in it (closing a
// file's last handle commits); plain file deletes, renames and existence
// tests (FileExists opens nothing) are all it may do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/storage/hvFileSystem.h"
#include "foundation/hvCriticalSection.h"

class TVlnEntryChanges {
 public:
  explicit TVlnEntryChanges(ThvFileSystem* fs);
  TVlnEntryChanges(const TVlnEntryChanges&) = delete;
  TVlnEntryChanges& operator=(const TVlnEntryChanges&) = delete;

  // Puts the changes made since the unit began on disk (`path` names any
  // file of the folder).  False when they could not be put there or were
  // taken back; the unit's files are then as they were before it.
  bool Commit(const std::string& path);

 private:
  ThvFileSystem* fs_;
  std::optional<ThvLock> section_;  // the single file's, while this lives
  uint64_t undoneAtStart_ = 0;
};

// Puts the folder of `path` on disk; false when that fails or when a commit
// failed since `undoneBefore` was read (in a single file it may have taken
// back the entries of the files made since, whoever it belonged to).
bool VlnMadeFilesHold(ThvFileSystem* fs, const std::string& path, uint64_t undoneBefore);
