// Tests of the table functions on both database kinds (the parameter: a
// single file or a directory): a fresh database with the table "Kunden"
// (Id, Nummer, Name) open, its records numbered 10, 20, ... in Nummer and
// the accessor on none of them.  In the texts a program runs, "#" stands
// for the table's number.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "language/testsupport/LanguageDatabase.h"
#include "engine/storage/testsupport/DatabaseKindName.h"

class KundenTableTest : public ::testing::TestWithParam<bool> {
 protected:
  explicit KundenTableTest(int rows) : rows_(rows) {}

  void SetUp() override {
    db = std::make_unique<LanguageDatabase>(GetParam());
    t = db->MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Nummer", kTypeLongInt}, {"Name", kTypeString, 40}});
    for (int i = 1; i <= rows_; ++i) ASSERT_EQ(db->Append(t, {{2, i * 10}}), 0);
    db->Accessor(t).Unposition();
  }
  // The table's number written into a text: "#" stands for it.
  std::string T(const std::string& text) const { return LanguageDatabase::WithSlot(text, t); }
  // The record's Nummer as the table reads it.
  std::string Nummer(int32_t record) {
    std::vector<uint8_t> buffer(static_cast<size_t>(db->Relation(t).GetRecordSize()) + 1);
    if (db->Relation(t).ReadRecord(record, buffer.data()) < 0) return "<unreadable>";
    std::string text;
    db->Relation(t).GetFieldAsString(buffer.data(), 2, text);
    return text;
  }

  std::unique_ptr<LanguageDatabase> db;
  int t = 0;

 private:
  const int rows_;
};
