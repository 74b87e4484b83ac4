// Name resolution of the coders; see VlnCoderNames.h.
#include "language/coder/VlnCoderNames.h"

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnCodeWalk.h"
#include "language/code/VlnExpressionCode.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/objects/VlnUserAggregates.h"
#include "language/store/VlnVariables.h"
#include "language/vocabulary/VlnResWordTokens.h"

// Turns names into expression code and works out the types that go with it. The lookups of
// TVlnCoderNames append to the caller's code and report 0 when done and 1 (or false) when the name
// isn't of their kind, with the code untouched, so that another kind can be tried; a negative
// status is an error whose argument is in ErrorText. Field leaves the enumeration column it
// reached in the coder, where PendingEnumeration picks it up. Aggregates become variables of the
// store, found again by their code, so equal ones share a handle. Type 254 means that the type
// can't be told here.
char16_t VlnCoderUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 letters also lie 32 apart. 0xF7 is the division sign, and 0xFF is left out because its
  // capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}

// Folds first, so one test covers both cases: A to Z and the three German umlauts.
bool VlnCoderIsNameStart(char16_t c) {
  const char16_t u = VlnCoderUpper(c);
  return (u >= u'A' && u <= u'Z') || u == 0xC4 || u == 0xD6 || u == 0xDC;
}

// Wider than the start of a name: digits, the underscore and the other Latin-1 letters may follow,
// but not the multiplication and division signs at 0xD7 and 0xF7.
bool VlnCoderIsNameChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'_' || VlnCoderIsNameStart(c) || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool VlnCoderSameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (VlnCoderUpper(a[i]) != VlnCoderUpper(b[i])) return false;
  return true;
}

bool VlnCoderIsSpecialForm(uint8_t group, uint8_t token) {
  // Token numbers count within their group, so the group has to be settled before the token is
  // looked at.
  if (group == rgAggregate) return true;
  if (group != rgWords) return false;
  switch (token) {
    case wtPrint: case wtChoice: case wtNLoop: case wtSel: case wtLoopRecs: case wtExists: case wtCountRecs:
    case wtExecMacro: case wtFields: case wtSumRecs:
      return true;
    default:
      return false;
  }
}

// Collects where each argument after the first begins, counted from 1, and last the position
// behind the arguments. For x, 'a', 'b' the commas are at 4 and 10 of 15 bytes, which gives 5, 11
// and 16. Empty arguments give the single offset 1.
int VlnCoderChoiceOffsets(const TVlnCode& arguments, std::vector<uint32_t>& offsets, std::u16string& errorText) {
  offsets.clear();
  int32_t position = 1;
  const int32_t end = static_cast<int32_t>(arguments.size()) + 1;
  while (position < end) {
    const uint8_t b = static_cast<uint8_t>(arguments[static_cast<size_t>(position - 1)]);
    int status = 0;
    if (b == CodeByte::Comma) {
      ++position;
      offsets.push_back(static_cast<uint32_t>(position));
    } else if (b == CodeByte::OpenParen || b == CodeByte::OpenBracket) {
      // A bracket group is passed as a whole, so that commas inside it don't split the argument.
      status = VlnSkipBracketGroup(arguments, position, errorText);
    } else {
      status = VlnSkipCodeElement(arguments, position, errorText);
    }
    if (status != 0) return status;
    // Checked before the closing offset is added, so the finished table holds at most
    // kVlnMaxChoiceArguments entries.
    if (offsets.size() >= static_cast<size_t>(kVlnMaxChoiceArguments)) {
      errorText.clear();
      return -60;
    }
  }
  offsets.push_back(static_cast<uint32_t>(end));
  return 0;
}

uint16_t VlnCoderTypeOf(TVlnCoreCoder& coder, const TVlnCode& code) {
  if (code.empty()) return 254;
  const uint8_t tag = static_cast<uint8_t>(code[0]);
  int32_t position = 1;
  std::u16string ignored;
  // True if one element fills the whole code. A failed skip also gives false; the loop below then
  // meets the same failure and returns 254.
  const bool single = VlnSkipCodeElement(code, position, ignored) == 0 &&
                      position == static_cast<int32_t>(code.size()) + 1;
  if (!single) {
    // Arithmetic over numbers and strings: the type of the operands, Real
    // as soon as one is Real or divided.  Anything else is left to the
    // solver.
    bool real = false;
    bool text = false;
    bool number = false;
    for (int32_t p = 1; p <= static_cast<int32_t>(code.size());) {
      const int32_t start = p;
      const uint8_t b = static_cast<uint8_t>(code[static_cast<size_t>(p - 1)]);
      if (VlnSkipCodeElement(code, p, ignored) != 0) return 254;
      if (b == CodeByte::Plus || b == CodeByte::Minus || b == CodeByte::Multiply || b == CodeByte::Mod ||
          b == CodeByte::Div || b == CodeByte::OpenParen || b == CodeByte::CloseParen)
        continue;
      // Division gives a real even for two integers, unlike Div and Mod above.
      if (b == CodeByte::Divide) {
        real = true;
        continue;
      }
      // The piece is exactly one element, so this call takes the single-element branch and goes no
      // deeper.
      const uint16_t t = VlnCoderTypeOf(coder, code.substr(static_cast<size_t>(start - 1), static_cast<size_t>(p - start)));
      if (t == 1) number = true;
      else if (t == 2) real = number = true;
      else if (t == 3) text = true;
      else return 254;
    }
    // Strings alone give 3, but a string mixed with a number or a division has no common type: 'a'
    // + 1 gives 254, while 1 + 2.5 gives 2.
    if (text) return number || real ? 254 : 3;
    return real ? 2 : 1;
  }
  switch (tag) {
    case CodeByte::Field: {
      TVlnFieldRef field;
      int32_t p = 1;
      if (VlnReadCodeOperand(code, p, field) != 0) return 254;
      TVlnRelation* table = coder.TableAt(field.Slot);
      TVlnColumnDef* def = table ? table->ColumnDef(field.Column) : nullptr;
      return def ? TVlnCoreCoder::ColumnValueType(*def) : 254;
    }
    case CodeByte::ByteConstant: case CodeByte::WordConstant: case CodeByte::Int64Constant:
      return 1;
    case CodeByte::DoubleConstant: return 2;
    case CodeByte::StringConstant: return 3;
    case CodeByte::TimeConstant: return 4;
    case CodeByte::DateConstant: return 5;
    case CodeByte::TimeStampConstant: return 6;
    case CodeByte::Variable: {
      auto& store = VlnVariablesOf(coder.Services());
      // The handle is stored low byte first; both bytes are there because the element was skipped
      // successfully above.
      const int handle = static_cast<uint8_t>(code[1]) | (static_cast<uint8_t>(code[2]) << 8);
      const uint16_t type = store.VariableTypeCode(store.ResolveHandle(handle));
      return type == 0 ? 254 : type;
    }
    default:
      return 254;
  }
}

// False means that the aggregate doesn't take an argument of type t, which
// VlnCoderAggregateVariable reports as -139. A token not listed is accepted with the unknown type
// 254.
bool VlnAggregateResultType(uint8_t token, uint16_t t, uint16_t& resultType) {
  resultType = 254;
  switch (token) {
    case agSum: case agZSum:
      if (t != 1 && t != 2) return false;
      resultType = t;
      return true;
    case agCount: case agZCount:
      if (t == 254) return false;
      resultType = 1;
      return true;
    case agAvg:
      if (t != 1 && t != 2) return false;
      resultType = 2;
      return true;
    case agFirst: case agLast: case agPick: case agMax: case agMin: case agMaxN: case agMinN:
      // Numbers, times, dates and time stamps pass; strings (3) and the unknown type don't.
      if (t != 1 && t != 2 && t != 4 && t != 5 && t != 6) return false;
      resultType = t;
      return true;
    default:
      return true;
  }
}

int VlnCoderAggregateVariable(TVlnCoreCoder& coder, uint8_t token, uint8_t level, const TVlnCode& nested,
                              const TVlnTableSet& nestedUsed, uint16_t& handle) {
  const uint16_t argumentType = VlnCoderTypeOf(coder, nested);
  uint16_t type = 0;
  if (!VlnAggregateResultType(token, argumentType, type)) {
    coder.ErrorText.clear();
    return -139;
  }
  TVlnCode definition;
  VlnEmitAggregateHead(definition, token, level);
  definition.append(nested);
  auto& store = VlnVariablesOf(coder.Services());
  TVlnTableSet tables = nestedUsed;
  if (nested.size() >= 3 && static_cast<uint8_t>(nested[0]) == CodeByte::Variable) {
    const int inner = static_cast<uint8_t>(nested[1]) | (static_cast<uint8_t>(nested[2]) << 8);
    // An argument that begins with another aggregate takes over that one's tables, with slot 0
    // added, in place of the tables collected while the argument was coded.
    if (store.IsStatisticFunction(inner)) {
      tables = store.TableSetOf(inner);
      VlnSetInclude(tables, 0);
    }
  }
  for (int slot = 1; slot <= store.HighestSlot(); ++slot) {
    const TVlnVariable* variable = store.VariableAt(slot);
    // The definition code is the variable's name, so the same aggregate, level and argument lead
    // to the existing handle and no second variable is made.
    if (variable && store.IsStatisticFunction(slot) && variable->Name() == definition) {
      handle = static_cast<uint16_t>(slot);
      return 0;
    }
  }
  const int added = store.AddStatisticFunction(definition, type, tables);
  // Zero carries no error number of its own, so it becomes -53; a negative result is passed on.
  if (added <= 0) {
    coder.ErrorText.clear();
    return added < 0 ? added : -53;
  }
  handle = static_cast<uint16_t>(added);
  return 0;
}

int VlnCoderUserAggregateVariable(TVlnCoreCoder& coder, uint16_t classId, const TVlnCode& arguments,
                                  uint16_t& handle) {
  TVlnCode reset;
  TVlnCode calculate;
  uint16_t type = 0;
  coder.ErrorText.clear();
  if (!VlnUserAggregateCodes(classId, arguments, reset, calculate, type)) return -139;
  const TVlnCode key = VlnUserAggregateKey(classId, arguments);
  auto& store = VlnVariablesOf(coder.Services());
  for (int slot = 1; slot <= store.HighestSlot(); ++slot) {
    const TVlnVariable* variable = store.VariableAt(slot);
    // The key holds the class id and the arguments, so a repeated call shares the variable and the
    // codes just built are dropped.
    if (VlnAsUserAggregate(variable) && variable->Name() == key) {
      handle = static_cast<uint16_t>(slot);
      return 0;
    }
  }
  // Its instance is made by the solver that first runs its codes.
  auto* aggregate = new TVlnUserAggregate(key, type);
  aggregate->ResetCode = std::move(reset);
  aggregate->CalculateCode = std::move(calculate);
  const int added = store.AddVariable(aggregate);
  if (added <= 0) return added < 0 ? added : -53;
  handle = static_cast<uint16_t>(added);
  return 0;
}

// Keeps the argument for the message and returns the negated number, so callers can return the
// result directly.
int TVlnCoderNames::Fail(int number, const std::u16string& argument) {
  coder_.ErrorText = argument;
  return -number;
}

// A table the coder knows but that isn't in the allowed set counts as not found.
int TVlnCoderNames::Table(const std::u16string& name) const {
  const int slot = coder_.FindTableSlot(name);
  return slot > 0 && VlnSetContains(allowed_, slot) ? slot : 0;
}

int TVlnCoderNames::ColumnOf(int slot, const std::u16string& name) const {
  TVlnRelation* table = coder_.TableAt(slot);
  if (!table || name.empty()) return 0;
  return table->ResolveColumn(hvWideToAnsi(name));
}

// Takes a column, a table and column, or a path over link columns, with or without a table in
// front. The result 1 is given only while the start of the name is unresolved; once a column is
// found, a wrong continuation is an error.
int TVlnCoderNames::Field(const std::u16string& text, TVlnCode& code, TVlnTableSet& used) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find(u'.', start);
    parts.push_back(text.substr(start, dot == std::u16string::npos ? std::u16string::npos : dot - start));
    if (dot == std::u16string::npos) break;
    start = dot + 1;
  }
  int slot = 0;
  int column = 0;
  size_t next = 0;
  if (parts.size() == 1) {
    // The current table goes first and wins without a look at the others. Among the rest the
    // column has to be unique, or error 174 names it.
    if (currentTable_ > 0) column = ColumnOf(currentTable_, parts[0]);
    if (column > 0) {
      slot = currentTable_;
    } else {
      for (int s = 1; s < 256; ++s) {
        if (!VlnSetContains(allowed_, s) || s == currentTable_) continue;
        const int c = ColumnOf(s, parts[0]);
        if (c <= 0) continue;
        if (slot != 0) return Fail(174, parts[0]);
        slot = s;
        column = c;
      }
      if (slot == 0) return 1;
    }
    next = 1;
  } else {
    slot = Table(parts[0]);
    if (slot > 0) {
      next = 1;
    } else {
      // The first part is no allowed table, so it is tried as a column of the current table; next
      // stays 0 so that it is read again.
      slot = currentTable_;
    }
    if (slot <= 0) return 1;
    column = ColumnOf(slot, parts[next]);
    if (column <= 0) return 1;
    ++next;
  }
  TVlnFieldPath path;
  path.Elements[0] = {static_cast<uint8_t>(slot), static_cast<uint16_t>(column)};
  int hops = 0;
  for (; next < parts.size(); ++next) {
    TVlnColumnDef* def = coder_.TableAt(slot)->ColumnDef(column);
    auto* link = dynamic_cast<TVlnAdlColumnDef*>(def);
    if (!link || (def->ColumnType != kTypeLink && def->ColumnType != kTypeRelation)) return Fail(25, text);
    // A relation column can only be the first step of a path.
    if (def->ColumnType == kTypeRelation && hops > 0) return Fail(60, std::u16string());
    const int target = def->ColumnType == kTypeLink ? link->LinkSlot : link->TargetSlot;
    if (!coder_.TableAt(target)) return Fail(88, hvAnsiToWide(link->LinkedTableName));
    // Counted before the element is stored below, so hops stays within the path's limit when it
    // serves as the index.
    if (++hops > kVlnMaxPathHops) return Fail(60, std::u16string());
    column = ColumnOf(target, parts[next]);
    if (column <= 0) return Fail(14, text);
    slot = target;
    path.Elements[static_cast<size_t>(hops)] = {static_cast<uint8_t>(slot), static_cast<uint16_t>(column)};
    VlnSetInclude(coder_.LinkTableSet, slot);
  }
  // Only the table the path starts from counts as used; the tables reached over links were put
  // into LinkTableSet.
  VlnSetInclude(used, path.Elements[0].Slot);
  LastHops = hops;
  if (hops == 0) {
    VlnEmitFieldReference(code, path.Elements[0]);
  } else {
    path.Hops = static_cast<uint8_t>(hops);
    const int status = VlnEmitFieldPath(code, path);
    if (status != 0) return status;
  }
  TVlnColumnDef* reached = coder_.TableAt(slot)->ColumnDef(column);
  // Remembered so that a name coming after this field can be read as one of the column's values.
  if (dynamic_cast<TVlnEnumColumnDef*>(reached)) {
    coder_.PendingEnumSlot = slot;
    coder_.PendingEnumColumn = column;
  }
  return 0;
}

int TVlnCoderNames::Variable(const std::u16string& name, TVlnCode& code, TVlnTableSet& used) {
  auto& store = VlnVariablesOf(coder_.Services());
  const int handle = store.FindVariable(hvWideToAnsi(name));
  if (handle <= 0) return 1;
  if (store.IsArray(handle)) {
    // The count of dimensions goes into the code behind the handle; the decoder reads it back in
    // the same place.
    VlnEmitArrayElement(code, static_cast<uint16_t>(handle), static_cast<uint8_t>(store.ArrayDimensions(handle)));
  } else {
    VlnEmitTaggedWord(code, CodeByte::Variable, static_cast<uint16_t>(handle));
  }
  // A defined variable stands for an expression, so its tables count as used too, as for Brutto =
  // Betrag * 2, but only if the coder collects them.
  const TVlnVariable* variable = store.Variable(handle);
  if (VlnAsDefined(variable) && coder_.CollectDefinitionSets)
    VlnSetUnion(used, store.TableSetOf(handle));
  const uint16_t type = variable ? variable->Type() : 0;
  // Other types leave ResultClassValue as it was.
  if (type == 7) coder_.ResultClassValue = 32;
  else if (type == 8 || type >= 1000) coder_.ResultClassValue = type;
  return 0;
}

int TVlnCoderNames::Procedure(const std::u16string& name, TVlnCode& code) {
  const int number = VlnVariablesOf(coder_.Services()).FindProcedure(hvWideToAnsi(name));
  // Number 0 isn't a found procedure; in code the decoder shows it as "Default".
  if (number <= 0) return 1;
  VlnEmitTaggedWord(code, CodeByte::Procedure, static_cast<uint16_t>(number));
  return 0;
}

bool TVlnCoderNames::PendingEnumeration(const std::u16string& name, TVlnCode& code) {
  TVlnRelation* table = coder_.TableAt(coder_.PendingEnumSlot);
  auto* def = table ? dynamic_cast<TVlnEnumColumnDef*>(table->ColumnDef(coder_.PendingEnumColumn)) : nullptr;
  if (!def) return false;
  const int ordinal = def->OrdinalOf(hvWideToAnsi(name));
  // Ordinals count from 1, and the value is coded as a plain integer constant.
  if (ordinal <= 0) return false;
  VlnEmitIntegerConstant(code, ordinal);
  return true;
}

// Searches the allowed tables by slot and then by column; the first column that knows the value
// wins, even if a later one has it too.
bool TVlnCoderNames::AnyEnumeration(const std::u16string& name, TVlnCode& code, TVlnTableSet& used,
                                    bool shorthand) {
  const std::string ansi = hvWideToAnsi(name);
  for (int slot = 1; slot < 256; ++slot) {
    if (!VlnSetContains(allowed_, slot)) continue;
    TVlnRelation* table = coder_.TableAt(slot);
    if (!table) continue;
    for (int column = 1; column <= table->ColumnCount(); ++column) {
      auto* def = dynamic_cast<TVlnEnumColumnDef*>(table->ColumnDef(column));
      if (!def) continue;
      const int ordinal = def->OrdinalOf(ansi);
      if (ordinal <= 0) continue;
      const uint8_t last = code.empty() ? 0 : static_cast<uint8_t>(code.back());
      // A bare value is completed to a comparison: the third value of column 4 in table 2 becomes
      // 185 2 4 0, 130, 68 3. After a comparison tag the left side is already there, and only the
      // ordinal is written.
      if (shorthand && !(last >= CodeByte::Less && last <= CodeByte::Similar)) {
        VlnEmitFieldReference(code, {static_cast<uint8_t>(slot), static_cast<uint16_t>(column)});
        VlnEmitByte(code, CodeByte::Equal);
      }
      VlnEmitIntegerConstant(code, ordinal);
      VlnSetInclude(used, slot);
      return true;
    }
  }
  return false;
}
