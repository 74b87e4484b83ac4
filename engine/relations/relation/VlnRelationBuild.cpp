// Creating, building, opening and dropping the indexes of the abstract
// relation.  The implementing relation supplies the slot objects (OpenIndex,
// CloseIndex), the locks and the records; this file decides the order of the
// steps so that a failed creation leaves neither a file nor a slot behind and
// a missing or damaged system index is rebuilt from the records when it is
// opened.
//
// A build whose keys take no more memory than the page cache is given sorts
// them all and fills the tree's nodes left to right under one lock (the
// pages are written out along the way when the cache asks for a spill).
// A larger one sorts the keys of a batch of records (at most 100 nodes'
// worth) and inserts them in an order that fills the tree's nodes evenly:
// k keys ascending, then, repeatedly, k keys held back, the next k + 1
// inserted ascending and the held-back ones descending (k = the split size).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnKeyCopyPlan.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnEntryChanges.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {
// The most bytes of keys a build sorts whole when the cache has no limit.
constexpr int64_t kInOrderBuildBytes = int64_t{64} << 20;
// The bytes of records a build reads at once.
constexpr size_t kBuildRunBytes = size_t{64} << 10;

// Whether a temporary index's file lies in the session's own folder.
bool InSessionFolder(TVlnServices* services, const std::string& file) {
  if (!services) return false;
  const std::string& folder = services->TemporaryIndexDirectory();
  return !folder.empty() && file.compare(0, folder.size(), folder) == 0;
}
}  // namespace

// Kept out of TreeCompare: made once, it would cost every compare the
// frame of the function object it builds.
[[gnu::noinline]] void TVlnRelation::MakeComparePlan(TVlnKeyComparePlan& plan) {
  plan.Build([this](int column) { return IsColumnNullable(column); }, ColumnsStamp);
}

bool TVlnRelation::EnsureIndexOpen(int slot, bool quiet) {
  TVlnIndexFile* index = GetIndex(slot);
  if (!index) return false;
  if (index->IsOpen()) return true;
  return OpenIndexFile(slot, quiet) == 0 && index->IsOpen();
}

bool TVlnRelation::EnsureIndexOpen(const TVlnIndexFile& index, int slot, bool quiet) {
  return index.IsOpen() || EnsureIndexOpen(slot, quiet);
}

int16_t TVlnRelation::OpenIndexFile(int slot, bool) {
  TVlnIndexFile* index = GetIndex(slot);
  if (!index) return -95;
  if (index->IsOpen()) return 0;
  if (IsIndexBroken(slot)) {
    ReportError(95, index->IndexName);
    return -95;
  }
  int16_t status = ReadLock();
  if (status < 0) return status;
  if (index->IsOpen()) {
    ReleaseReadLock();
    return 0;
  }
  if (IsIndexBroken(slot)) {
    ReleaseReadLock();
    ReportError(95, index->IndexName);
    return -95;
  }
  status = VlnIndexOpen(*index);
  // Closed again inside the lock it was opened in: the unlock thread
  // flushes an idle table's open indexes.
  if (status == 0 && !CheckKeyDescriptor(index->Descriptor())) {
    VlnIndexClose(*index);
    SetIndexBroken(slot, true);
    ReleaseReadLock();
    ReportError(28, index->IndexName);
    return -28;
  }
  ReleaseReadLock();
  if (status == 0) return 0;
  // The primary key is built anew from the table's header like a system
  // index: the table cannot be opened without it, and nothing could repair
  // it then.  (A foreign key's lost index is replaced by one of its own
  // when the keys are resolved.)
  if ((status == -1 || status == -2) &&
      (ClassifyFileName(index->IndexName) == kNameSystem || (slot == PrimarySlot && index->DefinedByTable))) {
    const bool readOnly = index->ReadOnly;
    index->ReadOnly = false;
    int16_t built = BuildIndex(slot, GetCapacity(), false, nullptr);
    index->ReadOnly = readOnly;
    if (built != 0) {
      if (index->IsOpen()) VlnIndexClose(*index);
      SetIndexBroken(slot, true);
    }
    return built;
  }
  return status;
}

int16_t TVlnRelation::ParseIndexDefinition(const std::string& name, const std::u16string& definition, bool unique,
                                           int32_t capacity, const TVlnProgress& progress) {
  TVlnKeyDescriptor descriptor;
  int16_t status = VlnIndexKeyDescriptor(*this, definition, descriptor);
  if (status < 0) return status;
  if (VlnKeyPartCount(descriptor) > MaxKeyParts()) {
    ReportError(61, hvWideToAnsi(definition));
    return -61;
  }
  if (VlnKeyDataLength(descriptor) > MaxKeyLength()) {
    ReportError(11, hvWideToAnsi(definition));
    return -11;
  }
  return CreateIndexFromDescriptor(name, descriptor, unique, capacity, progress);
}

int16_t TVlnRelation::CreateIndexFromDescriptor(const std::string& indexName, const TVlnKeyDescriptor& descriptor,
                                                bool unique, int32_t capacity, const TVlnProgress& progress) {
  std::string name = indexName;
  const int kind = ClassifyFileName(name);
  if (kind != kNameTemporary && (OpenFlags & kOpenIndexes) == 0) {
    ReportError(149, name);
    return -149;
  }
  if (FreeIndexSlot() == 255 && !DropTemporaryIndexes()) {
    ReportError(67, name);
    return -67;
  }
  if (!CheckKeyDescriptor(descriptor)) {
    ReportError(98, name);
    return -98;
  }
  if (GetLevel() < 4 && name.find('.') == std::string::npos) name += ".ind";
  ThvFileSystem* fs = GetFileSystem(kind);
  std::string path;
  GetIndexFilePath(name, path);
  if (FindIndexByName(name) >= 0 || FindFulltextIndex(name) > 0) {
    ReportError(23, name);
    return -23;
  }
  if (fs && fs->FileExists(path)) {
    ReportError(22, path);
    return -22;
  }
  int16_t status = WriteLock();
  if (status < 0) return status;
  int slot = AddIndex(name);
  if (slot < 0) {
    ReportError(-slot, name);
    ReleaseWriteLock();
    return static_cast<int16_t>(slot);
  }
  TVlnIndexFile* index = GetIndex(slot);
  status = index ? VlnIndexSetDescriptor(*index, descriptor) : int16_t{-95};
  if (status < 0) {
    ReportError(-status, name);
    CloseIndex(slot);
    ReleaseWriteLock();
    return status;
  }
  if (unique) VlnIndexMarkUnique(*index);
  status = BuildIndex(slot, capacity, false, progress);
  if (status != 0) {
    DropIndexFile(slot);
  } else {
    PublishIndexList();
    status = static_cast<int16_t>(slot);
  }
  ReleaseWriteLock();
  return status;
}

int16_t TVlnRelation::CreateTempIndex(const TVlnKeyDescriptor& descriptor, bool unique) {
  int16_t status = -22;
  for (int n = 1; n <= 99; ++n) {
    status = CreateIndexFromDescriptor(TempIndexName(n), descriptor, unique, GetCapacity(), nullptr);
    if (status != -22 && status != -23) return status;
  }
  return status;
}

int16_t TVlnRelation::ReadRecordRun(int32_t first, int32_t count, uint8_t* records) {
  const size_t size = static_cast<size_t>(std::max<int32_t>(0, GetRecordSize()));
  for (int32_t i = 0; i < count; ++i) {
    const int16_t status = ReadRecord(first + i, records + static_cast<size_t>(i) * size);
    if (status < 0) return status;
  }
  return 0;
}

int16_t TVlnRelation::BuildIndex(int slot, int32_t capacity, bool rebuild, const TVlnProgress& progress) {
  TVlnIndexFile* index = GetIndex(slot);
  if (!index) return -95;
  // The lock comes before the index is opened or changed and goes back once
  // it is open again: neither another process nor this session's unlock
  // thread, flushing an idle table's open indexes, may meet the index half
  // opened or half reset, and a lock that fails has changed nothing.
  int16_t status = rebuild ? WriteLock() : ReadLock();
  if (status < 0) {
    ReportError(-status, Name());
    if (!rebuild) VlnIndexClose(*index);
    return status;
  }
  auto releaseLock = [&] {
    if (rebuild) ReleaseWriteLock();
    else ReleaseReadLock();
  };
  // A file whose own header is sound but whose tree is not (a flush cut
  // short by a crash: the header names a root or pages that never reached
  // the disk) is built again in place; its key definition is only there.
  if (rebuild && !EnsureIndexOpen(slot, true) && VlnIndexOpenEmptied(*index) == 0) {
    SetIndexBroken(slot, false);
  }
  if (rebuild && !index->IsOpen()) {
    SetIndexBroken(slot, true);
    // The open recorded why; without a recorded error the build still fails.
    const int16_t recorded = Services() ? Services()->ErrorNumber() : int16_t{0};
    releaseLock();
    return recorded < 0 ? recorded : int16_t{-95};
  }
  const TVlnKeyDescriptor descriptor = index->Descriptor();
  if (!CheckKeyDescriptor(descriptor)) {
    releaseLock();
    ReportError(28, index->IndexName);
    return -28;
  }
  index->Compare = &TVlnRelation::TreeCompare;
  index->Ascending = &TVlnRelation::TreeAscending;
  index->Search = &TVlnRelation::TreeSearch;
  index->CompareData = this;
  // A new index file must be on disk before the index is used: a commit
  // that fails meanwhile may take its entry back (see VlnEntryChanges.h).
  ThvFileSystem* const madeIn = rebuild ? nullptr : GetFileSystem(ClassifyFileName(index->IndexName));
  const uint64_t undoneBefore = madeIn ? madeIn->UndoneChangesCount() : 0;
  try {
    if (rebuild) {
      status = VlnIndexReset(*index);
    } else {
      if (capacity < 1) capacity = GetCapacity();
      const int32_t nodeSize =
          index->Tree().CalcNodeSize(static_cast<uint16_t>(VlnKeyLength(descriptor)), std::max<int32_t>(capacity, 1));
      status = VlnIndexCreateStorage(*index, nodeSize);
    }
  } catch (const Exception&) {
    status = -vleWriteError;
  }
  if (status < 0) {
    try {
      VlnIndexDiscardChanges(*index);
    } catch (const Exception&) {
    }
    releaseLock();
    ReportError(-status, index->FileName);
    return status;
  }
  const int32_t count = std::max<int32_t>(0, GetRecordCount());
  const int32_t total = 2 * count;
  const int32_t step = std::max<int32_t>(1, total / 100);
  int32_t done = 0;
  auto tick = [&] {
    ++done;
    if (progress && done % step == 0) progress(done, total);
  };
  if (progress) progress(0, total);
  const int32_t keyLength = VlnKeyLength(descriptor);
  const int k = std::max<int>(1, index->Tree().Half());
  // The keys of a batch lie in one buffer, sorted by their places: a key
  // of its own each would cost an allocation per record, and the freed
  // small blocks slow the allocations that follow.
  const size_t keyBytes = static_cast<size_t>(std::max<int32_t>(keyLength, 1));
  const int64_t cacheLimit = index->Storage().PageManager().CacheLimit();
  const bool inOrder = static_cast<int64_t>(count) * static_cast<int64_t>(keyBytes) <=
                       (cacheLimit > 0 ? cacheLimit : kInOrderBuildBytes);
  const size_t batchLimit = inOrder ? std::max<size_t>(1, static_cast<size_t>(count))
                                    : static_cast<size_t>(std::max<int>(1, index->Tree().MaxEntries())) * 100;
  std::vector<uint8_t> keys;
  std::vector<uint32_t> batch;
  keys.reserve(std::min<size_t>(batchLimit, static_cast<size_t>(count)) * keyBytes);
  batch.reserve(std::min<size_t>(batchLimit, static_cast<size_t>(count)));
  int16_t result = 0;
  auto keyAt = [&](uint32_t place) { return keys.data() + static_cast<size_t>(place) * keyBytes; };
  auto insert = [&](uint32_t place) {
    int r = rebuild ? VlnIndexInsertFlagged(*index, keyAt(place)) : VlnIndexInsert(*index, keyAt(place));
    tick();
    if (r < 0) {
      ReportError(4, index->IndexName);
      result = -4;
      return false;
    }
    return true;
  };
  // The batch sorts in the tree's own order, through the compare plan the
  // tree follows: a part-by-part compare of the descriptor per pair would
  // cost most of the build.
  TVlnKeyComparePlan order;
  order.Follow(&descriptor, VlnIndexLevel(*index));
  MakeComparePlan(order);
  auto sortBatch = [&]() { order.SortPlaces(batch.data(), batch.size(), keys.data(), keyBytes, services_); };
  auto loadInOrder = [&]() {
    size_t next = 0;
    const int r = VlnIndexLoadSorted(
        *index, static_cast<int64_t>(batch.size()),
        [&]() {
          tick();
          return keyAt(batch[next++]);
        },
        rebuild);
    if (r != 0) {
      ReportError(4, index->IndexName);
      result = -4;
      return false;
    }
    return VlnIndexFlush(*index) >= 0;
  };
  auto load = [&]() {
    sortBatch();
    if (inOrder) return loadInOrder();
    size_t i = 0;
    for (; i < batch.size() && i < static_cast<size_t>(k); ++i)
      if (!insert(batch[i])) return false;
    while (i < batch.size()) {
      const size_t held = i;
      const size_t heldEnd = std::min(batch.size(), i + static_cast<size_t>(k));
      i = heldEnd;
      for (size_t n = 0; n < static_cast<size_t>(k) + 1 && i < batch.size(); ++n, ++i)
        if (!insert(batch[i])) return false;
      for (size_t h = heldEnd; h > held; --h)
        if (!insert(batch[h - 1])) return false;
    }
    return VlnIndexFlush(*index) >= 0;
  };
  // A disk that fails under the build (its writes, or a commit in
  // between that takes the new file back) fails the build, not the caller.
  // Most keys are columns as the record holds them: copied by a plan made
  // once instead of the descriptor walked per record.
  TVlnKeyCopyPlan copyPlan;
  const bool copied = VlnMakeKeyCopyPlan(*this, descriptor, copyPlan);
  // The records come in runs under the lock held: one read a run instead
  // of one a record.  A key that is not a plain copy is built from the
  // record buffer, where it always was (an expression part reads there).
  try {
    std::vector<uint8_t>& record = RecordBuffer();
    const size_t recordSize = static_cast<size_t>(std::max<int32_t>(1, GetRecordSize()));
    const int32_t runLength = static_cast<int32_t>(std::max<size_t>(1, kBuildRunBytes / recordSize));
    std::vector<uint8_t> run;
    int32_t runFirst = 1;
    int32_t runCount = 0;
    for (int32_t n = 1; n <= count && result == 0; ++n) {
      if (n >= runFirst + runCount) {
        runFirst = n;
        runCount = std::min(runLength, count - n + 1);
        run.resize(static_cast<size_t>(runCount) * recordSize);
        if (ReadRecordRun(runFirst, runCount, run.data()) < 0) {
          ReportError(2, index->FileName);
          result = -2;
          break;
        }
      }
      const uint8_t* read = run.data() + static_cast<size_t>(n - runFirst) * recordSize;
      const uint32_t place = static_cast<uint32_t>(batch.size());
      keys.resize(keys.size() + keyBytes, 0);
      if (copied) {
        VlnCopyKey(copyPlan, read, n, keyAt(place));
      } else {
        std::memcpy(record.data(), read, std::min(record.size(), recordSize));
        BuildKey(record.data(), descriptor, n, keyAt(place));
      }
      batch.push_back(place);
      tick();
      if (n == count || batch.size() >= batchLimit) {
        if (!load() && result == 0) result = -4;
        batch.clear();
        keys.clear();
      }
    }
    if (result == 0 && VlnIndexFlush(*index) < 0) result = -10;
  } catch (const Exception&) {
    ReportError(vleWriteError, index->FileName);
    result = -vleWriteError;
  }
  if (result == 0 && VlnIndexIsUnique(*index) && VlnIndexStatusByte(*index) == 0) {
    std::u16string text;
    KeyDescriptorToText(descriptor, true, false, 1, text);
    ReportError(30, hvWideToAnsi(text));
    result = -30;
  }
  // A transient relation's index need not be on disk, nor a temporary
  // index in the session's own folder: nothing looks for it after a crash.
  auto made = [&] {
    const bool aside = ClassifyFileName(index->IndexName) == kNameTemporary && InSessionFolder(services_, index->FileName);
    return TransientIn(madeIn) || aside ? madeIn->UndoneChangesCount() == undoneBefore
                                        : VlnMadeFilesHold(madeIn, index->FileName, undoneBefore);
  };
  if (result == 0 && madeIn && !made()) {
    ReportError(vleWriteError, index->FileName);
    result = -vleWriteError;
  }
  // A disk that failed the build may fail these too: the lock goes back
  // whatever they raise.
  try {
    if (result != 0) VlnIndexDiscardChanges(*index);
  } catch (const std::exception&) {
  }
  try {
    VlnIndexClose(*index);
  } catch (const std::exception&) {
    if (result == 0) {
      ReportError(vleWriteError, index->FileName);
      result = -vleWriteError;
    }
  }
  if (result == 0) {
    result = VlnIndexOpen(*index);
    if (result < 0) ReportError(-result, index->IndexName);
  }
  releaseLock();
  if (progress) progress(total, total);
  return result;
}

int16_t TVlnRelation::MayDropIndex(int slot) {
  TVlnIndexFile* index = GetIndex(slot);
  if (!index) return -34;
  const int kind = ClassifyFileName(index->IndexName);
  if (kind == kNameSystem || kind == kNameReserved) return -34;
  if (kind != kNameTemporary && (OpenFlags & kOpenIndexes) == 0) return -34;
  if (IsOpen()) {
    for (int i = 0; i < ListenerCount(); ++i) {
      bool allow = true;
      GetListener(i)->AllowIndexDrop(slot, allow);
      if (!allow) return -116;
    }
  }
  return 0;
}

void TVlnRelation::DropIndexFile(int slot) {
  TVlnIndexFile* index = GetIndex(slot);
  if (!index) return;
  ThvFileSystem* fs = GetFileSystem(ClassifyFileName(index->IndexName));
  const std::string path = index->FileName;
  if (index->IsOpen()) {
    VlnIndexDiscardChanges(*index);
    VlnIndexClose(*index);
  }
  CloseIndex(slot);
  SetIndexBroken(slot, false);
  if (fs && !path.empty()) {
    // Nobody hears of a deletion that fails (the index is gone from the
    // list either way): the file stays behind, unused, until its name is
    // made again.
    TVlnEntryChanges deletion(fs);
    try {
      fs->DeleteFile(path);
    } catch (const std::exception&) {
    }
    deletion.Commit(path);
  }
}

bool TVlnRelation::DropTemporaryIndexes() {
  auto droppable = [this](int slot) {
    TVlnIndexFile* index = GetIndex(slot);
    if (!index) return false;
    const int kind = ClassifyFileName(index->IndexName);
    if (kind == kNameTemporary) return MayDropIndex(slot) == 0;
    return (kind == kNameSystem || kind == kNameReserved) && IsIndexBroken(slot);
  };
  bool any = false;
  for (int slot = GetFirstIndexNo(); slot <= GetLastIndexNo() && !any; ++slot) any = droppable(slot);
  if (!any) return false;
  if (ShareLock() < 0) return false;
  // Under a read lock too, out of the unlock thread's idle flush, which
  // keeps away only from a table inside a lock bracket.
  const bool locked = ReadLock() >= 0;
  bool dropped = false;
  for (int slot = std::min(49, IndexSlotCapacity() - 1); slot >= 0; --slot) {
    if (!droppable(slot)) continue;
    DropIndexFile(slot);
    NotifyIndexChanged(slot);
    dropped = true;
  }
  if (locked) ReleaseReadLock();
  ReleaseShareLock();
  return dropped;
}
