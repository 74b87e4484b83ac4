// The requests a worker answers (see VlnServerWorker.h).  Every field is read
// and written by TVlnFormatter, the client's own encoder, so both ends agree
// by construction; the field order of each request mirrors the client's
// builder of the same code.
#include "tools/vlnserver/server/VlnServerWorker.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "engine/api/VlnEngineApi.h"
#include "engine/relations/remote/VlnFormatter.h"
#include "engine/relations/session/VlnLastError.h"
#include "foundation/hvCodePage.h"
#include "tools/vlnserver/server/VlnServerFields.h"
#include "tools/vlnserver/server/VlnServerRequests.h"

using namespace VlnServerFields;

namespace {

// Answers one request at a time for a single client session. Answer checks the mark and the login
// rule, and Serve then looks for the code in a table of plain cursor calls, in its own switch and
// last in the handlers for the other groups. A login sets session_ and database_, against which
// later table names are judged, and Disconnect clears both. A blob spans several requests, open,
// pieces and end, and its state is kept in the blob members between them, so one transfer can be
// open at a time.
constexpr uint16_t kRequestMark = 1;
constexpr uint16_t kResponseMark = 2;
constexpr uint16_t kLogin = 1;

// Statuses of the blob transfer rules.
constexpr int16_t kBlobOutside = -5;
// Also the answer to a second login while a session is open.
constexpr int16_t kBlobBusy = -55;
// Given for a piece or an end when no transfer is open, when it belongs to another cursor, or when
// it runs in the other direction.
constexpr int16_t kBlobNoTransfer = -56;

using CursorCall = int32_t (*)(int32_t);

// A request whose single field is a cursor and whose answer is a single number. The flag picks the
// width of that number: 32 bits when true, 16 when false.
struct CursorOnly {
  uint16_t code;
  CursorCall call;
  bool integerAnswer;
};

// Drops the second parameter so that the call fits the CursorCall pointer of the table.
int32_t MarkDuplicatesCall(int32_t cursor) { return VlnMarkDuplicates(cursor, nullptr); }

// The flag has to match the width the client reads. A record count of 70000 sent as a small
// integer would arrive as 4464. Serve searches this table before its switch, so a code listed here
// hides a case of the same number there.
constexpr CursorOnly kCursorOnly[] = {
    {3001, VlnCloseCursor, false},    {3002, VlnAppendRecord, false},   {3003, VlnPostInsert, false},
    {3004, VlnCancelInsert, false},   {3005, VlnDeleteRecord, false},   {3006, VlnEditRecord, false},
    {3007, VlnPostEdit, false},       {3008, VlnCancelEdit, false},     {3011, VlnGetOrder, false},
    {3014, VlnGetColumnCount, false}, {3015, VlnGetRecordCount, true},  {3019, VlnFirstRecord, true},
    {3020, VlnLastRecord, true},      {3022, VlnGetRecordNumber, true}, {3057, VlnGetMarkCount, true},
    {3061, VlnUnmarkRecord, false},   {3063, VlnClearMarks, false},     {3071, MarkDuplicatesCall, true},
    {3075, VlnAppendCopy, false},     {3085, VlnGetRecordSize, false},  {3089, VlnEmptyTable, false},
    {3093, VlnCanModify, false},      {3098, VlnIsSequenced, false},    {3110, VlnGetSequenceNo, true},
    {3115, VlnGetTableLevel, false},  {30054, VlnGetRecordId, true},
};

void Reply(TVlnFormatter& out, int32_t value, bool integer) {
  if (integer)
    out.WriteInteger(value);
  else
    out.WriteSmallInt(static_cast<int16_t>(value));
}

}  // namespace

TVlnServerWorker::TVlnServerWorker(TVlnServerRoots roots, TVlnServerLimits limits)
    : roots_(std::move(roots)), limits_(limits) {
  // Runs when the worker is built, ahead of the first request and so of the first session.
  VlnStartEngineInterface();
}

TVlnServerWorker::~TVlnServerWorker() { Disconnect(); }

// May run more than once: after request 1003 the destructor calls it again, and the zeroed
// session_ keeps the session from being freed twice. An unfinished blob is dropped without being
// written.
void TVlnServerWorker::Disconnect() noexcept {
  blobOpen_ = false;
  blobData_.clear();
  if (session_ > 0) {
    // Freeing the session closes its cursors and its database, which rolls
    // back a transaction left open and releases its locks.
    VlnFreeSession(session_);
    session_ = 0;
  }
  database_.clear();
}

// Relative names are put under the open database's folder first, because Resolve by itself would
// take them from the first root. With database_ "/data/db" the name "Leute" is judged as
// "/data/db/Leute.dat".
bool TVlnServerWorker::TableInRoots(const std::string& name) const {
  // An empty name is the flat call's to refuse.
  if (name.empty()) return true;
  std::string path = name[0] == '/' ? name : database_ + "/" + name;
  // The session adds the table extension to a name without one: a link of
  // that name is what would be opened.
  const size_t slash = path.rfind('/');
  // The dot is looked for from the last slash on, so that one in a folder's name does not count:
  // "/data/v1.2/Leute" still gets its extension.
  if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) path += ".dat";
  return !roots_.Resolve(path).empty();
}

bool TVlnServerWorker::TableInRoots(const std::u16string& name) const {
  // The flat call reads the name up to its first zero.
  return TableInRoots(hvWideToAnsi(std::u16string_view(name.c_str())));
}

// True means that the answer is complete and can be sent. False stands for a wrong mark, a field
// that could not be decoded, bytes left over or an exception of another kind; the answer may then
// hold part of a reply. The catch is needed because the method is noexcept, and an exception
// leaving it would end the process.
bool TVlnServerWorker::Answer(ThvMemoryStream& request, ThvMemoryStream& answer) noexcept {
  try {
    request.SetPosition(0);
    // The field helpers, NeedLeft among them, are given no stream when they are called, so the
    // current request has to be set before the first field is read.
    SetRequest(&request);
    TVlnFormatter in(request);
    if (in.ReadWord() != kRequestMark) return false;
    const uint16_t code = in.ReadWord();
    answer.SetSize(0);
    answer.SetPosition(0);
    TVlnFormatter out(answer);
    out.WriteWord(kResponseMark);
    out.WriteWord(code);
    // The request's fields stay unread here, which is why this returns true directly instead of
    // testing for the end.
    if (code != kLogin && session_ <= 0) {
      // Nothing but the login before a session exists.
      out.WriteSmallInt(kVlnStatusNoSession);
      return true;
    }
    if (!Serve(code, in, out)) {
      // The answer is started again from nothing, so that it holds the two header words and the
      // status alone. The fields of an unserved code were not decoded, so the end is not tested
      // here either.
      answer.SetSize(0);
      answer.SetPosition(0);
      out.WriteWord(kResponseMark);
      out.WriteWord(code);
      out.WriteSmallInt(kVlnStatusNotSupported);
      return true;
    }
    // Bytes left over mean that the two ends disagree on the request's fields. The call has
    // already run by then, so false does not mean that nothing was changed.
    return in.AtEnd();
  } catch (...) {
    return false;
  }
}

// Returns false only when no handler knows the code. A case has to read all its fields before it
// refuses anything, since Answer takes unread bytes as a broken request; this is why the checks of
// names, paths and blob state stand after the last read.
bool TVlnServerWorker::Serve(uint16_t code, TVlnFormatter& in, TVlnFormatter& out) {
  for (const CursorOnly& entry : kCursorOnly) {
    if (entry.code == code) {
      const int32_t cursor = in.ReadWord();
      Reply(out, entry.call(cursor), entry.integerAnswer);
      return true;
    }
  }
  switch (code) {
    case kLogin: {
      const std::string path = in.ReadText();
      // The open session stays as it is; the client has to end it with request 1003 before it can
      // log in again.
      if (session_ > 0) {
        out.WriteSmallInt(kBlobBusy);
        return true;
      }
      const std::string resolved = roots_.Resolve(path);
      // A name with "@" would make the worker a client of another server.
      if (resolved.empty() || resolved.find('@') != std::string::npos) {
        out.WriteSmallInt(kVlnStatusDatabaseNotFound);
        return true;
      }
      const int32_t session = VlnCreateSession(resolved.c_str());
      // Only a positive number is a session. On a failure both members keep their values, so the
      // client gets the status and may try another login.
      if (session > 0) {
        session_ = session;
        database_ = resolved;
      }
      out.WriteSmallInt(static_cast<int16_t>(session));
      return true;
    }
    case 1000: {
      in.ReadWord();
      const int32_t type = in.ReadWord();
      const std::string path = roots_.Resolve(in.ReadText());
      const int16_t withSystem = in.ReadSmallInt();
      const int16_t encryption = in.ReadSmallInt();
      const std::u16string password = WideText(in);
      // An empty path is what Resolve returns for a refusal, so nothing has been created at this
      // point.
      if (path.empty()) {
        out.WriteSmallInt(kVlnStatusDatabaseNotFound);
        return true;
      }
      out.WriteSmallInt(static_cast<int16_t>(
          VlnCreateDatabase(session_, type, path.c_str(), withSystem, encryption, W(password))));
      return true;
    }
    case 1001: {
      in.ReadWord();
      const std::string path = roots_.Resolve(in.ReadText());
      const std::u16string text = WideText(in);
      const std::u16string password = WideText(in);
      const int16_t flags = in.ReadSmallInt();
      if (path.empty()) {
        out.WriteSmallInt(kVlnStatusDatabaseNotFound);
        return true;
      }
      const int32_t status = VlnConnectDatabase(session_, path.c_str(), W(text), W(password), 0, flags);
      // Moves only when the connection succeeded, because TableInRoots puts relative names under
      // this folder and must follow the database that is really open.
      if (status == 0) database_ = path;
      out.WriteSmallInt(static_cast<int16_t>(status));
      return true;
    }
    case 1002:
      in.ReadWord();
      // The session survives this, unlike request 1003, and a further connect can follow.
      out.WriteSmallInt(static_cast<int16_t>(VlnCloseDatabase(session_)));
      return true;
    case 1003:
      in.ReadWord();
      // Frees the session and the blob state but not the answer, so the status can still be
      // written. From here on every code except the login gets kVlnStatusNoSession.
      Disconnect();
      out.WriteSmallInt(0);
      return true;
    case 1004:
      in.ReadWord();
      out.WriteSmallInt(static_cast<int16_t>(VlnIsSingleFileDatabase(session_)));
      return true;
    case 1006: {
      in.ReadWord();
      const int32_t capacity = Room(in.ReadInteger());
      std::vector<char> buffer(static_cast<size_t>(capacity) + 1, 0);
      out.WriteInteger(VlnGetTableNames(session_, buffer.data(), capacity));
      // With no room the client gets the number alone and no text field after it.
      if (capacity > 0) WriteText(out, buffer);
      return true;
    }
    case 1009: {
      in.ReadWord();
      const int32_t capacity = in.ReadWord();
      std::vector<char> buffer(static_cast<size_t>(capacity) + 1, 0);
      int16_t number = 0;
      const int32_t status = VlnGetLastError(session_, &number, buffer.data(), capacity);
      out.WriteSmallInt(static_cast<int16_t>(status));
      out.WriteSmallInt(number);
      WriteText(out, buffer);
      return true;
    }
    case 1010: {
      in.ReadWord();
      const int32_t capacity = in.ReadWord();
      // The unit beyond the capacity is kept from the call and stays zero, so the loop below finds
      // an end even when the text fills the room.
      std::vector<uint16_t> buffer(static_cast<size_t>(capacity) + 1, 0);
      const int32_t number = VlnGetLastErrorText(session_, buffer.data(), capacity);
      out.WriteSmallInt(static_cast<int16_t>(number));
      size_t n = 0;
      while (buffer[n] != 0) ++n;
      out.WriteWideString(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), n));
      return true;
    }
    case 1011: {
      in.ReadWord();
      const std::u16string name = WideText(in);
      const std::u16string password = WideText(in);
      const int16_t mode = in.ReadSmallInt();
      const uint8_t option = static_cast<uint8_t>(in.ReadWord());
      const uint8_t related = static_cast<uint8_t>(in.ReadWord());
      // A name outside the roots gets the status of a table that cannot be opened, without the
      // engine being asked. Deleting, renaming and creating follow the same pattern, with statuses
      // of their own.
      if (!TableInRoots(name)) {
        out.WriteSmallInt(kVlnStatusCannotOpenTable);
        return true;
      }
      out.WriteSmallInt(static_cast<int16_t>(VlnOpenTable(session_, W(name), W(password), mode, option, related)));
      return true;
    }
    case 1021: {
      in.ReadWord();
      const std::u16string name = WideText(in);
      const std::u16string password = WideText(in);
      if (!TableInRoots(name)) {
        out.WriteSmallInt(kVlnStatusCannotDeleteTable);
        return true;
      }
      out.WriteSmallInt(static_cast<int16_t>(VlnDeleteTable(session_, W(name), W(password))));
      return true;
    }
    case 1012: {
      in.ReadWord();
      const std::u16string oldName = WideText(in);
      const std::u16string newName = WideText(in);
      const std::u16string password = WideText(in);
      // (The new name keeps the table's folder: only its last part counts.)
      if (!TableInRoots(oldName)) {
        out.WriteSmallInt(kVlnStatusEngineFailure);
        return true;
      }
      out.WriteSmallInt(static_cast<int16_t>(VlnRenameTable(session_, W(oldName), W(newName), W(password))));
      return true;
    }
    case 1022: {
      in.ReadWord();
      const std::string name = in.ReadText();
      // A name outside the roots is answered with 0, and the engine does not look for it.
      out.WriteSmallInt(TableInRoots(name) ? static_cast<int16_t>(VlnTableExists(session_, name.c_str())) : 0);
      return true;
    }
    case 1031: {
      in.ReadWord();
      std::vector<uint8_t> header(268, 0);
      const int32_t headerSize = in.ReadBlock(header.data(), 268);
      const std::u16string password = WideText(in);
      uint16_t columnCount = 0, keyCount = 0, checkCount = 0, foreignKeyCount = 0;
      const std::vector<uint8_t> columns = Records(in, 568, columnCount);
      const std::vector<uint8_t> keys = Records(in, 298, keyCount);
      const std::vector<uint8_t> checks = Records(in, 556, checkCount);
      const std::vector<uint8_t> foreignKeys = Records(in, 604, foreignKeyCount);
      // The header's first 256 bytes hold the new table's name.
      const std::string name(reinterpret_cast<const char*>(header.data()),
                             std::find(header.begin(), header.begin() + 256, uint8_t{0}) - header.begin());
      if (!TableInRoots(name)) {
        out.WriteSmallInt(kVlnStatusCannotCreateTable);
        return true;
      }
      // As in request 2004, a header of another length than 268 bytes becomes null. The empty
      // lists go through OrNull, and their order on the wire is that of the arguments.
      out.WriteSmallInt(static_cast<int16_t>(VlnCreateTable(
          session_, headerSize == 268 ? header.data() : nullptr, W(password), static_cast<int16_t>(columnCount),
          OrNull(columns), static_cast<int16_t>(keyCount), OrNull(keys), static_cast<int16_t>(checkCount),
          OrNull(checks), static_cast<int16_t>(foreignKeyCount), OrNull(foreignKeys))));
      return true;
    }
    case 1040: {
      in.ReadWord();
      const std::u16string name = WideText(in);
      out.WriteSmallInt(static_cast<int16_t>(VlnFindRelation(session_, W(name))));
      return true;
    }
    case 1013: {
      in.ReadWord();
      const int32_t indexPage = in.ReadInteger();
      const int32_t blobBlock = in.ReadInteger();
      out.WriteSmallInt(static_cast<int16_t>(VlnSetPageSizes(session_, indexPage, blobBlock)));
      return true;
    }
    case 1020:
      in.ReadWord();
      out.WriteSmallInt(static_cast<int16_t>(VlnCloseIdleTables(session_)));
      return true;
    case 1026: {
      in.ReadWord();
      int16_t properties[2] = {};
      out.WriteSmallInt(static_cast<int16_t>(VlnGetDatabaseProperties(session_, properties)));
      // The bytes are laid out low one first by shifting, so the answer does not depend on the
      // machine's byte order: 258, which is 0x0102, goes out as 2, 1.
      uint8_t bytes[4] = {static_cast<uint8_t>(properties[0]), static_cast<uint8_t>(properties[0] >> 8),
                          static_cast<uint8_t>(properties[1]), static_cast<uint8_t>(properties[1] >> 8)};
      out.WriteBlock(bytes, 4);
      return true;
    }
    case 1039: {
      in.ReadWord();
      std::vector<uint8_t> record(692, 0);
      const int32_t n = in.ReadBlock(record.data(), 692);
      // The parameters count only as a whole record of 692 bytes; with another length the call
      // gets null instead of a partly filled one.
      out.WriteSmallInt(static_cast<int16_t>(VlnSetSessionParams(session_, n == 692 ? record.data() : nullptr)));
      return true;
    }
    case 1041: {
      in.ReadWord();
      const uint8_t exact = static_cast<uint8_t>(in.ReadWord());
      const uint8_t swap = static_cast<uint8_t>(in.ReadWord());
      const int32_t timeout = in.ReadInteger();
      out.WriteSmallInt(static_cast<int16_t>(VlnSetLockParams(session_, exact, swap, timeout)));
      return true;
    }
    case 1055: {
      in.ReadWord();
      std::vector<uint8_t> record(692, 0);
      out.WriteSmallInt(static_cast<int16_t>(VlnGetDefaultSessionParams(session_, record.data())));
      // Sent whatever the status, with zeros where the call wrote nothing.
      out.WriteBlock(record.data(), 692);
      return true;
    }
    case 1019: {
      in.ReadWord();
      const std::string condition = in.ReadText();
      out.WriteSmallInt(static_cast<int16_t>(VlnAddTableLink(session_, condition.c_str())));
      return true;
    }
    case 1027: {
      in.ReadWord();
      // The client reads the text with its own capacity: send it whole.
      const int32_t length = VlnGetTableLinks(session_, nullptr, 0);
      // The first call, with no buffer, asks for the length alone. A negative status is clamped to
      // 0 and leaves room for the closing zero; at the upper end the text is held to 1,048,576
      // units.
      std::vector<uint16_t> buffer(static_cast<size_t>(std::clamp(length, 0, 1 << 20)) + 1, 0);
      VlnGetTableLinks(session_, buffer.data(), static_cast<int32_t>(buffer.size()) - 1);
      out.WriteWord(static_cast<uint16_t>(length));
      size_t n = 0;
      while (buffer[n] != 0) ++n;
      out.WriteWideString(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), n));
      return true;
    }
    case 1028: {
      in.ReadWord();
      const std::u16string conditions = WideText(in);
      out.WriteSmallInt(static_cast<int16_t>(VlnSetTableLinks(session_, W(conditions))));
      return true;
    }
    case 3034: {
      const int32_t cursor = in.ReadWord();
      const int32_t n = in.ReadInteger();
      const int32_t bytes = in.ReadInteger();
      // The count and the byte length must agree, 3 records being 12 bytes. A mismatch throws, and
      // Answer turns that into false.
      if (n < 0 || bytes != n * 4) throw EVlnRemoteProtocol("Bad record list");
      NeedLeft(bytes);
      std::vector<int32_t> records(static_cast<size_t>(n));
      for (int32_t& record : records) record = in.ReadInteger();
      out.WriteSmallInt(static_cast<int16_t>(VlnMarkRecords(cursor, records.data(), n)));
      return true;
    }
    case 3037: {
      const int32_t cursor = in.ReadWord();
      const std::string index = in.ReadText();
      const std::u16string query = WideText(in);
      const int16_t mode = in.ReadSmallInt();
      out.WriteSmallInt(static_cast<int16_t>(VlnMarkFulltextMatches(cursor, index.c_str(), W(query), mode)));
      return true;
    }
    case 3038: {
      const int32_t cursor = in.ReadWord();
      const int32_t capacity = Room(in.ReadInteger());
      // The extra element gives the call a valid pointer even when the capacity is 0.
      std::vector<int32_t> records(static_cast<size_t>(capacity) + 1, 0);
      const int32_t count = VlnGetMarkedRecords(cursor, records.data(), capacity);
      out.WriteInteger(count);
      // The count goes out unchanged, but the list is held to what the buffer has: with 10 marks
      // and room for 4, the client reads 10, then 16 bytes of records. A negative status sends an
      // empty list.
      const int32_t sent = std::clamp(count, 0, capacity);
      out.WriteInteger(sent * 4);
      for (int32_t i = 0; i < sent; ++i) out.WriteInteger(records[static_cast<size_t>(i)]);
      return true;
    }
    case 3043: {
      const int32_t cursor = in.ReadWord();
      const std::string target = in.ReadText();
      const int32_t n = in.ReadInteger();
      const int32_t bytes = in.ReadInteger();
      if (n < 0 || bytes != n * 2) throw EVlnRemoteProtocol("Bad column map");
      NeedLeft(bytes);
      std::vector<int16_t> map(static_cast<size_t>(n));
      for (int16_t& entry : map) entry = in.ReadSmallInt();
      const std::string condition = in.ReadText();
      // The file is written on this machine: only under the roots.
      const std::string resolved = roots_.Resolve(target);
      // The refusal is written as an integer, the same width as the export's own answer, so the
      // client reads one field in both cases.
      if (resolved.empty()) {
        out.WriteInteger(kVlnStatusDatabaseNotFound);
        return true;
      }
      // One entry per column of the table; missing ones leave a column out.
      const int32_t columns = VlnGetColumnCount(cursor);
      // Two entries for a table of five columns are extended by three zeros. A longer map is left
      // alone, and an empty one is not extended either but passed as null.
      if (n > 0 && columns > n) map.resize(static_cast<size_t>(columns), 0);
      out.WriteInteger(VlnExportNative(cursor, resolved.c_str(), n > 0 ? map.data() : nullptr, condition.c_str(),
                                       nullptr));
      return true;
    }
    case 2025:
      out.WriteInteger(VlnGetTableRecordCount(in.ReadWord()));
      return true;
    case 2000: {
      const int32_t relation = in.ReadWord();
      const int32_t capacity = in.ReadWord();
      const int16_t fullPath = in.ReadSmallInt();
      std::vector<char> buffer(static_cast<size_t>(capacity) + 1, 0);
      // The call takes the capacity as 16 bits with a sign, where a word of 65535 would turn into
      // -1; the cap at 32767 prevents that.
      out.WriteSmallInt(static_cast<int16_t>(VlnGetTableName(relation, buffer.data(), static_cast<int16_t>(std::min(capacity, 32767)),
                                                             static_cast<uint8_t>(fullPath))));
      WriteText(out, buffer);
      return true;
    }
    case 2009: {
      const int32_t relation = in.ReadWord();
      const int32_t capacity = in.ReadWord();
      std::vector<char> buffer(static_cast<size_t>(capacity) + 1, 0);
      out.WriteSmallInt(static_cast<int16_t>(VlnGetIndexNames(relation, buffer.data(), capacity)));
      WriteText(out, buffer);
      return true;
    }
    case 2012: {
      const int32_t relation = in.ReadWord();
      const std::string name = in.ReadText();
      const std::string definition = in.ReadText();
      const uint8_t unique = static_cast<uint8_t>(in.ReadWord());
      out.WriteSmallInt(
          static_cast<int16_t>(VlnCreateIndex(relation, name.c_str(), definition.c_str(), unique, 0, nullptr)));
      return true;
    }
    case 2013: {
      const int32_t relation = in.ReadWord();
      const std::string name = in.ReadText();
      out.WriteSmallInt(static_cast<int16_t>(VlnDeleteIndex(relation, name.c_str())));
      return true;
    }
    case 2015: {
      const int32_t relation = in.ReadWord();
      std::vector<uint8_t> header(268, 0);
      out.WriteSmallInt(static_cast<int16_t>(VlnGetTableHeader(relation, header.data())));
      out.WriteBlock(header.data(), 268);
      return true;
    }
    case 2023: {
      const int32_t relation = in.ReadWord();
      const std::string name = in.ReadText();
      const std::string columns = in.ReadText();
      const std::string dictionary = in.ReadText();
      out.WriteSmallInt(static_cast<int16_t>(
          VlnAddFulltextIndex(relation, name.c_str(), columns.c_str(), dictionary.c_str(), nullptr)));
      return true;
    }
    case 3050: {
      const int32_t cursor = in.ReadWord();
      const std::string order = in.ReadText();
      const int16_t moveMarks = in.ReadSmallInt();
      // Brought down to 0 or 1, so that each value other than zero counts as yes.
      out.WriteSmallInt(static_cast<int16_t>(VlnSetIndex(cursor, order.c_str(), moveMarks != 0 ? 1 : 0)));
      return true;
    }
    case 2005:
    case 2007:
    case 2017:
    case 2028: {
      const int32_t relation = in.ReadWord();
      // Closing the relation shares this branch with the three counts because its request has the
      // same shape: one relation in, one small integer out.
      const int32_t answer = code == 2005   ? VlnGetCheckCount(relation)
                             : code == 2007 ? VlnGetFulltextIndexCount(relation)
                             : code == 2017 ? VlnGetForeignKeyCount(relation)
                                            : VlnCloseRelation(relation);
      out.WriteSmallInt(static_cast<int16_t>(answer));
      return true;
    }
    case 3094:
    case 3100:
    case 3117: {
      const int32_t cursor = in.ReadWord();
      const uint16_t value = in.ReadWord();
      // The word is used whole as a column number for 3094; the other two codes take its low byte
      // as an option.
      const int32_t answer = code == 3094   ? VlnGetColumnType(cursor, value)
                             : code == 3100 ? VlnSetMarkOrder(cursor, static_cast<uint8_t>(value))
                                            : VlnRefreshCursor(cursor, static_cast<uint8_t>(value));
      out.WriteSmallInt(static_cast<int16_t>(answer));
      return true;
    }
    case 3096: {
      const int32_t cursor = in.ReadWord();
      out.WriteSmallInt(static_cast<int16_t>(VlnPutIdValue(cursor, in.ReadInteger())));
      return true;
    }
    case 3049: {
      const int32_t cursor = in.ReadWord();
      const int16_t transaction = in.ReadSmallInt();
      out.WriteSmallInt(static_cast<int16_t>(VlnDeleteMarkedRecords(cursor, nullptr, transaction != 0 ? 1 : 0)));
      return true;
    }
    case 3055:
    case 3066:
    case 3108:
    case 3112: {
      const int32_t cursor = in.ReadWord();
      const std::string text = in.ReadText();
      const int32_t answer = code == 3055   ? VlnCheckAssignment(cursor, text.c_str())
                             : code == 3066 ? VlnGetColumnNumber(cursor, text.c_str())
                             : code == 3108 ? VlnSelectIndex(cursor, text.c_str())
                                            : VlnSortMarks(cursor, text.c_str());
      out.WriteSmallInt(static_cast<int16_t>(answer));
      return true;
    }
    case 4010:
      out.WriteSmallInt(static_cast<int16_t>(VlnFreeStatement(in.ReadWord())));
      return true;
    case 3000: {
      const int32_t relation = in.ReadWord();
      const std::string name = in.ReadText();
      out.WriteSmallInt(static_cast<int16_t>(VlnOpenCursor(relation, name.c_str())));
      return true;
    }
    case 3021:
    case 3024:
    case 3065:
    case 3111: {
      const int32_t cursor = in.ReadWord();
      const int32_t value = in.ReadInteger();
      // The three moves answer in 32 bits, while the mark test, 3065, answers in 16. The width
      // belongs to the code and has to stay as the client reads it.
      switch (code) {
        case 3021: out.WriteInteger(VlnMoveBy(cursor, value)); break;
        case 3024: out.WriteInteger(VlnGoToRecord(cursor, value)); break;
        case 3065: out.WriteSmallInt(static_cast<int16_t>(VlnIsMarked(cursor, value))); break;
        default: out.WriteInteger(VlnGoToPosition(cursor, value)); break;
      }
      return true;
    }
    case 3023:
    case 3109: {
      const int32_t cursor = in.ReadWord();
      const std::u16string condition = WideText(in);
      const int16_t mode = in.ReadSmallInt();
      // The two filters take the same fields but differ in the answer: an integer for 3023, a
      // small integer for 3109.
      if (code == 3023)
        out.WriteInteger(VlnSetFilter(cursor, W(condition), mode, nullptr));
      else
        out.WriteSmallInt(static_cast<int16_t>(VlnSetSqlFilter(cursor, W(condition), mode)));
      return true;
    }
    case 3086: {
      const int32_t cursor = in.ReadWord();
      const int32_t size = Room(in.ReadInteger());
      std::vector<uint8_t> record(static_cast<size_t>(size), 0);
      const int32_t status = VlnGetRecord(cursor, record.data(), size);
      out.WriteSmallInt(static_cast<int16_t>(status));
      // The block has the full size asked for even when the call failed, so the client can read it
      // without looking at the status first.
      out.WriteBlock(record.data(), size);
      return true;
    }
    case 3088: {
      const int32_t cursor = in.ReadWord();
      const int32_t size = in.ReadInteger();
      NeedLeft(size);
      std::vector<uint8_t> record(static_cast<size_t>(size), 0);
      // A block whose length differs from the announced size throws, so the record is not set from
      // partly filled data. A size of 0 passes and gives the call null.
      if (in.ReadBlock(record.data(), size) != size) throw EVlnRemoteProtocol("Short record");
      out.WriteSmallInt(static_cast<int16_t>(VlnSetRecord(cursor, size > 0 ? record.data() : nullptr, size)));
      return true;
    }
    case 3500: {
      const int32_t cursor = in.ReadWord();
      const int32_t column = in.ReadWord();
      const int32_t hint = in.ReadInteger();
      // One transfer at a time for the whole worker, even on another cursor. The refusal still
      // carries a tag of 0, since the client reads a length and a tag in each case.
      if (blobOpen_) {
        out.WriteInteger(kBlobBusy);
        out.WriteSmallInt(0);
        return true;
      }
      int16_t tag = 0;
      const int32_t size = VlnOpenBlob(cursor, column, hint, &tag);
      if (size >= 0) {
        // The whole value is fetched when it is opened; the pieces asked for by 3501 then come
        // from this copy and not from the cursor.
        blobData_.assign(static_cast<size_t>(size), '\0');
        const int32_t read = VlnReadBlobData(cursor, reinterpret_cast<uint8_t*>(blobData_.data()), size);
        if (read < 0) {
          out.WriteInteger(read);
          out.WriteSmallInt(tag);
          return true;
        }
        // Set after the read has succeeded, so a failed open leaves no transfer to be ended. A
        // value of length 0 opens one too, and the worker stays busy until 3502 arrives.
        blobOpen_ = true;
        blobCursor_ = cursor;
        blobLength_ = -1;  // reading
      }
      out.WriteInteger(size);
      out.WriteSmallInt(tag);
      return true;
    }
    case 3501: {
      const int32_t cursor = in.ReadWord();
      const int32_t offset = in.ReadInteger();
      const int32_t piece = in.ReadInteger();
      // A length of 0 or more marks a transfer that writes, so pieces cannot be read from a value
      // that is still being sent.
      if (!blobOpen_ || blobLength_ >= 0 || cursor != blobCursor_) {
        out.WriteSmallInt(kBlobNoTransfer);
        return true;
      }
      const int64_t size = static_cast<int64_t>(blobData_.size());
      // The piece is compared with what is left behind the offset: of 10 bytes, offset 8 leaves 2,
      // so a piece of 3 is refused. The transfer stays open after a refusal, and the client may
      // ask again.
      if (offset < 0 || piece < 0 || offset > size || piece > size - offset) {
        out.WriteSmallInt(kBlobOutside);
        return true;
      }
      out.WriteSmallInt(0);
      out.WriteBytes(blobData_.data() + offset, piece);
      return true;
    }
    case 3502:
    case 3505: {
      const int32_t cursor = in.ReadWord();
      const bool writing = code == 3505;
      // 3502 ends a reading transfer and 3505 a writing one. An end of the wrong kind is refused
      // and leaves the transfer open.
      if (!blobOpen_ || cursor != blobCursor_ || writing != (blobLength_ >= 0)) {
        out.WriteSmallInt(kBlobNoTransfer);
        return true;
      }
      int32_t status = 0;
      if (writing) {
        // The value is written only when it came in whole: 7 bytes of an announced 10 give
        // kBlobOutside and leave the column untouched.
        status = static_cast<int32_t>(blobData_.size()) != blobLength_
                     ? kBlobOutside
                     : VlnWriteBlob(cursor, blobColumn_, reinterpret_cast<const uint8_t*>(blobData_.data()),
                                    blobLength_);
      }
      // Closed whatever the status was, so after a failed write the client has to start again with
      // 3503 and is not told that a transfer is busy.
      blobOpen_ = false;
      blobData_.clear();
      out.WriteSmallInt(static_cast<int16_t>(status));
      return true;
    }
    case 3503: {
      const int32_t cursor = in.ReadWord();
      const int32_t column = in.ReadWord();
      const int32_t length = in.ReadInteger();
      if (blobOpen_) {
        out.WriteSmallInt(kBlobBusy);
        return true;
      }
      // Refused at the announcement, before any piece is collected; together with the check in
      // 3504 this bounds the memory that one value can take.
      if (length < 0 || length > limits_.maxBlobLength) {
        out.WriteSmallInt(kBlobOutside);
        return true;
      }
      if (length == 0) {
        // The client sends no pieces and no end for an empty value.
        out.WriteSmallInt(static_cast<int16_t>(VlnWriteBlob(cursor, column, nullptr, 0)));
        return true;
      }
      // The pieces are gathered in memory from here on, and the column is not written before 3505.
      // The length, at least 1 at this point, also marks the transfer as a writing one.
      blobOpen_ = true;
      blobCursor_ = cursor;
      blobColumn_ = column;
      blobLength_ = length;
      blobData_.clear();
      out.WriteSmallInt(0);
      return true;
    }
    case 3504: {
      const int32_t cursor = in.ReadWord();
      const int32_t offset = in.ReadInteger();
      const int32_t n = in.ReadInteger();
      NeedLeft(n);
      std::string piece(static_cast<size_t>(n), '\0');
      // The bytes are taken out of the request before the state is tested, so that a refused piece
      // still leaves the request read to its end.
      in.ReadBytes(piece.data(), n);
      if (!blobOpen_ || blobLength_ < 0 || cursor != blobCursor_) {
        out.WriteSmallInt(kBlobNoTransfer);
        return true;
      }
      // Pieces come in order; one that does not continue the value or
      // reaches past its announced length is refused.
      if (offset != static_cast<int32_t>(blobData_.size()) || n > blobLength_ - offset) {
        out.WriteSmallInt(kBlobOutside);
        return true;
      }
      blobData_ += piece;
      out.WriteSmallInt(0);
      return true;
    }
    default:
      // The chain stops at the first handler that takes the code. The session and relation
      // handlers read nothing for a code they do not know, so the next one still finds the request
      // at its first field.
      return VlnServeSessionRequest(code, session_, in, out) || VlnServeRelationRequest(code, session_, in, out) ||
             VlnServeCursorRequest(code, in, out);
  }
}
