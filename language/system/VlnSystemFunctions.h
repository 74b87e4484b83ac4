// The system and miscellaneous functions of groups 201, 207 and 209: the
// program's environment (environment variables, session and user numbers,
// the private folder, the keyboard), notes, tables by slot and name,
// objects, GUIDs, arrays (bounds, sizes, clearing, sorting, searching), sums
// over columns, program text, the compiler's and the print output's
// services, and the font switches.
//
// The solver reaches them through VlnIsSystemFunction / VlnCallSystemFunction
// with the arguments evaluated and an IVlnSystemHost for what only the
// running solver knows.  Services that belong to the compiler, the print
// output or the desktop program (print settings, fonts, module compilation,
// the output cursor, the keyboard) are host hooks installed by those parts;
// without one a function answers its neutral value: 0 or the empty text,
// and -1 for the status of a compilation or font definition that could not
// be made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "language/functions/VlnFunctionCall.h"

class TVlnAccessor;
class TVlnServices;
class TVlnDbContext;
class TEasyObjectTable;

// The solver's two notes, at most 255 characters each.
struct TVlnSolverNotes {
  std::u16string Note;
  std::u16string OneShot;
};

class IVlnSystemHost {
 public:
  virtual ~IVlnSystemHost() = default;
  virtual TVlnServices& Services() = 0;
  virtual TVlnDbContext* DbContext() = 0;
  virtual TVlnSolverNotes& Notes() = 0;
  virtual TEasyObjectTable& Objects() = 0;
  // While set, Note stores nothing.
  virtual bool AssignmentSuppressed() = 0;
};

struct TVlnSystemCall {
  TVlnFunctionContext& Ctx;
  IVlnSystemHost& Host;
  TVlnFunctionArgs Args;
  // The call was written without "(...)".
  bool WithoutArgumentList;
  // The variable handle of the array argument (see VlnSystemArrayArgument);
  // 0 when that argument is no whole array variable.
  int ArrayHandle = 0;
  // The same for the second array argument of the bit-array functions.
  int SecondArrayHandle = 0;
  // The field of the field argument (see VlnSystemFieldArgument); no
  // accessor when that argument is no field.
  TVlnAccessor* FieldAccessor = nullptr;
  int FieldColumn = 0;
  // The solver's evaluation mode, for reading fields.
  uint8_t Mode = 0;
};

// The position of the argument that the solver hands over as a field (its
// accessor and column) when it is written as one; -1 for functions without.
int VlnSystemFieldArgument(uint8_t group, uint8_t code);

// The position (from 0) of the argument that must be a whole array
// variable, which the solver reads as a variable handle instead of
// evaluating; -1 for functions without one.  BitAnd, BitAndNot and BitOr
// take arrays at positions 0 and 1 (with integers they are the numeric
// functions).
int VlnSystemArrayArgument(uint8_t group, uint8_t code);
bool VlnSystemTakesTwoArrays(uint8_t group, uint8_t code);

bool VlnIsSystemFunction(uint8_t group, uint8_t code);
void VlnCallSystemFunction(uint8_t group, uint8_t code, TVlnSystemCall& call, TVlnVariant& result);

// Services of the compiler, the print output and the desktop program, by
// session number.
struct TVlnSystemHooks {
  std::function<void(uint16_t session, const std::u16string& line)> SetPrintSetting;
  std::function<int64_t(uint16_t session, const std::u16string& name)> GetPrintSetting;
  std::function<int64_t(uint16_t session, const std::u16string& moduleFile)> CompileModule;
  std::function<int64_t(uint16_t session, const std::u16string& definition)> InitFont;
  std::function<int64_t(uint16_t session, int64_t x, int64_t y)> GotoXY;
  std::function<int64_t(uint16_t session, bool line)> WhereXY;
  // Runs program lines in a fresh program ("ExecText"); its status.
  std::function<int64_t(uint16_t session, const std::vector<std::u16string>& lines)> RunText;
  // One pending key of the calling thread passing the filter, or empty.
  std::function<std::u16string(const std::u16string& filter)> TestKeys;
};
void VlnSetSystemHooks(TVlnSystemHooks hooks);
const TVlnSystemHooks& VlnSystemHooks();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of a random version-4 GUID, or of
// the all-zero GUID.
std::u16string VlnGuidText(bool random);
