// The language's expression coder: one per session, kept in the session's
// services object.  It turns expression, condition and assignment texts into
// expression code (language/code) with every name resolved against the
// session's open tables, the variable store, the loaded procedures, the
// class registry and the vocabulary, and renders code back to text.
//
// Two ways in: the text coder (Code, CompileText) walks the source
// character by character; the token-level operations (CodeExpression,
// CodeSimpleExpression, CodeVariable) work on the scanner's tokens after
// VlnStartScan.  Both write the same bytes for the same text, except that the
// token-level conditions carry skip fields after AND and OR and its Choice
// has no closing zero byte.
//
// Invariants: the coder never reads outside its text or code; every length
// field and fixed-size table is checked and refused with an engine error
// when full; a failure returns the negated engine error number with the
// argument in ErrorText and records it as the session's last error.  One text
// is compiled at a time; nested compiles save and restore what they change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/VlnVariant.h"

class TVlnServices;
class TVlnRelation;
class TVlnColumnDef;

// The result of parsing a definition of a variable by an expression.
struct TSourceVarRec {
  std::string Name;
  int32_t Position = 0;
  uint16_t Type = 0;
  uint16_t ExistingVariable = 0;
  TVlnTableSet TableSet{};
  TVlnCode Code;
  uint16_t ParseError = 0;
  uint16_t EvaluationError = 0;
  TVlnVariant Value;
};

constexpr int kVlnMaxChoiceArguments = 100;
constexpr int kVlnMaxCoderNesting = 64;

class TVlnCoreCoder : public TVlnCoder {
 public:
  explicit TVlnCoreCoder(TVlnServices& services);

  // Called after the arguments of an ExecMacro were compiled in the module
  // that the enter-module hook made current.
  std::function<void()> LeaveModuleHook;
  // When set, an enumeration value found in any table is written as a
  // comparison with its column.
  bool EnumerationShorthand = false;

  void SetErrorAt(int number, const std::u16string& errorText, int32_t position,
                  const std::u16string& sourceText) override;
  int FindExternalFunction(const std::u16string& name) override;
  int CodeExpression() override;
  int CodeSimpleExpression() override;
  int CodeVariable() override;
  bool IsSameExpression(int tableSlot, const std::u16string& a, const std::u16string& b) override;
  int Code(int contextClass, int currentTable, int32_t& position, const std::u16string& text,
           const TVlnTableSet& allowedTables, TVlnCode& code, TVlnTableSet& usedTables) override;
  int DeclareVariable(int tableSlot, const std::u16string& definition, TVlnTableSet& tables, int& error) override;
  void ParseVariableDefinition(int tableSlot, const std::u16string& definition, TSourceVarRec& result) override;
  int CompileText(int contextClass, int tableSlot, const std::u16string& text, TVlnCode& code,
                  TVlnTableSet& usedTables) override;
  int CodeIndexDefinition(const std::u16string& definition, int tableSlot, const TVlnTableSet& allowedTables,
                          TVlnKeyDescription& description) override;
  int IndexKeyDescriptor(const std::u16string& definition, int tableSlot, TVlnKeyDescriptor& descriptor) override;
  int IndexKeyDescriptorChecked(const std::u16string& definition, int tableSlot,
                                TVlnKeyDescriptor& descriptor) override;
  void DecodeToText(int contextClass, const TVlnCode& code, int32_t stopPosition, int32_t startPosition,
                    std::u16string& text, int32_t& column) override;
  void ReportError(int number, const std::u16string& errorText, bool force, int32_t stopPosition,
                   int32_t startPosition, const TVlnCode& code, int contextClass) override;
  int ResultClass() override;

  TVlnServices& Services() const { return services_; }

  // --- the session's tables, as the coder sees them ---------------------------
  // The relation in a slot; nullptr when the slot holds none.
  TVlnRelation* TableAt(int slot) const;
  // The slot of an open table of that name (case-insensitive); 0 when none.
  int FindTableSlot(const std::u16string& name) const;
  // The session's slots that hold a table.
  TVlnTableSet OpenTables() const;
  // The language value type of a column (1 Integer .. 6 DateTime); 254 when
  // it has none.
  static uint16_t ColumnValueType(const TVlnColumnDef& column);

  // State the text coder shares between its parts.
  uint16_t ResultClassValue = 0;
  // The enumeration column compiled last: (slot, column) or 0.
  int PendingEnumSlot = 0;
  int PendingEnumColumn = 0;
  int Nesting = 0;
  // Where the failing element of the last compile began; 0 without failure.
  int32_t FailPosition = 0;

 private:
  TVlnServices& services_;
};

// Installs the coder factory; called from the language's start-up.
void VlnRegisterCoder();
