// The session requests of the remote session (see VlnRemoteSession.h): the
// flat interface's session and database calls, one request each.
#include "engine/relations/remote/VlnRemoteFields.h"
#include "engine/relations/remote/VlnRemoteSession.h"

using namespace VlnRemoteFields;

namespace {

// An answer that is only its first field, a W.
int32_t WordAnswer(TVlnFormatter& in) { return in.ReadSmallInt(); }

}  // namespace

// The server reads the fields by position, so their order and widths are the protocol and cannot
// change on one side alone. The type is cut to its low 16 bits. The path goes as byte text, while
// the password goes as UTF-16.
int32_t TVlnRemoteSession::CreateDatabase(int32_t type, const char* path, int16_t withSystemTables,
                                          int16_t encryptionMethod, const uint16_t* password) {
  return Request(
      1000,
      [&](TVlnFormatter& out) {
        // The number the server gave at login, not the local one: a client that is session 3 at
        // home may be session 5 here.
        out.WriteWord(serverSession_);
        out.WriteWord(static_cast<uint16_t>(type));
        out.WriteString(Ansi(path));
        out.WriteSmallInt(withSystemTables);
        out.WriteSmallInt(encryptionMethod);
        out.WriteWideString(Wide(password));
      },
      WordAnswer);
}

// Flags go last, behind the three texts. The status comes back unchanged, so a refusal such as -58
// reaches the caller as it was sent.
int32_t TVlnRemoteSession::ConnectDatabase(const char* path, const uint16_t* serverText, const uint16_t* password,
                                           int16_t connectFlags) {
  return Request(
      1001,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteString(Ansi(path));
        out.WriteWideString(Wide(serverText));
        out.WriteWideString(Wide(password));
        out.WriteSmallInt(connectFlags);
      },
      WordAnswer);
}

// The answer must be exactly one status word. Bytes left over behind it count as a communication
// error (-108), after which later calls answer -106 without a server.
int32_t TVlnRemoteSession::CloseDatabase() {
  return Request(1002, [&](TVlnFormatter& out) { out.WriteWord(serverSession_); }, WordAnswer);
}

// Sends the request and returns its status; nothing here clears serverSession_ or calls
// Disconnect, so closing the connection stays with the caller.
int32_t TVlnRemoteSession::FreeSession() {
  return Request(1003, [&](TVlnFormatter& out) { out.WriteWord(serverSession_); }, WordAnswer);
}

// The yes/no result shares its range with the error codes: 1 means yes, but -106 is not zero
// either. Test for a value above 0 rather than for non-zero.
int32_t TVlnRemoteSession::IsSingleFileDatabase() {
  return Request(1004, [&](TVlnFormatter& out) { out.WriteWord(serverSession_); }, WordAnswer);
}

// Returns the full length of the list even when the buffer took less. With n = 5 and "Kunden;Orte"
// the result is 11 and the buffer holds "Kunde" and a zero, so it needs n + 1 bytes.
int32_t TVlnRemoteSession::GetTableNames(char* buffer, int32_t n) {
  // A negative n asks for the length alone, just as 0 does.
  const int32_t capacity = std::max(n, 0);
  return Request(
      1006,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteInteger(capacity);
      },
      [&](TVlnFormatter& in) {
        const int32_t length = in.ReadInteger();
        // At capacity 0 the answer ends after the length. Reading a text here would run past the
        // message, and the buffer may be null.
        if (capacity > 0) in.ReadString(buffer, capacity);
        return length;
      });
}

int32_t TVlnRemoteSession::SetPrimaryTable(int32_t relation) {
  return Request(
      1008,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        // The handle is rebuilt for the server's session: 519, slot 7 of local session 3, leaves
        // as 1031, slot 7 of server session 5.
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
      },
      WordAnswer);
}

// Two numbers precede the text: the status of this call, which is returned, and the stored error
// number, which goes to code. Status 0 with number -12 is a successful query about an earlier
// error.
int32_t TVlnRemoteSession::GetLastError(int16_t* code, char* buffer, int32_t n) {
  const int32_t capacity = Capacity16(n);
  return Request(
      1009,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteWord(static_cast<uint16_t>(capacity));
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        const int16_t number = in.ReadSmallInt();
        // The number has been read from the message even if the caller does not want it; otherwise
        // the text would be read from the wrong position.
        if (code != nullptr) *code = number;
        in.ReadString(buffer, capacity);
        return status;
      });
}

// Unlike GetLastError, the answer has one number before the text, and that number is the return
// value. It is not compared with the length of the text.
int32_t TVlnRemoteSession::GetLastErrorText(uint16_t* buffer, int32_t n) {
  const int32_t capacity = Capacity16(n);
  return Request(
      1010,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteWord(static_cast<uint16_t>(capacity));
      },
      [&](TVlnFormatter& in) {
        const int16_t number = in.ReadSmallInt();
        in.ReadWideString(buffer, capacity);
        return number;
      });
}

// The new handle is translated to the local session, so the server's 1036 (4 * 256 + 12) becomes
// 524 (2 * 256 + 12) for local session 3 and server session 5. It is read as signed, so that an
// error such as -1 stays negative and passes through untranslated.
int32_t TVlnRemoteSession::OpenTable(const uint16_t* tableName, const uint16_t* password, int16_t openMode,
                                     uint8_t serverOption, uint8_t openRelated) {
  return Request(
      1011,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteWideString(Wide(tableName));
        out.WriteWideString(Wide(password));
        out.WriteSmallInt(openMode);
        // Both options are bytes in the interface but take a whole word each on the wire.
        out.WriteWord(serverOption);
        out.WriteWord(openRelated);
      },
      [&](TVlnFormatter& in) { return ClientRelation(in.ReadSmallInt()); });
}

// Old and new name have the same wire form, so exchanging them would still give a well-formed
// request.
int32_t TVlnRemoteSession::RenameTable(const uint16_t* oldName, const uint16_t* newName, const uint16_t* password) {
  return Request(
      1012,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteWideString(Wide(oldName));
        out.WriteWideString(Wide(newName));
        out.WriteWideString(Wide(password));
      },
      WordAnswer);
}

// Neither size is checked or cut here: a -1 travels as a full 32-bit value and is the server's to
// judge.
int32_t TVlnRemoteSession::SetPageSizes(int32_t indexPageSize, int32_t blobBlockSize) {
  return Request(
      1013,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteInteger(indexPageSize);
        out.WriteInteger(blobBlockSize);
      },
      WordAnswer);
}

// The condition goes as byte text, whereas SetTableLinks sends its conditions as UTF-16.
int32_t TVlnRemoteSession::AddTableLink(const char* condition) {
  return Request(
      1019,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteString(Ansi(condition));
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::CloseIdleTables() {
  return Request(1020, [&](TVlnFormatter& out) { out.WriteWord(serverSession_); }, WordAnswer);
}

int32_t TVlnRemoteSession::DeleteTable(const uint16_t* tableName, const uint16_t* password) {
  return Request(
      1021,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteWideString(Wide(tableName));
        out.WriteWideString(Wide(password));
      },
      WordAnswer);
}

int32_t TVlnRemoteSession::TableExists(const char* tableFileName) {
  return Request(
      1022,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteString(Ansi(tableFileName));
      },
      WordAnswer);
}

// The two values arrive as one 4-byte block and are stored as properties[0] and properties[1], so
// the caller needs room for two. They are stored whatever the status says.
int32_t TVlnRemoteSession::GetDatabaseProperties(int16_t* properties) {
  return Request(
      1026, [&](TVlnFormatter& out) { out.WriteWord(serverSession_); },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        uint8_t pair[4] = {};
        in.ReadBlock(pair, 4);
        PutPair(properties, pair);
        return status;
      });
}

// The request carries no capacity: the server sends the whole text and the client cuts it. For
// "$a=$b" and n = 3 the buffer gets "$a=" and the result is 5.
int32_t TVlnRemoteSession::GetTableLinks(uint16_t* buffer, int32_t n) {
  return Request(
      1027, [&](TVlnFormatter& out) { out.WriteWord(serverSession_); },
      [&](TVlnFormatter& in) {
        // Read as unsigned, so that a length above 32767 does not turn negative.
        const uint16_t length = in.ReadWord();
        in.ReadWideString(buffer, std::max(n, 0));
        return length;
      });
}

// A null pointer and an empty text both travel as a length of 0, so the server cannot tell them
// apart.
int32_t TVlnRemoteSession::SetTableLinks(const uint16_t* conditions) {
  return Request(
      1028,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteWideString(Wide(conditions));
      },
      WordAnswer);
}

// The result buffer is called out, which is why the formatter in the first lambda has another
// name. The size is sent to the server and also bounds the local copy.
int32_t TVlnRemoteSession::EvaluateOnCursors(const std::vector<int16_t>& cursors, int16_t moduleContext,
                                             uint8_t* out, const uint16_t* condition, int32_t size) {
  return Request(
      1030,
      [&](TVlnFormatter& request) {
        request.WriteWord(serverSession_);
        request.WriteInteger(static_cast<int32_t>(cursors.size()));
        // A cursor goes as its slot in the server session: 772 (3 * 256 + 4) leaves as 4.
        for (int16_t cursor : cursors) request.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        request.WriteSmallInt(moduleContext);
        request.WriteWideString(Wide(condition));
        request.WriteInteger(size);
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        // The value travels as T, but the caller's buffer holds code bytes
        // without a terminator: read no more than its size.
        in.ReadBlock(out, size);
        return status;
      });
}

namespace {

// n records of one size, each as B(size).
void WriteRecords(TVlnFormatter& out, int16_t count, const uint8_t* records, int32_t size) {
  // A null array is sent as count 0 whatever count says, so the server does not wait for blocks
  // that never come.
  const uint16_t n = records == nullptr ? 0 : Count16(count);
  out.WriteWord(n);
  // The records lie back to back, so record i begins at i * size; with 568-byte columns the second
  // one starts at byte 568.
  for (uint16_t i = 0; i < n; ++i) out.WriteBlock(records + static_cast<size_t>(i) * size, size);
}

}  // namespace

// The four arrays follow in a fixed order, each behind its own count. A count of 0 is still sent,
// because the server finds the next array by it.
int32_t TVlnRemoteSession::CreateTable(const uint8_t* header, const uint16_t* password, int16_t columnCount,
                                       const uint8_t* columns, int16_t keyCount, const uint8_t* keys,
                                       int16_t checkCount, const uint8_t* checks, int16_t foreignKeyCount,
                                       const uint8_t* foreignKeys) {
  return Request(
      1031,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        // A null header becomes an empty block, which keeps the later fields in their places.
        out.WriteBlock(header, header == nullptr ? 0 : kVlnRemoteHeaderSize);
        out.WriteWideString(Wide(password));
        WriteRecords(out, columnCount, columns, kVlnRemoteColumnSize);
        WriteRecords(out, keyCount, keys, kVlnRemoteKeySize);
        WriteRecords(out, checkCount, checks, kVlnRemoteCheckSize);
        WriteRecords(out, foreignKeyCount, foreignKeys, kVlnRemoteForeignKeySize);
      },
      WordAnswer);
}

// No session number is sent: the translated handle already contains it, as in 1031 = (5 - 1) * 256
// + 7.
int32_t TVlnRemoteSession::GetIndexStatistics(int32_t relation, const char* indexName, uint8_t* statistics) {
  return Request(
      1033,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteString(Ansi(indexName));
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        // There is no size parameter, so the caller must provide the full kVlnRemoteStatisticsSize
        // bytes.
        in.ReadBlock(statistics, kVlnRemoteStatisticsSize);
        return status;
      });
}

int32_t TVlnRemoteSession::SetSessionParams(const uint8_t* record) {
  return Request(
      1039,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        // The whole fixed size is read from record, so a shorter buffer must not be passed; null
        // sends an empty block.
        out.WriteBlock(record, record == nullptr ? 0 : kVlnRemoteParamsSize);
      },
      WordAnswer);
}

// The handle found is translated as in OpenTable, 1027 to 515 in the same sessions, and a negative
// code is passed on.
int32_t TVlnRemoteSession::FindRelation(const uint16_t* tableName) {
  return Request(
      1040,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteWideString(Wide(tableName));
      },
      [&](TVlnFormatter& in) { return ClientRelation(in.ReadSmallInt()); });
}

int32_t TVlnRemoteSession::SetLockParams(uint8_t exactColumnNames, uint8_t swapKeyParts, int32_t lockTimeoutMs) {
  return Request(
      1041,
      [&](TVlnFormatter& out) {
        out.WriteWord(serverSession_);
        out.WriteWord(exactColumnNames);
        out.WriteWord(swapKeyParts);
        out.WriteInteger(lockTimeoutMs);
      },
      WordAnswer);
}

// Differs from request 1030 in its layout: the module context comes before the cursors, and the
// handles form a block with its own byte length.
int32_t TVlnRemoteSession::Evaluate(int16_t moduleContext, const std::vector<int16_t>& cursors, uint8_t* out,
                                    const uint16_t* expressions, int32_t size) {
  return Request(
      1050,
      [&](TVlnFormatter& request) {
        request.WriteWord(serverSession_);
        request.WriteSmallInt(moduleContext);
        // First the number of handles, then their length in bytes, two per handle: one cursor
        // gives 1 and 2, none gives 0 and 0.
        request.WriteInteger(static_cast<int32_t>(cursors.size()));
        // The handles as the server knows them, as for request 1030.
        request.WriteInteger(static_cast<int32_t>(cursors.size() * 2));
        for (int16_t cursor : cursors) request.WriteWord(static_cast<uint16_t>(ServerCursor(cursor)));
        request.WriteWideString(Wide(expressions));
        request.WriteInteger(size);
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        in.ReadBlock(out, size);
        return status;
      });
}

// Fills a record of the same size that SetSessionParams sends, so the caller can change the
// defaults and send them back.
int32_t TVlnRemoteSession::GetDefaultSessionParams(uint8_t* record) {
  return Request(
      1055, [&](TVlnFormatter& out) { out.WriteWord(serverSession_); },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        in.ReadBlock(record, kVlnRemoteParamsSize);
        return status;
      });
}
