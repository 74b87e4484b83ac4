// The highlighting rules of module and job sources, line by line.
//
// A line is cut into spans of keywords, strings and comments; what is not
// in a span is plain text.  ".." comments to the end of the line, "{"
// opens a comment that "}" closes, also lines later, and strings stand in
// double or single quotes and end at the line's end when unclosed.  A
// comment mark inside a string and a quote inside a comment are text.
// Keywords are the words of the statement keyword table in both
// languages, in any letter case; the job styler adds the two-letter print
// settings.  The only state carried from one line to the next is whether
// a "{" comment is open, so an editor highlights incrementally by feeding
// each line the state its predecessor ended with.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

enum class TQelStyleKind : uint8_t { Keyword, String, Comment };

struct TQelStyleSpan {
  int32_t Start = 0;
  int32_t Length = 0;
  TQelStyleKind Kind = TQelStyleKind::Keyword;
  bool operator==(const TQelStyleSpan&) const = default;
};

struct TQelStyledLine {
  std::vector<TQelStyleSpan> Spans;
  bool CommentOpen = false;  // a "{" comment goes on past the line's end
};

class TQelSourceStyler {
 public:
  enum TKind { Module, Job };
  explicit TQelSourceStyler(TKind kind);

  TKind Kind() const { return kind_; }
  // Lower case; letters of Windows-1252 are folded as well.
  const std::unordered_set<std::u16string>& Keywords() const { return keywords_; }
  bool IsKeyword(std::u16string_view word) const;

  TQelStyledLine StyleLine(std::u16string_view line, bool commentOpen) const;

 private:
  TKind kind_;
  std::unordered_set<std::u16string> keywords_;
};

// Lower case as the keyword table folds it: A-Z and the Windows-1252
// capitals À-Þ (but ×).
std::u16string QelFoldSourceWord(std::u16string_view word);
