// Creating tables through the local session: column specifications into a
// new engine table's data file, the table registered in a slot for the
// time its keys, checks and foreign keys are compiled against it, the files
// written, then the link tables of its relation columns.  Also temporary
// tables, tables made like another, the check-result table and unique
// table names.
//
// Invariants:
// - Every refusal that the column definitions alone decide (no columns, a bad
//   name, a name in use, too many relation columns, a relation column
//   without a record id, a failing key, check or foreign key) comes before
//   any file is made.
// - The slot taken for compiling is given back on every path; the new table
//   is closed afterwards.
#include <algorithm>
#include <memory>
#include <random>

#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnParse.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvProcessRandom.h"

namespace {

// The count is raised before it is compared, so a tenth relation column still passes and the
// eleventh is refused.
constexpr int kMaxRelationColumns = 10;
constexpr uint16_t kTemporaryOpenFlags = 265;
// Also the fallback capacity in CreateTableLike when the source has no data file to ask.
constexpr int32_t kTemporaryCapacity = 1000000;
// Tested in the flags of a record id column; when set, the table leaves the column loop with
// CreationState 1.
constexpr uint8_t kRecordIdUniqueFlag = 0x40;

// Both bounds of the distribution are inclusive, so 'z' can occur. Eight letters give 26^8 names,
// about 209 billion.
std::string RandomLetters(int count) {
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(letter(hvProcessRandom()));
  return text;
}

// Records the error and returns its negative in one step, so Fail(services, 35, name) yields -35.
// Without services the code is still returned, only the message is lost.
int16_t Fail(TVlnServices* services, int number, const std::string& argument) {
  if (services) services->SetError(number, argument);
  return static_cast<int16_t>(-number);
}

// A link table that CreateTable still owes a relation column. It is noted while the columns are
// added and made only after the table's own files exist. The column member counts relation columns
// from 1; it is not the position in the column list.
struct RememberedRelation {
  int column;
  std::string linkedTable;
  std::string linkFileName;
};

}  // namespace

// --- free helpers --------------------------------------------------------------------------

TVlnFieldSpec VlnMakeFieldSpec(const std::string& name, int type, int32_t size, uint8_t flags,
                               const std::string& typeText, const std::string& calculation, int16_t sourceColumn) {
  // The specification is a packed record, and the length limits keep its fields apart: a name of
  // 40 characters from byte 2 ends before the flags at 43, and each 255-character text has 256
  // bytes (44 to 299, 300 to 555). Readers such as CreateTable use the same offsets, so none can
  // move alone.
  TVlnFieldSpec spec;
  uint8_t* p = spec.bytes.data();
  ThvMemory::WriteWord(p, 0, static_cast<uint16_t>(sourceColumn));
  ThvMemory::WritePChar(p, 2, name, 40);
  p[43] = flags;
  ThvMemory::WritePChar(p, 44, calculation, 255);
  ThvMemory::WritePChar(p, 300, typeText, 255);
  ThvMemory::WriteWord(p, 556, static_cast<uint16_t>(type));
  ThvMemory::WriteInteger(p, 560, size);
  return spec;
}

std::string VlnTableBaseName(const std::string& path) { return VlnSplitFileName(path).baseName; }

// Looks at the base name only, so the folder plays no part: "~$Orders" and "~#Orders" match,
// "~Orders" does not. CreateTable accepts such names only while creatingInternally_ is set.
bool VlnIsRestructureName(const std::string& fileName) {
  const std::string name = VlnTableBaseName(fileName);
  return name.size() >= 2 && name[0] == '~' && (name[1] == '$' || name[1] == '#');
}

// The prefix keeps the two columns apart when a table is linked to itself: "Orders" gives
// "O-Orders" and "R-Orders". It takes two of the 40 characters a name may have, so a longer base
// name loses its end; the type text gets the base name uncut.
void VlnLinkTableColumnName(int index, const std::string& tableName, TVlnFieldSpecList& specs) {
  const std::string base = VlnTableBaseName(tableName);
  const std::string name = std::string(index == 0 ? "O-" : "R-") + base;
  specs.push_back(VlnMakeFieldSpec(name.substr(0, 40), kTypeLink, 0, 0, base));
}

int16_t VlnCreateLinkTable(TVlnLocalSession& session, const std::string& first, const std::string& second,
                           const std::string& path, int16_t level, const std::string& languageDriver,
                           int32_t callerCapacity) {
  TVlnServices* services = session.Services();
  const std::string full = session.TablePath(path);
  ThvFileSystem* fs = services ? services->FileSystemOf(VlnSplitFileName(full).directory) : nullptr;
  // A file already at this path is refused before CreateTable is entered. Without a file system
  // for the folder the test is skipped.
  if (fs && fs->FileExists(full)) return Fail(services, vleTableFileExists, path);
  TVlnFieldSpecList specs;
  VlnLinkTableColumnName(0, first, specs);
  // An empty second table means a link from the first table to itself.
  VlnLinkTableColumnName(1, second.empty() ? first : second, specs);
  // Passing false for the link tables ends the recursion, since CreateTable itself calls this
  // function. The capacity is ten times the caller's and at least 10: 500 becomes 5000, 0 becomes
  // 10.
  return session.CreateTable(path, languageDriver, nullptr, false, nullptr, nullptr, nullptr, specs,
                             10 * std::max<int32_t>(callerCapacity, 1), level, std::u16string(), temNone);
}

// A free name comes back unchanged. Otherwise each try appends a new number to the original name,
// not to the previous try, so the result does not grow. The name is not reserved; it is free only
// as far as FindTable knows at this moment.
std::string VlnMakeUniqueTableName(TVlnLocalSession& session, const std::string& name) {
  std::string result = name;
  std::uniform_int_distribution<int32_t> number(0, 2147483646);
  while (session.FindTable(result) > 0) result = name + std::to_string(number(hvProcessRandom()));
  return result;
}

// --- CreateTable ---------------------------------------------------------------------------

int16_t TVlnLocalSession::CreateTable(const std::string& path, const std::string& languageDriver,
                                      TVlnRelation* source, bool createLinkTables, TVlnNamedDefs* candidateKeys,
                                      const TVlnCheckSpecList* checks, TVlnNamedDefs* foreignKeys,
                                      const TVlnFieldSpecList& columns, int32_t capacity, int16_t level,
                                      const std::u16string& password, uint8_t encryptionMethod) {
  TVlnServices* services = services_.get();
  if (!services) return -vleFileNotFoundOrDenied;
  // Out-of-range levels become 5; CreateTemporaryTable relies on this by passing 0.
  if (level < 1 || level > 5) level = 5;
  if (!languageDriver.empty() && languageDriver != "*") {
    const int status = services->CheckLanguageDriver(languageDriver);
    // Fail negates its number, so the absolute value makes the returned code negative whichever
    // sign the check used.
    if (status != 0) return Fail(services, std::abs(status), languageDriver);
  }
  if (columns.empty()) return Fail(services, vleLevelUnsupported, path);
  const std::string name = VlnTableBaseName(path);
  const bool reserved = VlnIsRestructureName(name);
  // Below level 4 the name must be an identifier, unless it starts with "~". From level 4 on, only
  // empty and reserved names are refused here.
  if (name.empty() || (reserved && !creatingInternally_) ||
      (level < 4 && !VlnIsIdentifier(name) && name[0] != '~'))
    return Fail(services, vleInvalidIdentifier, name);
  // CreateTemporaryTable treats the resulting -35 as a name clash and tries another name, so the
  // number must stay the same in both places.
  if (FindTable(name) > 0) return Fail(services, 35, name);

  // Owned here until the slot is taken, so every return before that destroys the half-built table.
  auto table = std::make_unique<TVlnTable>(services);
  table->FilePath = TablePath(path);
  // Matches only while CreateTemporaryTable has set transientPath_; both sides went through
  // TablePath, so equal names compare equal.
  table->TransientMark = table->FilePath == transientPath_ ? 1 : 0;
  std::vector<RememberedRelation> relations;
  bool recordIdUnique = false;
  std::string tableKeyText;
  try {
    table->SetFileLevel(level);
    TVlnDataFile1* data = table->DataFile();
    if (capacity > 0) data->SetCapacity(capacity);
    data->SetLanguageDriverName(languageDriver.empty() ? std::string("*") : languageDriver);
    // With temDefault both the method and the password come from the session, and the password
    // argument is not used. An empty password is never set in either branch.
    if (encryptionMethod == temDefault) {
      data->SetEncryptionMethod(static_cast<TVlnEncryptionMethod>(GetEncryptionMethod()));
      const std::u16string key = GetDefaultPassword();
      if (!key.empty()) data->SetPassword(key);
    } else {
      data->SetEncryptionMethod(static_cast<TVlnEncryptionMethod>(encryptionMethod));
      if (!password.empty()) data->SetPassword(password);
    }
    int relationCount = 0;
    for (const TVlnFieldSpec& spec : columns) {
      const int type = spec.ColumnType();
      const std::string columnName = spec.Name();
      const std::u16string typeText = hvAnsiToWide(spec.TypeText());
      const std::u16string calculation = hvAnsiToWide(spec.CalculationText());
      const uint8_t flags = spec.FlagsLow();
      // These types are passed over without an error, so the new table can have fewer columns than
      // the list.
      if (type == 14 || type == 15 || type > kTypeGuid) continue;
      int32_t status = 0;
      switch (type) {
        case kTypeString: case kTypeFloat: case kTypeTime: case kTypeWideString:
          status = data->AddField(columnName, type, calculation, u"", flags, spec.Capacity());
          break;
        case kTypeEnum:
          // The data file takes the values as the column definition gives them,
          // separated by ",", and keeps them one a line itself.
          status = data->AddField(columnName, type, calculation, typeText, flags, 0);
          break;
        case kTypeLink:
          status = data->AddField(columnName, type, calculation, typeText, flags, 0);
          break;
        case kTypeRecordId:
          status = data->AddField(columnName, type, calculation, u"", flags, spec.Capacity());
          // For a record id column the type text is the table key's expression, not part of the
          // column. It is kept until the table has a slot, because only then can it be compiled.
          tableKeyText = spec.TypeText();
          if (flags & kRecordIdUniqueFlag) recordIdUnique = true;
          break;
        case kTypeRelation: {
          if (++relationCount > kMaxRelationColumns) return Fail(services, vleTooManyLinks, columnName);
          status = data->AddField(columnName, type, calculation, typeText, flags, 0);
          table->ResetName();
          const std::string linkFile = table->SideFileName(columnName);
          // When the source already has a relation column to this link file, no link table is owed
          // for it.
          if (!(source && VlnHasRelationColumnTo(*source, linkFile)))
            relations.push_back({relationCount, spec.TypeText(), linkFile});
          break;
        }
        default:
          status = data->AddField(columnName, type, calculation, u"", flags, 0);
          break;
      }
      if (status < 0) {
        services->SetError(static_cast<int>(-status), columnName);
        return static_cast<int16_t>(status);
      }
    }
    // Asked only after the loop because the record id column may stand behind the relation columns
    // in the list. Only relations that still need a link table demand one.
    const bool hasRecordId = std::any_of(data->Columns().begin(), data->Columns().end(),
                                         [](const TColumnDefinition& c) { return c.type == kTypeRecordId; });
    if (!relations.empty() && !hasRecordId) return Fail(services, vleNoRecordIdColumn, std::string());
    if (checks)
      for (const TVlnCheckSpec& check : *checks) data->AddConstraint(check.name, check.condition);
  } catch (const EVlnEngine& e) {
    services->SetError(e.ErrorNumber(), e.Description());
    return static_cast<int16_t>(-e.ErrorNumber());
  }
  table->CreationState = recordIdUnique ? 1 : 0;
  table->ResetName();

  // Compiled against the table in a slot of its own, so that the coder
  // finds it by its slot.
  TVlnTable* raw = table.get();
  // Ownership passes on only if a slot is given; on a negative result the table is still ours,
  // hence the delete through the raw pointer.
  const int16_t slot = AddRelation(table.release());
  if (slot < 0) {
    delete raw;
    return slot;
  }
  // From here 0 means go on and a negative value stops: every later step tests it, so the first
  // failure is the one returned.
  int16_t result = 0;
  try {
    if (!tableKeyText.empty()) {
      TVlnKeyDescriptor compiled;
      result = VlnIndexKeyDescriptorChecked(*raw, hvAnsiToWide(tableKeyText), compiled);
      if (result >= 0) {
        TVlnShortKeyDescriptor key;
        std::copy_n(compiled.Data(), TVlnShortKeyDescriptor::kSize, key.Data());
        raw->SetTableKeyDescriptor(key);
        // The compile call may return a positive value on success, which the later tests for 0
        // would take as a stop.
        result = 0;
      }
    }
    for (int c = 1; c <= raw->ColumnCount() && result == 0; ++c) {
      TVlnColumnDef* def = raw->ColumnDef(c);
      if (def && def->Calculation) def->Calculation->Prepare(slot);
    }
    // Compiled only to test the field names; the descriptor is dropped. Taking the minimum with 0
    // folds any positive result into 0 and keeps a negative one.
    for (int i = 0; candidateKeys && i < candidateKeys->GetCount() && result == 0; ++i) {
      auto* key = dynamic_cast<TVlnCandidateKeyDef*>(candidateKeys->GetDef(i));
      if (!key) continue;
      TVlnKeyDescriptor compiled;
      result = std::min<int16_t>(0, VlnIndexKeyDescriptorChecked(*raw, key->GetFieldNamesW(), compiled));
    }
    // The constraint texts are already in the data file. This compiles each one once so that a
    // faulty condition throws before files are made, then drops it.
    if (checks && result == 0) {
      for (const TVlnCheckSpec& check : *checks) {
        std::unique_ptr<TVlnCondition> condition = VlnCreateCondition(services, check.condition, raw->GetLevel());
        if (condition) condition->Prepare(slot);
      }
    }
    // Both ends are tested: the key's fields against the new table, then the parent's fields
    // against the parent, which must be found by FindRelation.
    for (int i = 0; foreignKeys && i < foreignKeys->GetCount() && result == 0; ++i) {
      auto* key = dynamic_cast<TVlnForeignKeyDef*>(foreignKeys->GetDef(i));
      if (!key) continue;
      TVlnKeyDescriptor compiled;
      result = std::min<int16_t>(0, VlnIndexKeyDescriptorChecked(*raw, key->GetFieldNamesW(), compiled));
      if (result < 0) break;
      TVlnRelation* parent = FindRelation(key->ParentTable());
      if (!parent) {
        result = Fail(services, vleTableNotFound, key->ParentTable());
        break;
      }
      result = std::min<int16_t>(0, VlnIndexKeyDescriptorChecked(*parent, key->GetParentFieldNamesW(), compiled));
    }
    if (result == 0) result = raw->CreateFiles(candidateKeys, foreignKeys);
    if (result == 0) result = raw->AfterCreate();
    if (result == 0) BindLinkColumns(1);
  } catch (const EVlnEngine& e) {
    services->SetError(e.ErrorNumber(), e.Description());
    result = static_cast<int16_t>(-e.ErrorNumber());
  } catch (const Exception& e) {
    services->SetError(vleException, e.Message());
    result = -vleException;
  }
  // Read while the table is still open; newPath is needed again after the slot has been released.
  const int32_t createdCapacity = raw->DataFile() ? raw->DataFile()->Capacity() : capacity;
  const std::string directory = VlnSplitFileName(raw->FilePath).directory;
  const std::string newPath = raw->FilePath;
  if (result == 0 && createLinkTables) {
    for (const RememberedRelation& relation : relations) {
      const std::string linkPath = directory + relation.linkFileName;
      std::string sourceName;
      // With a source, the link tables name the source as owner instead of the new table.
      if (source) source->GetFileName(sourceName);
      // The owner first, the linked table second, as every reader of the
      // pairs takes them.
      result = VlnCreateLinkTable(*this, source ? sourceName : newPath, relation.linkedTable, linkPath, level,
                                  languageDriver, createdCapacity);
      if (result != 0) break;
    }
  }
  // Failures caught above also fall through to here, so the slot is released for them too.
  raw->CloseAndRelease();
  ReleaseSlot(slot);
  // The database's system tables list its tables; not link tables, the
  // session's temporary tables nor a restructure's new table.
  const bool temporary = newPath.compare(0, services->TempDirectory().size(), services->TempDirectory()) == 0;
  // The table was closed above, so it is opened once more just to be registered. The outcome of
  // this step does not change the returned result.
  if (result == 0 && hasSystemTables_ && !creatingInternally_ && !temporary &&
      VlnCompareStr(VlnSplitFileName(newPath).extension, ".rel") != 0) {
    const int16_t opened = OpenTable(newPath, password, 0, false, 0, false, true);
    if (opened > 0) {
      RegisterTable(GetRelation(opened));
      CloseTable(opened, false, true);
    }
  }
  return result;
}

// --- temporary tables, tables like others, check results ----------------------------------

int16_t TVlnLocalSession::CreateTemporaryTable(const std::string& prefix, const TVlnFieldSpecList& columns) {
  if (!services_) return -vleFileNotFoundOrDenied;
  // Random names clash only by chance, so a few retries settle a clash;
  // any other failure (a folder that cannot be written) would fail the
  // same way every time and is returned at once.
  constexpr int kNameAttempts = 16;
  int16_t status = -vleTableFileExists;
  int16_t slot = 0;
  // A positive slot means success and a negative one a final failure; both end the loop. Only a
  // name clash leaves it at 0.
  for (int attempt = 0; attempt < kNameAttempts && slot == 0; ++attempt) {
    const std::string path = services_->TempDirectory() + prefix + "_" + RandomLetters(8);
    // Made and opened transient: it lives no longer than this session and
    // no other process opens it (see TVlnTable::IsTransient).
    transientPath_ = TablePath(path);
    status = CreateTable(path, services_->DriverName(), nullptr, false, nullptr, nullptr, nullptr,
                                 columns, kTemporaryCapacity, 0, std::u16string(), temNone);
    if (status == 0) {
      // CreateTable leaves the new table closed, so it must be opened here. A failed open becomes
      // -60, which also keeps the loop from making another table.
      slot = OpenTable(path, std::u16string(), kTemporaryOpenFlags, true, 0, true, true);
      if (slot <= 0) slot = -60;
    } else if (status != -vleTableFileExists && status != -35) {
      slot = status;
    }
  }
  // Cleared so that a later table at the same path is not marked transient.
  transientPath_.clear();
  // Reached only when all 16 names clashed; status then holds the last clash.
  if (slot == 0) return status;
  if (slot > 0) GetRelation(slot)->TemporaryMark = 1;
  return slot;
}

int16_t TVlnLocalSession::CreateTableLike(int sourceSlot, const std::string& path, int16_t level,
                                          int32_t startValue) {
  TVlnRelation* source = GetRelation(sourceSlot);
  if (!source) return -vleTableNotFound;
  // Zero or less means the source's own level.
  if (level <= 0) level = source->GetLevel();
  level = std::min<int16_t>(level, 5);
  std::string driver = "*";
  int32_t capacity = kTemporaryCapacity;
  // Any other kind of relation has no data file to copy from and keeps "*" and the default
  // capacity.
  if (auto* table = dynamic_cast<TVlnTable*>(source); table && table->DataFile()) {
    driver = table->DataFile()->LanguageDriverName();
    capacity = table->DataFile()->Capacity();
  }
  TVlnFieldSpecList specs;
  for (int c = 1; c <= source->ColumnCount(); ++c) {
    TVlnFieldSpec spec;
    if (!source->GetColumnInfo(c, spec)) continue;
    // Offset 560 is the size field of the specification. For a record id column CreateTable hands
    // it to AddField, and here it carries the start value.
    if (spec.ColumnType() == kTypeRecordId) ThvMemory::WriteInteger(spec.bytes.data(), 560, startValue);
    specs.push_back(spec);
  }
  // No source is passed, so a link table is made for each relation column with the new table as
  // its owner. Candidate keys, checks and foreign keys are not carried over.
  return CreateTable(path, driver, nullptr, true, nullptr, nullptr, nullptr, specs, capacity, level,
                     GetDefaultPassword(), temNone);
}

int16_t TVlnLocalSession::CreateCheckResults(int slot) {
  // Slot 0 asks for all open tables; a slot without a relation gives 0 and no result table.
  if (slot != 0 && !GetRelation(slot)) return 0;
  const TVlnFieldSpecList columns = {
      VlnMakeFieldSpec("TableName", kTypeString, 40, 32),
      VlnMakeFieldSpec("ObjectType", kTypeEnum, 0, 0, "Meta,Table,Index,Blob"),
      VlnMakeFieldSpec("ObjectName", kTypeString, 40, 0),
      VlnMakeFieldSpec("Severity", kTypeByte, 0, 0),
      VlnMakeFieldSpec("Description", kTypeString, 255, 0),
  };
  const int16_t results = CreateTemporaryTable("CheckResults", columns);
  if (results < 0) return results;
  TVlnRelation* target = GetRelation(results);
  int16_t last = 0;
  for (int s = kVlnFirstTableSlot; s <= kVlnLastTableSlot; ++s) {
    // The result table occupies a slot in the same range and must not be checked into itself.
    if ((slot != 0 && s != slot) || s == results) continue;
    TVlnRelation* relation = GetRelation(s);
    if (!relation) continue;
    const int16_t status = relation->CheckIntegrity(target);
    // A failing table does not stop the round; with 0, -5, 0, -9 the caller gets -9.
    if (status < 0) last = status;
  }
  // The caller gets no slot on a failure: the result table goes with it.
  if (last < 0) DropTable(results, false);
  return last < 0 ? last : results;
}
