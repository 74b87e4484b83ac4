// The table component's definitions as the engine keeps them (full-text
// indexes, check constraints, foreign keys), its file and usage, its key
// fields, copying its settings, and the components it points to.
#include <algorithm>
#include <string>
#include <vector>

#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "components/dataset/VlnEngineText.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace VlnDataSet {

// Fills the table component's full-text index, check and foreign key definitions from the engine,
// and handles its file name, usage record, key fields, copied settings and links to other
// components. The three Update methods pass a lambda to WithCursorFor, which calls it with the
// relation of the open cursor, or opens a cursor for the read and closes it again, also when the
// read throws. Each lambda clears its collection before refilling it, so repeated calls add no
// duplicates.
template <typename Read>
void TVlnTable::WithCursorFor(Read read) {
  if (CursorHandle() > 0) {
    read(static_cast<int16_t>(VlnGetCursorRelation(CursorHandle())));
    return;
  }
  // Stands outside the try: when opening throws, the read has not run, so the definitions held so
  // far are kept.
  OpenEngineCursor();
  try {
    read(static_cast<int16_t>(VlnGetCursorRelation(CursorHandle())));
  } catch (...) {
    VlnCloseCursor(CursorHandle());
    // A positive handle counts as an open cursor above, so a closed one must not stay behind.
    SetCursorHandle(0);
    throw;
  }
  VlnCloseCursor(CursorHandle());
  SetCursorHandle(0);
}

void TVlnTable::UpdateFulltextIndexDefs() {
  WithCursorFor([this](int16_t relation) {
    fulltextIndexDefs_.Clear();
    const int32_t count = VlnGetFulltextIndexCount(relation);
    // Full-text indexes and foreign keys are numbered from 1, checks from 0: with a count of 2 the
    // engine is asked for 1 and 2 here, but for 0 and 1 in UpdateConstraints.
    for (int32_t n = 1; n <= count; ++n) {
      std::vector<uint8_t> info(kVlnFulltextIndexInfoSize, 0);
      const int32_t status = VlnGetFulltextIndexInfo(relation, static_cast<int16_t>(n), info.data());
      TVlnFulltextIndexDef def = VlnReadFulltextIndexInfo(info.data());
      // An index that cannot be read stays in the list with this text as its fields, whereas
      // unreadable checks and foreign keys are skipped.
      if (status < 0) {
        def.Fields = "DEFECT, DELETE AND RECREATE";
        def.Dictionary.clear();
      }
      fulltextIndexDefs_.Add() = def;
    }
  });
}

void TVlnTable::UpdateConstraints() {
  WithCursorFor([this](int16_t relation) {
    Constraints().Clear();
    const int32_t count = VlnGetCheckCount(relation);
    for (int32_t n = 0; n < count; ++n) {
      std::vector<uint8_t> record(kVlnCheckRecordSize, 0);
      if (VlnGetCheckInfo(relation, static_cast<int16_t>(n), record.data()) < 0) continue;
      Constraints().Add() = VlnReadCheckRecord(record.data());
    }
  });
}

void TVlnTable::UpdateForeignKeyDefs() {
  WithCursorFor([this](int16_t relation) {
    ForeignKeyDefs().Clear();
    const int32_t count = VlnGetForeignKeyCount(relation);
    for (int32_t n = 1; n <= count; ++n) {
      std::vector<uint8_t> record(kVlnForeignKeyRecordSize, 0);
      if (VlnGetForeignKeyInfo(relation, static_cast<int16_t>(n), record.data()) < 0) continue;
      ForeignKeyDefs().Add() = VlnReadForeignKeyRecord(record.data());
    }
  });
}

std::string TVlnTable::GetTableFileName() {
  if (Active()) {
    std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
    const int32_t status = VlnGetTableHeader(VlnGetCursorRelation(CursorHandle()), header.data());
    if (status < 0) VlnDatabaseError(SessionHandle(), "Retrieving table info", status);
    const auto* name = reinterpret_cast<const char*>(header.data());
    // The search stops after 255 bytes, so a name without a terminator does not run on into the
    // rest of the header.
    return FromEngineText(std::string(name, std::find(name, name + 255, '\0')));
  }
  std::string directory;
  TVlnDatabase* database = VlnFindDatabaseComponent(DatabaseName());
  // Without a database component of that name, or when the component's own DatabaseName is empty,
  // the name itself serves as the directory.
  if (database != nullptr && !database->DatabaseName().empty())
    directory = database->DatabaseType() == dbtSingleFile ? "\\" : database->Location();
  else
    directory = DatabaseName();
  return VlnTableFileName(directory, tableName_);
}

std::vector<uint8_t> TVlnTable::GetTableUsage() {
  CheckActive();
  // Room for the head and one entry per session slot, grown while the
  // engine says it is too small.
  std::vector<uint8_t> usage(28 + 276 * 64, 0);
  for (;;) {
    const int32_t status = VlnGetTableUsage(CursorHandle(), usage.data(), static_cast<int32_t>(usage.size()));
    // The buffer starts at 28 + 276 * 64 = 17692 bytes and doubles up to ten times, to 18116608;
    // past the limit the status goes on to the test below.
    if (status == kVlnStatusBufferTooSmall && usage.size() < (1u << 24)) {
      usage.assign(usage.size() * 2, 0);
      continue;
    }
    if (status < 0) VlnDatabaseError(SessionHandle(), "Retrieving table usage", status);
    // Returned at full buffer size, so its length does not tell how many entries are filled.
    return usage;
  }
}

std::string TVlnTable::PSGetKeyFields() {
  // Index definitions prepared for a table not yet created yield no key.
  if (tableName_.empty() || !Exists()) return {};
  if (!IndexDefs().Updated) UpdateIndexDefs();
  for (int i = 0; i < IndexDefs().Count(); ++i) {
    const TIndexDef& def = IndexDefs()[i];
    // With ByName on Name (not unique) and ByNr on Nr (unique), the first is passed over and "Nr"
    // is returned.
    if ((def.Options & ixUnique) == 0 || def.Fields.empty()) continue;
    bool all = true;
    for (const std::string& field : SplitFieldNames(def.Fields))
      if (FieldDefsVln().Find(field) == nullptr && FindField(field) == nullptr) all = false;
    if (all) return def.Fields;
  }
  return {};
}

void TVlnTable::Assign(TVlnTable& source) {
  SetTableName(source.tableName_);
  EncryptionMethod = source.EncryptionMethod;
  Password = source.Password;
  SetReadOnly(source.readOnly_);
  SetExclusive(source.exclusive_);
  indexName_ = source.indexName_;
  // Relies on source being another object, since clearing comes before copying.
  IndexDefs().Clear();
  for (int i = 0; i < source.IndexDefs().Count(); ++i) {
    const TIndexDef& from = source.IndexDefs()[i];
    IndexDefs().Add(from.Name, from.Fields, from.Options).Expression = from.Expression;
  }
  // Makes PSGetKeyFields on the copy reread the definitions just when it would on the source.
  IndexDefs().Updated = source.IndexDefs().Updated;
  fulltextIndexDefs_.Assign(source.fulltextIndexDefs_);
  FulltextIndexName = source.FulltextIndexName;
  // Goes through the setter, which registers for the free notification; a bare pointer copy would
  // dangle once that table is freed.
  SetFullTextTable(source.fullTextTable_);
  SetMasterSource(source.masterSource_);
  SetMasterFields(source.masterFields_);
  SetDetailFields(source.detailFields_);
  LangDriver = source.LangDriver;
  Capacity = source.Capacity;
  FlushMode = source.FlushMode;
}

void TVlnTable::SetFullTextTable(TVlnTable* table) {
  if (table == fullTextTable_) return;
  if (fullTextTable_ != nullptr) RemoveFreeNotification(fullTextTable_);
  fullTextTable_ = table;
  if (table != nullptr) FreeNotification(table);
}

void TVlnTable::Notification(TComponent* component, TOperation operation) {
  TVlnDataSet::Notification(component, operation);
  if (operation != opRemove) return;
  // Cleared directly, because SetFullTextTable would call RemoveFreeNotification on the component
  // being removed.
  if (component == fullTextTable_) fullTextTable_ = nullptr;
  if (component == masterSource_) {
    masterSource_ = nullptr;
    masterLink_->SetDataSource(nullptr);
  }
}

void TVlnTable::CreateFulltextLinkIndex(const std::string& fields, const std::string& relationField,
                                        int32_t frequencyLimit, const std::string& stopWordFile) {
  CheckActive();
  if (fullTextTable_ == nullptr || !fullTextTable_->Active())
    DatabaseError("Um einen Volltextindex zu erstellen, muss FullTextTable zugewiesen und geöffnet sein");
  // Called for its effect alone: the relation table has to be open in the session, and the
  // returned file name is not needed.
  OpenRelationTable(relationField);
  std::vector<uint8_t> request =
      VlnFulltextLinkRequest(fullTextTable_->GetTableBaseName(), relationField, fields, frequencyLimit, stopWordFile);
  VlnSetCurrentDataSet(this);
  const int32_t status =
      VlnCreateFulltextLinkIndex(VlnGetCursorRelation(CursorHandle()), request.data(), &VlnProgressCallback);
  // Reset before the status is tested, so a failed build does not leave this table set as the
  // current data set.
  VlnSetCurrentDataSet(nullptr);
  if (status < 0)
    VlnDatabaseErrorFmt(SessionHandle(), status, "Erzeugen des Volltext-Index %s", fullTextTable_->TableName().c_str());
  Refresh();
  fullTextTable_->Refresh();
}

}  // namespace VlnDataSet
