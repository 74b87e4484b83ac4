// The cursor, blob and statement requests of the remote session against
// hand-written wire bytes, and blob transfers piece by piece.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/relations/remote/VlnRemoteSession.h"
#include "engine/relations/testsupport/RemotePeer.h"

using namespace RemoteWire;

namespace {

// Local session 2, server session 6; cursor 9 of the server is 2 * 256 + 9
// here, relation slot 4 is (2 - 1) * 256 + 4 here and (6 - 1) * 256 + 4
// there.
constexpr uint16_t kLocal = 2;
// Evaluates to 521. The low byte is the server's own cursor number and the high part is the local
// session, so the same cursor has a different value on each side.
constexpr int32_t kCursor = kLocal * 256 + 9;
// 515 here. Only the 3 goes over the wire when this cursor is passed as an argument.
constexpr int32_t kMaster = kLocal * 256 + 3;
// 260 here, but 5 * 256 + 4 = 1284 in the requests, because a relation keeps a session part on the
// wire while a cursor loses it.
constexpr int32_t kRelation = (kLocal - 1) * 256 + 4;
// What each cursor request must carry for kCursor: the server's 9, not the local 521. A session
// that forgot to strip its own part would fail nearly every comparison below.
const std::string C = W(9);

// Reinterprets the literal in place without a copy. Both types are 16 bits wide here, and string
// literals live for the whole program, so the pointer stays valid for the call.
const uint16_t* Wz(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

// Every test gets a fresh peer and a newly connected session, so the expected bytes never depend
// on an earlier test.
class RemoteCursorWire : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t number = 0;
    // The answer to the connect gives the session its server number, 6. The relation numbers
    // expected later, 5 * 256 + 4, follow from it, so a failed assertion here keeps the test body
    // from running.
    peer_.Accept(Answer(1) + W(6), [&] { number = session_.Connect(kLocal); });
    ASSERT_EQ(number, 6);
  }

  // Runs one call against one prepared answer and checks both directions: the bytes the session
  // sent and the value it made of the reply. The checks are non-fatal, so a table or a long test
  // goes on after a mismatch and reports each wrong request by its code.
  void Expect(const std::string& request, const std::string& answer, const std::function<int32_t()>& call,
              int32_t result) {
    int32_t got = 0;
    const std::string sent = peer_.Serve(answer, [&] { got = call(); });
    // Takes the request code, low byte first, from bytes 2 and 3 of the expected request; 3001 is
    // B9 0B there. The uint8_t casts keep a byte such as B9 from being sign-extended where char is
    // signed. A request shorter than four bytes is reported as code 0.
    const int code = request.size() >= 4 ? (uint8_t(request[2]) | uint8_t(request[3]) << 8) : 0;
    EXPECT_EQ(sent, request) << "code " << code;
    EXPECT_EQ(got, result) << "code " << code;
  }

  // Declared before the session, so it is constructed first and destroyed last; the session never
  // outlives its peer.
  ThreadPeer peer_;
  TVlnRemoteSession session_{"/db", "localhost"};
};

// These methods share one signature and one request shape, so a table covers them. The negative
// answers check that an error code reaches the caller with its sign, and values such as 70000
// check that a result wider than 16 bits is not cut.
TEST_F(RemoteCursorWire, RequestsWithTheCursorAlone) {
  struct Case {
    uint16_t code;
    // Only methods taking a single int32_t and returning int32_t fit here; a request with further
    // fields belongs in the next test.
    int32_t (TVlnRemoteSession::*method)(int32_t);
    std::string answer;
    int32_t result;
  };
  const Case cases[] = {
      {3001, &TVlnRemoteSession::CloseCursor, H(0), 0},
      {3002, &TVlnRemoteSession::AppendRecord, H(0), 0},
      {3003, &TVlnRemoteSession::PostInsert, H(-26), -26},
      {3004, &TVlnRemoteSession::CancelInsert, H(0), 0},
      {3005, &TVlnRemoteSession::DeleteRecord, H(-20), -20},
      {3006, &TVlnRemoteSession::EditRecord, H(0), 0},
      {3007, &TVlnRemoteSession::PostEdit, H(-25), -25},
      {3008, &TVlnRemoteSession::CancelEdit, H(0), 0},
      {3011, &TVlnRemoteSession::GetOrder, H(2), 2},
      {3014, &TVlnRemoteSession::GetColumnCount, H(12), 12},
      {3015, &TVlnRemoteSession::GetRecordCount, I(70000), 70000},
      {3019, &TVlnRemoteSession::FirstRecord, I(1), 1},
      {3020, &TVlnRemoteSession::LastRecord, I(69999), 69999},
      {3022, &TVlnRemoteSession::GetRecordNumber, I(-11), -11},
      {3057, &TVlnRemoteSession::GetMarkCount, I(40000), 40000},
      {3061, &TVlnRemoteSession::UnmarkRecord, H(0), 0},
      {3063, &TVlnRemoteSession::ClearMarks, H(0), 0},
      {3071, &TVlnRemoteSession::MarkDuplicates, I(3), 3},
      {3075, &TVlnRemoteSession::AppendCopy, H(0), 0},
      {3085, &TVlnRemoteSession::GetRecordSize, H(1200), 1200},
      {3089, &TVlnRemoteSession::EmptyTable, H(-30), -30},
      {3093, &TVlnRemoteSession::CanModify, H(1), 1},
      {3098, &TVlnRemoteSession::IsSequenced, H(0), 0},
      {3110, &TVlnRemoteSession::GetSequenceNo, I(77), 77},
      {3115, &TVlnRemoteSession::GetTableLevel, H(5), 5},
      {30054, &TVlnRemoteSession::GetRecordId, I(123456789), 123456789},
  };
  for (const Case& c : cases)
    Expect(Ask(c.code) + C, Answer(c.code) + c.answer, [&] { return (session_.*c.method)(kCursor); }, c.result);
}

// Each request here has its own field layout, so the expected bytes are spelled out per call.
// Numbers that name a cursor or relation must be translated both ways, while counts, flags and
// error codes pass through without a session part.
TEST_F(RemoteCursorWire, RequestsWithFields) {
  auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  // Relation 260 goes out as 1284, and the server's cursor 17 comes back as 2 * 256 + 17 = 529.
  Expect(Ask(3000) + W(5 * 256 + 4) + T("Liste"), Answer(3000) + W(17),
         [&] { return session_.OpenCursor(kRelation, "Liste"); }, kLocal * 256 + 17);
  // A null name is sent as an empty text. The negative answer must be returned as it is; adding
  // the session part would turn -2 into 510, which looks like a valid cursor.
  Expect(Ask(3000) + W(5 * 256 + 4) + T(""), Answer(3000) + H(-2), [&] { return session_.OpenCursor(kRelation, nullptr); },
         -2);
  {
    int16_t match = 0;
    // The reply holds two values: the first is the return value, the second goes out through
    // match.
    Expect(Ask(3009) + C + W(3) + U(u"Rot"), Answer(3009) + I(42) + H(1),
           [&] { return session_.FindLinkTarget(kCursor, 3, Wz(u"Rot"), &match); }, 42);
    EXPECT_EQ(match, 1);
  }
  {
    // One byte more than the 7 passed below: the limit counts characters without the terminator.
    // The nine characters of NameIndex are cut to seven, and the terminator takes the eighth byte.
    char name[8];
    Expect(Ask(3010) + C, Answer(3010) + H(0) + T("NameIndex"), [&] { return session_.GetOrderName(kCursor, name, 7); },
           0);
    EXPECT_STREQ(name, "NameInd");
  }
  Expect(Ask(3021) + C + I(-5), Answer(3021) + I(-5), [&] { return session_.MoveBy(kCursor, -5); }, -5);
  Expect(Ask(3023) + C + U(u"Ort='Bonn'") + H(1), Answer(3023) + I(12),
         [&] { return session_.SetFilter(kCursor, Wz(u"Ort='Bonn'"), 1); }, 12);
  Expect(Ask(3024) + C + I(99), Answer(3024) + I(99), [&] { return session_.GoToRecord(kCursor, 99); }, 99);
  {
    const std::string column = Pattern(568, 21);
    uint8_t record[568] = {};
    Expect(Ask(3025) + C + W(2), Answer(3025) + H(0) + B(column),
           [&] { return session_.GetColumnInfo(kCursor, 2, record); }, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 568), column);
  }
  // The second cursor argument is translated as well: 515 goes out as 3.
  Expect(Ask(3028) + C + W(3), Answer(3028) + H(0), [&] { return session_.AppendLinked(kCursor, kMaster); }, 0);
  Expect(Ask(3033) + C + T("Name") + I(4) + I(8), Answer(3033) + H(-1),
         [&] { return session_.CompareRecords(kCursor, "Name", 4, 8); }, -1);
  {
    const int32_t records[3] = {5, 70000, -1};
    // The count sent is 3 records, not the size of the block in bytes.
    Expect(Ask(3034) + C + I(3) + B(I(5) + I(70000) + I(-1)), Answer(3034) + H(0),
           [&] { return session_.MarkRecords(kCursor, records, 3); }, 0);
  }
  Expect(Ask(3037) + C + T("Volltext") + U(u"Haus") + H(2), Answer(3037) + H(7),
         [&] { return session_.MarkFulltextMatches(kCursor, "Volltext", Wz(u"Haus"), 2); }, 7);
  {
    int32_t records[2] = {0, 0};
    // The caller's room of 2 is sent along. The result is the 5 the server reports, so it may
    // exceed the number of entries filled, and a caller must not use it as the bound of the array.
    Expect(Ask(3038) + C + I(2), Answer(3038) + I(5) + B(I(11) + I(12)),
           [&] { return session_.GetMarkedRecords(kCursor, records, 2); }, 5);
    EXPECT_EQ(records[0], 11);
    EXPECT_EQ(records[1], 12);
  }
  Expect(Ask(3042) + C + I(-1) + H(1), Answer(3042) + I(4), [&] { return session_.MoveToMarked(kCursor, -1, 1); }, 4);
  // The argument 7 goes out as 1: this flag is reduced to 0 or 1 before sending.
  Expect(Ask(3049) + C + H(1), Answer(3049) + H(0), [&] { return session_.DeleteMarkedRecords(kCursor, 7); }, 0);
  Expect(Ask(3050) + C + T("Name") + H(0), Answer(3050) + H(-16), [&] { return session_.SetIndex(kCursor, "Name", 0); },
         -16);
  // The reverse translation: the server's 1284 becomes 260, the value a local caller would pass to
  // OpenCursor.
  Expect(Ask(3052) + C, Answer(3052) + W(5 * 256 + 4), [&] { return session_.GetCursorRelation(kCursor); }, kRelation);
  {
    char key[16];
    Expect(Ask(3053) + C + W(15), Answer(3053) + H(0) + T("MEIER"), [&] { return session_.GetKeyText(kCursor, key, 15); },
           0);
    EXPECT_STREQ(key, "MEIER");
  }
  Expect(Ask(3055) + C + T("Preis:=1"), Answer(3055) + H(-7), [&] { return session_.CheckAssignment(kCursor, "Preis:=1"); },
         -7);
  Expect(Ask(3056) + C + T("Preis>0") + T("Preis:=0") + H(1), Answer(3056) + I(250),
         [&] { return session_.UpdateRecords(kCursor, "Preis>0", "Preis:=0", 1); }, 250);
  {
    uint8_t exact = 1;
    // exact is both input and output: its 1 is sent with the request, then the reply overwrites it
    // with 0.
    Expect(Ask(3058) + C + T("Name") + U(u"Mei") + B("\x01"), Answer(3058) + I(17) + B(std::string(1, '\0')),
           [&] { return session_.FindKey(kCursor, "Name", Wz(u"Mei"), &exact); }, 17);
    EXPECT_EQ(exact, 0);
  }
  {
    const std::string key = Pattern(10, 22);
    uint8_t exact = 0;
    // The key may hold arbitrary bytes, so its length of 10 goes ahead of it. As above, exact is
    // sent with its old value and replaced by the reply.
    Expect(Ask(3059) + C + T("ID") + I(10) + B(key) + H(0), Answer(3059) + I(3) + H(1),
           [&] { return session_.FindRecord(kCursor, "ID", bytes(key), 10, &exact); }, 3);
    EXPECT_EQ(exact, 1);
  }
  {
    const std::string usage = Pattern(24, 23);
    uint8_t record[24] = {};
    // The request does not mention the caller's 24 bytes. The server states the size in its reply,
    // so the session can only compare it with the room afterwards.
    Expect(Ask(3060) + C, Answer(3060) + H(0) + I(24) + B(usage),
           [&] { return session_.GetTableUsage(kCursor, record, 24); }, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 24), usage);
  }
  Expect(Ask(3065) + C + I(0), Answer(3065) + H(1), [&] { return session_.IsMarked(kCursor, 0); }, 1);
  Expect(Ask(3066) + C + T("Ort"), Answer(3066) + H(4), [&] { return session_.GetColumnNumber(kCursor, "Ort"); }, 4);
  {
    uint8_t out[8];
    // The fill makes a write beyond the limit visible. The reply brings five bytes for a limit of
    // 4, so the fifth byte must still be EE; it also shows that no terminator is added.
    std::memset(out, 0xEE, sizeof out);
    Expect(Ask(3069) + C + T("") + U(u"Preis*2") + I(4), Answer(3069) + H(0) + T("\x01\x02\x03\x04\x05"),
           [&] { return session_.EvaluateOnCursor(kCursor, out, Wz(u"Preis*2"), 4); }, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "\x01\x02\x03\x04\xEE");
  }
  Expect(Ask(3070) + C + I(1) + I(2) + I(3), Answer(3070) + H(0), [&] { return session_.SetLinkPair(kCursor, 1, 2, 3); },
         0);
  {
    const std::string search = Pattern(1636, 24);
    // The call passes no length: the method reads exactly 1636 bytes from the pointer, so a caller
    // must supply a block of that size.
    Expect(Ask(3072) + C + B(search) + H(1), Answer(3072) + I(9),
           [&] { return session_.FulltextSearch(kCursor, bytes(search), 1); }, 9);
  }
  // The wire order differs from the parameter order: the name goes before the condition. The
  // returned 9 is translated to 521 like any cursor.
  Expect(Ask(3073) + C + W(3) + I(12) + Z("Name") + Z("$a[ID]=$b[A]"), Answer(3073) + W(9),
         [&] { return session_.LinkCursor(kCursor, kMaster, 12, "$a[ID]=$b[A]", "Name"); }, kCursor);
  // Both null texts go out empty. A zero answer stays 0 and is not turned into 2 * 256 + 0 = 512,
  // so callers can still tell that there is no cursor.
  Expect(Ask(3073) + C + W(3) + I(12) + Z("") + Z(""), Answer(3073) + H(0),
         [&] { return session_.LinkCursor(kCursor, kMaster, 12, nullptr, nullptr); }, 0);
  {
    const std::string record = Pattern(40, 25);
    uint8_t buffer[32];
    // The reply carries 40 bytes for a buffer of 32; only the first 32 may be copied.
    Expect(Ask(3086) + C + I(32), Answer(3086) + H(0) + B(record), [&] { return session_.GetRecord(kCursor, buffer, 32); },
           0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 32), record.substr(0, 32));
    Expect(Ask(3088) + C + I(40) + B(record), Answer(3088) + H(0),
           [&] { return session_.SetRecord(kCursor, bytes(record), 40); }, 0);
  }
  Expect(Ask(3090) + C + W(4) + W(5) + T("Gelb"), Answer(3090) + H(2),
         [&] { return session_.GetEnumOrdinal(kCursor, 4, "Gelb"); }, 2);
  Expect(Ask(3094) + C + W(4), Answer(3094) + H(18), [&] { return session_.GetColumnType(kCursor, 4); }, 18);
  // The id is 32 bits: 100000 does not fit a W.
  Expect(Ask(3096) + C + I(100000), Answer(3096) + H(0), [&] { return session_.PutIdValue(kCursor, 100000); }, 0);
  Expect(Ask(3100) + C + W(1), Answer(3100) + H(0), [&] { return session_.SetMarkOrder(kCursor, 1); }, 0);
  Expect(Ask(3108) + C + T("Name"), Answer(3108) + H(0), [&] { return session_.SelectIndex(kCursor, "Name"); }, 0);
  Expect(Ask(3109) + C + U(u"Ort = 'Bonn'") + H(0), Answer(3109) + H(-46),
         [&] { return session_.SetSqlFilter(kCursor, Wz(u"Ort = 'Bonn'"), 0); }, -46);
  Expect(Ask(3111) + C + I(50), Answer(3111) + I(3500), [&] { return session_.GoToPosition(kCursor, 50); }, 3500);
  Expect(Ask(3112) + C + T("Name"), Answer(3112) + H(0), [&] { return session_.SortMarks(kCursor, "Name"); }, 0);
  {
    uint16_t text[6] = {};
    // The limit counts 16-bit units without the terminator: five of Dunkelrot's nine characters
    // fit, and the sixth unit of the array ends the text.
    Expect(Ask(3116) + C + H(3) + I(77) + W(5), Answer(3116) + H(0) + U(u"Dunkelrot"),
           [&] { return session_.GetLinkText(kCursor, 3, 77, text, 5); }, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(text)), u"Dunke");
  }
  Expect(Ask(3117) + C + W(1), Answer(3117) + H(1), [&] { return session_.RefreshCursor(kCursor, 1); }, 1);
  {
    int16_t tag = 0;
    Expect(Ask(3500) + C + W(6) + I(0), Answer(3500) + I(10000) + H(2),
           [&] { return session_.OpenBlob(kCursor, 6, 0, &tag); }, 10000);
    EXPECT_EQ(tag, 2);
  }
  // A statement number is translated like a cursor: 515 here, 3 on the wire.
  Expect(Ask(4010) + W(3), Answer(4010) + H(0), [&] { return session_.FreeStatement(kLocal * 256 + 3); }, 0);
}

// A usage record longer than the caller's room is refused whole, as the
// local call refuses it, and the caller's record stays as it was.
TEST_F(RemoteCursorWire, TableUsageThatDoesNotFitIsRefused) {
  // 304 bytes, far more than the 40 offered below. The server answers with success, so the -103
  // comes from the session itself.
  const std::string usage = Pattern(28 + 276, 5);
  uint8_t record[40];
  // A known fill shows even a partial copy, which a check of the result alone would miss.
  std::memset(record, 0x5A, sizeof record);
  Expect(Ask(3060) + C, Answer(3060) + H(0) + I(static_cast<int32_t>(usage.size())) + B(usage),
         [&] { return session_.GetTableUsage(kCursor, record, 40); }, -103);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 40), std::string(40, '\x5A'));
  // With no room at all the result is the same, and the null pointer must not be written to.
  Expect(Ask(3060) + C, Answer(3060) + H(0) + I(static_cast<int32_t>(usage.size())) + B(usage),
         [&] { return session_.GetTableUsage(kCursor, nullptr, 0); }, -103);
}

// The caller gives a record without its length, so the session first asks for the record size with
// 3085 and uses the 20 it gets as the length field and as the number of bytes to read from the
// pointer.
TEST_F(RemoteCursorWire, OpenLinkTableCursorAsksTheRecordSizeFirst) {
  const std::string record = Pattern(20, 26);
  int32_t got = 0;
  const std::vector<std::string> requests = peer_.ServeEach(
      {Answer(3085) + H(20), Answer(3067) + W(11)},
      [&] { got = session_.OpenLinkTableCursor(kCursor, reinterpret_cast<const uint8_t*>(record.data()), "Farbe"); });
  // Fatal, because the lines below index into the vector.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], Ask(3085) + C);
  EXPECT_EQ(requests[1], Ask(3067) + C + I(20) + B(record) + T("Farbe"));
  EXPECT_EQ(got, kLocal * 256 + 11);
  // A failing size ends the call.
  Expect(Ask(3085) + C, Answer(3085) + H(-101),
         [&] { return session_.OpenLinkTableCursor(kCursor, reinterpret_cast<const uint8_t*>(record.data()), "x"); },
         -101);
}

TEST_F(RemoteCursorWire, BlobReadGoesInPiecesOf4096) {
  // 10000 bytes make two full pieces and a rest: 4096 + 4096 + 1808. The uneven total checks that
  // the last request asks only for what is left.
  const std::string blob = Pattern(10000, 27);
  std::vector<std::string> answers;
  for (int offset = 0; offset < 10000; offset += 4096)
    answers.push_back(Answer(3501) + H(0) + blob.substr(offset, std::min(4096, 10000 - offset)));
  // The read ends with its own request, 3502, after the last piece.
  answers.push_back(Answer(3502) + H(0));
  std::vector<uint8_t> buffer(10000);
  int32_t got = -1;
  const std::vector<std::string> requests =
      peer_.ServeEach(answers, [&] { got = session_.ReadBlobData(kCursor, buffer.data(), 10000); });
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0], Ask(3501) + C + I(0) + I(4096));
  EXPECT_EQ(requests[1], Ask(3501) + C + I(4096) + I(4096));
  EXPECT_EQ(requests[2], Ask(3501) + C + I(8192) + I(1808));
  EXPECT_EQ(requests[3], Ask(3502) + C);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), blob);
}

// The second of three pieces fails. The third must not be requested, yet 3502 still goes out, and
// its success must not replace the -201 handed to the caller.
TEST_F(RemoteCursorWire, AFailingBlobPieceStopsTheReadButNotItsEnd) {
  std::vector<uint8_t> buffer(10000);
  int32_t got = 0;
  const std::vector<std::string> requests = peer_.ServeEach(
      {Answer(3501) + H(0) + std::string(4096, 'a'), Answer(3501) + H(-201), Answer(3502) + H(0)},
      [&] { got = session_.ReadBlobData(kCursor, buffer.data(), 10000); });
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2], Ask(3502) + C);
  EXPECT_EQ(got, -201);
}

TEST_F(RemoteCursorWire, BlobWriteGoesInPiecesOf32768) {
  // 70000 splits into 32768 + 32768 + 4464, and the offsets 32768 and 65536 need more than a
  // signed 16-bit field.
  const std::string blob = Pattern(70000, 28);
  int32_t got = -1;
  // Five requests in a fixed order: the begin with the total size, three pieces each with its
  // offset, and the end. Only the last piece answers 3, so the result shows which reply the method
  // returns; the 0 of the end must not override it.
  const std::vector<std::string> requests = peer_.ServeEach(
      {Answer(3503) + H(0), Answer(3504) + H(0), Answer(3504) + H(0), Answer(3504) + H(3), Answer(3505) + H(0)},
      [&] { got = session_.WriteBlob(kCursor, 6, reinterpret_cast<const uint8_t*>(blob.data()), 70000); });
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0], Ask(3503) + C + W(6) + I(70000));
  EXPECT_EQ(requests[1], Ask(3504) + C + I(0) + B(blob.substr(0, 32768)));
  EXPECT_EQ(requests[2], Ask(3504) + C + I(32768) + B(blob.substr(32768, 32768)));
  EXPECT_EQ(requests[3], Ask(3504) + C + I(65536) + B(blob.substr(65536, 4464)));
  EXPECT_EQ(requests[4], Ask(3505) + C);
  // The last piece's status.
  EXPECT_EQ(got, 3);
}

// With no bytes to send there is neither a piece nor a 3505, so the begin's status is the result.
TEST_F(RemoteCursorWire, AnEmptyBlobSendsOnlyTheBegin) {
  Expect(Ask(3503) + C + W(6) + I(0), Answer(3503) + H(0), [&] { return session_.WriteBlob(kCursor, 6, nullptr, 0); }, 0);
  // A non-null pointer with length 0 must act like the null above. The later call claims 5 bytes
  // of this one-byte array, which works only because the refused begin ends the call before the
  // data is read.
  const uint8_t none[1] = {0};
  Expect(Ask(3503) + C + W(6) + I(0), Answer(3503) + H(0), [&] { return session_.WriteBlob(kCursor, 6, none, 0); }, 0);
  // A refused begin sends nothing more.
  Expect(Ask(3503) + C + W(6) + I(5), Answer(3503) + H(-55), [&] { return session_.WriteBlob(kCursor, 6, none, 5); },
         -55);
  // The next request is answered in step: nothing was left behind.
  Expect(Ask(3001) + C, Answer(3001) + H(0), [&] { return session_.CloseCursor(kCursor); }, 0);
}

}  // namespace
