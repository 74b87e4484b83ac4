// A session whose database lives with the database server program: every
// call of the flat interface on it, its relations or its cursors becomes one
// request to the server, and the server's answer is the call's result.
//
// Handles.  The server numbers its sessions, relations and cursors itself;
// they are translated at this edge (values of 0 or less are statuses and
// pass unchanged; the remainder by 256 keeps the sign):
//   relation, to the server:   (server session - 1) * 256 + handle mod 256
//   relation, from the server: (local session - 1) * 256 + handle mod 256
//   cursor, to the server:     handle mod 256
//   cursor, from the server:   local session * 256 + handle mod 256
// so the flat interface finds the session of a remote cursor as handle div
// 256.
//
// The round trip.  One request is in flight at a time; the caller's thread
// waits for its answer, at most the configured time-out.  A time-out, a
// message that is cut short, oversized or cannot be decoded, an answer
// to another request, or bytes the server sent unasked put the connection
// out of step: it is closed, the call answers -106 (transport) or -108
// (communication error), and every later call answers -106.  There is no
// reconnect: the server's handles would mean nothing on a new connection.
//
// Texts the caller receives go into its buffer of n + 1 characters (at most
// n and a terminating zero); records into its record of the record's size.
// Passwords travel as plain text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/relations/remote/VlnFormatter.h"
#include "engine/session/VlnSession.h"
#include "foundation/hvMemoryStream.h"
#include "engine/relations/remote/VlnRemoteTransport.h"

// The statuses of the remote branch (the flat interface's numbers).
constexpr int32_t kVlnRemoteServerUnavailable = -106;
constexpr int32_t kVlnRemoteNotSupported = -107;
constexpr int32_t kVlnRemoteCommunicationError = -108;
// A record longer than the caller's room (the flat interface's number).
constexpr int32_t kVlnRemoteBufferTooSmall = -103;

// The flat interface's fixed records that travel as they lie in memory.
constexpr int32_t kVlnRemoteHeaderSize = 268;
constexpr int32_t kVlnRemoteColumnSize = 568;
constexpr int32_t kVlnRemoteKeySize = 298;
constexpr int32_t kVlnRemoteCheckSize = 556;
constexpr int32_t kVlnRemoteForeignKeySize = 604;
constexpr int32_t kVlnRemoteParamsSize = 692;
constexpr int32_t kVlnRemoteStatisticsSize = 162;
constexpr int32_t kVlnRemoteFulltextInfoSize = 1106;
constexpr int32_t kVlnRemoteFulltextLinkSize = 1820;
constexpr int32_t kVlnRemoteTableInfoSize = 18;
constexpr int32_t kVlnRemoteFulltextSearchSize = 1636;
// The pieces of a blob transfer.
constexpr int32_t kVlnRemoteBlobReadPiece = 4096;
constexpr int32_t kVlnRemoteBlobWritePiece = 32768;

class TVlnRemoteSession : public TVlnSession {
 public:
  // path: the database on the server; host: the server, with an optional
  // ":port" (see VlnRemoteTransport.h).
  TVlnRemoteSession(std::string path, std::string host);
  ~TVlnRemoteSession() override;
  TVlnRemoteSession(const TVlnRemoteSession&) = delete;
  TVlnRemoteSession& operator=(const TVlnRemoteSession&) = delete;

  // Connected and logged in (and not yet disconnected).
  bool IsActive() override { return IsConnected(); }
  int16_t Start(uint16_t sessionNumber) override { return Connect(sessionNumber); }
  void Stop() override { Disconnect(); }

  bool IsConnected() const { return serverSession_ > 0; }
  // Connects and logs in: the server session number, or 0 or a negative
  // status (the connection is closed again then); -106 when the server
  // cannot be reached.
  int16_t Connect(uint16_t localSessionNumber);
  // The same over a channel that is already open (taken over, also when
  // the login fails).
  int16_t Connect(uint16_t localSessionNumber, std::unique_ptr<TVlnRemoteChannel> channel);
  void Disconnect();

  uint16_t LocalSessionNumber() const { return localSession_; }
  uint16_t ServerSessionNumber() const { return serverSession_; }
  uint32_t RequestCount() const { return requestCount_; }

  int32_t ServerRelation(int32_t relation) const;
  int32_t ClientRelation(int32_t relation) const;
  static int32_t RelationSlot(int32_t relation);
  static int32_t ServerCursor(int32_t cursor);
  int32_t ClientCursor(int32_t cursor) const;

  // Answered without traffic for calls the server does not offer.
  static int32_t NotSupported() { return kVlnRemoteNotSupported; }

  // ---- Session requests ----
  int32_t CreateDatabase(int32_t type, const char* path, int16_t withSystemTables, int16_t encryptionMethod,
                         const uint16_t* password);
  int32_t ConnectDatabase(const char* path, const uint16_t* serverText, const uint16_t* password,
                          int16_t connectFlags);
  int32_t CloseDatabase();
  int32_t FreeSession();
  int32_t IsSingleFileDatabase();
  int32_t GetTableNames(char* buffer, int32_t n);
  int32_t SetPrimaryTable(int32_t relation);
  int32_t GetLastError(int16_t* code, char* buffer, int32_t n);
  int32_t GetLastErrorText(uint16_t* buffer, int32_t n);
  int32_t OpenTable(const uint16_t* tableName, const uint16_t* password, int16_t openMode, uint8_t serverOption,
                    uint8_t openRelated);
  int32_t RenameTable(const uint16_t* oldName, const uint16_t* newName, const uint16_t* password);
  int32_t SetPageSizes(int32_t indexPageSize, int32_t blobBlockSize);
  int32_t AddTableLink(const char* condition);
  int32_t CloseIdleTables();
  int32_t DeleteTable(const uint16_t* tableName, const uint16_t* password);
  int32_t TableExists(const char* tableFileName);
  int32_t GetDatabaseProperties(int16_t* properties);
  int32_t GetTableLinks(uint16_t* buffer, int32_t n);
  int32_t SetTableLinks(const uint16_t* conditions);
  int32_t EvaluateOnCursors(const std::vector<int16_t>& cursors, int16_t moduleContext, uint8_t* out,
                            const uint16_t* condition, int32_t size);
  int32_t CreateTable(const uint8_t* header, const uint16_t* password, int16_t columnCount, const uint8_t* columns,
                      int16_t keyCount, const uint8_t* keys, int16_t checkCount, const uint8_t* checks,
                      int16_t foreignKeyCount, const uint8_t* foreignKeys);
  int32_t GetIndexStatistics(int32_t relation, const char* indexName, uint8_t* statistics);
  int32_t SetSessionParams(const uint8_t* record);
  int32_t FindRelation(const uint16_t* tableName);
  int32_t SetLockParams(uint8_t exactColumnNames, uint8_t swapKeyParts, int32_t lockTimeoutMs);
  int32_t Evaluate(int16_t moduleContext, const std::vector<int16_t>& cursors, uint8_t* out,
                   const uint16_t* expressions, int32_t size);
  int32_t GetDefaultSessionParams(uint8_t* record);

  // ---- Relation requests ----
  int32_t GetTableName(int32_t relation, char* buffer, int16_t n, uint8_t fullPath);
  int32_t GetLinkFields(int32_t relation, char* parentFields, char* ownFields, int16_t parentN, int32_t ownN);
  int32_t RestructureTable(int32_t relation, const uint8_t* header, const uint16_t* password, int32_t columnCount,
                           const uint8_t* columns, int16_t keyCount, const uint8_t* keys, int16_t checkCount,
                           const uint8_t* checks, int16_t foreignKeyCount, const uint8_t* foreignKeys);
  int32_t GetCheckCount(int32_t relation);
  int32_t GetCheckInfo(int32_t relation, int16_t number, uint8_t* check);
  int32_t GetFulltextIndexCount(int32_t relation);
  int32_t GetFulltextIndexInfo(int32_t relation, int16_t number, uint8_t* info);
  int32_t GetIndexNames(int32_t relation, char* buffer, int32_t n);
  int32_t GetLinkTableNames(int32_t relation, char* buffer, int32_t size);
  int32_t GetIndexDefinition(int32_t relation, const char* indexName, char* buffer, int16_t n,
                             uint8_t descriptionOption, uint8_t secondOption);
  int32_t CreateIndex(int32_t relation, const char* indexName, const char* definition, uint8_t unique);
  int32_t DeleteIndex(int32_t relation, const char* indexName);
  int32_t GetTableHeader(int32_t relation, uint8_t* header);
  int32_t GetForeignKeyCount(int32_t relation);
  int32_t GetForeignKeyInfo(int32_t relation, int16_t number, uint8_t* foreignKey);
  int32_t GetRelationLink(int32_t relation, int32_t other, char* parentFields, char* ownFields, int16_t parentN,
                          int32_t ownN);
  int32_t RegenerateIndexes(int32_t relation, const char* indexName);
  int32_t CreateFulltextLinkIndex(int32_t relation, uint8_t* request);
  int32_t AddFulltextIndex(int32_t relation, const char* indexName, const char* columns, const char* dictionary);
  int32_t GetTableRecordCount(int32_t relation);
  int32_t GetLinkColumnNames(int32_t relation, int16_t other, char* buffer, int32_t n);
  int32_t GetTableInfo(int32_t relation, uint8_t* info);
  int32_t CloseRelation(int32_t relation);
  int32_t GetSideFileName(int32_t relation, const char* extension, char* buffer, int32_t n);

  // ---- Cursor, blob and statement requests ----
  int32_t OpenCursor(int32_t relation, const char* name);
  int32_t CloseCursor(int32_t cursor);
  int32_t AppendRecord(int32_t cursor);
  int32_t PostInsert(int32_t cursor);
  int32_t CancelInsert(int32_t cursor);
  int32_t DeleteRecord(int32_t cursor);
  int32_t EditRecord(int32_t cursor);
  int32_t PostEdit(int32_t cursor);
  int32_t CancelEdit(int32_t cursor);
  int32_t GetRecordSize(int32_t cursor);
  int32_t CanModify(int32_t cursor);
  int32_t IsSequenced(int32_t cursor);
  int32_t GetRecordCount(int32_t cursor);
  int32_t FirstRecord(int32_t cursor);
  int32_t LastRecord(int32_t cursor);
  int32_t GetRecordNumber(int32_t cursor);
  int32_t GetSequenceNo(int32_t cursor);
  int32_t FindLinkTarget(int32_t cursor, int32_t column, const uint16_t* keyText, int16_t* match);
  int32_t GetOrderName(int32_t cursor, char* buffer, int32_t n);
  int32_t GetOrder(int32_t cursor);
  int32_t GetColumnCount(int32_t cursor);
  int32_t MoveBy(int32_t cursor, int32_t count);
  int32_t SetFilter(int32_t cursor, const uint16_t* condition, int16_t mode);
  int32_t GoToRecord(int32_t cursor, int32_t record);
  int32_t GetColumnInfo(int32_t cursor, int32_t column, uint8_t* record);
  int32_t AppendLinked(int32_t cursor, int32_t master);
  int32_t CompareRecords(int32_t cursor, const char* indexName, int32_t first, int32_t second);
  int32_t MarkRecords(int32_t cursor, const int32_t* records, int32_t count);
  int32_t MarkFulltextMatches(int32_t cursor, const char* indexName, const uint16_t* query, int16_t mode);
  int32_t GetMarkedRecords(int32_t cursor, int32_t* records, int32_t capacity);
  int32_t MoveToMarked(int32_t cursor, int32_t direction, uint8_t fromEnd);
  int32_t DeleteMarkedRecords(int32_t cursor, uint8_t transaction);
  int32_t SetIndex(int32_t cursor, const char* orderName, uint8_t moveMarks);
  int32_t GetCursorRelation(int32_t cursor);
  int32_t GetKeyText(int32_t cursor, char* buffer, int32_t n);
  int32_t CheckAssignment(int32_t cursor, const char* assignments);
  int32_t UpdateRecords(int32_t cursor, const char* condition, const char* assignments, uint8_t option);
  int32_t GetMarkCount(int32_t cursor);
  int32_t FindKey(int32_t cursor, const char* indexName, const uint16_t* keyText, uint8_t* exact);
  int32_t FindRecord(int32_t cursor, const char* indexName, const uint8_t* record, int32_t size, uint8_t* exact);
  int32_t GetTableUsage(int32_t cursor, uint8_t* usage, int32_t size);
  int32_t UnmarkRecord(int32_t cursor);
  int32_t ClearMarks(int32_t cursor);
  int32_t IsMarked(int32_t cursor, int32_t record);
  int32_t GetColumnNumber(int32_t cursor, const char* name);
  int32_t OpenLinkTableCursor(int32_t cursor, const uint8_t* record, const char* columnName);
  int32_t EvaluateOnCursor(int32_t cursor, uint8_t* out, const uint16_t* expressions, int32_t size);
  int32_t SetLinkPair(int32_t cursor, int32_t left, int32_t oldRight, int32_t newRight);
  int32_t MarkDuplicates(int32_t cursor);
  int32_t FulltextSearch(int32_t cursor, const uint8_t* request, uint8_t option);
  int32_t LinkCursor(int32_t cursor, int32_t master, int32_t masterRecord, const char* linkText,
                     const char* orderText);
  int32_t AppendCopy(int32_t cursor);
  int32_t GetRecord(int32_t cursor, uint8_t* buffer, int32_t size);
  int32_t SetRecord(int32_t cursor, const uint8_t* buffer, int32_t size);
  int32_t EmptyTable(int32_t cursor);
  int32_t GetEnumOrdinal(int32_t cursor, int16_t column, const char* valueName);
  int32_t GetColumnType(int32_t cursor, int32_t column);
  int32_t PutIdValue(int32_t cursor, int32_t id);
  int32_t SetMarkOrder(int32_t cursor, uint8_t on);
  int32_t SelectIndex(int32_t cursor, const char* indexName);
  int32_t SetSqlFilter(int32_t cursor, const uint16_t* condition, int16_t mode);
  int32_t GoToPosition(int32_t cursor, int32_t position);
  int32_t SortMarks(int32_t cursor, const char* definition);
  int32_t GetTableLevel(int32_t cursor);
  int32_t GetLinkText(int32_t cursor, int16_t column, int32_t recordId, uint16_t* buffer, int32_t n);
  int32_t RefreshCursor(int32_t cursor, uint8_t checkForChanges);
  int32_t GetRecordId(int32_t cursor);
  int32_t OpenBlob(int32_t cursor, int32_t column, int32_t lengthHint, int16_t* contentCode);
  // In pieces of at most 4096 bytes, then the end request.
  int32_t ReadBlobData(int32_t cursor, uint8_t* buffer, int32_t count);
  // The begin request, pieces of at most 32768 bytes, the end request.
  int32_t WriteBlob(int32_t cursor, int32_t column, const uint8_t* data, int32_t count);
  int32_t FreeStatement(int32_t statement);
  // The native export: the column map travels with columnCount entries (0
  // for none: each column to the file column of its number).
  int32_t ExportNative(int32_t cursor, const char* target, const int16_t* columnMap, int32_t columnCount,
                       const char* condition);

 protected:
  // One request: begin it, write its fields, the round trip, read the
  // answer's fields; the answer's first field or the round trip's status.
  template <typename Write, typename Read>
  int32_t Request(uint16_t code, Write write, Read read) noexcept;

 private:
  void BeginRequest(uint16_t code);
  // 0 and the stream at the answer's first field, or -106 / -108 with the
  // connection closed.
  int32_t Transact();
  int16_t Login();
  // The answer must have been read to its end.
  void EndResponse();
  // Closes the connection for good: every later call answers -106.
  void Break();
  int32_t Failed(int32_t status);

  std::string path_;
  std::string host_;
  uint16_t localSession_ = 0;
  uint16_t serverSession_ = 0;
  std::unique_ptr<TVlnRemoteChannel> channel_;
  ThvMemoryStream stream_;
  TVlnFormatter formatter_{stream_};
  uint16_t currentCode_ = 0;
  uint32_t requestCount_ = 0;
};

// The session-list entry of the number as a remote session, or nullptr.
TVlnRemoteSession* VlnGetRemoteSession(int number);

template <typename Write, typename Read>
int32_t TVlnRemoteSession::Request(uint16_t code, Write write, Read read) noexcept {
  try {
    if (channel_ == nullptr || !channel_->IsOpen()) return kVlnRemoteServerUnavailable;
    BeginRequest(code);
    write(formatter_);
    const int32_t status = Transact();
    if (status != 0) return status;
    const int32_t result = read(formatter_);
    EndResponse();
    return result;
  } catch (...) {
    // A field that cannot be decoded, or no memory for it: the rest of the
    // answer cannot be trusted.
    return Failed(kVlnRemoteCommunicationError);
  }
}
