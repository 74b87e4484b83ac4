// dBase test helpers: .dbf, .dbt and FoxPro memo files built byte by byte
// from the documented offsets (never by the engine's writer), and a session
// fixture with a database directory and tables filled through an accessor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/testsupport/SessionTestSupport.h"

struct DbfFieldSpec {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

inline void PutLe(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutBe(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xFF);
}

// A .dbf: header, descriptors, 0x0D, the records (each already holding its
// deletion byte and fields) and 0x1A.  count < 0: the number of records.
inline std::string DbfBytes(uint8_t version, const std::vector<DbfFieldSpec>& fields,
                            const std::vector<std::string>& records, int32_t count = -1) {
  const size_t headerLength = 32 * fields.size() + 33;
  size_t recordLength = 1;
  for (const DbfFieldSpec& f : fields) recordLength += static_cast<size_t>(f.length);
  std::string s(headerLength, '\0');
  s[0] = static_cast<char>(version);
  s[1] = 90, s[2] = 6, s[3] = 26;
  PutLe(s, 4, static_cast<uint32_t>(count < 0 ? static_cast<int32_t>(records.size()) : count), 4);
  PutLe(s, 8, static_cast<uint32_t>(headerLength), 2);
  PutLe(s, 10, static_cast<uint32_t>(recordLength), 2);
  size_t position = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t at = 32 * (i + 1);
    s.replace(at, fields[i].name.size(), fields[i].name);
    s[at + 11] = fields[i].type;
    PutLe(s, at + 12, static_cast<uint32_t>(position), 4);
    s[at + 16] = static_cast<char>(fields[i].length);
    s[at + 17] = static_cast<char>(fields[i].decimals);
    position += static_cast<size_t>(fields[i].length);
  }
  s[headerLength - 1] = 0x0D;
  for (const std::string& r : records) s += r;
  s += '\x1A';
  return s;
}

// A .dbt: block 0 with the next free block, then each memo from a block
// boundary ended by 0x1A and padded with 0x1A.
inline std::string DbtBytes(const std::vector<std::string>& memos) {
  std::string s(512, '\0');
  for (const std::string& m : memos) {
    std::string block = m + '\x1A';
    block.resize((block.size() + 511) / 512 * 512, '\x1A');
    s += block;
  }
  PutLe(s, 0, static_cast<uint32_t>(s.size() / 512), 4);
  return s;
}

// A FoxPro memo file: a 512-byte header (next free block and block size
// big-endian), then each memo in its own blocks behind an 8-byte block
// header (type 1, length, both big-endian).  The blocks of each memo start
// at blockOf[i].
inline std::string FptBytes(uint32_t blockSize, const std::vector<std::string>& memos, std::vector<uint32_t>& blockOf) {
  std::string s(512, '\0');
  PutBe(s, 6, blockSize, 2);
  blockOf.clear();
  for (const std::string& m : memos) {
    s.resize((s.size() + blockSize - 1) / blockSize * blockSize, '\0');
    blockOf.push_back(static_cast<uint32_t>(s.size() / blockSize));
    std::string head(8, '\0');
    PutBe(head, 0, 1, 4);
    PutBe(head, 4, static_cast<uint32_t>(m.size()), 4);
    s += head + m;
  }
  s.resize((s.size() + blockSize - 1) / blockSize * blockSize, '\0');
  PutBe(s, 0, static_cast<uint32_t>(s.size() / blockSize), 4);
  return s;
}

class DBaseSessionTest : public ShopSessionTest {
 protected:
  void SetUp() override {
    ShopSessionTest::SetUp();
    OpenShop();
  }
  // Creates and opens a table; the slot.
  int MakeTable(const std::string& name, const std::vector<TestColumn>& columns) {
    EXPECT_EQ(CreateSessionTable(*session, name, columns), 0);
    const int slot = session->OpenTable(name, u"", 15, false, 0, false, false);
    EXPECT_GT(slot, 0);
    return slot;
  }
  // Appends one row of texts through an accessor (memo and blob columns
  // included); empty texts stay NULL.
  void AddRow(int slot, const std::vector<std::u16string>& texts) {
    TVlnAccessor accessor(static_cast<uint16_t>(number), "rows", static_cast<uint16_t>(slot));
    ASSERT_GE(accessor.Append(), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (!texts[i].empty()) {
        ASSERT_GE(accessor.SetFieldAsWideString(static_cast<int>(i + 1), texts[i], true), 0) << i;
      }
    }
    ASSERT_GE(accessor.Post(), 0);
  }
  // Every row of an open table as texts, columns joined by "|".
  std::vector<std::string> Rows(int slot) {
    std::vector<std::string> rows;
    TVlnAccessor accessor(static_cast<uint16_t>(number), "read", static_cast<uint16_t>(slot));
    TVlnRelation* relation = session->GetRelation(slot);
    for (int16_t s = accessor.First(); s >= 0 && accessor.CurrentRecord() > 0; s = accessor.Next()) {
      std::string row;
      for (int c = 1; c <= relation->ColumnCount(); ++c) {
        std::string text;
        accessor.GetFieldAsString(c, text);
        row += (c > 1 ? "|" : "") + text;
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::string File(const std::string& name) const { return shop + "/" + name; }
};
