// Calls of the language's built-in functions from SQL: the vocabulary entry
// gives the parameter and result types, missing trailing arguments become
// zero-value literals, and the language's routine computes the value.
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlRoutines.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

// The built-ins SQL may call: group and code.
struct Served {
  uint8_t Group, Code;
};
// Prepare and Evaluate both check this list, so a function that is in the vocabulary but not here
// raises error 50. A new entry also needs a vocabulary word with the same group and token, from
// which Prepare takes its types.
constexpr Served kServed[] = {
    {200, 1},  {200, 2},  {200, 3},  {200, 4},  {200, 5},  {200, 6},  {200, 7},  {200, 8},  {200, 9},
    {200, 10}, {200, 11}, {200, 12}, {200, 13}, {200, 15}, {200, 16}, {200, 17}, {200, 18}, {200, 19},
    {201, 3},  {201, 5},  {201, 9},  {201, 46}, {201, 47}, {202, 1},  {202, 4},  {202, 10}, {202, 11},
    {203, 72}, {206, 1},  {206, 2},  {206, 15}, {206, 16}, {207, 22}, {207, 27}, {207, 28}, {207, 30},
    {207, 33}, {207, 34}, {207, 35}, {207, 36}, {207, 73}, {207, 88}, {207, 90},
};

bool IsServed(uint8_t group, uint8_t code) {
  for (const Served& s : kServed)
    if (s.Group == group && s.Code == code) return true;
  return false;
}

const TVlnResWord* EntryOf(uint8_t group, uint8_t code) {
  // Built on the first call and kept for the life of the program, so the returned pointers stay
  // valid.
  static const TVlnResWords words = VlnGetResWords();
  for (const TVlnResWord& w : words)
    if (w.group == group && w.token == code) return &w;
  return nullptr;
}

// Case does not matter, but blanks do, so ParameterTypes trims the name first. An unrecognised
// name gives None, which Prepare takes as accepting any argument type.
uint16_t ValueTypeOfName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "integer") return ValueType::Integer;
  if (name == "real") return ValueType::Float;
  if (name == "string") return ValueType::String;
  if (name == "date") return ValueType::Date;
  if (name == "time") return ValueType::Time;
  if (name == "datetime") return ValueType::TimeStamp;
  return ValueType::None;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// "A, B: Integer; C: String" -> Integer, Integer, String.
std::vector<uint16_t> ParameterTypes(const std::string& text) {
  std::vector<uint16_t> types;
  size_t start = 0;
  // The bound includes text.size(), so an empty text makes one pass that adds nothing. In the
  // example above, the first pass ends at the semicolon at 13, finds one comma in "A, B" and adds
  // Integer twice; the next starts at 14 and adds String.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string group = text.substr(start, end - start);
    const size_t colon = group.find(':');
    const std::string names = group.substr(0, colon);
    const uint16_t type = colon == std::string::npos ? ValueType::None : ValueTypeOfName(Trim(group.substr(colon + 1)));
    // A lone "..." adds no type, so arguments beyond the named parameters are neither filled in
    // nor checked by Prepare.
    if (!Trim(names).empty() && Trim(names) != "...") {
      size_t count = 1;
      for (char c : names) count += c == ',';
      types.insert(types.end(), count, type);
    }
    start = end + 1;
  }
  return types;
}

}  // namespace

int TVlnCoreFunction::MinimumArguments(uint8_t group, uint8_t code, int declared) {
  // Round with one argument rounds to a whole number.
  if (group == 207 && code == 22) return 1;
  return declared;
}

std::u16string TVlnCoreFunction::Name() const {
  if (Group == 201 && Code == 9) return u"ASCII";
  return hvAnsiToWide(VlnResWordName(Group, Code));
}

bool TVlnCoreFunction::Equals(const TVlnFunction& other) const {
  const auto* o = dynamic_cast<const TVlnCoreFunction*>(&other);
  return o && o->Group == Group && o->Code == Code && TVlnFunction::Equals(other);
}

void TVlnCoreFunction::Prepare(TVlnSqlBinding& binding) {
  const TVlnResWord* entry = EntryOf(Group, Code);
  if (!entry || !IsServed(Group, Code)) throw EVlnEngine(50, Name());
  const std::vector<uint16_t> parameters = ParameterTypes(entry->paramText);
  if (Group == 203 && Code == 72) {
    // CurrentRecordId(table): the table's slot as an integer literal.
    TVlnFactor* lone = Arguments.empty() ? nullptr : Arguments[0]->LoneFactor();
    auto* literal = dynamic_cast<TVlnSimpleFactor*>(lone);
    if (!literal || !literal->IsLiteral() || literal->WrittenType != 18)
      throw EVlnEngine(44, hvAnsiToWide(VlnTypeName(lone ? VlnSqlValueTypeOf(lone->Type) : 0)) + u"-> Table Name");
    TVlnLocalSession* session = binding.Context ? binding.Context->Session() : nullptr;
    // Without a session the slot is 0, which raises the same error 50 as an unknown table.
    const int slot = session ? session->FindTable(hvWideToAnsi(literal->NameText)) : 0;
    if (slot <= 0) throw EVlnEngine(50, literal->NameText);
    // The name is kept because the next line overwrites the literal with the slot number, and
    // GetSqlText must still be able to write the table's name.
    TableName = literal->NameText;
    literal->SetLiteral(hvAnsiToWide(std::to_string(slot)), 20);
  }
  // Fills in from the first missing argument: with two parameters declared and one argument given,
  // only index 1 is added. This has to come before the base Prepare, so that the added literals
  // are prepared along with the written ones.
  for (size_t i = Arguments.size(); i < parameters.size(); ++i) {
    TVlnVariant zero;
    VlnVarSetDefault(zero, parameters[i]);
    const uint8_t type = VlnSqlColumnTypeOfValue(parameters[i]);
    AddArgument(std::make_unique<TVlnExpression>(
        TVlnSimpleFactor::CreateLiteral(VlnSqlIsStringType(type) ? u"" : hvAnsiToWide(VlnVarToStr(zero)), type)));
  }
  TVlnFunction::Prepare(binding);
  ResultType = VlnSqlColumnTypeOfValue(ValueTypeOfName(entry->resultType));
  if (Group == 207 && Code == 22 && Arguments.size() > 1) {
    // Round gives a whole number for a precision of 0 or less.
    const auto* precision = dynamic_cast<const TVlnSimpleFactor*>(Arguments[1]->LoneFactor());
    // The literal keeps its sign apart from its number: 2 with Sign 1 counts as -2 and gives type
    // 20, while a plain 2 keeps the vocabulary's result type. So does a precision that is not a
    // literal, as its value is not known yet.
    if (precision && precision->IsLiteral() && precision->Value.VType == ValueType::Integer &&
        (precision->Sign == 1 ? -precision->Value.Num : precision->Value.Num) <= 0)
      ResultType = 20;
  }
  // Runs after the base Prepare, which settles the argument types compared here. A mismatch is
  // first left to the solver's conversion, then tried by retyping a literal, and otherwise raises
  // error 44 with both type names.
  for (size_t i = 0; i < Arguments.size() && i < parameters.size(); ++i) {
    TVlnExpression& a = *Arguments[i];
    const uint16_t wanted = parameters[i], actual = VlnSqlValueTypeOf(a.Type);
    if (wanted == ValueType::None || actual == wanted || actual == ValueType::None || actual == ValueType::Null) continue;
    // Left with its own type, since Evaluate recognises an enumeration column by type 8 and would
    // otherwise not give the value's name.
    if (Group == 207 && Code == 30 && i == 0 && a.IsSimpleColumn() && a.Type == 8) continue;
    if (Runtime.Solver->CanConvert(wanted, actual, false)) {
      a.Type = VlnSqlColumnTypeOfValue(wanted);
      continue;
    }
    auto* literal = dynamic_cast<TVlnSimpleFactor*>(a.LoneFactor());
    if (literal && literal->IsLiteral()) {
      literal->SetType(VlnSqlColumnTypeOfValue(wanted));
      // Prepared again so that the literal's value is built for its new type.
      a.Prepare(binding);
      continue;
    }
    throw EVlnEngine(44, hvAnsiToWide(VlnTypeName(actual)) + u"->" + hvAnsiToWide(VlnTypeName(wanted)));
  }
}

void TVlnCoreFunction::Evaluate(TVlnVariant& value, TVlnSqlPosition& position) {
  if (!IsServed(Group, Code)) throw EVlnEngine(50, Name());
  // When this returns false, the routine is not called and value stays as EvaluateArguments left
  // it.
  if (!EvaluateArguments(value, position)) return;
  std::vector<TVlnVariant> args;
  for (const auto& a : Arguments) args.push_back(a->Value);
  if (Group == 203 && Code == 72) {
    // args[0] holds the slot number that Prepare put in place of the table name. A slot without an
    // accessor gives NULL.
    TVlnAccessor* accessor = Runtime.Solver ? Runtime.Solver->GetAccessor(static_cast<int>(args[0].Num)) : nullptr;
    int32_t id = 0;
    if (accessor) accessor->GetRecordId(id);
    VlnVarSetInt64(value, !accessor, id);
    return;
  }
  if (Group == 207 && Code == 30 && Arguments[0]->IsSimpleColumn() && Arguments[0]->Type == 8) {
    // Str of an enumeration column gives the value's name.
    auto* column = static_cast<TVlnSimpleFactor*>(Arguments[0]->LoneFactor());
    // The context is built here rather than left to VlnSqlCallRoutine because the routine needs
    // the EnumValueName callback. The callback holds a plain pointer to the column, which is fine
    // as ctx does not outlive this call. Without an accessor or relation the name comes out empty.
    TVlnFunctionContext ctx = VlnSqlFunctionContext(Runtime);
    ctx.EnumValueName = [column](int64_t ordinal) {
      std::string name;
      if (column->Accessor && column->Accessor->GetRelation())
        column->Accessor->GetRelation()->EnumValueName(column->ColumnNumber, static_cast<int>(ordinal), name);
      return hvAnsiToWide(name);
    };
    const TVlnFunctionEntry* entry = VlnFindFunction(Group, Code);
    VlnVarClear(value);
    entry->Routine(ctx, args, value);
    // The routine leaves its errors in ctx, so they have to be raised here after the call.
    VlnSqlRaiseFunctionError(ctx);
    return;
  }
  VlnSqlCallRoutine(Runtime, Group, Code, args, value);
}

std::u16string TVlnCoreFunction::GetSqlText() const {
  std::u16string text = Name();
  if (Arguments.empty()) return text;
  if (Group == 203 && Code == 72) {
    const auto* literal = dynamic_cast<const TVlnSimpleFactor*>(Arguments[0]->LoneFactor());
    // After Prepare the literal holds a slot number, so the saved name is used. Before Prepare
    // TableName is still empty and the literal's own text serves.
    if (!TableName.empty()) return text + u"(" + TableName + u")";
    return text + u"(" + (literal ? literal->NameText : Arguments[0]->GetSqlText()) + u")";
  }
  return text + u"(" + const_cast<TVlnCoreFunction&>(*this).JoinedArguments(true, u", ") + u")";
}

// Unlike the SQL text, this writes the brackets even without arguments, and it has no special case
// for CurrentRecordId, whose argument is the slot literal once prepared.
std::u16string TVlnCoreFunction::GetNativeText() {
  return Name() + u"(" + JoinedArguments(false, u", ") + u")";
}
