/*
 * Binds a data set to one engine table: OpenEngineCursor puts a cursor on the relation that
 * OpenRelation opens, and InternalOpen then applies index, master link and filter to it. Level,
 * language driver, encryption method and capacity are requests while the table is closed, which
 * HeaderSpec collects; opening replaces them with the stored values. Read-only and exclusive use
 * can change only while the table is closed, whereas an index can also be switched on an open one.
 * Failures to open or to select an index are raised as database errors.
 */
#include "components/table/VlnTable.h"

#include "components/dataset/VlnEngineText.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace VlnDataSet {

TVlnTable::TVlnTable(TComponent* owner) : TVlnDataSet(owner), masterLink_(std::make_unique<TMasterDataLink>(this)) {
  masterLink_->OnMasterChange = [this] { MasterChanged(); };
  masterLink_->OnMasterDisable = [this] { MasterDisabled(); };
}

TVlnTable::~TVlnTable() {
  BeginDestroy();
  // An exception must not leave a destructor, so errors while closing are dropped and the master
  // link is still detached.
  try {
    if (Active()) Close();
  } catch (...) {
  }
  masterLink_->SetDataSource(nullptr);
}

void TVlnTable::CheckClosed() {
  if (Active()) DatabaseErrorFmt("Operation kann mit einer geöffneten Datenmenge nicht ausgeführt werden");
}

void TVlnTable::SetTableName(const std::string& name) {
  // While the component is being loaded the name is accepted without the check.
  if ((ComponentState() & (csLoading | csReading)) == 0) CheckClosed();
  tableName_ = name;
}

void TVlnTable::SetTableLevel(int32_t level) {
  if (level < 1 || level > 5) DatabaseError("Gültige Tabellen-Level sind 1 bis 5");
  tableLevel_ = level;
}

void TVlnTable::SetReadOnly(bool value) {
  CheckClosed();
  readOnly_ = value;
}

void TVlnTable::SetExclusive(bool value) {
  CheckClosed();
  exclusive_ = value;
}

void TVlnTable::SetIndexName(const std::string& name) {
  indexName_ = name;
  // On a closed table the name is only remembered; InternalOpen selects the index later.
  if (!Active()) return;
  CheckBrowseMode();
  SelectIndex();
  First();
}

TVlnTableHeaderSpec TVlnTable::HeaderSpec() const {
  TVlnTableHeaderSpec spec;
  spec.TableName = tableName_;
  spec.TableLevel = tableLevel_;
  spec.LangDriver = LangDriver;
  spec.EncryptionMethod = EncryptionMethod;
  spec.Capacity = Capacity;
  return spec;
}

int16_t TVlnTable::OpenRelation() {
  ConnectDatabase();
  if (tableName_.empty()) DatabaseErrorFmt("No table name defined for \"%s\".", Name().c_str());
  TVlnDatabase* database = GetDatabase();
  // The engine would open the table of the name's stand-in characters.
  ToEngineName(tableName_);
  const std::u16string name = hvUtf8ToWide(tableName_);
  // With the link tables behind its relation columns: without them the
  // engine cannot read or write a relation list, and windows bind through
  // this component.
  int16_t relation =
      database->OpenTableWithLinks(name, Password, database->OpenMode(exclusive_, 15, FlushMode), 1);
  // Only the result -1 gets a second attempt, and only if neither table nor database is read-only;
  // any other failure is reported at once.
  if (relation == -1 && !readOnly_ && !database->ReadOnly())
    relation = database->OpenTableWithLinks(name, Password, database->OpenMode(exclusive_, 0, FlushMode), 1);
  if (relation <= 0)
    VlnDatabaseErrorFmt(SessionHandle(), relation == 0 ? -1 : relation, "Opening table \"%s\"", tableName_.c_str());
  return relation;
}

void TVlnTable::OpenEngineCursor() {
  // Keeps an existing cursor, so a repeated call does not open the relation twice.
  if (CursorHandle() > 0) return;
  const int16_t relation = OpenRelation();
  const std::string cursorName = Name().empty() ? "VCLTable_" : "VCLTable_For_" + tableName_;
  const int32_t cursor = VlnOpenCursor(relation, ToEngineText(cursorName).c_str());
  if (cursor <= 0)
    VlnDatabaseErrorFmt(SessionHandle(), cursor == 0 ? -1 : cursor, "VorlaneDB Tabelle %s öffnen", tableName_.c_str());
  SetCursorHandle(cursor);
}

void TVlnTable::InternalOpen() {
  TVlnDataSet::InternalOpen();
  tableLevel_ = TVlnDataSet::TableLevel();
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
  if (VlnGetTableHeader(VlnGetCursorRelation(CursorHandle()), header.data()) >= 0) {
    LangDriver.assign(reinterpret_cast<const char*>(header.data() + 258), 3);
    // Cuts the three bytes at the first zero: "AB" and a zero byte give a length of 2.
    LangDriver.resize(LangDriver.find('\0') == std::string::npos ? 3 : LangDriver.find('\0'));
    EncryptionMethod = header[262];
    // Little-endian: the bytes 0, 1, 0, 0 give 256. The top byte is widened to unsigned first, so
    // its shift does not run into the sign bit.
    Capacity = static_cast<int32_t>(header[264] | header[265] << 8 | header[266] << 16 |
                                    static_cast<uint32_t>(header[267]) << 24);
  }
  AllocKeyBuffers();
  UpdateFulltextIndexDefs();
  UpdateConstraints();
  UpdateForeignKeyDefs();
  SelectIndex();
  if (masterSource_ != nullptr) {
    UpdateMasterLink();
    LinkToMaster();
  }
  filterApplied_ = false;
  EnsureFilterApplied();
  if (Filtered() && HasFilter()) VlnSetMarkOrder(CursorHandle(), 1);
}

void TVlnTable::InternalClose() {
  FreeKeyBuffers();
  TVlnDataSet::InternalClose();
}

int32_t TVlnTable::RelationHandle() {
  return CursorHandle() > 0 ? VlnGetCursorRelation(CursorHandle()) : 0;
}

TVlnFieldRole TVlnTable::RoleOf(TField& field) {
  // Field numbers start at 1; calculated fields and numbers outside the definitions must be sorted
  // out before FieldDefOf looks one up.
  if (field.FieldKind() != fkData || field.FieldNo() < 1 || field.FieldNo() > FieldDefsVln().Count())
    return TVlnFieldRole::Plain;
  switch (FieldDefOf(field).DataTypeVln()) {
    case dtLink:
      return TVlnFieldRole::Link;
    case dtRelation:
      return TVlnFieldRole::Relation;
    case dtAutoInc:
      return TVlnFieldRole::AutoInc;
    default:
      return TVlnFieldRole::Plain;
  }
}

void TVlnTable::SelectIndex() {
  // The name is kept in the form IndexFileName returns, and it stays set even when the selection
  // below fails.
  indexName_ = IndexFileName(indexName_);
  const int32_t status = VlnSelectIndex(CursorHandle(), ToEngineName(indexName_).c_str());
  if (status == kVlnStatusNoIndex) DatabaseErrorFmt("Index %s existiert nicht", indexName_.c_str());
  if (status != 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Index %s existiert nicht", indexName_.c_str());
}

}  // namespace VlnDataSet
