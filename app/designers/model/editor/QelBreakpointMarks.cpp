#include "app/designers/model/editor/QelBreakpointMarks.h"

void TQelBreakpointMarks::Set(int32_t line, bool on) {
  if (on)
    lines_.insert(line);
  else
    lines_.erase(line);
}

std::vector<TQelMarkMove> TQelBreakpointMarks::TextChanged(int32_t line, int32_t column, int32_t removedBreaks,
                                                           int32_t addedBreaks) {
  std::vector<TQelMarkMove> moves;
  if (removedBreaks == 0 && addedBreaks == 0) return moves;
  // The line of the edit keeps its mark when its head (before the column)
  // stays where it was; at column 0 the line's text is all behind the edit.
  int32_t firstMoved = column > 0 ? line + 1 : line;
  int32_t tailLine = line + removedBreaks;  // the old line holding the edit's end
  std::set<int32_t> next;
  for (int32_t old : lines_) {
    if (old < firstMoved) {
      next.insert(old);
    } else if (old < tailLine) {
      moves.push_back({old, std::nullopt});
    } else {
      int32_t moved = old - removedBreaks + addedBreaks;
      if (moved != old) moves.push_back({old, moved});
      next.insert(moved);
    }
  }
  lines_ = std::move(next);
  return moves;
}
