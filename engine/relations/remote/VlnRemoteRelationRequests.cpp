// The relation requests of the remote session (see VlnRemoteSession.h): the
// flat interface's table, relation and index calls, one request each.
#include "engine/relations/remote/VlnRemoteFields.h"
#include "engine/relations/remote/VlnRemoteSession.h"

using namespace VlnRemoteFields;

namespace {

// Turns each table, relation and index call into one request and one decoded answer. A method
// hands Request two lambdas: the first writes the handle and arguments, the second reads the
// answer, and both run before Request returns, so they may capture the parameters by reference.
// Fields go by position in both directions, and Request fails the call with -108 if the read
// lambda leaves bytes over. Handles are translated on the way out, by ServerRelation for some
// codes and by RelationSlot for others, so that choice belongs to the request and must be kept.
int32_t WordAnswer(TVlnFormatter& in) { return in.ReadSmallInt(); }

// Writes a 16-bit count and then that many records back to back. Null records give a count of 0
// and no blocks, whatever count says, and a negative count also becomes 0. With count 3 and size
// 568 the blocks start at offsets 0, 568 and 1136. The records array must really hold the clamped
// number of entries.
void WriteRecords(TVlnFormatter& out, int32_t count, const uint8_t* records, int32_t size) {
  const uint16_t n = records == nullptr ? 0 : Count16(count);
  out.WriteWord(n);
  for (uint16_t i = 0; i < n; ++i) out.WriteBlock(records + static_cast<size_t>(i) * size, size);
}

}  // namespace

// The capacity is computed once, outside the lambdas, so the number the server is told and the
// limit used to read its text cannot differ. A negative n becomes 0.
int32_t TVlnRemoteSession::GetTableName(int32_t relation, char* buffer, int16_t n, uint8_t fullPath) {
  const int32_t capacity = Capacity16(n);
  return Request(
      2000,
      [&](TVlnFormatter& out) {
        // Only the slot travels here, without a session part: handle 517 is sent as 5. A handle of
        // 0 or less passes through RelationSlot and goes out as its 16-bit pattern, so -1 becomes
        // 65535.
        out.WriteWord(static_cast<uint16_t>(RelationSlot(relation)));
        out.WriteWord(static_cast<uint16_t>(capacity));
        out.WriteSmallInt(fullPath);
      },
      [&](TVlnFormatter& in) {
        // The status is stored first because the stream is sequential: the text can only be read
        // after it, while the return has to come last.
        const int16_t status = in.ReadSmallInt();
        in.ReadString(buffer, capacity);
        return status;
      });
}

// The parameters name the parent list first, but both the request and the answer put the own list
// first. Swapping either pair would fill each buffer under the other one's limit.
int32_t TVlnRemoteSession::GetLinkFields(int32_t relation, char* parentFields, char* ownFields, int16_t parentN,
                                         int32_t ownN) {
  // The first list the answer carries is this relation's own fields.
  const int32_t ownCapacity = Capacity16(ownN);
  // parentN is 16 bits wide, so this capacity ends at 32767, while the own list can go up to
  // 65535.
  const int32_t parentCapacity = Capacity16(parentN);
  return Request(
      2001,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(RelationSlot(relation)));
        out.WriteWord(static_cast<uint16_t>(ownCapacity));
        out.WriteWord(static_cast<uint16_t>(parentCapacity));
      },
      [&](TVlnFormatter& in) {
        // The answer is a relation handle in the server's numbering, or a status when it is 0 or
        // less.
        const int16_t parent = in.ReadSmallInt();
        // A call that wrote nothing sends no texts: the caller's stay.
        if (!in.AtEnd()) {
          in.ReadString(ownFields, ownCapacity);
          in.ReadString(parentFields, parentCapacity);
        }
        // A handle must be renumbered before the caller sees it. In local session 2, an answer of
        // 773 becomes (2 - 1) * 256 + 773 % 256 = 261.
        return parent > 0 ? ClientRelation(parent) : parent;
      });
}

// The whole new structure goes in a single request: header, password, then the columns, keys,
// checks and foreign keys. WriteRecords puts no tag before a list, so only this order tells the
// four apart.
int32_t TVlnRemoteSession::RestructureTable(int32_t relation, const uint8_t* header, const uint16_t* password,
                                            int32_t columnCount, const uint8_t* columns, int16_t keyCount,
                                            const uint8_t* keys, int16_t checkCount, const uint8_t* checks,
                                            int16_t foreignKeyCount, const uint8_t* foreignKeys) {
  return Request(
      2004,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        // A null header is written with size 0; otherwise the pointer must cover all 268 bytes.
        out.WriteBlock(header, header == nullptr ? 0 : kVlnRemoteHeaderSize);
        // Wide turns a null password into an empty text, so the field is present either way and
        // the lists after it keep their place.
        out.WriteWideString(Wide(password));
        WriteRecords(out, columnCount, columns, kVlnRemoteColumnSize);
        WriteRecords(out, keyCount, keys, kVlnRemoteKeySize);
        WriteRecords(out, checkCount, checks, kVlnRemoteCheckSize);
        WriteRecords(out, foreignKeyCount, foreignKeys, kVlnRemoteForeignKeySize);
      },
      WordAnswer);
}

// Defines a method whose request is just the translated handle and whose answer is one signed
// 16-bit value. The macro suits only codes that use ServerRelation and return nothing after that
// value, since extra bytes would end in -108.
#define VLN_RELATION_ONLY(method, code)                                                                      \
  int32_t TVlnRemoteSession::method(int32_t relation) {                                                      \
    return Request(                                                                                          \
        code, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerRelation(relation))); }, \
        WordAnswer);                                                                                         \
  }

// The result is a count or a negative status in the same field, so callers must test the sign
// before using it. CloseRelation fits the same shape because TVlnRemoteSession declares no fields
// per relation that would need releasing.
VLN_RELATION_ONLY(GetCheckCount, 2005)
VLN_RELATION_ONLY(GetFulltextIndexCount, 2007)
VLN_RELATION_ONLY(GetForeignKeyCount, 2017)
VLN_RELATION_ONLY(CloseRelation, 2028)
#undef VLN_RELATION_ONLY

// Requests that send the relation and a number and answer a status and one
// record.
#define VLN_NUMBERED_RECORD(method, code, size)                                                 \
  int32_t TVlnRemoteSession::method(int32_t relation, int16_t number, uint8_t* record) {        \
    return Request(                                                                             \
        code,                                                                                   \
        [&](TVlnFormatter& out) {                                                               \
          out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));                       \
          out.WriteSmallInt(number);                                                            \
        },                                                                                      \
        [&](TVlnFormatter& in) {                                                                \
          const int16_t status = in.ReadSmallInt();                                             \
          in.ReadBlock(record, size);                                                           \
          return status;                                                                        \
        });                                                                                     \
  }

VLN_NUMBERED_RECORD(GetCheckInfo, 2006, kVlnRemoteCheckSize)
VLN_NUMBERED_RECORD(GetFulltextIndexInfo, 2008, kVlnRemoteFulltextInfoSize)
VLN_NUMBERED_RECORD(GetForeignKeyInfo, 2018, kVlnRemoteForeignKeySize)
#undef VLN_NUMBERED_RECORD

int32_t TVlnRemoteSession::GetIndexNames(int32_t relation, char* buffer, int32_t n) {
  // An n of 70000 is sent, and used for reading, as 65535.
  const int32_t capacity = Capacity16(n);
  return Request(
      2009,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteWord(static_cast<uint16_t>(capacity));
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        in.ReadString(buffer, capacity);
        return status;
      });
}

// Here size is the full size of the buffer, terminator included, unlike the calls whose buffer
// holds n + 1 characters.
int32_t TVlnRemoteSession::GetLinkTableNames(int32_t relation, char* buffer, int32_t size) {
  // The list holds zeros of its own and ends with one more: the server
  // sends it whole, and it is cut here to size - 1 bytes and a zero, as the
  // local call cuts it.
  const int32_t capacity = Capacity16(size);
  return Request(
      2010,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteWord(static_cast<uint16_t>(capacity));
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        // One byte is kept back for the zero. A null buffer, or a capacity of 0 or 1, leaves no
        // room for list bytes.
        const int32_t room = buffer == nullptr ? 0 : std::max(capacity - 1, 0);
        // The list is read as a block because a string read could not keep its inner zeros apart
        // from its end. The minimum keeps the index below in range: with size 10, room is 9 and n
        // is at most 9.
        const int32_t n = std::min(in.ReadBlock(buffer, room), room);
        // A capacity of 0 leaves the buffer untouched, as there is not even a byte for the zero.
        if (buffer != nullptr && capacity > 0) buffer[n] = '\0';
        return status;
      });
}

// The first answer field is handed back as the call's result, and the definition text follows it
// into buffer.
int32_t TVlnRemoteSession::GetIndexDefinition(int32_t relation, const char* indexName, char* buffer, int16_t n,
                                              uint8_t descriptionOption, uint8_t secondOption) {
  const int32_t capacity = Capacity16(n);
  return Request(
      2011,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteString(Ansi(indexName));
        out.WriteWord(static_cast<uint16_t>(capacity));
        // Both option bytes are widened to 16-bit fields; they follow the capacity in this order.
        out.WriteWord(descriptionOption);
        out.WriteWord(secondOption);
      },
      [&](TVlnFormatter& in) {
        const int16_t kind = in.ReadSmallInt();
        in.ReadString(buffer, capacity);
        return kind;
      });
}

// The name and the definition are two adjacent texts, so their order alone separates them. A null
// pointer for either is sent as an empty text.
int32_t TVlnRemoteSession::CreateIndex(int32_t relation, const char* indexName, const char* definition,
                                       uint8_t unique) {
  return Request(
      2012,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteString(Ansi(indexName));
        out.WriteString(Ansi(definition));
        out.WriteWord(unique);
      },
      WordAnswer);
}

// The index is addressed by name within the relation; a null name travels as an empty one.
int32_t TVlnRemoteSession::DeleteIndex(int32_t relation, const char* indexName) {
  return Request(
      2013,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteString(Ansi(indexName));
      },
      WordAnswer);
}

// This request takes the bare slot, while GetTableInfo sends the full server handle. The caller's
// record must have room for 268 bytes.
int32_t TVlnRemoteSession::GetTableHeader(int32_t relation, uint8_t* header) {
  return Request(
      2015, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(RelationSlot(relation))); },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        in.ReadBlock(header, kVlnRemoteHeaderSize);
        return status;
      });
}

// Both handles are in the caller's numbering and belong to this session, since ServerRelation puts
// the same server session into each.
int32_t TVlnRemoteSession::GetRelationLink(int32_t relation, int32_t other, char* parentFields, char* ownFields,
                                           int16_t parentN, int32_t ownN) {
  const int32_t ownCapacity = Capacity16(ownN);
  const int32_t parentCapacity = Capacity16(parentN);
  return Request(
      2019,
      [&](TVlnFormatter& out) {
        // With server session 3, handle 261 is sent as (3 - 1) * 256 + 5 = 517.
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteWord(static_cast<uint16_t>(ServerRelation(other)));
        out.WriteWord(static_cast<uint16_t>(ownCapacity));
        out.WriteWord(static_cast<uint16_t>(parentCapacity));
      },
      [&](TVlnFormatter& in) {
        // This value is returned unchanged, not as a handle, so unlike in GetLinkFields no
        // ClientRelation is applied.
        const int16_t direction = in.ReadSmallInt();
        // A call that wrote nothing sends no texts: the caller's stay.
        if (!in.AtEnd()) {
          // Own fields come first, matching the order of the two capacities sent above.
          in.ReadString(ownFields, ownCapacity);
          in.ReadString(parentFields, parentCapacity);
        }
        return direction;
      });
}

// The relation goes as a slot, although the other calls here that take an index name send the
// server handle.
int32_t TVlnRemoteSession::RegenerateIndexes(int32_t relation, const char* indexName) {
  return Request(
      2020,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(RelationSlot(relation)));
        out.WriteString(Ansi(indexName));
      },
      WordAnswer);
}

// The record is both input and output: its 1820 bytes are sent, then overwritten in place from the
// answer. Callers that need their original values must keep a copy.
int32_t TVlnRemoteSession::CreateFulltextLinkIndex(int32_t relation, uint8_t* request) {
  return Request(
      2022,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteBlock(request, request == nullptr ? 0 : kVlnRemoteFulltextLinkSize);
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        // The null test mirrors the one on sending, so a null request asks for no bytes in either
        // direction.
        in.ReadBlock(request, request == nullptr ? 0 : kVlnRemoteFulltextLinkSize);
        return status;
      });
}

// Three texts follow the handle, and null ones are sent empty so that the later texts do not move
// up.
int32_t TVlnRemoteSession::AddFulltextIndex(int32_t relation, const char* indexName, const char* columns,
                                            const char* dictionary) {
  return Request(
      2023,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteString(Ansi(indexName));
        out.WriteString(Ansi(columns));
        out.WriteString(Ansi(dictionary));
      },
      WordAnswer);
}

// The answer is read with ReadInteger instead of the usual 16-bit status, so counts above 32767
// come through. Errors share the field as negative numbers.
int32_t TVlnRemoteSession::GetTableRecordCount(int32_t relation) {
  return Request(
      2025, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerRelation(relation))); },
      [&](TVlnFormatter& in) { return in.ReadInteger(); });
}

// The two relations are translated differently: the first as a server handle, the other as a slot.
int32_t TVlnRemoteSession::GetLinkColumnNames(int32_t relation, int16_t other, char* buffer, int32_t n) {
  const int32_t capacity = Capacity16(n);
  return Request(
      2026,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(ServerRelation(relation)));
        out.WriteWord(static_cast<uint16_t>(RelationSlot(other)));
        out.WriteWord(static_cast<uint16_t>(capacity));
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        in.ReadString(buffer, capacity);
        return status;
      });
}

// The info record is 18 bytes and is read directly into the caller's memory after the status.
int32_t TVlnRemoteSession::GetTableInfo(int32_t relation, uint8_t* info) {
  return Request(
      2027, [&](TVlnFormatter& out) { out.WriteWord(static_cast<uint16_t>(ServerRelation(relation))); },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        in.ReadBlock(info, kVlnRemoteTableInfoSize);
        return status;
      });
}

// The extension is sent before the capacity, and a null extension becomes an empty text.
int32_t TVlnRemoteSession::GetSideFileName(int32_t relation, const char* extension, char* buffer, int32_t n) {
  const int32_t capacity = Capacity16(n);
  return Request(
      2030,
      [&](TVlnFormatter& out) {
        out.WriteWord(static_cast<uint16_t>(RelationSlot(relation)));
        out.WriteString(Ansi(extension));
        out.WriteWord(static_cast<uint16_t>(capacity));
      },
      [&](TVlnFormatter& in) {
        const int16_t status = in.ReadSmallInt();
        in.ReadString(buffer, capacity);
        return status;
      });
}
