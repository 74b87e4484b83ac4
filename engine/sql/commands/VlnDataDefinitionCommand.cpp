// The data-definition commands: the model's column descriptions, keys,
// checks and index texts handed to the session's table creation and
// restructure and to the engine table's index operations.
#include "engine/sql/commands/VlnDataDefinitionCommand.h"

#include <cstring>

#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnParse.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "engine/storage/VlnDataFile.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/hvTokens.h"

namespace {

// Carries out data-definition statements in two phases on a table found by name. OpenTables brings
// the table into a session slot and refuses it while it is shared; Execute finds the slot again,
// picks the operation by the model and calls the session for whole tables or the engine table for
// indexes. Unprepare closes the slot if the command itself opened it, which openedSlot_ remembers
// between the calls. Engine exceptions thrown inside the try blocks of Execute are recorded and
// come back as a status, and a negative status means failure.
constexpr uint16_t kDefinitionOpenFlags = 0xF8FF;
constexpr uint16_t kIndexBuildOpenFlags = 0xFBFF;
constexpr int kCreateRefused = -14;
constexpr int kOpenFailed = -50;
constexpr int kNotBuilt = -52;
constexpr int kOperationFailed = -60;
constexpr int kUnknownIndex = -16;
constexpr size_t kNameLength = 40;
// Offsets into the bytes of a TVlnFieldSpec: the column number is a word at 0, the name starts at
// 2 and the type text at 300. They must agree with what the spec's own accessors read.
constexpr size_t kFieldNameOffset = 2;
constexpr size_t kFieldTypeTextOffset = 300;
constexpr size_t kFieldTypeTextLength = 255;

// A table check as the table creation takes it: a condition of the
// language's kind is marked "@" at level 5 and above.
TVlnCheckSpec CheckSpecOf(const TVlnCheckDef& check, int level) {
  std::u16string text = check.Condition ? check.Condition->Text : std::u16string();
  // With level 5 a language condition "menge >= 0" becomes "@menge >= 0"; with level 4 it stays as
  // it is. The level is that of the table to be written, not of the one the check came from.
  if (level >= 5 && check.Condition && check.Condition->Kind() == kVlnLanguageKind) text = u"@" + text;
  return {check.Name(), text};
}

// The model's "{a},-{b}" as the engine table's definition "${a},-${b}".
std::u16string EngineIndexDefinition(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A brace that already follows "$" is left alone, so "${a},{b}" gives "${a},${b}" and not
    // "$${a},${b}".
    if (text[i] == '{' && (i == 0 || text[i - 1] != '$')) out += '$';
    out += text[i];
  }
  return hvAnsiToWide(out);
}

// The definitions carried over from the table name a renamed column by
// its new name: key fields, foreign-key fields and check texts.
void RenameInDefinitions(TVlnNamedDefs& keys, TVlnNamedDefs& checks, TVlnNamedDefs& foreignKeys,
                         const std::string& oldName, const std::string& newName) {
  auto renamed = [&](const std::vector<std::string>& fields) {
    std::vector<std::string> names;
    for (const std::string& field : fields) names.push_back(VlnReplaceIdentifier(field, oldName, newName));
    return names;
  };
  for (int i = 0; i < keys.GetCount(); ++i) {
    auto* key = dynamic_cast<TVlnCandidateKeyDef*>(keys.GetDef(i));
    if (!key) continue;
    // The list owns its entries, so the copy takes name, kind and fields before Delete ends the
    // original. Inserting at the same index keeps the order of the list and lets the loop go on
    // with i + 1.
    auto* copy = new TVlnCandidateKeyDef(key->Name(), std::string(), key->Kind());
    for (const std::string& field : renamed(key->FieldNames())) copy->AddField(field);
    keys.Delete(i);
    keys.Insert(i, copy);
  }
  for (int i = 0; i < foreignKeys.GetCount(); ++i) {
    auto* key = dynamic_cast<TVlnForeignKeyDef*>(foreignKeys.GetDef(i));
    if (!key) continue;
    // Only the table's own fields are renamed; the parent table and its field text go over
    // unchanged, as do both actions.
    TVlnForeignKeyDef* copy = TVlnForeignKeyDef::CreateFromLists(
        key->Name(), hvGetCommaText(renamed(key->Fields())), key->ParentTable(), key->GetParentFieldsText(),
        key->UpdateAction(), key->DeleteAction());
    foreignKeys.Delete(i);
    foreignKeys.Insert(i, copy);
  }
  for (int i = 0; i < checks.GetCount(); ++i) {
    auto* check = dynamic_cast<TVlnCheckDef*>(checks.GetDef(i));
    // Edited in place, which the callers may allow because the list holds clones: the open table's
    // own checks keep the old name if the restructure fails.
    if (check && check->Condition)
      check->Condition->Text = hvAnsiToWide(VlnReplaceIdentifier(hvWideToAnsi(check->Condition->Text), oldName, newName));
  }
}

void SetSpecName(TVlnFieldSpec& spec, const std::string& name) {
  ThvMemory::WritePChar(spec.bytes.data(), kFieldNameOffset, name.substr(0, kNameLength), kNameLength);
}

// The first spec of that name (case-sensitive, at most 40 characters).
int SpecNamed(const TVlnFieldSpecList& specs, const std::string& name) {
  // Cut as SetSpecName cuts, so a name of 45 characters still finds the column stored under its
  // first 40.
  const std::string wanted = name.substr(0, kNameLength);
  for (size_t i = 0; i < specs.size(); ++i)
    if (specs[i].Name() == wanted) return static_cast<int>(i);
  return -1;
}

}  // namespace

// ---- base ------------------------------------------------------------------------

int TVlnDdlCommand::OpenNamedTable(uint16_t flags, bool writeRequired) {
  int slot = Session->FindTable(ModelNode->TableName);
  if (slot <= 0) {
    // Exclusive in a directory database; inside a single file an exclusive
    // open keeps nobody out, the user count below does.
    if (!Session->IsSingleFileDatabase()) flags |= kOpenExclusive;
    slot = Session->EnsureTableOpen(ModelNode->TableName, u"", flags, false, writeRequired);
    if (slot <= 0) return slot;
    // Set only when this command did the opening, so that Unprepare leaves alone a table the
    // session had open before. It is set ahead of the share check, so a refused table is closed
    // again too.
    openedSlot_ = slot;
  }
  auto* table = dynamic_cast<TVlnTable*>(Session->GetRelation(slot));
  // A relation that is no engine table has no user count to ask; its slot goes back as it is, and
  // the caller's own cast finds out.
  if (!table) return slot;
  const int shared = RefuseIfShared(*table);
  return shared < 0 ? shared : slot;
}

int TVlnDdlCommand::RefuseIfShared(TVlnTable& table) {
  // This session's own use counts as 1, so only 2 or more means that somebody else has the table
  // open.
  if (table.GetUserCount() <= 1) return 0;
  return Fail(vleTableLocked, table.Name(), -vleTableLocked);
}

TVlnTable* TVlnDdlCommand::NamedTable(int& slot) {
  // Looks the table up without opening it, so OpenTables must have run before. The slot is set
  // even when nullptr comes back.
  slot = Session->FindTable(ModelNode->TableName);
  return slot > 0 ? dynamic_cast<TVlnTable*>(Session->GetRelation(slot)) : nullptr;
}

int TVlnDdlCommand::Fail(int number, const std::string& argument, int status) {
  // A session without services still gets the status; only the recorded error is left out.
  if (Session->Services()) Session->Services()->SetError(number, argument);
  return status;
}

int TVlnDdlCommand::ActOnNamedIndex(TVlnTable& table, const std::string& name, bool indexesFirst,
                                    const std::function<int16_t(int)>& onIndex,
                                    const std::function<int16_t(int)>& onFulltext) {
  if (indexesFirst) {
    const int index = table.FindIndexByName(name);
    // Ordinary indexes count from 0, so 0 is a hit. The callback's result is a failure whenever it
    // is not 0, positive numbers included.
    if (index >= 0) return onIndex(index) != 0 ? kOperationFailed : 0;
  }
  // Full-text indexes count from 1, so here 0 is already a miss.
  const int fulltext = table.FindFulltextIndex(name);
  if (fulltext <= 0) return Fail(vleIndexMissing, name, kUnknownIndex);
  return onFulltext(fulltext) != 0 ? kOperationFailed : 0;
}

void TVlnDdlCommand::Unprepare() {
  // The slot may be empty by now, as after DROP TABLE, so the relation is asked for before
  // closing. Clearing openedSlot_ afterwards keeps a second Unprepare from closing whatever has
  // taken the slot since.
  if (openedSlot_ > 0 && Session && Session->GetRelation(openedSlot_)) Session->CloseTable(openedSlot_, true, true);
  openedSlot_ = 0;
  TVlnCommand::Unprepare();
}

// ---- CREATE ------------------------------------------------------------------------

int TVlnCreateCommand::OpenTables() {
  // CREATE TABLE has no table to open yet, so only the two index statements go on to
  // OpenNamedTable.
  if (!dynamic_cast<TVlnSqlCreateIndexCommand*>(ModelNode) &&
      !dynamic_cast<TVlnSqlCreateFulltextIndexCommand*>(ModelNode))
    return 0;
  const int slot = OpenNamedTable(kDefinitionOpenFlags, true);
  // A slot number is no status, so success is reported as 0. A slot of 0 passes here as well and
  // ends in Execute with kOpenFailed.
  return slot < 0 ? slot : 0;
}

int TVlnCreateCommand::Execute() {
  try {
    // The builders use static_cast on the model and rely on the type having been tested here. A
    // model of none of the three types falls through to kNotBuilt.
    if (dynamic_cast<TVlnSqlCreateTableCommand*>(ModelNode)) return CreateTable();
    if (dynamic_cast<TVlnSqlCreateIndexCommand*>(ModelNode)) return CreateIndex();
    if (dynamic_cast<TVlnSqlCreateFulltextIndexCommand*>(ModelNode)) return CreateFulltextIndex();
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
  return kNotBuilt;
}

int TVlnCreateCommand::CreateTable() {
  auto& model = static_cast<TVlnSqlCreateTableCommand&>(*ModelNode);
  TVlnCheckSpecList checks;
  for (int i = 0; i < model.GetCheckCount(); ++i)
    if (auto check = model.GetCheckDef(i)) checks.push_back(CheckSpecOf(*check, model.Level));
  // The parents of the foreign keys are checked against the new table's
  // columns: they must be open.
  for (int i = 0; i < model.ForeignKeys.GetCount(); ++i) {
    const auto* key = dynamic_cast<const TVlnForeignKeyDef*>(model.ForeignKeys.GetDef(i));
    if (key && Session->FindTable(key->ParentTable()) <= 0)
      Session->EnsureTableOpen(key->ParentTable(), u"", kDefinitionOpenFlags, false, false);
  }
  TVlnFieldSpecList columns(static_cast<size_t>(model.GetColumnCount()));
  // The model counts columns from 1 and the vector from 0: column 1 fills columns[0].
  for (int n = 1; n <= model.GetColumnCount(); ++n) model.FillColumnSpec(n, columns[static_cast<size_t>(n - 1)]);
  const int16_t created = Session->CreateTable(model.TableName, hvWideToAnsi(model.Language), nullptr, true,
                                               &model.CandidateKeys, &checks, &model.ForeignKeys, columns,
                                               model.CreationValue, model.Level, model.Password,
                                               model.EncryptionMethod);
  // The session's own negative number is not passed on; the caller sees kCreateRefused whatever
  // the reason.
  if (created < 0) return kCreateRefused;
  // Opened once so that the database's system tables list it; not left open.
  const int16_t slot = Session->OpenAndRegisterTable(model.TableName, false, kDefinitionOpenFlags, model.Password);
  // The password given at creation was needed for this open too, since an encrypted table would
  // not open without it. The result returned is that of the creation, not of the registration.
  if (slot > 0) Session->CloseTable(slot, true, true);
  return created;
}

int TVlnCreateCommand::CreateIndex() {
  auto& model = static_cast<TVlnSqlCreateIndexCommand&>(*ModelNode);
  // Usually finds the slot OpenTables left open, and then kIndexBuildOpenFlags has no effect; the
  // flags count only if the table has to be opened again.
  const int slot = OpenNamedTable(kIndexBuildOpenFlags, true);
  auto* table = slot > 0 ? dynamic_cast<TVlnTable*>(Session->GetRelation(slot)) : nullptr;
  if (!table) return Fail(50, model.TableName, kOpenFailed);
  if (const int shared = RefuseIfShared(*table)) return shared;
  const int16_t result =
      table->CreateIndex(model.IndexName, EngineIndexDefinition(model.GetIndexDefinition()), nullptr, 0, model.Unique);
  // A positive result is turned into 0, so the statement ends with 0 or a negative status.
  return result < 0 ? result : 0;
}

int TVlnCreateCommand::CreateFulltextIndex() {
  auto& model = static_cast<TVlnSqlCreateFulltextIndexCommand&>(*ModelNode);
  const int slot = OpenNamedTable(kIndexBuildOpenFlags, true);
  auto* table = slot > 0 ? dynamic_cast<TVlnTable*>(Session->GetRelation(slot)) : nullptr;
  if (!table) return Fail(50, model.TableName, kOpenFailed);
  if (const int shared = RefuseIfShared(*table)) return shared;
  // The dictionary is looked up among the open tables.
  if (!model.Dictionary.empty() && Session->FindTable(model.Dictionary) <= 0)
    Session->EnsureTableOpen(model.Dictionary, u"", kDefinitionOpenFlags, false, false);
  std::string columns;
  // Joined without blanks: the columns name and ort give "name,ort".
  for (size_t i = 0; i < model.Columns.size(); ++i) columns += (i ? "," : "") + model.Columns[i];
  return table->CreateFulltextIndex(model.IndexName, columns, nullptr, model.Dictionary);
}

// ---- ALTER TABLE ----------------------------------------------------------------

int TVlnAlterTableCommand::OpenTables() {
  const int slot = OpenNamedTable(kDefinitionOpenFlags, true);
  return slot < 0 ? slot : 0;
}

int TVlnAlterTableCommand::Execute() {
  auto& model = static_cast<TVlnSqlAlterTableCommand&>(*ModelNode);
  int slot = 0;
  TVlnTable* table = NamedTable(slot);
  if (!table) return -1;
  try {
    // A level of 0 or less in the model means that the table keeps its own.
    const int16_t level = model.Level > 0 ? model.Level : table->GetLevel();
    const int32_t capacity = table->GetCapacity();
    uint8_t method = model.EncryptionMethod;
    std::string language = hvWideToAnsi(model.Language);
    if (!model.EncryptionGiven) {
      // A restructure the statement does not ask to re-encrypt keeps the
      // table's protection: its stored method, password and language.
      method = static_cast<uint8_t>(table->DataFile()->EncryptionMethod());
      // A language named in the statement wins over the stored one, even when the encryption is
      // kept.
      if (language.empty()) language = table->DataFile()->LanguageDriverName();
    }

    std::vector<std::pair<std::string, std::string>> renames;
    TVlnFieldSpecList specs;
    for (int c = 1; c <= table->ColumnCount(); ++c) {
      TVlnFieldSpec spec;
      if (!table->GetColumnInfo(c, spec)) continue;
      // The record id's table key lives in the table, not in the column:
      // its text goes with the column so that the new table keeps it.
      TVlnKeyDescriptor key;
      // Filled in only when the column brings no text of its own and the table has a key. It has
      // to happen before the column changes are applied, because a rename rewrites this text.
      if (spec.ColumnType() == kTypeRecordId && spec.TypeText().empty() && table->GetTableKeyDescriptor(key) >= 0) {
        std::u16string text;
        table->KeyDescriptorToText(key, true, false, 0, text);
        ThvMemory::WritePChar(spec.bytes.data(), kFieldTypeTextOffset, hvWideToAnsi(text), kFieldTypeTextLength);
      }
      specs.push_back(spec);
    }
    // The changes are applied in order to the list of specs, each seeing the result of those
    // before it. No old name means ADD, no new name DROP, both with a type MODIFY, both without
    // one RENAME. The table itself is untouched until AlterTable, so a return from this loop
    // changes nothing.
    for (int i = 0; i < model.GetColumnChangeCount(); ++i) {
      const std::string oldName = model.GetOldColumnName(i);
      const std::string newName = model.GetNewColumnName(i);
      if (oldName.empty()) {
        TVlnFieldSpec spec;
        model.FillColumnSpec(i, spec);
        specs.push_back(spec);
        continue;
      }
      const int at = SpecNamed(specs, oldName);
      if (at < 0) return Fail(vleNotAField, oldName, kOperationFailed);
      TVlnFieldSpec& spec = specs[static_cast<size_t>(at)];
      if (newName.empty()) {
        // The reference spec points into this vector and must not be used after the erase.
        specs.erase(specs.begin() + at);
      } else if (model.GetNewColumnType(i) != 0) {
        // The new definition under the column's own name; the column
        // number keeps naming the old column, so its values are carried.
        const int16_t from = spec.ColumnNo();
        const std::string name = spec.Name();
        model.FillColumnSpec(i, spec);
        SetSpecName(spec, name);
        ThvMemory::WriteWord(spec.bytes.data(), 0, static_cast<uint16_t>(from));
      } else {
        for (TVlnFieldSpec& other : specs) {
          if (other.ColumnType() != kTypeRecordId) continue;
          // The key text of a record id names columns too: a key over name and ort must read kunde
          // and ort once name is renamed to kunde, or it would name a column that is gone.
          const std::string keyText = VlnReplaceIdentifier(other.TypeText(), oldName, newName);
          ThvMemory::WritePChar(other.bytes.data(), kFieldTypeTextOffset, keyText, kFieldTypeTextLength);
        }
        SetSpecName(spec, newName);
        // Kept for later: the keys, checks and foreign keys are still to be read from the table,
        // where they use the old name.
        renames.emplace_back(oldName, newName);
      }
    }

    // Keys, checks and foreign keys: the table's, less the dropped names,
    // plus the statement's new ones.
    TVlnNamedDefs keys;
    // release and Clone give the lists entries of their own, which they may rename or delete
    // without touching the definitions of the open table.
    if (auto primary = table->GetPrimaryKeyDef()) keys.Add(primary.release());
    TVlnNamedDefs checkDefs;
    for (int32_t n = 0; n < table->GetCheckCount(); ++n)
      if (TVlnCheckDef* check = table->GetCheck(n)) checkDefs.Add(check->Clone());
    TVlnNamedDefs foreignKeys;
    for (int32_t n = 0; n < table->GetForeignKeyCount(); ++n)
      if (TVlnForeignKeyDef* key = table->GetForeignKey(n)) foreignKeys.Add(key->Clone());
    // Done before the statement's own constraints are added, so those are taken as written and a
    // rename reaches only what came from the table.
    for (const auto& [oldName, newName] : renames) RenameInDefinitions(keys, checkDefs, foreignKeys, oldName, newName);
    for (int i = 0; i < model.GetDroppedConstraintCount(); ++i) {
      const std::string name = model.GetDroppedConstraint(i);
      // The statement does not say which kind of constraint the name belongs to, so all three
      // lists are tried.
      keys.RemoveByName(name);
      checkDefs.RemoveByName(name);
      foreignKeys.RemoveByName(name);
    }
    // Added after the drops, so one statement can drop a constraint and add another of the same
    // name; the other way round the new one would be removed.
    for (int i = 0; i < model.CandidateKeys.GetCount(); ++i) keys.Add(model.CandidateKeys.GetDef(i)->Clone());
    for (int i = 0; i < model.ForeignKeys.GetCount(); ++i) foreignKeys.Add(model.ForeignKeys.GetDef(i)->Clone());
    for (int i = 0; i < model.GetCheckCount(); ++i)
      if (auto check = model.GetCheckDef(i)) checkDefs.Add(check.release());
    // The cast below holds because checkDefs receives nothing but TVlnCheckDef entries.
    TVlnCheckSpecList checks;
    for (int i = 0; i < checkDefs.GetCount(); ++i)
      checks.push_back(CheckSpecOf(static_cast<const TVlnCheckDef&>(*checkDefs.GetDef(i)), level));

    // A dropped name that is no key, check or foreign key of the list may
    // name a UNIQUE constraint, which the table keeps as an index.
    std::vector<std::string> droppedIndexes;
    // Read afresh from the table, since the first copy was handed to keys and may have been
    // dropped from it by now.
    const std::unique_ptr<TVlnCandidateKeyDef> primary = table->GetPrimaryKeyDef();
    for (int i = 0; i < model.GetDroppedConstraintCount(); ++i) {
      const std::string name = model.GetDroppedConstraint(i);
      // The primary key's name may find an index as well; that one is left to the restructure,
      // which already gets the key list without it.
      const bool isPrimary = primary && VlnCompareStr(primary->Name(), name) == 0;
      if (!isPrimary && table->FindIndexByName(name) >= 0) droppedIndexes.push_back(name);
    }
    const int16_t result = Session->AlterTable(slot, language, nullptr, &keys, &checks, &foreignKeys, specs, capacity,
                                               level, model.Password, method);
    if (result < 0) return result;
    // The new table is in place; its index of such a name goes now.
    auto* altered = dynamic_cast<TVlnTable*>(Session->GetRelation(slot));
    for (const std::string& name : droppedIndexes) {
      // Looked up by name in the new table each time, because index numbers found in the old
      // table, or before the previous deletion, need not hold any more.
      const int index = altered ? altered->FindIndexByName(name) : -1;
      if (index >= 0 && altered->DeleteIndex(index) != 0) return kOperationFailed;
    }
    return result;
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}

// ---- UPDATE INDEX -----------------------------------------------------------------

int TVlnUpdateIndexCommand::OpenTables() {
  const int slot = OpenNamedTable(kDefinitionOpenFlags, false);
  return slot < 0 ? slot : 0;
}

int TVlnUpdateIndexCommand::Execute() {
  auto& model = static_cast<TVlnSqlUpdateIndexCommand&>(*ModelNode);
  int slot = 0;
  TVlnTable* table = NamedTable(slot);
  if (!table) return Fail(vleTableNotFound, model.TableName, -1);
  // The check at OpenTables does not last until here: in a single-file database the open is not
  // exclusive, so another session may have joined since.
  if (const int shared = RefuseIfShared(*table)) return shared;
  try {
    if (model.IndexName == "*") {
      const int16_t result = model.IsFulltext ? table->RebuildAllFulltextIndexes() : table->RebuildIndexes(nullptr);
      // A positive result passes through, unlike in ActOnNamedIndex, where anything but 0 is a
      // failure.
      return result < 0 ? kOperationFailed : result;
    }
    // UPDATE INDEX tries ordinary indexes and then full-text ones; UPDATE FULLTEXTINDEX passes
    // false and never reaches an ordinary index of that name.
    return ActOnNamedIndex(
        *table, model.IndexName, !model.IsFulltext, [&](int index) { return table->RebuildIndex(index, nullptr); },
        [&](int fulltext) { return table->BuildFulltextIndex(fulltext, nullptr); });
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}

// ---- DROP ------------------------------------------------------------------------

int TVlnDropCommand::OpenTables() {
  const int slot = OpenNamedTable(kDefinitionOpenFlags, true);
  return slot < 0 ? slot : 0;
}

int TVlnDropCommand::Execute() {
  auto& model = static_cast<TVlnSqlDropCommand&>(*ModelNode);
  int slot = 0;
  TVlnTable* table = NamedTable(slot);
  if (!table) return -1;
  try {
    // Without an index name this is DROP TABLE, and the session's status goes back unchanged.
    if (!model.HasIndexName()) return Session->DeleteTable(model.TableName, u"", 0, {});
    if (const int shared = RefuseIfShared(*table)) return shared;
    // If an ordinary and a full-text index share the name, the ordinary one is deleted and the
    // other stays.
    return ActOnNamedIndex(
        *table, model.IndexName, true, [&](int index) { return table->DeleteIndex(index); },
        [&](int fulltext) { return table->DeleteFulltextIndex(fulltext); });
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}
