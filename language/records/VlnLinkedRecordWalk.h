// The language's walks over linked tables: the rows of a query plan over
// tables and those their links reach.  The record functions' loops walk in
// a context of their own, ranged on the current record; record sections walk
// in the program's context, whose accessors each row positions.  The plans
// belong to the SQL layer above the language, which registers its walk at
// start-up (VlnStartSql); without a registered walk such loops and sections
// are refused.
//
// Invariants: a walk opened with Open positions only the accessors of its
// own context, so the caller's positions are never moved, and gives back
// every lock it took and the link model's primary table when it ends.  A
// walk opened with OpenIn positions the accessors of the context it was
// opened on and nothing else; ending it leaves them where the last row put
// them.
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
  // Prepares the walk in the context over the tables (the context's current
  // table made the link model's primary table); 0 or a positive engine
  // error number.
  virtual int OpenIn(TVlnDbContext& context, const TVlnTableSet& tables) = 0;
  // The context whose accessors each row positions (valid after Open).
  virtual TVlnDbContext* Context() = 0;
  virtual bool Next() = 0;
};

using TVlnLinkedRecordWalkFactory = std::unique_ptr<TVlnLinkedRecordWalk> (*)();
// nullptr unregisters.
void VlnRegisterLinkedRecordWalk(TVlnLinkedRecordWalkFactory factory);
// A new walk, or nullptr when none is registered.
std::unique_ptr<TVlnLinkedRecordWalk> VlnNewLinkedRecordWalk();
