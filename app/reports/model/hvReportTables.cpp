// The report's own table components over the project's tables, their
// master-detail links from the session's link model, and the report data
// sets the bands name.
#include <algorithm>
#include <cstring>

#include "app/reports/model/hvReport.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelStreamHelpers.h"
#include "app/shell/model/QelTextFolding.h"
#include "components/base/DataSource.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

// Gives a report its own copies of the project's tables, links them as master and detail, and
// applies the report's order and selection. SetTables fills four parallel lists, so that one index
// leads to a table, its data source, its report data set and that set's name. SetPrimaryTable
// works on those copies: it connects them, makes one primary in the engine's session, reads the
// parent links back from the engine and opens the tables. ApplyOrderAndSelection comes last,
// because it returns at once unless the primary copy is open.
const char* const kReportPrimaryTableNotLinked = "Error while setting primary table for report - relation not found";

namespace {

using VlnDataSet::TVlnTable;

// A table as the band engine walks it.  The table component stays on its
// last record when Next finds no more; the engine's data set is past it
// then, and Prior comes back to that record without moving.
class TableReportDataSet : public ReportDataSet {
 public:
  explicit TableReportDataSet(TDataSet& table) : table_(table) {}
  void First() override {
    // An empty table is past the end at once, so Eof holds before any Next.
    table_.First();
    pastEnd_ = table_.Eof();
  }
  void Next() override {
    table_.Next();
    pastEnd_ = table_.Eof();
  }
  void Prior() override {
    // With three records, Next on the third sets the flag while the table stays there. The first
    // Prior then just clears it and gives record 3 again; the second moves to record 2. An empty
    // table stays past the end.
    if (pastEnd_) {
      pastEnd_ = table_.IsEmpty();
      return;
    }
    table_.Prior();
  }
  bool Eof() override { return pastEnd_ || !table_.Active(); }

 private:
  TDataSet& table_;
  bool pastEnd_ = true;
};

// The file name without folder and extension.
std::string BareName(const std::string& tableName) {
  std::string name = tableName;
  // The folder goes first, or a dot in it would count as the extension: "alt.1/Kunden" must give
  // "Kunden".
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// Gives 0 without a session; callers take zero and negative results alike as no relation.
int32_t RelationOf(TVlnTable& table) {
  const int32_t session = table.SessionHandle();
  if (session <= 0) return 0;
  const std::u16string name = hvUtf8ToWide(table.TableName());
  return VlnFindRelation(session, reinterpret_cast<const uint16_t*>(name.c_str()));
}

}  // namespace

void ThvReport::ClearTables() {
  // The report data sets refer to the tables, and the tables to their master sources. So the
  // wrappers go first, and the tables are closed and unlinked before the sources are freed.
  ReportDataSets.clear();
  ReportDataSetNames.clear();
  for (auto& table : Tables) {
    try {
      table->Close();
      table->SetMasterSource(nullptr);
    } catch (...) {
    }
  }
  DataSources.clear();
  Tables.clear();
}

void ThvReport::SetTables(const std::vector<TDataSet*>& list) {
  ClearTables();
  for (TDataSet* source : list) {
    // Other kinds of data set, and null, are skipped before anything is pushed, so the four lists
    // keep matching indexes.
    auto* table = dynamic_cast<TVlnTable*>(source);
    if (!table) continue;
    auto copy = std::make_unique<TVlnTable>();
    // The copy is named after its table, but its report data set after the source component:
    // component KundenZwei on table Kunden gives FR_KundenZwei.
    copy->SetName(QelMakeIdentifier(BareName(table->TableName())));
    copy->SetDatabaseName(table->DatabaseName());
    copy->SetTableName(table->TableName());
    auto dataSource = std::make_unique<TDataSource>();
    dataSource->SetDataSet(copy.get());
    ReportDataSets.push_back(std::make_unique<TableReportDataSet>(*copy));
    ReportDataSetNames.push_back("FR_" + table->Name());
    Tables.push_back(std::move(copy));
    DataSources.push_back(std::move(dataSource));
  }
}

VlnDataSet::TVlnTable* ThvReport::FindTable(const std::string& name) const {
  for (const auto& table : Tables)
    if (QelSameText(table->GetTableBaseName(), name)) return table.get();
  return nullptr;
}

TDataSource* ThvReport::FindDataSource(const TDataSet* table) const {
  for (const auto& source : DataSources)
    if (source->DataSet() == table) return source.get();
  return nullptr;
}

ReportDataSet* ThvReport::FindReportDataSet(const std::string& name) const {
  for (size_t i = 0; i < ReportDataSetNames.size(); ++i)
    if (QelSameText(ReportDataSetNames[i], name)) return ReportDataSets[i].get();
  return nullptr;
}

void ThvReport::SetPrimaryTable(const std::string& name) {
  PrimaryTableName = name;
  PrimaryDataSet.clear();
  if (TVlnTable* primary = FindTable(name)) {
    for (size_t i = 0; i < Tables.size(); ++i)
      if (Tables[i].get() == primary) PrimaryDataSet = ReportDataSetNames[i];
    try {
      // A failure is not reported here: without a session RelationOf gives 0, and the check below
      // shows the message.
      primary->ConnectDatabase();
    } catch (const Exception&) {
    }
    const int32_t session = primary->SessionHandle();
    const int32_t relation = RelationOf(*primary);
    if (relation <= 0 || VlnSetPrimaryTable(session, relation) < 0) {
      if (Messenger) Messenger->ShowError(kReportPrimaryTableNotLinked);
    } else {
      for (const auto& table : Tables) {
        try {
          table->ConnectDatabase();
        } catch (const Exception&) {
          continue;
        }
        const int32_t own = RelationOf(*table);
        if (own <= 0) continue;
        // The parent's name and both field lists take what the engine
        // holds, however long: a cut name would lose its link.
        char parentFields[256] = {}, ownFields[256] = {};
        const int32_t parent = VlnGetLinkFields(own, parentFields, ownFields, 255, 255);
        if (parent <= 0) continue;
        char parentName[1024] = {};
        if (VlnGetTableName(parent, parentName, sizeof parentName - 1, 0) < 0) continue;
        // The engine's name is cut to the bare name that FindTable compares. A parent that has no
        // copy here leaves this table unlinked.
        TVlnTable* master = FindTable(BareName(parentName));
        if (!master || master == table.get()) continue;
        try {
          table->SetMasterSource(FindDataSource(master));
          table->SetMasterFields(parentFields);
          table->SetDetailFields(ownFields);
        } catch (const Exception&) {
          // A link that could not be set in full is taken off again, and the table opens unlinked.
          table->SetMasterSource(nullptr);
        }
      }
    }
  }
  // Runs even when the primary table was not found or not linked. A failure is reported for its
  // table and the loop goes on.
  for (const auto& table : Tables) {
    try {
      table->Open();
    } catch (const Exception& e) {
      if (Messenger)
        Messenger->Ask("Beim Öffnen der Tabelle " + BareName(table->TableName()) +
                           " ist ein Fehler aufgetreten.\r\n" + e.what(),
                       "Fehler", kQelButtonsOK, kQelIconError);
    }
  }
}

void ThvReport::ApplyOrderAndSelection(const std::string& currentIndex) {
  TVlnTable* p = GetPrimaryTable();
  if (!p || !p->Active()) return;
  const int32_t cursor = p->CursorHandle();
  auto markOrder = [&] { p->Check(VlnSetIndex(cursor, "Markierung", 1), "Markierung"); };
  const bool selected = !Selection.empty();
  if (selected) {
    // The mark order has to be set before the filter, which then sees just the marked records:
    // with 5 and 3 marked and 3 fulfilling the condition, 3 is left.
    if (SortOrder == "Markierung") markOrder();
    const std::u16string condition = hvAnsiToWide(Selection);
    p->Check(VlnSetFilter(cursor, reinterpret_cast<const uint16_t*>(condition.c_str()), 1, nullptr), Selection);
  }
  if (SortOrder == "Markierung") {
    markOrder();
  } else if (SortOrder == "Nummer") {
    if (!selected) {
      p->Check(VlnSetIndex(cursor, "Nummer", 0), SortOrder);
    } else {
      // The selection in record-number order.
      std::vector<int32_t> marks(static_cast<size_t>(std::max(0, VlnGetMarkCount(cursor))));
      const int32_t count = VlnGetMarkedRecords(cursor, marks.data(), static_cast<int32_t>(marks.size()));
      marks.resize(static_cast<size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(marks.size()))));
      // Mark order follows the order of marking, so the marks are sorted, cleared and set anew: 5,
      // 3, 1, 4 becomes 1, 3, 4, 5.
      std::sort(marks.begin(), marks.end());
      p->Check(VlnClearMarks(cursor), SortOrder);
      p->Check(VlnMarkRecords(cursor, marks.data(), static_cast<int32_t>(marks.size())), SortOrder);
      markOrder();
    }
  } else {
    const std::string index = SortOrder.empty() ? currentIndex : SortOrder;
    if (selected) {
      char definition[1025] = {};
      // An index that is empty or has no definition is no error; the marks then stay in the order
      // they were made.
      if (!index.empty() && VlnGetIndexDefinition(RelationOf(*p), index.c_str(), definition, 1024, 0, 0) >= 0)
        p->Check(VlnSortMarks(cursor, definition), index);
      markOrder();
    } else if (!SortOrder.empty()) {
      p->Check(VlnSetIndex(cursor, SortOrder.c_str(), 0), SortOrder);
    }
  }
  // The engine calls above changed the cursor behind the component's back, so its current record
  // has to be read again.
  p->Refresh();
}
