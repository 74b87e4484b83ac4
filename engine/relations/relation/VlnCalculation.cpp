// The factory registry of calculations and conditions; see VlnCalculation.h.
#include "engine/relations/relation/VlnCalculation.h"

#include <array>

#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"

namespace {

// The array is built on the first call, so a registration works however early it comes in
// start-up. Both entries begin as empty functions, and the call functions below treat an empty
// entry as a missing factory.
std::array<TVlnCalculationFactory, 2>& CalculationFactories() {
  static std::array<TVlnCalculationFactory, 2> factories;
  return factories;
}

std::array<TVlnConditionFactory, 2>& ConditionFactories() {
  static std::array<TVlnConditionFactory, 2> factories;
  return factories;
}

// Each access to the arrays goes through this test first, because the cast to size_t would turn -1
// into a huge index.
bool IsKind(int kind) { return kind == kVlnLanguageKind || kind == kVlnSqlKind; }

void ReportMissingFactory(TVlnServices* services, int kind, const char* what) {
  if (services) services->SetError(vleNotSupported, std::string(what) + " " + std::to_string(kind));
}

// "@text" is the language's kind whatever the level; other text is SQL from
// level 5 on.
int KindOf(const std::u16string& text, int level, std::u16string& body) {
  // Only the first character counts and only one "@" is removed: "@@x" gives the body "@x", while
  // " @x" keeps its blank and its "@".
  if (!text.empty() && text[0] == u'@') {
    body = text.substr(1);
    return kVlnLanguageKind;
  }
  body = text;
  return level > 4 ? kVlnSqlKind : kVlnLanguageKind;
}

}  // namespace

bool VlnRegisterCalculationFactory(int kind, TVlnCalculationFactory factory) {
  if (!IsKind(kind)) return false;
  // The new factory replaces the earlier one silently, and an empty one turns later calls for this
  // kind into the missing-factory error.
  CalculationFactories()[static_cast<size_t>(kind)] = std::move(factory);
  return true;
}

bool VlnRegisterConditionFactory(int kind, TVlnConditionFactory factory) {
  if (!IsKind(kind)) return false;
  ConditionFactories()[static_cast<size_t>(kind)] = std::move(factory);
  return true;
}

std::unique_ptr<TVlnCalculation> VlnCallCalculationFactory(int kind, TVlnServices* services,
                                                           const std::u16string& text) {
  // IsKind must stay on the left, since it stops the array from being indexed with a bad kind. The
  // second test matters because calling an empty std::function throws std::bad_function_call.
  if (!IsKind(kind) || !CalculationFactories()[static_cast<size_t>(kind)]) {
    ReportMissingFactory(services, kind, "Calculation kind");
    return nullptr;
  }
  // The factory's result is passed on as it is, so a nullptr it returns arrives here without error
  // 187.
  return CalculationFactories()[static_cast<size_t>(kind)](services, text);
}

std::unique_ptr<TVlnCondition> VlnCallConditionFactory(int kind, TVlnServices* services, const std::u16string& text) {
  if (!IsKind(kind) || !ConditionFactories()[static_cast<size_t>(kind)]) {
    ReportMissingFactory(services, kind, "Condition kind");
    return nullptr;
  }
  return ConditionFactories()[static_cast<size_t>(kind)](services, text);
}

std::unique_ptr<TVlnCalculation> VlnCreateCalculation(TVlnServices* services, const std::u16string& text,
                                                      int level) {
  std::u16string body;
  int kind = KindOf(text, level, body);
  return VlnCallCalculationFactory(kind, services, body);
}

std::unique_ptr<TVlnCondition> VlnCreateCondition(TVlnServices* services, const std::u16string& text, int level) {
  std::u16string body;
  int kind = KindOf(text, level, body);
  return VlnCallConditionFactory(kind, services, body);
}
