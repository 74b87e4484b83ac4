// A started local session with one customer relation in a slot (its
// "Session_Default" accessor made by the session), two indexes on it, and
// helpers that fill it and walk accessors through it.  The relation is
// either held in memory (AccessorTestRelation, real index files, faults on
// demand) or a real engine table in a directory database opened by the
// session; tests that hold for both run on both (OnBothStores).
//
// Customers: Id (record id), Name (string 10), Zahl (long int), Notiz
// (memo), Bild (blob), Text (wide memo), Datum (date).  Index "ByName" over
// Name, index "ByZahl" over Zahl.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/AccessorTestRelation.h"
#include "engine/relations/testsupport/SessionTestSupport.h"
#include "foundation/testsupport/TempDir.h"

struct Customer {
  const char* name;
  int32_t zahl;
};

// Record numbers 1..6 in this order.  By name: 2 4 6 1 5 3; by Zahl: 2 4 1 6 5 3.
inline const std::vector<Customer>& SixCustomers() {
  static const std::vector<Customer> rows = {{"Meier", 30}, {"Abel", 10},  {"Zorn", 60},
                                             {"Huber", 20}, {"Meier", 50}, {"Klein", 40}};
  return rows;
}

enum class StoreKind { Memory, Table };

inline std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Memory ? "Memory" : "Table";
}

class AccessorTest : public LocalSessionTest {
 protected:
  enum Column { kId = 1, kName, kZahl, kNotiz, kBild, kText, kDatum };

  virtual StoreKind Kind() const { return StoreKind::Memory; }

  void SetUp() override {
    LocalSessionTest::SetUp();
    if (Kind() == StoreKind::Memory)
      SetUpMemory();
    else
      SetUpTable();
  }
  void SetUpMemory() {
    auto owned = std::make_unique<AccessorTestRelation>(Services(), pages, dir.Path().string());
    owned->level = 5;
    owned->columnMakers = {
        [] { return std::make_unique<TVlnRecordIdColumnDef>("Id", kTypeRecordId, 0, ""); },
        [] { return std::make_unique<TVlnStringColumnDef>("Name", kTypeString, 0, 10); },
        [] { return std::make_unique<TVlnColumnDef>("Zahl", kTypeLongInt, 0); },
        [] { return std::make_unique<TVlnColumnDef>("Notiz", kTypeMemo, 0); },
        [] { return std::make_unique<TVlnColumnDef>("Bild", kTypeBlob, 0); },
        [] { return std::make_unique<TVlnColumnDef>("Text", kTypeWideMemo, 0); },
        [] { return std::make_unique<TVlnColumnDef>("Datum", kTypeDate, 0); },
    };
    ASSERT_EQ(owned->Open(0), 0);
    owned->SetRights(kOpenInsert | kOpenModify | kOpenDelete | kOpenIndexes);
    relation = owned.get();
    memory = owned.get();
    byName = relation->ParseIndexDefinition("ByName", u"Name", false, 0, {});
    byZahl = relation->ParseIndexDefinition("ByZahl", u"Zahl", false, 0, {});
    ASSERT_GE(byName, 0) << Services()->GetErrorText();
    ASSERT_GE(byZahl, 0) << Services()->GetErrorText();
    slot = session->AddRelation(owned.release());
    ASSERT_GT(slot, 0);
  }
  void SetUpTable() {
    session->SetDatabasePath(dir.Path().string());
    ASSERT_EQ(session->OpenDatabase(), 0) << Services()->GetErrorText();
    ASSERT_EQ(CreateSessionTable(*session, "Kunden", TableColumns()), 0) << Services()->GetErrorText();
    slot = session->OpenTable("Kunden", u"", 15, false, 0, false, false);
    ASSERT_GT(slot, 0) << Services()->GetErrorText();
    table = dynamic_cast<TVlnTable*>(session->GetRelation(slot));
    relation = table;
    ASSERT_NE(table, nullptr);
    byName = table->CreateIndex("ByName", u"Name", nullptr, 0, false);
    byZahl = table->CreateIndex("ByZahl", u"Zahl", nullptr, 0, false);
    ASSERT_GE(byName, 0) << Services()->GetErrorText();
    ASSERT_GE(byZahl, 0) << Services()->GetErrorText();
  }
  static std::vector<TestColumn> TableColumns() {
    return {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 10}, {"Zahl", kTypeLongInt}, {"Notiz", kTypeMemo},
            {"Bild", kTypeBlob},      {"Text", kTypeWideMemo},   {"Datum", kTypeDate}};
  }

  int32_t Add(const char* name, int32_t zahl, bool zahlNull = false) {
    if (memory) {
      std::vector<uint8_t> r(relation->RecordBuffer().size(), 0);
      relation->PutIdValue(r.data(), ++lastId);
      relation->PutStringOf(r.data(), kName, name, false);
      relation->PutIntegerOf(r.data(), kZahl, zahl, zahlNull);
      return memory->Store(r);
    }
    auto filler = NewAccessor("Filler");
    EXPECT_EQ(filler->Append(), 0);
    EXPECT_EQ(filler->SetFieldAsString(kName, name, false), 0);
    // The table's Zahl takes no NULL from outside; a new record's field
    // left unset stays NULL.
    if (!zahlNull) {
      TVlnVariant value;
      VlnVarSetInt64(value, false, zahl);
      EXPECT_EQ(filler->SetFieldValue(kZahl, value), 0);
    }
    EXPECT_EQ(filler->Post(), 0) << Services()->GetErrorText();
    return filler->CurrentRecord();
  }
  void AddSix() {
    for (const Customer& c : SixCustomers()) Add(c.name, c.zahl);
  }
  std::unique_ptr<TVlnAccessor> NewAccessor(const std::string& name = "Test") {
    return std::make_unique<TVlnAccessor>(static_cast<uint16_t>(number), name, static_cast<uint16_t>(slot));
  }
  std::string NameOf(TVlnAccessor& a) {
    std::string text;
    a.GetFieldAsString(kName, text);
    return text;
  }
  // The stored name of record n, read by an accessor of its own.
  std::string StoredName(int32_t n) {
    auto reader = NewAccessor("Reader");
    EXPECT_EQ(reader->GoToRecord(n), 0);
    return NameOf(*reader);
  }
  // The records a walk visits: First and Next, or Last and Prior.
  static std::vector<int32_t> Walk(TVlnAccessor& a, bool forward) {
    std::vector<int32_t> seen;
    for (int16_t r = forward ? a.First() : a.Last(); r == 0 && seen.size() < 100; r = forward ? a.Next() : a.Prior())
      seen.push_back(a.CurrentRecord());
    return seen;
  }
  // A key of the index from a text (lower or upper bound form).
  std::vector<uint8_t> KeyOf(int index, const std::u16string& text, bool high) {
    std::vector<uint8_t> key(static_cast<size_t>(relation->GetIndex(index)->KeyLength()), 0);
    EXPECT_EQ(relation->SearchKeyFromText(2, index, text, key.data(), u',', high), 0);
    return key;
  }
  static std::vector<uint8_t> RecordBound(int32_t n) {
    std::vector<uint8_t> key(4, 0);
    ThvMemory::WriteInteger(key.data(), 0, n);
    return key;
  }

  TempDir dir;
  TVlnPageManager pages;
  TVlnRelation* relation = nullptr;          // owned by the session
  AccessorTestRelation* memory = nullptr;    // the same, when held in memory
  TVlnTable* table = nullptr;                // the same, when an engine table
  int slot = 0;
  int byName = -1;
  int byZahl = -1;
  int32_t lastId = 0;
};

// Runs a fixture's tests on the relation in memory and on an engine table.
template <typename Fixture>
class OnBothStores : public Fixture, public ::testing::WithParamInterface<StoreKind> {
 protected:
  StoreKind Kind() const override { return this->GetParam(); }
};
