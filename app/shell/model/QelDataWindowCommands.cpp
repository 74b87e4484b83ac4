// The data window's and the data controller's command tables.
#include "app/shell/model/QelDataWindowCommands.h"

#include <string>

namespace {

// The window's own rows, ascending without gaps, so that position n holds number 1000 + n:
// position 26 is 1026. Lookups go by position and never search for the number, so a row inserted
// in the middle shifts the later ones, and a row added at the end moves the controller's commands
// up by one in the joined list. A row reads number, English name, German name, parameters,
// required count, result type and description. Places a command does not use hold an empty string,
// not null, such as the German name of 1014.
const std::vector<TQelMemberRow>& WindowCommands() {
  // Built on the first call and kept until the program ends, so the references the lookup
  // functions hand out stay valid. In the parameter text a comma joins names that share a type and
  // a semicolon starts the next group: 1026 has two groups of two names, all Integer, with a
  // required count of 1.
  static const std::vector<TQelMemberRow> rows = {
      {1001, "Cancel", "Abbruch", "", 0, "",
       "Schließt modales Datenfenster als hätte der Anwender auf den Abbruch-Schalter gedrückt"},
      {1002, "ViewLastPage", "AnDasEndeBlättern", "", 0, "",
       "Im aktuellen Datenfenster wird die letzte Seite eines mehrseitigen Formulars angezeigt"},
      {1003, "ViewFirstPage", "AnDenAnfangBlättern", "", 0, "",
       "Im aktuellen Datenfenster wird die erste Seite eines mehrseitigen Formulars angezeigt"},
      {1004, "Refresh", "Auffrischen", "", 0, "", "Frischt die Darstellung im Datenfenster auf"},
      {1005, "ChooseRec", "DatensatzAuswählen", "Comment: String", 1, "Integer",
       "Schaltet das aktive Datenfenster zur Auswahl eines Datensatzes auf modal"},
      {1006, "ViewRec", "DatensatzBetrachten", "Comment: String", 1, "",
       "Wechselt im aktuellen Datenfenster zum Betrachten des aktuellen Datensatzes in den modalen Modus"},
      {1007, "ModifyRecords", "DatensätzeÄndern", "", 0, "",
       "Schaltet im aktuellen Datenfenster die Editiermöglichkeit ein und aus"},
      {1008, "ViewRecs", "DatensätzeBetrachten", "Comment: String", 1, "",
       "Wechselt im aktuellen Datenfenster zum Betrachten der Datensätze in den modalen Modus"},
      {1009, "EditRec", "DatensatzEditieren", "Comment: String", 1, "Integer",
       "Schaltet das aktive Datenfenster auf modal und sperrt alle Befehle außer den zum Ändern des aktuellen "
       "Datensatzes nötigen"},
      {1010, "EditRecs", "DatensätzeEditieren", "Comment: String", 1, "Integer",
       "Schaltet das aktive Datenfenster auf modal und sperrt alle Befehle, die nicht zum Editieren der Datensätze "
       "benötigt werden."},
      {1011, "ImportRecords", "DatensätzeImportieren", "", 0, "Integer", "Aufruf des Import Assistenten"},
      {1012, "ExportRecords", "DatensätzeExportieren", "", 0, "Integer", "Aufruf des Export Assistenten"},
      {1013, "MarkRecs", "DatensätzeMarkieren", "Comment: String", 1, "Integer",
       "Schaltet das aktive Datenfenster auf modal und sperrt alle Befehle außer den zur Markierung von "
       "Datensätzen nötigen"},
      {1014, "ExecModal", "", "Comment: String; Mode: Integer", 1, "Integer",
       "ExecModal schaltet das aktuelle Datenfenster auf modal und zeigt den Kommentar im Panel an"},
      {1015, "ReplaceFields", "Ersetzen", "Condition, Replacement: String", 2, "Integer",
       "Auf alle Datensätze, die die Bedingung erfüllen wird die Ersetzung angewandt"},
      {1016, "GetMode", "GibModus", "", 0, "Integer",
       "Ermittelt, auf welche Weise der aktuelle Datensatz im aktuellen Datenfenster gerade bearbeitet wird"},
      {1017, "GetView", "GibSicht", "", 0, "Integer",
       "Ermittelt ob sich das aktuelle Datenfenster in der Tabellen- oder Formularsicht befindet"},
      {1018, "Coupling", "Kopplung", "FieldName, Comment, Form: String", 0, "",
       "Falls das aktuelle Datenfeld im aktuellen Datenfenster ein Koppel- oder Relationsfeld ist, öffnet diese "
       "Funktion ein modales Datenfenster der angekoppelten Tabelle"},
      {1019, "AppendRecs", "NeueDatensätze", "Comment: String", 1, "Integer",
       "Schaltet das aktive Datenfenster auf modal und fügt einen leeren Datensatz an"},
      {1020, "AppendNewRecords", "NeueDatensätzeEingeben", "", 0, "",
       "Schaltet im aktuellen Datenfenster den Modus für Neueingabe ein bzw. aus"},
      {1021, "AppendRec", "NeuerDatensatz", "Comment: String", 1, "Integer",
       "Schaltet das aktive Datenfenster auf modal und fügt einen leeren Datensatz an"},
      {1022, "AppendLinkedRec", "NeuenVerknüpftenDatensatzEingeben", "Tabelle, Kommentar, Formular: String", 1,
       "Integer",
       "Öffnet ein modales Datenfenster für die angegebenen Tabelle, um dort einen neuen Datensatze einzugeben, "
       "der automatisch mit dem aktuellen Datensatz des ursprünglichen Datenfensters verknüpft wird"},
      {1023, "AppendLinkedRecs", "NeueVerknüpfteDatensätzeEingeben", "Tabelle, Kommentar, Formular: String", 1,
       "Integer",
       "Öffnet ein modales Datenfenster für die angegebenen Tabelle, um dort neue Datensätze einzugeben, die "
       "automatisch mit dem aktuellen Datensatz des ursprünglichen Datenfensters verknüpft werden"},
      {1024, "CloseWnd", "Schließen", "", 0, "", "Schließt das aktuelle Fenster"},
      {1025, "SetView", "SetzeSicht", "Mode: Integer", 1, "",
       "Schaltet das aktuelle Datenfenster zwischen Tabellen- und Formularsicht um"},
      {1026, "SetTabTarget", "SetzeTabZiel",
       "Vorwärts, Rückwärts: Integer; SeitennrVorwärts, SeitennrRückwärts: Integer", 1, "",
       "Ändern der normalen Reihenfolge der Felder im Formular"},
      {1027, "ViewPage", "SeiteAnzeigen", "PageNo: Integer", 1, "Integer", "Umschalten der Formularseite"},
      {1028, "ViewLinkedRecs", "VerknüpfteDatensätze", "Tabelle: String; Ansicht: Integer; Kommentar, Formular: String",
       2, "", "Zeigt ein Datenfenster mit den verknüpften Datensätze aus der angegebenen Tabelle an"},
      {1029, "ViewNextPage", "Weiterblättern", "", 0, "",
       "Zeigt im aktuellen Datenfenster die nächste Seite eines Registers an"},
      {1030, "ViewPrevPage", "Zurückblättern", "", 0, "",
       "Zeigt im aktuellen Datenfenster die vorherige Seite eines Registers an"},
      {1031, "SetColor", "SetColor", "Color: Integer", 1, "", ""},
      {1032, "FindControl", "", "ControlName: String", 1, "Control", ""},
      {1033, "Find", "Suchen", "Index, SearchCondition: String", 2, "Integer",
       "Sucht über die Sortierordnung des Index nach dem ersten Auftreten des Suchbegriffs"},
      {1034, "Activate", "Aktivieren", "Mode: Integer", 0, "", ""},
      {1035, "FindNext", "Weitersuchen", "", 0, "", "Wiederholt die letzte Suchaktion"},
      {1036, "Maximize", "Maximieren", "", 0, "", "Maximiert das Formular"},
      {1037, "Restore", "Wiederherstellen", "", 0, "", "Stellt die ursprüngliche Formulargröße wieder her"},
      {1038, "Minimize", "Minimieren", "", 0, "", "Minimiert das Formular"},
  };
  return rows;
}

// The controller's rows, where position n holds number 1200 + n: position 13 is 1213. They form a
// table of their own because they are used twice, behind the window's rows in the joined list and
// alone through QelControllerMembers, so a change to a row here reaches both.
const std::vector<TQelMemberRow>& ControllerCommands() {
  // The required count may be lower than the number of parameters listed: SetSortOrder names two
  // and requires 1, DeleteStars names two and requires 0. It has to be kept in step by hand when a
  // parameter text changes, as nothing here derives one from the other.
  static const std::vector<TQelMemberRow> rows = {
      {1201, "RowNum", "AnzahlZeilen", "", 0, "Integer", "Liefert die Anzahl der angezeigten Datensätze im Datenfenster"},
      {1202, "GetStars", "GetStars", "var Stars: Integer[]", 1, "Integer",
       "Speichert die Satznummer der mit einer Oberflächenmarkierung (Sternchen) versehenen Datensätze im "
       "übergebenen Feld"},
      {1203, "PutStars", "PutStars", "Stars: Integer[]", 1, "Integer",
       "Markiert im aktuellen Datenfenster die Datensätze deren Nummern im übergebenen Feld enthalten sind"},
      {1204, "ShowRec", "DatensatzAnzeigen", "RecNo: Integer", 1, "Integer",
       "Zeigt im aktiven Datenfenster den Datensatz mit der übergebenen Satznummer an"},
      {1205, "RemoveAllStars", "AlleMarkierungenEntfernen", "Validation: Integer", 0, "",
       "Alle sichtbaren Markierungen im aktiven Datenfenster werden entfernt"},
      {1206, "DeleteStars", "MarkierteDatensätzeLöschen", "Validation, Transaction: Integer", 0, "",
       "Löscht alle markierten Datensätze des aktuellen Datenfensters"},
      {1207, "SetSortOrder", "Sortierung", "IndexName: String; Mode: Integer", 1, "Integer",
       "Setzt die Reihenfolge der Datensätze im aktuellen Datenfenster"},
      {1208, "TopOfTable", "AnfangDerTabelle", "", 0, "",
       "Im aktuellen Datenfenster wird der erste Datensatz bezüglich der gerade eingestellten Sortierung angezeigt"},
      {1209, "PrevRecord", "VorherigerDatensatz", "", 0, "",
       "Zeigt im aktuellen Datenfenster den vorherigen Datensatz bezüglich der gerade eingestellten Sortierung"},
      {1210, "NextRecord", "NächsterDatensatz", "", 0, "",
       "Zeigt im aktuellen Datenfenster den nächsten Datensatz bezüglich der gerade gesetzten Sortierung an"},
      {1211, "BottomOfTable", "EndeDerTabelle", "", 0, "",
       "Im aktuellen Datenfenster wird der letzte Datensatz bezüglich der gerade eingestellten Sortierung angezeigt"},
      {1212, "PrevStar", "VorherigeMarkierung", "", 0, "",
       "Zeigt im aktuellen Datenfenster den vorherigen markierten Datensatz an"},
      {1213, "NextStar", "NächsteMarkierung", "", 0, "", "Zeigt im aktuellen Datenfenster den nächsten markierten Datensatz an."},
      {1214, "PutStar", "MarkierungSetzen", "", 0, "",
       "Die sichtbare Markierung des aktuellen Datensatzes im aktiven Datenfenster wird gesetzt"},
      {1215, "RemoveStar", "MarkierungEntfernen", "", 0, "",
       "Die sichtbare Markierung des aktuellen Datensatzes im aktiven Datenfenster wird entfernt"},
      {1216, "IsStar", "IsStar", "", 0, "Integer",
       "Prüft, ob der aktuelle Datensatz im aktiven Datensatz sichtbar markiert ist"},
      {1217, "StarNum", "StarNum", "", 0, "Integer", "Liefert die Anzahl der sichtbaren Markierungen im aktuellen Datenfenster"},
      {1218, "CurrentRecNo", "", "", 0, "Integer", "Liefert die Datensatznummer des gerade angezeigten Datensatzes"},
      {1219, "Attach", "", "", 0, "", "Setzt die Einstellungen des aktiven Datenfensters auf die Werte der zugehörigen Tabelle"},
      {1220, "DeleteRecord", "DatensatzLöschen", "Validation: Integer", 0, "",
       "Löscht den aktuellen Datensatz im aktuellen Datenfenster"},
      {1221, "BySelection", "MitBedingung", "Selection: String; Action, Prompt: Integer", 1, "Integer",
       "Sucht im aktuellen Datenfenster nach Datensätzen, die die Bedingung erfüllen"},
  };
  return rows;
}

// The one place where positions are checked, for both tables. Positions count from 1, so n = 1
// gives the first row and n equal to the size gives the last.
const TQelMemberRow& At(const std::vector<TQelMemberRow>& rows, int n) {
  // The size is cast to int so that the comparison stays signed; compared as unsigned, a negative
  // n would turn into a huge number. The message carries the position within the table searched:
  // position 60 of the joined list arrives here as 60 - 38 = 22.
  if (n < 1 || n > static_cast<int>(rows.size())) throw EListError("Listenindex überschreitet das Maximum (" + std::to_string(n) + ")");
  return rows[static_cast<size_t>(n - 1)];
}

}  // namespace

// Taken from the table itself, so it follows when rows are added or removed. The loops below and
// the joined count rely on it.
int QelControllerCommandCount() { return static_cast<int>(ControllerCommands().size()); }

const TQelMemberRow& QelControllerCommandInfo(int n) { return At(ControllerCommands(), n); }

// The window's 38 and the controller's 21 give 59. This is also the highest position
// QelDataWindowCommandInfo accepts.
int QelDataWindowCommandCount() { return static_cast<int>(WindowCommands().size()) + QelControllerCommandCount(); }

// Presents the two tables as one list without copying them. Numbers jump at the seam: position 38
// is command 1038, position 39 is command 1201.
const TQelMemberRow& QelDataWindowCommandInfo(int n) {
  const int own = static_cast<int>(WindowCommands().size());
  // Positions above the window's own are shifted down into the controller's table: 56 becomes 18,
  // which is command 1218. Zero and negative positions go to the window's table, and those beyond
  // the joined list to the controller's; At refuses both there.
  return n > own ? QelControllerCommandInfo(n - own) : At(WindowCommands(), n);
}

// Builds a new table on each call, which then belongs to the caller. The records are in the order
// of the joined list, so the record at index i describes position i + 1; index 25 holds command
// 1026.
TQelMemberTable QelDataWindowClassMembers() {
  TQelMemberTable table;
  // Runs from 1 up to and including the count, because positions are not zero-based; starting at 0
  // would raise EListError at once.
  for (int n = 1; n <= QelDataWindowCommandCount(); ++n) table.push_back(QelMemberRecord(QelDataWindowCommandInfo(n)));
  return table;
}

// Builds the controller's part alone, also anew on each call. The records keep the numbers 1201 to
// 1221 and are not renumbered from 1, so a command has the same number here as in the table of
// QelDataWindowClassMembers.
TQelMemberTable QelControllerMembers() {
  TQelMemberTable table;
  for (int n = 1; n <= QelControllerCommandCount(); ++n) table.push_back(QelMemberRecord(QelControllerCommandInfo(n)));
  return table;
}
