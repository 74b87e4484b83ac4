// The walk of the record functions' loops over linked tables: the rows of a
// query plan over the current table and the tables its links reach, ranged
// on the current record.  The plans belong to the SQL layer above the
// language, which registers its walk at start-up (VlnStartSql); without a
// registered walk a loop over linked tables is refused.
//
// Invariants: a walk positions only the accessors of its own context, so the
// caller's positions are never moved; it gives back every lock it took and
// the link model's primary table when it ends.
#pragma once

#include <memory>

#include "engine/session/VlnTableSet.h"

class TVlnDbContext;
class TVlnLocalSession;

class TVlnLinkedRecordWalk {
 public:
  virtual ~TVlnLinkedRecordWalk() = default;
  // Builds and opens the plan: current table (made the link model's primary
  // table) ranged on its record, the tables of the set and those their
  // parent links reach, each read-locked.  0 or a negative engine status.
  virtual int Open(TVlnLocalSession& session, const TVlnTableSet& tables, int currentSlot, int32_t currentRecord) = 0;
  // The context whose accessors each row positions (valid after Open).
  virtual TVlnDbContext* Context() = 0;
  virtual bool Next() = 0;
};

using TVlnLinkedRecordWalkFactory = std::unique_ptr<TVlnLinkedRecordWalk> (*)();
// nullptr unregisters.
void VlnRegisterLinkedRecordWalk(TVlnLinkedRecordWalkFactory factory);
// A new walk, or nullptr when none is registered.
std::unique_ptr<TVlnLinkedRecordWalk> VlnNewLinkedRecordWalk();
