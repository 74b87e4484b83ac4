// The data window's side of finding records by a condition, by a key typed
// for an index, and of "Weitersuchen": the search-by-condition dialog with
// the operator table, the index search's input, and which search F3
// repeats.  Marking by the condition is the data controller's; the window
// hands it the request.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TQelByConditionDialog;
class TQelDataWindow;

struct TQelOperator {
  const char* Text;  // UTF-8
  int32_t Kind;      // 0 comparison, 1 junction
};
const std::array<TQelOperator, 17>& QelConditionOperators();

// What the controller runs: the condition (the window's text), the
// dialog's action (0 to 3) and the restriction (0 for action 0, else 1
// when the view is to be restricted to what was found, 2 when not).
struct TQelConditionSearch {
  std::string Condition;
  int32_t Action = 0;
  int32_t Restriction = 0;
};
using TQelRunConditionSearch = std::function<void(const TQelConditionSearch&)>;

// The window's own dialog, made on first use over the main table with the
// operator table in its boxes.
TQelByConditionDialog& QelConditionDialog(TQelDataWindow& window);
bool QelHasConditionDialog(TQelDataWindow& window);

// "Mit &Bedingung...": the dialog; on OK with a condition the request.
// The last index search is forgotten either way.
std::optional<TQelConditionSearch> QelAskConditionSearch(TQelDataWindow& window);

// An entry of the index list (its Tag: the index's position + 1): asks
// "Suchen nach " and the index's fields, then searches the key typed.
// Outside the table's indexes nothing happens.
void QelSearchIndexByTag(TQelDataWindow& window, int32_t tag);

// "&Weitersuchen": the next record in the order of the last index search;
// else, after a condition search, the next marked record; else a new
// condition search, handed to run.
void QelFindNext(TQelDataWindow& window, const TQelRunConditionSearch& run);
