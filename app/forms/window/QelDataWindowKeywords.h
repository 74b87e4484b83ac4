// The full-text search of a data window: keywords looked up through a
// keyword table of one of the main table's relation columns; the records
// found become the marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TQelDataWindow;

// How the window treats the records found: ask whether to restrict the
// view to them, restrict without asking, or only mark them.
enum : int32_t { kQelKeywordsAsk = 0, kQelKeywordsRestrict = 1, kQelKeywordsMarkOnly = 2 };

// The keyword tables of the answer VlnGetLinkTableNames gave (NUL-separated
// names up to a double NUL, within the first 257 characters), each once.
std::vector<std::string> QelKeywordTableNames(const char* answer, size_t size);

// Runs the search for the text through the keyword table on the main
// table's cursor: the number of records marked, or the engine's negative
// status.
int32_t QelRunKeywordSearch(TQelDataWindow& window, const std::string& keywordTable, const std::u16string& text);

// The whole search with the window's full-text dialog: the number of
// records found, 0 when cancelled or without a keyword table (then the
// "Volltext-Index" message is shown), or the engine's negative status.
int32_t QelSearchByKeywords(TQelDataWindow& window, int32_t answer);
