/* The flat engine interface: the one door through which the data-set
 * components, the database server program and C callers reach the engine.
 * Plain functions over four kinds of integer handles:
 *
 *   session    1 to 100, the session's number in the process-wide list;
 *   relation   (session - 1) * 256 + slot, slot 1 to 254;
 *   cursor     1 to 255 for a local cursor; session * 256 + the server's
 *              low byte (256 and above) for a cursor of a remote session;
 *   statement  1 to 255 for a local statement; 256 and above for one of
 *              the remote session handle / 256.
 *
 * Invariants:
 * - The header is plain C: fixed-width integers, 8-bit texts in
 *   Windows-1252 and zero-terminated, wide texts zero-terminated UTF-16 as
 *   uint16_t arrays, records as byte blocks of the sizes below (every
 *   number in them little-endian).
 * - Every function classifies its handle before anything else: a value
 *   outside -32768..65535 is invalid for its kind and never cut to 16 bits.
 *   An invalid handle gives its family's status (-105 session, -17
 *   relation, -101 cursor, -104 statement) and is never dereferenced.
 * - No exception leaves a function: one raised inside is recorded in the
 *   session's last error as engine error 123 ("Ausnahme: %s") and answered
 *   with kVlnStatusException.  Nothing is written through a null pointer;
 *   an output size below 0 counts as 0; an output text of at most n
 *   characters is always terminated, so its buffer holds n + 1.
 * - Nothing starts on its own: VlnStartEngineInterface comes before any
 *   other call, VlnEndEngineInterface after the last.
 * - A session of a database server ("path@host") reaches its server
 *   through the remote session client: each call on it, its relations and
 *   its cursors is one request (a blob transfer several), answered with the
 *   server's result; a call the server does not offer answers
 *   kVlnStatusNotSupported, a server that cannot be reached or stops
 *   answering kVlnStatusServerUnavailable, an answer out of step
 *   kVlnStatusCommunicationError (and every later call on that session
 *   kVlnStatusServerUnavailable).
 */
#ifndef VLN_ENGINE_API_H
#define VLN_ENGINE_API_H

#include <stdint.h>

/* VlnGetLastError and VlnGetLastErrorText. */
#include "engine/relations/session/VlnLastError.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses (their messages: VlnGetErrorMessage). */
#define kVlnStatusOk 0
#define kVlnStatusCannotOpenTable (-1)
#define kVlnStatusNoMemory (-2)
#define kVlnStatusBadRecord (-5)
#define kVlnStatusBadExpression (-7)
#define kVlnStatusUnknownColumn (-10)
#define kVlnStatusNoRecord (-11)
#define kVlnStatusWrongPassword (-12)
#define kVlnStatusCannotCreateTable (-14)
#define kVlnStatusBadAccess (-15)
#define kVlnStatusNoIndex (-16)
#define kVlnStatusInvalidRelation (-17)
#define kVlnStatusBadIndexDefinition (-18)
#define kVlnStatusWrongContext (-19)
#define kVlnStatusCannotDeleteRecord (-20)
#define kVlnStatusRestructureFailed (-21)
#define kVlnStatusNoIdColumn (-22)
#define kVlnStatusCannotWriteRecord (-25)
#define kVlnStatusReadOnly (-30)
#define kVlnStatusTableBusy (-31)
#define kVlnStatusIndexUnavailable (-32)
#define kVlnStatusBadCondition (-44)
#define kVlnStatusTableLocked (-47)
#define kVlnStatusCannotDeleteIndex (-48)
#define kVlnStatusLinkFailed (-50)
#define kVlnStatusCannotDeleteTable (-51)
#define kVlnStatusNoSession (-53)
#define kVlnStatusCannotCreateDatabase (-54)
#define kVlnStatusNotEditing (-57)
#define kVlnStatusDatabaseNotFound (-58)
#define kVlnStatusSqlFailed (-60)
#define kVlnStatusTransactionFailed (-63)
#define kVlnStatusEngineFailure (-100)
#define kVlnStatusInvalidCursor (-101)
#define kVlnStatusException (-102)
#define kVlnStatusBufferTooSmall (-103)
#define kVlnStatusInvalidStatement (-104)
#define kVlnStatusInvalidSession (-105)
#define kVlnStatusServerUnavailable (-106)
#define kVlnStatusNotSupported (-107)
#define kVlnStatusCommunicationError (-108)
#define kVlnStatusReadError (-201)
#define kVlnStatusUnspecified (-203)

/* Connect flags of VlnConnectDatabase. */
#define kVlnConnectReadOnly 0x0001
#define kVlnConnectExclusive 0x0002
#define kVlnConnectSecureFlush 0x0004
#define kVlnConnectLockFreeReading 0x0008

/* Open mode of VlnOpenTable. */
#define kVlnOpenWriteBits 0x000F
#define kVlnOpenExclusive 0x0100
#define kVlnOpenSecureFlush 0x0200
#define kVlnOpenNoLockFile 0x0400

/* Record sizes in bytes. */
#define kVlnSessionParamsSize 692
#define kVlnTableHeaderSize 268
#define kVlnColumnRecordSize 568
#define kVlnKeyRecordSize 298
#define kVlnCheckRecordSize 556
#define kVlnForeignKeyRecordSize 604
#define kVlnTableInfoSize 18
#define kVlnFulltextIndexInfoSize 1106
#define kVlnIndexStatisticsSize 162
#define kVlnFulltextLinkRequestSize 1820
#define kVlnFulltextSearchRequestSize 1636

/* Column type codes of VlnSetArrayLength. */
#define kVlnArrayFloat 3
#define kVlnArrayWideString 18
#define kVlnArrayLargeInt 20

/* Called with (items done, total); an answer of 1 asks to stop where the
 * operation can. */
typedef int16_t (*TVlnApiProgressCallback)(int32_t done, int32_t total);
/* Called with the session, the table name and a wide buffer of 81
 * characters; answers 0 after writing a password (at most 80 characters)
 * for the open to be tried again, anything else to give up. */
typedef int32_t (*TVlnApiPasswordCallback)(uint16_t session, const char* tableName, uint16_t* password);

/* Called with (session, cursor, a, b) after a cursor has dropped record a
 * from its lists and given record b the number a; a == b: record a is gone
 * and nothing moved. */
typedef void (*TVlnApiRenumberCallback)(int32_t session, int32_t cursor, int32_t a, int32_t b);

/* ---- Start, helpers and statuses ------------------------------------------ */

/* Creates the session and relation lists, starts the language and the SQL
 * engine, empties the cursor table and the statement list.  0; calling it
 * again while started does nothing. */
int32_t VlnStartEngineInterface(void);
/* Frees every session, cursor and statement and undoes the start. */
void VlnEndEngineInterface(void);

/* Zero-terminated texts for passing in: the first length characters
 * (none for a null pointer or a length of 0 or less), terminated.  The
 * text lies in a buffer of the calling thread, which keeps the results of
 * its last 8 calls of each function; it is never null. */
const char* VlnStrToPChar(const char* characters, int32_t length);
const uint16_t* VlnWideStrToPWideChar(const uint16_t* characters, int32_t length);
/* Bounded copies: at most n characters and a terminating zero; a null
 * source copies the empty text, a null destination is skipped. */
void VlnStrPLCopy(char* destination, const char* source, int32_t n);
void VlnStrCopyW(uint16_t* destination, const uint16_t* source, int32_t n);
/* 5. */
int32_t VlnGetNewestTableLevel(void);
/* 7017: major v / 1000, minor v % 1000 / 100, release v % 10. */
int32_t VlnGetEngineVersion(void);
/* The message of a status (at most n characters); a code without an entry
 * (-103, engine error numbers) reads "Unbekannter Fehler".  Always 0. */
int32_t VlnGetErrorMessage(int16_t code, char* buffer, int32_t n);

/* Length-prefixed arrays: a pointer to the first element with the element
 * count as a 32-bit integer just before it; a null pointer is an empty
 * array.  The elements lie on an 8-byte boundary. */
int32_t VlnArrayLength(const void* array);
/* Reallocates *array for count elements of the column type: 8 bytes each
 * for kVlnArrayFloat and kVlnArrayLargeInt, one text pointer each for
 * kVlnArrayWideString; any other type or a negative count frees the array
 * (null).  New elements are zero.  0, or kVlnStatusNoMemory (the array
 * then stays as it was). */
int32_t VlnSetArrayLength(void** array, int32_t typeCode, int32_t count);
/* Reallocates *buffer (malloc'ed, null or from an earlier call; the
 * caller frees it with free) to hold the text, at least one character, and
 * copies it.  0, or kVlnStatusNoMemory. */
int32_t VlnAssignWideBuffer(uint16_t** buffer, const uint16_t* text);
/* 0, or kVlnStatusInvalidStatement for a handle that names no statement. */
int32_t VlnFreeStatement(int32_t statement);
/* Scrambles the zero-terminated text in place: reversed, every byte
 * inverted.  The same call turns it back.  This is no protection: a
 * scrambled password is as good as clear text.  A null buffer is left
 * alone. */
void VlnScramblePassword(char* buffer);

/* ---- Sessions and databases ------------------------------------------------ */

/* A session for the database address: a remote one when the text after its
 * last "@" is a host name (letters, digits, "-", ".", an optional
 * ":port"), a local one for anything else.  The session handle;
 * kVlnStatusNoSession when 100 sessions exist; kVlnStatusServerUnavailable
 * when the server cannot be reached. */
int32_t VlnCreateSession(const char* address);
/* Closes the session's cursors and statements and frees the session. */
int32_t VlnFreeSession(int32_t session);
/* Opens the database at path with the password (used for the system
 * tables and for tables opened without one), the connect flags and the
 * page-cache share in KB (0 or less: 40960).  0; kVlnStatusDatabaseNotFound
 * when it does not exist or the password does not fit; kVlnStatusNoSession
 * for any other failure (the reason: VlnGetLastError).  serverText is
 * read only by a database server. */
int32_t VlnConnectDatabase(int32_t session, const char* path, const uint16_t* serverText, const uint16_t* password,
                           int32_t cacheShareKB, int16_t connectFlags);
/* Creates a database: type 0 a directory, 1 a single file; missing folders
 * are made.  0, or kVlnStatusCannotCreateDatabase when the location cannot
 * be made or a single file exists there.  While the session has a database
 * open: kVlnStatusException. */
int32_t VlnCreateDatabase(int32_t session, int32_t type, const char* path, int16_t withSystemTables,
                          int16_t encryptionMethod, const uint16_t* password);
/* Frees the session's statements, closes its cursors and its database;
 * the session stays. */
int32_t VlnCloseDatabase(int32_t session);
/* 1 for a single-file database, 0 for a directory. */
int32_t VlnIsSingleFileDatabase(int32_t session);
/* properties[0]: 1 with system tables; properties[1]: the encryption
 * method of the system tables (1, none, without them). */
int32_t VlnGetDatabaseProperties(int32_t session, int16_t* properties);
/* The 692-byte session parameter record. */
int32_t VlnGetDefaultSessionParams(int32_t session, uint8_t* record);
int32_t VlnSetSessionParams(int32_t session, const uint8_t* record);
int32_t VlnSetPasswordCallback(int32_t session, TVlnApiPasswordCallback callback);
int32_t VlnSetLockParams(int32_t session, uint8_t exactColumnNames, uint8_t swapKeyParts, int32_t lockTimeoutMs);
/* Sizes for index and blob files created later; a size of 0 or less keeps
 * the one set. */
int32_t VlnSetPageSizes(int32_t session, int32_t indexPageSize, int32_t blobBlockSize);
/* 0 closes the log; 1 to 4. */
int32_t VlnSetLogLevel(int32_t session, int32_t level);
/* Closes every table of the session that no cursor uses. */
int32_t VlnCloseIdleTables(int32_t session);

/* Compiles the ";"-separated expressions over the tables of the cursor
 * list (a length-prefixed array of cursor handles; empty: every table of
 * the session) in the context of the module class (0: none) and evaluates
 * each once without side effects.  out receives the code's length as a
 * 32-bit integer and the code.  0; a compile error's position (positive;
 * the error: VlnGetLastError, VlnGetLastErrorText);
 * kVlnStatusBadExpression when an evaluation fails; kVlnStatusInvalidCursor
 * for a handle that is no cursor; kVlnStatusBufferTooSmall when the code
 * does not fit in size bytes. */
int32_t VlnEvaluate(int32_t session, int16_t moduleContext, const int16_t* cursors, uint8_t* out,
                    const uint16_t* expressions, int32_t size);
/* The same for a condition, tested once on the current records:
 * kVlnStatusBadCondition when the test fails. */
int32_t VlnEvaluateOnCursors(int32_t session, const int16_t* cursors, int16_t moduleContext, uint8_t* out,
                             const uint16_t* condition, int32_t size);

/* VlnEvaluate on the cursor's session with that one cursor, no module
 * context; kVlnStatusInvalidCursor for a handle that is no cursor. */
int32_t VlnEvaluateOnCursor(int32_t cursor, uint8_t* out, const uint16_t* expressions, int32_t size);
/* The same into a scratch buffer of 255 bytes: only the status. */
int32_t VlnCheckExpression(int32_t cursor, const uint16_t* expressions);
/* Evaluates the expression over the link model's primary table and
 * assigns the value to the session's language variable of that name: 0;
 * kVlnStatusCannotOpenTable when no variable has the name; a negated
 * engine error when it does not compile, run or fit; kVlnStatusNotSupported
 * for a remote session. */
int32_t VlnSetVariable(int32_t session, const char* name, const char* expression);

/* The link model: conditions "$table[fields]=$table[fields]" between the
 * session's open tables. */
/* Checks the condition as the model would take it, without adding it: 0,
 * or the negated engine error (-99 when the model is full, -146 when a
 * pair does not match). */
int32_t VlnAddTableLink(int32_t session, const char* condition);
/* Clears the model, then adds the conditions, one per line (carriage
 * returns outside brackets and quotes); the first faulty one stops with
 * kVlnStatusLinkFailed, those before it stay. */
int32_t VlnSetTableLinks(int32_t session, const uint16_t* conditions);
/* The conditions joined by carriage returns, at most n characters; the
 * result is the full length. */
int32_t VlnGetTableLinks(int32_t session, uint16_t* buffer, int32_t n);
/* 0, or kVlnStatusCannotOpenTable unless the relation is open in the
 * session. */
int32_t VlnSetPrimaryTable(int32_t session, int32_t relation);
/* The built-in functions of a vocabulary group: their count, and the name
 * and parameter count of the n-th (from 1). */
int32_t VlnGetFunctionCount(uint8_t group);
int32_t VlnGetFunctionName(uint8_t group, int32_t number, char* buffer, int32_t n, int32_t* parameterCount);

/* ---- Tables, relations and indexes --------------------------------------- */

/* The relation handle of the table opened in a free slot of the session;
 * kVlnStatusNoMemory when no slot is free, kVlnStatusWrongPassword,
 * kVlnStatusCannotOpenTable for any other failure, kVlnStatusException for
 * an exception (engine error 123). */
int32_t VlnOpenTable(int32_t session, const uint16_t* tableName, const uint16_t* password, int16_t openMode,
                     uint8_t serverOption, uint8_t openRelated);
/* The relation handle of the open table of that name or file name, or 0
 * or less. */
int32_t VlnFindRelation(int32_t session, const uint16_t* tableName);
/* 1 when the table file exists in the database. */
int32_t VlnTableExists(int32_t session, const char* tableFileName);
/* The database's table names joined by ";" (a name with a blank, a control
 * character, a comma or a double quote in double quotes, inner quotes
 * doubled), at most n characters, written only for n above 0.  The result
 * is the length of the whole list. */
int32_t VlnGetTableNames(int32_t session, char* buffer, int32_t n);
/* Creates the table from a 268-byte header and arrays of column (568),
 * key (298), check (556) and foreign-key (604) records.  0, or
 * kVlnStatusCannotCreateTable. */
int32_t VlnCreateTable(int32_t session, const uint8_t* header, const uint16_t* password, int16_t columnCount,
                       const uint8_t* columns, int16_t keyCount, const uint8_t* keys, int16_t checkCount,
                       const uint8_t* checks, int16_t foreignKeyCount, const uint8_t* foreignKeys);
/* 0, kVlnStatusWrongPassword, or kVlnStatusCannotDeleteTable. */
int32_t VlnDeleteTable(int32_t session, const uint16_t* tableName, const uint16_t* password);
/* 0, or kVlnStatusEngineFailure. */
int32_t VlnRenameTable(int32_t session, const uint16_t* oldName, const uint16_t* newName, const uint16_t* password);

/* 0, or kVlnStatusCannotDeleteTable while another table depends on it. */
int32_t VlnCloseRelation(int32_t relation);
int32_t VlnGetTableHeader(int32_t relation, uint8_t* header);
int32_t VlnGetTableInfo(int32_t relation, uint8_t* info);
/* The record count, 0 when unknown; kVlnStatusInvalidCursor for an invalid
 * relation. */
int32_t VlnGetTableRecordCount(int32_t relation);
int32_t VlnGetTableName(int32_t relation, char* buffer, int16_t n, uint8_t fullPath);
int32_t VlnGetCheckCount(int32_t relation);
/* number from 0; kVlnStatusNoIndex when out of range. */
int32_t VlnGetCheckInfo(int32_t relation, int16_t number, uint8_t* check);
int32_t VlnGetForeignKeyCount(int32_t relation);
/* number from 1; kVlnStatusUnknownColumn when out of range. */
int32_t VlnGetForeignKeyInfo(int32_t relation, int16_t number, uint8_t* foreignKey);
/* Index names from index number 0 to the highest in use, joined by ",". */
int32_t VlnGetIndexNames(int32_t relation, char* buffer, int32_t n);
/* 0, or kVlnStatusBadIndexDefinition. */
int32_t VlnCreateIndex(int32_t relation, const char* indexName, const char* definition, uint8_t unique,
                       int32_t capacity, TVlnApiProgressCallback progress);
/* 0, kVlnStatusNoIndex, or kVlnStatusCannotDeleteIndex. */
int32_t VlnDeleteIndex(int32_t relation, const char* indexName);
/* Restructures the table to the new header and records.  0, or
 * kVlnStatusRestructureFailed (the table then stays as it was). */
int32_t VlnRestructureTable(int32_t relation, const uint8_t* header, const uint16_t* password, int32_t columnCount,
                            const uint8_t* columns, int16_t keyCount, const uint8_t* keys, int16_t checkCount,
                            const uint8_t* checks, int16_t foreignKeyCount, const uint8_t* foreignKeys,
                            TVlnApiProgressCallback progress);

/* The 162-byte statistics of an index that exists and can be opened;
 * for any other name the record stays zero.  Always 0 for a valid
 * relation. */
int32_t VlnGetIndexStatistics(int32_t relation, const char* indexName, uint8_t* statistics);
/* With a name that index is built again (kVlnStatusNoIndex when unknown);
 * without one every index of the table and of its n:m relation tables.
 * 0, or kVlnStatusEngineFailure. */
int32_t VlnRegenerateIndexes(int32_t relation, const char* indexName, TVlnApiProgressCallback progress);
/* The auto-number counter set to the highest value in use plus 1. */
int32_t VlnRecalcAutoInc(int32_t relation);
/* The file name of the n:m relation table of the relation column. */
int32_t VlnGetSideFileName(int32_t relation, const char* columnName, char* buffer, int32_t n);
int32_t VlnGetFulltextIndexCount(int32_t relation);
/* number from 1; the 1106-byte record: name, column list, dictionary.
 * kVlnStatusNoIndex out of range; kVlnStatusIndexUnavailable when the
 * index cannot be opened (the name is written). */
int32_t VlnGetFulltextIndexInfo(int32_t relation, int16_t number, uint8_t* info);
/* Creates the full-text index over the comma-separated columns and opens
 * it: 0, kVlnStatusBadIndexDefinition, or kVlnStatusIndexUnavailable. */
int32_t VlnAddFulltextIndex(int32_t relation, const char* indexName, const char* columns, const char* dictionary,
                            TVlnApiProgressCallback progress);

/* The index's definition as text (at most 255 characters, then n); 2 for
 * the primary index, 1 for another unique one, 0 otherwise;
 * kVlnStatusNoIndex for an unknown name, kVlnStatusIndexUnavailable when it
 * cannot be opened.  The buffer is emptied first, also for an invalid
 * relation.  The two options go to the engine's index description. */
int32_t VlnGetIndexDefinition(int32_t relation, const char* indexName, char* buffer, int16_t n,
                              uint8_t descriptionOption, uint8_t secondOption);
/* Builds the older kind of full-text index: the words of the columns named
 * in the 1820-byte request go into its keyword table, linked through the
 * n:m relation table of the relation column it names; the three counters
 * at its end are filled.  0; kVlnStatusInvalidRelation when the keyword
 * table or the relation table is not open; kVlnStatusUnknownColumn for a
 * relation column that does not lead to the keyword table (engine error 50)
 * or an entry over another table; kVlnStatusBadExpression for an entry that
 * is no column of this table. */
int32_t VlnCreateFulltextLinkIndex(int32_t relation, uint8_t* request, TVlnApiProgressCallback progress);
/* The tables the relation columns point to (without extension), each
 * followed by a zero, and one more zero; a longer list is cut to size - 1
 * characters and terminated. */
int32_t VlnGetLinkTableNames(int32_t relation, char* buffer, int32_t size);
/* The first relation column whose target is the other relation (empty
 * when none). */
int32_t VlnGetLinkColumnNames(int32_t relation, int16_t other, char* buffer, int32_t n);
/* The relation's parent in the session's link tree: its relation handle,
 * with the parent's fields and the relation's own fields of the link (at
 * most parentN and ownN characters); 0 when it has none.  A link across an
 * n:m relation table that is not the tree's root joins the two tables
 * beside it: the table on the relation table's far side is the parent, and
 * the relation column is the only field, on the side of the table that
 * owns it.  kVlnStatusBufferTooSmall, writing nothing, when either list is
 * longer than its n; kVlnStatusEngineFailure when the link's index cannot
 * be opened (the reason: VlnGetLastError). */
int32_t VlnGetLinkFields(int32_t relation, char* parentFields, char* ownFields, int16_t parentN, int32_t ownN);
/* VlnGetLinkFields with the other relation as the tree's root for the
 * call; the root is restored after it.  2 when the parent found is the
 * other relation, 1 when it is another table, else 0 or the status of
 * VlnGetLinkFields.  kVlnStatusInvalidSession when either handle names no
 * open relation of the same session. */
int32_t VlnGetRelationLink(int32_t relation, int32_t other, char* parentFields, char* ownFields, int16_t parentN,
                           int32_t ownN);

/* ---- Cursors, navigation, orders and marks ---------------------------------- */

/* A cursor on the relation, in natural order: its handle;
 * kVlnStatusNoMemory when 255 cursors are open; kVlnStatusInvalidRelation
 * for a handle that names no open relation. */
int32_t VlnOpenCursor(int32_t relation, const char* name);
/* Cancels a pending insert or edit, empties the cursor's lists and frees
 * it; its handle is the next one given out. */
int32_t VlnCloseCursor(int32_t cursor);
int32_t VlnGetCursorRelation(int32_t cursor);
/* Local cursors only; null removes the callback. */
int32_t VlnSetRenumberCallback(int32_t cursor, TVlnApiRenumberCallback callback);

/* 1, or kVlnStatusNoRecord when the order is empty, kVlnStatusReadError. */
int32_t VlnFirstRecord(int32_t cursor);
int32_t VlnLastRecord(int32_t cursor);
/* 0; kVlnStatusNoRecord past either end. */
int32_t VlnMoveBy(int32_t cursor, int32_t count);
/* The record number (any answer of 0 or above is success), or
 * kVlnStatusNoRecord, the position kept, for a record that is missing or
 * outside the order. */
int32_t VlnGoToRecord(int32_t cursor, int32_t record);
/* The position (from 1), or kVlnStatusNoRecord. */
int32_t VlnGoToPosition(int32_t cursor, int32_t position);
/* 0 while a new record is being inserted. */
int32_t VlnGetRecordNumber(int32_t cursor);
int32_t VlnGetSequenceNo(int32_t cursor);
int32_t VlnGetRecordCount(int32_t cursor);
/* 1: positions are exact. */
int32_t VlnIsSequenced(int32_t cursor);

/* Orders by name: "" or "Nummer" natural order, "Markierung" the marked
 * records (only with moveMarks: the marks become the order and the mark
 * list starts empty), else an index.  0, or kVlnStatusBadAccess. */
int32_t VlnSetIndex(int32_t cursor, const char* orderName, uint8_t moveMarks);
/* Orders by the index ("" natural order) and keeps the lists sorted by it.
 * 0, or kVlnStatusNoIndex. */
int32_t VlnSelectIndex(int32_t cursor, const char* indexName);
/* -1 natural order, -2 mark order, else the index number. */
int32_t VlnGetOrder(int32_t cursor);
/* "Nummer", "Markierung" or the index name. */
int32_t VlnGetOrderName(int32_t cursor, char* buffer, int32_t n);
/* 0; kVlnStatusBadAccess when switched off while not on. */
int32_t VlnSetMarkOrder(int32_t cursor, uint8_t on);
/* The places of two records in the current order: 0 first before second,
 * 1 the same place, 2 after; in index order by the keys of the index named
 * (kVlnStatusNoIndex when unknown): a first record that cannot be read
 * gives 0, a second one 2. */
int32_t VlnCompareRecords(int32_t cursor, const char* indexName, int32_t first, int32_t second);

/* Adds the numbers above 0 that are not marked yet.  0. */
int32_t VlnMarkRecords(int32_t cursor, const int32_t* records, int32_t count);
/* The marked numbers in list order, at most capacity of them; the result
 * is the number of marks. */
int32_t VlnGetMarkedRecords(int32_t cursor, int32_t* records, int32_t capacity);
int32_t VlnGetMarkCount(int32_t cursor);
/* 1 when the record (0: the current one) is marked, else 0. */
int32_t VlnIsMarked(int32_t cursor, int32_t record);
/* Marks the current record, or unmarks it when it is marked. */
int32_t VlnUnmarkRecord(int32_t cursor);
int32_t VlnClearMarks(int32_t cursor);
/* Sorts the marks by the keys of the index definition.  0 or the sort's
 * status. */
int32_t VlnSortMarks(int32_t cursor, const char* definition);
/* Moves to the next marked record in the direction (negative backwards),
 * from the first or last record when fromEnd.  1; kVlnStatusNoRecord when
 * none is reached; kVlnStatusTableBusy without the read lock. */
int32_t VlnMoveToMarked(int32_t cursor, int32_t direction, uint8_t fromEnd);
/* In index order: marks every record whose key equals the one before it
 * in the index; the number marked.  0 in any other order;
 * kVlnStatusTableLocked without the read lock. */
int32_t VlnMarkDuplicates(int32_t cursor, TVlnApiProgressCallback progress);
/* Deletes the marked records under the table's write lock; with
 * transaction set, in one transaction of the session, so that a failure
 * leaves every record in place.  0, the status of a failed read or delete,
 * kVlnStatusWrongContext when the table cannot tell its record count,
 * kVlnStatusTableBusy without the write lock.  The mark list stays. */
int32_t VlnDeleteMarkedRecords(int32_t cursor, TVlnApiProgressCallback progress, uint8_t transaction);

/* The first record of the current order whose key in the index is not
 * below the key text (parts separated by ","; missing parts the smallest
 * value): its number, 0 when none (the position stays).  *exact of 1 on
 * input asks for an equal key; otherwise it comes back 1 when the key
 * found is equal.  kVlnStatusNoIndex for an unknown index. */
int32_t VlnFindKey(int32_t cursor, const char* indexName, const uint16_t* keyText, uint8_t* exact);
/* The same with the key taken from a record buffer of size bytes
 * (kVlnStatusBadRecord when smaller than a record). */
int32_t VlnFindRecord(int32_t cursor, const char* indexName, const uint8_t* record, int32_t size, uint8_t* exact);

/* ---- Records, editing, columns, memos and blobs ---------------------------- */

/* Starts a new record (a cursor on an n:m relation table: a pair linked to
 * its owner's record).  0, or kVlnStatusCannotWriteRecord. */
int32_t VlnAppendRecord(int32_t cursor);
/* A new record with the values of the current one. */
int32_t VlnAppendCopy(int32_t cursor);
/* A new record whose link fields take the master cursor's current values
 * through the session's link model; both must be local cursors
 * (kVlnStatusInvalidCursor). */
int32_t VlnAppendLinked(int32_t cursor, int32_t master);
/* Writes the new record and stands on it: 0; kVlnStatusNotEditing when
 * nothing is being inserted; kVlnStatusCannotWriteRecord (the reason:
 * VlnGetLastError). */
int32_t VlnPostInsert(int32_t cursor);
int32_t VlnCancelInsert(int32_t cursor);
/* Locks the current record for editing: 0, or kVlnStatusTableBusy. */
int32_t VlnEditRecord(int32_t cursor);
int32_t VlnPostEdit(int32_t cursor);
/* 0, also without an edit. */
int32_t VlnCancelEdit(int32_t cursor);
/* 0, or kVlnStatusCannotDeleteRecord. */
int32_t VlnDeleteRecord(int32_t cursor);
/* Deletes every record of the table: 0; kVlnStatusReadOnly without write
 * access; kVlnStatusEngineFailure with the engine error recorded. */
int32_t VlnEmptyTable(int32_t cursor);
/* 1 when the table is open with write access. */
int32_t VlnCanModify(int32_t cursor);
/* The current record is read again at the next access; with
 * checkForChanges the tables take over other sessions' changes first.  1
 * when the cursor's master link was applied again, else 0. */
int32_t VlnRefreshCursor(int32_t cursor, uint8_t checkForChanges);

int32_t VlnGetRecordSize(int32_t cursor);
/* Copies at most size bytes of the current record buffer (the edit copy
 * while editing; a memo or blob written in this edit and not stored yet
 * shows the reference -1).  0; kVlnStatusReadError when the record cannot
 * be read (the reason: VlnGetLastError). */
int32_t VlnGetRecord(int32_t cursor, uint8_t* buffer, int32_t size);
/* Replaces the current record buffer (references of -1 become 0, the
 * pending data stays).  0; kVlnStatusBadRecord, nothing changed, for a
 * buffer smaller than the record. */
int32_t VlnSetRecord(int32_t cursor, const uint8_t* buffer, int32_t size);
/* Writes the id into the current record when the table has a record-id
 * column.  0; kVlnStatusInvalidCursor for a relation that is no table. */
int32_t VlnPutIdValue(int32_t cursor, int32_t id);
/* The current record's id; 0 without a record-id column. */
int32_t VlnGetRecordId(int32_t cursor);
/* The current record's key in the table's key index, as text. */
int32_t VlnGetKeyText(int32_t cursor, char* buffer, int32_t n);
int32_t VlnGetTableLevel(int32_t cursor);
/* The usage of the table from its lock file: a 28-byte head and one
 * 276-byte entry per session slot.  0; kVlnStatusBufferTooSmall, nothing
 * written, when size cannot hold it; kVlnStatusInvalidCursor for a
 * relation that is no table. */
int32_t VlnGetTableUsage(int32_t cursor, uint8_t* usage, int32_t size);

int32_t VlnGetColumnCount(int32_t cursor);
/* The engine type code; kVlnStatusUnknownColumn outside 1..count. */
int32_t VlnGetColumnType(int32_t cursor, int32_t column);
/* The 568-byte column record; kVlnStatusUnknownColumn, nothing written,
 * outside 1..count. */
int32_t VlnGetColumnInfo(int32_t cursor, int32_t column, uint8_t* record);
/* The column of the name (cut to 40 characters) or of the number the text
 * holds; 0 when unknown or when the name contains ".". */
int32_t VlnGetColumnNumber(int32_t cursor, const char* name);
int32_t VlnGetEnumOrdinal(int32_t cursor, int16_t column, const char* valueName);

/* Loads the column's value of the current record for reading: its size in
 * bytes (a blob without its 2-byte content code, which comes back in
 * *contentCode; a wide memo 2 per character); kVlnStatusUnknownColumn;
 * kVlnStatusEngineFailure. */
int32_t VlnOpenBlob(int32_t cursor, int32_t column, int32_t lengthHint, int16_t* contentCode);
/* Copies count bytes of the loaded value (zero past its end) and ends the
 * transfer: count, or kVlnStatusEngineFailure. */
int32_t VlnReadBlobData(int32_t cursor, uint8_t* buffer, int32_t count);
/* The whole value of a memo, blob or wide-memo column of the record being
 * inserted or edited (a blob's first 2 bytes are its content code); a
 * count of 0 or less empties it.  0; kVlnStatusUnknownColumn for another
 * column or an odd count for a wide memo; kVlnStatusNotEditing. */
int32_t VlnWriteBlob(int32_t cursor, int32_t column, const uint8_t* data, int32_t count);

/* ---- Links, filters, full-text marks and bulk updates ---------------------- */

/* The key text of the record a link or relation column value refers to:
 * 0, or kVlnStatusUnknownColumn (the buffer then untouched). */
int32_t VlnGetLinkText(int32_t cursor, int16_t column, int32_t recordId, uint16_t* buffer, int32_t n);
/* The record of the column's target table found by its key text, 0 when
 * none; *match: 2 an equal key, 1 the nearest following, 0 none.
 * kVlnStatusNoRecord for a key that does not fit; kVlnStatusCannotOpenTable
 * when the target is not open; kVlnStatusUnknownColumn for another column. */
int32_t VlnFindLinkTarget(int32_t cursor, int32_t column, const uint16_t* keyText, int16_t* match);
/* Links the cursor as detail of the master (a local cursor, else
 * kVlnStatusInvalidCursor) by the link text, in the order of the index
 * definition (may be empty): 0, or kVlnStatusLinkFailed. */
int32_t VlnLinkCursor(int32_t cursor, int32_t master, int32_t masterRecord, const char* linkText,
                      const char* orderText);
/* A cursor "RelTable_Access" on the n:m relation table of the relation
 * column, ranged to the pairs of the record (the record buffer, or the
 * current record for null); appending on it appends a pair for that
 * record.  The new handle; kVlnStatusNoIdColumn, kVlnStatusUnknownColumn,
 * or the status of VlnOpenCursor. */
int32_t VlnOpenLinkTableCursor(int32_t cursor, const uint8_t* record, const char* columnName);
/* On a cursor of an n:m relation table: replaces the pair (left,
 * oldRight) by (left, newRight); an old right id of 0 or less appends, a
 * new one of 0 or less deletes; equal ids change nothing.  0;
 * kVlnStatusNoRecord when the pair does not exist; or the failed write's
 * status. */
int32_t VlnSetLinkPair(int32_t cursor, int32_t left, int32_t oldRight, int32_t newRight);

/* Compiles the condition in the engine's language and treats every record
 * that satisfies it by the mode's low four bits (1 mark, 2 toggle, 3
 * unmark, 4 and 5 stand on the first); 0x10 text without regard to case,
 * 0x20 partial text.  The number of records that satisfy it;
 * kVlnStatusBadCondition; kVlnStatusTableLocked. */
int32_t VlnSetFilter(int32_t cursor, const uint16_t* condition, int16_t mode, TVlnApiProgressCallback progress);
/* The same for an SQL search condition on the cursor's table, after the
 * marks are cleared; null or empty only clears.  0, or
 * kVlnStatusBadCondition for any failure (the reason: VlnGetLastError). */
int32_t VlnSetSqlFilter(int32_t cursor, const uint16_t* condition, int16_t mode);
/* Searches the full-text index (empty: the table's first) and merges the
 * records found into the marks: 1 replace, 2 toggle, 3 remove, 6 keep only
 * the marked ones found; any other mode changes nothing.  0 or the
 * search's status. */
int32_t VlnMarkFulltextMatches(int32_t cursor, const char* indexName, const uint16_t* query, int16_t mode);
/* Searches the cursor's table through the keyword table of the relation
 * column named at offset 0 of the 1636-byte request (search text at 602)
 * and makes the records found the mark list.  0, kVlnStatusInvalidRelation
 * when no relation table of that column is open in the cursor's session
 * (or the request is null), or the search's status.  The option and the
 * callback are read only by a database server. */
int32_t VlnFulltextSearch(int32_t cursor, const uint8_t* request, uint8_t option, TVlnApiProgressCallback progress);
/* Compiles the assignment list against the cursor's table alone (engine
 * error 87 when it does not compile or names another table) and runs it
 * once on trial, storing nothing.  0, or kVlnStatusBadExpression with the
 * error recorded. */
int32_t VlnCheckAssignment(int32_t cursor, const char* assignments);
/* Runs the assignments on every record that satisfies the condition,
 * under the table's write lock: the number updated; kVlnStatusBadCondition
 * or kVlnStatusBadExpression for texts that do not compile or refer to
 * another table; kVlnStatusTableBusy without the lock; kVlnStatusSqlFailed
 * when an update fails or the callback stops it (the records updated so
 * far stay; the reason: VlnGetLastError).  option is read only by a
 * database server. */
int32_t VlnUpdateRecords(int32_t cursor, const char* condition, const char* assignments,
                         TVlnApiProgressCallback progress, uint8_t option);

/* ---- Import and export ------------------------------------------------------ */

/* Statuses of the transfers; the reason and, after a failure part-way, the
 * position text "Erfolgreich exportiert: n" or "Erfolgreich importiert: n,
 * Feld: value" are in VlnGetLastError and VlnGetLastErrorText. */
#define kVlnStatusExportFailed (-204)
#define kVlnStatusImportFailed (-205)

/* Import modes. */
#define kVlnBatchAppend 0
#define kVlnBatchUpdate 1
#define kVlnBatchAppendUpdate 2
#define kVlnBatchCopy 3
#define kVlnBatchDelete 4

/* Exports write one row per record of the cursor's order that satisfies
 * the condition (8-bit, in the engine's language, over the tables the
 * cursor uses; empty: every record).  columnMap holds one entry per column
 * of the cursor's table: the 1-based file column that receives it, 0 or
 * less to leave it out (null: each column to the file column of its
 * number).  The callback answering 1 stops the export: the rows written so
 * far stay and are answered, with engine error 114 recorded.  A failure
 * part-way (a value the file cannot hold, a column that cannot be read, a
 * write error) keeps the rows written before it in a valid file and answers
 * kVlnStatusExportFailed.  A blob column writes an empty value, except into
 * a native table, which gets its bytes.  The text, dBase and XML exports
 * answer kVlnStatusNotSupported for a cursor of a remote session. */
int32_t VlnExportNative(int32_t cursor, const char* target, const int16_t* columnMap, const char* condition,
                        TVlnApiProgressCallback progress);
/* quote 0: values are not quoted; charSet 1: OEM text; a name without an
 * extension gets ".txt". */
int32_t VlnExportText(int32_t cursor, const char* target, uint8_t quote, uint8_t separator, uint8_t columnNames,
                      uint8_t charSet, const int16_t* columnMap, const char* condition,
                      TVlnApiProgressCallback progress);
/* A structure dBase cannot hold: kVlnStatusExportFailed with the reason
 * recorded, no rows written. */
int32_t VlnExportDBase(int32_t cursor, const char* target, uint8_t charSet, const int16_t* columnMap,
                       const char* condition, TVlnApiProgressCallback progress);
/* An XML data packet of every column (a GUID as a string of 38). */
int32_t VlnExportXml(int32_t cursor, const char* target, const int16_t* columnMap, const char* condition,
                     TVlnApiProgressCallback progress);

/* Imports read the file row by row into the cursor's table by the mode:
 * append, update or delete the record whose key in the cursor's current
 * index equals the row's (none in natural order), append or update, or copy
 * (the table's records replaced, all or nothing).  columnMap: one entry per
 * column of the table, the 1-based file column that feeds it (0 or less:
 * none; null: the file column of its number).  Rows that do not satisfy
 * the condition are skipped.  Without keepRecordIds the record-id column
 * takes new ids; with it the file's ids are stored and the auto-number
 * counter set above them.  The number of records imported;
 * kVlnStatusReadOnly without write access; kVlnStatusImportFailed after a
 * failure (the records before it stay, *rejected counts the refused row)
 * or a stop, which the callback asks for by answering 1 (engine error 114).
 * kVlnStatusNotSupported for a cursor of a remote session.  The reserved
 * arguments are not read by a local session. */
int32_t VlnImportNative(int32_t cursor, const char* source, const char* reserved1, int32_t reserved2, int32_t mode,
                        const int16_t* columnMap, const char* condition, uint8_t reserved3, uint8_t keepRecordIds,
                        TVlnApiProgressCallback progress, int32_t* rejected);
/* Without a column-names line the file's columns are "Column1", ... */
int32_t VlnImportText(int32_t cursor, const char* source, int32_t mode, uint8_t quote, uint8_t separator,
                      uint8_t columnNames, uint8_t charSet, const int16_t* columnMap, const char* condition,
                      uint8_t reserved, uint8_t keepRecordIds, TVlnApiProgressCallback progress, int32_t* rejected);
int32_t VlnImportDBase(int32_t cursor, const char* source, int32_t mode, uint8_t charSet, const int16_t* columnMap,
                       const char* condition, uint8_t reserved, int32_t keepRecordIds,
                       TVlnApiProgressCallback progress, int32_t* rejected);

#ifdef __cplusplus
}
#endif

#endif
