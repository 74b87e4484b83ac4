// What the value operations of the language (arithmetic, conversion,
// comparison) need of the solver that runs them, and the statuses they
// return.
//
// The operations are free functions so that the engine's solver base, which
// cannot know the language, stays free of them: the language's solver makes
// a scope over its own error text, strict flag, object table and session
// services and calls them.  Statuses: 0 success, -44 type mismatch (the
// error text names the two types), -43 value out of range (the error text is
// cleared), -178 division by zero, and for a text that does not parse as a
// date, time or timestamp -137, -140 or -158 (the error text is the text).
#pragma once

#include <string>

class TEasyObjectTable;
class TVlnServices;

constexpr int kVlnValueOk = 0;
constexpr int kVlnValueOutOfRange = -43;
constexpr int kVlnValueTypeMismatch = -44;
constexpr int kVlnValueBadDate = -137;
constexpr int kVlnValueBadTime = -140;
constexpr int kVlnValueBadTimeStamp = -158;
constexpr int kVlnValueDivisionByZero = -178;

struct TVlnValueScope {
  // Filled by a failing operation.
  std::u16string& ErrorText;
  // The solver's strict flag: Div and Mod refuse Real operands.
  bool Strict = false;
  // The solver's objects: the class of an object handle of type Object.
  // Without a table only the value's own type tells the class.
  const TEasyObjectTable* Objects = nullptr;
  // The session's text comparison (its language driver or the engine's
  // collation); without services the engine's collation.
  const TVlnServices* Services = nullptr;
};
