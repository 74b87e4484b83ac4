/*
 * Finds the routine, the shortcut and the outside effects of a built-in function from its group
 * and code. The lookups share one index, filled on first use from the function tables and the list
 * of outside effects and only read afterwards. A group and code that the tables do not know give a
 * null pointer or false, not an error. The function names come from the vocabulary first and from
 * the same index second.
 */
#include "language/solver/VlnSolverFunctions.h"

#include <array>
#include <bitset>
#include <memory>

#include "language/functions/VlnDateFunctions.h"
#include "language/functions/VlnNumericFunctions.h"
#include "language/functions/VlnStringFunctions.h"
#include "language/vocabulary/VlnResWordTokens.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

struct TEffect {
  uint8_t Group;
  uint8_t Code;
};

// Functions that write, rename or delete files, run programs or program
// text, use devices or change other tables.
constexpr TEffect kOutsideEffects[] = {
    {rgString, stDelFile},      {rgString, stMakeDir},     {rgString, stChDir},      {rgString, stRemDir},
    {rgString, stSetPara},      {rgString, stCompile},     {rgString, stInitFont},   {rgString, stCgiWrite},
    {rgString, stCgiWriteLn},   {rgString, stCgiWriteHtm}, {rgMath, mtDelMemo},      {rgMath, mtRecordReading},
    {rgTextFile, ftReset},      {rgTextFile, ftRewrite},   {rgTextFile, ftWrite},    {rgTextFile, ftWriteln},
    {rgTextFile, ftRead},       {rgTextFile, ftReadLn},    {rgTextFile, ftEoT},      {rgTextFile, ftClose},
    {rgTextFile, ftTAppend},    {rgMisc, mcCopyMemo},      {rgMisc, mcCopyBlob},     {rgMisc, mcClearBlob},
    {rgMisc, mcHalt},           {rgMisc, mcGotoXY},        {rgMisc, mcPlaySound},    {rgMisc, mcLinkBlob},
    {rgMisc, mcRedim},          {rgMisc, mcMarkRel},       {rgMisc, mcClrArray},     {rgMisc, mcExecProg},
    {rgMisc, mcText2Clip},      {rgMisc, mcClip2Text},     {rgMisc, mcEmbedBlob},    {rgMisc, mcStoreBitArray},
    {rgMisc, mcDbfToDat},       {rgMisc, mcCreateOleObject}, {rgMisc, mcCalc},
};

// Every function call of every evaluation asks for its routine and its
// effects: both are looked up in tables indexed by group and code, built once
// (the first entry of a group and code wins, as in the tables' order).
struct TFunctionIndex {
  // A group gets its array of 256 only when a table has an entry for it, so a null group means
  // that none of its codes is known. Group and code are bytes and cannot index past the arrays.
  std::array<std::unique_ptr<std::array<const TVlnFunctionEntry*, 256>>, 256> Entries;
  std::array<std::bitset<256>, 256> OutsideEffects;
  std::array<std::unique_ptr<std::array<TVlnQuickRoutine, 256>>, 256> Quick;

  TFunctionIndex() {
    for (auto table : {VlnStringFunctionTable(), VlnDateFunctionTable(), VlnNumericFunctionTable()})
      for (const TVlnFunctionEntry& e : table) {
        auto& group = Entries[e.Group];
        // make_unique clears the array, which the null test on the next line and the lookups of
        // unknown codes depend on.
        if (!group) group = std::make_unique<std::array<const TVlnFunctionEntry*, 256>>();
        // The address of the entry is kept, not a copy, so the storage of the tables has to
        // outlive the index.
        if (!(*group)[e.Code]) (*group)[e.Code] = &e;
      }
    for (const TEffect& e : kOutsideEffects) OutsideEffects[e.Group].set(e.Code);
    for (const TVlnQuickEntry& e : VlnStringQuickTable()) {
      auto& group = Quick[e.Group];
      if (!group) group = std::make_unique<std::array<TVlnQuickRoutine, 256>>();
      (*group)[e.Code] = e.Routine;
    }
  }
};

const TFunctionIndex& FunctionIndex() {
  // Built by the first call; the language guarantees that this happens once even when threads
  // arrive together.
  static const TFunctionIndex index;
  return index;
}

}  // namespace

const TVlnFunctionEntry* VlnFindFunction(uint8_t group, uint8_t code) {
  const auto& entries = FunctionIndex().Entries[group];
  return entries ? (*entries)[code] : nullptr;
}

TVlnQuickRoutine VlnFindQuickFunction(uint8_t group, uint8_t code) {
  const auto& routines = FunctionIndex().Quick[group];
  return routines ? (*routines)[code] : nullptr;
}

bool VlnFunctionHasOutsideEffects(uint8_t group, uint8_t code) { return FunctionIndex().OutsideEffects[group].test(code); }

// Tries the vocabulary, then the routine's table entry, then the numbers: group 7 with code 3 and
// no name anywhere gives "7/3".
std::u16string VlnFunctionNameW(uint8_t group, uint8_t code) {
  std::string name = VlnResWordName(group, code);
  if (name.empty()) {
    if (const TVlnFunctionEntry* e = VlnFindFunction(group, code)) name = e->Name;
  }
  if (name.empty()) name = std::to_string(group) + "/" + std::to_string(code);
  std::u16string wide;
  // The step through uint8_t keeps bytes above 127 from being sign-extended: 0xE4 becomes 0x00E4
  // and not 0xFFE4.
  for (char c : name) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return wide;
}
