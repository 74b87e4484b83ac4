// dBase files (.dbf) with their memo files: the in-memory file descriptor and
// the record-level routines that read and write it.  Import into engine
// tables and export from them (VlnDBaseTransfer.h) and the external-table
// class for dBase files sit on top.
//
// Layout of a .dbf (little-endian): a 32-byte header (version, date of last
// update, record count at 4, header length at 8, record length at 10), one
// 32-byte descriptor per field (name at 0, type letter at 11, length at 16,
// decimals at 17), the byte 0x0D, then the records (a deletion byte and the
// fields in order) and a final 0x1A.  Memo fields hold a block number of the
// memo file: a .dbt (blocks of 512 bytes, block 0 holds the next free block)
// or, for reading, a FoxPro memo file (block size big-endian at bytes 6-7 of
// its header, each memo behind an 8-byte block header with its length).
//
// Invariants:
// - After a successful open every field lies inside the record length and
//   the header, the fields and the records it claims lie inside the file;
//   nothing read later can index past the record buffer or the file.
// - Memo reading never reads past the memo file's end and allocates no more
//   than the bytes it has read.
// - Statuses: 0 success, negative failure (the stream's error negated,
//   kDBaseUnknownVersion, kDBaseDamaged or kDBaseValueTooLarge).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/VlnStream.h"
#include "foundation/VlnTextLines.h"

class ThvFileSystem;
class TVlnRelation;

constexpr int16_t kDBaseUnknownVersion = -200;
// The header contradicts itself or the file's size (also: a memo file whose
// header is unusable).
constexpr int16_t kDBaseDamaged = -2;
// A number does not fit its field: refused, never cut.
constexpr int16_t kDBaseValueTooLarge = -81;
// A text a number or date field cannot take.
constexpr int16_t kDBaseNotANumber = -55;

constexpr int kDBaseHeaderSize = 32;
constexpr int kDBaseFieldSize = 32;
constexpr int kDBaseMemoBlock = 512;

struct TDBaseField {
  std::array<uint8_t, kDBaseFieldSize> bytes{};
  int32_t position = 0;  // in the record; the first field at 1

  std::string Name() const;  // up to the first NUL
  char Type() const { return static_cast<char>(bytes[11]); }
  uint8_t Length() const { return bytes[16]; }
  uint8_t Decimals() const { return bytes[17]; }
};

struct TVlnDBaseFile {
  std::string FileName;
  ThvFileSystem* FileSystem = nullptr;
  std::unique_ptr<ThvFileSystemStream> Stream;
  std::unique_ptr<ThvFileSystemStream> MemoFile;
  bool MemoOpen = false;
  bool DBaseMemoStyle = true;
  int32_t NextFreeBlock = 0;
  uint32_t BlockSize = kDBaseMemoBlock;
  uint16_t WriteFieldCount = 0;
  std::array<uint8_t, kDBaseHeaderSize> Header{};
  std::vector<TDBaseField> Fields;
  bool Oem = false;
  // One record and, behind it, the file's end mark.
  std::vector<uint8_t> Record;
  // Records CacheFirst .. CacheFirst + CacheCount - 1 as read (reading).
  std::vector<uint8_t> Cache;
  int32_t CacheFirst = 0;
  int32_t CacheCount = 0;

  uint8_t Version() const { return Header[0]; }
  int32_t RecordCount() const;
  uint16_t HeaderLength() const;
  uint16_t RecordLength() const;
  int FieldCount() const { return static_cast<int>(Fields.size()); }
  const TDBaseField* Field(int n) const;  // 1-based, nullptr outside
};

// The memo file beside a .dbf: its name with the last three characters
// replaced.
std::string VlnDBaseMemoName(const std::string& dbfName, const char* extension);

int16_t VlnDBaseOpen(ThvFileSystem* fs, const std::string& name, TVlnDBaseFile& f);
// The first n columns of the relation (all when n is outside 1..count).
int16_t VlnDBaseCopyStructure(TVlnDBaseFile& f, TVlnRelation& relation, int n);
int16_t VlnDBaseCreateFile(ThvFileSystem* fs, const std::string& name, TVlnDBaseFile& f);
int16_t VlnDBaseReadRecord(TVlnDBaseFile& f, int32_t k);
// k = -1: after the last record.
int16_t VlnDBaseWriteRecord(TVlnDBaseFile& f, int32_t k);
bool VlnDBaseIsDeleted(const TVlnDBaseFile& f);
void VlnDBaseMarkNotDeleted(TVlnDBaseFile& f);
std::string VlnDBaseFieldName(const TVlnDBaseFile& f, int n);
std::string VlnDBaseFieldText(TVlnDBaseFile& f, int n);
int16_t VlnDBaseSetField(TVlnDBaseFile& f, int n, const std::string& text);
void VlnDBaseClose(TVlnDBaseFile& f);
int16_t VlnDBaseCloseWrite(TVlnDBaseFile& f);
int16_t VlnDBaseCloseMemoFile(TVlnDBaseFile& f);
// Block 0 of a .dbt being written: the next free block, then zeros.
int16_t VlnDBaseWriteMemoHeader(TVlnDBaseFile& f);
// The memo's lines; the caller frees the list.  Block 0, a block past the
// memo file's end or no memo file give the empty list.
PTextLine VlnDBaseReadMemo(TVlnDBaseFile& f, int64_t block);
// The first block written, or a negative status.
int32_t VlnDBaseWriteMemo(PTextLine lines, TVlnDBaseFile& f);
// The block number a memo field's bytes hold: 0 for blanks, -1 for anything
// but blanks around decimal digits.
int64_t VlnDBaseMemoBlockOf(const uint8_t* bytes, int length);
// The engine's date text D.M.YYYY (a time may follow after a blank or "_")
// as the digits YYYYMMDD; empty for any other text.
std::string VlnDateDigits(const std::string& text);
// The dBase field name of an engine column name: umlauts expanded, "-"
// dropped, cut to 10 characters, upper-cased.
std::string VlnDBaseFieldNameOf(const std::string& columnName);
