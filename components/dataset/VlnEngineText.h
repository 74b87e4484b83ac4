// Where the components' texts meet the flat interface's 8-bit ones.
//
// The components keep every text in UTF-8; the flat interface takes and
// gives 8-bit texts (its const char* parameters and the 8-bit fields of its
// records) in Windows-1252.  Every such text crosses here, so that a name
// written with umlauts is the same name on both sides.
//
// Invariants:
// - ToEngineText and FromEngineText are each other's inverse for every text
//   Windows-1252 can hold; another character becomes '?' (values only).
// - ToEngineName never changes a name silently: a name with a character
//   Windows-1252 lacks is refused with the engine's error for an invalid
//   identifier, before anything reaches the engine.
#pragma once

#include <string>
#include <string_view>

// A value, condition or other free text for an 8-bit parameter or field.
std::string ToEngineText(std::string_view utf8);
// An 8-bit text the engine gave back.
std::string FromEngineText(std::string_view ansi);
// A name the engine stores or looks up (table, file, folder, column,
// index): EVorlaneDBError with engine error 173 when it cannot be written
// in Windows-1252.
std::string ToEngineName(std::string_view utf8);
