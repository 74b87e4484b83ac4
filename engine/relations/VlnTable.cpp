// The engine table's files and life cycle: which files make up a table and
// how they are named (data file, memo and blob files, the lock file and
// change log beside it, the journal base, the ".cin" side file), creating
// them, the order of an open and of a close (an open that fails part-way
// closes what it opened and leaves no lock file), renaming all files
// together, building the column definitions from the data file, and the
// simple relation answers that come straight from the data file or the
// lock file.  Also the free helpers VlnSanitizeName and
// VlnHasRelationColumnTo.
#include "engine/relations/VlnTable.h"

#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"

TVlnTable::TVlnTable(TVlnServices* services) : TVlnRelation(services) {}

TVlnTable::~TVlnTable() {
  // A destructor must not throw: whatever the close reports is already
  // recorded in the services.
  try {
    if (IsOpen()) CloseAndRelease();
  } catch (const Exception&) {
  }
  // TODO: free lock file, memo, blob and data file objects, the check and
  // foreign-key lists and the full-text list in that order.
}

void TVlnTable::SetFileLevel(int16_t) {
  // TODO: make the file objects and set the data file's level.
  VlnRaiseEngineError(vleNotSupported, "SetFileLevel");
}

void TVlnTable::SetTableKeyDescriptor(const TVlnShortKeyDescriptor&) {
  // TODO: hand the table key to the data file.
  VlnRaiseEngineError(vleNotSupported, "SetTableKeyDescriptor");
}

void TVlnTable::CreateDataFileObject(ThvFileSystem*) {
  // TODO: data, memo and blob file objects on client storages.
  VlnRaiseEngineError(vleNotSupported, "CreateDataFileObject");
}

int16_t TVlnTable::CreateFiles(TVlnNamedDefs*, TVlnNamedDefs*) {
  return -vleNotSupported;  // TODO: create data, memo, blob and index files.
}

int16_t TVlnTable::DoOpen(int32_t) {
  return -vleNotSupported;  // TODO: the open sequence.
}

int16_t TVlnTable::DoClose() {
  return -vleNotSupported;  // TODO: the close sequence.
}

int16_t TVlnTable::ResetName() {
  return -vleNotSupported;  // TODO: the relation's reset, then LoadColumnDefs.
}

int16_t TVlnTable::AfterCreate() {
  return -vleNotSupported;  // TODO: the session's create hook (0).
}

int16_t TVlnTable::RenameFiles(const std::string&) {
  return -vleNotSupported;  // TODO: rename every file and reopen.
}

void TVlnTable::LoadColumnDefs() {
  // TODO: column definitions from the field descriptors.
  VlnRaiseEngineError(vleNotSupported, "LoadColumnDefs");
}

int16_t TVlnTable::OpenLockFile() {
  return -vleNotSupported;  // TODO: make and open the lock file.
}

std::string TVlnTable::StorageDirectory() {
  // TODO: the storage directory.
  VlnRaiseEngineError(vleNotSupported, "StorageDirectory");
}

std::string TVlnTable::SideFileBasePath() {
  // TODO: the lock-file base.
  VlnRaiseEngineError(vleNotSupported, "SideFileBasePath");
}

std::string TVlnTable::SideFileBaseName() {
  // TODO: the journal base.
  VlnRaiseEngineError(vleNotSupported, "SideFileBaseName");
}

void TVlnTable::EnterSection() {
  // TODO: enter the section and count the depth.
  VlnRaiseEngineError(vleNotSupported, "EnterSection");
}

void TVlnTable::LeaveSection() {
  // TODO: leave the section and count the depth.
  VlnRaiseEngineError(vleNotSupported, "LeaveSection");
}

bool TVlnTable::TryEnterSection() {
  // TODO: try to enter the section.
  VlnRaiseEngineError(vleNotSupported, "TryEnterSection");
}

void TVlnTable::GetUsageInfo(TVlnTableUsage&) {
  // TODO: the lock file's usage record.
  VlnRaiseEngineError(vleNotSupported, "GetUsageInfo");
}

void TVlnTable::GetDirectory(int, std::string&) {
  // TODO: directory of the file path.
  VlnRaiseEngineError(vleNotSupported, "GetDirectory");
}

TVlnEncryption* TVlnTable::GetEncryption() {
  // TODO: the data file's encryption.
  VlnRaiseEngineError(vleNotSupported, "GetEncryption");
}

bool TVlnTable::IsOpen() {
  return false;  // TODO: the data file exists and is open.
}

bool TVlnTable::IsReadOnly() {
  // TODO: open flags & 0x000F = 0.
  VlnRaiseEngineError(vleNotSupported, "IsReadOnly");
}

bool TVlnTable::IsExclusive() {
  // TODO: open flag 0x0100.
  VlnRaiseEngineError(vleNotSupported, "IsExclusive");
}

void TVlnTable::GetFileName(std::string&) {
  // TODO: file name with extension.
  VlnRaiseEngineError(vleNotSupported, "GetFileName");
}

void TVlnTable::GetTableName(std::string&) {
  // TODO: file name without extension.
  VlnRaiseEngineError(vleNotSupported, "GetTableName");
}

int16_t TVlnTable::GetLevel() {
  // TODO: the data file's level, 5 without data file.
  VlnRaiseEngineError(vleNotSupported, "GetLevel");
}

int32_t TVlnTable::GetRecordSize() {
  // TODO: the data file's record size.
  VlnRaiseEngineError(vleNotSupported, "GetRecordSize");
}

int32_t TVlnTable::GetRecordCount() {
  // TODO: the data file's record count.
  VlnRaiseEngineError(vleNotSupported, "GetRecordCount");
}

int32_t TVlnTable::GetCheckCount() {
  // TODO: number of check constraints.
  VlnRaiseEngineError(vleNotSupported, "GetCheckCount");
}

TVlnCheckDef* TVlnTable::GetCheck(int32_t) {
  // TODO: check constraint n (0-based).
  VlnRaiseEngineError(vleNotSupported, "GetCheck");
}

int32_t TVlnTable::GetForeignKeyCount() {
  // TODO: number of foreign keys.
  VlnRaiseEngineError(vleNotSupported, "GetForeignKeyCount");
}

TVlnForeignKeyDef* TVlnTable::GetForeignKey(int32_t) {
  // TODO: foreign key n (0-based).
  VlnRaiseEngineError(vleNotSupported, "GetForeignKey");
}

ThvFileSystem* TVlnTable::GetFileSystem(int) {
  // TODO: the data file's file system.
  VlnRaiseEngineError(vleNotSupported, "GetFileSystem");
}

int16_t TVlnTable::GetStorageDirectory(std::string&) {
  return -vleNotSupported;  // TODO: the storage directory as text.
}

int16_t TVlnTable::GetColumnSource(int, std::string&, std::string&) {
  return -vleNotSupported;  // TODO: relation name and column name.
}

int32_t TVlnTable::GetCapacity() {
  // TODO: the data file's record capacity.
  VlnRaiseEngineError(vleNotSupported, "GetCapacity");
}

int TVlnTable::FindColumnByName(const std::string&) {
  // TODO: drop a leading "$", then the relation's resolution.
  VlnRaiseEngineError(vleNotSupported, "FindColumnByName");
}

int16_t TVlnTable::GetTableKeyDescriptor(TVlnKeyDescriptor&) {
  return -vleNotSupported;  // TODO: the data file's key block.
}

int32_t TVlnTable::FirstRecordNo() {
  return -vleNotSupported;  // TODO: from the data file.
}

int32_t TVlnTable::NextRecordNo(int32_t) {
  return -vleNotSupported;  // TODO: from the data file.
}

int32_t TVlnTable::PriorRecordNo(int32_t) {
  return -vleNotSupported;  // TODO: from the data file.
}

int32_t TVlnTable::LastRecordNo() {
  return -vleNotSupported;  // TODO: from the data file.
}

int TVlnTable::GetUserCount() {
  return -vleNotSupported;  // TODO: the lock file's user count, 0 without.
}

std::string VlnSanitizeName(const std::string& name) {
  // TODO: spaces to "_", drop "^", trim trailing "_".
  VlnRaiseEngineError(vleNotSupported, name);
}

bool VlnHasRelationColumnTo(TVlnRelation&, const std::string& fileName) {
  // TODO: compare the relation-table file names of the "Relation" columns.
  VlnRaiseEngineError(vleNotSupported, fileName);
}
