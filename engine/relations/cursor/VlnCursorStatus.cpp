// The German texts of the flat interface's statuses, in table order.
#include "engine/relations/cursor/VlnCursorStatus.h"

#include <array>

namespace {

// Entries are found by position as well as by code. The position is no status: index 0 holds code
// 1, index 1 holds code 0 and index 7 holds -10. The codes have gaps and each occurs once. The
// array takes its size from kVlnStatusCount, so one entry more than that does not compile, while
// one fewer leaves a last entry with code 0 and a null text. An added entry therefore needs the
// count raised with it.
constexpr std::array<TVlnStatusEntry, kVlnStatusCount> kStatuses = {{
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
}};

}  // namespace

// Takes a table position from 0 to 64, not a status number. The reference points into static
// storage and stays valid for the whole run.
const TVlnStatusEntry& VlnCursorStatusEntry(int index) {
  // A negative index becomes a huge size_t in the cast, so at() throws std::out_of_range for it
  // just as it does for 65.
  return kStatuses.at(static_cast<size_t>(index));
}

// Searches from the front and compares whole ints, so 65535 does not match -1. The text comes back
// as stored: that of -59 still holds its two %d marks, which the caller has to fill with line and
// column.
std::string VlnCursorStatusText(int status) {
  for (const TVlnStatusEntry& entry : kStatuses)
    if (entry.code == status) return entry.text;
  // Numbers in the gaps, such as -4 or -103, end here. An empty text thus means an unknown status,
  // while status 0 has the text "Kein Fehler".
  return std::string();
}
