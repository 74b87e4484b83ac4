// The side-file part of the integrity check: the chains of the memo file or
// the blob file walked from the records' references and set against the
// free list, each block owned by at most one chain or the free list.
//
// Invariants:
// - Nothing is written; the entries of every block are read once
//   (ReadAllLinks) and the walks run on them in memory.
// - Every walk marks each block it takes, and stops at a block already
//   marked, so no walk takes more steps than the file has blocks: a
//   circular chain or free list ends in bounded time.
// - A block whose number lies inside the header's block count but past the
//   end of the file is never looked up.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "foundation/hvObject.h"

namespace {

constexpr int32_t kFreeBlock = -1;

bool ChecksColumn(int fileType, int columnType) {
  if (fileType == kTypeMemo) return columnType == kTypeMemo;
  return columnType == kTypeBlob || columnType == kTypeWideMemo;
}

}  // namespace

int16_t TVlnTable::CheckSideFile(TVlnRelation* result, int columnType, TVlnBlockedBinaryFile* file) {
  bool hasColumn = false;
  for (int column = 1; column <= ColumnCount(); ++column) hasColumn = hasColumn || ChecksColumn(columnType, ColumnType(column));
  if (!hasColumn) return 0;

  const std::string objectName = columnType == kTypeMemo ? "Memo" : "Blob";
  std::vector<uint8_t> row(result ? static_cast<size_t>(std::max<int32_t>(result->GetRecordSize(), 0)) : 0);
  bool anyFinding = false;
  auto finding = [&](int severity, const std::string& text) {
    anyFinding = true;
    AddCheckFinding(Name(), kVlnCheckObjectFile, result ? row.data() : nullptr, result, text, severity, objectName);
  };
  if (ReadLock() < 0) return anyFinding ? 1 : 0;
  struct ReadLockScope {
    TVlnTable& table;
    ~ReadLockScope() { table.ReleaseReadLock(); }
  } lockScope{*this};

  if (file && file->Damaged()) {
    finding(kVlnCheckError, "Storage file is corrupt");
    return anyFinding ? 1 : 0;
  }
  std::vector<TVlnBlockLinkEntry> entries;
  int32_t freeHead = 0;
  int16_t read = -1;
  try {
    if (file && file->IsOpen()) read = file->ReadAllLinks(entries, freeHead);
  } catch (const Exception&) {
    read = -1;
  }
  if (read < 0) {
    finding(kVlnCheckError, "Read error");
    return anyFinding ? 1 : 0;
  }
  if (read == 1) finding(kVlnCheckWarning, "Wrong block count");

  const int32_t count = file->BlockCount();
  // Blocks that can be looked at: in the header's count and in the file.
  const int32_t present = std::min<int32_t>(count, static_cast<int32_t>(entries.size()) - 1);
  auto entry = [&](int32_t b) -> TVlnBlockLinkEntry& { return entries[static_cast<size_t>(b)]; };
  auto next = [&](int32_t b) { return entry(b).link & TVlnBlockedBinaryFile::kLinkMask; };

  for (int32_t b = freeHead; b >= 1 && b <= present; b = next(b)) {
    if (entry(b).state == kFreeBlock) {
      finding(kVlnCheckWarning, "Freelist contains cycles");
      break;
    }
    entry(b).state = kFreeBlock;
  }

  std::vector<uint8_t> record(static_cast<size_t>(std::max<int32_t>(GetRecordSize(), 0)));
  const int32_t records = GetRecordCount();
  int32_t chain = 0;
  bool chainsSound = true;
  for (int32_t n = 1; n <= records; ++n) {
    if (ReadRecord(n, record.data()) < 0) {
      finding(kVlnCheckError, "Read error");
      return anyFinding ? 1 : 0;
    }
    for (int column = 1; column <= ColumnCount(); ++column) {
      if (!ChecksColumn(columnType, ColumnType(column))) continue;
      int32_t reference = 0;
      GetBlockRef(record.data(), column, reference);
      if (reference == 0) continue;
      auto chainFinding = [&](const char* what) {
        chainsSound = false;
        finding(kVlnCheckError, "Record " + std::to_string(n) + ", field " + ColumnName(column) + " - " + what);
      };
      if (reference < 0 || reference > count) {
        chainFinding("Points to non-existing block.");
        return anyFinding ? 1 : 0;
      }
      ++chain;
      // A blob chain has as many blocks as its length needs (a negative
      // length is taken as an empty one); a memo chain ends at the block
      // that holds the text's end.
      int64_t blocksLeft = 0;
      if (columnType != kTypeMemo && reference <= present) {
        blocksLeft = static_cast<TVlnBlobFile*>(file)->BlocksFor(std::max<int32_t>(entry(reference).dataLength, 0));
      }
      for (int32_t b = reference;;) {
        if (b < 1 || b > present) {
          chainFinding("Invalid block in chain.");
          break;
        }
        TVlnBlockLinkEntry& e = entry(b);
        if (e.state == kFreeBlock) {
          chainFinding("Chain contains unused block.");
          break;
        }
        if (e.mark == chain) {
          // The chain runs in a circle back into itself.
          chainFinding("Invalid block in chain.");
          break;
        }
        if (e.mark != 0) {
          chainFinding("Block is used twice.");
          break;
        }
        e.mark = chain;
        if (columnType == kTypeMemo ? e.terminator : --blocksLeft <= 0) break;
        // The stored end mark, 0 or the past-the-end number end a chain
        // that its contents say goes on: the reader stops there too.
        if (e.link == -1 || next(b) == 0 || next(b) == count + 1) break;
        b = next(b);
      }
    }
  }

  // Only when every chain was walked whole can a block that neither a chain
  // nor the free list holds be lost; in a file shorter than its header says
  // the blocks past its end read as zeros and are missing, not lost.
  if (chainsSound && read == 0) {
    for (int32_t b = 1; b <= present; ++b) {
      if (entry(b).state == 0 && entry(b).mark == 0) {
        finding(kVlnCheckWarning, "Unused block not in freelist");
        break;
      }
    }
  }
  return anyFinding ? 1 : 0;
}
