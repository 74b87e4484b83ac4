// Comparing names and file names without regard to case.  The application
// compares the 8-bit (Windows-1252) names of tables, elements, windows and
// files with one fixed case folding, so that results never depend on the
// machine's locale: A-Z, the accented capitals À-Þ (not ×) and Š, Œ, Ž, Ÿ
// fold to their small letters; every other byte stands for itself.
#pragma once

#include <string>
#include <string_view>

unsigned char QelFoldChar(unsigned char c);
std::string QelFoldText(std::string_view text);
// Over the full lengths: equal only when the lengths are equal too.
bool QelSameText(std::string_view a, std::string_view b);
// <0, 0, >0 by the folded bytes.
int QelCompareText(std::string_view a, std::string_view b);
