// The process-wide table from relation handles to relations.
//
// A relation handle is (session number - 1) * 256 + slot as a 16-bit value:
// the high byte is the session number minus 1, the low byte the slot (1 to
// 254) the relation has in its session.  The list is a fixed array of
// 25,601 entries indexed by the handle (room for sessions 1 to 100); entry
// 0, and every handle whose slot is 0 or 255, never names a relation.
//
// The list does not own the relations: the local session puts a relation in
// when it registers it in a slot and takes it out when it closes it, while
// holding its own critical section.  Handles above 25408 (session 100, slot
// 64) are never reported open.
#pragma once

#include <array>
#include <cstdint>

#include "engine/session/VlnTableSet.h"
#include "foundation/hvObject.h"

class TVlnRelation;

constexpr int32_t kRelationListSize = 25601;
constexpr int32_t kHighestOpenHandle = 25408;

class TRelationList : public TObject {
 public:
  TRelationList() { items_.fill(nullptr); }

  // (session - 1) * 256 + slot for a slot above 0; a slot of 0 or below is
  // returned as it is, so that error values pass through.
  static int32_t MakeHandle(int32_t sessionNo, int32_t slot);
  static int32_t SessionNo(int32_t handle) { return ((handle >> 8) & 0xFF) + 1; }
  static int32_t LocalNo(int32_t handle) { return handle & 0xFF; }

  // nullptr outside the array.
  TVlnRelation* Items(int32_t handle) const;
  TVlnRelation* Find(int32_t sessionNo, int32_t slot) const { return Items(MakeHandle(sessionNo, slot)); }
  // The handle lies in 1..25408, holds a relation and the relation is open.
  bool IsOpen(int32_t handle) const;
  bool IsOpenAt(int32_t sessionNo, int32_t slot) const { return IsOpen(MakeHandle(sessionNo, slot)); }
  // False (nothing stored) for a handle that names no slot 1..254 of a
  // session 1..100.
  bool Put(int32_t handle, TVlnRelation* relation);
  void Remove(int32_t handle);

 private:
  std::array<TVlnRelation*, kRelationListSize> items_;
};

// The one list of the process: created when the engine is initialised and
// freed when it is finalised, by explicit calls.
void VlnCreateRelationList();
void VlnFreeRelationList();
// nullptr outside that time.
TRelationList* VlnRelationList();

// The table set with the single element LocalNo(handle).
void VlnSlotSetOfHandle(int32_t handle, TVlnTableSet& set);
