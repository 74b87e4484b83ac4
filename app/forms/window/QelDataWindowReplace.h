// Replacing field values in every record of a data window's main table
// that satisfies a condition, from the search-and-replace dialog's list of
// "field := expression" entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TQelDataWindow;

// The entries of the dialog's delimited list: exactly what the list's
// DelimitedText joined (";"-separated, double-quoted entries with inner
// quotes doubled), blanks around entries skipped, empty entries left out.
std::vector<std::string> QelSplitReplacementList(const std::string& list);

// Checks the assignments and the condition, then updates the records:
// the number of records changed.  Texts are the window's (Windows-1252).
// Raises the database error with its context ("Fehler in der
// Ersetzungvorschrift %s", "Fehler in der Filterbedingung %s",
// "Ersetzung %s").
int32_t QelReplaceFields(TQelDataWindow& window, const std::string& condition, const std::string& replacement);
