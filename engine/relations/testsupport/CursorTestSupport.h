// A started local session on a database of either kind (a directory or one
// single-file database) with a customer table "Kunden" opened in a slot and
// helpers that fill it and open cursors on it through the process-wide
// cursor table.  Header-only, so that the SQL and language tests, which
// start the language and SQL first (StartServices), use the same fixture.
//
// Customers: Id (record id), Name (string 10), Zahl (long int), Notiz
// (memo), Bild (blob), Text (wide memo), Datum (date).  Index "ByName" over
// Name, index "ByZahl" over Zahl.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "engine/storage/testsupport/DatabaseKindName.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "engine/relations/testsupport/ListedSession.h"

enum class DatabaseKind { Directory, SingleFile };

// Columns hold NULL unless told otherwise.
struct CursorTestColumn {
  const char* name;
  int type;
  int32_t size = 0;
  std::u16string spec = {};
  uint32_t flags = kFlagNullByte | kFlagNullDeclared;
};

class CursorTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  enum Column { kId = 1, kName, kZahl, kNotiz, kBild, kText, kDatum };

  // The language and SQL, for the tests that need them.
  virtual void StartServices() {}
  virtual void EndServices() {}

  void SetUp() override {
    StartServices();
    number = StartListedSession(session);
    ASSERT_GT(number, 0);
    const bool single = GetParam() == DatabaseKind::SingleFile;
    const std::string base = temp.File("Shop");
    ASSERT_EQ(session->CreateDatabase(single ? 1 : 0, hvAnsiToWide(base), u"", 1, false), 0)
        << Services()->GetErrorText();
    location = single ? base + ".vlnd" : base;
    session->SetDatabasePath(location);
    ASSERT_EQ(session->OpenDatabase(), 0) << Services()->GetErrorText();
    ASSERT_EQ(session->IsSingleFileDatabase(), single);
    slot = MakeTable("Kunden", {{"Id", kTypeRecordId, 1},
                                {"Name", kTypeString, 10},
                                {"Zahl", kTypeLongInt},
                                {"Notiz", kTypeMemo},
                                {"Bild", kTypeBlob},
                                {"Text", kTypeWideMemo},
                                {"Datum", kTypeDate}});
    ASSERT_GT(slot, 0);
    table = dynamic_cast<TVlnTable*>(session->GetRelation(slot));
    ASSERT_NE(table, nullptr);
    byName = table->CreateIndex("ByName", u"Name", nullptr, 0, false);
    byZahl = table->CreateIndex("ByZahl", u"Zahl", nullptr, 0, false);
    ASSERT_GE(byName, 0) << Services()->GetErrorText();
    ASSERT_GE(byZahl, 0) << Services()->GetErrorText();
  }

  void TearDown() override {
    VlnCursorUnitDone();
    if (VlnSessionList()) EndListedSession(number);
    EndServices();
  }

  TVlnServices* Services() const { return session->Services(); }

  // A level-5 table in the open database, opened with all rights: its slot.
  // The table key names columns by number.
  int MakeTable(const std::string& name, const std::vector<CursorTestColumn>& columns,
                const std::vector<int>& tableKey = {}, uint16_t openFlags = 15) {
    {
      TVlnTable created(session->Services());
      created.FilePath = session->TablePath(name);
      created.SetFileLevel(5);
      for (const CursorTestColumn& c : columns)
        EXPECT_GE(created.DataFile()->AddField(c.name, c.type, u"", c.spec, c.flags, c.size), 0);
      if (!tableKey.empty()) {
        TVlnShortKeyDescriptor key;
        int entry = 0;
        for (int column : tableKey) {
          TColumnDefinition def;
          EXPECT_TRUE(created.DataFile()->GetColumnDef(column, def));
          key.SetEntry(entry++, static_cast<uint16_t>(column), static_cast<uint16_t>(def.OccupiedBytes()), def.type);
        }
        created.SetTableKeyDescriptor(key);
      }
      EXPECT_EQ(created.CreateFiles(nullptr, nullptr), 0) << Services()->GetErrorText();
    }
    const int opened = session->OpenTable(name, u"", openFlags, false, 0, false, false);
    EXPECT_GT(opened, 0) << Services()->GetErrorText();
    return opened;
  }

  // Appends a customer through an accessor of its own: its record number.
  int32_t Add(const char* name, int32_t zahl, int tableSlot = 0) {
    TVlnAccessor filler(static_cast<uint16_t>(number), "Filler", static_cast<uint16_t>(tableSlot ? tableSlot : slot));
    TVlnVariant value;
    VlnVarSetInt64(value, false, zahl);
    EXPECT_EQ(filler.Append(), 0);
    EXPECT_EQ(filler.SetFieldAsString(kName, name, false), 0);
    EXPECT_EQ(filler.SetFieldValue(kZahl, value), 0);
    EXPECT_EQ(filler.Post(), 0) << Services()->GetErrorText();
    return filler.CurrentRecord();
  }

  // Record numbers 1..6.  By name: 2 4 6 1 5 3; by Zahl: 2 4 1 6 5 3.
  void AddSix() {
    const struct {
      const char* name;
      int32_t zahl;
    } rows[] = {{"Meier", 30}, {"Abel", 10}, {"Zorn", 60}, {"Huber", 20}, {"Meier", 50}, {"Klein", 40}};
    for (const auto& r : rows) Add(r.name, r.zahl);
  }

  int16_t Open(const std::string& name = "Test", int tableSlot = 0) {
    return VlnCursorTableOpen(session->GetRelationHandle(tableSlot ? tableSlot : slot), name);
  }
  TVlnCursor& Cursor(int handle) { return *VlnGetCursor(handle); }

  std::string NameOf(TVlnCursor& cursor) {
    std::string text;
    cursor.Accessor().GetFieldAsString(kName, text);
    return text;
  }
  // The records a walk through the cursor's order visits.
  static std::vector<int32_t> Walk(TVlnCursor& cursor) {
    std::vector<int32_t> seen;
    for (int16_t r = cursor.First(); r >= 0 && seen.size() < 10000; r = cursor.Next())
      seen.push_back(cursor.GetRecordNo());
    return seen;
  }
  static std::vector<int32_t> Entries(const TVlnBookmarkList& list) {
    std::vector<int32_t> entries;
    for (int32_t i = 0; i < list.Used(); ++i)
      if (list.GetItem(i) > 0) entries.push_back(list.GetItem(i));
    return entries;
  }

  TempDir temp;
  TVlnLocalSession* session = nullptr;  // owned by the session list
  int number = 0;
  std::string location;
  int slot = 0;
  TVlnTable* table = nullptr;  // owned by the session
  int byName = -1;
  int byZahl = -1;
};
