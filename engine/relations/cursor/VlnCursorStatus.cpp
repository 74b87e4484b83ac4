// The German texts of the flat interface's statuses, by number.
#include "engine/relations/cursor/VlnCursorStatus.h"

#include <map>

std::string VlnCursorStatusText(int status) {
  static const std::map<int, const char*> texts = {
      {1, "Unbekannter Fehler"},
      {0, "Kein Fehler"},
      {-2, "Zuwenig Speicher"},
      {-3, "Modul kann nicht geöffnet werden"},
      {-7, "Ungültiger Ausdruck"},
      {-10, "Unbekannte Tabellenspalte"},
      {-11, "Datensatz existiert nicht"},
      {-15, "Ungültiger Zugriff"},
      {-16, "Der Index existiert nicht"},
      {-19, "Die Funktion kann in diesem Kontext nicht aufgerufen werden"},
      {-20, "Kann Datensatz nicht löschen"},
      {-25, "Kann Datensatz nicht in die Tabelle schreiben"},
      {-31, "Auf die Tabelle kann im Moment nicht zugegriffen werden"},
      {-40, "Die Prozedur existiert nicht"},
      {-41, "Das Module existiert nicht"},
      {-43, "Der Bezeichner ist kein gültiger VorlaneDB Bezeichner"},
      {-44, "Ungültige Suchbedingung"},
      {-47, "Die Datenbank-Tabelle ist gesperrt"},
      {-54, "Datei existiert bereits, Verzeichnis nicht gefunden oder kein Schreibrecht"},
      {-57, "Datensatz ist nicht im Editiermodus"},
      {-60, "Das SQL-Kommando kann nicht ausgeführt werden"},
      {-61, "Fehler beim Kompilieren"},
      {-62, "Fehler beim Ausführen des Programms"},
      {-100, "Fehler in VorlaneDB Engine"},
      {-101, "Der Handle der Tabelle ist ungültig"},
      {-102, "In der Datenbank-Engine ist ein Fehler aufgetreten. Bitte sichern Sie ihre Arbeit und starten Sie die Anwendung neu"},
      {-105, "Der Sitzungs-Handle ist ungültig"},
      {-106, "Der Datenbank-Server ist nicht verfügbar"},
      {-107, "Diese Funktion wird vom Datenbank-Server nicht unterstüzt"},
      {-108, "Es ist ein Kommunikationsfehler mit dem Datenbank-Server aufgetreten"},
      {-201, "Fehler beim Lesen aus Tabelle"},
      {-203, "Unspezifizierter Fehler"},
      {-204, "Export fehlgeschlagen"},
      {-205, "Import fehlgeschlagen"},
  };
  const auto found = texts.find(status);
  return found == texts.end() ? std::string() : found->second;
}
