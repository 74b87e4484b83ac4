// The engine's view of the expression coder: the abstract interface through
// which relations, tables and cursors compile expression, condition,
// assignment and index texts into expression byte code.  The language
// implements it (one coder per session, created when the session opens its
// database and kept in the session's services object); this layer only
// declares it, so that it never depends on the language.
//
// Statuses are 0 for success and the negative engine error number for a
// failure; the failing text is left in ErrorText and recorded as the
// session's last error.  Texts are wide; positions are 1-based.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/session/VlnTableSet.h"
#include "foundation/hvObject.h"

// Expression byte code: a byte string that keeps the shape of the source.
using TVlnCode = std::string;

// The key description of an index definition: 2048 bytes, up to 256
// elements of 8 bytes (slot, column word, key length, column type, 0), or the
// expression marker and the expression text.
using TVlnKeyDescription = std::array<uint8_t, 2048>;

// The result of parsing a definition of a variable by an expression; the
// language defines it.
struct TSourceVarRec;

class TVlnCoder : public TObject {
 public:
  // Called with a name; nonzero when the host accepts it as a module (or host
  // object) and makes it current.
  using TEnterModuleHook = std::function<int(const std::u16string& name)>;

  // The state the scanner and the token-level operations work on.
  TEnterModuleHook EnterModuleHook;
  std::u16string SourceText;
  int32_t Position = 1;
  uint8_t Token = 0;
  std::u16string TokenText;
  int32_t TokenStart = 0;
  std::u16string ErrorText;
  TVlnCode WorkCode;  // the code written by the token-level operations
  TVlnTableSet TableSet;
  int16_t CurrentTable = 0;
  TVlnTableSet LinkTableSet;
  int16_t CurrentProcedure = 0;
  uint8_t CollectDefinitionSets = 1;

  // Hands the error to the services' SetErrorAt with force set.
  virtual void SetErrorAt(int number, const std::u16string& errorText, int32_t position,
                          const std::u16string& sourceText) = 0;                                         // 0
  // The index of a declared external procedure, -1 when there is none.
  virtual int FindExternalFunction(const std::u16string& name) = 0;                                     // 1
  // From the current token on, append the code of a condition, a simple
  // expression, or a variable reference.
  virtual int CodeExpression() = 0;                                                                     // 2
  virtual int CodeSimpleExpression() = 0;                                                               // 3
  virtual int CodeVariable() = 0;                                                                       // 4
  // True when both texts compile for the table to the same status and code.
  virtual bool IsSameExpression(int tableSlot, const std::u16string& a, const std::u16string& b) = 0;  // 5
  // The text coder: compiles from position (1-based, advanced past what was
  // read) against the allowed tables.
  virtual int Code(int contextClass, int currentTable, int32_t& position, const std::u16string& text,
                    const TVlnTableSet& allowedTables, TVlnCode& code, TVlnTableSet& usedTables) = 0;   // 6
  // A definition variable from "name = expression"; its handle, or 0 with
  // the error set.
  virtual int DeclareVariable(int tableSlot, const std::u16string& definition, TVlnTableSet& tables,
                              int& error) = 0;                                                          // 7
  virtual void ParseVariableDefinition(int tableSlot, const std::u16string& definition,
                                       TSourceVarRec& result) = 0;                                      // 8
  // Code from position 1 with the session's open tables as allowed tables.
  virtual int CompileText(int contextClass, int tableSlot, const std::u16string& text, TVlnCode& code,
                          TVlnTableSet& usedTables) = 0;                                                // 9
  virtual int CodeIndexDefinition(const std::u16string& definition, int tableSlot,
                                  const TVlnTableSet& allowedTables, TVlnKeyDescription& description) = 0;  // 10
  // An index definition (parts joined by ", ", "-" before a descending part,
  // columns by name, "$" and a number or "${" name "}", an expression in
  // "(" ")", a part length after ":") or a field list as a key descriptor;
  // the checked form refuses keys longer than the table allows with -60.
  virtual int IndexKeyDescriptor(const std::u16string& definition, int tableSlot,
                                 TVlnKeyDescriptor& descriptor) = 0;                                    // 11
  virtual int IndexKeyDescriptorChecked(const std::u16string& definition, int tableSlot,
                                        TVlnKeyDescriptor& descriptor) = 0;                             // 12
  // Renders code as text; column is the length of the text rendered before
  // the stop position.
  virtual void DecodeToText(int contextClass, const TVlnCode& code, int32_t stopPosition, int32_t startPosition,
                            std::u16string& text, int32_t& column) = 0;                                 // 13
  // An error met while evaluating code, reported at its place in the
  // rendered source.
  virtual void ReportError(int number, const std::u16string& errorText, bool force, int32_t stopPosition,
                           int32_t startPosition, const TVlnCode& code, int contextClass) = 0;          // 14
  // The object type code of the value compiled last: 32 for Object, a class
  // id, else 0.
  virtual int ResultClass() = 0;                                                                        // 15
};

class TVlnServices;

// The language registers the maker of its coder at start-up
// (VlnSetCoderFactory, an explicit call, never a static constructor); the
// local session asks it for one coder when it opens its database.  Without a
// factory a session has no coder and the engine refuses what needs one.
using TVlnCoderFactory = TVlnCoder* (*)(TVlnServices& services);
// nullptr removes the factory.
void VlnSetCoderFactory(TVlnCoderFactory factory);
TVlnCoderFactory VlnCoderFactory();
