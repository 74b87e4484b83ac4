// What the project window's element commands write and how they name what
// they add: the source templates of new modules, form-bound modules and
// database jobs, the bytes of a new report, the element kinds of file
// extensions, free element names and a form-bound module's default file.
//
// Sources are Windows-1252 text with CR LF after every line, as the
// compiler reads them; every text here is 8-bit Windows-1252.
#pragma once

#include <string>

class TQelProject;

// "..Modul für Tabelle <table>", ".SV 1", and the strict-typing comment.
std::string QelModuleTemplate(const std::string& tableName);
// The form-bound module of a form of that name.
std::string QelFormModuleTemplate(const std::string& formName);
// A database job for the table: the lines of "new.job" in
// `programFolder` when that file exists, else the built-in job.
std::string QelJobTemplate(const std::string& tableName, const std::string& programFolder);
// A report file the report designer fills: magic and version only.
std::string QelNewReportBytes();

// Node type of an element file by its extension (case ignored): ".frm" 4,
// ".mod" 5, ".job" 6, ".ber" 7; 0 for any other.
int QelElementKindOfFile(const std::string& path);
// Extension (without dot), filter and the word of new files of a node type
// 4 to 7.
std::string QelElementExtension(int kind);
std::string QelElementFilter(int kind);
std::string QelElementWord(int kind);

// The file's base name, or base name "_" n with the lowest n from 1 on,
// so that no element "table.name" exists in the project.
std::string QelFreeElementName(const TQelProject& project, const std::string& tableName, const std::string& path);
// A form's form-bound module beside it: the form's folder, "Modul_", the
// form file's name with ".mod".
std::string QelDefaultFormModuleFile(const std::string& formFile);
// Whether the path ends in ".mod" (case ignored).
bool QelIsModuleFile(const std::string& path);
