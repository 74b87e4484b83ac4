// The text of one static link between two tables,
// "$TableA[field part A]=$TableB[field part B]", and the list of links the
// session's link model reads and writes: the links joined by a carriage
// return without line feed.
//
// A field part is a column name, a comma-separated list of them or an
// expression, kept exactly as typed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TTableLinkParts {
  std::u16string tableA;
  std::u16string fieldA;
  std::u16string tableB;
  std::u16string fieldB;

  bool operator==(const TTableLinkParts&) const = default;
};

std::u16string BuildTableLink(const TTableLinkParts& parts);

// Splits at the first "[", the first "=" and the first "[" after the "=";
// a piece that is missing comes back empty.
TTableLinkParts SplitTableLink(const std::u16string& link);

// Every CR-separated part that is not empty, in order.
std::vector<std::u16string> SplitLinkList(const std::u16string& text);
std::u16string JoinLinkList(const std::vector<std::u16string>& links);

// Reads the whole links text through read (buffer, n): read writes at most
// n characters and a terminating zero and answers the full length, or a
// negative status.  The first read offers 255 characters; a length that is
// not below what was offered is read again with room for all of it, so a
// text that just fills the first buffer is not cut by its terminator.
struct TLinksReadResult {
  int32_t status = 0;
  std::u16string text;
};
using TLinksReader = std::function<int32_t(char16_t* buffer, int32_t n)>;
TLinksReadResult ReadWholeLinks(const TLinksReader& read);
