// The names under which the project's tables, elements, indexes and forms
// appear to the language.  Names are Windows-1252.
#pragma once

#include <string>

class TQelProjectForm;

// The name with leading and trailing blanks removed and every blank
// replaced by "_".
std::string QelScriptMemberName(const std::string& name);
// Whether the name passes the shared name check (1 to 39 characters, a
// letter first, then letters, digits, "-", "_" or "ß").
bool QelIsScriptMemberName(const std::string& name);
// "Index_RecordId" for an ".inr" file, "Index_Standard" for ".id" (case
// ignored), else "Index_" and the file name without folder and extension.
std::string QelIndexMemberName(const std::string& indexFileName);
// "FamilyClass_" and the table name, cut to 40 characters.
std::string QelTableClassName(const std::string& tableName);
// "FormClass_", the table name, "_" and the form name.
std::string QelFormClassName(const TQelProjectForm& form);
