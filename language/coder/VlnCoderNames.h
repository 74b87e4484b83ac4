// Name resolution shared by the text coder and the token-level coder: the
// character classes of names, fields (with link paths), tables, variables,
// procedures and enumeration values of the session, the special forms of the
// vocabulary, and the types of aggregates.
//
// Resolvers answer 0 when they wrote the reference, 1 when the name is not
// theirs (the next rule goes on) and the negated engine error number when the
// name is theirs but wrong; the error's argument is left in the coder's
// ErrorText.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"

class TVlnCoreCoder;

char16_t VlnCoderUpper(char16_t c);
bool VlnCoderIsNameStart(char16_t c);
bool VlnCoderIsNameChar(char16_t c);
// Case-insensitive, by the engine's collation.
bool VlnCoderSameName(const std::u16string& a, const std::u16string& b);
// Print, Choice, NLoop, the record-set forms, ExecMacro, Fields and the
// aggregates.
bool VlnCoderIsSpecialForm(uint8_t group, uint8_t token);
// The choice table of an argument code: the position after every top-level
// "," and one past the end.  -60 for more than the choice table holds.
int VlnCoderChoiceOffsets(const TVlnCode& arguments, std::vector<uint32_t>& offsets, std::u16string& errorText);
// The value type of a nested code: a lone field its column's, a lone
// constant or variable its own; otherwise the solver's answer in
// type-checking mode, 254 without a solver.
uint16_t VlnCoderTypeOf(TVlnCoreCoder& coder, const TVlnCode& code);
// The result type of an aggregate over an argument type; false when refused.
bool VlnAggregateResultType(uint8_t token, uint16_t argumentType, uint16_t& resultType);

// The hidden variable of an aggregate over the nested code: an existing
// statistic function with the same definition, else a new one.  0, -139 for
// an argument type the aggregate refuses, or the store's error.
int VlnCoderAggregateVariable(TVlnCoreCoder& coder, uint8_t token, uint8_t level, const TVlnCode& nested,
                              const TVlnTableSet& nestedUsed, uint16_t& handle);

// The hidden variable of a user aggregate class over the argument list's
// code (parentheses included; empty without a list): an existing one with
// the same key, else a new one.  0, -139 when the class is no user
// aggregate, or the store's error.
int VlnCoderUserAggregateVariable(TVlnCoreCoder& coder, uint16_t classId, const TVlnCode& arguments,
                                  uint16_t& handle);

class TVlnCoderNames {
 public:
  TVlnCoderNames(TVlnCoreCoder& coder, const TVlnTableSet& allowed, int currentTable)
      : coder_(coder), allowed_(allowed), currentTable_(currentTable) {}

  // An allowed open table of that name; 0 when none.
  int Table(const std::u16string& name) const;
  // A column of the current table, of exactly one allowed table, or a path
  // over link and relation columns ("Table.Link.Column").
  int Field(const std::u16string& text, TVlnCode& code, TVlnTableSet& used);
  int Variable(const std::u16string& name, TVlnCode& code, TVlnTableSet& used);
  int Procedure(const std::u16string& name, TVlnCode& code);
  // A value of the enumeration column compiled last.
  bool PendingEnumeration(const std::u16string& name, TVlnCode& code);
  // A value of an enumeration column of any allowed table.
  bool AnyEnumeration(const std::u16string& name, TVlnCode& code, TVlnTableSet& used, bool shorthand);

  // For the token-level coder: the path steps taken last.
  int LastHops = 0;

 private:
  int Fail(int number, const std::u16string& argument);
  int ColumnOf(int slot, const std::u16string& name) const;

  TVlnCoreCoder& coder_;
  const TVlnTableSet& allowed_;
  int currentTable_;
};
