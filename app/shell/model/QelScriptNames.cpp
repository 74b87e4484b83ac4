// Script names of the project; see QelScriptNames.h.
#include "app/shell/model/QelScriptNames.h"

#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelTextFolding.h"
#include "engine/relations/relation/VlnFieldDefTexts.h"
#include "foundation/hvCodePage.h"

namespace {
// The limit counts the prefix as well: "FamilyClass_" takes 12 characters, which leaves 28 for the
// table name.
constexpr size_t kClassNameMax = 40;
}

std::string QelScriptMemberName(const std::string& name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  std::string trimmed = name.substr(first, name.find_last_not_of(' ') - first + 1);
  // Each inner blank becomes its own "_", so "a  b" with two blanks gives "a__b".
  for (char& c : trimmed)
    if (c == ' ') c = '_';
  return trimmed;
}

bool QelIsScriptMemberName(const std::string& name) { return VlnCheckIdentifier(hvAnsiToWide(name)) == 0; }

std::string QelIndexMemberName(const std::string& indexFileName) {
  // The extension carries its dot, as the comparisons show, so taking off its length below also
  // removes the dot.
  const std::string extension = QelExtractFileExt(indexFileName);
  if (QelSameText(extension, ".inr")) return "Index_RecordId";
  if (QelSameText(extension, ".id")) return "Index_Standard";
  const std::string file = QelExtractFileName(indexFileName);
  return "Index_" + file.substr(0, file.size() - extension.size());
}

std::string QelTableClassName(const std::string& tableName) {
  return ("FamilyClass_" + tableName).substr(0, kClassNameMax);
}

// A form without a family still keeps both separators: the name "Eingabe" gives
// "FormClass__Eingabe". Nothing is cut here.
std::string QelFormClassName(const TQelProjectForm& form) {
  return "FormClass_" + (form.Family != nullptr ? form.Family->Name : std::string()) + "_" + form.Name;
}
