// The layout of a record buffer of the engine data set.  With R the
// engine's record size and C the size of the calculated fields, one
// zero-filled block of R + C + 24 bytes:
//
//   0        R   the engine record as VlnGetRecord delivers it
//   R        C   calculated fields: per field a has-value byte and its value
//   B=R+C    4   blob-cache slot, -1 none            (signed 32-bit)
//   B+4      4   relation-cache slot, -1 none        (signed 32-bit)
//   B+8      4   sequence number, 0 not yet known    (signed 32-bit)
//   B+12     1   bookmark flag (current, BOF, EOF, inserted)
//   B+13     4   physical record number, the bookmark (signed 32-bit)
//   B+17     1   deleted flag
//   B+18     6   not used
//
// Every number little-endian, read and written through ThvMemory.
#pragma once

#include <cstdint>

#include "components/base/DataSetTypes.h"
#include "foundation/hvMemory.h"

struct TVlnBufferLayout {
  int32_t RecordSize = 0;
  int32_t CalcSize = 0;

  void Set(int32_t recordSize, int32_t calcSize) {
    RecordSize = recordSize;
    CalcSize = calcSize;
  }
  int32_t BlobIndexOffset() const { return RecordSize + CalcSize; }
  int32_t RelationIndexOffset() const { return BlobIndexOffset() + 4; }
  int32_t InfoOffset() const { return BlobIndexOffset() + 8; }
  int32_t BufferSize() const { return BlobIndexOffset() + 24; }

  int32_t BlobSlot(const uint8_t* b) const { return ThvMemory::ReadInteger(b, BlobIndexOffset()); }
  void SetBlobSlot(uint8_t* b, int32_t slot) const { ThvMemory::WriteInteger(b, BlobIndexOffset(), slot); }
  int32_t RelationSlot(const uint8_t* b) const { return ThvMemory::ReadInteger(b, RelationIndexOffset()); }
  void SetRelationSlot(uint8_t* b, int32_t slot) const { ThvMemory::WriteInteger(b, RelationIndexOffset(), slot); }
  int32_t Sequence(const uint8_t* b) const { return ThvMemory::ReadInteger(b, InfoOffset()); }
  void SetSequence(uint8_t* b, int32_t n) const { ThvMemory::WriteInteger(b, InfoOffset(), n); }
  TBookmarkFlag Flag(const uint8_t* b) const { return static_cast<TBookmarkFlag>(ThvMemory::ReadByte(b, InfoOffset() + 4)); }
  void SetFlag(uint8_t* b, TBookmarkFlag flag) const { ThvMemory::WriteByte(b, InfoOffset() + 4, flag); }
  int32_t RecordNo(const uint8_t* b) const { return ThvMemory::ReadInteger(b, InfoOffset() + 5); }
  void SetRecordNo(uint8_t* b, int32_t n) const { ThvMemory::WriteInteger(b, InfoOffset() + 5, n); }
  bool Deleted(const uint8_t* b) const { return ThvMemory::ReadByte(b, InfoOffset() + 9) != 0; }
  void SetDeleted(uint8_t* b, bool deleted) const { ThvMemory::WriteByte(b, InfoOffset() + 9, deleted ? 1 : 0); }
};
