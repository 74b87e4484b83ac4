// The cursor requests a worker hands on (see VlnServerRequests.h):
// searches by key and record, moves over marks, links between cursors and
// tables, bulk updates, evaluations on a cursor, and the descriptions of
// its columns, order, key and table usage.  The field order of each request
// mirrors the client's builder of the same code.
#include <algorithm>
#include <vector>

#include "engine/api/VlnEngineApi.h"
#include "engine/relations/remote/VlnFormatter.h"
#include "tools/vlnserver/server/VlnServerFields.h"
#include "tools/vlnserver/server/VlnServerRequests.h"

using namespace VlnServerFields;

namespace {

constexpr int32_t kColumnSize = 568;
constexpr int32_t kFulltextSearchSize = 1636;
// The longest order name: an index name, or one of the fixed names.
constexpr int32_t kOrderNameRoom = 1024;
// The table usage: a head and one entry per session slot.
constexpr int32_t kUsageHead = 28;
constexpr int32_t kUsageEntry = 276;
constexpr int32_t kMaxUsageEntries = 1 << 12;

// The table usage in a record of its own length (the head and one entry
// per slot of the lock file), however many slots that is: the client
// compares that length with its caller's room.
int32_t TableUsage(int32_t cursor, std::vector<uint8_t>& usage) {
  auto ask = [&](int32_t entries) {
    usage.assign(static_cast<size_t>(kUsageHead + kUsageEntry * entries), 0);
    return VlnGetTableUsage(cursor, usage.data(), static_cast<int32_t>(usage.size()));
  };
  int32_t high = 64;
  int32_t status = ask(high);
  for (; status == kVlnStatusBufferTooSmall && high < kMaxUsageEntries; status = ask(high)) high *= 2;
  if (status < 0) {
    usage.clear();
    return status;
  }
  int32_t low = 0;
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    if (ask(middle) == kVlnStatusBufferTooSmall)
      low = middle + 1;
    else
      high = middle;
  }
  status = ask(high);
  if (status < 0) usage.clear();
  return status;
}

}  // namespace

bool VlnServeCursorRequest(uint16_t code, TVlnFormatter& in, TVlnFormatter& out) {
  switch (code) {
    case 3009: {
      const int32_t cursor = in.ReadWord();
      const int32_t column = in.ReadWord();
      const std::u16string key = WideText(in);
      int16_t match = 0;
      out.WriteInteger(VlnFindLinkTarget(cursor, column, W(key), &match));
      out.WriteSmallInt(match);
      return true;
    }
    case 3010: {
      const int32_t cursor = in.ReadWord();
      // The client reads the name with its own capacity: send it whole.
      std::vector<char> buffer(kOrderNameRoom + 1, 0);
      out.WriteSmallInt(static_cast<int16_t>(VlnGetOrderName(cursor, buffer.data(), kOrderNameRoom)));
      WriteText(out, buffer);
      return true;
    }
    case 3025: {
      const int32_t cursor = in.ReadWord();
      const int32_t column = in.ReadWord();
      std::vector<uint8_t> record(kColumnSize, 0);
      const int32_t status = VlnGetColumnInfo(cursor, column, record.data());
      out.WriteSmallInt(static_cast<int16_t>(status));
      WriteFilled(out, status, record);
      return true;
    }
    case 3028: {
      const int32_t cursor = in.ReadWord();
      const int32_t master = in.ReadWord();
      out.WriteSmallInt(static_cast<int16_t>(VlnAppendLinked(cursor, master)));
      return true;
    }
    case 3033: {
      const int32_t cursor = in.ReadWord();
      const std::string index = in.ReadText();
      const int32_t first = in.ReadInteger();
      const int32_t second = in.ReadInteger();
      out.WriteSmallInt(static_cast<int16_t>(VlnCompareRecords(cursor, index.c_str(), first, second)));
      return true;
    }
    case 3042: {
      const int32_t cursor = in.ReadWord();
      const int32_t direction = in.ReadInteger();
      const int16_t fromEnd = in.ReadSmallInt();
      out.WriteInteger(VlnMoveToMarked(cursor, direction, fromEnd != 0 ? 1 : 0));
      return true;
    }
    case 3052:
      out.WriteSmallInt(static_cast<int16_t>(VlnGetCursorRelation(in.ReadWord())));
      return true;
    case 3053: {
      const int32_t cursor = in.ReadWord();
      const int32_t capacity = in.ReadWord();
      std::vector<char> buffer(static_cast<size_t>(capacity) + 1, 0);
      out.WriteSmallInt(static_cast<int16_t>(VlnGetKeyText(cursor, buffer.data(), capacity)));
      WriteText(out, buffer);
      return true;
    }
    case 3056: {
      const int32_t cursor = in.ReadWord();
      const std::string condition = in.ReadText();
      const std::string assignments = in.ReadText();
      const int16_t option = in.ReadSmallInt();
      out.WriteInteger(
          VlnUpdateRecords(cursor, condition.c_str(), assignments.c_str(), nullptr, static_cast<uint8_t>(option)));
      return true;
    }
    case 3058: {
      const int32_t cursor = in.ReadWord();
      const std::string index = in.ReadText();
      const std::u16string key = WideText(in);
      uint8_t exact = 0;
      in.ReadBlock(&exact, 1);
      const int32_t found = VlnFindKey(cursor, index.c_str(), W(key), &exact);
      out.WriteInteger(found);
      out.WriteBlock(&exact, 1);
      return true;
    }
    case 3059: {
      const int32_t cursor = in.ReadWord();
      const std::string index = in.ReadText();
      const int32_t size = in.ReadInteger();
      NeedLeft(size);
      // Never shorter than a record: the flat call reads a whole one.
      const int32_t recordSize = std::max(VlnGetRecordSize(cursor), 0);
      std::vector<uint8_t> record(static_cast<size_t>(std::max(size, recordSize)), 0);
      if (in.ReadBlock(record.data(), size) != size) throw EVlnRemoteProtocol("Short record");
      uint8_t exact = in.ReadSmallInt() == 1 ? 1 : 0;
      const int32_t found = VlnFindRecord(cursor, index.c_str(), size > 0 ? record.data() : nullptr, size, &exact);
      out.WriteInteger(found);
      out.WriteSmallInt(exact);
      return true;
    }
    case 3060: {
      const int32_t cursor = in.ReadWord();
      // The client reads the record with its own size: send it whole.
      std::vector<uint8_t> usage;
      const int32_t status = TableUsage(cursor, usage);
      out.WriteSmallInt(static_cast<int16_t>(status));
      out.WriteInteger(static_cast<int32_t>(usage.size()));
      out.WriteBlock(usage.data(), static_cast<int32_t>(usage.size()));
      return true;
    }
    case 3067: {
      const int32_t cursor = in.ReadWord();
      const int32_t size = in.ReadInteger();
      NeedLeft(size);
      const int32_t recordSize = std::max(VlnGetRecordSize(cursor), 0);
      std::vector<uint8_t> record(static_cast<size_t>(std::max(size, recordSize)), 0);
      if (in.ReadBlock(record.data(), size) != size) throw EVlnRemoteProtocol("Short record");
      const std::string column = in.ReadText();
      // No record: the cursor's current one, as for a local caller's null.
      out.WriteSmallInt(
          static_cast<int16_t>(VlnOpenLinkTableCursor(cursor, size > 0 ? record.data() : nullptr, column.c_str())));
      return true;
    }
    case 3069: {
      const int32_t cursor = in.ReadWord();
      in.ReadText();  // the caller's buffer as it was: not used
      const std::u16string expressions = WideText(in);
      const int32_t size = in.ReadInteger();
      std::vector<uint8_t> result(static_cast<size_t>(Room(size)), 0);
      const int32_t status = VlnEvaluateOnCursor(cursor, result.data(), W(expressions), Room(size));
      out.WriteSmallInt(static_cast<int16_t>(status));
      WriteCode(out, status, result);
      return true;
    }
    case 3070: {
      const int32_t cursor = in.ReadWord();
      const int32_t left = in.ReadInteger();
      const int32_t oldRight = in.ReadInteger();
      const int32_t newRight = in.ReadInteger();
      out.WriteSmallInt(static_cast<int16_t>(VlnSetLinkPair(cursor, left, oldRight, newRight)));
      return true;
    }
    case 3072: {
      const int32_t cursor = in.ReadWord();
      bool given = false;
      const std::vector<uint8_t> request = Record(in, kFulltextSearchSize, given);
      const int16_t option = in.ReadSmallInt();
      out.WriteInteger(
          VlnFulltextSearch(cursor, given ? request.data() : nullptr, option != 0 ? 1 : 0, nullptr));
      return true;
    }
    case 3073: {
      const int32_t cursor = in.ReadWord();
      const int32_t master = in.ReadWord();
      const int32_t masterRecord = in.ReadInteger();
      const std::string order = ZText(in);
      const std::string link = ZText(in);
      out.WriteSmallInt(static_cast<int16_t>(VlnLinkCursor(cursor, master, masterRecord, link.c_str(), order.c_str())));
      return true;
    }
    case 3090: {
      const int32_t cursor = in.ReadWord();
      const int16_t column = in.ReadSmallInt();
      in.ReadWord();  // the name's length and its terminator, which the T field says again
      const std::string name = in.ReadText();
      out.WriteSmallInt(static_cast<int16_t>(VlnGetEnumOrdinal(cursor, column, name.c_str())));
      return true;
    }
    case 3116: {
      const int32_t cursor = in.ReadWord();
      const int16_t column = in.ReadSmallInt();
      const int32_t recordId = in.ReadInteger();
      const int32_t capacity = in.ReadWord();
      std::vector<uint16_t> buffer(static_cast<size_t>(capacity) + 1, 0);
      out.WriteSmallInt(static_cast<int16_t>(VlnGetLinkText(cursor, column, recordId, buffer.data(), capacity)));
      WriteWideText(out, buffer);
      return true;
    }
    default:
      return false;
  }
}
