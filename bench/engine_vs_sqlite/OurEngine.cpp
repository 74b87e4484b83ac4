// Our engine's side of the comparison, used the way an application uses the
// engine: one local session that creates or opens a directory database or a
// single-file database (".vlnd"), one engine table, and record accessors for
// every read and write.  See EngineUnderTest.h for the contract.
//
// The table mirrors SQLite's: Key (long integer) with a unique index,
// Name (string of 30), Amount (float), Day (date), Category (byte) and Memo
// (memo, no block for an absent memo), plus indexes on Name and on Day.  The
// session has no table-creation operation yet, so the table file is made
// through the engine table's own create path (as the session makes its
// system tables) and then opened by the session; the three indexes are made
// on the open, empty table before the load, as SQLite's are.
//
// The load runs inside one session transaction, as SQLite's runs inside one
// transaction: the table is opened shared (lock file and all), the first
// append takes the write lock and starts the table's journal, and EndLoad
// commits the transaction, which puts every page on disk and then deletes
// the journal.  The load without a transaction ("W1 no transaction") posts
// each record as a change of its own on the same shared open and flushes the
// table at its end.  The reads take the read locks of the multi-user open, as
// SQLite's reads take their shared lock.  Fields are read from and written
// to the accessor's record buffer through the relation's typed field
// access; a memo is read through the accessor when the record holds a
// block for it.
//
// Durability: Normal opens the table with the hard-flush flag (0x0200, the
// session's write-through setting), so that every flush also puts the
// files on disk; Off opens it without, so that a flush only hands the pages
// to the operating system (every 1000th flush is still a hard one).
//
// Close hands the heap that the closed database freed back to the system,
// so that the memory peaks of the next database are its own.
#include <malloc.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/engine_vs_sqlite/EngineUnderTest.h"
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/VlnPageMan.h"
#include "foundation/hvCodePage.h"
#include "foundation/VlnErrors.h"

namespace {

constexpr const char* kTableName = "bench";
constexpr const char* kSingleFileName = "bench.vlnd";
constexpr int16_t kTableLevel = 5;
constexpr uint16_t kAllRights = kOpenInsert | kOpenModify | kOpenDelete | kOpenIndexes;

enum Column { kKey = 1, kName, kAmount, kDay, kCategory, kMemo };

struct ColumnSpec {
  const char* name;
  int type;
  int32_t size;  // a string's length, a float's decimals
};

const ColumnSpec kColumns[] = {
    {"Key", kTypeLongInt, 0},    {"Name", kTypeString, static_cast<int32_t>(BenchData::kNameLength)},
    {"Amount", kTypeFloat, 2},   {"Day", kTypeDate, 0},
    {"Category", kTypeByte, 0},  {"Memo", kTypeMemo, 0},
};

struct IndexSpec {
  const char* name;
  const char16_t* definition;
  bool unique;
};

const IndexSpec kIndexes[] = {{"ByKey", u"Key", true}, {"ByName", u"Name", false}, {"ByDay", u"Day", false}};

// The process-wide lists an engine program sets up at its start.
class EngineLists {
 public:
  EngineLists() {
    VlnCreateSessionList();
    VlnCreateRelationList();
  }
  ~EngineLists() {
    VlnFreeSessionList();
    VlnFreeRelationList();
  }
  EngineLists(const EngineLists&) = delete;
  EngineLists& operator=(const EngineLists&) = delete;
};

class OurEngine final : public EngineUnderTest {
 public:
  OurEngine() {
    session_ = new TVlnLocalSession;
    number_ = VlnSessionList()->Add(session_);
    if (number_ <= 0) {
      delete session_;
      throw std::runtime_error("ours: no free session number");
    }
    if (session_->Start(static_cast<uint16_t>(number_)) < 0) Fail("starting the session");
  }

  ~OurEngine() override {
    FreeAccessors();
    // The list stops and frees the session, which closes what is open.
    VlnSessionList()->Remove(number_);
  }

  std::string Name() const override { return "ours"; }

  std::vector<std::string> Describe() const override {
    TVlnServices* services = session_->Services();
    std::string files = layout_ == Layout::SingleFile ? "single-file database (compound file, 8192-byte pages)"
                                                      : "directory database (one file per table file)";
    return {
        "engine table level " + std::to_string(kTableLevel) + ", " + files + "; page cache " +
            std::to_string(VlnPageManager().CacheLimit() / 1024) + " KiB (the session's share " +
            std::to_string(session_->CacheShare) + " KiB), index pages " +
            std::to_string(services ? services->IndexPageSize() : 0) + " bytes",
        "our table: Key long integer with a unique index, Name string 30 and Day date with an index each, "
        "Amount float, Category byte, Memo memo; made by the engine table's create path (the session has no "
        "create-table operation yet) and opened by the local session",
        "our W1: one session transaction (the table's journal, commit at the end) on the table opened shared "
        "(lock file), records appended through an accessor; W1 no transaction: each post a change of its own on "
        "the shared table, one flush at the end; W2-W4 read through accessors on the same shared "
        "table (read locks)",
    };
  }

  std::string DurabilityText() const override {
    if (durability_ == Durability::Normal) {
      return "table opened with the hard-flush flag 0x0200 (write-through): every flush writes the changed "
             "pages and syncs the table's files, the journal synced before any page it protects";
    }
    return "table opened without 0x0200: a flush hands the changed pages to the OS without syncing "
           "(every 1000th flush of a table is still a hard one); the journal kept all the same";
  }

  void Create(const std::string& folder, Layout layout, Durability durability) override {
    Close();
    layout_ = layout;
    durability_ = durability;
    location_ = layout == Layout::SingleFile ? folder + "/" + kSingleFileName : folder;
    const int kind = layout == Layout::SingleFile ? 1 : 0;
    if (session_->CreateDatabase(kind, hvAnsiToWide(location_), u"", temNone, false) < 0) {
      Fail("creating the database " + location_);
    }
    OpenDatabase();
    CreateTableFile();
    OpenTable();
    auto* table = Table();
    for (const IndexSpec& index : kIndexes) {
      if (table->CreateIndex(index.name, index.definition, nullptr, 0, index.unique) < 0) {
        Fail(std::string("creating the index ") + index.name);
      }
    }
    FindIndexes();
    MakeAccessors();
  }

  void Open(const std::string& folder, Layout layout, Durability durability) override {
    Close();
    layout_ = layout;
    durability_ = durability;
    location_ = layout == Layout::SingleFile ? folder + "/" + kSingleFileName : folder;
    OpenDatabase();
    OpenTable();
    FindIndexes();
    MakeAccessors();
  }

  void Close() override {
    FreeAccessors();
    if (session_->IsActive()) session_->CloseDatabase();
    slot_ = 0;
    table_ = nullptr;
    // What the closed database freed goes back to the system: the C library
    // would keep it in the heap, and the next database's peaks would then
    // carry this one's (the driver resets the peak to the present size).
    malloc_trim(0);
  }

  void BeginLoad() override { Check(session_->StartTransaction(), "starting the transaction"); }

  void Append(const BenchRecord& r) override {
    Check(writer_->Append(), "append");
    TVlnRelation& relation = Relation();
    uint8_t* record = writer_->GetRecordBuffer();
    relation.PutIntegerOf(record, kKey, r.Key, false);
    relation.PutStringOf(record, kName, r.Name, false);
    relation.PutFloatOf(record, kAmount, r.Amount, false);
    relation.PutIntegerOf(record, kDay, r.Date, false);
    relation.PutByteOf(record, kCategory, r.Category, false);
    if (!r.Memo.empty()) Check(writer_->WriteMemo(kMemo, r.Memo), "memo");
    Check(writer_->Post(), "post");
  }

  void EndLoad() override { Check(session_->EndTransaction(true), "committing the load"); }

  // Without a transaction each post is a change of its own on the shared
  // table; the flush at the end puts what is still waiting in the cache on
  // disk (synced with the hard-flush flag).
  void BeginAppends() override {}
  void EndAppends() override { Check(Table()->Flush(), "flushing the load"); }

  bool Seek(int32_t key, BenchRecord& record) override {
    TVlnRelation& relation = Relation();
    relation.PutIntegerOf(probe_.data(), kKey, key, false);
    relation.BuildKey(probe_.data(), relation.GetIndex(byKey_)->Descriptor(), 0, seekKey_.data());
    bool exact = true;
    const int32_t n = reader_->FindKey(byKey_, seekKey_.data(), exact);
    if (n < 0) Check(static_cast<int16_t>(n), "seek");
    if (n == 0) return false;
    ReadRecord(*reader_, record);
    return true;
  }

  void ScanDates(int32_t firstDate, int32_t lastDate, BenchRecord& record, RecordSink& sink) override {
    TVlnRelation& relation = Relation();
    const TVlnKeyDescriptor& descriptor = relation.GetIndex(byDay_)->Descriptor();
    // Record numbers run from 1: the lower bound sorts before every record
    // of the first day, the upper one after every record of the last.
    relation.PutIntegerOf(probe_.data(), kDay, firstDate, false);
    relation.BuildKey(probe_.data(), descriptor, 1, lowerKey_.data());
    relation.PutIntegerOf(probe_.data(), kDay, lastDate, false);
    relation.BuildKey(probe_.data(), descriptor, INT32_MAX, upperKey_.data());
    ranger_->SetRange(byDay_, lowerKey_.data(), upperKey_.data());
    Drain(*ranger_, record, sink);
  }

  void ScanAll(BenchRecord& record, RecordSink& sink) override { Drain(*reader_, record, sink); }

 private:
  // Looked up once per open, as an application keeps the table it opened.
  TVlnTable* Table() const {
    if (!table_) throw std::logic_error("ours: the table is not open");
    return table_;
  }
  TVlnRelation& Relation() const { return *Table(); }

  [[noreturn]] void Fail(const std::string& what) const {
    TVlnServices* services = session_->Services();
    std::string reason = services ? services->GetErrorText() : std::string();
    throw std::runtime_error("ours: " + what + (reason.empty() ? std::string() : ": " + reason));
  }

  void Check(int16_t status, const std::string& what) const {
    if (status < 0) Fail(what + " (status " + std::to_string(status) + ")");
  }

  void OpenDatabase() {
    session_->WriteThrough = durability_ == Durability::Normal;
    session_->SetDatabasePath(location_);
    Check(session_->OpenDatabase(), "opening the database " + location_);
  }

  void CreateTableFile() {
    TVlnTable table(session_->Services());
    table.FilePath = session_->TablePath(kTableName);
    table.SetFileLevel(kTableLevel);
    TVlnDataFile1* data = table.DataFile();
    for (const ColumnSpec& c : kColumns) {
      if (data->AddField(c.name, c.type, u"", u"", 0, c.size) < 0) Fail(std::string("adding the column ") + c.name);
    }
    Check(table.CreateFiles(nullptr, nullptr), "creating the table files");
  }

  void OpenTable() {
    const int16_t slot = session_->EnsureTableOpen(kTableName, u"", kAllRights, false, true);
    Check(slot, "opening the table");
    slot_ = slot;
    table_ = dynamic_cast<TVlnTable*>(session_->GetRelation(slot_));
  }

  void FindIndexes() {
    TVlnTable* table = Table();
    byKey_ = table->OrderNoByName(kIndexes[0].name);
    byDay_ = table->OrderNoByName(kIndexes[2].name);
    if (byKey_ < 0 || byDay_ < 0 || !table->EnsureIndexOpen(byKey_, true) || !table->EnsureIndexOpen(byDay_, true)) {
      Fail("opening the indexes");
    }
  }

  void MakeAccessors() {
    TVlnRelation& relation = Relation();
    const auto number = static_cast<uint16_t>(number_);
    const auto slot = static_cast<uint16_t>(slot_);
    writer_ = std::make_unique<TVlnAccessor>(number, "BenchWriter", slot);
    reader_ = std::make_unique<TVlnAccessor>(number, "BenchReader", slot);
    ranger_ = std::make_unique<TVlnAccessor>(number, "BenchRanger", slot);
    probe_.assign(static_cast<size_t>(relation.GetRecordSize()) + 1, 0);
    seekKey_.assign(static_cast<size_t>(relation.GetIndex(byKey_)->KeyLength()), 0);
    const auto dayKeyLength = static_cast<size_t>(relation.GetIndex(byDay_)->KeyLength());
    lowerKey_.assign(dayKeyLength, 0);
    upperKey_.assign(dayKeyLength, 0);
    ranger_->SetOrder(kOrderIndex, byDay_);
    if (ranger_->OrderKind() != kOrderIndex) Fail("ordering by the day index");
  }

  void FreeAccessors() {
    writer_.reset();
    reader_.reset();
    ranger_.reset();
  }

  // Steps through the accessor's order from its first record.
  void Drain(TVlnAccessor& accessor, BenchRecord& record, RecordSink& sink) {
    int16_t status = accessor.First();
    while (status == 0) {
      ReadRecord(accessor, record);
      sink.Take(record);
      status = accessor.Next();
    }
    if (status != -vleRecordNotFound) Check(status, "stepping through the records");
  }

  void ReadRecord(TVlnAccessor& accessor, BenchRecord& r) {
    TVlnRelation& relation = Relation();
    const uint8_t* record = accessor.GetRecordBuffer();
    if (!accessor.IsLoaded()) Fail("reading record " + std::to_string(accessor.CurrentRecord()));
    relation.GetIntegerOf(record, kKey, r.Key);
    relation.GetStringOf(record, kName, r.Name);
    relation.GetFloatOf(record, kAmount, r.Amount);
    relation.GetIntegerOf(record, kDay, r.Date);
    relation.GetByteOf(record, kCategory, r.Category);
    int32_t block = 0;
    relation.GetBlockRef(record, kMemo, block);
    if (block > 0) {
      if (accessor.ReadMemo(kMemo, r.Memo, -1) < 0) Fail("reading a memo");
    } else {
      r.Memo.clear();
    }
  }

  EngineLists lists_;
  TVlnLocalSession* session_ = nullptr;  // owned by the session list
  int number_ = 0;
  Layout layout_ = Layout::Directory;
  Durability durability_ = Durability::Normal;
  std::string location_;
  int slot_ = 0;
  TVlnTable* table_ = nullptr;
  int byKey_ = -1, byDay_ = -1;
  std::unique_ptr<TVlnAccessor> writer_, reader_, ranger_;
  std::vector<uint8_t> probe_, seekKey_, lowerKey_, upperKey_;
};

}  // namespace

std::unique_ptr<EngineUnderTest> MakeOurEngine() { return std::make_unique<OurEngine>(); }
