// One fuzz input for the remote session's answer decoding, shared by the
// fuzz target and the test that replays its corpus.  Input: a selector
// byte (which request, over the table of every request the client sends),
// a flag byte (bit 0: the bytes follow a correct answer head, so decoding
// gets past it), a capacity byte (the caller's buffer sizes), then the
// answer's bytes.  The caller's buffers are exactly as large as the call
// says, so the address checker sees any write beyond them.  Answers false
// when a rule breaks: a failed round trip must close the connection, and a
// call after that must answer -106.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/remote/VlnRemoteSession.h"
#include "engine/relations/remote/VlnRemoteTransport.h"

namespace remote_response_fuzz {

// Answers the login with server session 1, then each request with the
// given bytes.
class ScriptedChannel : public TVlnRemoteChannel {
 public:
  explicit ScriptedChannel(std::string answer) : answer_(std::move(answer)) {}
  // The login exchange and the call's exchanges share this one path, told apart only by the
  // counter. The request has to be copied out before the reply is written, because the same stream
  // carries both directions and the reply overwrites it.
  int32_t Exchange(ThvMemoryStream& message) override {
    // A closed channel refuses before anything is counted or recorded, so exchanges_ and the saved
    // request reflect only exchanges that took place while it was open.
    if (!open_) return -106;
    // The counter is still the number of earlier exchanges here: 0 during the login, 1 during the
    // first request after it. Later requests of a call that sends several are not kept.
    if (exchanges_ == 1)
      firstRequest_.assign(reinterpret_cast<const char*>(message.Memory()), static_cast<size_t>(message.GetSize()));
    // The explicit length 6 is needed because the literal contains zero bytes; without it the
    // string would end after the first byte. The post-increment gives the login reply when the
    // counter was 0 and answer_ for each exchange after that.
    const std::string reply = exchanges_++ == 0 ? std::string("\x02\x00\x01\x00\x01\x00", 6) : answer_;
    // The stream is resized before its memory is asked for, so that the copy has room for a reply
    // longer than the request and the pointer is taken after any reallocation.
    message.SetSize(static_cast<int64_t>(reply.size()));
    // An empty answer is a valid input; the copy is then skipped and the stream is left with size
    // 0.
    if (!reply.empty()) std::memcpy(message.Memory(), reply.data(), reply.size());
    // The session reads its answer from the current position, so the stream is rewound to the
    // reply's first byte.
    message.SetPosition(0);
    // Delivery succeeds whatever the bytes are, even for an empty or cut-off answer, so it is left
    // to the session's decoding to reject them.
    return 0;
  }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  // The first request after the login.
  const std::string& FirstRequest() const { return firstRequest_; }

 private:
  // Sent unchanged for each exchange after the login, so a call that makes several round trips
  // sees the same bytes each time.
  std::string answer_;
  // Stays empty if the call sends nothing, which RunOne reports as a broken rule.
  std::string firstRequest_;
  int exchanges_ = 0;
  // Goes from true to false once and never back, so RunOne can still see after the call that the
  // connection was closed at some point.
  bool open_ = true;
};

// Buffers of the caller, each exactly as large as the call claims.
struct Buffers {
  // The text buffers get one element more than the capacity, for the terminator: capacity 3 gives
  // 4 chars, and 4 units (8 bytes) in wide. The byte buffer has no terminator but holds at least
  // one byte, so capacity 0 still gives a usable pointer.
  explicit Buffers(int capacity)
      : n(capacity),
        text(static_cast<size_t>(capacity) + 1),
        second(static_cast<size_t>(capacity) + 1),
        wide(static_cast<size_t>(capacity) + 1),
        bytes(static_cast<size_t>(std::max(capacity, 1))),
        record(4096) {}
  // The capacity handed to the calls; RunOne takes it from one byte, so it lies in 0 to 255 and
  // survives the casts to int16_t in the table below.
  int n;
  // Two separate allocations for calls that fill two texts, so that a write past the end of one is
  // not hidden by the other.
  std::vector<char> text, second;
  std::vector<uint16_t> wide;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> record;  // the largest fixed record and more
};

// Pairs a request with the call expected to send it. RunOne compares code with the code in the
// captured request, so an entry whose method sends another code first fails on any input that
// selects it.
struct Call {
  uint16_t code;
  std::function<int32_t(TVlnRemoteSession&, Buffers&)> run;
};

// Sized records for calls that receive one: exactly their size.
inline uint8_t* Record(std::vector<uint8_t>& keep, size_t size) {
  // The vector is refilled with zeros on each use, so nothing from an earlier input shows through.
  // The pointer holds only until the next call with the same vector, since assign may reallocate.
  keep.assign(size, 0);
  return keep.data();
}

// Builds the table on first use and keeps it for the life of the process. Positions matter: the
// selector byte is an index, so inserting, removing or reordering entries changes which request a
// saved corpus input exercises. Each entry must send a request at any capacity from 0 to 255,
// because RunOne treats a missing request as a failure.
inline const std::vector<Call>& Calls() {
  // A zero-terminated 16-bit text used wherever a call wants a wide string. Being static, it can
  // be used by the lambdas without capture and outlives the building of the table.
  static const uint16_t name[] = {'K', 0};
  static const std::vector<Call> calls = [] {
    std::vector<Call> c;
    auto add = [&](uint16_t code, std::function<int32_t(TVlnRemoteSession&, Buffers&)> run) {
      c.push_back({code, std::move(run)});
    };
    // Static, because the stored lambdas use it long after the building lambda has returned; per
    // thread, so that inputs run in parallel do not share a record.
    static thread_local std::vector<uint8_t> sized;
    // Plain numbers, as no relation or cursor is opened first; the scripted answer does not depend
    // on them. The cursor is 260, which still fits the int16_t lists some calls take.
    const int32_t relation = 5, cursor = 256 + 4;
    add(1000, [](TVlnRemoteSession& s, Buffers&) { return s.CreateDatabase(0, "p", 0, 1, name); });
    add(1001, [](TVlnRemoteSession& s, Buffers&) { return s.ConnectDatabase("p", name, name, 0); });
    add(1002, [](TVlnRemoteSession& s, Buffers&) { return s.CloseDatabase(); });
    add(1003, [](TVlnRemoteSession& s, Buffers&) { return s.FreeSession(); });
    add(1004, [](TVlnRemoteSession& s, Buffers&) { return s.IsSingleFileDatabase(); });
    add(1006, [](TVlnRemoteSession& s, Buffers& b) { return s.GetTableNames(b.text.data(), b.n); });
    add(1008, [=](TVlnRemoteSession& s, Buffers&) { return s.SetPrimaryTable(relation); });
    add(1009, [](TVlnRemoteSession& s, Buffers& b) {
      // The result goes to a local that is dropped afterwards; what matters is that decoding
      // writes no more than its size.
      int16_t code = 0;
      return s.GetLastError(&code, b.text.data(), b.n);
    });
    add(1010, [](TVlnRemoteSession& s, Buffers& b) { return s.GetLastErrorText(b.wide.data(), b.n); });
    add(1011, [](TVlnRemoteSession& s, Buffers&) { return s.OpenTable(name, nullptr, 0, 0, 0); });
    add(1012, [](TVlnRemoteSession& s, Buffers&) { return s.RenameTable(name, name, nullptr); });
    add(1013, [](TVlnRemoteSession& s, Buffers&) { return s.SetPageSizes(1, 2); });
    add(1019, [](TVlnRemoteSession& s, Buffers&) { return s.AddTableLink("x"); });
    add(1020, [](TVlnRemoteSession& s, Buffers&) { return s.CloseIdleTables(); });
    add(1021, [](TVlnRemoteSession& s, Buffers&) { return s.DeleteTable(name, nullptr); });
    add(1022, [](TVlnRemoteSession& s, Buffers&) { return s.TableExists("t"); });
    add(1026, [](TVlnRemoteSession& s, Buffers&) {
      int16_t pair[2];
      return s.GetDatabaseProperties(pair);
    });
    add(1027, [](TVlnRemoteSession& s, Buffers& b) { return s.GetTableLinks(b.wide.data(), b.n); });
    add(1028, [](TVlnRemoteSession& s, Buffers&) { return s.SetTableLinks(name); });
    // The capacity travels last, after the expression, while the buffer it describes comes
    // earlier. With capacity 0 the call is told 0 although the buffer has one byte.
    add(1030, [=](TVlnRemoteSession& s, Buffers& b) {
      return s.EvaluateOnCursors({static_cast<int16_t>(cursor)}, 0, b.bytes.data(), name, b.n);
    });
    add(1031, [](TVlnRemoteSession& s, Buffers& b) {
      // The zeroed 4096-byte record is input here, and each null list is paired with a count of 0.
      return s.CreateTable(b.record.data(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    });
    add(1033, [=](TVlnRemoteSession& s, Buffers&) {
      return s.GetIndexStatistics(relation, "i", Record(sized, kVlnRemoteStatisticsSize));
    });
    add(1039, [](TVlnRemoteSession& s, Buffers& b) { return s.SetSessionParams(b.record.data()); });
    add(1040, [](TVlnRemoteSession& s, Buffers&) { return s.FindRelation(name); });
    add(1041, [](TVlnRemoteSession& s, Buffers&) { return s.SetLockParams(1, 1, 10); });
    add(1050, [=](TVlnRemoteSession& s, Buffers& b) {
      return s.Evaluate(0, {static_cast<int16_t>(cursor)}, b.bytes.data(), name, b.n);
    });
    add(1055, [](TVlnRemoteSession& s, Buffers&) {
      return s.GetDefaultSessionParams(Record(sized, kVlnRemoteParamsSize));
    });
    add(2000, [=](TVlnRemoteSession& s, Buffers& b) {
      return s.GetTableName(relation, b.text.data(), static_cast<int16_t>(b.n), 0);
    });
    add(2001, [=](TVlnRemoteSession& s, Buffers& b) {
      return s.GetLinkFields(relation, b.text.data(), b.second.data(), static_cast<int16_t>(b.n), b.n);
    });
    add(2004, [=](TVlnRemoteSession& s, Buffers& b) {
      return s.RestructureTable(relation, b.record.data(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    });
    add(2005, [=](TVlnRemoteSession& s, Buffers&) { return s.GetCheckCount(relation); });
    add(2006, [=](TVlnRemoteSession& s, Buffers&) {
      return s.GetCheckInfo(relation, 0, Record(sized, kVlnRemoteCheckSize));
    });
    add(2007, [=](TVlnRemoteSession& s, Buffers&) { return s.GetFulltextIndexCount(relation); });
    add(2008, [=](TVlnRemoteSession& s, Buffers&) {
      return s.GetFulltextIndexInfo(relation, 1, Record(sized, kVlnRemoteFulltextInfoSize));
    });
    add(2009, [=](TVlnRemoteSession& s, Buffers& b) { return s.GetIndexNames(relation, b.text.data(), b.n); });
    // Passes the real size of the byte buffer instead of n, so the smallest size tried is 1, not
    // 0.
    add(2010, [=](TVlnRemoteSession& s, Buffers& b) {
      // This list's buffer holds size bytes, terminators included.
      return s.GetLinkTableNames(relation, b.bytes.size() > 0 ? reinterpret_cast<char*>(b.bytes.data()) : nullptr,
                                 static_cast<int32_t>(b.bytes.size()));
    });
    add(2011, [=](TVlnRemoteSession& s, Buffers& b) {
      return s.GetIndexDefinition(relation, "i", b.text.data(), static_cast<int16_t>(b.n), 0, 0);
    });
    add(2012, [=](TVlnRemoteSession& s, Buffers&) { return s.CreateIndex(relation, "i", "d", 0); });
    add(2013, [=](TVlnRemoteSession& s, Buffers&) { return s.DeleteIndex(relation, "i"); });
    add(2015, [=](TVlnRemoteSession& s, Buffers&) {
      return s.GetTableHeader(relation, Record(sized, kVlnRemoteHeaderSize));
    });
    add(2017, [=](TVlnRemoteSession& s, Buffers&) { return s.GetForeignKeyCount(relation); });
    add(2018, [=](TVlnRemoteSession& s, Buffers&) {
      return s.GetForeignKeyInfo(relation, 1, Record(sized, kVlnRemoteForeignKeySize));
    });
    add(2019, [=](TVlnRemoteSession& s, Buffers& b) {
      return s.GetRelationLink(relation, relation + 1, b.text.data(), b.second.data(), static_cast<int16_t>(b.n), b.n);
    });
    add(2020, [=](TVlnRemoteSession& s, Buffers&) { return s.RegenerateIndexes(relation, "i"); });
    add(2022, [=](TVlnRemoteSession& s, Buffers&) {
      return s.CreateFulltextLinkIndex(relation, Record(sized, kVlnRemoteFulltextLinkSize));
    });
    add(2023, [=](TVlnRemoteSession& s, Buffers&) { return s.AddFulltextIndex(relation, "i", "c", "d"); });
    add(2025, [=](TVlnRemoteSession& s, Buffers&) { return s.GetTableRecordCount(relation); });
    add(2026, [=](TVlnRemoteSession& s, Buffers& b) {
      return s.GetLinkColumnNames(relation, relation + 1, b.text.data(), b.n);
    });
    add(2027, [=](TVlnRemoteSession& s, Buffers&) {
      return s.GetTableInfo(relation, Record(sized, kVlnRemoteTableInfoSize));
    });
    add(2028, [=](TVlnRemoteSession& s, Buffers&) { return s.CloseRelation(relation); });
    add(2030, [=](TVlnRemoteSession& s, Buffers& b) {
      return s.GetSideFileName(relation, "c", b.text.data(), b.n);
    });
    using Plain = int32_t (TVlnRemoteSession::*)(int32_t);
    // Methods that take just one number and return a status, listed as member pointers so that one
    // loop can register them. Another method fits here only if it has exactly this signature.
    const std::pair<uint16_t, Plain> plain[] = {
        {3001, &TVlnRemoteSession::CloseCursor},     {3002, &TVlnRemoteSession::AppendRecord},
        {3003, &TVlnRemoteSession::PostInsert},      {3004, &TVlnRemoteSession::CancelInsert},
        {3005, &TVlnRemoteSession::DeleteRecord},    {3006, &TVlnRemoteSession::EditRecord},
        {3007, &TVlnRemoteSession::PostEdit},        {3008, &TVlnRemoteSession::CancelEdit},
        {3011, &TVlnRemoteSession::GetOrder},        {3014, &TVlnRemoteSession::GetColumnCount},
        {3015, &TVlnRemoteSession::GetRecordCount},  {3019, &TVlnRemoteSession::FirstRecord},
        {3020, &TVlnRemoteSession::LastRecord},      {3022, &TVlnRemoteSession::GetRecordNumber},
        {3052, &TVlnRemoteSession::GetCursorRelation}, {3057, &TVlnRemoteSession::GetMarkCount},
        {3061, &TVlnRemoteSession::UnmarkRecord},    {3063, &TVlnRemoteSession::ClearMarks},
        {3071, &TVlnRemoteSession::MarkDuplicates},  {3075, &TVlnRemoteSession::AppendCopy},
        {3085, &TVlnRemoteSession::GetRecordSize},   {3089, &TVlnRemoteSession::EmptyTable},
        {3093, &TVlnRemoteSession::CanModify},       {3098, &TVlnRemoteSession::IsSequenced},
        {3110, &TVlnRemoteSession::GetSequenceNo},   {3115, &TVlnRemoteSession::GetTableLevel},
        {30054, &TVlnRemoteSession::GetRecordId},    {4010, &TVlnRemoteSession::FreeStatement},
    };
    // The method is copied into m because a structured binding cannot be captured by name in
    // C++17. The copy also means the lambda does not refer to the local array, which is gone once
    // the table is built.
    for (const auto& [code, method] : plain)
      add(code, [=, m = method](TVlnRemoteSession& s, Buffers&) { return (s.*m)(cursor); });
    add(3000, [=](TVlnRemoteSession& s, Buffers&) { return s.OpenCursor(relation, "c"); });
    add(3009, [=](TVlnRemoteSession& s, Buffers&) {
      int16_t match = 0;
      return s.FindLinkTarget(cursor, 1, name, &match);
    });
    add(3010, [=](TVlnRemoteSession& s, Buffers& b) { return s.GetOrderName(cursor, b.text.data(), b.n); });
    add(3021, [=](TVlnRemoteSession& s, Buffers&) { return s.MoveBy(cursor, 1); });
    add(3023, [=](TVlnRemoteSession& s, Buffers&) { return s.SetFilter(cursor, name, 0); });
    add(3024, [=](TVlnRemoteSession& s, Buffers&) { return s.GoToRecord(cursor, 1); });
    add(3025, [=](TVlnRemoteSession& s, Buffers&) {
      return s.GetColumnInfo(cursor, 1, Record(sized, kVlnRemoteColumnSize));
    });
    add(3028, [=](TVlnRemoteSession& s, Buffers&) { return s.AppendLinked(cursor, cursor + 1); });
    add(3033, [=](TVlnRemoteSession& s, Buffers&) { return s.CompareRecords(cursor, "i", 1, 2); });
    add(3034, [=](TVlnRemoteSession& s, Buffers&) {
      const int32_t records[2] = {1, 2};
      return s.MarkRecords(cursor, records, 2);
    });
    add(3037, [=](TVlnRemoteSession& s, Buffers&) { return s.MarkFulltextMatches(cursor, "i", name, 0); });
    add(3038, [=](TVlnRemoteSession& s, Buffers& b) {
      // The list holds 0 to 7 numbers: capacity 7 gives 7, capacity 8 gives 0 again. It is
      // allocated anew for each run at exactly the count passed, and an empty list is passed as
      // null.
      std::vector<int32_t> records(static_cast<size_t>(b.n % 8));
      return s.GetMarkedRecords(cursor, records.empty() ? nullptr : records.data(), static_cast<int32_t>(records.size()));
    });
    add(3042, [=](TVlnRemoteSession& s, Buffers&) { return s.MoveToMarked(cursor, 1, 0); });
    add(3049, [=](TVlnRemoteSession& s, Buffers&) { return s.DeleteMarkedRecords(cursor, 1); });
    add(3050, [=](TVlnRemoteSession& s, Buffers&) { return s.SetIndex(cursor, "i", 0); });
    add(3053, [=](TVlnRemoteSession& s, Buffers& b) { return s.GetKeyText(cursor, b.text.data(), b.n); });
    add(3055, [=](TVlnRemoteSession& s, Buffers&) { return s.CheckAssignment(cursor, "a"); });
    add(3056, [=](TVlnRemoteSession& s, Buffers&) { return s.UpdateRecords(cursor, "c", "a", 0); });
    add(3058, [=](TVlnRemoteSession& s, Buffers&) {
      uint8_t exact = 0;
      return s.FindKey(cursor, "i", name, &exact);
    });
    add(3059, [=](TVlnRemoteSession& s, Buffers& b) {
      uint8_t exact = 0;
      // The key is the first 8 bytes of the zeroed record, well inside its 4096.
      return s.FindRecord(cursor, "i", b.record.data(), 8, &exact);
    });
    add(3060, [=](TVlnRemoteSession& s, Buffers& b) { return s.GetTableUsage(cursor, b.bytes.data(), b.n); });
    add(3065, [=](TVlnRemoteSession& s, Buffers&) { return s.IsMarked(cursor, 0); });
    add(3066, [=](TVlnRemoteSession& s, Buffers&) { return s.GetColumnNumber(cursor, "c"); });
    add(3067, [=](TVlnRemoteSession& s, Buffers&) { return s.OpenLinkTableCursor(cursor, nullptr, "c"); });
    add(3069, [=](TVlnRemoteSession& s, Buffers& b) { return s.EvaluateOnCursor(cursor, b.bytes.data(), name, b.n); });
    add(3070, [=](TVlnRemoteSession& s, Buffers&) { return s.SetLinkPair(cursor, 1, 2, 3); });
    add(3072, [=](TVlnRemoteSession& s, Buffers& b) { return s.FulltextSearch(cursor, b.record.data(), 0); });
    add(3073, [=](TVlnRemoteSession& s, Buffers&) { return s.LinkCursor(cursor, cursor + 1, 1, "l", "o"); });
    add(3086, [=](TVlnRemoteSession& s, Buffers& b) { return s.GetRecord(cursor, b.bytes.data(), b.n); });
    add(3088, [=](TVlnRemoteSession& s, Buffers& b) { return s.SetRecord(cursor, b.record.data(), 16); });
    add(3090, [=](TVlnRemoteSession& s, Buffers&) { return s.GetEnumOrdinal(cursor, 1, "v"); });
    add(3094, [=](TVlnRemoteSession& s, Buffers&) { return s.GetColumnType(cursor, 1); });
    add(3096, [=](TVlnRemoteSession& s, Buffers&) { return s.PutIdValue(cursor, 100000); });
    add(3100, [=](TVlnRemoteSession& s, Buffers&) { return s.SetMarkOrder(cursor, 1); });
    add(3108, [=](TVlnRemoteSession& s, Buffers&) { return s.SelectIndex(cursor, "i"); });
    add(3109, [=](TVlnRemoteSession& s, Buffers&) { return s.SetSqlFilter(cursor, name, 0); });
    add(3111, [=](TVlnRemoteSession& s, Buffers&) { return s.GoToPosition(cursor, 1); });
    add(3112, [=](TVlnRemoteSession& s, Buffers&) { return s.SortMarks(cursor, "d"); });
    add(3116, [=](TVlnRemoteSession& s, Buffers& b) { return s.GetLinkText(cursor, 1, 1, b.wide.data(), b.n); });
    add(3117, [=](TVlnRemoteSession& s, Buffers&) { return s.RefreshCursor(cursor, 0); });
    add(3500, [=](TVlnRemoteSession& s, Buffers&) {
      int16_t tag = 0;
      return s.OpenBlob(cursor, 1, 0, &tag);
    });
    // Every piece of a transfer gets the same answer: the first piece's
    // answer decides, and a failed one ends the transfer with the end
    // request.
    add(3501, [=](TVlnRemoteSession& s, Buffers& b) {
      // Asks for the byte buffer's real size, so at least one byte is wanted even at capacity 0
      // and the read has a reason to send a piece.
      return s.ReadBlobData(cursor, b.bytes.data(), static_cast<int32_t>(b.bytes.size()));
    });
    // The data to write comes from the 4096-byte record, which covers the largest length of 255;
    // at capacity 0 the length is 0.
    add(3503, [=](TVlnRemoteSession& s, Buffers& b) { return s.WriteBlob(cursor, 1, b.record.data(), b.n); });
    return c;
  }();
  return calls;
}

// Runs one input from login to the closing check and answers whether the rules held. Writes beyond
// the buffers do not show in the result; they are left to the address checker.
inline bool RunOne(const uint8_t* data, size_t size) {
  // Too short for the three control bytes: nothing is run, and it counts as a pass rather than a
  // broken rule. Exactly 3 bytes is enough and gives an empty answer body.
  if (size < 3) return true;
  // The remainder lets any selector byte name an entry. With the 122 entries listed, 0 picks code
  // 1000, 121 picks 3503 and 122 wraps round to 1000. Changing the number of entries therefore
  // also shifts what the larger selector bytes mean.
  const Call& call = Calls()[data[0] % Calls().size()];
  std::string answer(reinterpret_cast<const char*>(data + 3), size - 3);
  // The head is the word 2 followed by the request's code, low byte first: for code 1000 (0x03E8)
  // the bytes are 02 00 E8 03. With the bit clear, the input's own bytes stand where the head
  // belongs, which exercises its checking.
  if ((data[1] & 1) != 0)
    answer = std::string{2, 0, static_cast<char>(call.code & 0xFF), static_cast<char>(call.code >> 8)} + answer;
  auto channel = std::make_unique<ScriptedChannel>(answer);
  // The session takes ownership of the channel, so a plain pointer is kept for looking at it
  // afterwards. This relies on the session holding on to the channel object even once it has
  // closed it.
  ScriptedChannel* seen = channel.get();
  TVlnRemoteSession session("/db", "localhost");
  // The scripted login hands out session number 1, so any other result means the login reply was
  // not decoded as intended.
  if (session.Connect(1, std::move(channel)) != 1) return false;
  Buffers buffers(data[2]);
  // The returned status is dropped on purpose; the checks below look at what went over the channel
  // instead.
  call.run(session, buffers);
  // The call's (first) request went out with its own head.  (Its answer may be any
  // status: -106 and -108 are also statuses a server may send.)
  const std::string& request = seen->FirstRequest();
  // The length is tested first so that the four head bytes may be indexed. A request starts with
  // the word 1, then the code, low byte first. The casts to uint8_t keep a byte such as 0xE8 from
  // turning negative where char is signed, which would spoil the combined code.
  if (request.size() < 4 || request[0] != 1 || request[1] != 0 ||
      static_cast<uint16_t>(static_cast<uint8_t>(request[2]) | (static_cast<uint8_t>(request[3]) << 8)) != call.code)
    return false;
  // A round trip that failed closed the connection: nothing more travels.
  if (!seen->IsOpen() && session.CloseDatabase() != -106) return false;
  // Reached also when the channel is still open, in which case the call's outcome is not judged
  // further.
  return true;
}

}  // namespace remote_response_fuzz
