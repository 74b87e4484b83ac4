// The engine table's indexes: which index gets which slot and name at open
// and at create (candidate keys, sys_Inr, sys_Id, link columns, foreign
// keys), the index objects in slots 0 to 50, the data file's index-name
// list and its publication to the other sessions, creating, dropping,
// renaming and regenerating single indexes, and the full-text indexes:
// their numbered list, creating them with their dictionary table, opening,
// building, dropping and searching them.
#include "engine/relations/VlnTable.h"

#include "foundation/VlnErrors.h"

void TVlnTable::AssignKeyIndexes(TVlnNamedDefs*) {
  // TODO: slots for keys, system indexes, links and foreign keys.
  VlnRaiseEngineError(vleNotSupported, "AssignKeyIndexes");
}

int16_t TVlnTable::OpenIndex(int, const std::string&) {
  return -vleNotSupported;  // TODO: make the slot's index object.
}

void TVlnTable::CloseIndex(int) {
  // TODO: free the slot, move the slots above down.
  VlnRaiseEngineError(vleNotSupported, "CloseIndex");
}

TVlnIndexFile* TVlnTable::GetIndex(int) {
  // TODO: the object in the slot.
  VlnRaiseEngineError(vleNotSupported, "GetIndex");
}

void TVlnTable::CloseIndexFiles() {
  // TODO: close and free every index and full-text index.
  VlnRaiseEngineError(vleNotSupported, "CloseIndexFiles");
}

void TVlnTable::ReloadIndexList() {
  // TODO: open the listed indexes not open yet.
  VlnRaiseEngineError(vleNotSupported, "ReloadIndexList");
}

int16_t TVlnTable::RewriteIndexList() {
  return -vleNotSupported;  // TODO: the list from the slots and full-text indexes.
}

void TVlnTable::PublishIndexList() {
  // TODO: rewrite the list, publish its count in the lock file.
  VlnRaiseEngineError(vleNotSupported, "PublishIndexList");
}

void TVlnTable::NotifyIndexChanged(int) {
  // TODO: rewrite the list, tell the listeners.
  VlnRaiseEngineError(vleNotSupported, "NotifyIndexChanged");
}

int16_t TVlnTable::CreateIndex(const std::string&, const std::u16string&, const TVlnProgress&, int32_t, bool) {
  return -vleNotSupported;  // TODO: create and build a user index.
}

int16_t TVlnTable::DeleteIndex(int) {
  return -vleNotSupported;  // TODO: drop the index under the share lock.
}

int16_t TVlnTable::RenameIndex(int, const std::string&) {
  return -vleNotSupported;  // TODO: rename the index file under the share lock.
}

int16_t TVlnTable::ResetSystemIndex(int, bool) {
  return -vleNotSupported;  // TODO: regenerate sys_Inr or sys_Id with a record-number part.
}

int16_t TVlnTable::RebuildIndexes(const TVlnProgress&) {
  return -vleNotSupported;  // TODO: regenerate every slot.
}

int16_t TVlnTable::IndexFirst(int, uint8_t*) {
  return -vleNotSupported;  // TODO: the relation's step under the read lock.
}

int16_t TVlnTable::IndexNext(int, uint8_t*) {
  return -vleNotSupported;  // TODO: the relation's step under the read lock.
}

int16_t TVlnTable::IndexLast(int, uint8_t*) {
  return -vleNotSupported;  // TODO: the relation's step under the read lock.
}

int16_t TVlnTable::IndexPrior(int, uint8_t*) {
  return -vleNotSupported;  // TODO: the relation's step under the read lock.
}

int TVlnTable::OrderNoByName(const std::string&) {
  return -vleNotSupported;  // TODO: mark order, record-number order or index number.
}

std::unique_ptr<TVlnCandidateKeyDef> TVlnTable::GetPrimaryKeyDef() {
  // TODO: the primary index's definition as a key definition.
  VlnRaiseEngineError(vleNotSupported, "GetPrimaryKeyDef");
}

bool TVlnTable::HasPrimaryKey() {
  // TODO: the sys_Primary slot is set.
  VlnRaiseEngineError(vleNotSupported, "HasPrimaryKey");
}

int TVlnTable::AddFulltextIndexEntry(const std::string&) {
  return -vleNotSupported;  // TODO: a new full-text index object in the list.
}

int16_t TVlnTable::AddFulltextIndex(const std::string&, const std::string&, const TVlnProgress&,
                                    const std::string&) {
  return -vleNotSupported;  // TODO: create, attach and build a full-text index.
}

int16_t TVlnTable::CreateFulltextIndex(const std::string&, const std::string&, const TVlnProgress&,
                                       const std::string&) {
  return -vleNotSupported;  // TODO: AddFulltextIndex, then open it.
}

int16_t TVlnTable::DeleteFulltextIndex(int) {
  return -vleNotSupported;  // TODO: close, delete the file, remove the entry.
}

bool TVlnTable::EnsureFulltextIndexOpen(int) {
  return false;  // TODO: open the entry when present.
}

int16_t TVlnTable::OpenFulltextIndex(int) {
  return -vleNotSupported;  // TODO: open the file and the dictionary.
}

int16_t TVlnTable::OpenFulltextDictionary(int) {
  return -vleNotSupported;  // TODO: attach an accessor on the dictionary table.
}

int16_t TVlnTable::ResolveFulltextColumns(int) {
  return -vleNotSupported;  // TODO: column numbers from the column-list text.
}

int16_t TVlnTable::BuildFulltextIndex(int, const TVlnProgress&) {
  return -vleNotSupported;  // TODO: count every record's words.
}

int16_t TVlnTable::RebuildAllFulltextIndexes() {
  return -vleNotSupported;  // TODO: build every entry.
}

TVlnFulltextIndex* TVlnTable::GetFulltextIndex(int) {
  return nullptr;  // TODO: entry n.
}

int TVlnTable::GetFulltextIndexCount() {
  return -vleNotSupported;  // TODO: the list length.
}

int TVlnTable::FindFulltextIndex(const std::string&) {
  return -vleNotSupported;  // TODO: the entry of that name, 0 when none.
}

int16_t TVlnTable::FulltextSearch(const std::string&, const std::u16string&, TVlnFulltextResult&, int, int32_t) {
  return -vleNotSupported;  // TODO: search a full-text index or, below level 4, the link table.
}
