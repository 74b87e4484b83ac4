// The SQL standard functions (with CAST and PICK) and user aggregates.
// Scalar functions call the language's routines of the same name; the
// aggregates keep their accumulator per group.
#include "engine/sql/expressions/VlnSqlFunctions.h"

#include <algorithm>

#include "engine/sql/expressions/VlnSqlKeywords.h"
#include "engine/sql/expressions/VlnSqlRoutines.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"
#include "language/functions/VlnDateFunctions.h"
#include "language/functions/VlnNumericFunctions.h"
#include "language/functions/VlnStringFunctions.h"
#include "language/solver/VlnCoreSolver.h"

// ---- base --------------------------------------------------------------------------

TVlnFunction::TVlnFunction(const TVlnFunction& other)
    : TObject(), Runtime(other.Runtime), ResultType(other.ResultType) {
  // Arguments are cloned, so the copy owns its own tree and its own evaluated values; the runtime
  // is taken over as it is.
  for (const auto& a : other.Arguments) Arguments.push_back(a->Clone());
}

// Evaluates the arguments in order and leaves each result in the argument's own Value, where the
// callers pick it up. The first NULL makes the whole result NULL and ends the loop, so after a
// false return the later arguments may still hold values of an earlier row.
bool TVlnFunction::EvaluateArguments(TVlnVariant& value, TVlnSqlPosition& position) {
  for (auto& a : Arguments) {
    a->Evaluate(a->Value, position);
    if (VlnVarIsNull(a->Value)) {
      VlnVarSetNull(value);
      return false;
    }
  }
  return true;
}

void TVlnFunction::CollectTableNames(std::vector<std::u16string>& names) const {
  for (const auto& a : Arguments) a->CollectTableNames(names);
}

// The separator goes before each argument but the first. The method is not const because
// GetNativeText is not, which is why the const GetSqlText methods cast before calling it.
std::u16string TVlnFunction::JoinedArguments(bool sql, const char16_t* separator) {
  std::u16string text;
  for (size_t i = 0; i < Arguments.size(); ++i)
    text += (i ? separator : u"") + (sql ? Arguments[i]->GetSqlText() : Arguments[i]->GetNativeText());
  return text;
}

// The kind of function is asked first: a call without arguments would pass the loop and count as
// constant although its value may change.
bool TVlnFunction::IsConstant() const {
  if (!CanBeConstant()) return false;
  for (const auto& a : Arguments)
    if (!a->IsConstant()) return false;
  return true;
}

// Comparing the exact class here lets derived Equals methods get by with a dynamic_cast, which
// would also accept a subclass. Arguments are compared in order, so MAXN(a, b) and MAXN(b, a)
// differ.
bool TVlnFunction::Equals(const TVlnFunction& other) const {
  if (typeid(*this) != typeid(other) || Arguments.size() != other.Arguments.size()) return false;
  for (size_t i = 0; i < Arguments.size(); ++i)
    if (!Arguments[i]->Equals(*other.Arguments[i])) return false;
  return true;
}

// Derived classes call this first, because they read the arguments' Type, which is settled only
// once the arguments are prepared.
void TVlnFunction::Prepare(TVlnSqlBinding& binding) {
  Runtime = VlnSqlRuntimeOf(binding);
  for (auto& a : Arguments) a->Prepare(binding);
}

// Passing the call down reaches aggregates nested in a scalar function, such as the MAX in
// UPPER(MAX(a)), which would otherwise carry one group's value into the next.
void TVlnFunction::ResetAggregates() {
  for (auto& a : Arguments) a->ResetAggregates();
}

// A plain function has nothing to collect itself and hands the row on to aggregates among its
// arguments. Aggregates override this.
void TVlnFunction::Accumulate(TVlnSqlPosition& position) {
  for (auto& a : Arguments) a->Accumulate(position);
}

void TVlnFunction::Accept(TVlnSyntaxNodeVisitor& visitor) {
  for (auto& a : Arguments) a->Accept(visitor);
}

// Only the arguments are covered. A subclass that holds further expressions, as PICK does with its
// condition, has to pass the new name on itself.
void TVlnFunction::RenameQualifier(const std::u16string& oldName, const std::u16string& newName) {
  for (auto& a : Arguments) a->RenameQualifier(oldName, newName);
}

void TVlnFunction::MarkOuterReferences() {
  for (auto& a : Arguments) a->MarkOuterReferences();
}

// ---- standard functions ---------------------------------------------------------------

namespace {

using namespace SqlFunctionId;

// The prefixes include the opening bracket and, for EXTRACT, everything up to FROM; the closing
// bracket is added by the text methods.
struct StdText {
  uint8_t Id;
  const char16_t* Sql;     // prefix before the arguments
  const char16_t* Native;  // prefix before the arguments
};

// Holds the functions whose text is a prefix, the arguments and a bracket: Year over d gives
// "EXTRACT(YEAR FROM d)" in SQL and "Year(d)" natively. SUBSTRING, the trims and the current date
// and time have other forms and are handled in the switches of the text methods. An id found in
// neither place is written as "?(".
constexpr StdText kTexts[] = {
    {Max, u"MAX(", u"MAX("}, {Min, u"MIN(", u"MIN("}, {MaxN, u"MAXN(", u"MAXN("}, {MinN, u"MINN(", u"MINN("},
    {First, u"FIRST(", u"FIRST("}, {Last, u"LAST(", u"LAST("}, {Avg, u"AVG(", u"AVG("}, {Sum, u"SUM(", u"SUM("},
    {Ceiling, u"CEILING(", u"Ceil("}, {Count, u"COUNT(", u"COUNT("}, {Upper, u"UPPER(", u"UPPER("},
    {Lower, u"LOWER(", u"LOWER("}, {Year, u"EXTRACT(YEAR FROM ", u"Year("},
    {Month, u"EXTRACT(MONTH FROM ", u"Month("}, {Day, u"EXTRACT(DAY FROM ", u"DAY("},
    {WeekDay, u"EXTRACT(WEEKDAY FROM ", u"WeekDayNo("}, {WeekDayName, u"EXTRACT(WEEKDAYNAME FROM ", u"DayOfWeek("},
    {Hour, u"EXTRACT(HOUR FROM ", u"Hour("}, {Millisecond, u"EXTRACT(MILLISECOND FROM ", u"Millisecond("},
    {Minute, u"EXTRACT(MINUTE FROM ", u"Minute("}, {Second, u"EXTRACT(SECOND FROM ", u"Second("},
    {Week, u"EXTRACT(WEEK FROM ", u"Week("}, {Floor, u"FLOOR(", u"Floor("},
    {FullTextRank, u"FULLTEXTRANK(", u"FullTextRank("}, {Log, u"LOG(", u"Log("},
    {MakeDate, u"MAKEDATEX(", u"MakeDate("}, {MakeDateTime, u"MAKEDATETIMEX(", u"MakeDateTime("},
    {MakeTime, u"MAKETIMEX(", u"MakeTime("}, {CharLength, u"LEN(", u"Length("}, {Len, u"CHAR_LENGTH(", u"Length("},
    {Sin, u"SIN(", u"Sin("}, {Cos, u"COS(", u"Cos("}, {ArcTan, u"ARCTAN(", u"ArcTan("}, {Exp, u"EXP(", u"Exp("},
    {Frac, u"FRAC(", u"Frac("}, {Int, u"INT(", u"Int("}, {Sqrt, u"SQRT(", u"Sqrt("},
};

const StdText* TextOf(uint8_t id) {
  for (const StdText& t : kTexts)
    if (t.Id == id) return &t;
  return nullptr;
}

// The language routine of a scalar function: vocabulary group and code.
struct Routine {
  uint8_t Id, Group, Code;
};
// EvaluateScalar looks here before its own switch, so an id entered in this table no longer
// reaches a case of that switch.
constexpr Routine kRoutines[] = {
    {Upper, 201, 3},        {Lower, 201, 46},   {CharLength, 201, 5}, {Len, 201, 5},     {Year, 200, 3},
    {Month, 200, 2},        {Day, 200, 1},      {WeekDay, 200, 16},   {WeekDayName, 200, 6}, {Hour, 200, 10},
    {Millisecond, 200, 13}, {Minute, 200, 11},  {Second, 200, 12},    {Week, 200, 7},    {Sin, 202, 5},
    {Cos, 202, 6},          {ArcTan, 202, 27},  {Frac, 202, 2},       {Int, 202, 3},     {Sqrt, 202, 9},
    {MakeDate, 200, 17},    {MakeTime, 200, 18}, {MakeDateTime, 200, 19}, {CurrentDate, 207, 33},
    {CurrentTime, 207, 34},
};

const Routine* RoutineOf(uint8_t id) {
  for (const Routine& r : kRoutines)
    if (r.Id == id) return &r;
  return nullptr;
}

// Relies on the numbering of the ids: Max to Last must be the lowest. A scalar function numbered
// among them would be treated as an aggregate and not be evaluated per row.
bool IsStatefulAggregate(uint8_t id) {
  return id <= Last || id == Avg || id == Sum || id == Count || id == Pick;
}

// The language's sum of two whole numbers: beyond the range it wraps.
int64_t WrappingSum(int64_t a, int64_t b) {
  // Signed overflow is undefined in C++, so the sum is formed unsigned: the largest int64 value
  // plus 1 gives the smallest.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Argument types 1 and 7 give type 1; every other type, the unknown one included, gives 18.
uint8_t TextResultType(uint8_t argumentType) { return argumentType == 1 || argumentType == 7 ? 1 : 18; }

// The values are those left by EvaluateArguments, so it must have returned true for the current
// row.
std::vector<TVlnVariant> ArgumentValues(const TVlnFunction& f) {
  std::vector<TVlnVariant> values;
  for (const auto& a : f.Arguments) values.push_back(a->Value);
  return values;
}

// The LIKE pattern's characters before its first wildcard that is not
// escaped, escape characters dropped; empty when the pattern begins with a
// wildcard (a range from it must not hold the wildcard as a character).
std::u16string PatternPrefix(const std::u16string& pattern, char16_t escape) {
  // With the escape "!", the pattern "a!_b%" gives "a_b": the "!" only sets the flag, the "_" is
  // then taken as a plain character and clears it, and the "%" ends the loop. An escape of 0
  // switches escaping off, and a pattern without wildcards is returned whole.
  std::u16string prefix;
  bool escaped = false;
  for (const char16_t c : pattern) {
    // The test on the flag lets a doubled escape character stand for itself: the second one falls
    // through and is added.
    if (escape && c == escape && !escaped) {
      escaped = true;
      continue;
    }
    if (!escaped && (c == u'%' || c == u'_')) break;
    prefix += c;
    escaped = false;
  }
  return prefix;
}

}  // namespace

// The state of the current group is not copied. ResetAggregates has to run on a copy before it
// accumulates, as COUNT and AVG need their zero.
TSqlStdFunction::TSqlStdFunction(const TSqlStdFunction& other)
    : TVlnFunction(other), Id(other.Id), Distinct(other.Distinct) {}

// Aggregates depend on the rows of the group even when their argument is a constant, and the
// current date and time have no arguments that would keep them from being folded.
bool TSqlStdFunction::CanBeConstant() const {
  return !IsAggregate() && Id != CurrentDate && Id != CurrentTime && Id != CurrentTimeStamp;
}

// The range needs Max to Sum to be numbered without a scalar function in between.
bool TSqlStdFunction::IsAggregate() const { return (Id >= Max && Id <= Sum) || Id == Count || Id == Pick; }

// The base comparison also rejects a PICK, which passes the cast as a subclass. Distinct counts,
// since COUNT(a) and COUNT(DISTINCT a) give different results.
bool TSqlStdFunction::Equals(const TVlnFunction& other) const {
  const auto* o = dynamic_cast<const TSqlStdFunction*>(&other);
  return o && o->Id == Id && o->Distinct == Distinct && TVlnFunction::Equals(other);
}

void TSqlStdFunction::Prepare(TVlnSqlBinding& binding) {
  TVlnFunction::Prepare(binding);
  // Read after the base call, when the argument's type is known. A function without arguments
  // works with the unknown type.
  const uint8_t a = Arguments.empty() ? kSqlTypeUnknown : Arguments[0]->Type;
  switch (Id) {
    case Max: case Min: case MaxN: case MinN: case First: case Last: case Pick: case Ceiling: case Floor:
      ResultType = a;
      break;
    case Avg: case Log: case Sin: case Cos: case ArcTan: case Exp: case Frac: case Sqrt: ResultType = 3; break;
    // The way through the value type gives the column type that belongs to the accumulated value,
    // which need not be the argument's own column type.
    case Sum: ResultType = VlnSqlColumnTypeOfValue(VlnSqlValueTypeOf(a)); break;
    case Count: case Year: case Month: case Day: case WeekDay: case Hour: case Millisecond: case Minute:
    case Second: case Week: case CharLength: case Len:
      ResultType = 16;
      break;
    case Upper: case Lower: case Substring: ResultType = TextResultType(a); break;
    // The trim characters are the first argument and the text is the second, so the type follows
    // the second.
    case TrimBoth: case TrimLeading: case TrimTrailing:
      ResultType = TextResultType(Arguments.size() > 1 ? Arguments[1]->Type : a);
      break;
    case WeekDayName: ResultType = 1; break;
    case FullTextRank: ResultType = 4; break;
    case MakeDate: case CurrentDate: ResultType = 6; break;
    case MakeDateTime: case CurrentTimeStamp: ResultType = 17; break;
    case MakeTime: case CurrentTime: ResultType = 13; break;
    case Int: ResultType = 20; break;
    case LikePrefix: case LikeUpperBound: ResultType = 18; break;
    default: break;
  }
}

// The arguments are reset as well, since they may contain aggregates of their own.
void TSqlStdFunction::ResetAggregates() {
  TVlnFunction::ResetAggregates();
  ResetState(Accumulator, Counter, Seen);
}

// The state comes in by reference so that the same rules can serve state held outside this object.
// COUNT starts at 0 and thus gives 0 for a group without values, where the others stay NULL. The
// counter is set only for AVG, which alone divides by it.
void TSqlStdFunction::ResetState(TVlnVariant& accumulator, TVlnVariant& counter, std::vector<TVlnVariant>& seen) const {
  VlnVarSetNull(accumulator);
  seen.clear();
  if (Id == Avg) VlnVarSetInt64(counter, false, 0);
  if (Id == Count) VlnVarSetInt64(accumulator, false, 0);
}

// An aggregate evaluates its argument for the row and skips NULL, so COUNT(a) counts only rows
// with a value, while COUNT(*) with its literal 1 counts all of them. Scalar functions pass the
// row on to their arguments.
void TSqlStdFunction::Accumulate(TVlnSqlPosition& position) {
  if (!IsStatefulAggregate(Id)) return TVlnFunction::Accumulate(position);
  if (Arguments.empty()) return;
  TVlnExpression& a = *Arguments[0];
  a.Evaluate(a.Value, position);
  if (!VlnVarIsNull(a.Value)) AccumulateValue(a.Value);
}

// Adds one value to a state passed in by the caller. The state must have gone through ResetState
// and the value must not be NULL, as neither is checked for COUNT or LAST.
void TSqlStdFunction::AccumulateValueInto(TVlnVariant& accumulator, TVlnVariant& counter,
                                          std::vector<TVlnVariant>& seen, const TVlnVariant& value) const {
  const bool empty = VlnVarIsNull(accumulator) || accumulator.VType == ValueType::None;
  // Whole numbers, the common column, compare and add as the language
  // does, without its value scope.
  const bool integers = !empty && value.VType == ValueType::Integer && accumulator.VType == ValueType::Integer;
  // VlnSqlCompare answers 1 for less, 2 for equal and 3 for greater. MAX and MIN replace only on a
  // strict difference, so among equal values the first one stays.
  switch (Id) {
    case Max:
      if (integers ? value.Num > accumulator.Num : empty || VlnSqlCompare(Runtime, value, accumulator, false) == 3)
        accumulator = value;
      break;
    case Min:
      if (integers ? value.Num < accumulator.Num : empty || VlnSqlCompare(Runtime, value, accumulator, false) == 1)
        accumulator = value;
      break;
    case Sum:
    case Avg:
      // The first value becomes the sum as it is and so sets its type; adding to a NULL start is
      // avoided.
      if (empty) accumulator = value;
      else if (integers) VlnVarSetInt64(accumulator, false, WrappingSum(accumulator.Num, value.Num));
      else VlnSqlArithmetic(Runtime, 0, accumulator, value);
      // Counts the values that came in, not the rows, so NULLs do not lower the average.
      if (Id == Avg) ++counter.Num;
      break;
    case Count:
      if (Distinct) {
        // Equal under the engine's compare counts once.
        auto at = std::lower_bound(seen.begin(), seen.end(), value, [&](const TVlnVariant& x, const TVlnVariant& y) {
          return VlnSqlCompare(Runtime, x, y, false) == 1;
        });
        // The break leaves the switch, so the count below is not raised.
        if (at != seen.end() && VlnSqlCompare(Runtime, *at, value, false) == 2) break;
        seen.insert(at, value);
      }
      ++accumulator.Num;
      break;
    case First:
      if (empty) accumulator = value;
      break;
    case Last: accumulator = value; break;
    case MaxN:
    // A rank cannot be told before the group is complete, so all values are kept, duplicates too,
    // and sorted in Evaluate. Memory grows with the group.
    case MinN: seen.push_back(value); break;
    default: break;
  }
}

// Aggregates answer from the state gathered by Accumulate and do not look at the row, except for
// the rank of MAXN and MINN. Scalar functions evaluate their arguments at the position and go on
// to EvaluateScalar.
void TSqlStdFunction::Evaluate(TVlnVariant& value, TVlnSqlPosition& position) {
  if (IsStatefulAggregate(Id)) {
    if (Id == Avg) {
      // A group without values has no average; this also keeps the division below from dividing by
      // zero.
      if (VlnVarIsNull(Accumulator) || Accumulator.VType == ValueType::None || Counter.Num == 0) {
        VlnVarSetNull(value);
        return;
      }
      // Divides a copy, so the running sum stays intact if Evaluate is called again: for 1, 2 and
      // 4 the sum remains 7 and the result comes from 7 and 3.
      TVlnVariant result = Accumulator;
      VlnSqlArithmetic(Runtime, 3, result, Counter);
      value = result;
      return;
    }
    if (Id == MaxN || Id == MinN) {
      TVlnVariant n;
      if (Arguments.size() > 1) Arguments[1]->Evaluate(n, position);
      // Without a second argument, or with one that is no whole number, the second place is taken.
      const int64_t rank = n.VType == ValueType::Integer ? n.Num : 2;
      // Sorts a copy and leaves the collected values untouched. Equal values take a place each:
      // for 5, 3, 5 MAXN sorts to 5, 5, 3, so rank 2 gives 5, rank 3 gives 3 and rank 4 gives
      // NULL.
      std::vector<TVlnVariant> sorted = Seen;
      const bool greatestFirst = Id == MaxN;
      std::stable_sort(sorted.begin(), sorted.end(), [&](const TVlnVariant& x, const TVlnVariant& y) {
        return VlnSqlCompare(Runtime, x, y, false) == (greatestFirst ? 3 : 1);
      });
      if (rank >= 1 && rank <= static_cast<int64_t>(sorted.size())) value = sorted[static_cast<size_t>(rank - 1)];
      else VlnVarSetNull(value);
      return;
    }
    // State that was never reset has no type yet and is answered as NULL.
    if (Accumulator.VType == ValueType::None) VlnVarSetNull(value);
    else value = Accumulator;
    return;
  }
  // CurrentTimeStamp has neither a routine in the table nor a case in EvaluateScalar, which would
  // raise an error for it, so it must be answered before that call.
  if (Id == CurrentDate || Id == CurrentTime || Id == CurrentTimeStamp) {
    if (Id == CurrentTimeStamp) VlnFnCurrentTimeStamp(value);
    else VlnSqlCallRoutine(Runtime, 207, Id == CurrentDate ? 33 : 34, {}, value);
    return;
  }
  if (!EvaluateArguments(value, position)) return;
  EvaluateScalar(value);
}

// Expects the arguments to be evaluated and not NULL, as Evaluate ensures. Ids with a routine are
// done by the language; the rest are worked out below.
void TSqlStdFunction::EvaluateScalar(TVlnVariant& value) {
  if (const Routine* r = RoutineOf(Id)) {
    const std::vector<TVlnVariant> args = ArgumentValues(*this);
    VlnSqlCallRoutine(Runtime, r->Group, r->Code, args, value);
    return;
  }
  TVlnFunctionContext ctx = VlnSqlFunctionContext(Runtime);
  switch (Id) {
    case Ceiling:
    case Floor: {
      double x = 0;
      // An argument that cannot be read as a number gives NULL here, whereas SUBSTRING raises an
      // error in the same situation.
      if (!VlnArgReal(ctx, Arguments[0]->Value, x)) return VlnVarSetNull(value);
      VlnVarSetFloat(value, false, ValueType::Float, Id == Ceiling ? VlnFnCeil(x) : VlnFnFloor(x));
      return;
    }
    case Log:
    case Exp: {
      // A failure of these two gives NULL.
      double x = 0;
      if (!VlnArgReal(ctx, Arguments[0]->Value, x)) return VlnVarSetNull(value);
      if (Id == Log) VlnFnLog(ctx, x, value);
      else VlnFnExp(ctx, x, value);
      if (ctx.Failed()) VlnVarSetNull(value);
      return;
    }
    case Substring: {
      std::u16string s;
      int64_t from = 0, count = 0;
      if (!VlnArgString(ctx, Arguments[0]->Value, s) || !VlnArgInteger(ctx, Arguments[1]->Value, from) ||
          (Arguments.size() > 2 && !VlnArgInteger(ctx, Arguments[2]->Value, count)))
        return VlnSqlRaiseFunctionError(ctx);
      // Positions count from 1, so the tail has size - from + 1 characters. For "ABCDEFGH" FROM 3
      // FOR 4 that is 8 - 3 + 1 = 6, giving "CDEFGH", of which the first four are "CDEF".
      std::u16string part = VlnFnRightStr(s, static_cast<int64_t>(s.size()) - from + 1);
      if (Arguments.size() > 2) part = VlnFnLeftStr(part, count);
      VlnVarSetString(value, part, false);
      return;
    }
    case TrimBoth:
    case TrimLeading:
    case TrimTrailing: {
      // The language's LTrim and RTrim with the trim characters.
      TVlnVariant args[2] = {Arguments[1]->Value, Arguments[0]->Value};
      if (Id != TrimLeading) {
        VlnSqlCallRoutine(Runtime, 206, 16, args, value);
        // For BOTH, the text trimmed on the right becomes the input of the left trim; without this
        // the second call would start from the untrimmed text and undo the first.
        args[0] = value;
      }
      if (Id != TrimTrailing) VlnSqlCallRoutine(Runtime, 206, 15, args, value);
      return;
    }
    case LikePrefix:
    case LikeUpperBound: {
      std::u16string pattern, escape;
      VlnArgString(ctx, Arguments[0]->Value, pattern);
      if (Arguments.size() > 1) VlnArgString(ctx, Arguments[1]->Value, escape);
      // Only the first character of the escape counts; an empty escape means none.
      std::u16string prefix = PatternPrefix(pattern, escape.empty() ? 0 : escape[0]);
      // The upper bound is the prefix followed by 255 characters of code 127, so the prefix "ab"
      // gives 257 characters. Together with LikePrefix it frames a range for a LIKE search.
      if (Id == LikeUpperBound) prefix += std::u16string(255, char16_t(127));
      VlnVarSetString(value, prefix, false);
      return;
    }
    default: throw EVlnEngine(50, GetSqlText());
  }
}

// The text has to parse back into an equal tree, so the forms with keywords between the arguments
// are written out here and only the regular ones use the table.
std::u16string TSqlStdFunction::GetSqlText() const {
  auto& self = const_cast<TSqlStdFunction&>(*this);
  switch (Id) {
    case CurrentDate: return u"CURRENT_DATE";
    case CurrentTime: return u"CURRENT_TIME";
    case CurrentTimeStamp: return u"CURRENT_TIMESTAMP";
    case Count:
      if (Distinct) return u"COUNT(DISTINCT " + Arguments[0]->GetSqlText() + u")";
      // The parser keeps the star as a literal 1, so a single literal argument is written as the
      // star again.
      if (Arguments.size() == 1 && Arguments[0]->IsLoneValue() && Arguments[0]->LoneFactor()->IsLiteral())
        return u"COUNT(*)";
      break;
    case Substring:
      return u"SUBSTRING(" + Arguments[0]->GetSqlText() + u" FROM " + Arguments[1]->GetSqlText() +
             (Arguments.size() > 2 ? u" FOR " + Arguments[2]->GetSqlText() : u"") + u")";
    case TrimBoth:
    case TrimLeading:
    case TrimTrailing:
    {
      // The blank the parser supplies is left out, so that it comes back
      // as the same literal.
      const auto* c = dynamic_cast<const TVlnSimpleFactor*>(Arguments[0]->LoneFactor());
      // The supplied blank has written type 1, while a literal from the text has 18. TRIM(x)
      // therefore comes out as TRIM(BOTH FROM x), but a blank the user wrote is kept.
      const bool supplied = c && c->IsLiteral() && c->WrittenType == 1 && c->NameText == u" " && !c->Sign;
      return std::u16string(Id == TrimBoth ? u"TRIM(BOTH " : Id == TrimLeading ? u"TRIM(LEADING " : u"TRIM(TRAILING ") +
             (supplied ? u"" : Arguments[0]->GetSqlText() + u" ") + u"FROM " + Arguments[1]->GetSqlText() + u")";
    }
    case LikePrefix:
    case LikeUpperBound: return std::u16string();
    default: break;
  }
  const StdText* t = TextOf(Id);
  return std::u16string(t ? t->Sql : u"?(") + self.JoinedArguments(true, u", ") + u")";
}

std::u16string TSqlStdFunction::GetNativeText() {
  switch (Id) {
    case CurrentDate: return u"Today";
    case CurrentTime: return u"Now";
    case CurrentTimeStamp: return u"CombineDateTime(Today, Now)";
    case Substring: {
      // The text argument appears twice, because the language counts from the right end:
      // SUBSTRING(s FROM 3 FOR 4) becomes LeftStr(RightStr(s, Length(s) - 3 + 1), 4), with s in
      // its native form. This is the calculation of EvaluateScalar, and the two must stay in step.
      const std::u16string s = Arguments[0]->GetNativeText();
      std::u16string text = u"RightStr(" + s + u", Length(" + s + u") - " + Arguments[1]->GetNativeText() + u" + 1)";
      if (Arguments.size() > 2) text = u"LeftStr(" + text + u", " + Arguments[2]->GetNativeText() + u")";
      return text;
    }
    case TrimBoth: {
      // The right trim is the inner call, in the same order as in EvaluateScalar.
      const std::u16string c = Arguments[0]->GetNativeText();
      return u"LTrim(RTrim(" + Arguments[1]->GetNativeText() + u", " + c + u"), " + c + u")";
    }
    case TrimLeading: return u"LTrim(" + Arguments[1]->GetNativeText() + u", " + Arguments[0]->GetNativeText() + u")";
    case TrimTrailing: return u"RTrim(" + Arguments[1]->GetNativeText() + u", " + Arguments[0]->GetNativeText() + u")";
    case LikePrefix:
    case LikeUpperBound: return std::u16string();
    default: break;
  }
  const StdText* t = TextOf(Id);
  return std::u16string(t ? t->Native : u"?(") + JoinedArguments(false, u", ") + u")";
}

// ---- CAST ------------------------------------------------------------------------------

namespace {

// These are numbers of SQL types, not the column types used for ResultType; 5 occurs in both with
// different meanings. For these targets the length counts: it is compared, written out and cut to.
bool IsCharTarget(uint8_t sqlType) { return sqlType == 5 || sqlType == 6 || sqlType == 14 || sqlType == 15; }

}  // namespace

// The length is ignored for other targets, where neither the value nor the SQL text depends on it.
bool TSqlCastFunction::Equals(const TVlnFunction& other) const {
  const auto* o = dynamic_cast<const TSqlCastFunction*>(&other);
  return o && o->TargetSqlType == TargetSqlType && (!IsCharTarget(TargetSqlType) || o->TargetLength == TargetLength) &&
         TVlnFunction::Equals(other);
}

void TSqlCastFunction::Prepare(TVlnSqlBinding& binding) {
  TVlnFunction::Prepare(binding);
  const uint8_t target = SqlEngineColumnType(TargetSqlType);
  const uint8_t argument = Arguments[0]->Type;
  // Refuses the listed targets and those without a value type while preparing, before any row is
  // read. The message names both types as "from->to".
  if (TargetSqlType == 11 || TargetSqlType == 12 || TargetSqlType == 13 || TargetSqlType == 16 ||
      VlnSqlValueTypeOf(target) == ValueType::None)
    throw EVlnEngine(44, VlnSqlTypeName(argument) + u"->" + VlnSqlTypeName(target));
  ResultType = target;
  // A trial with the zero value of the argument's type.
  const uint16_t from = VlnSqlValueTypeOf(argument);
  // Types without a usable zero value are left out of the trial. The converted value is dropped;
  // only whether the conversion goes through matters.
  if (from != ValueType::None && from != ValueType::Null && from != ValueType::Bytes) {
    TVlnVariant trial;
    VlnVarSetDefault(trial, from);
    VlnSqlConvert(Runtime, trial, VlnSqlValueTypeOf(target));
  }
}

void TSqlCastFunction::Evaluate(TVlnVariant& value, TVlnSqlPosition& position) {
  if (!EvaluateArguments(value, position)) return;
  value = Arguments[0]->Value;
  VlnSqlConvert(Runtime, value, VlnSqlValueTypeOf(ResultType));
  // Longer text is cut and shorter text is not padded: "abcdef" as CHAR(3) gives "abc". A length
  // of 0 sets no limit.
  if (value.VType == ValueType::String && IsCharTarget(TargetSqlType) && TargetLength > 0 &&
      value.Str.size() > static_cast<size_t>(TargetLength))
    value.Str.resize(static_cast<size_t>(TargetLength));
  // ResultType is a column type here, so 5 is the truth value and not CHAR. Any number other than
  // 0 becomes 1, so that equal truth values also compare as equal numbers.
  if (ResultType == 5 && !VlnVarIsNull(value)) VlnVarSetInt64(value, false, value.Num != 0 ? 1 : 0);
}

std::u16string TSqlCastFunction::GetSqlText() const {
  std::u16string text = u"CAST(" + Arguments[0]->GetSqlText() + u" AS " + hvAnsiToWide(SqlTypeNameOf(TargetSqlType));
  // The length is written for every character target, 0 included, and so returns unchanged when
  // parsed.
  if (IsCharTarget(TargetSqlType)) text += u"(" + hvAnsiToWide(std::to_string(TargetLength)) + u")";
  return text + u")";
}

// Names the value type of the target only; the length for character targets does not appear in the
// native text.
std::u16string TSqlCastFunction::GetNativeText() {
  return u"(" + Arguments[0]->GetNativeText() + u" AS " +
         hvAnsiToWide(VlnTypeName(VlnSqlValueTypeOf(SqlEngineColumnType(TargetSqlType)))) + u")";
}

// ---- PICK ----------------------------------------------------------------------------------

TSqlPickFunction::TSqlPickFunction(const TSqlPickFunction& other)
    : TSqlStdFunction(other), Condition(other.Condition ? other.Condition->Clone() : nullptr) {}

// The id need not be compared, as the base checks the exact class. Both conditions must be set.
bool TSqlPickFunction::Equals(const TVlnFunction& other) const {
  const auto* o = dynamic_cast<const TSqlPickFunction*>(&other);
  return o && TVlnFunction::Equals(other) && Condition->Equals(*o->Condition);
}

// Goes straight to the base and sets the result type itself. The condition is not among the
// arguments and has to be prepared separately.
void TSqlPickFunction::Prepare(TVlnSqlBinding& binding) {
  TVlnFunction::Prepare(binding);
  ResultType = Arguments[0]->Type;
  Condition->Prepare(binding);
}

// Keeps the value of the first row that meets the condition and has a value. With PICK(a FROM b >
// 1) and rows (a, b) of (7, 0), (NULL, 2), (9, 3), (4, 5), the first fails the condition, the
// second leaves the state NULL, the third gives 9 and the fourth is not looked at.
void TSqlPickFunction::Accumulate(TVlnSqlPosition& position) {
  if (!VlnVarIsNull(Accumulator) && Accumulator.VType != ValueType::None) return;
  if (!Condition->IsTrue()) return;
  TVlnExpression& a = *Arguments[0];
  a.Evaluate(a.Value, position);
  Accumulator = a.Value;
}

// The base visits the arguments only; without the second call a visitor would miss the columns
// used in the condition.
void TSqlPickFunction::Accept(TVlnSyntaxNodeVisitor& visitor) {
  TVlnFunction::Accept(visitor);
  Condition->Accept(visitor);
}

// The condition may name the same table as the argument, so both must get the new name, or one
// would refer to a qualifier that no longer exists.
void TSqlPickFunction::RenameQualifier(const std::u16string& oldName, const std::u16string& newName) {
  TVlnFunction::RenameQualifier(oldName, newName);
  Condition->RenameQualifier(oldName, newName);
}

std::u16string TSqlPickFunction::GetSqlText() const {
  return u"PICK(" + Arguments[0]->GetSqlText() + u" FROM " + Condition->GetSqlText() + u")";
}

// The native form separates the condition by a comma where SQL has FROM.
std::u16string TSqlPickFunction::GetNativeText() {
  return u"PICK(" + Arguments[0]->GetNativeText() + u", " + Condition->GetNativeText() + u")";
}

// ---- user aggregates --------------------------------------------------------------------------

bool TSqlUserAggregate::Equals(const TVlnFunction& other) const {
  // All user aggregates share this class, so the ClassId tells them apart.
  const auto* o = dynamic_cast<const TSqlUserAggregate*>(&other);
  return o && o->ClassId == ClassId && TVlnFunction::Equals(other);
}

void TSqlUserAggregate::Evaluate(TVlnVariant& value, TVlnSqlPosition&) {
  // The grouping computes the class's value; without it there is none.
  VlnVarSetNull(value);
}

// Without arguments the name stands alone, with no empty brackets.
std::u16string TSqlUserAggregate::GetSqlText() const {
  std::u16string text = hvAnsiToWide(VlnTypeName(ClassId));
  if (!Arguments.empty()) text += u"(" + const_cast<TSqlUserAggregate&>(*this).JoinedArguments(true, u", ") + u")";
  return text;
}
