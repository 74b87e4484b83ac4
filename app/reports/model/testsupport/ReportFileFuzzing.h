// A report file from arbitrary bytes: it either loads, and then writes a
// file that loads and writes the same bytes again, or is refused with one of
// the report file's or the form model's messages; never a crash, a hang or
// an exception of another kind.  Shared by the fuzz target and the test that
// replays its corpus.
#pragma once

#include <string>
#include <string_view>

#include "app/reports/model/hvReport.h"
#include "app/reports/model/hvReportLegacy.h"

namespace report_file_fuzzing {

enum class Outcome { Loaded, Refused, Broken };

inline std::string Round(const std::string& bytes) {
  TfrReport report;
  ThvReport file;
  file.AttachReport(&report);
  file.PrimaryTableName = "KUNDEN";
  file.LoadFromBytes(bytes, "/fuzz/Bericht.ber");
  return file.SaveToBytes();
}

inline Outcome ReportFile(std::string_view input) {
  static const char* const kMessages[] = {
      kReportWrongFileType,
      kReportTooOld,
      kReportBackgroundRefused,
      "Unbekannter Typ für Maskenelement",
      "Unbekannter Typ für Masken-Seite.",
      "Unbekannter Bildtyp beim Laden eines Logos",
      "Unbekannter Typ für Eingabekontrolle.",
      "Unbekannter Typ für automatischen Eintrag eines Formelelements.",
  };
  bool loaded = false;
  try {
    const std::string first = Round(std::string(input));
    loaded = true;
    return Round(first) == first ? Outcome::Loaded : Outcome::Broken;
  } catch (const Exception& e) {
    if (loaded) return Outcome::Broken;  // what was read must write and read back
    for (const char* known : kMessages)
      if (std::string_view(e.what()).rfind(known, 0) == 0) return Outcome::Refused;
    return Outcome::Broken;
  } catch (...) {
    return Outcome::Broken;
  }
}

}  // namespace report_file_fuzzing
