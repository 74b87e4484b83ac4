// The range bounds of input fields; see QelRangeBounds.h.
#include "app/forms/controls/QelRangeBounds.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "app/forms/model/QelMaskFields.h"

namespace {

// Turns the two texts of a range into typed limits on a mask element and back. Storing tries both
// texts as 32-bit integers, then both as floating-point numbers, and writes to the element only
// once both have passed. Reading goes by the kind that storing set. The extremes below mark an
// open side, so both directions must use the same ones.
constexpr int32_t kIntLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntHighest = std::numeric_limits<int32_t>::max();
constexpr double kFloatLowest = std::numeric_limits<double>::lowest();
constexpr double kFloatHighest = std::numeric_limits<double>::max();

// Strips spaces only; a tab stays and makes the later parsing fail.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<int32_t> AsInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.data();
  // from_chars takes a minus sign but no plus, so a leading plus is skipped by hand.
  if (*begin == '+') ++begin;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  // The whole text has to be used up, so "12a" is refused. 2147483648 is out of range here and
  // goes on to the floating-point attempt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal number with one point or comma, an optional sign and exponent.
std::optional<double> AsNumber(std::string text) {
  if (text.empty()) return std::nullopt;
  if (const size_t comma = text.find(','); comma != std::string::npos) {
    if (text.find('.') != std::string::npos || text.find(',', comma + 1) != std::string::npos) return std::nullopt;
    text[comma] = '.';
  }
  const char* begin = text.data();
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
  // from_chars also accepts "inf" and "nan", which cannot serve as limits.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string NumberText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace

bool QelStoreRangeBounds(TQelInputField& input, const std::string& minValue, const std::string& maxValue) {
  const std::string low = Trimmed(minValue), high = Trimmed(maxValue);
  if (low.empty() && high.empty()) return false;
  const std::optional<int32_t> lowInt = AsInteger(low), highInt = AsInteger(high);
  // AsInteger gives no value for an empty text either, hence the separate test. With "1" and "2.5"
  // the upper bound fails here, and both are then stored as doubles, 1.0 and 2.5.
  if ((low.empty() || lowInt) && (high.empty() || highInt)) {
    input.ValidationKind = vkIntRange;
    input.IntMinValue = low.empty() ? kIntLowest : *lowInt;
    input.IntMaxValue = high.empty() ? kIntHighest : *highInt;
    return true;
  }
  const std::optional<double> lowNum = AsNumber(low), highNum = AsNumber(high);
  if ((low.empty() || lowNum) && (high.empty() || highNum)) {
    input.ValidationKind = vkFloatRange;
    input.FloatMinValue = low.empty() ? kFloatLowest : *lowNum;
    input.FloatMaxValue = high.empty() ? kFloatHighest : *highNum;
    return true;
  }
  return false;
}

bool QelReadRangeBounds(const TQelInputField& input, std::string& minValue, std::string& maxValue) {
  if (input.ValidationKind == vkIntRange) {
    minValue = input.IntMinValue == kIntLowest ? std::string() : std::to_string(input.IntMinValue);
    maxValue = input.IntMaxValue == kIntHighest ? std::string() : std::to_string(input.IntMaxValue);
    return true;
  }
  if (input.ValidationKind == vkFloatRange) {
    minValue = input.FloatMinValue == kFloatLowest ? std::string() : NumberText(input.FloatMinValue);
    maxValue = input.FloatMaxValue == kFloatHighest ? std::string() : NumberText(input.FloatMaxValue);
    return true;
  }
  return false;
}
