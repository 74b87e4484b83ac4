/*
 * Supplies the starting contents and the naming rules for four kinds of project element: forms,
 * modules, jobs and reports. The kind numbers 4 to 7 tie the lookups together:
 * QelElementKindOfFile derives one from a path, and the extension, filter and word functions turn
 * it into text, giving an empty string for other numbers. The built-in source texts are put
 * together in Windows-1252 with CR LF line ends. Nothing here writes a file; contents and names
 * are returned to the caller.
 */
#include "app/shell/model/QelElementTemplates.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectPaths.h"
#include "foundation/hvCodePage.h"

namespace {

// The texts below are written here in UTF-8; sources are Windows-1252.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += hvUtf8ToAnsi(line) + "\r\n";
  return text;
}

// Changes only A to Z, independent of the locale; umlauts keep their case.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Keeps the bytes as they are apart from the line ends: "a\nb" becomes "a\r\nb\r\n". A file that
// is empty or cannot be opened gives an empty text.
std::string ReadLinesAsSource(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str(), out;
  // Every line ends in CR LF, whichever way the file broke them.
  size_t start = 0;
  // A final line break leaves start at the end of the text, so no extra blank line is added.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string QelModuleTemplate(const std::string& tableName) {
  // Only the literal is converted; the table name is inserted as it is and must already be
  // Windows-1252.
  return hvUtf8ToAnsi("..Modul für Tabelle ") + tableName + "\r\n" +
         Lines({".SV 1", "..Strenge Typ-Prüfung bei Zuweisung an Variable"});
}

std::string QelFormModuleTemplate(const std::string& formName) {
  return hvUtf8ToAnsi("..formulargebundenes Modul für Formular ") + formName + "\r\n" +
         Lines({".SV 1", "..Strenge Typ-Prüfung bei Zuweisung an Variable"});
}

// A new.job in the program folder replaces the built-in text entirely, and the table name is then
// not used.
std::string QelJobTemplate(const std::string& tableName, const std::string& programFolder) {
  if (!programFolder.empty()) {
    const std::filesystem::path own = std::filesystem::path(hvAnsiToUtf8(programFolder)) / "new.job";
    std::error_code error;
    // With the error code, a failing file query counts as "no such file" and leads to the built-in
    // text instead of an exception.
    if (std::filesystem::is_regular_file(own, error)) return ReadLinesAsSource(own.string());
  }
  return Lines({".REPORT"}) + hvUtf8ToAnsi("..Datenbankjob für Tabelle ") + tableName + "\r\n" +
         Lines({"..Setzen Sie an den mit => markierten Stellen Ihren Text ein.",
                "..",
                "..Hier fügen Sie die Voreinstellungen ein.",
                "..Schriftart für Überschrift 1.Stufe (Header 1)",
                ".FONT Üs1=Arial,24,b",
                ".FONT Std=Arial,12,n",
                "..Linker Rand (page offset) 10 Zeichen, oberer Rand (margin top) 5 Zeilen",
                ".PO 10, MT 5, MR 10, MB 10",
                "..",
                ".PROLOG",
                "..Ausgaben, die nur zu Beginn gedruckt werden sollen.",
                ".SETFONT Üs1",
                "=>Überschrift",
                "",
                "..",
                ".KOPF",
                "..Kopfzeile oben auf jeder Seite",
                ".SETFONT Std",
                "",
                "..",
                "=>Kopfzeile",
                ".Fuß",
                "..Fußzeile unten auf jeder Seite",
                "=>Seite $Seite",
                "",
                "..",
                ".DATEN",
                "..Ausgabebereich für jeden Datensatz",
                "..Standard-Schrift einstellen",
                ".SETFONT Std",
                "..Die ersten zwei Datenfelder auflisten (Statt der Feldnummern können Sie auch die Feldnamen "
                "verwenden.)",
                "=>Daten: $1 $2",
                "..",
                ".EPILOG",
                "..Ausgaben, die nur einmal am Ende gedruckt werden sollen.",
                "=>Zusammenfassung"});
}

std::string QelNewReportBytes() {
  constexpr uint16_t kVersion = 59;
  // Six letters and the version, low byte first: 59 gives 3B 00. The last byte is zero, so the
  // length must come from size() and not from a C string.
  return std::string("WVLNRP") + static_cast<char>(kVersion & 0xFF) + static_cast<char>(kVersion >> 8);
}

// Ignores the case of the extension, so "LISTE.FRM" is kind 4; 0 means no element file.
int QelElementKindOfFile(const std::string& path) {
  const std::string ext = Lower(QelExtractFileExt(path));
  if (ext == ".frm") return 4;
  if (ext == ".mod") return 5;
  if (ext == ".job") return 6;
  if (ext == ".ber") return 7;
  return 0;
}

std::string QelElementExtension(int kind) {
  switch (kind) {
    case 4: return "frm";
    case 5: return "mod";
    case 6: return "job";
    case 7: return "ber";
    default: return "";
  }
}

std::string QelElementFilter(int kind) {
  switch (kind) {
    case 4: return "VorlaneDB Formular (*.frm) |*.frm";
    case 5: return "VorlaneDB Modul (*.mod) |*.mod";
    case 6: return "VorlaneDB Datenbankjob (*.job) |*.job";
    case 7: return "VorlaneDB Bericht (*.ber) |*.ber";
    default: return "";
  }
}

std::string QelElementWord(int kind) {
  switch (kind) {
    case 4: return "Formular";
    case 5: return "Modul";
    case 6: return "Datenbankjob";
    case 7: return "Bericht";
    default: return "";
  }
}

std::string QelFreeElementName(const TQelProject& project, const std::string& tableName, const std::string& path) {
  const std::string base = QelChangeFileExt(QelExtractFileName(path), "");
  std::string candidate = base;
  // The number is appended to the base name and not to the last candidate: with Liste and Liste_1
  // taken in the table, the result is Liste_2. It is returned without the table name.
  for (int n = 1; project.FindElementByName(tableName + "." + candidate) != nullptr; ++n)
    candidate = base + "_" + std::to_string(n);
  return candidate;
}

std::string QelDefaultFormModuleFile(const std::string& formFile) {
  // Stays in the form's folder: Kunden.frm gives Modul_Kunden.mod.
  return QelExtractFilePath(formFile) + "Modul_" + QelChangeFileExt(QelExtractFileName(formFile), ".mod");
}

bool QelIsModuleFile(const std::string& path) {
  const std::string lower = Lower(path);
  // The length check comes first because size() - 4 would wrap around for shorter paths.
  return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".mod") == 0;
}
