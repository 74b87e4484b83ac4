// The frame of the engine interface: the 65 statuses pinned entry by entry,
// message lookup, length-prefixed arrays, the password scrambler, bounded
// copies, the statement list and the classification of every kind of
// handle, including values outside 16 bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiStatements.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "foundation/hvCodePage.h"

namespace {

// One expected entry: the status code and its message in UTF-8, before any conversion to the ANSI
// code page.
struct StatusRow {
  int16_t code;
  const char* text;
};

// The status table as the interface documents it, in its order.
const StatusRow kDocumented[] = {
      {1, "Unbekannter Fehler"},
      {0, "Kein Fehler"},
      {-1, "Cannot open table"},
      {-2, "Zuwenig Speicher"},
      {-3, "Modul kann nicht geöffnet werden"},
      {-5, "Ungültiger Datensatz"},
      {-7, "Ungültiger Ausdruck"},
      {-10, "Unbekannte Tabellenspalte"},
      {-11, "Datensatz existiert nicht"},
      {-12, "Falsches Passwort"},
      {-14, "Tabelle kann nicht erzeugt werden"},
      {-15, "Ungültiger Zugriff"},
      {-16, "Der Index existiert nicht"},
      {-17, "Ungültiger Relation Handle"},
      {-18, "Ungültige Index Definition"},
      {-19, "Die Funktion kann in diesem Kontext nicht aufgerufen werden"},
      {-20, "Kann Datensatz nicht löschen"},
      {-21, "Restrukturierung der Tabelle fehlgeschlagen"},
      {-22, "Die Relation verfügt über keine RecordId Spalte"},
      {-23, "Spalte hat nicht den korrekten Datentyp"},
      {-25, "Kann Datensatz nicht in die Tabelle schreiben"},
      {-26, "Datensatz verstößt gegen Eindeutigkeits-Beschränkung"},
      {-27, "Der Index wird noch benutzt"},
      {-30, "Die Datenbank-Tabelle ist nur zum Lesen geöffnet"},
      {-31, "Auf die Tabelle kann im Moment nicht zugegriffen werden"},
      {-32, "Index nicht verfügbar"},
      {-33, "Datensatz ist Null"},
      {-38, "Der Datensatz wurde nicht geändert"},
      {-40, "Die Prozedur existiert nicht"},
      {-41, "Das Module existiert nicht"},
      {-42, "Die Prozedur existiert bereits"},
      {-43, "Der Bezeichner ist kein gültiger VorlaneDB Bezeichner"},
      {-44, "Ungültige Suchbedingung"},
      {-45, "Die Relation ist bereits geöffnet"},
      {-46, "Fehler beim Ausführen des SQL-Befehls"},
      {-47, "Die Datenbank-Tabelle ist gesperrt"},
      {-48, "Index kann nicht gelöscht werden"},
      {-49, "Relation kann nicht geschlossen werden"},
      {-50, "Fehlerhafter Equate Join"},
      {-51, "Tabelle kann nicht gelöscht werden"},
      {-52, "Relationstabelle (*.rel) nicht gefunden"},
      {-53, "Sitzung konnte nicht angelegt werden"},
      {-54, "Datei existiert bereits, Verzeichnis nicht gefunden oder kein Schreibrecht"},
      {-55, "Ein Blob/Memo-Transfer läuft bereits"},
      {-56, "Kein aktiver Blob/Memo-Transfer"},
      {-57, "Datensatz ist nicht im Editiermodus"},
      {-58, "Datenbank nicht gefunden"},
      {-59, "Der SQL-Befehl hat einen Fehler in Zeile %d, Spalte %d"},
      {-60, "Das SQL-Kommando kann nicht ausgeführt werden"},
      {-61, "Fehler beim Kompilieren"},
      {-62, "Fehler beim Ausführen des Programms"},
      {-63, "Transaktion kann nicht gestartet oder beendet werden"},
      {-64, "SQL-Befehl konnte nicht vorbereitet werden"},
      {-100, "Fehler in VorlaneDB Engine"},
      {-101, "Der Handle der Tabelle ist ungültig"},
      {-102, "In der Datenbank-Engine ist ein Fehler aufgetreten. Bitte sichern Sie ihre Arbeit und starten Sie die Anwendung neu"},
      {-104, "Der Statement-Handle ist ungültig"},
      {-105, "Der Sitzungs-Handle ist ungültig"},
      {-106, "Der Datenbank-Server ist nicht verfügbar"},
      {-107, "Diese Funktion wird vom Datenbank-Server nicht unterstüzt"},
      {-108, "Es ist ein Kommunikationsfehler mit dem Datenbank-Server aufgetreten"},
      {-201, "Fehler beim Lesen aus Tabelle"},
      {-203, "Unspezifizierter Fehler"},
      {-204, "Export fehlgeschlagen"},
      {-205, "Import fehlgeschlagen"},
};

// Compares by position, so an entry that moves fails the test even when its code and text are
// unchanged. Both sizes are asserted first, which keeps the loop index inside the two tables.
TEST(ApiStatusTable, HoldsTheSixtyFiveStatusesInTheirOrder) {
  ASSERT_EQ(std::size(kDocumented), 65u);
  ASSERT_EQ(kVlnStatusCount, 65);
  for (int i = 0; i < kVlnStatusCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VlnCursorStatusEntry(i).code, kDocumented[i].code);
    // The texts are compared as stored, in UTF-8; the conversion is left to the next test.
    EXPECT_STREQ(VlnCursorStatusEntry(i).text, kDocumented[i].text);
  }
}

// Sends each documented code through the public lookup. The expected text passes through the same
// converter, so this proves that lookup, conversion and copy fit together, not that the converter
// itself is right.
TEST(ApiStatusTable, EveryMessageReadsInWindows1252) {
  for (const StatusRow& row : kDocumented) {
    char buffer[256] = {};
    // The limit is one less than the buffer, because the terminator is not counted in n.
    EXPECT_EQ(VlnGetErrorMessage(row.code, buffer, 255), 0);
    EXPECT_EQ(std::string(buffer), hvUtf8ToAnsi(row.text)) << row.code;
  }
}

// Covers codes without an entry, which fall back to the text of status 1, and limits that cut the
// message or leave nothing of it.
TEST(ApiStatusTable, MessageLookupCases) {
  struct Case {
    int16_t code;
    int32_t n;
    // Kept in UTF-8 and converted when compared, so rows with umlauts can be written plainly.
    std::string expected;
  };
  const std::vector<Case> cases = {
      {1, 255, "Unbekannter Fehler"},
      {-103, 255, "Unbekannter Fehler"},          // used without an entry
      {-38, 255, "Der Datensatz wurde nicht geändert"},
      {37, 255, "Unbekannter Fehler"},            // an engine error number
      {-105, 255, "Der Sitzungs-Handle ist ungültig"},
      {-105, 3, "Der"},                           // cut to n
      {-105, 0, ""},
      {-105, -4, ""},                             // below 0 counts as 0
      {0, 255, "Kein Fehler"},
  };
  for (const Case& c : cases) {
    char buffer[256];
    // Filling with 'x' makes a missing terminator visible. With n = 0 or -4 the first byte must
    // still become zero, otherwise the comparison would see the filler.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(VlnGetErrorMessage(c.code, buffer, c.n), 0);
    EXPECT_EQ(std::string(buffer), hvUtf8ToAnsi(c.expected)) << c.code << " " << c.n;
  }
  // A null buffer is accepted, and the status is still 0.
  EXPECT_EQ(VlnGetErrorMessage(-105, nullptr, 255), 0);
}

// Each row starts from the same array of two floats and resizes it to the type and count of the
// row. One loop thus covers growing, keeping the size, emptying and freeing.
TEST(ApiHelpers, SetArrayLengthCases) {
  struct Case {
    int32_t type;
    int32_t count;
    bool keeps;      // an array afterwards
    int32_t length;  // its stored count
  };
  const std::vector<Case> cases = {
      {kVlnArrayFloat, 3, true, 3},     {kVlnArrayLargeInt, 5, true, 5}, {kVlnArrayWideString, 2, true, 2},
      {kVlnArrayFloat, 0, true, 0},     // a valid empty array
      {4, 3, false, 0},                 // no storage for other types
      {kVlnArrayFloat, -1, false, 0},   // nor for a negative count
      {0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.count));
    void* array = nullptr;
    ASSERT_EQ(VlnSetArrayLength(&array, kVlnArrayFloat, 2), 0);
    // A mark in the last old element, used below to see whether the contents survive the resize.
    static_cast<double*>(array)[1] = 2.5;
    ASSERT_EQ(VlnSetArrayLength(&array, c.type, c.count), 0);
    EXPECT_EQ(array != nullptr, c.keeps);
    EXPECT_EQ(VlnArrayLength(array), c.length);
    if (c.keeps) {
      // The 8-byte header must leave the elements on an 8-byte boundary, for the empty array as
      // well.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % 8, 0u);
      // The mark can be read back only where element 1 still exists and still holds a float; the
      // row with count 0 has no such element.
      if (c.type == kVlnArrayFloat && c.count >= 2) {
        EXPECT_EQ(static_cast<double*>(array)[1], 2.5);
      }
      if (c.count > 2) {
        // Byte 16 is where element 2 begins, the first one beyond the two old elements. It was not
        // written by the test, so a zero there comes from the resize.
        EXPECT_EQ(static_cast<uint8_t*>(array)[8 * 2], 0);  // new elements are zero
      }
    }
    // Type 0 has no element size, so this call frees the array and sets the pointer to null. It
    // also runs after the rows that have already freed theirs.
    VlnSetArrayLength(&array, 0, 0);
    EXPECT_EQ(array, nullptr);
  }
  EXPECT_EQ(VlnArrayLength(nullptr), 0);
  // A null address for the array pointer is accepted with status 0 and allocates nothing.
  EXPECT_EQ(VlnSetArrayLength(nullptr, kVlnArrayFloat, 3), 0);
}

// Scrambling is its own inverse: the first call must give the scrambled bytes and the second the
// clear text again. In each row both forms have the same length, which the in-place write relies
// on.
TEST(ApiHelpers, ScramblePasswordCases) {
  struct Case {
    std::string clear;
    std::string scrambled;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"a", "\x9e"},
      {"abc", "\x9c\x9d\x9e"},
      {"Geheim 1", "\xce\xdf\x92\x96\x9a\x97\x9a\xb8"},
  };
  for (const Case& c : cases) {
    // The function works in place, so it gets a writable, terminated copy. For the empty row that
    // copy is the terminator alone.
    std::vector<char> buffer(c.clear.begin(), c.clear.end());
    buffer.push_back('\0');
    VlnScramblePassword(buffer.data());
    EXPECT_EQ(std::string(buffer.data()), c.scrambled) << c.clear;
    VlnScramblePassword(buffer.data());
    EXPECT_EQ(std::string(buffer.data()), c.clear);
  }
  // Null is accepted and nothing is written.
  VlnScramblePassword(nullptr);
}

TEST(ApiHelpers, BoundedCopiesAndWideBuffers) {
  char text[8];
  std::memset(text, 'x', sizeof text);
  // Five characters and the terminator fill text[0] to text[5]; the eight bytes leave room to
  // spare.
  VlnStrPLCopy(text, "abcdefghij", 5);
  EXPECT_STREQ(text, "abcde");
  // A null source empties the destination instead of leaving the old "abcde" in it.
  VlnStrPLCopy(text, nullptr, 5);
  EXPECT_STREQ(text, "");
  VlnStrPLCopy(nullptr, "abc", 5);

  uint16_t wide[8] = {};
  const std::vector<uint16_t> source = Wide("wxyz");
  // The limit of 2 counts characters, so the terminator is expected at index 2, not at byte 2.
  VlnStrCopyW(wide, source.data(), 2);
  EXPECT_EQ(wide[0], 'w');
  EXPECT_EQ(wide[1], 'x');
  EXPECT_EQ(wide[2], 0);
  // With a negative limit the copy loop does not run, and the terminator goes to index 0.
  VlnStrCopyW(wide, source.data(), -3);
  EXPECT_EQ(wide[0], 0);

  uint16_t* buffer = nullptr;
  // The pointer starts as null, so this call allocates the buffer; the text is measured up to its
  // terminator, without a limit.
  ASSERT_EQ(VlnAssignWideBuffer(&buffer, source.data()), 0);
  EXPECT_EQ(buffer[3], 'z');
  EXPECT_EQ(buffer[4], 0);
  // A null text shortens the buffer to an empty text but does not release it, so the free below is
  // still needed.
  ASSERT_EQ(VlnAssignWideBuffer(&buffer, nullptr), 0);
  EXPECT_EQ(buffer[0], 0);
  std::free(buffer);
  EXPECT_EQ(VlnGetNewestTableLevel(), 5);
  EXPECT_EQ(VlnGetEngineVersion(), 7017);
}

class ApiHandleTest : public ApiTest {};

// Builds one live handle of each kind and derives the refused ones from them by changing a single
// part, such as the slot, the session or the bits above 16. Each row then goes to the classifier
// of its kind, and some refusals are repeated through the public functions.
TEST_F(ApiHandleTest, EveryKindOfHandleIsClassified) {
  const int32_t active = Connected(0);
  // This session is created but not connected. It still classifies as a local session, while calls
  // that need its database refuse it further down.
  const int32_t idle = VlnCreateSession(temp.File("idle").c_str());
  ASSERT_GT(idle, 0);
  const std::vector<ColumnSpec> columns = {{"Name", 1, 20}};
  const std::vector<uint8_t> header = HeaderRecord("Items");
  const std::vector<uint8_t> records = ColumnRecords(columns);
  // The relation and the cursor below need a real table, so a failure here must stop the test.
  ASSERT_EQ(VlnCreateTable(active, header.data(), nullptr, 1, records.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
  const std::vector<uint16_t> name = Wide("Items");
  const int32_t relation = VlnOpenTable(active, name.data(), nullptr, 15, 0, 0);
  ASSERT_GT(relation, 0) << LastError(active);
  const int16_t cursor = VlnOpenCursor(relation, "c");
  ASSERT_GT(cursor, 0);
  // The table below expects this statement under handle 1, so it has to be the first one added.
  ASSERT_GT(VlnAddStatement(active, std::make_unique<TObject>()), 0);

  struct Case {
    const char* what;
    // Chooses the classifier: 0 for sessions, 1 for relations, 2 for cursors and 3 for statements.
    int kind;
    int expected;
    // Held in 64 bits so that the classifiers receive the value uncut. Reduced to 32 bits, the row
    // with relation + 2^32 would be the valid relation again.
    int64_t handle;
  };
  // A relation handle is (session - 1) * 256 + slot, so the low byte is the slot: session 2 with
  // slot 1 gives 257. The rows below put this slot under other session numbers.
  const int64_t slot = relation & 0xFF;
  // Cursor and statement rows write the session part without subtracting 1, as session * 256 +
  // entry; such a handle is refused when the session is local or its number is free. The rows with
  // 65536 added share their low 16 bits with a live handle, so a classifier that cut the value
  // would accept them: 65537 would become statement 1.
  const std::vector<Case> cases = {
      {"session", 0, VlnApi::kLocal, active},
      {"inactive session", 0, VlnApi::kLocal, idle},
      {"free session number", 0, VlnApi::kInvalid, 7},
      {"session 0", 0, VlnApi::kInvalid, 0},
      {"session 101", 0, VlnApi::kInvalid, 101},
      {"session + 65536", 0, VlnApi::kInvalid, active + 65536},
      {"negative session", 0, VlnApi::kInvalid, -active},
      {"relation", 1, VlnApi::kLocal, relation},
      {"relation + 65536", 1, VlnApi::kInvalid, relation + 65536},
      {"relation + 2^32", 1, VlnApi::kInvalid, relation + (int64_t{1} << 32)},
      {"free slot", 1, VlnApi::kInvalid, relation + 1},
      {"same slot of the inactive session", 1, VlnApi::kInvalid, (idle - 1) * 256 + slot},
      {"session part 255", 1, VlnApi::kInvalid, 254 * 256 + slot},
      {"session part 256", 1, VlnApi::kInvalid, 255 * 256 + slot},
      {"session part beyond 8 bits", 1, VlnApi::kInvalid, 256 * 256 + slot},
      {"slot 0", 1, VlnApi::kInvalid, (active - 1) * 256},
      {"relation -1", 1, VlnApi::kInvalid, -1},
      {"cursor", 2, VlnApi::kLocal, cursor},
      {"cursor + 65536", 2, VlnApi::kInvalid, cursor + 65536},
      {"cursor 0", 2, VlnApi::kInvalid, 0},
      {"empty cursor entry", 2, VlnApi::kInvalid, cursor + 1},
      {"cursor of a local session's number", 2, VlnApi::kInvalid, active * 256 + 1},
      {"cursor of a free session number", 2, VlnApi::kInvalid, 9 * 256 + 1},
      {"cursor above 16 bits", 2, VlnApi::kInvalid, 70000},
      {"statement", 3, VlnApi::kLocal, 1},
      {"statement + 65536", 3, VlnApi::kInvalid, 65537},
      {"empty statement entry", 3, VlnApi::kInvalid, 2},
      {"statement of a local session", 3, VlnApi::kInvalid, active * 256 + 1},
      {"statement 0", 3, VlnApi::kInvalid, 0},
  };
  for (const Case& c : cases) {
    int got = 0;
    switch (c.kind) {
      case 0: got = VlnApi::SessionKind(c.handle); break;
      case 1: got = VlnApi::RelationKind(c.handle); break;
      case 2: got = VlnApi::CursorKind(c.handle); break;
      default: got = VlnApi::StatementKind(c.handle); break;
    }
    // The message names the row and its handle, since many handles are computed while the test
    // runs.
    EXPECT_EQ(got, c.expected) << c.what << " " << c.handle;
  }

  // The same refusals at the interface, with each family's status.
  EXPECT_EQ(VlnGetTableRecordCount(relation + 65536), kVlnStatusInvalidCursor);
  // The low 16 bits are those of the open relation, yet the call must refuse the handle instead of
  // closing that relation.
  EXPECT_EQ(VlnCloseRelation(relation + 65536), kVlnStatusInvalidRelation);
  EXPECT_EQ(VlnCloseRelation((idle - 1) * 256 + static_cast<int32_t>(slot)), kVlnStatusInvalidRelation);
  EXPECT_EQ(VlnIsSingleFileDatabase(active + 65536), kVlnStatusInvalidSession);
  // Refused although SessionKind reports this session as local: the classification alone does not
  // say that a database is open.
  EXPECT_EQ(VlnIsSingleFileDatabase(idle), kVlnStatusInvalidSession);
  EXPECT_EQ(VlnFreeStatement(65537), kVlnStatusInvalidStatement);
  EXPECT_EQ(VlnFreeStatement(1), 0);
  // The first call removed the entry, so the same handle is now unknown and freeing it twice ends
  // in a status.
  EXPECT_EQ(VlnFreeStatement(1), kVlnStatusInvalidStatement);
}

// Closing the database must end the cursors and statements of the session but keep the session
// itself, which goes with VlnFreeSession. The handles are saved before the close and tested
// afterwards.
TEST_F(ApiHandleTest, ClosingADatabaseFreesItsStatementsAndCursors) {
  const int32_t session = Connected(0);
  const std::vector<uint8_t> header = HeaderRecord("T");
  const std::vector<uint8_t> records = ColumnRecords({{"A", 16}});
  ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 1, records.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
  const std::vector<uint16_t> name = Wide("T");
  const int32_t relation = VlnOpenTable(session, name.data(), nullptr, 15, 0, 0);
  ASSERT_GT(relation, 0);
  const int16_t cursor = VlnOpenCursor(relation, "c");
  // The statement is registered under this session, which is how closing the session's database
  // can reach it.
  const int statement = VlnAddStatement(session, std::make_unique<TObject>());
  ASSERT_GT(cursor, 0);
  ASSERT_GT(statement, 0);
  EXPECT_EQ(VlnCloseDatabase(session), 0);
  // Checked before anything new is opened, so the old number cannot have been given to another
  // cursor.
  EXPECT_EQ(VlnApi::CursorKind(cursor), VlnApi::kInvalid);
  EXPECT_EQ(VlnFreeStatement(statement), kVlnStatusInvalidStatement);
  EXPECT_EQ(VlnApi::SessionKind(session), VlnApi::kLocal);  // the session stays
  EXPECT_EQ(VlnFreeSession(session), 0);
  // Once the session is freed, its number must be refused like one that was not in use.
  EXPECT_EQ(VlnApi::SessionKind(session), VlnApi::kInvalid);
}

}  // namespace
