// Names and captions of the module window and the language error dialog.
#pragma once

#include <cstdint>
#include <string>

// A module's file name: ".mod" is appended unless the name, in any letter
// case, already contains ".mod" somewhere.  Names are Windows-1252.
std::string QelModuleFileName(const std::string& name);

// The error dialog's caption: the title, a blank and the error number in
// square brackets.  Error numbers come negative and are shown positive;
// the magnitude is shown whatever the sign, so a number that arrives
// positive does not show a minus sign.
std::string QelErrorDialogCaption(const std::string& title, int32_t errorCode);
// The help topic of an error: "ctxErr" and the positive number, three
// digits with leading zeros ("ctxErr012").
std::string QelErrorHelpTopic(int32_t errorCode);
// "Zeile 5, Spalte 7" (UTF-8).
std::string QelErrorPositionText(int32_t line, int32_t column);
// The close query's text for a module's display name (UTF-8).
std::string QelModuleCloseQueryText(const std::string& displayName);
