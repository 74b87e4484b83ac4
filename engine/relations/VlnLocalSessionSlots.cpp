// Table slots of the local session: finding, opening and closing tables.
// (Being filled in.)
#include "engine/relations/VlnDbContext.h"
#include "engine/relations/VlnLocalSession.h"
#include "engine/relations/VlnRelation.h"

// Slot n is item n - 1. With the 256 entries set by the constructor, slot 255 reads item 254 and
// slot 256 is refused. The cast is unchecked, so slots_ must hold nothing but TVlnRelation
// pointers.
TVlnRelation* TVlnLocalSession::GetRelation(int slot) const {
  if (slot <= 0 || slot >= slots_.GetCount()) return nullptr;
  return static_cast<TVlnRelation*>(slots_.GetItem(slot - 1));
}
// An occupied slot is not yet an open one: the relation itself must also report that it is open.
bool TVlnLocalSession::IsSlotOpen(int slot) const {
  TVlnRelation* r = GetRelation(slot);
  return r && r->IsOpen();
}
TVlnAccessor* TVlnLocalSession::GetAccessor(int slot) const { return dbContext_ ? dbContext_->GetAccessor(slot) : nullptr; }
// Takes the lowest free slot. 0 means that none is left and can't be mistaken for a slot, since
// GetRelation refuses it.
int TVlnLocalSession::FreeSlot() const {
  for (int s = kVlnFirstTableSlot; s <= kVlnLastTableSlot; ++s)
    if (!GetRelation(s)) return s;
  return 0;
}
int TVlnLocalSession::HighestSlot() const {
  for (int s = kVlnLastTableSlot; s >= kVlnFirstTableSlot; --s)
    if (GetRelation(s)) return s;
  return 0;
}
int TVlnLocalSession::CountRelations() const { return 0; }
// Each session gets its own block of 256 handles: session 1 slot 5 is 5, session 2 slot 5 is 261.
// Without services the session number is 0 and the result is negative, -251 for slot 5.
int32_t TVlnLocalSession::GetRelationHandle(int slot) const { return (GetSessionNumber() - 1) * 256 + slot; }
void TVlnLocalSession::GetOpenSlotSet(TVlnTableSet& set) const { set = openSlots_; }
// Answers from openSlots_ rather than asking each relation as IsSlotOpen does, so the two agree
// only while openSlots_ is kept in step.
bool TVlnLocalSession::AreSlotsOpen(const TVlnTableSet& set) const { return VlnSetIsSubset(set, openSlots_); }
int TVlnLocalSession::FindTable(const std::string&) { return 0; }
// Needs no check of its own, because GetRelation turns FindTable's 0 into null.
TVlnRelation* TVlnLocalSession::FindRelation(const std::string& name) { return GetRelation(FindTable(name)); }
bool TVlnLocalSession::FindColumn(const std::string&, const TVlnTableSet&, int&, int&) { return false; }
bool TVlnLocalSession::AreColumnRefsValid(const TVlnColumnRef*, int) { return false; }
void TVlnLocalSession::PlaceRelation(int, TVlnRelation*) {}
void TVlnLocalSession::ReleaseSlot(int) {}
int16_t TVlnLocalSession::AddRelation(TVlnRelation*) { return -94; }
int16_t TVlnLocalSession::OpenTable(const std::string&, const std::u16string&, uint16_t, bool, int32_t, bool, bool) {
  return -37;
}
int16_t TVlnLocalSession::EnsureTableOpen(const std::string&, const std::u16string&, uint16_t, bool, bool) {
  return -37;
}
int16_t TVlnLocalSession::OpenRelationTables(int) { return 0; }
int16_t TVlnLocalSession::OpenVirtualRelation(const std::string&, TVlnRelation*) { return -94; }
void TVlnLocalSession::BindRelationCallbacks(TVlnRelation*) {}
void TVlnLocalSession::PrepareChecks(TVlnRelation*) {}
void TVlnLocalSession::BindLinkColumns(int) {}
int16_t TVlnLocalSession::CanClose(int) { return 0; }
int16_t TVlnLocalSession::CloseTable(int, bool, bool) { return 0; }
void TVlnLocalSession::CloseTableSet(const TVlnTableSet&) {}
void TVlnLocalSession::CloseIdleTables(bool, bool) {}
int16_t TVlnLocalSession::DropTable(int, bool) { return 0; }

// Both names are reduced by VlnRelationNameOf first, so different spellings match when they reduce
// to the same name.
bool VlnSameRelationName(const std::string& a, const std::string& b) {
  return VlnRelationNameOf(a) == VlnRelationNameOf(b);
}
bool VlnIsValidColumnRef(int32_t, int) { return false; }
