/*
 * Ties a detail table to a master data set, so that it shows the records of the master's current
 * record and new ones take over its values. Under a TVlnTable master the engine links the two
 * cursors by the text MasterLinkText builds; under any other data set LinkToMaster writes the
 * master's values into a filter condition and browses the resulting marks. linkedByCondition_
 * remembers the second way, whose marks InternalRefresh has to rebuild. MasterChanged links again
 * for a new master record, and MasterDisabled drops the link by reopening the cursor.
 */
#include <string>
#include <vector>

#include "components/table/VlnTable.h"
#include "components/table/VlnTableSearch.h"
#include "components/dataset/VlnEngineText.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace VlnDataSet {

namespace {

// The items of a ";"-separated list; double quotes keep a ";" in a name.
std::vector<std::string> FieldList(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  // Only the first 255 bytes are read. The quotes themselves are dropped, so a;"b;c" gives the two
  // items a and b;c.
  for (char c : text.substr(0, 255)) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  // Empty text gives no items, while a trailing separator counts: "a;" gives "a" and an empty
  // item.
  if (!item.empty() || !items.empty()) items.push_back(item);
  return items;
}

// "a,b" of "a;b", a name the engine's field lists read otherwise in
// braces; empty stays empty.
std::string LinkFields(const std::string& fields) {
  std::string result;
  for (const std::string& name : FieldList(fields)) {
    if (!result.empty()) result += ",";
    const bool plain = !name.empty() && name.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos;
    // "Nr;Ort Name" becomes "Nr,${Ort Name}" because of the space; an empty item becomes "${}".
    result += plain ? name : "${" + name + "}";
  }
  return result;
}

std::string BaseName(const std::string& tableName) {
  const size_t slash = tableName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? tableName : tableName.substr(slash + 1);
  // Strips the extension in any case, so "daten/Kunden.DAT" gives "Kunden"; a name that is just
  // ".dat" stays.
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    // The cast matters for bytes above 127, since tolower is undefined for negative values other
    // than EOF.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dat") name.resize(name.size() - 4);
  }
  return name;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return VlnUpperTableBaseName(a) == VlnUpperTableBaseName(b);
}

// Gives the first auto-increment column, or an empty name if there is none, which leaves the
// brackets in the link text empty.
std::string AutoIncColumn(TVlnTable& table) {
  for (int i = 0; i < table.FieldDefsVln().Count(); ++i)
    if (table.FieldDefsVln()[i].DataTypeVln() == dtAutoInc) return table.FieldDefsVln()[i].Name();
  return {};
}

}  // namespace

void TVlnTable::SetMasterSource(TDataSource* source) {
  // The whole chain of masters is walked, so no cycle of any length can
  // form and a master change can never come back to this table.
  for (TDataSource* link = source; link != nullptr;) {
    TDataSet* dataSet = link->DataSet();
    // Raised before any member changes, so a refused source leaves the existing link intact.
    if (dataSet == this) DatabaseError("Zirkuläre Datenverknüpfung ist nicht erlaubt");
    auto* table = dynamic_cast<TVlnTable*>(dataSet);
    // The walk ends at a source without a data set or at a data set that is not a TVlnTable.
    link = table != nullptr ? table->MasterSource() : nullptr;
  }
  if (masterSource_ != nullptr && masterSource_ != source) RemoveFreeNotification(masterSource_);
  masterSource_ = source;
  if (source != nullptr) FreeNotification(source);
  // Detaching takes effect at once, whereas a new source is attached here only if the cursor is
  // already open.
  if (source == nullptr || CursorHandle() > 0) UpdateMasterLink();
  if (Active() && source != nullptr) MasterChanged();
}

void TVlnTable::SetMasterFields(const std::string& fields) {
  masterFields_ = fields;
  masterLink_->SetFieldNames(fields);
}

void TVlnTable::SetDetailFields(const std::string& fields) {
  if (fields == detailFields_) return;
  detailFields_ = fields;
  if (CursorHandle() > 0) UpdateMasterLink();
}

void TVlnTable::UpdateMasterLink() {
  if (masterSource_ == nullptr) {
    masterLink_->SetDataSource(nullptr);
    return;
  }
  // The names go in before the source, so the link already has its fields when the source is
  // attached.
  masterLink_->SetFieldNames(masterFields_);
  masterLink_->SetDataSource(masterSource_);
}

// No source, no data set and a closed master all give null, and callers treat the three alike as
// having no master.
TDataSet* TVlnTable::ActiveMaster() const {
  TDataSet* master = masterSource_ != nullptr ? masterSource_->DataSet() : nullptr;
  return master != nullptr && master->Active() ? master : nullptr;
}

// Builds "detail[fields]=master[fields]" from whichever field lists are set; an empty result means
// that no link can be derived from the columns.
std::string TVlnTable::MasterLinkText(TVlnTable& master) {
  const std::string m = BaseName(master.TableName());
  const std::string d = BaseName(tableName_);
  std::string detailPart;
  std::string masterPart;
  if (masterFields_.empty()) {
    if (detailFields_.empty()) return {};
    TVlnFieldDef* def = FieldDefsVln().Find(detailFields_);
    if (def == nullptr) return {};
    const TVlnDataType type = def->DataTypeVln();
    // Without master fields the detail column itself has to point to the master's table, as a link
    // or a relation.
    if ((type != dtLink && type != dtRelation) || !SameNoCase(def->Specification, m)) return {};
    detailPart = detailFields_;
    // A link column is matched with the master's auto-increment column; a relation column needs no
    // master part, as in "Posten[Kunden]=Kunden[]".
    masterPart = type == dtLink ? AutoIncColumn(master) : std::string();
  } else {
    masterPart = masterFields_;
    detailPart = detailFields_;
    if (detailPart.empty()) {
      TVlnFieldDef* def = master.FieldDefsVln().Find(masterFields_);
      // With master fields only, a master column that points to this table is matched with this
      // table's auto-increment column. Any other name is used on both sides: "Nr" gives
      // "Posten[Nr]=Kunden[Nr]".
      const TVlnDataType type = def != nullptr ? def->DataTypeVln() : dtUnknown;
      if ((type == dtLink || type == dtRelation) && SameNoCase(def->Specification, d))
        detailPart = type == dtLink ? AutoIncColumn(*this) : std::string();
      else
        detailPart = masterFields_;
    }
  }
  return d + "[" + LinkFields(detailPart) + "]=" + m + "[" + LinkFields(masterPart) + "]";
}

void TVlnTable::LinkToMaster() {
  TDataSet* master = ActiveMaster();
  if (master == nullptr) return;
  // The master's cursor has to stand on its current record before its record number is read for
  // the link.
  master->UpdateCursorPos();
  if (auto* table = dynamic_cast<TVlnTable*>(master)) {
    table->SyncCursor();
    const std::string text = MasterLinkText(*table);
    std::string order;
    if (!indexName_.empty()) {
      char definition[256] = {};
      if (VlnGetIndexDefinition(VlnGetCursorRelation(CursorHandle()), ToEngineName(indexName_).c_str(), definition,
                                255, 0, 1) >= 0)
        order = definition;
    }
    const int32_t status = VlnLinkCursor(CursorHandle(), table->CursorHandle(),
                                         VlnGetRecordNumber(table->CursorHandle()), ToEngineText(text).c_str(), order.c_str());
    if (status < 0) VlnDatabaseError(SessionHandle(), "Linking to master table:" + text, status);
    return;
  }
  // Such a master has no columns from which a link could be derived, so the names must be given.
  if (masterFields_.empty()) DatabaseError("Für MasterFields muss ein Wert angegeben werden");
  const std::vector<std::string> masterNames = FieldList(masterFields_);
  const std::vector<std::string> detailNames = FieldList(detailFields_.empty() ? masterFields_ : detailFields_);
  std::u16string condition;
  // Pairs go by position and stop at the shorter list; surplus names on either side are ignored.
  for (size_t i = 0; i < masterNames.size() && i < detailNames.size(); ++i) {
    const TVlnVariant value = master->FieldByName(masterNames[i]) != nullptr
                                  ? master->FieldByName(masterNames[i])->Value()
                                  : TVlnVariant();
    if (master->FieldByName(masterNames[i]) == nullptr) DatabaseErrorFmt("Feld %s nicht gefunden", masterNames[i].c_str());
    if (!condition.empty()) condition += u" and ";
    const std::u16string detail = hvUtf8ToWide(detailNames[i]);
    // A null master value selects the details whose field is undefined, for example
    // IsUndef(KundeNr), instead of comparing with a literal.
    if (VlnVarIsNull(value) || VlnVarIsEmpty(value)) {
      condition += u"IsUndef(" + detail + u")";
      continue;
    }
    // Written as a literal of the detail field's type: a value that cannot
    // be one raises rather than become condition text.
    condition += detail + u" = " + VlnValueToLiteral(value, FieldDefsVln().GetByName(detailNames[i]));
  }
  // On a repeated call the cursor still browses the marks of the previous master record, so it
  // leaves that order before they are replaced.
  VlnSetIndex(CursorHandle(), "Nummer", 0);
  const int32_t status =
      VlnSetFilter(CursorHandle(), reinterpret_cast<const uint16_t*>(condition.c_str()), 1, nullptr);
  if (status < 0) VlnDatabaseErrorFmt(SessionHandle(), status, "VorlaneDB Detail Tabelle %s öffnen", tableName_.c_str());
  std::string order;
  if (!indexName_.empty()) {
    char definition[256] = {};
    if (VlnGetIndexDefinition(VlnGetCursorRelation(CursorHandle()), ToEngineName(indexName_).c_str(), definition, 255,
                              0, 1) >= 0)
      order = definition;
  }
  // Sorted by the active index's definition before the cursor switches to the marks; without an
  // index the order text is empty.
  VlnSortMarks(CursorHandle(), order.c_str());
  VlnSetIndex(CursorHandle(), "Markierung", 1);
  linkedByCondition_ = true;
}

void TVlnTable::MasterChanged() {
  if (!Active()) return;
  CheckBrowseMode();
  const int32_t kept = VlnGetRecordNumber(CursorHandle());
  LinkToMaster();
  // The current record is kept if the new link still contains it; otherwise the detail starts at
  // its first record.
  if (kept > 0 && VlnGoToRecord(CursorHandle(), kept) == kept)
    GotoRecordNo(kept);
  else
    First();
}

void TVlnTable::MasterDisabled() {
  if (!Active()) return;
  // The engine's link to a master cursor, or the order of a condition's
  // marks, belongs to the cursor: a new one shows the whole table again.
  ReopenEngineCursor();
  linkedByCondition_ = false;
  // The new cursor has no marks, so the filter runs again, and the mark order comes after
  // SelectIndex, which could otherwise replace it.
  filterApplied_ = false;
  EnsureFilterApplied();
  SelectIndex();
  if (Filtered() && HasFilter()) VlnSetMarkOrder(CursorHandle(), 1);
  First();
}

void TVlnTable::InternalRefresh() {
  TVlnDataSet::InternalRefresh();
  // A condition's records are those it selected when it ran: it runs
  // again, so records written since for this master appear.
  if (!linkedByCondition_ || ActiveMaster() == nullptr) return;
  const int32_t kept = VlnGetRecordNumber(CursorHandle());
  LinkToMaster();
  if (kept <= 0 || VlnGoToRecord(CursorHandle(), kept) != kept) VlnFirstRecord(CursorHandle());
}

// Without a master this is a plain insert. Under a table master the engine's linked insert runs
// first, and named fields are then copied in the same way as for any other master.
void TVlnTable::InternalInsert() {
  TDataSet* master = ActiveMaster();
  if (master == nullptr) {
    TVlnDataSet::InternalInsert();
    return;
  }
  if (auto* table = dynamic_cast<TVlnDataSet*>(master)) {
    // The engine's insert reads the master's cursor, so that cursor is first put on the master's
    // current record and given its active buffer.
    const int32_t record = table->GetCurrentRecordNo();
    if (record > 0) VlnGoToRecord(table->CursorHandle(), record);
    if (table->GetActiveRecordBuffer() != nullptr)
      VlnSetRecord(table->CursorHandle(), table->GetActiveRecordBuffer(), table->Layout().RecordSize);
    TVlnDataSet::InternalInsert();
    // The engine's linked insert fills the link column the detail follows;
    // fields linked by name take the master's values below, as under any
    // other master.
    if (masterFields_.empty()) return;
  } else {
    TVlnDataSet::InternalInsert();
  }
  // A detail whose master values cannot be taken over would have no
  // master: the insert is given up instead.
  const std::vector<std::string> masterNames = FieldList(masterFields_);
  const std::vector<std::string> detailNames = FieldList(detailFields_.empty() ? masterFields_ : detailFields_);
  // The fields are written under a temporary dsInsert state, which both the normal and the error
  // path undo.
  const TDataSetState old = SetTempState(dsInsert);
  try {
    for (size_t i = 0; i < masterNames.size() && i < detailNames.size(); ++i) {
      TField* from = master->FieldByName(masterNames[i]);
      TField* to = FieldByName(detailNames[i]);
      if (from == nullptr || to == nullptr)
        DatabaseErrorFmt("Feld %s nicht gefunden", (from == nullptr ? masterNames[i] : detailNames[i]).c_str());
      to->SetValue(from->Value());
    }
  } catch (...) {
    // The order counts: the state is restored first, then the half-filled record is cancelled and
    // the buffers are synchronised, and the error goes on to the caller.
    RestoreState(old);
    InternalCancel();
    UpdateCursorPos();
    Resync(0);
    throw;
  }
  RestoreState(old);
}

}  // namespace VlnDataSet
