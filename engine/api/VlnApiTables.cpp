// Tables, relations and indexes of the flat engine interface (see
// VlnEngineApi.h).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiRecords.h"
#include "engine/api/VlnApiTexts.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/fulltext/VlnFulltextIndex.h"
#include "engine/relations/fulltext/VlnFulltextScanner.h"
#include "engine/relations/fulltext/VlnLinkFulltext.h"
#include "engine/relations/fulltext/VlnStopWords.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"
#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/storage/VlnBTree.h"
#include "engine/storage/VlnBlobFile.h"
#include "engine/storage/VlnDataFile1.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"

using namespace VlnApi;

namespace {

// Carries out table, index and link calls that arrive as numeric handles, raw record arrays and
// caller buffers. A call first tests whether its handle is remote and, if so, hands the work to
// the remote session. Otherwise WithSession, WithRelation or WithTable resolves the handle and
// runs a lambda that decodes the arguments, calls the engine and turns its result into a status.
// Relation handles come from VlnOpenTable or VlnFindRelation, and the relation calls take them.
// Progress callbacks serve local work only; they are not passed on to a remote session.
constexpr uint16_t kCreatedTableOpenMode = 0xFBFF;
// EnsureTableOpen hands this back negated, so VlnOpenTable compares its result with -94.
constexpr int kNoFreeSlotError = 94;
constexpr int kLevelUnsupportedError = 117;

// The definitions of a create or restructure call, read from its record
// arrays (a null array or a count of 0 or less reads nothing).
struct Definitions {
  // The lists own copies of everything read from the records. Keys(), Checks() and ForeignKeys()
  // return pointers into this object, so it has to outlive the engine call that receives them.
  TVlnFieldSpecList columns;
  TVlnNamedDefs keys;
  TVlnCheckSpecList checks;
  TVlnNamedDefs foreignKeys;

  Definitions(int32_t columnCount, const uint8_t* columnRecords, int16_t keyCount, const uint8_t* keyRecords,
              int16_t checkCount, const uint8_t* checkRecords, int16_t foreignKeyCount,
              const uint8_t* foreignKeyRecords) {
    // The null test sits in the loop condition, so a null array with a positive count leaves the
    // list empty instead of being read. The index is widened to size_t before the multiplication,
    // which keeps the byte offset from overflowing a 32-bit int.
    for (int32_t i = 0; columnRecords != nullptr && i < columnCount; ++i) {
      TVlnFieldSpec spec;
      std::copy_n(columnRecords + static_cast<size_t>(i) * kFieldSpecSize, kFieldSpecSize, spec.bytes.begin());
      columns.push_back(spec);
    }
    for (int i = 0; keyRecords != nullptr && i < keyCount; ++i)
      keys.Add(ReadKey(keyRecords + static_cast<size_t>(i) * kVlnKeyRecordSize));
    for (int i = 0; checkRecords != nullptr && i < checkCount; ++i)
      checks.push_back(ReadCheck(checkRecords + static_cast<size_t>(i) * kVlnCheckRecordSize));
    for (int i = 0; foreignKeyRecords != nullptr && i < foreignKeyCount; ++i)
      foreignKeys.Add(ReadForeignKey(foreignKeyRecords + static_cast<size_t>(i) * kVlnForeignKeyRecordSize));
  }
  // Columns do not count here. VlnRestructureTable uses this to refuse keys, checks and foreign
  // keys for a table of level 3 or lower.
  bool HasConstraints() const { return keys.GetCount() > 0 || !checks.empty() || foreignKeys.GetCount() > 0; }
  // An empty list becomes a null pointer, so the engine is told "none given" in one way whether
  // the caller passed a null array, a zero count or a negative one.
  TVlnNamedDefs* Keys() { return keys.GetCount() > 0 ? &keys : nullptr; }
  TVlnCheckSpecList* Checks() { return checks.empty() ? nullptr : &checks; }
  TVlnNamedDefs* ForeignKeys() { return foreignKeys.GetCount() > 0 ? &foreignKeys : nullptr; }
};

// The engine's progress reports passed to the caller's callback.
TVlnRelation::TVlnProgress IndexProgress(TVlnApiProgressCallback callback) {
  // A null callback gives a null progress object rather than a wrapper, as the wrapper would call
  // through the null pointer on the first report.
  if (callback == nullptr) return nullptr;
  // What the callback returns is dropped here, so its answer has no effect on an index build;
  // CopyProgress does pass the answer on.
  return [callback](int32_t done, int32_t total) { callback(done, total); };
}

TVlnCopyProgress CopyProgress(TVlnApiProgressCallback callback) {
  if (callback == nullptr) return nullptr;
  // The callback's answer goes back to the engine as an int, unlike in IndexProgress.
  return [callback](int32_t done, int32_t total) { return static_cast<int>(callback(done, total)); };
}

// A name that a string list's comma text would quote.
bool NeedsQuotes(const std::string& name) {
  for (char ch : name) {
    // Plain char may be signed. Without the cast a byte such as 0xE4 would compare as -28, count
    // as below the space and force quotes around names with accented letters.
    const auto byte = static_cast<uint8_t>(ch);
    if (byte <= ' ' || ch == ',' || ch == '"') return true;
  }
  return false;
}

// Builds the list in comma text form first: plain names as they are, others in quotes with inner
// quotes doubled. The separators become semicolons at the end, so the names Orders and My Table
// give Orders;"My Table".
std::string TableNameList(TVlnLocalSession& session) {
  std::vector<std::string> names;
  session.GetTableNames(names);
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += ',';
    if (!NeedsQuotes(names[i])) {
      list += names[i];
      continue;
    }
    list += '"';
    // A quote inside the name is written twice, so a"b appears as "a""b" and a reader can tell it
    // from the closing quote.
    for (char ch : names[i]) list += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    list += '"';
  }
  std::replace(list.begin(), list.end(), ',', ';');
  return list;
}

// Walks the whole cursor table, which holds cursors of more than one session. A slot number means
// something only within its session, so both the session and the slot have to match before a
// cursor is closed.
void CloseCursorsOfSlot(TVlnLocalSession& session, int slot) {
  for (int handle = 1; handle <= kVlnCursorTableSize; ++handle) {
    TVlnCursor* cursor = VlnGetCursor(handle);
    if (cursor != nullptr && cursor->Session() == &session && cursor->Slot() == slot) VlnCursorTableClose(handle);
  }
}

bool HasExtension(const std::string& name) {
  // Both slash kinds count as separators, and a dot matters only after the last one. In
  // "data.v2/orders" the dot is at 4 and the slash at 7, so the name has no extension;
  // "data.v2/orders.dat" has one.
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The size of the table's data file as its file system lists it.
int64_t DataFileBytes(TVlnTable& table) {
  TVlnDataFile1* data = table.DataFile();
  if (data == nullptr) return 0;
  ThvFileSystem* fs = data->GetFileSystem();
  ThvFindFileRec found;
  // The data file's own end position is the fallback. It stands when there is no file system
  // object or when the lookup by name finds nothing.
  int64_t bytes = data->DataEnd();
  if (fs != nullptr && fs->FindFirst(data->FileName(), 0, found)) bytes = found.size;
  if (fs != nullptr) fs->FindClose(found);
  return bytes;
}

// Rounds down and keeps the result within 0 to INT32_MAX: 1535 bytes give 1, 1023 bytes give 0 and
// a negative size gives 0. The clamp comes before the cast, so a huge file cannot wrap to a
// negative number.
int32_t KB(int64_t bytes) { return static_cast<int32_t>(std::clamp<int64_t>(bytes / 1024, 0, INT32_MAX)); }

// Relation functions that need an engine table: -17 for a query result.
template <typename Body>
int32_t WithTable(int32_t relation, Body body) noexcept {
  return WithRelation(relation, kVlnStatusInvalidRelation,
                      [&](TVlnLocalSession& session, int slot, TVlnRelation& found) -> int32_t {
                        // AsTable yields null for a relation that is not an engine table. Testing
                        // it here lets the bodies take a reference and use table-only calls
                        // without a check of their own.
                        TVlnTable* table = AsTable(found);
                        if (table == nullptr) return kVlnStatusInvalidRelation;
                        return body(session, slot, *table);
                      });
}

}  // namespace

// ---- tables of a session ---------------------------------------------------

int32_t VlnOpenTable(int32_t session, const uint16_t* tableName, const uint16_t* password, int16_t openMode,
                     uint8_t serverOption, uint8_t openRelated) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) {
      return remote.OpenTable(tableName, password, openMode, serverOption, openRelated);
    });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    SecretText secret(WideText(password));
    const std::string name = hvWideToAnsi(WideText(tableName));
    const int16_t slot =
        local.EnsureTableOpen(name, secret.text, static_cast<uint16_t>(openMode), openRelated != 0, false);
    if (slot == -kNoFreeSlotError) return kVlnStatusNoMemory;
    if (slot == -vleInvalidCredentials) return kVlnStatusWrongPassword;
    if (slot <= 0) return kVlnStatusCannotOpenTable;
    // Registration needs system tables to write to, so a session without them skips it and still
    // returns a usable handle.
    if (local.HasSystemTables()) local.RegisterTable(local.GetRelation(slot));
    // Callers get a relation handle, not the slot. The slot is unique only inside its session,
    // while the handle also leads WithRelation back to the session.
    return local.GetRelationHandle(slot);
  });
}

int32_t VlnFindRelation(int32_t session, const uint16_t* tableName) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.FindRelation(tableName); });
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    // This call asks only for a started session, so one that is not active answers 0, "not found",
    // where VlnOpenTable insists on an active session.
    if (!local.IsActive()) return 0;
    const std::string name = hvWideToAnsi(WideText(tableName));
    int slot = local.FindTable(name);
    // The name is tried as given first. Only when that fails and it has no extension is ".dat"
    // added, so "orders" also finds a table opened as "orders.dat", while "orders.tmp" is not
    // tried again.
    if (slot <= 0 && !HasExtension(name)) slot = local.FindTable(name + ".dat");
    // A relation closed in its slot is not found: opening the table by
    // name opens it there again.
    TVlnRelation* relation = slot > 0 ? local.GetRelation(slot) : nullptr;
    return relation != nullptr && relation->IsOpen() ? local.GetRelationHandle(slot) : 0;
  });
}

int32_t VlnTableExists(int32_t session, const char* tableFileName) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.TableExists(tableFileName); });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    std::string name = Text(tableFileName);
    // An empty name has to be caught before the extension is added; otherwise the test would be
    // for a file called ".dat".
    if (name.empty()) return 0;
    if (!HasExtension(name)) name += ".dat";
    return VlnTableFileExists(&local, name) ? 1 : 0;
  });
}

int32_t VlnGetTableNames(int32_t session, char* buffer, int32_t n) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.GetTableNames(buffer, n); });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    const std::string list = TableNameList(local);
    // With n at 0 or below the buffer is not touched, so a caller can ask for the length first and
    // call again with a buffer of the right size.
    if (n > 0) CopyText(list, buffer, n);
    // This is the length of the whole list, even when the buffer was too small to take it. It does
    // not count a terminating null.
    return static_cast<int32_t>(list.size());
  });
}

int32_t VlnCreateTable(int32_t session, const uint8_t* header, const uint16_t* password, int16_t columnCount,
                       const uint8_t* columns, int16_t keyCount, const uint8_t* keys, int16_t checkCount,
                       const uint8_t* checks, int16_t foreignKeyCount, const uint8_t* foreignKeys) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) {
      return remote.CreateTable(header, password, columnCount, columns, keyCount, keys, checkCount, checks,
                                foreignKeyCount, foreignKeys);
    });
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    // The header carries the table's name, level and encryption, so there is nothing to create
    // without it. The test must precede TableHeader::Read.
    if (header == nullptr) return kVlnStatusCannotCreateTable;
    SecretText secret(WideText(password));
    const TableHeader h = TableHeader::Read(header);
    Definitions defs(columnCount, columns, keyCount, keys, checkCount, checks, foreignKeyCount, foreignKeys);
    // Levels outside 1 to 5 become 5: a header with 0 or 9 creates a level 5 table, and one with 3
    // keeps 3. VlnRestructureTable applies the same rule.
    const int16_t level = h.level < 1 || h.level > 5 ? 5 : h.level;
    const int16_t created = local.CreateTable(h.name, h.languageDriver, nullptr, true, defs.Keys(), defs.Checks(),
                                              defs.ForeignKeys(), defs.columns, h.capacity, level, secret.text,
                                              h.encryption);
    if (created < 0) return kVlnStatusCannotCreateTable;
    // Opening it enters it in the system tables.
    const std::u16string openPassword = h.encryption != temDefault ? secret.text : local.GetDefaultPassword();
    const int16_t slot = local.OpenAndRegisterTable(h.name, false, kCreatedTableOpenMode, openPassword);
    // The table was opened only to be registered, so it is closed again and the caller receives no
    // handle. A failed open does not change the result: the table exists by then, and the call
    // still reports success.
    if (slot > 0) local.CloseTable(slot, true, true);
    return kVlnStatusOk;
  });
}

int32_t VlnDeleteTable(int32_t session, const uint16_t* tableName, const uint16_t* password) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session,
                             [&](TVlnRemoteSession& remote) { return remote.DeleteTable(tableName, password); });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    SecretText secret(WideText(password));
    const std::string name = hvWideToAnsi(WideText(tableName));
    // Cursors on the table are closed before the deletion, while the slot still names it. They
    // stay closed even if the deletion then fails. When the table is not open, FindTable gives no
    // positive slot and there is nothing to close.
    if (const int slot = local.FindTable(name); slot > 0) CloseCursorsOfSlot(local, slot);
    const int16_t deleted = local.DeleteTable(name, secret.text, 1, {});
    // Here only 0 means success. A wrong password keeps its own status, so the caller can ask for
    // another one and retry.
    if (deleted == 0) return kVlnStatusOk;
    return deleted == -vleInvalidCredentials ? kVlnStatusWrongPassword : kVlnStatusCannotDeleteTable;
  });
}

int32_t VlnRenameTable(int32_t session, const uint16_t* oldName, const uint16_t* newName, const uint16_t* password) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session,
                             [&](TVlnRemoteSession& remote) { return remote.RenameTable(oldName, newName, password); });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    SecretText secret(WideText(password));
    const int16_t renamed =
        local.RenameTable(hvWideToAnsi(WideText(oldName)), hvWideToAnsi(WideText(newName)), secret.text);
    // A negative result becomes one general status. A wrong password is not told apart here,
    // unlike in VlnDeleteTable.
    return renamed < 0 ? kVlnStatusEngineFailure : kVlnStatusOk;
  });
}

// ---- an open relation ------------------------------------------------------

int32_t VlnCloseRelation(int32_t relation) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) { return remote.CloseRelation(relation); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession& local, int slot, TVlnRelation&) {
    return local.CloseTable(slot, true, true) < 0 ? kVlnStatusCannotDeleteTable : kVlnStatusOk;
  });
}

int32_t VlnGetTableHeader(int32_t relation, uint8_t* header) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation,
                              [&](TVlnRemoteSession& remote) { return remote.GetTableHeader(relation, header); });
  return WithTable(relation, [&](TVlnLocalSession&, int, TVlnTable& table) -> int32_t {
    // A null buffer is allowed: the call then only confirms that the handle names an engine table.
    // VlnGetTableInfo treats a null buffer alike, though it accepts query results too.
    if (header == nullptr) return kVlnStatusOk;
    TableHeader h;
    table.GetFileName(h.name);
    h.level = table.GetLevel();
    // Language driver and encryption come from the data file. Without one, both fields keep the
    // defaults of TableHeader while name, level and capacity are still filled in.
    if (TVlnDataFile1* data = table.DataFile(); data != nullptr) {
      h.languageDriver = data->LanguageDriverName();
      h.encryption = data->EncryptionMethod();
    }
    h.capacity = table.GetCapacity();
    h.Write(header);
    return kVlnStatusOk;
  });
}

int32_t VlnGetTableInfo(int32_t relation, uint8_t* info) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) { return remote.GetTableInfo(relation, info); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession&, int, TVlnRelation& found) {
    if (info == nullptr) return kVlnStatusOk;
    TableInfo i;
    i.recordCount = std::max(found.GetRecordCount(), 0);
    i.columnCount = static_cast<int16_t>(found.ColumnCount());
    i.recordSize = static_cast<int16_t>(found.GetRecordSize());
    // Sizes and status bytes are set for engine tables only. For a query result they keep the
    // defaults of TableInfo, while the counts above are valid for both.
    if (TVlnTable* table = AsTable(found)) {
      const int64_t data = DataFileBytes(*table);
      // The total is added up in bytes and converted once at the end. Two files of 1000 bytes thus
      // give 1 KB, where converting each one first would give 0.
      int64_t total = data;
      if (table->MemoFile() != nullptr) total += table->MemoFile()->FileSize();
      if (table->BlobFile() != nullptr) total += table->BlobFile()->FileSize();
      for (int n = table->GetFirstIndexNo(); n <= table->GetLastIndexNo(); ++n)
        if (TVlnIndexFile* index = table->GetIndex(n); index != nullptr && table->EnsureIndexOpen(n, true))
          total += index->Tree().FileSize();
      i.dataFileKB = KB(data);
      i.tableKB = KB(total);
      // Byte 0 is 1 for a table that can be written. Byte 1 is 1 when the table has no blob file,
      // so it is set by absence, not by presence.
      i.status[0] = table->IsReadOnly() ? 0 : 1;
      i.status[1] = table->BlobFile() != nullptr ? 0 : 1;
    }
    i.Write(info);
    return kVlnStatusOk;
  });
}

int32_t VlnGetTableRecordCount(int32_t relation) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation,
                              [&](TVlnRemoteSession& remote) { return remote.GetTableRecordCount(relation); });
  // A bad handle gives kVlnStatusInvalidCursor here, not the kVlnStatusInvalidRelation of the
  // neighbouring calls, and callers have to test for that value.
  return WithRelation(relation, kVlnStatusInvalidCursor, [&](TVlnLocalSession&, int, TVlnRelation& found) {
    // The count and the status share one return value. A negative engine count is raised to 0 so
    // that it cannot be mistaken for a status.
    return std::max(found.GetRecordCount(), 0);
  });
}

int32_t VlnGetTableName(int32_t relation, char* buffer, int16_t n, uint8_t fullPath) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(
        relation, [&](TVlnRemoteSession& remote) { return remote.GetTableName(relation, buffer, n, fullPath); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession&, int, TVlnRelation& found) {
    std::string name;
    TVlnTable* table = AsTable(found);
    // The full path comes from the table object itself; a query result has no such field here and
    // answers through GetFileName. Without fullPath both kinds give their table name.
    if (fullPath != 0 && table != nullptr)
      name = table->FilePath;
    else if (fullPath != 0)
      found.GetFileName(name);
    else
      found.GetTableName(name);
    CopyText(name, buffer, n);
    return kVlnStatusOk;
  });
}

int32_t VlnGetCheckCount(int32_t relation) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) { return remote.GetCheckCount(relation); });
  return WithRelation(relation, kVlnStatusInvalidRelation,
                      [&](TVlnLocalSession&, int, TVlnRelation& found) { return found.GetCheckCount(); });
}

int32_t VlnGetCheckInfo(int32_t relation, int16_t number, uint8_t* check) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation,
                              [&](TVlnRemoteSession& remote) { return remote.GetCheckInfo(relation, number, check); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession&, int, TVlnRelation& found) {
    // Check numbers start at 0: with three checks, 0 to 2 are valid and 3 is refused. Foreign keys
    // in VlnGetForeignKeyInfo start at 1, so the two loops of a caller differ.
    TVlnCheckDef* def = number >= 0 && number < found.GetCheckCount() ? found.GetCheck(number) : nullptr;
    if (def == nullptr) return kVlnStatusNoIndex;
    // A check without a condition object is written with an empty text. A null buffer turns the
    // call into a test of whether the number exists.
    if (check != nullptr) WriteCheck(check, def->Name(), def->Condition ? def->Condition->Text : std::u16string());
    return kVlnStatusOk;
  });
}

int32_t VlnGetForeignKeyCount(int32_t relation) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) { return remote.GetForeignKeyCount(relation); });
  return WithRelation(relation, kVlnStatusInvalidRelation,
                      [&](TVlnLocalSession&, int, TVlnRelation& found) { return found.GetForeignKeyCount(); });
}

int32_t VlnGetForeignKeyInfo(int32_t relation, int16_t number, uint8_t* foreignKey) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(
        relation, [&](TVlnRemoteSession& remote) { return remote.GetForeignKeyInfo(relation, number, foreignKey); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession&, int, TVlnRelation& found) {
    TVlnForeignKeyDef* def =
        number >= 1 && number <= found.GetForeignKeyCount() ? found.GetForeignKey(number - 1) : nullptr;
    if (def == nullptr) return kVlnStatusUnknownColumn;
    if (foreignKey != nullptr) WriteForeignKey(foreignKey, *def);
    return kVlnStatusOk;
  });
}

int32_t VlnGetIndexNames(int32_t relation, char* buffer, int32_t n) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation,
                              [&](TVlnRemoteSession& remote) { return remote.GetIndexNames(relation, buffer, n); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession&, int, TVlnRelation& found) {
    std::string names;
    bool first = true;
    // The first index number may be negative, so the loop starts at 0 at the lowest. Numbers
    // without an index are skipped and leave no empty place in the list.
    for (int i = std::max(found.GetFirstIndexNo(), 0); i <= found.GetLastIndexNo(); ++i) {
      TVlnIndexFile* index = found.GetIndex(i);
      if (index == nullptr) continue;
      // The flag decides on the comma, not the text collected so far. An index with an empty name
      // before one named A therefore gives ",A" and keeps its place in the list.
      if (!first) names += ',';
      names += index->IndexName;
      first = false;
    }
    CopyText(names, buffer, n);
    return kVlnStatusOk;
  });
}

int32_t VlnCreateIndex(int32_t relation, const char* indexName, const char* definition, uint8_t unique,
                       int32_t capacity, TVlnApiProgressCallback progress) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) {
      return remote.CreateIndex(relation, indexName, definition, unique);
    });
  return WithTable(relation, [&](TVlnLocalSession&, int, TVlnTable& table) -> int32_t {
    // A negative capacity is raised to 0 before it reaches the engine. Whatever makes the creation
    // fail, the caller sees kVlnStatusBadIndexDefinition.
    const int16_t created = table.CreateIndex(Text(indexName), hvAnsiToWide(Text(definition)),
                                              IndexProgress(progress), std::max(capacity, 0), unique != 0);
    return created < 0 ? kVlnStatusBadIndexDefinition : kVlnStatusOk;
  });
}

int32_t VlnDeleteIndex(int32_t relation, const char* indexName) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation,
                              [&](TVlnRemoteSession& remote) { return remote.DeleteIndex(relation, indexName); });
  return WithTable(relation, [&](TVlnLocalSession& local, int, TVlnTable& table) -> int32_t {
    const int slot = table.FindIndexByName(Text(indexName));
    if (slot < 0) {
      // An unknown name is an ordinary answer here. The session's error is cleared so that only
      // the returned status reports it and no later reader takes it for a failure.
      local.Services()->ClearError();
      return kVlnStatusNoIndex;
    }
    return table.DeleteIndex(slot) < 0 ? kVlnStatusCannotDeleteIndex : kVlnStatusOk;
  });
}

int32_t VlnRestructureTable(int32_t relation, const uint8_t* header, const uint16_t* password, int32_t columnCount,
                            const uint8_t* columns, int16_t keyCount, const uint8_t* keys, int16_t checkCount,
                            const uint8_t* checks, int16_t foreignKeyCount, const uint8_t* foreignKeys,
                            TVlnApiProgressCallback progress) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) {
      return remote.RestructureTable(relation, header, password, columnCount, columns, keyCount, keys, checkCount,
                                     checks, foreignKeyCount, foreignKeys);
    });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession& local, int slot, TVlnRelation& found) {
    // A null header ends the call before any record is decoded, since the new level, capacity and
    // encryption all come from it.
    if (header == nullptr) return kVlnStatusRestructureFailed;
    SecretText secret(WideText(password));
    const TableHeader h = TableHeader::Read(header);
    Definitions defs(columnCount, columns, keyCount, keys, checkCount, checks, foreignKeyCount, foreignKeys);
    const int16_t level = h.level < 1 || h.level > 5 ? 5 : h.level;
    // Keys, checks and foreign keys need level 4 or 5. With level 3 and one key the call stops
    // here and leaves the table as it was; the same header with level 0 passes, because 0 has
    // already become 5.
    if (level <= 3 && defs.HasConstraints()) {
      local.Services()->SetError(kLevelUnsupportedError, found.Name());
      return kVlnStatusRestructureFailed;
    }
    const int oldLevel = found.GetLevel();
    // Check conditions are converted from the table's present level to the new one. The old level
    // must therefore be read before AlterTable, and the conversion must be done before the checks
    // are handed over.
    for (TVlnCheckSpec& check : defs.checks) check.condition = ConvertBrackets(check.condition, oldLevel, level);
    const int16_t altered =
        local.AlterTable(slot, h.languageDriver, CopyProgress(progress), defs.Keys(), defs.Checks(),
                         defs.ForeignKeys(), defs.columns, h.capacity, level, secret.text, h.encryption);
    return altered < 0 ? kVlnStatusRestructureFailed : kVlnStatusOk;
  });
}

int32_t VlnGetIndexStatistics(int32_t relation, const char* indexName, uint8_t* statistics) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) {
      return remote.GetIndexStatistics(relation, indexName, statistics);
    });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession&, int, TVlnRelation& found) {
    if (statistics == nullptr) return kVlnStatusOk;
    // The record is cleared before the lookup. An index that is missing or cannot be opened thus
    // returns success with all bytes 0, and a caller recognises it by the empty name.
    std::fill_n(statistics, kVlnIndexStatisticsSize, uint8_t{0});
    const std::string name = Text(indexName);
    const int slot = found.FindIndexByName(name);
    if (slot < 0 || !found.EnsureIndexOpen(slot, true)) return kVlnStatusOk;
    TVlnIndexFile* index = found.GetIndex(slot);
    if (index == nullptr) return kVlnStatusOk;
    TVlnBTree& tree = index->Tree();
    // IndexFirst below writes a key into this buffer, so it is as long as the tree's keys and
    // never shorter than 4 bytes.
    std::vector<uint8_t> key(static_cast<size_t>(std::max(tree.KeyLength(), uint16_t{4})), 0);
    PutText(statistics, 0, 144, name);
    // The stored length leaves out 4 bytes of the tree's key: a tree key of 24 bytes is reported
    // as 20.
    ThvMemory::WriteWord(statistics, 144, static_cast<uint16_t>(tree.KeyLength() - 4));
    ThvMemory::WriteWord(statistics, 146, static_cast<uint16_t>(tree.Half()));
    // This word is 1 when IndexFirst returns 0 for the index and 0 for any other result.
    ThvMemory::WriteWord(statistics, 148, found.IndexFirst(slot, key.data()) == 0 ? 1 : 0);
    // The field takes 8 bytes, 150 to 157, but its value is held at INT32_MAX, so a caller that
    // keeps it in 32 bits does not overflow.
    ThvMemory::WriteInt64(statistics, 150, std::min<int64_t>(tree.Capacity(), INT32_MAX));
    ThvMemory::WriteInteger(statistics, 158, tree.NodeSize());
    return kVlnStatusOk;
  });
}

int32_t VlnRegenerateIndexes(int32_t relation, const char* indexName, TVlnApiProgressCallback progress) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation,
                              [&](TVlnRemoteSession& remote) { return remote.RegenerateIndexes(relation, indexName); });
  return WithTable(relation, [&](TVlnLocalSession& local, int, TVlnTable& table) -> int32_t {
    // Null, not an empty string, asks for all indexes. A name restricts the work to one index of
    // this table and leaves the side tables of its relation columns alone.
    if (indexName != nullptr) {
      const int slot = table.FindIndexByName(indexName);
      if (slot < 0) return kVlnStatusNoIndex;
      return table.RebuildIndex(slot, IndexProgress(progress)) < 0 ? kVlnStatusEngineFailure : kVlnStatusOk;
    }
    if (table.RebuildIndexes(IndexProgress(progress)) < 0) return kVlnStatusEngineFailure;
    for (int c = 1; c <= table.ColumnCount(); ++c) {
      if (table.ColumnType(c) != kTypeRelation) continue;
      // Each relation column has a side table with indexes of its own, and those are rebuilt as
      // well. Only side tables open in this session are reached; for others FindTable gives no
      // positive slot and they are passed over.
      const int side = local.FindTable(table.SideFileName(table.ColumnName(c)));
      auto* sideTable = side > 0 ? AsTable(*local.GetRelation(side)) : nullptr;
      // The first side table that fails ends the call. Indexes rebuilt before it stay rebuilt, and
      // the progress callback sees a separate run for each table.
      if (sideTable != nullptr && sideTable->RebuildIndexes(IndexProgress(progress)) < 0)
        return kVlnStatusEngineFailure;
    }
    return kVlnStatusOk;
  });
}

int32_t VlnRecalcAutoInc(int32_t relation) {
  // This is the one relation call here that is not forwarded: a remote relation gets "not
  // supported" at once.
  if (RelationKind(relation) == kRemote) return kVlnStatusNotSupported;
  return WithTable(relation, [&](TVlnLocalSession&, int, TVlnTable& table) -> int32_t {
    table.ResetAutoIncCounter();
    return kVlnStatusOk;
  });
}

int32_t VlnGetSideFileName(int32_t relation, const char* columnName, char* buffer, int32_t n) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(
        relation, [&](TVlnRemoteSession& remote) { return remote.GetSideFileName(relation, columnName, buffer, n); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession&, int, TVlnRelation& found) {
    // The name is worked out from the column name alone; whether the side table is open plays no
    // part.
    CopyText(found.SideFileName(Text(columnName)), buffer, n);
    return kVlnStatusOk;
  });
}

int32_t VlnGetFulltextIndexCount(int32_t relation) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation,
                              [&](TVlnRemoteSession& remote) { return remote.GetFulltextIndexCount(relation); });
  return WithTable(relation, [&](TVlnLocalSession&, int, TVlnTable& table) -> int32_t {
    return table.GetFulltextIndexCount();
  });
}

int32_t VlnGetFulltextIndexInfo(int32_t relation, int16_t number, uint8_t* info) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(
        relation, [&](TVlnRemoteSession& remote) { return remote.GetFulltextIndexInfo(relation, number, info); });
  return WithTable(relation, [&](TVlnLocalSession&, int, TVlnTable& table) -> int32_t {
    TVlnFulltextIndex* index = table.GetFulltextIndex(number);
    if (index == nullptr) return kVlnStatusNoIndex;
    if (info != nullptr) {
      std::fill_n(info, kVlnFulltextIndexInfoSize, uint8_t{0});
      // The name is written before the index is opened. If opening fails, the caller still learns
      // which index is unavailable, and the other fields are 0.
      PutText(info, 0, 41, index->Name());
    }
    if (!table.EnsureFulltextIndexOpen(number)) return kVlnStatusIndexUnavailable;
    if (info != nullptr) {
      // The column list and dictionary are read only after the index has been opened. They fill
      // bytes 41 to 1064 and 1065 to 1105, directly behind the 41 bytes of the name.
      PutText(info, 41, 1024, index->ColumnListText());
      PutText(info, 1065, 41, index->DictionaryName());
    }
    return kVlnStatusOk;
  });
}

int32_t VlnAddFulltextIndex(int32_t relation, const char* indexName, const char* columns, const char* dictionary,
                            TVlnApiProgressCallback progress) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) {
      return remote.AddFulltextIndex(relation, indexName, columns, dictionary);
    });
  return WithTable(relation, [&](TVlnLocalSession&, int, TVlnTable& table) -> int32_t {
    const int16_t created =
        table.CreateFulltextIndex(Text(indexName), Text(columns), IndexProgress(progress), Text(dictionary));
    if (created == 0) return kVlnStatusOk;
    // An unavailable index keeps its own status; every other result except 0 is reported as a bad
    // definition.
    return created == kVlnStatusIndexUnavailable ? kVlnStatusIndexUnavailable : kVlnStatusBadIndexDefinition;
  });
}

// Finds the base name of the table that a relation column leads to, and returns an empty string
// for any other column. With the side table open the answer comes from that table's link columns;
// otherwise it comes from the column's own definition. VlnGetLinkTableNames, VlnGetLinkColumnNames
// and VlnCreateFulltextLinkIndex all depend on this one answer.
std::string VlnApi::LinkTarget(TVlnLocalSession& session, TVlnRelation& relation, int column) {
  auto* def = dynamic_cast<TVlnAdlColumnDef*>(relation.ColumnDef(column));
  if (def == nullptr || def->ColumnType != kTypeRelation) return std::string();
  const int sideSlot = session.FindTable(relation.SideFileName(relation.ColumnName(column)));
  TVlnRelation* side = sideSlot > 0 ? session.GetRelation(sideSlot) : nullptr;
  if (side == nullptr) return VlnSplitFileName(def->LinkedTableName).baseName;
  std::string own;
  relation.GetTableName(own);
  own = VlnSplitFileName(own).baseName;
  std::string target;
  // One of the side table's first two columns may lead back to this table, so the loop stops at
  // the first target with another name. For Orders, links to Orders and Items give Items in either
  // order. When both lead to Orders, the table is linked to itself and the last target, Orders,
  // stands.
  for (int c = 1; c <= std::min(side->ColumnCount(), 2); ++c) {
    auto* link = dynamic_cast<TVlnAdlColumnDef*>(side->ColumnDef(c));
    if (link == nullptr) continue;
    target = VlnSplitFileName(link->LinkedTableName).baseName;
    if (VlnCompareStr(target, own) != 0) break;
  }
  return target;
}


int32_t VlnGetLinkTableNames(int32_t relation, char* buffer, int32_t size) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(
        relation, [&](TVlnRemoteSession& remote) { return remote.GetLinkTableNames(relation, buffer, size); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession& local, int, TVlnRelation& found) {
    std::string names;
    for (int c = 1; c <= found.ColumnCount(); ++c) {
      const std::string target = LinkTarget(local, found, c);
      // Each name ends with a null byte, and one more null closes the list. Targets A and BC give
      // A, null, B, C, null, null: 6 bytes. Columns that are not relations give an empty target
      // and are skipped, as an empty name would end the list early.
      if (!target.empty()) names += target + '\0';
    }
    names += '\0';
    if (buffer != nullptr && size > 0) {
      // At most size - 1 bytes are copied and a null follows them. For the 6-byte list above a
      // buffer of 6 is enough: 5 bytes are copied and the added null takes the place of the last
      // one.
      const size_t kept = std::min(names.size(), static_cast<size_t>(size - 1));
      std::copy_n(names.data(), kept, buffer);
      buffer[kept] = '\0';
    }
    return kVlnStatusOk;
  });
}

int32_t VlnGetLinkColumnNames(int32_t relation, int16_t other, char* buffer, int32_t n) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(
        relation, [&](TVlnRemoteSession& remote) { return remote.GetLinkColumnNames(relation, other, buffer, n); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession& local, int, TVlnRelation& found) {
    std::string column;
    // The other handle must be local and belong to the same session, since link targets are
    // matched by name among this session's tables. The session number is the handle divided by
    // 256, plus 1: handle 513 belongs to session 3.
    TVlnRelation* target = RelationKind(other) == kLocal && LocalSession(other / 256 + 1) == &local
                               ? local.GetRelation(TVlnLocalSession::SlotOfHandle(other))
                               : nullptr;
    if (target != nullptr) {
      std::string targetName;
      target->GetTableName(targetName);
      // The loop stops at the first column that leads to the target. If several do, the caller
      // sees only the one with the lowest number.
      for (int c = 1; c <= found.ColumnCount() && column.empty(); ++c) {
        const std::string linked = LinkTarget(local, found, c);
        if (!linked.empty() && VlnCompareStr(linked, VlnSplitFileName(targetName).baseName) == 0)
          column = found.ColumnName(c);
      }
    }
    // When nothing matches, or the other handle is of no use, the name is empty and the status is
    // still success. Callers have to look at the text to tell.
    CopyText(column, buffer, n);
    return kVlnStatusOk;
  });
}

int32_t VlnGetIndexDefinition(int32_t relation, const char* indexName, char* buffer, int16_t n,
                              uint8_t descriptionOption, uint8_t secondOption) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) {
      return remote.GetIndexDefinition(relation, indexName, buffer, n, descriptionOption, secondOption);
    });
  // The buffer is emptied before the handle is resolved, so after any local failure the caller
  // finds an empty string instead of old contents.
  if (buffer != nullptr) buffer[0] = '\0';
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession&, int, TVlnRelation& found) {
    const int slot = found.FindIndexByName(Text(indexName));
    if (slot < 0) return kVlnStatusNoIndex;
    // The description and the uniqueness test need an open index. A known index that cannot be
    // opened gets a different status from an unknown name.
    TVlnIndexFile* index = found.EnsureIndexOpen(slot, true) ? found.GetIndex(slot) : nullptr;
    if (index == nullptr) return kVlnStatusIndexUnavailable;
    std::u16string text;
    found.GetIndexDescription(slot, true, descriptionOption != 0, secondOption, text);
    CopyText(hvWideToAnsi(text).substr(0, 255), buffer, n);
    // The return value also tells the kind of index: 2 for the primary index, 1 for a unique one,
    // 0 for the rest. The primary index is tested first, so it gives 2 without the uniqueness
    // test.
    if (found.PrimarySlot == slot) return 2;
    return VlnIndexIsUnique(*index) ? 1 : 0;
  });
}

// Indexes the words of chosen text columns through an n:m link: this table holds the text, a
// second table the words, and a side table joins them. The request record serves both ways. Its
// first part names the tables, columns and options, and the counts and the result are written back
// up to byte 1819, so it must be writable and at least 1820 bytes long. The text, word and side
// tables must all be open in the same session.
int32_t VlnCreateFulltextLinkIndex(int32_t relation, uint8_t* request, TVlnApiProgressCallback progress) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(
        relation, [&](TVlnRemoteSession& remote) { return remote.CreateFulltextLinkIndex(relation, request); });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession& local, int slot, TVlnRelation& found) {
    TVlnTable* text = AsTable(found);
    if (request == nullptr || text == nullptr) return kVlnStatusInvalidRelation;
    TVlnServices& services = *local.Services();
    // The word table's name takes the first 90 bytes as wide characters, and the relation column's
    // name the 82 bytes after them.
    const int wordSlot = local.FindTable(hvWideToAnsi(FieldWide(request, 0, 90)));
    TVlnTable* words = wordSlot > 0 ? AsTable(*local.GetRelation(wordSlot)) : nullptr;
    if (words == nullptr) return kVlnStatusInvalidRelation;
    std::string wordName;
    words->GetTableName(wordName);

    // The relation column that leads to the keyword table, and its n:m
    // relation table.
    const std::string columnName = hvWideToAnsi(FieldWide(request, 90, 82));
    int column = 0;
    for (int c = 1; c <= found.ColumnCount() && column == 0; ++c)
      if (VlnCompareStr(found.ColumnName(c), columnName) == 0) column = c;
    // The column has to exist and lead to the word table named in the request. Without the second
    // test the links would go into the side table of some other relation.
    if (column <= 0 || VlnCompareStr(LinkTarget(local, found, column), VlnSplitFileName(wordName).baseName) != 0) {
      services.SetError(50, columnName);
      return kVlnStatusUnknownColumn;
    }
    const int sideSlot = local.FindTable(found.SideFileName(found.ColumnName(column)));
    TVlnTable* side = sideSlot > 0 ? AsTable(*local.GetRelation(sideSlot)) : nullptr;
    if (side == nullptr) return kVlnStatusInvalidRelation;

    // The columns to index: "$name" entries of this table, as the scanner's
    // field list (a length byte, then column entries separated by ",").
    std::vector<std::u16string> entries;
    // Entries lie one after another, each closed by a wide null, in bytes 172 to 683. "$Title" has
    // 6 characters and takes 2 * 7 = 14 bytes, so the next entry starts at 186. An empty entry or
    // the end of the area stops the loop.
    for (size_t at = 172; at + 2 <= 172 + 512;) {
      const std::u16string entry = FieldWide(request, at, 172 + 512 - at);
      if (entry.empty()) break;
      entries.push_back(entry);
      at += 2 * (entry.size() + 1);
    }
    std::u16string joined;
    for (const std::u16string& entry : entries) joined += (joined.empty() ? u"" : u",") + entry;
    TVlnCoder* coder = services.Coder();
    TVlnCode code;
    TVlnTableSet used{};
    // The joined entries are compiled as an expression on this table's slot. The code itself is
    // not run; compiling shows whether the entries are valid and collects in "used" the slots they
    // refer to.
    if (coder == nullptr || entries.empty() || coder->CompileText(0, slot, joined, code, used) < 0)
      return kVlnStatusBadExpression;
    // An entry may name only columns of this table, because the scanner reads the text from this
    // slot. Any other slot in the set refuses the request.
    for (int other = 1; other <= 254; ++other)
      if (other != slot && VlnSetContains(used, other)) return kVlnStatusUnknownColumn;
    std::string fieldList;
    for (const std::u16string& entry : entries) {
      std::string name = hvWideToAnsi(entry);
      // The "$" belongs to the expression syntax and not to the column's name, so it goes before
      // the name is compared.
      if (!name.empty() && name[0] == '$') name.erase(0, 1);
      int c = 0;
      for (int n = 1; n <= found.ColumnCount() && c == 0; ++n)
        if (VlnCompareStr(found.ColumnName(n), name) == 0) c = n;
      // An entry can compile and still not be a plain column, a calculation for example. Such an
      // entry matches no column name and is refused here.
      if (c <= 0) return kVlnStatusBadExpression;
      if (!fieldList.empty()) fieldList += static_cast<char>(kFieldSeparator);
      fieldList += static_cast<char>(kFieldEntryColumn);
      fieldList += static_cast<char>(slot);
      // The column number is stored low byte first: column 300 becomes 0x2C, 0x01.
      fieldList += static_cast<char>(c & 0xFF);
      fieldList += static_cast<char>((c >> 8) & 0xFF);
    }
    // The length has to fit in one byte. The first column takes 4 bytes and each further one 5
    // with its separator, so 51 columns give 254 bytes and pass, while 52 give 259 and are
    // refused.
    if (fieldList.size() > 255) return kVlnStatusBadExpression;
    // The length byte goes in last, once the size is final, and does not count itself.
    fieldList.insert(fieldList.begin(), static_cast<char>(fieldList.size()));

    const std::string stopFile = hvWideToAnsi(FieldWide(request, 1196, 512));
    const TVlnStopWords stopWords = stopFile.empty() ? TVlnStopWords() : VlnLoadStopWords(stopFile);
    TLinkFtOptions options;
    // Five request bytes become bits 1, 2, 4, 8 and 16. Byte 1801 works the other way round: 0
    // sets bit 2. Bytes 1802 to 1804 are not in bit order either, as 1804 gives 4, 1802 gives 8
    // and 1803 gives 16. A record with all five at 0 thus gives 2, and one with 1800, 1801 and
    // 1803 set gives 17.
    options.flags = static_cast<uint16_t>((request[1800] != 0 ? 1 : 0) | (request[1801] == 0 ? 2 : 0) |
                                          (request[1804] != 0 ? 4 : 0) | (request[1802] != 0 ? 8 : 0) |
                                          (request[1803] != 0 ? 16 : 0));
    // The options hold only a pointer, so the stop word list must stay alive until
    // VlnFullTextIndexTable has returned.
    options.stopWords = &stopWords;
    // A negative limit in the request is treated as 0.
    options.maxRecordsPerWord = std::max(ThvMemory::ReadInteger(request, 1792), 0);
    options.extraWordChars = hvWideToAnsi(FieldWide(request, 684, 512));
    options.progress = IndexProgress(progress);
    const int32_t result = VlnFullTextIndexTable({text, slot, words, side}, fieldList, options);
    // The record counts are read after the run, so they include what it added to the tables.
    ThvMemory::WriteInteger(request, 1808, std::max(text->GetRecordCount(), 0));
    ThvMemory::WriteInteger(request, 1812, std::max(words->GetRecordCount(), 0));
    // The run's own result goes back in the record. The function returns success whatever this
    // value is, so a caller has to read it here to learn how the run ended.
    ThvMemory::WriteInteger(request, 1816, result);

    for (int handle = 1; handle <= kVlnCursorTableSize; ++handle) {
      TVlnCursor* cursor = VlnGetCursor(handle);
      // Cursors of this session on the word table are put back on its first record, as the run may
      // have changed the table beneath them. Cursors on the text table are left where they are.
      if (cursor != nullptr && cursor->Session() == &local && cursor->Slot() == wordSlot) cursor->First();
    }
    return kVlnStatusOk;
  });
}
