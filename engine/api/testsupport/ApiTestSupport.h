// The engine interface started for one test, with helpers that fill the
// interface's records by hand at their documented offsets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"

// Starts the engine interface before each test and ends it afterwards, so no session carries over
// from one test to the next. Connected takes a test from nothing to a usable session: it creates
// the session, then the database, then connects, using one path for all three. The free functions
// build the byte records that the interface takes as input. They start from a block of zeros and
// write fields at fixed offsets, low byte first, so a field that is not written reads as zero and
// a text ends at the first byte left alone.
class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VlnStartEngineInterface(), 0); }
  void TearDown() override { VlnEndEngineInterface(); }

  // A session connected to a new database of the kind (0 directory, 1
  // single file); its handle.
  int32_t Connected(int kind, bool systemTables = false, int16_t flags = 0) {
    const std::string path = DatabasePath(kind);
    const int32_t session = VlnCreateSession(path.c_str());
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // After a failure the handle is still returned and the test runs on.
    EXPECT_GT(session, 0);
    EXPECT_EQ(VlnCreateDatabase(session, kind, path.c_str(), systemTables ? 1 : 0, 1, nullptr), 0);
    EXPECT_EQ(VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, flags), 0) << LastError(session);
    return session;
  }
  std::string DatabasePath(int kind) const { return kind == 1 ? temp.File("db.vlnd") : temp.File("db"); }

  static std::string LastError(int32_t session) {
    int16_t code = 0;
    char text[256] = {};
    // The buffer is zeroed and one byte longer than the length passed, so the text stays
    // terminated even when 255 characters are filled.
    VlnGetLastError(session, &code, text, 255);
    return std::to_string(code) + " " + text;
  }

  // The fixture outlives TearDown, so this member still exists while the engine interface shuts
  // down.
  TempDir temp;
};

// Where two byte blocks differ (at most 8 offsets), for failure messages.
inline std::string Differences(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  std::string text;
  int shown = 0;
  for (size_t i = 0; i < std::max(got.size(), want.size()) && shown < 8; ++i) {
    // -1 stands for a byte past the end of the shorter block, so a difference in length is
    // reported too: got {1, 2} against want {1} gives " @1: 2 want -1".
    const int a = i < got.size() ? got[i] : -1, b = i < want.size() ? want[i] : -1;
    if (a == b) continue;
    text += " @" + std::to_string(i) + ": " + std::to_string(a) + " want " + std::to_string(b);
    ++shown;
  }
  return text.empty() ? " none" : text;
}

inline std::vector<uint16_t> Wide(const std::string& text) {
  std::vector<uint16_t> wide(text.begin(), text.end());
  // The closing zero lets data() be passed where the interface expects a terminated wide text.
  wide.push_back(0);
  return wide;
}

inline void PutWordAt(uint8_t* record, size_t offset, uint16_t value) {
  record[offset] = static_cast<uint8_t>(value);
  record[offset + 1] = static_cast<uint8_t>(value >> 8);
}
inline void PutIntAt(uint8_t* record, size_t offset, int32_t value) {
  // The shift is done on the unsigned value, so negative numbers are stored in two's complement:
  // -2 becomes FE FF FF FF.
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}
// Writes no terminator and checks no length: the record must be zeroed beforehand and the text
// must fit its field.
inline void PutTextAt(uint8_t* record, size_t offset, const std::string& text) {
  std::memcpy(record + offset, text.data(), text.size());
}
inline void PutWideAt(uint8_t* record, size_t offset, const std::string& text) {
  // Going through uint8_t stops a character above 127 from being sign-extended into the high byte.
  for (size_t i = 0; i < text.size(); ++i) PutWordAt(record, offset + 2 * i, static_cast<uint8_t>(text[i]));
}

// A table header: name, level, encryption method 1 (none), capacity 100.
inline std::vector<uint8_t> HeaderRecord(const std::string& name, int16_t level = 5) {
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
  PutTextAt(header.data(), 0, name);
  PutWordAt(header.data(), 256, static_cast<uint16_t>(level));
  header[262] = 1;
  PutIntAt(header.data(), 264, 100);
  return header;
}

// Column records of (name, type code, size).
struct ColumnSpec {
  std::string name;
  uint16_t type;
  int32_t size = 0;
  int16_t from = 0;  // the old column a restructure takes it from
};
inline std::vector<uint8_t> ColumnRecords(const std::vector<ColumnSpec>& columns) {
  std::vector<uint8_t> records(columns.size() * kVlnColumnRecordSize, 0);
  for (size_t i = 0; i < columns.size(); ++i) {
    uint8_t* r = records.data() + i * kVlnColumnRecordSize;
    PutWordAt(r, 0, static_cast<uint16_t>(columns[i].from));
    PutTextAt(r, 2, columns[i].name);
    PutWordAt(r, 556, columns[i].type);
    PutIntAt(r, 560, columns[i].size);
  }
  return records;
}

inline std::vector<uint8_t> CheckRecord(const std::string& name, const std::string& condition) {
  std::vector<uint8_t> record(kVlnCheckRecordSize, 0);
  PutTextAt(record.data(), 2, name);
  PutWideAt(record.data(), 44, condition);
  return record;
}

inline std::vector<uint8_t> ForeignKeyRecord(const std::string& name, const std::string& parent,
                                             const std::string& parentFields, const std::string& fields,
                                             uint8_t update = 0, uint8_t del = 0) {
  std::vector<uint8_t> record(kVlnForeignKeyRecordSize, 0);
  // The name has the 41 bytes before the parent's offset, so 40 characters and the terminating
  // zero fit.
  PutTextAt(record.data(), 0, name);
  PutTextAt(record.data(), 41, parent);
  PutTextAt(record.data(), 86, parentFields);
  PutTextAt(record.data(), 342, fields);
  record[600] = update;
  record[602] = del;
  return record;
}

inline std::vector<uint8_t> KeyRecord(uint8_t kind, const std::string& name, const std::string& fields) {
  std::vector<uint8_t> record(kVlnKeyRecordSize, 0);
  record[0] = kind;
  PutTextAt(record.data(), 1, name);
  PutTextAt(record.data(), 42, fields);
  return record;
}
