// The application's files from arbitrary bytes: a project file, a form file
// or a window configuration file either loads, and then writes and loads
// again, or is refused with its kind's message; never a crash, a hang or an
// exception of another kind.  Shared by the fuzz targets and the tests that
// replay their corpora.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/QelSelectionCaptions.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectFile.h"
#include "foundation/hvObject.h"

namespace model_files_fuzzing {

enum class Outcome { Loaded, Refused, Broken };

inline bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// What was loaded writes a file that loads again.  Paths the conversion
// between stored and native forms settles only after one round (".." past
// the root, "." parts) may change once; the second writing must repeat the
// first.
inline std::string ProjectRound(const std::string& bytes) {
  TQelProject p;
  p.FileName = "/fuzz/Projekt.vln";
  p.LoadFromBytes(bytes);
  return p.SaveToBytes();
}

inline Outcome ProjectFile(std::string_view input) {
  bool loaded = false;
  try {
    const std::string first = ProjectRound(std::string(input));
    loaded = true;
    const std::string second = ProjectRound(first);
    return ProjectRound(second) == second ? Outcome::Loaded : Outcome::Broken;
  } catch (const Exception& e) {
    if (loaded) return Outcome::Broken;
    const std::string m = e.what();
    const bool known = m == kQelNotAProjectFile || m == kQelOldProjectFile || m == kQelProjectHoldsList ||
                       m == kQelProjectHoldsUnknownElement;
    return known ? Outcome::Refused : Outcome::Broken;
  } catch (...) {
    return Outcome::Broken;
  }
}

// A radio group's captions are its value-list text's lines, whatever they
// hold (the comma text that carries them quotes what it must).
inline bool CaptionsAreTheLines(const TQelMask& m) {
  for (int p = 0; p < m.GetPageCount(); ++p)
    for (int e = 0; e < m.GetPage(p).GetElementCount(); ++e)
      if (const auto* selection = dynamic_cast<const TQelSelectionField*>(&m.GetPage(p).GetElement(e)))
        if (QelSelectionCaptions(selection->ValueList) != QelTextLines(selection->ValueList)) return false;
  return true;
}

// alsoLoaded, when given, judges the form as loaded from the input too, so
// that a target with more checks on a form parses its input only once.
inline Outcome FormFile(std::string_view input, const std::function<bool(const TQelMask&)>& alsoLoaded) {
  static const char* const kMessages[] = {
      kQelWrongFormFile,
      "Unbekannter Typ für Maskenelement",
      "Unbekannter Typ für Masken-Seite.",
      "Unbekannter Bildtyp beim Laden eines Logos",
      "Unbekannter Typ für Eingabekontrolle.",
      "Unbekannter Typ für automatischen Eintrag eines Formelelements.",
      "Alte Version der Formulardatei",
      "Das Formular",
  };
  bool loaded = false;
  try {
    TQelMask m;
    TQelFormFile::FromBytes(std::string(input), "", m);
    loaded = true;
    if (!CaptionsAreTheLines(m)) return Outcome::Broken;
    if (alsoLoaded && !alsoLoaded(m)) return Outcome::Broken;
    const std::string written = TQelFormFile::ToBytes(m);
    TQelMask again;
    TQelFormFile::FromBytes(written, "", again);
    return TQelFormFile::ToBytes(again) == written ? Outcome::Loaded : Outcome::Broken;
  } catch (const Exception& e) {
    if (loaded) return Outcome::Broken;  // what was read must write and read back
    for (const char* known : kMessages)
      if (StartsWith(e.what(), known)) return Outcome::Refused;
    return Outcome::Broken;
  } catch (...) {
    return Outcome::Broken;
  }
}

inline Outcome FormFile(std::string_view input) { return FormFile(input, {}); }

inline Outcome WindowConfigurationFile(std::string_view input) {
  bool loaded = false;
  try {
    TQelUIConfiguration c;
    if (TQelConfigurationFile::FromBytes(std::string(input), c) != TQelConfigurationLoad::Loaded)
      return Outcome::Refused;
    loaded = true;
    const std::string written = TQelConfigurationFile::ToBytes(c);
    TQelUIConfiguration again;
    TQelConfigurationFile::FromBytes(written, again);
    return TQelConfigurationFile::ToBytes(again) == written ? Outcome::Loaded : Outcome::Broken;
  } catch (const Exception& e) {
    if (loaded) return Outcome::Broken;
    return StartsWith(e.what(), kQelWrongCfgFile) || StartsWith(e.what(), kQelCfgNotLoaded) ? Outcome::Refused
                                                                                           : Outcome::Broken;
  } catch (...) {
    return Outcome::Broken;
  }
}

}  // namespace model_files_fuzzing
