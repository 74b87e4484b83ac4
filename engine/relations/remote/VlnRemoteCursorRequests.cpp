// The cursor, blob and statement requests of the remote session (see
// VlnRemoteSession.h): the flat interface's cursor calls, one request each,
// and blob transfers as sequences of requests.
#include <algorithm>

#include "engine/relations/remote/VlnRemoteFields.h"
#include "engine/relations/remote/VlnRemoteSession.h"

using namespace VlnRemoteFields;

namespace {

// The word is read as signed and then widened, so a negative status stays negative: FF FF becomes
// -1, not 65535.
int32_t WordAnswer(TVlnFormatter& in) { return in.ReadSmallInt(); }
int32_t IntegerAnswer(TVlnFormatter& in) { return in.ReadInteger(); }

}  // namespace

// The cursor alone, answered by a W or an I.
#define VLN_CURSOR_ONLY(method, code, answer)                                                                  \
  int32_t TVlnRemoteSession::method(int32_t cursor) {                                                          \
    return Request(                                                                                            \
        code, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor))); }, answer); \
  }

VLN_CURSOR_ONLY(CloseCursor, 3001, WordAnswer)
VLN_CURSOR_ONLY(AppendRecord, 3002, WordAnswer)
VLN_CURSOR_ONLY(PostInsert, 3003, WordAnswer)
VLN_CURSOR_ONLY(CancelInsert, 3004, WordAnswer)
VLN_CURSOR_ONLY(DeleteRecord, 3005, WordAnswer)
VLN_CURSOR_ONLY(EditRecord, 3006, WordAnswer)
VLN_CURSOR_ONLY(PostEdit, 3007, WordAnswer)
VLN_CURSOR_ONLY(CancelEdit, 3008, WordAnswer)
VLN_CURSOR_ONLY(GetOrder, 3011, WordAnswer)
VLN_CURSOR_ONLY(GetColumnCount, 3014, WordAnswer)
VLN_CURSOR_ONLY(GetRecordCount, 3015, IntegerAnswer)
VLN_CURSOR_ONLY(FirstRecord, 3019, IntegerAnswer)
VLN_CURSOR_ONLY(LastRecord, 3020, IntegerAnswer)
VLN_CURSOR_ONLY(GetRecordNumber, 3022, IntegerAnswer)
VLN_CURSOR_ONLY(GetMarkCount, 3057, IntegerAnswer)
VLN_CURSOR_ONLY(UnmarkRecord, 3061, WordAnswer)
VLN_CURSOR_ONLY(ClearMarks, 3063, WordAnswer)
VLN_CURSOR_ONLY(MarkDuplicates, 3071, IntegerAnswer)
VLN_CURSOR_ONLY(AppendCopy, 3075, WordAnswer)
VLN_CURSOR_ONLY(GetRecordSize, 3085, WordAnswer)
VLN_CURSOR_ONLY(EmptyTable, 3089, WordAnswer)
VLN_CURSOR_ONLY(CanModify, 3093, WordAnswer)
VLN_CURSOR_ONLY(IsSequenced, 3098, WordAnswer)
VLN_CURSOR_ONLY(GetSequenceNo, 3110, IntegerAnswer)
VLN_CURSOR_ONLY(GetTableLevel, 3115, WordAnswer)
VLN_CURSOR_ONLY(GetRecordId, 30054, IntegerAnswer)
#undef VLN_CURSOR_ONLY

// The cursor and one integer (W or I), answered by a W or an I.
#define VLN_CURSOR_AND(method, type, code, write, answer)                                       \
  int32_t TVlnRemoteSession::method(int32_t cursor, type value) {                               \
    return Request(                                                                             \
        code,                                                                                   \
        [&](TVlnFormatter& out) {                                                               \
          out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));                           \
          write;                                                                                \
        },                                                                                      \
        answer);                                                                                \
  }

VLN_CURSOR_AND(MoveBy, int32_t, 3021, out.WriteInteger(value), IntegerAnswer)
VLN_CURSOR_AND(GoToRecord, int32_t, 3024, out.WriteInteger(value), IntegerAnswer)
VLN_CURSOR_AND(IsMarked, int32_t, 3065, out.WriteInteger(value), WordAnswer)
VLN_CURSOR_AND(GetColumnType, int32_t, 3094, out.WriteWord(static_cast<uint16_t>(value)), WordAnswer)
// The record id is 32 bits: it travels as I.
VLN_CURSOR_AND(PutIdValue, int32_t, 3096, out.WriteInteger(value), WordAnswer)
VLN_CURSOR_AND(SetMarkOrder, uint8_t, 3100, out.WriteWord(value), WordAnswer)
VLN_CURSOR_AND(GoToPosition, int32_t, 3111, out.WriteInteger(value), IntegerAnswer)
VLN_CURSOR_AND(RefreshCursor, uint8_t, 3117, out.WriteWord(value), WordAnswer)
VLN_CURSOR_AND(DeleteMarkedRecords, uint8_t, 3049, out.WriteSmallInt(value != 0 ? 1 : 0), WordAnswer)
VLN_CURSOR_AND(CheckAssignment, const char*, 3055, out.WriteString(Ansi(value)), WordAnswer)
VLN_CURSOR_AND(GetColumnNumber, const char*, 3066, out.WriteString(Ansi(value)), WordAnswer)
VLN_CURSOR_AND(SelectIndex, const char*, 3108, out.WriteString(Ansi(value)), WordAnswer)
VLN_CURSOR_AND(SortMarks, const char*, 3112, out.WriteString(Ansi(value)), WordAnswer)
#undef VLN_CURSOR_AND

int32_t TVlnRemoteSession::OpenCursor(int32_t relation, const char* name) {
  // Numbers are translated in both directions: the relation handle becomes the server's before it
  // is sent, and the cursor number in the answer becomes the client's before the caller sees it.
  return Request(
      3000,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteString(Ansi(name));
      },
      [&](TVlnFormatter& in) { return ClientCursor(in.ReadSmallInt()); });
}

int32_t TVlnRemoteSession::FindLinkTarget(int32_t cursor, int32_t column, const uint16_t* keyText, int16_t* match) {
  return Request(
      3009,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteWord(static_cast<uint16_t>(column));
        out.WriteWideString(Wide(keyText));
      },
      [&](TVlnFormatter& in) {
        const int32_t result = in.ReadInteger();
        // Read even when the caller passes no match pointer, so that the whole answer is consumed.
        const int16_t value = in.ReadSmallInt();
        if (match != nullptr) *match = value;
        return result;
      });
}

int32_t TVlnRemoteSession::GetOrderName(int32_t cursor, char* buffer, int32_t n) {
  return Request(
      3010, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor))); },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        // No room is sent with this request, so a long name is cut here. The buffer needs n + 1
        // bytes, as the terminator goes behind the n characters; a negative n counts as 0.
        in.ReadString(buffer, std::max(n, 0));
        return status;
      });
}

// Answered by an I, unlike SetSqlFilter, which sends the same fields but reads a W.
int32_t TVlnRemoteSession::SetFilter(int32_t cursor, const uint16_t* condition, int16_t mode) {
  return Request(
      3023,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteWideString(Wide(condition));
        out.WriteSmallInt(mode);
      },
      IntegerAnswer);
}

int32_t TVlnRemoteSession::GetColumnInfo(int32_t cursor, int32_t column, uint8_t* record) {
  return Request(
      3025,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteWord(static_cast<uint16_t>(column));
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        // The caller's record must have kVlnRemoteColumnSize bytes. A longer block is cut to that
        // size, and a shorter one leaves the end of the record as it was.
        in.ReadBlock(record, kVlnRemoteColumnSize);
        return status;
      });
}

// Both arguments are cursor handles, so both have to be translated.
int32_t TVlnRemoteSession::AppendLinked(int32_t cursor, int32_t master) {
  return Request(
      3028,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteWord(static_cast<uint16_t>(ServerCursor(master)));
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::CompareRecords(int32_t cursor, const char* indexName, int32_t first, int32_t second) {
  return Request(
      3033,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteString(Ansi(indexName));
        out.WriteInteger(first);
        out.WriteInteger(second);
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::MarkRecords(int32_t cursor, const int32_t* records, int32_t count) {
  // A null array is sent as an empty one; the request still goes out and the server answers it.
  const int32_t n = records == nullptr ? 0 : std::max(count, 0);
  return Request(
      3034,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        // The element count goes first, then the numbers as a block with its own byte count: three
        // records give 3, 12 and three integers. Writing them one by one keeps them little-endian
        // on any host.
        out.WriteInteger(n);
        out.WriteInteger(n * 4);
        for (int32_t i = 0; i < n; ++i) out.WriteInteger(records[i]);
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::MarkFulltextMatches(int32_t cursor, const char* indexName, const uint16_t* query,
                                               int16_t mode) {
  return Request(
      3037,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteString(Ansi(indexName));
        out.WriteWideString(Wide(query));
        out.WriteSmallInt(mode);
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::GetMarkedRecords(int32_t cursor, int32_t* records, int32_t capacity) {
  // A null array counts as no room, so the server is asked for no record numbers but can still
  // report the count.
  const int32_t room = records == nullptr ? 0 : std::max(capacity, 0);
  return Request(
      3038,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteInteger(room);
      },
      [&](TVlnFormatter& in) {
        const int32_t count = in.ReadInteger();
        // The block holds min(count, capacity) record numbers; never more
        // than the caller's array takes.
        const int32_t bytes = in.ReadInteger();
        // A length that is no whole number of records or exceeds the room ends in an exception
        // instead of a cut list: with room for 10, 40 bytes are accepted and 44 are not. Dividing
        // the length avoids multiplying the room, which could overflow.
        if (bytes < 0 || bytes % 4 != 0 || bytes / 4 > room) throw EVlnRemoteProtocol("Cannot read");
        for (int32_t i = 0; i < bytes / 4; ++i) records[i] = in.ReadInteger();
        // May be larger than the number of records stored, so the caller should look at no more
        // than the smaller of this and the capacity.
        return count;
      });
}

int32_t TVlnRemoteSession::MoveToMarked(int32_t cursor, int32_t direction, uint8_t fromEnd) {
  return Request(
      3042,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteInteger(direction);
        // Reduced to 0 or 1, so a nonzero byte other than 1 does not reach the server.
        out.WriteSmallInt(fromEnd != 0 ? 1 : 0);
      },
      IntegerAnswer);
}

int32_t TVlnRemoteSession::SetIndex(int32_t cursor, const char* orderName, uint8_t moveMarks) {
  return Request(
      3050,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteString(Ansi(orderName));
        out.WriteSmallInt(moveMarks != 0 ? 1 : 0);
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::GetCursorRelation(int32_t cursor) {
  // The answer names the relation by the server's number, which the caller cannot use until it is
  // translated.
  return Request(
      3052, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor))); },
      [&](TVlnFormatter& in) { return ClientRelation(in.ReadSmallInt()); });
}

int32_t TVlnRemoteSession::GetKeyText(int32_t cursor, char* buffer, int32_t n) {
  // The same figure is sent in the request and limits the copy from the answer, so both sides work
  // with one capacity.
  const int32_t capacity = Capacity16(n);
  return Request(
      3053,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteWord(static_cast<uint16_t>(capacity));
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        in.ReadString(buffer, capacity);
        return status;
      });
}

int32_t TVlnRemoteSession::UpdateRecords(int32_t cursor, const char* condition, const char* assignments,
                                         uint8_t option) {
  return Request(
      3056,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteString(Ansi(condition));
        out.WriteString(Ansi(assignments));
        // Sent with its own value, not reduced to 0 or 1 like the yes/no arguments of other
        // requests.
        out.WriteSmallInt(option);
      },
      IntegerAnswer);
}

// The exact flag goes both ways: its value is sent with the key and replaced by the server's
// answer. A null pointer sends 0 and drops the flag that comes back.
int32_t TVlnRemoteSession::FindKey(int32_t cursor, const char* indexName, const uint16_t* keyText, uint8_t* exact) {
  return Request(
      3058,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteString(Ansi(indexName));
        out.WriteWideString(Wide(keyText));
        const uint8_t flag = exact != nullptr ? *exact : 0;
        // The flag travels as a block of one byte here, five bytes with its count, whereas
        // FindRecord uses an H. The two forms cannot be exchanged.
        out.WriteBlock(&flag, 1);
      },
      [&](TVlnFormatter& in) {
        const int32_t found = in.ReadInteger();
        // Starts at 0, so that an empty block in the answer reads as not exact.
        uint8_t flag = 0;
        in.ReadBlock(&flag, 1);
        if (exact != nullptr) *exact = flag;
        return found;
      });
}

int32_t TVlnRemoteSession::FindRecord(int32_t cursor, const char* indexName, const uint8_t* record, int32_t size,
                                      uint8_t* exact) {
  // Without a record the size is sent as 0 too, so the size field and the block agree.
  const int32_t n = record == nullptr ? 0 : std::max(size, 0);
  return Request(
      3059,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteString(Ansi(indexName));
        // The length is sent twice, once as a field of its own and once as the count of the block.
        out.WriteInteger(n);
        out.WriteBlock(record, n);
        out.WriteSmallInt(exact != nullptr && *exact != 0 ? 1 : 0);
      },
      [&](TVlnFormatter& in) {
        const int32_t found = in.ReadInteger();
        const int16_t flag = in.ReadSmallInt();
        // A 1 from the server sets the flag and other values clear it, whereas FindKey hands the
        // byte on unchanged.
        if (exact != nullptr) *exact = flag == 1 ? 1 : 0;
        return found;
      });
}

int32_t TVlnRemoteSession::GetTableUsage(int32_t cursor, uint8_t* usage, int32_t size) {
  return Request(
      3060, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor))); },
      [&](TVlnFormatter& in) -> int32_t {
        const int16_t status = in.ReadSmallInt();
        // The length comes ahead of the block as a separate field, so the fit can be judged before
        // a byte is copied.
        const int32_t length = in.ReadInteger();
        // A record that does not fit is refused whole, as by the local call:
        // a cut one would read as the usage of fewer slots.
        if (status >= 0 && (usage == nullptr || length > size)) {
          // Reads past the block without copying, so that the answer is consumed before the local
          // error is returned.
          in.ReadBlock(nullptr, 0);
          return kVlnRemoteBufferTooSmall;
        }
        // Also reached with a negative status, when the block is copied as far as it fits and the
        // status is returned as it came.
        in.ReadBlock(usage, std::max(size, 0));
        return status;
      });
}

// With a record this takes two requests: the record size is asked for first, and the record then
// goes out at that length. The caller's buffer must hold that many bytes. Without a record a size
// of 0 and an empty block are sent.
int32_t TVlnRemoteSession::OpenLinkTableCursor(int32_t cursor, const uint8_t* record, const char* columnName) {
  // The record buffer is as long as the cursor's records.
  int32_t size = 0;
  if (record != nullptr) {
    size = GetRecordSize(cursor);
    // An error from the size request is returned as it is, and the cursor is not opened.
    if (size < 0) return size;
  }
  return Request(
      3067,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteInteger(size);
        out.WriteBlock(record, size);
        out.WriteString(Ansi(columnName));
      },
      [&](TVlnFormatter& in) { return ClientCursor(in.ReadSmallInt()); });
}

int32_t TVlnRemoteSession::EvaluateOnCursor(int32_t cursor, uint8_t* out, const uint16_t* expressions, int32_t size) {
  return Request(
      3069,
      [&](TVlnFormatter& request) {
        // The formatter is called request in this method because out is the caller's result
        // buffer.
        request.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        // The result buffer's present contents are the caller's business:
        // nothing of them leaves the process.
        request.WriteString("");
        request.WriteWideString(Wide(expressions));
        request.WriteInteger(size);
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        // A negative size needs no clamping here, since ReadBlock treats it as no room and skips
        // the block.
        in.ReadBlock(out, size);
        return status;
      });
}

int32_t TVlnRemoteSession::SetLinkPair(int32_t cursor, int32_t left, int32_t oldRight, int32_t newRight) {
  return Request(
      3070,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        // The order of the three numbers is part of the protocol. They have the same width, so a
        // swap would not show as a decoding error.
        out.WriteInteger(left);
        out.WriteInteger(oldRight);
        out.WriteInteger(newRight);
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::FulltextSearch(int32_t cursor, const uint8_t* request, uint8_t option) {
  return Request(
      3072,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        // The request is a record of fixed size, so a non-null pointer must cover
        // kVlnRemoteFulltextSearchSize bytes; a null one is sent as an empty block.
        out.WriteBlock(request, request == nullptr ? 0 : kVlnRemoteFulltextSearchSize);
        out.WriteSmallInt(option != 0 ? 1 : 0);
      },
      IntegerAnswer);
}

int32_t TVlnRemoteSession::LinkCursor(int32_t cursor, int32_t master, int32_t masterRecord, const char* linkText,
                                      const char* orderText) {
  return Request(
      3073,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteWord(static_cast<uint16_t>(ServerCursor(master)));
        out.WriteInteger(masterRecord);
        // The order text goes before the link text, the reverse of the parameters. Both are Z
        // fields ended by a NUL, so exchanging them would go unnoticed by the encoding.
        out.WritePChar(Ansi(orderText));
        out.WritePChar(Ansi(linkText));
      },
      [&](TVlnFormatter& in) { return ClientCursor(in.ReadSmallInt()); });
}

int32_t TVlnRemoteSession::GetRecord(int32_t cursor, uint8_t* buffer, int32_t size) {
  return Request(
      3086,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteInteger(size);
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        // A record longer than the buffer is cut without an error of its own; the return value is
        // the server's status, not the length.
        in.ReadBlock(buffer, std::max(size, 0));
        return status;
      });
}

int32_t TVlnRemoteSession::SetRecord(int32_t cursor, const uint8_t* buffer, int32_t size) {
  // A null buffer is sent as an empty record whatever the size says.
  const int32_t n = buffer == nullptr ? 0 : std::max(size, 0);
  return Request(
      3088,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        // As in FindRecord, the length precedes a block that carries the same count again.
        out.WriteInteger(n);
        out.WriteBlock(buffer, n);
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::GetEnumOrdinal(int32_t cursor, int16_t column, const char* valueName) {
  const std::string_view name = Ansi(valueName);
  return Request(
      3090,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteSmallInt(column);
        // This length includes a terminating NUL, while the text after it is counted without one:
        // "Rot" gives 4 here and 3 in the text field.
        out.WriteWord(Count16(static_cast<int32_t>(name.size()) + 1));
        out.WriteString(name);
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::SetSqlFilter(int32_t cursor, const uint16_t* condition, int16_t mode) {
  return Request(
      3109,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteWideString(Wide(condition));
        out.WriteSmallInt(mode);
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::GetLinkText(int32_t cursor, int16_t column, int32_t recordId, uint16_t* buffer,
                                       int32_t n) {
  const int32_t capacity = Capacity16(n);
  return Request(
      3116,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteSmallInt(column);
        out.WriteInteger(recordId);
        out.WriteWord(static_cast<uint16_t>(capacity));
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        // The capacity is in characters, not bytes, and a 2-byte NUL is written behind them, so
        // the buffer needs room for one unit more than the capacity.
        in.ReadWideString(buffer, capacity);
        return status;
      });
}

int32_t TVlnRemoteSession::OpenBlob(int32_t cursor, int32_t column, int32_t lengthHint, int16_t* contentCode) {
  return Request(
      3500,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteWord(static_cast<uint16_t>(column));
        out.WriteInteger(lengthHint);
      },
      [&](TVlnFormatter& in) {
        const int32_t size = in.ReadInteger();
        // Read before the pointer is looked at, so a caller that does not want the code still
        // leaves the answer fully consumed.
        const int16_t tag = in.ReadSmallInt();
        if (contentCode != nullptr) *contentCode = tag;
        return size;
      });
}

// Fetches the data piece by piece with request 3501 and finishes with 3502. The loop stops at the
// first negative status. A null buffer or a count of 0 or less sends no piece request, but the
// closing request still goes out.
int32_t TVlnRemoteSession::ReadBlobData(int32_t cursor, uint8_t* buffer, int32_t count) {
  const int32_t total = buffer == nullptr ? 0 : std::max(count, 0);
  int32_t failed = 0;
  for (int32_t offset = 0; offset < total && failed >= 0; offset += kVlnRemoteBlobReadPiece) {
    // The last piece is whatever remains: one byte more than a full piece gives two requests, the
    // second for a single byte at offset kVlnRemoteBlobReadPiece.
    const int32_t piece = std::min(kVlnRemoteBlobReadPiece, total - offset);
    failed = Request(
        3501,
        [&](TVlnFormatter& out) {
          out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
          out.WriteInteger(offset);
          out.WriteInteger(piece);
        },
        [&](TVlnFormatter& in) {
          const int16_t status = in.ReadSmallInt();
          // A piece that failed may come without its bytes.
          if (status >= 0 || !in.AtEnd()) in.ReadBytes(buffer + offset, piece);
          // Becomes the loop's condition: a negative value ends the transfer after this piece.
          return status;
        });
  }
  // Sent after a failed piece as well, so that the server is told of the end in either case.
  const int32_t ended = Request(
      3502, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor))); }, WordAnswer);
  // The failure of a piece takes precedence over an error from the closing request, since it came
  // first. Success is reported as 0 whatever positive status the pieces gave.
  if (failed < 0) return failed;
  return ended < 0 ? ended : 0;
}

// Announces the total length with 3503, sends the pieces with 3504 and ends with 3505. A null
// pointer or a negative count is announced as length 0.
int32_t TVlnRemoteSession::WriteBlob(int32_t cursor, int32_t column, const uint8_t* data, int32_t count) {
  const int32_t total = data == nullptr ? 0 : std::max(count, 0);
  const int32_t begun = Request(
      3503,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteWord(static_cast<uint16_t>(column));
        out.WriteInteger(total);
      },
      WordAnswer);
  // When the start is refused or there is nothing to send, neither pieces nor the closing request
  // follow, and the answer to the start is the result.
  if (begun < 0 || total <= 0) return begun;
  int32_t last = 0;
  for (int32_t offset = 0; offset < total && last >= 0; offset += kVlnRemoteBlobWritePiece) {
    const int32_t piece = std::min(kVlnRemoteBlobWritePiece, total - offset);
    last = Request(
        3504,
        [&](TVlnFormatter& out) {
          out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
          out.WriteInteger(offset);
          // Unlike the pieces that are read, a written piece carries its own count, so the server
          // learns the length of the shorter last one.
          out.WriteBlock(data + offset, piece);
        },
        WordAnswer);
  }
  // Goes out even when a piece was refused, so that a started transfer is ended.
  const int32_t ended = Request(
      3505, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor))); }, WordAnswer);
  if (last < 0) return last;
  // On success the status of the last piece is returned, where ReadBlobData returns 0.
  return ended < 0 ? ended : last;
}

int32_t TVlnRemoteSession::FreeStatement(int32_t statement) {
  // Statement handles are translated by the same mapping as cursors.
  return Request(
      4010, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerCursor(statement))); }, WordAnswer);
}

int32_t TVlnRemoteSession::ExportNative(int32_t cursor, const char* target, const int16_t* columnMap,
                                        int32_t columnCount, const char* condition) {
  // Without a column map the count is sent as 0, whatever columnCount says.
  const int32_t n = columnMap == nullptr ? 0 : std::max(columnCount, 0);
  return Request(
      3043,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        out.WriteString(Ansi(target));
        out.WriteInteger(n);
        // The byte length of the map, two per column: three columns give 3, 6 and three 16-bit
        // numbers. The condition follows only after them, so a wrong length here would shift it.
        out.WriteInteger(n * 2);
        for (int32_t i = 0; i < n; ++i) out.WriteSmallInt(columnMap[i]);
        out.WriteString(Ansi(condition));
      },
      IntegerAnswer);
}
