// The print output keeps "Zeile" and "Seite" in the store.
#include "language/print/VlnPrintOut.h"

#include <gtest/gtest.h>

#include "foundation/VlnSort.h"
#include "foundation/VlnStack.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/store/VlnVariables.h"

namespace {

using BlankOutput = TRecordingPrintOut;

TEST(PrintOut, LineAndPageReachTheSessionVariables) {
  TVlnStack stack;
  TVlnSorter sorter(&stack);
  VlnVariables::TVlnVariables store(&stack, &sorter);
  store.CreatePredefined();
  BlankOutput output(1, &store);
  output.SetLine(17);
  output.SetPage(3);
  int error = 0;
  TVlnVariant line, page;
  store.ReadVariable(store.FindGlobal("Zeile"), 1, error, line);
  store.ReadVariable(store.FindGlobal("Seite"), 1, error, page);
  EXPECT_EQ(line.Num, 17);
  EXPECT_EQ(page.Num, 3);
  BlankOutput detached(1, nullptr);
  detached.SetLine(5);
  EXPECT_EQ(detached.Line(), 5);
}

}  // namespace
