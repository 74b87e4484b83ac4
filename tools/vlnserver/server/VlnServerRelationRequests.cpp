// The session and relation requests a worker hands on (see
// VlnServerRequests.h): evaluations over the session's cursors, the
// primary table, and the descriptions of tables, indexes and
// links.  The field order of each request mirrors the client's builder of
// the same code.
#include <algorithm>
#include <vector>

#include "engine/api/VlnEngineApi.h"
#include "engine/relations/remote/VlnFormatter.h"
#include "tools/vlnserver/server/VlnServerFields.h"
#include "tools/vlnserver/server/VlnServerRequests.h"

using namespace VlnServerFields;

namespace {

// Decodes the fields of a request, runs the matching flat call and encodes its status, then its
// results. The worker tries the session handler first and the relation handler next; each picks a
// branch by code and keeps no state between requests. Every field has to be read in the order
// sent, those that are dropped included, because the worker refuses a request with bytes left
// over. Records travel as fixed-size blocks, whose sizes stand below, while lists and texts are
// built in local buffers sized from the request and then copied to the answer.
constexpr int32_t kStatisticsSize = 162;
constexpr int32_t kHeaderSize = 268;
constexpr int32_t kColumnSize = 568;
constexpr int32_t kKeySize = 298;
constexpr int32_t kCheckSize = 556;
constexpr int32_t kForeignKeySize = 604;
constexpr int32_t kFulltextInfoSize = 1106;
constexpr int32_t kFulltextLinkSize = 1820;
constexpr int32_t kTableInfoSize = 18;
// Room for the whole list of link tables: more than any caller can ask.
constexpr int32_t kLinkTableNamesRoom = 1 << 16;

// A capacity that the flat call takes as 16 bits with a sign.
int16_t Short(int32_t capacity) { return static_cast<int16_t>(std::min(capacity, 32767)); }

// The length-prefixed cursor list the flat interface takes, built from the
// handles a request carries (none: a null list, every table).
class CursorList {
 public:
  // A failed allocation leaves the same null list as an empty vector does. The caller has to look
  // at the handles to tell the two apart, as Evaluation does.
  explicit CursorList(const std::vector<int16_t>& handles) {
    if (handles.empty()) return;
    if (VlnSetArrayLength(&list_, kVlnArrayLargeInt, static_cast<int32_t>(handles.size())) != 0) {
      list_ = nullptr;
      return;
    }
    std::copy(handles.begin(), handles.end(), static_cast<int16_t*>(list_));
  }
  // The list is owned here and given back by setting its length to zero; a null list has nothing
  // to give back.
  ~CursorList() {
    if (list_ != nullptr) VlnSetArrayLength(&list_, 0, 0);
  }
  // A copy would hold the same list pointer, and both destructors would give it back.
  CursorList(const CursorList&) = delete;
  CursorList& operator=(const CursorList&) = delete;
  const int16_t* Get() const { return static_cast<const int16_t*>(list_); }

 private:
  void* list_ = nullptr;
};

// NeedLeft gets the byte count before the vector is sized. The product is formed in 64 bits,
// because a count such as 1,500,000,000 makes 3,000,000,000 bytes, which an int32_t cannot hold.
std::vector<int16_t> Handles(TVlnFormatter& in, int32_t n) {
  NeedLeft(static_cast<int64_t>(n) * 2);
  std::vector<int16_t> handles(static_cast<size_t>(n));
  for (int16_t& handle : handles) handle = static_cast<int16_t>(in.ReadWord());
  return handles;
}

// Runs either evaluation and leaves the result in code. Room(size) sets both the buffer's length
// and the size told to the call, so the two must stay the same expression.
int32_t Evaluation(bool condition, int32_t session, int16_t moduleContext, const std::vector<int16_t>& handles,
                   const std::u16string& text, int32_t size, std::vector<uint8_t>& code) {
  const CursorList cursors(handles);
  // Without this test a list that could not be allocated would pass as null and the text would be
  // evaluated over every table instead of the cursors named. The code buffer is still empty on
  // this return.
  if (!handles.empty() && cursors.Get() == nullptr) return kVlnStatusNoMemory;
  code.assign(static_cast<size_t>(Room(size)), 0);
  return condition ? VlnEvaluateOnCursors(session, cursors.Get(), moduleContext, code.data(), W(text), Room(size))
                   : VlnEvaluate(session, moduleContext, cursors.Get(), code.data(), W(text), Room(size));
}

// The list of names each ended by a zero, and one more zero closing it,
// whole: the client cuts it to its caller's room as the local call does.
// No name is empty, so a zero at the start is the closing one.
void WriteZeroSeparated(TVlnFormatter& out, const std::vector<char>& list) {
  // Stops on the zero that ends the last name. For "A", 0, "B", 0, 0 that is n = 3, so n + 2 = 5
  // bytes go out, both zeros included. An empty list gives n = 0 and sends its one closing zero;
  // with no double zero found, the length is capped at the buffer's size.
  size_t n = 0;
  while (n + 1 < list.size() && !(list[n] == '\0' && list[n + 1] == '\0')) ++n;
  out.WriteBlock(list.data(), static_cast<int32_t>(n == 0 ? 1 : std::min(n + 2, list.size())));
}

// A text buffer the call may leave alone: filled with a byte no name
// holds, so that a buffer it did not write can be told apart.
constexpr char kUnwritten = '\x01';

// Holds capacity bytes of the mark and one zero after them, which bounds a text that fills the
// whole capacity.
std::vector<char> TextRoom(int32_t capacity) {
  std::vector<char> buffer(static_cast<size_t>(capacity) + 1, kUnwritten);
  buffer.back() = '\0';
  return buffer;
}

// The closing zero is left out, since TextRoom put it there. An empty text written by the call
// counts as written, because its zero replaces a mark; with capacity 0 there is nothing to look at
// and the answer is false.
bool Written(const std::vector<char>& buffer) {
  return std::any_of(buffer.begin(), buffer.end() - 1, [](char c) { return c != kUnwritten; });
}

}  // namespace

// Nothing is read or written before the code is matched, so a false return leaves both formatters
// as they were for the next handler in the worker's chain.
bool VlnServeSessionRequest(uint16_t code, int32_t session, TVlnFormatter& in, TVlnFormatter& out) {
  switch (code) {
    case 1008: {
      // The session comes from the worker, not from the request, so this word is dropped; it still
      // has to be read for the next field to line up.
      in.ReadWord();
      const int32_t relation = in.ReadWord();
      out.WriteSmallInt(static_cast<int16_t>(VlnSetPrimaryTable(session, relation)));
      return true;
    }
    case 1030: {
      in.ReadWord();
      const std::vector<int16_t> handles = Handles(in, in.ReadInteger());
      const int16_t moduleContext = in.ReadSmallInt();
      const std::u16string condition = WideText(in);
      const int32_t size = in.ReadInteger();
      std::vector<uint8_t> result;
      const int32_t status = Evaluation(true, session, moduleContext, handles, condition, size, result);
      out.WriteSmallInt(static_cast<int16_t>(status));
      WriteCode(out, status, result);
      return true;
    }
    case 1050: {
      in.ReadWord();
      const int16_t moduleContext = in.ReadSmallInt();
      const int32_t n = in.ReadInteger();
      // The list comes with both its count and its byte length, and they must agree: 3 handles
      // need 6 bytes. Code 1030 sends the count alone.
      if (n < 0 || in.ReadInteger() != n * 2) throw EVlnRemoteProtocol("Bad cursor list");
      const std::vector<int16_t> handles = Handles(in, n);
      const std::u16string expressions = WideText(in);
      const int32_t size = in.ReadInteger();
      std::vector<uint8_t> result;
      const int32_t status = Evaluation(false, session, moduleContext, handles, expressions, size, result);
      out.WriteSmallInt(static_cast<int16_t>(status));
      WriteCode(out, status, result);
      return true;
    }
    case 1033: {
      const int32_t relation = in.ReadWord();
      const std::string name = in.ReadText();
      std::vector<uint8_t> statistics(kStatisticsSize, 0);
      out.WriteSmallInt(static_cast<int16_t>(VlnGetIndexStatistics(relation, name.c_str(), statistics.data())));
      // The block is sent whatever the status, so the answer keeps one shape; bytes the call did
      // not write go out as zeros.
      out.WriteBlock(statistics.data(), kStatisticsSize);
      return true;
    }
    default:
      return false;
  }
}

// Codes 2001, 2020 and 2030 name their relation by a slot, which RelationOfSlot looks up in the
// session, while the others carry the relation itself. Code 2026 carries one of both kinds, so the
// two must not be mixed up when a case is copied.
bool VlnServeRelationRequest(uint16_t code, int32_t session, TVlnFormatter& in, TVlnFormatter& out) {
  switch (code) {
    case 2001:
    case 2019: {
      const int32_t relation =
          code == 2001 ? RelationOfSlot(session, in.ReadSmallInt()) : static_cast<int32_t>(in.ReadWord());
      // Code 2001 has no such field; reading one there would swallow the first capacity.
      const int32_t other = code == 2019 ? in.ReadWord() : 0;
      const int32_t ownCapacity = in.ReadWord();
      const int32_t parentCapacity = in.ReadWord();
      std::vector<char> own = TextRoom(ownCapacity);
      std::vector<char> parent = TextRoom(parentCapacity);
      // The request gives the own fields' capacity first, but both calls take the parent buffer
      // first. The parent capacity alone passes through Short: 40000 becomes 32767, while its
      // buffer keeps the full size.
      const int32_t answer =
          code == 2001 ? VlnGetLinkFields(relation, parent.data(), own.data(), Short(parentCapacity), ownCapacity)
                       : VlnGetRelationLink(relation, other, parent.data(), own.data(), Short(parentCapacity),
                                            ownCapacity);
      out.WriteSmallInt(static_cast<int16_t>(answer));
      // Texts only when the call wrote them: the client's caller keeps its
      // own otherwise, as a local caller does.
      if (Written(own) || Written(parent)) {
        WriteText(out, own);
        WriteText(out, parent);
      }
      return true;
    }
    case 2004: {
      const int32_t relation = in.ReadWord();
      std::vector<uint8_t> header(kHeaderSize, 0);
      const int32_t headerSize = in.ReadBlock(header.data(), kHeaderSize);
      const std::u16string password = WideText(in);
      uint16_t columnCount = 0, keyCount = 0, checkCount = 0, foreignKeyCount = 0;
      const std::vector<uint8_t> columns = Records(in, kColumnSize, columnCount);
      const std::vector<uint8_t> keys = Records(in, kKeySize, keyCount);
      const std::vector<uint8_t> checks = Records(in, kCheckSize, checkCount);
      const std::vector<uint8_t> foreignKeys = Records(in, kForeignKeySize, foreignKeyCount);
      // The header reaches the call only when its block had exactly 268 bytes; otherwise the call
      // gets null. The record lists were read in the order columns, keys, checks, foreign keys,
      // which is also the order of the arguments.
      out.WriteSmallInt(static_cast<int16_t>(VlnRestructureTable(
          relation, headerSize == kHeaderSize ? header.data() : nullptr, W(password), columnCount, OrNull(columns),
          static_cast<int16_t>(keyCount), OrNull(keys), static_cast<int16_t>(checkCount), OrNull(checks),
          static_cast<int16_t>(foreignKeyCount), OrNull(foreignKeys), nullptr)));
      return true;
    }
    case 2006:
    case 2008:
    case 2018: {
      const int32_t relation = in.ReadWord();
      const int16_t number = in.ReadSmallInt();
      // The calls below are not told a size, so the buffer must match the record of the code: 556
      // bytes for 2006, 1106 for 2008 and 604 for 2018.
      std::vector<uint8_t> record(code == 2006 ? kCheckSize : code == 2008 ? kFulltextInfoSize : kForeignKeySize, 0);
      const int32_t status = code == 2006   ? VlnGetCheckInfo(relation, number, record.data())
                             : code == 2008 ? VlnGetFulltextIndexInfo(relation, number, record.data())
                                            : VlnGetForeignKeyInfo(relation, number, record.data());
      out.WriteSmallInt(static_cast<int16_t>(status));
      WriteFilled(out, status, record);
      return true;
    }
    case 2010: {
      const int32_t relation = in.ReadWord();
      in.ReadWord();  // the caller's room, which the client applies
      std::vector<char> list(kLinkTableNamesRoom + 1, 0);
      out.WriteSmallInt(static_cast<int16_t>(VlnGetLinkTableNames(relation, list.data(), kLinkTableNamesRoom)));
      WriteZeroSeparated(out, list);
      return true;
    }
    case 2011: {
      const int32_t relation = in.ReadWord();
      const std::string name = in.ReadText();
      const int32_t capacity = in.ReadWord();
      const uint8_t descriptionOption = static_cast<uint8_t>(in.ReadWord());
      const uint8_t secondOption = static_cast<uint8_t>(in.ReadWord());
      // The capacity is a 16-bit word, so this is at most 65536 bytes. The byte beyond the
      // capacity is not offered to the call and stays zero, which ends a text that fills the room.
      std::vector<char> buffer(static_cast<size_t>(capacity) + 1, 0);
      out.WriteSmallInt(static_cast<int16_t>(VlnGetIndexDefinition(relation, name.c_str(), buffer.data(),
                                                                    Short(capacity), descriptionOption, secondOption)));
      WriteText(out, buffer);
      return true;
    }
    case 2020: {
      const int32_t relation = RelationOfSlot(session, in.ReadSmallInt());
      const std::string name = in.ReadText();
      // An empty name asks for every index, as a local caller's null does.
      out.WriteSmallInt(
          static_cast<int16_t>(VlnRegenerateIndexes(relation, name.empty() ? nullptr : name.c_str(), nullptr)));
      return true;
    }
    case 2022: {
      const int32_t relation = in.ReadWord();
      bool given = false;
      std::vector<uint8_t> request = Record(in, kFulltextLinkSize, given);
      const int32_t status = VlnCreateFulltextLinkIndex(relation, given ? request.data() : nullptr, nullptr);
      out.WriteSmallInt(static_cast<int16_t>(status));
      // Sent after the call, so that whatever it wrote into the record reaches the client. When
      // the request held no record, an empty block keeps the field in place.
      out.WriteBlock(request.data(), given ? kFulltextLinkSize : 0);
      return true;
    }
    case 2026: {
      const int32_t relation = in.ReadWord();
      const int32_t other = RelationOfSlot(session, in.ReadSmallInt());
      const int32_t capacity = in.ReadWord();
      std::vector<char> buffer(static_cast<size_t>(capacity) + 1, 0);
      out.WriteSmallInt(static_cast<int16_t>(
          VlnGetLinkColumnNames(relation, static_cast<int16_t>(other), buffer.data(), capacity)));
      WriteText(out, buffer);
      return true;
    }
    case 2027: {
      const int32_t relation = in.ReadWord();
      std::vector<uint8_t> info(kTableInfoSize, 0);
      const int32_t status = VlnGetTableInfo(relation, info.data());
      out.WriteSmallInt(static_cast<int16_t>(status));
      WriteFilled(out, status, info);
      return true;
    }
    case 2030: {
      const int32_t relation = RelationOfSlot(session, in.ReadSmallInt());
      const std::string column = in.ReadText();
      const int32_t capacity = in.ReadWord();
      std::vector<char> buffer(static_cast<size_t>(capacity) + 1, 0);
      out.WriteSmallInt(
          static_cast<int16_t>(VlnGetSideFileName(relation, column.c_str(), buffer.data(), capacity)));
      WriteText(out, buffer);
      return true;
    }
    default:
      return false;
  }
}
