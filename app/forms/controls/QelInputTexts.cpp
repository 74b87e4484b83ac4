// Texts of the input controls; see QelInputTexts.h.
#include "app/forms/controls/QelInputTexts.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/forms/model/QelMaskFields.h"
#include "components/base/Fields.h"
#include "foundation/VlnVariant.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnDateText.h"

namespace {

// Converts between the values behind the input controls and the texts they show. The system clock
// feeds the "now" texts, with NowMs supplying the milliseconds since midnight, and
// QelStoreFieldText goes the other way, from a shown text into a data field. QelRangeFromElement
// and QelRangeToElement form a pair: both treat the four extreme constants as the mark of an open
// bound, so an open end survives reading and storing.
int32_t NowMs() { return static_cast<int32_t>(VlnTicksToMs(VlnNowTicks() % VlnTicksPerDay)); }

// The bound text with "," read as the decimal point; false for a text that
// is no number.  An empty text is no bound.
bool ParseFloatBound(std::string text, double& value) {
  for (char& c : text)
    if (c == ',') c = '.';
  // strtod skips leading blanks by itself, so " 5" has to be refused here.
  if (text.empty() || text.find_first_of(" \t") != std::string::npos) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not reset it, so an old error would spoil the test
  // below.
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  // The whole text must be used up: "1.234,5" has become "1.234.5", where strtod stops at the
  // second point. "1e999" fails by errno, "inf" by isfinite.
  return end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
}

bool ParseIntBound(const std::string& text, int32_t& value) {
  const char* first = text.c_str();
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text[0] == '+') ++first;
  const auto [end, error] = std::from_chars(first, text.c_str() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.c_str() + text.size();
}

// Shortest text that reads back as the same double, with a point whatever the locale: 0.1 gives
// "0.1".
std::string FloatText(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

constexpr int32_t kIntLow = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntHigh = std::numeric_limits<int32_t>::max();
constexpr double kFloatLow = -std::numeric_limits<double>::max();
constexpr double kFloatHigh = std::numeric_limits<double>::max();

}  // namespace

std::string QelTodayText() { return VlnDateToStr(VlnToday()); }

std::string QelNowTimeText() { return VlnTimeToStrKind(NowMs(), 3); }

std::string QelNowDateTimeText() { return QelTodayText() + " " + QelNowTimeText(); }

void QelStoreFieldText(TField& field, TVlnDataType type, const std::string& text) {
  if (text.empty()) {
    field.Clear();
    return;
  }
  TVlnVariant value;
  int32_t packed = 0, ms = 0;
  TVlnTimeStamp stamp;
  // A text that does not parse, or a date that parses to 0, drops through to SetAsString.
  if (type == dtDate && VlnStrToDate(text, packed) == 0 && packed != 0) {
    VlnVarSetDate(value, VlnDateToDays(packed));
  } else if (type == dtTime && VlnStrToTimeMs(text, ms) == 0) {
    VlnVarSetTime(value, VlnMsToTicks(ms));
  } else if (type == dtDateTime && VlnStrToTimeStamp(text, stamp) == 0) {
    VlnVarSetTimeStamp(value, stamp);
  } else {
    field.SetAsString(text);
    return;
  }
  field.SetValue(value);
}

void QelRangeFromElement(const TQelInputField& element, std::string& minValue, std::string& maxValue) {
  if (element.ValidationKind == vkIntRange) {
    minValue = element.IntMinValue == kIntLow ? std::string() : std::to_string(element.IntMinValue);
    maxValue = element.IntMaxValue == kIntHigh ? std::string() : std::to_string(element.IntMaxValue);
  } else if (element.ValidationKind == vkFloatRange) {
    // The comparison with <= also turns minus infinity into an open bound.
    minValue = element.FloatMinValue <= kFloatLow ? std::string() : FloatText(element.FloatMinValue);
    maxValue = element.FloatMaxValue >= kFloatHigh ? std::string() : FloatText(element.FloatMaxValue);
  }
}

bool QelRangeToElement(const std::string& minValue, const std::string& maxValue, TQelInputField& element) {
  int32_t intMin = kIntLow, intMax = kIntHigh;
  const bool minInt = minValue.empty() || ParseIntBound(minValue, intMin);
  const bool maxInt = maxValue.empty() || ParseIntBound(maxValue, intMax);
  // Integers are tried first, so "1" and "2,5" fail here at the comma and become the float range
  // 1.0 to 2.5. The element is written after both bounds have parsed, never half.
  if (minInt && maxInt) {
    element.ValidationKind = vkIntRange;
    element.IntMinValue = intMin;
    element.IntMaxValue = intMax;
    return true;
  }
  double floatMin = kFloatLow, floatMax = kFloatHigh;
  const bool minFloat = minValue.empty() || ParseFloatBound(minValue, floatMin);
  const bool maxFloat = maxValue.empty() || ParseFloatBound(maxValue, floatMax);
  if (minFloat && maxFloat) {
    element.ValidationKind = vkFloatRange;
    element.FloatMinValue = floatMin;
    element.FloatMaxValue = floatMax;
    return true;
  }
  return false;
}
