// Breakpoint marks of an editor's lines, kept with the text they stand on.
//
// The scripting session keeps breakpoints by line number.  When lines are
// inserted or removed above a mark, the mark moves with its text and the
// move is reported, so the session's breakpoint can follow (removed at the
// old line, added at the new); a mark whose line is deleted is reported
// with no new line.  Lines are 0-based.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

struct TQelMarkMove {
  int32_t From = 0;
  std::optional<int32_t> To;  // none: the line went away
  bool operator==(const TQelMarkMove&) const = default;
};

class TQelBreakpointMarks {
 public:
  bool Has(int32_t line) const { return lines_.count(line) != 0; }
  void Set(int32_t line, bool on);
  void Clear() { lines_.clear(); }
  const std::set<int32_t>& Lines() const { return lines_; }

  // An edit that began at (line, column), took out `removedBreaks` line
  // ends and put in `addedBreaks`.  The text that stood after the edit's
  // end now continues on line + addedBreaks; lines inside the removed
  // range are gone.  An edit at column 0 moves the line's own text too
  // (typing Enter at the start of a marked line takes the mark down with
  // the text).  Answers the moves, in ascending order of the old lines.
  std::vector<TQelMarkMove> TextChanged(int32_t line, int32_t column, int32_t removedBreaks, int32_t addedBreaks);

 private:
  std::set<int32_t> lines_;
};
