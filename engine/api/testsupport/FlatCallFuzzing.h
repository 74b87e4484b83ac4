// Random call sequences over the engine interface, for the fuzz target
// fuzz_flat_calls and the test that replays its corpus.
//
// Input form: each call takes one byte that picks the function, then the
// bytes its arguments need: a handle is one byte choosing a known handle
// (the session, the relation, the cursor, their neighbours) or four bytes
// of any value; a size is four bytes; a record is its size in bytes (zero
// when the input runs out); a text is a length byte and that many bytes.
// Paths are always kept inside the scratch folder, so that no call reaches
// outside it.  Every call must return; RunOne is false only when a call
// wrote past the end of an output buffer.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/VlnEngineApi.h"
#include "engine/relations/cursor/VlnCursorTable.h"

namespace flat_call_fuzzing {

// Reads the fuzz input from front to back and never beyond its end. Once the bytes are used up
// each read yields zeros, so a call that began near the end still gets a complete set of
// arguments, and the same bytes can be cut short at any point without becoming invalid.
class Input {
 public:
  // Keeps only the pointer, so the caller's bytes must outlive this object.
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    // Low byte first, gathered in an unsigned value so that the top byte can be shifted into the
    // sign bit: 01 00 00 00 gives 1 and FF FF FF FF gives -1. Bytes missing at the end count as
    // zero.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  std::vector<uint8_t> Bytes(size_t n) {
    // The result has the full length n even when the input holds less, so callers can hand it over
    // as a record of fixed size.
    std::vector<uint8_t> bytes(n, 0);
    for (size_t i = 0; i < n && !Done(); ++i) bytes[i] = Byte();
    return bytes;
  }
  std::string Text() {
    // The remainder limits the text to 0 to 47 characters: a length byte of 50 gives 2. Callers
    // that copy a text into a fixed field rely on this limit.
    const size_t n = Byte() % 48;
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      const char ch = static_cast<char>(Byte());
      // A zero would end the text early for a callee that gets c_str(). With it replaced, strlen
      // equals size(), which the string conversion check in RunOne depends on. Characters missing
      // at the end of the input become 'x' as well.
      text.push_back(ch == 0 ? 'x' : ch);
    }
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

inline std::vector<uint16_t> WideOf(const std::string& text) {
  std::vector<uint16_t> wide(text.begin(), text.end());
  // Where char is signed, a character such as 0xE9 widens to 0xFFE9; the mask brings it back to
  // 0x00E9.
  for (uint16_t& ch : wide) ch &= 0xFF;
  wide.push_back(0);
  return wide;
}

// A name without folder parts.
inline std::string Plain(std::string text) {
  // Replacing both separators and the dot leaves nothing that can climb out of a folder: "../a"
  // becomes "___a".
  for (char& ch : text)
    if (ch == '/' || ch == '\\' || ch == '.') ch = '_';
  // An empty name is replaced, so the result always has at least one character.
  return text.empty() ? std::string("t") : text;
}

// Owns one temporary folder for the length of a run. An empty folder member means that it could
// not be created, and users must test for that before building paths from it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vln_flat_fuzz_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real folder name only
    // after it succeeds.
    if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor. The test for empty skips the removal when no folder was made.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  // Copying is ruled out because two owners would each remove the same folder.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string folder;
};

// An output buffer with guard bytes behind it.
class Out {
 public:
  // A negative size counts as zero here, so a test can pass the negative number on to the engine
  // and still own a valid buffer.
  explicit Out(int32_t n) : bytes_(static_cast<size_t>(n < 0 ? 0 : n) + kGuard, 0xA5), n_(n < 0 ? 0 : n) {}
  uint8_t* Data() { return bytes_.data(); }
  char* Text() { return reinterpret_cast<char*>(bytes_.data()); }
  bool Intact() const {
    // Starts one byte after the size, which leaves room for a terminator behind n characters. With
    // n = 10 the block has 74 bytes: index 10 may change, while 11 to 73 must still hold the fill
    // value.
    for (size_t i = static_cast<size_t>(n_) + 1; i < bytes_.size(); ++i)
      if (bytes_[i] != 0xA5) return false;
    return true;
  }

 private:
  static constexpr size_t kGuard = 64;
  std::vector<uint8_t> bytes_;
  int32_t n_;
};

// Picks below 200 choose from the known handles, and those from 64 to 127 add one to reach a
// neighbour. With eight known values, pick 1 gives the second one and pick 65 gives the second
// plus one. Picks from 200 up read four more bytes as the handle, so the call uses either one or
// five bytes. On exhausted input the pick is 0, which means the first known handle.
inline int32_t Handle(Input& in, const std::vector<int32_t>& known) {
  const uint8_t pick = in.Byte();
  if (pick < 200 && !known.empty()) return known[pick % known.size()] + (pick / 64 == 1 ? 1 : 0);
  return in.Int();
}

// Sets up a database in a fresh folder, then turns the input into calls one after another, keeping
// the latest relation and cursor so that later calls can build on earlier ones. Return codes are
// mostly ignored, since a refused call is a valid outcome; what counts is that calls return and
// that the guard bytes survive.
inline bool RunOne(const uint8_t* data, size_t size) {
  // Declared first and therefore destroyed last, so the folder is removed only after the engine
  // interface has ended.
  Scratch scratch;
  // Failing to get a folder or to start the interface says nothing about the input, so both count
  // as a pass.
  if (scratch.folder.empty()) return true;
  if (VlnStartEngineInterface() != 0) return true;
  Input in(data, size);
  bool intact = true;
  const std::string database = scratch.folder + "/db";
  int32_t session = VlnCreateSession(database.c_str());
  // Neither this result nor that of the connect is checked: the sequence also runs against a
  // session whose database could not be set up.
  VlnCreateDatabase(session, in.Byte() & 1, database.c_str(), in.Byte() & 1, 1, nullptr);
  VlnConnectDatabase(session, database.c_str(), nullptr, nullptr, 0, 0);
  int32_t relation = 0;
  int32_t cursor = 0;
  int32_t statement = 0;
  // The limit of 64 calls bounds the time one input can take, however long it is.
  for (int call = 0; call < 64 && !in.Done(); ++call) {
    // Rebuilt for each call because the handles change along the way. Besides the live handles it
    // offers edge values, and the last entry has the same low 16 bits as the relation but a
    // different upper half.
    const std::vector<int32_t> known = {session, relation, cursor, statement, 0, -1, 65535, 65536 + relation};
    // The remainder ties each byte value to a function, so byte 30 picks function 1. Changing the
    // divisor or renumbering the cases makes stored corpus inputs replay different calls.
    const uint8_t op = in.Byte() % 29;
    switch (op) {
      case 0: {
        uint8_t header[kVlnTableHeaderSize];
        std::vector<uint8_t> bytes = in.Bytes(kVlnTableHeaderSize);
        std::memcpy(header, bytes.data(), sizeof header);
        // strnlen stops at 40, so a name field without a terminator is not read further.
        const std::string name = Plain(std::string(reinterpret_cast<char*>(header), strnlen(reinterpret_cast<char*>(header), 40)));
        // Clears the whole name field before the cleaned name goes in, so no raw character stays
        // behind it. The header bytes from 256 on keep their random values.
        std::memset(header, 0, 256);
        std::memcpy(header, name.data(), name.size());
        const int16_t columns = static_cast<int16_t>(in.Byte() % 4);
        const int16_t keys = static_cast<int16_t>(in.Byte() % 3);
        const int16_t checks = static_cast<int16_t>(in.Byte() % 3);
        const int16_t foreign = static_cast<int16_t>(in.Byte() % 3);
        // The extra byte keeps the vector from being empty, so data() points at real storage even
        // when the count is 0.
        const std::vector<uint8_t> c = in.Bytes(static_cast<size_t>(columns) * kVlnColumnRecordSize + 1);
        const std::vector<uint8_t> k = in.Bytes(static_cast<size_t>(keys) * kVlnKeyRecordSize + 1);
        const std::vector<uint8_t> ch = in.Bytes(static_cast<size_t>(checks) * kVlnCheckRecordSize + 1);
        const std::vector<uint8_t> f = in.Bytes(static_cast<size_t>(foreign) * kVlnForeignKeyRecordSize + 1);
        VlnCreateTable(Handle(in, known), header, nullptr, columns, c.data(), keys, k.data(), checks, ch.data(),
                       foreign, f.data());
        break;
      }
      case 1: {
        const std::vector<uint16_t> name = WideOf(Plain(in.Text()));
        const int32_t opened = VlnOpenTable(Handle(in, known), name.data(), nullptr, static_cast<int16_t>(in.Int()),
                                            in.Byte(), in.Byte());
        // Only a successful open replaces the handle; after a failure the later calls go on with
        // the previous relation.
        if (opened > 0) relation = opened;
        break;
      }
      case 2: {
        // The remainder keeps the sign of the number, so n runs from -299 to 299 and negative
        // lengths reach the engine as well.
        const int32_t n = in.Int() % 300;
        Out out(n);
        VlnGetTableNames(Handle(in, known), out.Text(), n);
        intact = intact && out.Intact();
        break;
      }
      case 3: {
        Out out(kVlnTableHeaderSize);
        VlnGetTableHeader(Handle(in, known), out.Data());
        intact = intact && out.Intact();
        break;
      }
      case 4: {
        Out out(kVlnTableInfoSize);
        VlnGetTableInfo(Handle(in, known), out.Data());
        intact = intact && out.Intact();
        break;
      }
      case 5: {
        Out out(kVlnCheckRecordSize);
        VlnGetCheckInfo(Handle(in, known), static_cast<int16_t>(in.Int()), out.Data());
        intact = intact && out.Intact();
        break;
      }
      case 6: {
        Out out(kVlnForeignKeyRecordSize);
        VlnGetForeignKeyInfo(Handle(in, known), static_cast<int16_t>(in.Int()), out.Data());
        intact = intact && out.Intact();
        break;
      }
      case 7: {
        const std::string name = in.Text(), definition = in.Text();
        VlnCreateIndex(Handle(in, known), name.c_str(), definition.c_str(), in.Byte(), in.Int(), nullptr);
        break;
      }
      case 8: {
        const std::string name = in.Text();
        VlnDeleteIndex(Handle(in, known), name.c_str());
        break;
      }
      case 9: {
        const int32_t n = in.Int() % 300;
        Out out(n);
        VlnGetIndexNames(Handle(in, known), out.Text(), n);
        intact = intact && out.Intact();
        break;
      }
      case 10: {
        const int16_t n = static_cast<int16_t>(in.Int() % 300);
        Out out(n);
        VlnGetTableName(Handle(in, known), out.Text(), n, in.Byte());
        intact = intact && out.Intact();
        break;
      }
      case 11: {
        std::vector<uint8_t> header = in.Bytes(kVlnTableHeaderSize);
        const std::string name = Plain(in.Text());
        // The cleaned name has at most 47 characters, so it fits in the 256 bytes cleared here.
        std::memset(header.data(), 0, 256);
        std::memcpy(header.data(), name.data(), name.size());
        const int32_t columns = in.Byte() % 4;
        const std::vector<uint8_t> c = in.Bytes(static_cast<size_t>(columns) * kVlnColumnRecordSize + 1);
        // One foreign key and one check record are read in any case; the counts passed below, 0 or
        // 1, decide whether the engine is to look at them.
        const std::vector<uint8_t> f = in.Bytes(kVlnForeignKeyRecordSize);
        const std::vector<uint8_t> ch = in.Bytes(kVlnCheckRecordSize);
        VlnRestructureTable(Handle(in, known), header.data(), nullptr, columns, c.data(), 0, nullptr,
                            static_cast<int16_t>(in.Byte() % 2), ch.data(), static_cast<int16_t>(in.Byte() % 2),
                            f.data(), nullptr);
        break;
      }
      case 12:
        // The local handles are not reset after a close, so later calls may use a handle that is
        // already closed.
        VlnCloseRelation(Handle(in, known));
        break;
      case 13: {
        // Uses the latest relation directly instead of a picked handle, which gives the cursor
        // calls a good chance of having a real cursor to work on.
        const int32_t opened = VlnOpenCursor(relation, "fuzz");
        if (opened > 0) cursor = opened;
        break;
      }
      case 14:
        VlnCloseCursor(Handle(in, known));
        break;
      case 15: {
        const int32_t n = in.Int() % 2000;
        Out out(n);
        const std::vector<uint16_t> text = WideOf(in.Text());
        void* list = nullptr;
        VlnSetArrayLength(&list, kVlnArrayLargeInt, 1);
        // The list has 16-bit entries, so only the low half of the handle is kept: 65541 is stored
        // as 5.
        static_cast<int16_t*>(list)[0] = static_cast<int16_t>(Handle(in, known));
        if (in.Byte() & 1)
          VlnEvaluate(Handle(in, known), static_cast<int16_t>(in.Byte()), static_cast<int16_t*>(list), out.Data(),
                      text.data(), n);
        else
          VlnEvaluateOnCursors(Handle(in, known), static_cast<int16_t*>(list), 0, out.Data(), text.data(), n);
        VlnSetArrayLength(&list, 0, 0);
        intact = intact && (n < 0 || out.Intact());
        break;
      }
      case 16: {
        std::vector<uint8_t> params = in.Bytes(kVlnSessionParamsSize);
        const std::string folder = scratch.folder + "/private";
        // The 128 bytes at 257 hold a folder path. Random bytes there could name a place outside
        // the scratch folder, so they are replaced by a path within it. Copying at most 127 bytes
        // leaves a zero at the end.
        std::memset(params.data() + 257, 0, 128);
        std::memcpy(params.data() + 257, folder.data(), std::min<size_t>(folder.size(), 127));
        VlnSetSessionParams(Handle(in, known), params.data());
        Out out(kVlnSessionParamsSize);
        VlnGetDefaultSessionParams(Handle(in, known), out.Data());
        intact = intact && out.Intact();
        break;
      }
      case 17: {
        const int32_t n = in.Int() % 300;
        Out out(n);
        int16_t code = 0;
        VlnGetLastError(Handle(in, known), &code, out.Text(), n);
        Out wide(2 * (n < 0 ? 0 : n) + 1);
        VlnGetLastErrorText(Handle(in, known), reinterpret_cast<uint16_t*>(wide.Data()), n);
        intact = intact && out.Intact();
        break;
      }
      case 18: {
        // Both names are cleaned, since the target of a rename could lead out of the folder just
        // as well as its source.
        const std::vector<uint16_t> from = WideOf(Plain(in.Text())), to = WideOf(Plain(in.Text()));
        if (in.Byte() & 1)
          VlnRenameTable(Handle(in, known), from.data(), to.data(), nullptr);
        else
          VlnDeleteTable(Handle(in, known), from.data(), nullptr);
        break;
      }
      case 19:
        VlnCloseDatabase(Handle(in, known));
        // Connects the session again so that the calls that follow have a database. The close may
        // have been given another handle, so this can also ask a session that is already
        // connected.
        VlnConnectDatabase(session, database.c_str(), nullptr, nullptr, in.Int(), static_cast<int16_t>(in.Byte() & 0xF));
        break;
      case 20: {
        const int32_t n = in.Int() % 300;
        Out out(n);
        VlnGetErrorMessage(static_cast<int16_t>(in.Int()), out.Text(), n);
        intact = intact && out.Intact();
        break;
      }
      case 21:
        VlnFreeStatement(Handle(in, known));
        VlnSetLockParams(Handle(in, known), in.Byte(), in.Byte(), in.Int());
        VlnSetPageSizes(Handle(in, known), in.Int(), in.Int());
        break;
      case 22: {
        const std::string name = Plain(in.Text());
        VlnTableExists(Handle(in, known), name.c_str());
        const std::vector<uint16_t> wide = WideOf(name);
        VlnFindRelation(Handle(in, known), wide.data());
        VlnGetTableRecordCount(Handle(in, known));
        VlnGetCheckCount(Handle(in, known));
        VlnGetForeignKeyCount(Handle(in, known));
        int16_t properties[2];
        VlnGetDatabaseProperties(Handle(in, known), properties);
        VlnIsSingleFileDatabase(Handle(in, known));
        VlnCloseIdleTables(Handle(in, known));
        break;
      }
      case 23: {
        const int16_t parentN = static_cast<int16_t>(in.Int() % 300);
        const int32_t ownN = in.Int() % 300;
        Out parent(parentN), own(ownN);
        if (in.Byte() & 1)
          VlnGetLinkFields(Handle(in, known), parent.Text(), own.Text(), parentN, ownN);
        else
          VlnGetRelationLink(Handle(in, known), Handle(in, known), parent.Text(), own.Text(), parentN, ownN);
        // One call fills both buffers, each with its own length. If the two lengths were mixed up,
        // the guard of the smaller buffer could show it.
        intact = intact && parent.Intact() && own.Intact();
        const std::string first = in.Text(), second = in.Text();
        // The two texts are joined by a carriage return, so the link text has at least two parts,
        // either of which may be empty.
        const std::vector<uint16_t> links = WideOf(first + "\r" + second);
        VlnSetTableLinks(Handle(in, known), links.data());
        VlnSetPrimaryTable(Handle(in, known), Handle(in, known));
        break;
      }
      case 24: {
        const std::string text = in.Text();
        // Gives -8 to 55, so negative lengths occur too. With a text of 5 characters, byte 20
        // gives 12, which is cut to 5 below, while byte 3 gives -5, for which an empty result is
        // expected.
        const int32_t length = static_cast<int32_t>(in.Byte() % 64) - 8;
        // Never more characters than the text has: the length is the caller's promise.
        const int32_t counted = std::min<int32_t>(length, static_cast<int32_t>(text.size()));
        const char* made = VlnStrToPChar(text.data(), counted);
        intact = intact && made != nullptr && std::strlen(made) == static_cast<size_t>(std::max(counted, 0));
        const std::vector<uint16_t> wide = WideOf(text);
        const uint16_t* wideMade = VlnWideStrToPWideChar(wide.data(), counted);
        intact = intact && wideMade != nullptr && wideMade[std::max(counted, 0)] == 0;
        // Reads made after the wide conversion has run, so the narrow result has to stay valid
        // across that call.
        VlnTableExists(Handle(in, known), made);
        break;
      }
      case 25: {  // moves, orders and marks
        // Read once and used for the whole group, so that the moves, the order and the marks act
        // on the same cursor.
        const int32_t c = Handle(in, known);
        VlnFirstRecord(c);
        VlnMoveBy(c, in.Int() % 8);
        VlnGoToRecord(c, in.Int() % 16);
        const std::string order = in.Text();
        VlnSetIndex(c, order.c_str(), in.Byte());
        std::vector<int32_t> numbers(in.Byte() % 8);
        for (int32_t& n : numbers) n = in.Int() % 32;
        // The count passed is the real one less 0 to 2. It can fall to -2 but never exceeds the
        // numbers in the vector, so the engine is not told to read past them.
        VlnMarkRecords(c, numbers.data(), static_cast<int32_t>(numbers.size()) - (in.Byte() % 3));
        const int32_t n = in.Int() % 40;
        // Four bytes for each record number: n = 10 makes a buffer of 40 bytes.
        Out marks(4 * (n < 0 ? 0 : n));
        VlnGetMarkedRecords(c, reinterpret_cast<int32_t*>(marks.Data()), n);
        Out name(n);
        VlnGetOrderName(c, name.Text(), n);
        intact = intact && marks.Intact() && name.Intact();
        VlnIsMarked(c, in.Int() % 16);
        VlnUnmarkRecord(c);
        VlnCompareRecords(c, order.c_str(), in.Int() % 16, in.Int() % 16);
        VlnSetMarkOrder(c, in.Byte() & 1);
        VlnMoveToMarked(c, in.Int(), in.Byte());
        break;
      }
      case 26: {  // records, columns and blobs
        const int32_t c = Handle(in, known);
        const int32_t n = in.Int() % 600;
        if (in.Byte() & 1) VlnAppendRecord(c);
        else VlnEditRecord(c);
        Out record(n);
        VlnGetRecord(c, record.Data(), n);
        intact = intact && record.Intact();
        // Sized like the n passed to VlnSetRecord, so the engine is never promised more bytes than
        // there are; a negative n goes with an empty vector.
        const std::vector<uint8_t> bytes = in.Bytes(static_cast<size_t>(n < 0 ? 0 : n));
        VlnSetRecord(c, bytes.data(), n);
        const int32_t column = in.Byte() % 6;
        const std::vector<uint8_t> value = in.Bytes(in.Byte());
        // An odd byte shortens the length by one, which turns an empty value into a length of -1.
        VlnWriteBlob(c, column, value.data(), static_cast<int32_t>(value.size()) - (in.Byte() % 2));
        if (in.Byte() & 1) VlnPostInsert(c);
        else VlnCancelInsert(c);
        // Both edit calls run whichever way the record was begun, so they are also made when no
        // edit is open.
        VlnPostEdit(c);
        VlnCancelEdit(c);
        int16_t code = 0;
        const int32_t size = VlnOpenBlob(c, column, -1, &code);
        // A failed open gives a negative size and is read with length 0. The limit of 4096 keeps a
        // large reported size from causing an equally large allocation, and the read below uses
        // the same limit.
        Out blob(size < 0 ? 0 : std::min(size, 4096));
        VlnReadBlobData(c, blob.Data(), size < 0 ? 0 : std::min(size, 4096));
        Out info(kVlnColumnRecordSize);
        VlnGetColumnInfo(c, column, info.Data());
        const std::string name = in.Text();
        VlnGetColumnNumber(c, name.c_str());
        Out usage(n);
        VlnGetTableUsage(c, usage.Data(), n);
        Out key(n);
        VlnGetKeyText(c, key.Text(), n);
        intact = intact && blob.Intact() && info.Intact() && usage.Intact() && key.Intact();
        // Just one byte value in 256 deletes, so most sequences keep their records for later
        // calls. Exhausted input reads as 0 and deletes nothing.
        if (in.Byte() == 7) VlnDeleteRecord(c);
        break;
      }
      case 27: {  // filters, finding and bulk operations
        const int32_t c = Handle(in, known);
        const std::string condition = in.Text(), assignments = in.Text();
        const std::vector<uint16_t> wide = WideOf(condition);
        VlnSetFilter(c, wide.data(), static_cast<int16_t>(in.Int()), nullptr);
        VlnSetSqlFilter(c, wide.data(), static_cast<int16_t>(in.Int()));
        VlnUpdateRecords(c, condition.c_str(), assignments.c_str(), nullptr, in.Byte());
        // Needs a variable of its own because VlnFindKey takes its address.
        uint8_t exact = in.Byte();
        VlnFindKey(c, assignments.c_str(), wide.data(), &exact);
        VlnMarkDuplicates(c, nullptr);
        VlnSortMarks(c, condition.c_str());
        if (in.Byte() == 3) VlnDeleteMarkedRecords(c, nullptr, in.Byte() & 1);
        break;
      }
      case 28: {  // links of cursors
        const int32_t c = Handle(in, known);
        const std::string text = in.Text();
        const int32_t n = in.Int() % 300;
        // Two bytes for each character and one more: n = 10 gives 21, and with the byte that
        // Intact allows there is room for 10 characters and a wide terminator.
        Out wide(2 * (n < 0 ? 0 : n) + 1);
        VlnGetLinkText(c, static_cast<int16_t>(in.Byte() % 6), in.Int(), reinterpret_cast<uint16_t*>(wide.Data()), n);
        intact = intact && wide.Intact();
        int16_t match = 0;
        // The temporary wide text lives until the end of this statement, so its pointer is good
        // only during the call.
        VlnFindLinkTarget(c, in.Byte() % 6, WideOf(text).data(), &match);
        const int32_t link = VlnOpenLinkTableCursor(c, nullptr, text.c_str());
        // Falls back to the original cursor when no link cursor could be opened, so the call is
        // made in either case.
        VlnSetLinkPair(link > 0 ? link : c, in.Int() % 8, in.Int() % 8, in.Int() % 8);
        VlnLinkCursor(c, Handle(in, known), in.Int(), text.c_str(), "");
        VlnAppendLinked(c, Handle(in, known));
        VlnCancelInsert(c);
        // On an even byte the link cursor stays open, and its handle is not among the known ones.
        // Ending the interface then happens with that cursor still open.
        if (link > 0 && (in.Byte() & 1)) VlnCloseCursor(link);
        break;
      }
      default: {
        const int32_t freed = Handle(in, known);
        if (freed == session) {
          VlnFreeSession(session);
          session = VlnCreateSession(database.c_str());
          VlnConnectDatabase(session, database.c_str(), nullptr, nullptr, 0, 0);
        }
        break;
      }
    }
  }
  // Must come before the return, while the scratch folder still exists.
  VlnEndEngineInterface();
  return intact;
}

}  // namespace flat_call_fuzzing
