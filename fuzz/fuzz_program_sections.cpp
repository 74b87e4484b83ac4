// Program sections as a program file carries them: modules, variables,
// procedures and the external-call table, read from arbitrary bytes.  Reading
// may fail with its error but never crash; whatever reads completely is
// written back and must read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/VlnSort.h"
#include "foundation/VlnStack.h"
#include "foundation/hvMemoryStream.h"
#include "language/external/VlnExternalCalls.h"
#include "language/store/VlnVariables.h"

namespace {

bool LoadAll(VlnVariables::TVlnVariables& store, VlnExternalCalls::TExternalCalls& calls, ThvStream& s) {
  return store.LoadUnits(s) == 0 && store.LoadVariables(s) == 0 && store.LoadProcedures(s) == 0 &&
         calls.LoadFromStream(s) == 0;
}

void SaveAll(const VlnVariables::TVlnVariables& store, const VlnExternalCalls::TExternalCalls& calls, ThvStream& s) {
  if (store.SaveUnits(s) || store.SaveVariables(s) || store.SaveProcedures(s) || calls.SaveToStream(s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVlnStack stack;
  TVlnSorter sorter(&stack);
  VlnVariables::TVlnVariables store(&stack, &sorter);
  VlnExternalCalls::TExternalCalls calls;
  ThvMemoryStream input;
  if (size > 0) input.WriteBuffer(data, static_cast<int32_t>(size));
  input.SetPosition(0);
  if (!LoadAll(store, calls, input)) return 0;
  ThvMemoryStream first;
  SaveAll(store, calls, first);
  VlnVariables::TVlnVariables again(&stack, &sorter);
  VlnExternalCalls::TExternalCalls againCalls;
  first.SetPosition(0);
  if (!LoadAll(again, againCalls, first)) std::abort();
  ThvMemoryStream second;
  SaveAll(again, againCalls, second);
  if (first.GetSize() != second.GetSize() ||
      std::memcmp(first.Memory(), second.Memory(), static_cast<size_t>(first.GetSize())) != 0) {
    std::abort();
  }
  return 0;
}
