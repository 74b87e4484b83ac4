// The towns, customers and orders the join tests fill, made empty in the
// test database and in SQLite alike.
#pragma once

#include "engine/sql/testsupport/SqliteOracleTest.h"

class OrderTablesTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    ort = MakeTable("ort", {{"nr", kTypeLongInt}, {"plz", kTypeLongInt}});
    kunde = MakeTable("kunde", {{"nr", kTypeLongInt}, {"ort", kTypeLongInt}, {"rabatt", kTypeLongInt}});
    auftrag = MakeTable("auftrag", {{"nr", kTypeLongInt}, {"knr", kTypeLongInt}, {"betrag", kTypeLongInt}});
    Lite("CREATE TABLE ort (nr INTEGER, plz INTEGER)");
    Lite("CREATE TABLE kunde (nr INTEGER, ort INTEGER, rabatt INTEGER)");
    Lite("CREATE TABLE auftrag (nr INTEGER, knr INTEGER, betrag INTEGER)");
  }

  int ort = 0, kunde = 0, auftrag = 0;
};
