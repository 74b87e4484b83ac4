/*
 * Keeps error texts in a process-wide table indexed by error number and builds finished messages
 * from them. The built-in German texts are converted and stored on the first read. VlnErrorText
 * and VlnErrorTextW both go through VlnErrorMessage, then put their argument in the place of %s or
 * fall back to a text with the bare number. VlnSetErrorMessage and VlnFreeErrorMessages change the
 * same table. A replacement for a built-in text has to be set after the first read, because that
 * read fills the table over it.
 */
#include "foundation/VlnErrors.h"

#include <array>
#include <mutex>

#include "foundation/hvCodePage.h"

namespace {

// One built-in message. Entries may have gaps and need no order, as each is stored under its own
// number; if a number came twice, the later text would win.
struct Entry {
  // Slot index from 1 to kVlnMaxErrorNumber. VlnSetErrorMessage silently ignores other numbers, so
  // a new entry may need that constant raised as well.
  int number;
  // Should hold one %s at most, since just the first is replaced. The compiler must store the
  // literal as UTF-8, because hvUtf8ToAnsi reads it as such; otherwise the umlauts would be
  // garbled.
  const char* utf8;
};

// The German messages, written here in UTF-8 and turned into the 8-bit code
// page once, when the table is filled.
constexpr Entry kMessages[] = {
    {1, "Kann Datei \"%s\" nicht öffnen"},
    {2, "Fehler beim Lesen aus Datei \"%s\""},
    {3, "Fehler beim Schreiben in Datei \"%s\""},
    {4, "Eintragen in Index \"%s\" nicht möglich"},
    {5, "Löschen aus Index \"%s\" nicht möglich"},
    {6, "Index \"%s\" nicht vorhanden"},
    {7, "Die Suchbedingung ist ungültig: %s"},
    {8, "Import-Fehler"},
    {9, "Fehler in Ausgabeformat"},
    {10, "Fehler beim Schließen der Datei \"%s\""},
    {11, "Index-Information zu groß"},
    {12, "Fehler beim Öffnen des Index \"%s\""},
    {13, "Index \"%s\" passt nicht zur Tabelle"},
    {14, "\"%s\" ist kein Datenfeld"},
    {16, "Tabellen in unterschiedlichen Datenbanken können nicht verknüpft werden"},
    {18, "Ungültiger Handle für Textdatei"},
    {19, "Datensatz nicht gefunden"},
    {20, "Modul \"%s\" nicht gefunden. (Falls es sich um einen Aufruf von ExecMacro handelt, ersetzen Sie diesen durch einen direkten Aufruf, da ExecMacro nicht mehr empfohlen wird. Lesen Sie die Online-Hilfe zu ExecMacro)"},
    {22, "Indexdatei \"%s\" existiert bereits"},
    {23, "Index \"%s\" bereits geöffnet"},
    {25, "Syntax-Fehler im Ausdruck \"%s\""},
    {26, "Illegaler Dateiname"},
    {28, "Fehlerhafte Definition für Index \"%s\""},
    {29, "Falsche Programmversion"},
    {30, "Datensätze müssen bezüglich \"%s\" eindeutig sein"},
    {31, "Memo-Datei \"%s\" kann nicht geöffnet werden"},
    {32, "Memo- und Blobfelder nicht zulässig"},
    {33, "Fehler beim Schreiben des Memos"},
    {34, "Berechtigung für diese Operation nicht vorhanden"},
    {35, "Eine Tabelle namens \"%s\" ist bereits geöffnet"},
    {36, "\"%s\" ist kein gültiger Zugriff für die Tabelle"},
    {37, "Datei nicht gefunden oder Zugriff verweigert: \"%s\""},
    {38, "Die angegebenen Zugangsdaten sind ungültig"},
    {41, "Ausdruck nicht vollständig"},
    {42, "Operator passt nicht zu Operand: %s"},
    {43, "Der Wert ist außerhalb des erlaubten Bereichs"},
    {44, "Typen stimmen nicht überein: %s"},
    {45, "Die Zeichenfolge \"%s\" ist hier nicht erlaubt"},
    {46, "\"%s\" ist keine gültige Zahl"},
    {47, "\"%s\" kann keine NULL-Werte aufnehmen"},
    {48, "Logischer Operand fehlt"},
    {49, "Parameter \"%s\" hat einen ungültigen Wert"},
    {50, "Unbekannter Bezeichner \"%s\""},
    {51, "Array-Variable erwartet"},
    {52, "Unbekannter Fehler: %s"},
    {53, "Zu viele Variablen"},
    {54, "'=' fehlt"},
    {55, "Zahl erwartet"},
    {56, "\"%s\" erwartet"},
    {57, "Die Anzahl der angegebenen Tabellenspalten passt nicht"},
    {58, "Tabellenname oder -nummer ist ungültig"},
    {59, "Anzahl der Tabellenspalten überschreitet 1000 oder Datensatzgröße über 32 KB"},
    {60, "Der Ausdruck ist zu lang oder enthält zu viele verschachtelte Ebenen"},
    {61, "Hierarchischer Index hat zu viele Ebenen (Maximum ist 10 bzw. 256 für Level 3 bzw. Level 4 Tabellen)"},
    {64, "Tabelle enthält keine Auto-Nummer-Spalte"},
    {65, "Datei nicht gefunden bei L(NAME) oder R(NAME)"},
    {66, "Das Recht zum Restrukturieren der Tabelle fehlt"},
    {67, "Die Anzahl der Index überschreitet das Maximum"},
    {68, "Auswahl ist leer"},
    {69, "Formel nicht spezifiziert"},
    {70, "Ungültige Bereichs-Überprüfung"},
    {71, "Bezeichner \"%s\" ist doppelt definiert"},
    {72, "Tabellen-Datei \"%s\" existiert bereits"},
    {73, "Tabelle kann bis zu 9 indizierte Koppelfelder enthalten"},
    {74, "Nur 15 Stellen erlaubt"},
    {75, "Ausdrücke und Befehle dürfen nicht länger als 255 Zeichen lang sein"},
    {76, "Nur ein N-Feld erlaubt"},
    {77, "Zu wenig Platzhalter"},
    {78, "Zu viele Platzhalter"},
    {79, "Zu wenig Platz auf der Seite"},
    {80, "Nur ein ID_Index erlaubt"},
    {81, "Der Wert ist außerhalb des zugelassenen Bereichs"},
    {82, "Der Befehl \"%s\" darf hier nicht benutzt werden"},
    {83, "Datenfeld nicht gefunden: %s"},
    {84, "Kein ID-Index festgelegt"},
    {85, "Keine Definition"},
    {86, "Report-Bereichen müssen die Reihenfolge Prolog, Kopf, Fuß, Gruppe, Daten, Epilog einhalten und der Modul-Typ (Report, Serienbrief, Class) muss in der ersten Zeile stehen"},
    {87, "Ungültiger Zugriff"},
    {88, "Tabelle \"%s\" nicht gefunden"},
    {89, "Variable erwartet"},
    {90, "Fehler beim Schreiben in den Index"},
    {91, "Fehler beim Lesen aus dem Index \"%s\""},
    {92, "Ende des Unterreports nicht gefunden"},
    {93, "Kommando in diesem Bereich nicht erlaubt"},
    {94, "Es können nicht mehr als 255 Tabellen pro Sitzung geöffnet werden"},
    {95, "Index \"%s\" ist defekt und muss gelöscht werden"},
    {97, "Der Block \"%s\" ist nicht korrekt abgeschlossen"},
    {98, "Fehlerhafte Indexdefinition \"%s\""},
    {99, "Speicher reicht nicht aus"},
    {101, "Prozeduren dürfen nicht verschachtelt werden"},
    {102, "\"endproc\" erwartet"},
    {103, "Tabelle \"%s\" wird von dieser oder einer anderen Anwendungen noch benutzt"},
    {104, "Tabelle ist von einer anderen Sitzung gesperrt"},
    {105, "Datensatz wird bereits editiert"},
    {106, "Fehler beim Einloggen"},
    {107, "Ungültige Verbindungs-Id"},
    {108, "Timeout-Fehler"},
    {109, "Unbekannter Fehler im Netz"},
    {110, "Locking-Fehler"},
    {111, "Blob-Datei \"%s\" kann nicht geöffnet werden"},
    {112, "Memo defekt"},
    {113, "Blob defekt"},
    {114, "Operation abgebrochen"},
    {115, "Kein Schreibrecht auf Datei"},
    {116, "Index noch in Gebrauch"},
    {117, "Das Merkmal wird in Tabellen mit diesem Level nicht unterstützt"},
    {118, "Die externen Prozedur \"%s\" hat entweder eine Ausnahme ausgelöst oder die dllproc-Deklaration ist nicht korrekt"},
    {119, "Externe Prozedur nicht gefunden: %s"},
    {120, "ODBC konnte nicht initialisiert werden"},
    {121, "Die ODBC-Datenquelle kann nicht geöffnet werden"},
    {122, "Bei der SQL-Abfrage ist ein Fehler aufgetreten"},
    {123, "Ausnahme: %s"},
    {124, "Veraltete Version der Tabellen-Datei. Bitte reparieren Sie die Tabelle mit einer aktuellen Version von VorlaneDB Viewer und versuchen Sie es erneut"},
    {125, "Einer Konstanten kann nichts zugewiesen werden"},
    {126, "Diese Prozedur benötigt ein Objekt, für das sie ausgeführt werden kann"},
    {127, "Array hat zuviele Elemente (bis zu 16 MB möglich)"},
    {128, "Die Volltext-Suchbedingung enthält einen Fehler"},
    {129, "Die Version der dBase-Datei ist unbekannt"},
    {130, "Die Datei wird noch von einem anderen Anwender benutzt"},
    {132, "Unbekannte Klasse \"%s\""},
    {133, "Ungültige Objekt-Referenz"},
    {134, "Tabelle hat eine unbekannte Version (Level > 5) oder Dateikopf ist beschädigt"},
    {135, "%s"},
    {136, "Methode oder Eigenschaft \"%s\" nicht gefunden"},
    {137, "\"%s\" ist kein gültiges Datum"},
    {138, "Sprachtreiber \"%s\" wurde nicht gefunden, ist eine alte Version oder entspricht nicht der Spezifikation"},
    {139, "Das Argument einer Aggregations-Funktion muss nummerisch sein"},
    {140, "\"%s\" ist keine gültige Zeitangabe"},
    {141, "Kein Recht, Datei \"%s\" zu erstellen"},
    {142, "Kein Recht, Datei %s zu lesen"},
    {143, "Feld \"%s\" hat die Größe null"},
    {144, "Unbekannter Feldtyp %s"},
    {145, "Auto-Nummer-Feld \"%s\" hat keine Anzeige"},
    {146, "Der Verbund \"%s\" enthält ein inkompabibles Feld-Paar"},
    {147, "Alle Tabellen einer Sitzung müssen den selben Sprachtreiber benutzen"},
    {149, "Kein Recht, einen Index zu erstellen"},
    {150, "Die Liste der Werte enthält mehr Einträge als die Liste der Spalten"},
    {151, "Equate join hat genau eine Tabelle auf jeder Seite des ="},
    {152, "DBase III-Dateien können diese Datenstruktur nicht aufnehmen"},
    {153, "Fehler in externer Tabelle: %s"},
    {154, "Relations-Tabelle für \"%s\" konnte nicht geöffnet werden"},
    {155, "Mindestens eine Datei konnte nicht gelöscht werden (\"%s\")"},
    {156, "Memo/Blob-Datei überschreitet maximale Größe"},
    {157, "AutoInc-Feld darf nicht geändert werden"},
    {158, "\"%s\" ist kein gültiger Zeitstempel"},
    {159, "Sprachtreiber \"%s\" wird vom Betriebssystem nicht unterstützt"},
    {160, "Schreibrecht für Tabelle %s fehlt"},
    {161, "Die Auswertung des Ausdrucks liefert keinen Wert"},
    {162, "Das Datenfeld \"%s\" hat nicht den erforderlichen Typ"},
    {164, "\"%s\" ist kein bekannter Typ für Variablen und Parameter"},
    {165, "Fehler bei der Ausführung einer OLE-Funktion: %s"},
    {166, "Modul benutzt sich indirekt selbst"},
    {167, "Der Datensatz verletzt eine Gültigkeitsbedingung: \"%s\""},
    {168, "Blob-Feld erwartet"},
    {169, "Memo-Feld erwartet"},
    {170, "Es liegen Sperren für Tabelle \"%s\" vor"},
    {171, "Die maximale Kapazität für \"%s\" ist erreicht"},
    {172, "Die nicht aggregierten Ausdrücke in der SELECT-Klausel müssen mit der GROUP By-Klausel übereinstimmen, aber \"%s\" tut das nicht"},
    {173, "\"%s\" ist kein gültiger Bezeichner (maximale Länge ist 40 und Spaltennamen für Level 3 und vorher dürfen weder Leerzeichen noch andere Sonderzeichen enthalten)"},
    {174, "Der Bezeichner \"%s\" ist nicht eindeutig. Bitte stellen Sie Feldnamen den Tabellennamen voran und fügen Sie ein Dollar-Zeichen ($) hinzu, um zwischen Feldern und Variablen oder Prozeduren zu unterscheiden"},
    {175, "Auf die Tabelle \"%s\" wird von dieser Sitzung noch zugegriffen"},
    {176, "\"%s\" is kein gültiger Index-Name. Index-Namen müssen gültige VorlaneDB Bezeichner sein und dürfen nicht mit \"sys\" oder \"tmpIdx\" beginnen\""},
    {177, "Nicht genügend Argumente für Prozeduraufruf angegeben"},
    {178, "Division durch 0"},
    {179, "Für die Integritätsregel \"%s\" wurde keine Zeile in der Vater-Tabelle gefunden"},
    {180, "Die Operation verletzt die Integritätsregel \"%s\""},
    {181, "Der Datensatz ist nicht im Editiermodus (rufen Sie NewRec oder ModifyRec auf)"},
    {182, "Der Kursor steht nicht auf einem gültigen Datensatz"},
    {183, "Es läuft schon eine Transaktion"},
    {184, "Die Eltern-Tabelle \"%s\" konnte entweder nicht gefunden oder nicht geöffnet werden"},
    {185, "Die Sperren-Datei \"%s\" ist entweder ungültig oder nicht kompatibel mit dieser Anwendung. Löschen Sie es und versuchen Sie es erneut"},
    {186, "Das Passwort ist ungültig (zu kurz, zu lang oder der nummerische Schlüssel fehlt bei klassischer Verschlüsselung)"},
    {187, "Dieses Funktionsmerkmal wird nicht unterstützt"},
    {188, "Elemente der ORDER BY-Klausel müssen sich auf Spalten der Ergebnistabelle beziehen"},
};

struct Table {
  // One element more than the highest number, so an error number is its own index and slot 0 stays
  // empty. An empty optional means no message, which is not the same as an empty text.
  std::array<std::optional<std::string>, kVlnMaxErrorNumber + 1> slots;
  // Stays set once the fill has succeeded. After VlnFreeErrorMessages a read therefore finds empty
  // slots and does not refill them; a direct call of VlnInitErrorMessages brings the texts back.
  std::once_flag filled;
};

// Gives the one table. Being a local static, it is built on the first call, by one thread while
// others wait, so it also works while globals elsewhere are still being constructed.
Table& TheTable() {
  static Table t;
  return t;
}

// Fills the table before the first read. Threads that arrive together wait for the one doing the
// work; if the fill throws, the flag stays unset and the next call tries again.
void EnsureFilled() {
  Table& t = TheTable();
  // The fill must not read through VlnErrorMessage, which would enter call_once on the same flag
  // from inside itself and could hang. Only this fill is synchronised, so callers must keep later
  // changes to the table apart from reads in other threads.
  std::call_once(t.filled, [] { VlnInitErrorMessages(); });
}

// Replaces the first %s by plain text substitution, not printf, so percent signs in the argument
// stay as they are: message 56 with the argument 5% gives "5%" erwartet.
std::string InsertArgument(const std::string& format, const std::string& arg) {
  size_t p = format.find("%s");
  // A message without a placeholder, such as number 8, is used as it stands and the argument is
  // dropped.
  if (p == std::string::npos) return format;
  return format.substr(0, p) + arg + format.substr(p + 2);
}

}  // namespace

// Overwrites the slots of the built-in numbers and leaves the others alone. It does not set the
// filled flag, so the first read after a direct call still fills the table once more.
void VlnInitErrorMessages() {
  for (const Entry& e : kMessages) VlnSetErrorMessage(e.number, hvUtf8ToAnsi(e.utf8));
}

// Stores or replaces the text of one number. The text must be in the 8-bit code page, because
// VlnErrorTextW converts it from there.
void VlnSetErrorMessage(int number, const std::string& message) {
  // Has to come before the index is used: a negative number cast to size_t would land far outside
  // the array.
  if (number < 1 || number > kVlnMaxErrorNumber) return;
  // Keeps at most 255 bytes; a %s beyond that is lost. Built-in texts are cut after their
  // conversion, as a cut in UTF-8 could split an umlaut.
  TheTable().slots[static_cast<size_t>(number)] = message.substr(0, 255);
}

// Empties the slots but keeps the table itself. After that, VlnErrorText gives Unbekannter Fehler
// Nr. 6 for number 6 until a text is stored again.
void VlnFreeErrorMessages() {
  for (auto& s : TheTable().slots) s.reset();
}

// Returns a copy, so the caller's text is not affected by later changes to the table. The result
// is empty for a number out of range and for a gap in the list, such as 15, unless a text was set
// for it.
std::optional<std::string> VlnErrorMessage(int number) {
  EnsureFilled();
  if (number < 1 || number > kVlnMaxErrorNumber) return std::nullopt;
  return TheTable().slots[static_cast<size_t>(number)];
}

// Gives a text for unknown numbers too: 15 becomes Unbekannter Fehler Nr. 15, without the
// argument. The argument is inserted unconverted, so it must already be in the 8-bit code page.
std::string VlnErrorText(int number, const std::string& argument) {
  std::optional<std::string> format = VlnErrorMessage(number);
  if (!format) return hvUtf8ToAnsi("Unbekannter Fehler Nr. " + std::to_string(number));
  return InsertArgument(*format, argument);
}

// Widens the format first and inserts the argument afterwards, so the argument may hold characters
// the 8-bit code page lacks. Building the narrow text first and widening that would lose them.
std::u16string VlnErrorTextW(int number, const std::u16string& argument) {
  std::optional<std::string> format = VlnErrorMessage(number);
  if (!format) return hvUtf8ToWide("Unbekannter Fehler Nr. " + std::to_string(number));
  std::u16string f = hvAnsiToWide(*format);
  size_t p = f.find(u"%s");
  // Follows the same rule as InsertArgument, which works on 8-bit strings and cannot be used here.
  if (p == std::u16string::npos) return f;
  return f.substr(0, p) + argument + f.substr(p + 2);
}
