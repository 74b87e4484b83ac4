// The form's 16 colours as the colour dialog's custom colours: entries
// "ColorA" to "ColorP", "=" and the colour ($00BBGGRR) as lower-case hex
// digits without leading zeros.  Read back, an entry's text after "=" is
// taken in lower case, padded on the left with zeros to six digits (a
// longer text keeps its last six) and read as the 24-bit colour; text that
// is not hexadecimal reads as black.  Free of Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<std::string> QelCustomColorEntries(const std::vector<uint32_t>& colors);
uint32_t QelCustomColorValue(const std::string& entry);
