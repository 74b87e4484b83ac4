// The session's transaction over all its tables, and read or write locks
// taken on lists and sets of tables.
//
// While a transaction runs (session flags 2) every engine table journals
// its changes and keeps its write lock.  Ending it commits or rolls back
// every table's journal, all or nothing:
//
// - Rollback undoes every table's journal (a failing table does not stop
//   the others); the first failure is returned.
// - Commit of one journal is the table's own atomic commit.  Commit of
//   several journals goes in three steps:
//   1. Every table puts all pages of the transaction on disk with its
//      journal still present, and writes a commit link beside its journal
//      naming this transaction's commit mark (TVlnTable::PrepareCommit).
//      A failure here rolls every table back.
//   2. The commit mark is written and synced: a file on the OS file
//      system beside the database — "<16 hex digits>.vcm" inside a
//      directory database, "<base name>!<16 hex digits>.vcm" beside a
//      single-file database "<base name>.vlnd" — whose lines name the
//      tables' commit links.  From here on the transaction is committed.
//   3. Every journal and its link are deleted, then the mark.
//   A table that finds a dead session's journal whose link names an
//   existing mark finishes the commit (deletes journal and link) instead
//   of undoing it.  The write locks are given back only after the mark is
//   gone, so a mark exists only while its session holds every table of
//   it, or after that session died.
// - A mark left behind by a death between steps 3's deletions names only
//   links that no longer exist; RemoveStaleCommitMarks deletes such marks
//   when a database is opened.  An empty or unreadable mark (a death
//   during step 2) vouches for no journal; it is deleted at open once no
//   commit link on the database names it.
//
// Lock lists and sets give back what they took when a later lock fails.
#include <array>
#include <random>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSFile.h"

namespace {

constexpr const char* kMarkExtension = ".vcm";

// Drawn from the system for every mark: a generator's state would be
// copied into each process forked after its first use, and those processes
// would then name their marks alike, so that a mark one of them left behind
// would vouch for another's unfinished commit.
std::string RandomHex16() {
  std::random_device device;
  static const char* digits = "0123456789ABCDEF";
  uint64_t value = (static_cast<uint64_t>(device()) << 32) | device();
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = digits[value & 15];
  return text;
}

}  // namespace

bool TVlnLocalSession::InTransaction() const { return services_ && services_->GetSessionFlags() != 0; }

int16_t TVlnLocalSession::StartTransaction() {
  if (services_->GetSessionFlags() != 0) {
    services_->SetError(vleTransactionRunning, std::string());
    return -vleTransactionRunning;
  }
  services_->SetSessionFlags(kVlnTransactionFlag);
  return 0;
}

std::string TVlnLocalSession::CommitMarkPrefix() {
  if (IsSingleFileDatabase()) {
    if (auto* compound = dynamic_cast<ThvCompoundFileIntf*>(services_->DatabaseFileSystem()))
      return VlnSplitFileName(compound->FileName()).baseName + "!";
  }
  return std::string();
}

std::string TVlnLocalSession::CommitMarkPath(const std::string& id) {
  ThvFileSystem* os = services_->OSFileSystem();
  const std::string name = CommitMarkPrefix() + id + kMarkExtension;
  std::string root = os->GetRootDir();
  if (root.empty()) return os->ExpandFileName(name);
  if (root.back() != '/') root += '/';
  return root + name;
}

int16_t TVlnLocalSession::EndTransaction(bool commit) {
  if (services_->GetSessionFlags() == 0) return 0;
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
    TVlnRelation* relation = GetRelation(slot);
    if (relation && (relation->GetReadLockDepth() > 0 || relation->GetWriteLockDepth() > 1)) {
      services_->SetError(vleLocksExist, relation->Name());
      return -vleLocksExist;
    }
  }
  services_->SetSessionFlags(0);
  std::vector<TVlnTable*> tables;
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
    auto* table = dynamic_cast<TVlnTable*>(GetRelation(slot));
    if (table && table->IsOpen() && table->HasJournal()) tables.push_back(table);
  }
  int16_t result = commit ? CommitTables(tables) : RollbackTables(tables);
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
    TVlnRelation* relation = GetRelation(slot);
    if (relation && relation->GetWriteLockDepth() > 0) {
      const int16_t released = relation->ReleaseWriteLock();
      if (released < 0 && result >= 0) result = released;
      // A rolled-back transaction (mostly one refused a lock another
      // session holds) gives its tables back at once: kept until idle, they
      // would still be held when it tries again, and two sessions each
      // keeping what the other waits for would refuse each other for ever.
      if ((!commit || result < 0) && relation->GetWriteLockDepth() == 0) {
        // Giving the lock back writes the lock file, which may fail like
        // any write: answered, never thrown out of the transaction's end.
        if (auto* table = dynamic_cast<TVlnTable*>(relation)) {
          try {
            table->SyncFileLock();
          } catch (const EVlnEngine& e) {
            services_->SetError(e.ErrorNumber(), e.Description());
            if (result >= 0) result = static_cast<int16_t>(-e.ErrorNumber());
          } catch (const Exception& e) {
            services_->SetError(vleException, e.Message());
            if (result >= 0) result = -vleException;
          }
        }
      }
    }
  }
  return result;
}

int16_t TVlnLocalSession::RollbackTables(const std::vector<TVlnTable*>& tables) {
  int16_t result = 0;
  for (TVlnTable* table : tables) {
    const int16_t status = table->RollbackJournal();
    if (status < 0 && result >= 0) result = status;
  }
  return result;
}

int16_t TVlnLocalSession::CommitTables(const std::vector<TVlnTable*>& tables) {
  if (tables.empty()) return 0;
  if (tables.size() == 1) return tables.front()->EndJournal();
  ThvFileSystem* os = services_->OSFileSystem();
  const std::string mark = CommitMarkPath(RandomHex16());
  std::string lines;
  for (TVlnTable* table : tables) {
    const int16_t status = table->PrepareCommit(mark);
    if (status < 0) {
      RollbackTables(tables);
      return status;
    }
    lines += table->CommitLinkFileName() + "\n";
  }
  bool marked = false;
  const int32_t handle = os->CreateFile(mark);
  if (handle >= 0) {
    const int32_t size = static_cast<int32_t>(lines.size());
    marked = os->WriteAt(handle, lines.data(), 0, size) == size && os->SyncFile(handle);
    os->CloseFile(handle);
  }
  if (!marked) {
    os->DeleteFile(mark);
    services_->SetError(vleWriteError, mark);
    RollbackTables(tables);
    return -vleWriteError;
  }
  // Committed.  A journal that cannot go now is finished by the next
  // recovery, for which the mark stays.
  bool allGone = true;
  for (TVlnTable* table : tables) {
    if (table->EndJournal() < 0) allGone = false;
  }
  if (allGone) os->DeleteFile(mark);
  return 0;
}

void TVlnLocalSession::RemoveStaleCommitMarks() {
  ThvFileSystem* os = services_ ? services_->OSFileSystem() : nullptr;
  ThvFileSystem* database = services_ ? services_->DatabaseFileSystem() : nullptr;
  if (!os || !database || ReadOnly) return;
  std::vector<std::string> marks;
  ThvFindFileRec found;
  if (os->FindFirst(CommitMarkPrefix() + "*" + kMarkExtension, 0, found)) {
    do {
      marks.push_back(found.name);
    } while (os->FindNext(found));
    os->FindClose(found);
  }
  for (const std::string& mark : marks) {
    // Names without the prefix belong to a single-file database beside this
    // directory's own marks.
    if (CommitMarkPrefix().empty() && mark.find('!') != std::string::npos) continue;
    const std::string text = VlnReadCommitFile(*os, mark);
    bool needed = false;
    try {
      if (text.empty()) {
        // Empty or unreadable: its session died while writing it, or is
        // writing it now.  A live one wrote and synced every link naming the
        // mark before creating it and keeps them until the mark is complete,
        // so the links are looked for only after the mark was read.
        needed = AnyCommitLinkNames(mark);
      }
      size_t start = 0;
      while (start < text.size() && !needed) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string link = text.substr(start, end - start);
        if (!link.empty() && database->FileExists(link)) needed = true;
        start = end + 1;
      }
    } catch (const Exception&) {
      // A link that could not be looked at (another process keeps the
      // single file) may still need the mark to finish its commit.
      needed = true;
    }
    if (!needed) os->DeleteFile(mark);
  }
}

bool TVlnLocalSession::AnyCommitLinkNames(const std::string& mark) {
  ThvFileSystem* database = services_->DatabaseFileSystem();
  const FileNameParts markParts = VlnSplitFileName(mark);
  const std::string markName = markParts.baseName + markParts.extension;
  for (const char* pattern : {"*.tcl", "*.rcl"}) {
    std::vector<std::string> links;
    ThvFindFileRec found;
    bool refused = false;
    if (database->FindFirst(pattern, 0, found)) {
      do {
        links.push_back(found.name);
      } while (database->FindNext(found));
      refused = database->GetLastError() == ERROR_SHARING_VIOLATION;
      database->FindClose(found);
    } else {
      refused = database->GetLastError() == ERROR_SHARING_VIOLATION;
    }
    // A listing the lock refused is no proof that no link names the mark.
    if (refused) return true;
    for (const std::string& link : links) {
      const std::string named = VlnReadCommitFile(*database, link);
      // A link that cannot be read may name it: the mark stays.
      const FileNameParts parts = VlnSplitFileName(named);
      if (named.empty() || parts.baseName + parts.extension == markName) return true;
    }
  }
  return false;
}

// --- lock lists and sets ----------------------------------------------------------------------

namespace {

// The slots of a lock round, kept without the heap: reading a row of a
// result locks the tables it is built from, one round for every row.
struct TSlotRun {
  std::array<int, kVlnLastTableSlot> slots;  // the first count are set
  int count = 0;
  void Add(int slot) {
    if (count < static_cast<int>(slots.size())) slots[static_cast<size_t>(count++)] = slot;
  }
};

TSlotRun SlotsOfList(const int16_t* list) {
  TSlotRun run;
  for (int i = 0; list && i < kVlnMaxSlotListEntries && list[i] >= 0; ++i) {
    if (list[i] != 0) run.Add(list[i]);
  }
  return run;
}

TSlotRun SlotsOfSet(const TVlnTableSet& set) {
  TSlotRun run;
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
    if (VlnSetContains(set, slot)) run.Add(slot);
  }
  return run;
}

// Locks the slots in their order; on a refusal the ones taken are given
// back and the refusal is the answer.
int16_t LockRun(TVlnLocalSession& session, const TSlotRun& run, bool write) {
  std::array<TVlnRelation*, kVlnLastTableSlot> taken;  // the first i are set
  for (int i = 0; i < run.count; ++i) {
    const int slot = run.slots[static_cast<size_t>(i)];
    TVlnRelation* relation = session.GetRelation(slot);
    int16_t status;
    if (!relation) {
      session.Services()->SetError(vleBadTableName, std::to_string(slot));
      status = -vleBadTableName;
    } else {
      status = write ? relation->WriteLock() : relation->ReadLock();
    }
    if (status < 0) {
      for (int k = 0; k < i; ++k) {
        if (write) {
          taken[static_cast<size_t>(k)]->ReleaseWriteLock();
        } else {
          taken[static_cast<size_t>(k)]->ReleaseReadLock();
        }
      }
      return status;
    }
    taken[static_cast<size_t>(i)] = relation;
  }
  return 0;
}

}  // namespace

int16_t TVlnLocalSession::LockSlots(const std::vector<int>& slots, bool write) {
  TSlotRun run;
  for (int slot : slots) run.Add(slot);
  return LockRun(*this, run, write);
}

int16_t TVlnLocalSession::LockTableList(const int16_t* list) { return LockRun(*this, SlotsOfList(list), false); }

int16_t TVlnLocalSession::LockTableListForWrite(const int16_t* list) { return LockRun(*this, SlotsOfList(list), true); }

int16_t TVlnLocalSession::LockTableSet(const TVlnTableSet& set) { return LockRun(*this, SlotsOfSet(set), false); }

int16_t TVlnLocalSession::UnlockTableSet(const TVlnTableSet& set) {
  const TSlotRun run = SlotsOfSet(set);
  for (int i = 0; i < run.count; ++i) {
    TVlnRelation* relation = GetRelation(run.slots[static_cast<size_t>(i)]);
    if (relation) relation->ReleaseReadLock();
  }
  return 0;
}
