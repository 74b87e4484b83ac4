// The text helpers of the ":System" library: decimal addition of number
// texts (StrAdd), the similarity of two texts (StrComp) and the reader of
// files of section and key lines (GetIdent).  Pure functions over texts; the
// library object holds the key cache.
#pragma once

#include <map>
#include <string>

#include "foundation/VlnCollation.h"

// Both texts right-aligned in 40 places; positions where `a` has "." are
// kept, the others add digit by digit (low four bits of each character).
std::u16string VlnStrAdd(std::u16string a, std::u16string b);

// 0 to 1: twice the characters the texts have in common, counted along
// matching runs, over the sum of their lengths; 1.0 when either is empty.
double VlnStrComp(const std::u16string& a, const std::u16string& b);

struct TVlnKeyLess {
  bool operator()(const std::string& a, const std::string& b) const { return VlnCompareShortStr(a, b) < 0; }
};
using TVlnKeyValues = std::map<std::string, std::string, TVlnKeyLess>;

// The keys of a text of "[section]" and "key=value" lines (Windows-1252):
// "section.key" inside a section; a key met again replaces its value.
void VlnParseKeyLines(const std::string& text, TVlnKeyValues& keys);
