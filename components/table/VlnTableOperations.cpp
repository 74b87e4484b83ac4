/*
 * Carries out the operations on whole tables and their indexes by calling the engine. Creating and
 * restructuring pack the definitions into byte records and pass them on with their counts, while
 * the index operations work on a relation, taken from the open cursor or opened for the purpose.
 * Texts leave as Windows-1252 or UTF-16 and come back through FromEngineText; a negative status
 * from an operation that changes something is raised as a database error. Creating, deleting and
 * renaming need a closed table, restructuring and regenerating an open one. AddIndex and DropIndex
 * only clear the Updated mark of the index definitions, and UpdateIndexDefs fills them anew and
 * sets it.
 */
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "components/table/VlnTable.h"
#include "components/dataset/VlnEngineText.h"
#include "components/table/VlnRestructureColumns.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace VlnDataSet {

namespace {

// The pointer leads into the string passed, which must outlive the engine call. Null tells the
// engine there is no password.
const uint16_t* PasswordOrNull(const std::u16string& password) {
  return password.empty() ? nullptr : reinterpret_cast<const uint16_t*>(password.c_str());
}

}  // namespace

// Runs once the table exists, on a relation the caller opens and closes. The first failure throws
// and leaves the indexes built so far, which CreateTable answers by deleting the table.
void TVlnTable::CreateIndexes(int16_t relation) {
  TIndexDefs& defs = IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    TIndexDef& def = defs[i];
    // Primary keys have already gone to the engine as key records of the new table, and names such
    // as "sys_x" or "x.in1" belong to the engine's own indexes.
    if ((def.Options & ixPrimary) != 0 || VlnIsEngineIndexName(def.Name)) continue;
    // An expression counts only if the option is set and the text is not empty; otherwise the
    // field list is used. VlnTableKeyRecords chooses in the same way, and the two should stay
    // alike.
    const std::string fields =
        (def.Options & ixExpression) != 0 && !def.Expression.empty() ? def.Expression : def.Fields;
    const std::string definition = IndexFieldsToDefinition(fields, def.Options, "", Name(), &FieldDefsVln());
    const std::string file = ToEngineName(IndexFileName(def.Name));
    const int32_t status = VlnCreateIndex(relation, file.c_str(), ToEngineText(definition).c_str(),
                                          (def.Options & ixUnique) != 0 ? 1 : 0, Capacity, &VlnProgressCallback);
    if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Index \"%s\" erzeugen", def.Name.c_str());
  }
}

void TVlnTable::CreateFulltextIndexes(int16_t relation) {
  for (int i = 0; i < fulltextIndexDefs_.Count(); ++i) {
    const TVlnFulltextIndexDef& def = fulltextIndexDefs_[i];
    std::string columns = def.Fields;
    // The component separates fields by ";", the engine by ",": "A;B" is sent as "A,B".
    std::replace(columns.begin(), columns.end(), ';', ',');
    const int32_t status =
        VlnAddFulltextIndex(relation, ToEngineName(def.Name).c_str(), ToEngineText(columns).c_str(),
                            ToEngineName(def.Dictionary).c_str(), &VlnProgressCallback);
    if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Creating full-text index %s", def.Name.c_str());
  }
}

// All records are built before the engine is called, so a name or a field type that is refused
// leaves no table behind. Indexes other than the primary key follow in a second step, on the
// finished table.
void TVlnTable::CreateTable() {
  CheckClosed();
  ConnectDatabase();
  const std::vector<uint8_t> header = VlnTableHeaderRecord(HeaderSpec());
  const std::vector<uint8_t> columns = VlnTableColumnRecords(FieldDefsVln());
  int16_t keyCount = 0;
  // keyCount is set by this call and counts the primary definitions only, so it can be smaller
  // than IndexDefs().Count().
  const std::vector<uint8_t> keys = VlnTableKeyRecords(IndexDefs(), Name(), keyCount, &FieldDefsVln());
  const std::vector<uint8_t> checks = VlnTableCheckRecords(Constraints());
  const std::vector<uint8_t> foreignKeys = VlnTableForeignKeyRecords(ForeignKeyDefs());
  const int32_t status = VlnCreateTable(
      SessionHandle(), header.data(), PasswordOrNull(Password), static_cast<int16_t>(FieldDefsVln().Count()),
      columns.data(), keyCount, keys.empty() ? nullptr : keys.data(), static_cast<int16_t>(Constraints().Count()),
      checks.empty() ? nullptr : checks.data(), static_cast<int16_t>(ForeignKeyDefs().Count()),
      foreignKeys.empty() ? nullptr : foreignKeys.data());
  if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Erzeugen von Tabelle \"%s\"", tableName_.c_str());
  if (IndexDefs().Count() == 0 && fulltextIndexDefs_.Count() == 0) return;
  // A table left with fewer indexes than it was defined with would look
  // complete to every later open, so a failed index takes the table along.
  try {
    const int16_t relation = OpenRelation();
    try {
      CreateIndexes(relation);
      CreateFulltextIndexes(relation);
    } catch (...) {
      // The relation is closed before the error travels on, because the outer handler deletes the
      // table and must not find it held open from here.
      VlnCloseRelation(relation);
      throw;
    }
    VlnCloseRelation(relation);
  } catch (...) {
    // The status of this deletion is not looked at: the caller is to hear of the index that
    // failed, not of the cleaning up.
    VlnDeleteTable(SessionHandle(), reinterpret_cast<const uint16_t*>(hvUtf8ToWide(tableName_).c_str()),
                   PasswordOrNull(Password));
    throw;
  }
}

// Everything needed from the open cursor, the stored columns and the relation, is fetched before
// the cursor is closed. A name or type that is refused throws while the records are built, with
// the table still open and unchanged.
void TVlnTable::AlterTable() {
  CheckActive();
  CheckBrowseMode();
  const std::vector<uint8_t> header = VlnTableHeaderRecord(HeaderSpec());
  // The AutoNummer column's display may still name a column by the name
  // this restructure changes: the stored columns tell its type.
  TFieldDefs plainStored;
  // Works on the plain list it is given, which is declared first so that it is destroyed last.
  TVlnFieldDefs stored(plainStored);
  VlnReadFieldDefs(CursorHandle(), stored);
  const std::vector<uint8_t> columns = VlnTableColumnRecords(FieldDefsVln(), &stored);
  int16_t keyCount = 0;
  const std::vector<uint8_t> keys = VlnTableKeyRecords(IndexDefs(), Name(), keyCount, &FieldDefsVln());
  const std::vector<uint8_t> checks = VlnTableCheckRecords(Constraints());
  const std::vector<uint8_t> foreignKeys = VlnTableForeignKeyRecords(ForeignKeyDefs());
  const int32_t columnCount = FieldDefsVln().Count();
  const int32_t relation = VlnGetCursorRelation(CursorHandle());
  VlnSetCurrentDataSet(this);
  // The engine rebuilds the table under a closed cursor; whatever the
  // outcome, the data set reopens on what is there now.
  VlnCloseCursor(CursorHandle());
  // The handle is cleared at once, so that the Close further down does not meet a cursor that is
  // already closed.
  SetCursorHandle(0);
  const int32_t status =
      VlnRestructureTable(relation, header.data(), PasswordOrNull(Password), columnCount, columns.data(), keyCount,
                          keys.empty() ? nullptr : keys.data(), static_cast<int16_t>(Constraints().Count()),
                          checks.empty() ? nullptr : checks.data(), static_cast<int16_t>(ForeignKeyDefs().Count()),
                          foreignKeys.empty() ? nullptr : foreignKeys.data(), &VlnProgressCallback);
  // Reset before the status is examined, so the mark does not stay behind when the method is left
  // by an exception.
  VlnSetCurrentDataSet(nullptr);
  // The error is taken while the session still holds its reason.
  std::exception_ptr failure;
  if (status < 0) {
    try {
      // This call throws. The exception is kept as a pointer, because the table must be reopened
      // before the caller gets it, and reopening could replace the reason held by the session.
      VlnDatabaseErrorFmt(SessionHandle(), status, "Tabelle %s ändern", tableName_.c_str());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  try {
    Close();
    Open();
  } catch (...) {
    // The restructure's own failure is the one to hear of.
    if (failure) std::rethrow_exception(failure);
    throw;
  }
  // The restructure failed but the reopening worked: the caller gets the error and has an open
  // table.
  if (failure) std::rethrow_exception(failure);
}

// Replaces the definitions by what the engine reports, so entries added by hand and not yet
// created are lost. Each index name from the engine's list is looked up for its definition, which
// is then translated into the component's form.
void TVlnTable::UpdateIndexDefs() {
  const int16_t relation = Active() ? static_cast<int16_t>(VlnGetCursorRelation(CursorHandle())) : OpenRelation();
  TIndexDefs& defs = IndexDefs();
  defs.Clear();
  char names[1024] = {};
  // One byte less than the buffer holds is offered, so the last one stays zero and ends the text.
  VlnGetIndexNames(relation, names, 1023);
  std::string list = names;
  size_t start = 0;
  // Walks the list separated by commas. With "A,B" the first round takes 0 to 1, the second starts
  // at 2 and ends at the length 3, and start = 4 ends the loop.
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string engineName = list.substr(start, end - start);
    start = end + 1;
    if (engineName.empty()) continue;
    // Only the definition gets the converted name; the engine is asked with the bytes it delivered
    // itself.
    const std::string name = FromEngineText(engineName);
    char buffer[256] = {};
    const int32_t result = VlnGetIndexDefinition(relation, engineName.c_str(), buffer, 255, 0, 1);
    // An index whose definition cannot be read stays in the list under its name, with this text in
    // place of its fields, and the loop goes on to the next.
    if (result < 0) {
      defs.Add(name, "DEFECT, DELETE AND RECREATE", 0);
      continue;
    }
    const std::string definition = FromEngineText(buffer);
    TIndexOptions options = result == 2 ? (ixPrimary | ixUnique) : result == 1 ? ixUnique : 0;
    // A leading "(" marks an expression. It is kept whole, since commas inside it separate no
    // fields, and Fields stays empty.
    if (!definition.empty() && definition[0] == '(') {
      TIndexDef& def = defs.Add(name, "", options | ixExpression);
      def.Expression = definition;
      continue;
    }
    // Parts separated by ","; a "{...}" holds its commas.
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    // The depth counts open braces, so "A{x,y},B" gives the two parts "A{x,y}" and "B". A closing
    // brace without an opening one is ignored rather than driving the depth below zero.
    for (char c : definition) {
      if (c == '{') ++depth;
      if (c == '}' && depth > 0) --depth;
      if (c == ',' && depth == 0) {
        parts.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
    // The last part has no comma after it and is added here. An empty definition gives no part at
    // all, while "A," gives "A" and an empty one.
    if (!part.empty() || !parts.empty()) parts.push_back(part);
    // The platform's index definition has no place for descending fields:
    // a "-" part is kept by its name only.
    std::string fields;
    for (std::string item : parts) {
      const size_t first = item.find_first_not_of(' ');
      // Trims blanks on both sides. A part of blanks only is handled apart, because substr would
      // throw on a start of npos.
      item = first == std::string::npos ? std::string() : item.substr(first, item.find_last_not_of(' ') - first + 1);
      if (!item.empty() && item[0] == '-') item.erase(0, 1);
      // With the blanks and the minus gone, "A, -B" becomes "A;B".
      fields += (fields.empty() ? "" : ";") + item;
    }
    defs.Add(name, fields, options);
  }
  defs.Updated = true;
}

void TVlnTable::DeleteTable() {
  CheckClosed();
  ConnectDatabase();
  GetDatabase()->CloseIdleTables();
  // The engine would delete the table of the name's stand-in characters.
  ToEngineName(tableName_);
  // The engine takes the name in UTF-16, so the conversion above serves only as a check: for "Maß
  // Ω" it throws, and nothing is deleted.
  const std::u16string name = hvUtf8ToWide(tableName_);
  const int32_t status =
      VlnDeleteTable(SessionHandle(), reinterpret_cast<const uint16_t*>(name.c_str()), PasswordOrNull(Password));
  if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Löschen von Tabelle \"%s\"", tableName_.c_str());
}

// Both names are checked before the engine is called. The component takes the new name only after
// success, so after a failure it still refers to the table that exists.
void TVlnTable::RenameTable(const std::string& newName) {
  CheckClosed();
  if (newName.find_first_of("/\\") != std::string::npos)
    DatabaseError("Umbennen einer Tabelle kann nicht verschieben. Es kann kein Verzeichnis angegeben werden");
  ConnectDatabase();
  GetDatabase()->CloseIdleTables();
  ToEngineName(tableName_);
  ToEngineName(newName);
  const std::u16string oldWide = hvUtf8ToWide(tableName_);
  const std::u16string newWide = hvUtf8ToWide(newName);
  const int32_t status =
      VlnRenameTable(SessionHandle(), reinterpret_cast<const uint16_t*>(oldWide.c_str()),
                     reinterpret_cast<const uint16_t*>(newWide.c_str()), PasswordOrNull(Password));
  if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Tabelle %s umbenennen", tableName_.c_str());
  tableName_ = newName;
}

// Leaves the table as it was found, open or closed, on success and on failure alike. An open table
// is set to its start afterwards, since the row it stood on is gone.
void TVlnTable::EmptyTable() {
  const bool wasActive = Active();
  if (!wasActive) Open();
  try {
    const int32_t status = VlnEmptyTable(CursorHandle());
    if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Tabelle %s löschen", tableName_.c_str());
  } catch (...) {
    if (!wasActive) Close();
    throw;
  }
  if (!wasActive) Close();
  else First();
}

bool TVlnTable::Exists() {
  if (Active()) return true;
  if (tableName_.empty()) return false;
  ConnectDatabase();
  // A name Windows-1252 cannot hold names no table file.
  const std::string ansi = ToEngineText(tableName_);
  // ToEngineText converts without refusing, so the way back shows whether anything was lost. "Maß
  // Ω" returns changed and the answer is false, where ToEngineName would throw.
  if (FromEngineText(ansi) != tableName_) return false;
  // Only a positive result counts; an error code from the engine reads as "does not exist" and
  // raises nothing.
  return VlnTableExists(SessionHandle(), ansi.c_str()) > 0;
}

// A closed table is opened for the work and closed again on either way out. The new index is not
// entered in the definitions, only marked as missing there, and after a failure the mark stays as
// it was.
void TVlnTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                         const std::string& descendingFields) {
  const bool wasActive = Active();
  if (!wasActive) Open();
  try {
    const std::string definition = IndexFieldsToDefinition(fields, options, descendingFields, Name(), &FieldDefsVln());
    const std::string file = ToEngineName(IndexFileName(name));
    const int32_t status =
        VlnCreateIndex(VlnGetCursorRelation(CursorHandle()), file.c_str(), ToEngineText(definition).c_str(),
                       (options & ixUnique) != 0 ? 1 : 0, Capacity, &VlnProgressCallback);
    if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Index \"%s\" erzeugen", name.c_str());
  } catch (...) {
    if (!wasActive) Close();
    throw;
  }
  IndexDefs().Updated = false;
  if (!wasActive) Close();
}

// Works on an open or a closed table. The name passes through the same two conversions as in
// AddIndex, so an index is found under the name it was created with.
void TVlnTable::DropIndex(const std::string& name) {
  const int16_t relation = Active() ? static_cast<int16_t>(VlnGetCursorRelation(CursorHandle())) : OpenRelation();
  const std::string file = ToEngineName(IndexFileName(name));
  const int32_t status = VlnDeleteIndex(relation, file.c_str());
  if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Löschen von Index \"%s\"", name.c_str());
  IndexDefs().Updated = false;
}

// Rebuilds the one index named. The definitions stay valid, so their mark is left alone.
void TVlnTable::RegenerateIndexes(const std::string& name) {
  CheckActive();
  const std::string file = ToEngineName(IndexFileName(name));
  const int32_t status =
      VlnRegenerateIndexes(VlnGetCursorRelation(CursorHandle()), file.c_str(), &VlnProgressCallback);
  if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "Index %s erneuern", name.c_str());
}

}  // namespace VlnDataSet
