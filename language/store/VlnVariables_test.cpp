// The store: declaring, finding and assigning, arrays, scopes, frames and
// recursion, capacities, saved state and the program sections.
#include "language/store/VlnVariables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/session/VlnServices.h"
#include "foundation/VlnBookmarks.h"
#include "foundation/VlnSort.h"
#include "foundation/VlnStack.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvStreamStrings.h"
#include "foundation/hvMemory.h"
#include "language/testsupport/ValueBuilders.h"

namespace {

using VlnVariables::TVlnVariables;

using vln_test::Int;
using vln_test::Real;
using vln_test::Str;

// Declaration order matters: the sorter takes the address of the stack, and the store the
// addresses of both. Members are built in this order and destroyed in reverse, so the store goes
// first while its stack and sorter still exist. Each test gets a fresh set.
class StoreTest : public ::testing::Test {
 protected:
  TVlnStack stack;
  TVlnSorter sorter{&stack};
  TVlnVariables store{&stack, &sorter};

  // Reads in mode 1 and checks the status itself, so a failed read shows up as a test failure here
  // and not just as a wrong number at the caller.
  int64_t IntOf(int handle) {
    int error = 0;
    TVlnVariant v;
    EXPECT_EQ(store.ReadVariable(handle, 1, error, v), 0);
    return v.Num;
  }
  // Copies the stream's whole memory from the start, whatever its current position, so it can be
  // used right after writing or reading.
  std::vector<uint8_t> Bytes(ThvMemoryStream& s) { return {s.Memory(), s.Memory() + s.GetSize()}; }
};

// A new store is not empty: slot 1 is taken. Tests that count on slot numbers starting at 1
// therefore call Reset first.
TEST_F(StoreTest, ConstructorPutsTheInputVariableInSlotOne) {
  EXPECT_EQ(store.HighestSlot(), 1);
  EXPECT_EQ(store.VariableAt(1)->Name(), "T-Eingabe");
  store.Reset();
  EXPECT_EQ(store.HighestSlot(), 0);
}

// Session variables have fixed handles from 8193 up: the n-th name answers to 8192 + n, so
// T-Eingabe, the ninth, is 8201.
TEST_F(StoreTest, PredefinedSessionVariables) {
  store.CreatePredefined();
  const char* names[] = {"Fehler", "heute", "jetzt", "Zeile", "Seite", "VLN-Pfad", "ToMargin", "SysBrowser",
                         "T-Eingabe"};
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(store.FindGlobal(names[n - 1]), 8192 + n) << names[n - 1];
  // 8199 is 8192 + 7, ToMargin, which starts out as -2.
  EXPECT_EQ(IntOf(8199), -2);
  // The second session variable holds a definition instead of a value. Its type stays open until
  // the definition is evaluated.
  EXPECT_EQ(store.Global(2)->Type(), kVlnTypeAny);
  EXPECT_EQ(static_cast<TVlnDefVariable*>(store.Global(2))->Definition(), std::string("\xC8\x05(\xCF\x21)"));
  // Constants refuse assignment through the solver's check; the input can be
  // assigned.
  EXPECT_TRUE(store.IsConstant(8193));
  EXPECT_FALSE(store.IsConstant(8201));
  EXPECT_EQ(store.AssignVariable(8201, Str(u"x")), 0);
  // The store can still write a session variable by its number; 8196 is 8192 + 4, the handle of
  // Zeile.
  store.SetGlobalInteger(kVlnGlobalLine, 12);
  EXPECT_EQ(IntOf(8196), 12);
  store.CreatePredefined();  // again: replaced, not doubled
  EXPECT_EQ(store.GlobalCount(), 9);
}

// The basic path of a variable: declare it, find it by name, assign and read by handle. Add calls
// return the handle when positive and an error code when negative.
TEST_F(StoreTest, DeclareFindAssign) {
  store.Reset();
  const int a = store.AddSingle("a", false, ValueType::Integer);
  const int r = store.AddSingle("r", false, ValueType::Float);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(r, 2);
  // Module 0 enters the scope before the lookups by name below.
  store.AddScopeUnit(0);
  EXPECT_EQ(store.FindVariable("a"), a);
  EXPECT_EQ(store.FindVariable("A"), 0);  // names are case-sensitive
  // Assigning to an Integer variable converts by rounding, not by cutting off: 2.6 becomes 3.
  EXPECT_EQ(store.AssignVariable(a, Real(2.6)), 0);
  EXPECT_EQ(IntOf(a), 3);
  // Two different failures: -44 when the value's type does not fit the variable, -56 when the
  // handle names no variable.
  EXPECT_EQ(store.AssignVariable(a, Str(u"x")), -44);
  EXPECT_EQ(store.AssignVariable(99, Int(1)), -56);
  TVlnVariant c = Int(7);
  const int k = store.AddConstant("k", c);
  EXPECT_TRUE(store.IsConstant(k));
  TVlnVariant none;
  // A constant takes its type from its value, so a value without a type is refused with the same
  // -44.
  EXPECT_EQ(store.AddConstant("bad", none), -44);
  const int arr = store.AddArray("arr", false, VlnMakeDimensionBlock(ValueType::Integer, {3}), ValueType::Integer);
  int error = 0;
  TVlnVariant v;
  // An array cannot be read as one value. ReadVariable answers with the positive status 25 and the
  // caller has to go through the element methods.
  EXPECT_EQ(store.ReadVariable(arr, 1, error, v), 25);
  EXPECT_TRUE(store.IsArray(arr));
  TVlnTableSet set;
  VlnSetInclude(set, 3);
  // The name holds a zero byte, so its length 4 is given explicitly. Built from the literal alone,
  // the string would end after two bytes.
  const int stat = store.AddStatisticFunction(std::string("\xE3\x04\x00\x01", 4), ValueType::Float, set);
  EXPECT_TRUE(store.IsStatisticFunction(stat));
  EXPECT_EQ(store.TableSetOf(stat), set);
  EXPECT_TRUE(VlnSetIsEmpty(store.TableSetOf(a)));
}

// The variable classes report a wrong type by throwing, while the store's AssignVariable returns
// -44 for the same mistake. Code that works on a variable directly must be ready for the
// exception.
TEST_F(StoreTest, SingleVariableTypeRules) {
  EXPECT_THROW(TVlnSingleVariable("x", 9, 0), EhvPreconditionFailed);
  TVlnSingleVariable s("s", ValueType::String, 0);
  EXPECT_THROW(s.SetReal(1.5), EVlnIncompatibleType);
  TVlnSingleVariable i("i", ValueType::Integer, 0);
  EXPECT_THROW(i.SetText(u"x"), EVlnIncompatibleType);
  // Type 1001 accepts a real number too, but keeps it rounded in Ref: 41.6 is stored as 42.
  TVlnSingleVariable o("o", 1001, 0);
  o.SetReal(41.6);
  EXPECT_EQ(o.Value().Ref, 42);
}

// The store does not evaluate definitions itself but hands the code to the hook. This hook returns
// the mode as its value, so the result shows which mode reached it.
TEST_F(StoreTest, DefinitionEvaluatedThroughHook) {
  int calls = 0;
  store.SetEvaluationHook([&](const TVlnCode& code, uint8_t mode, int& error, TVlnVariant& value) {
    ++calls;
    error = 0;
    EXPECT_EQ(code, "code");
    VlnVarSetInt64(value, false, mode);
    return 0;
  });
  const int d = store.AddDefVariable("d", TVlnTableSet{});
  EXPECT_EQ(store.SetDefinition(d, "code"), 0);
  EXPECT_EQ(store.Variable(d)->Type(), ValueType::Integer);
  int error = 0;
  TVlnVariant v;
  EXPECT_EQ(store.ReadVariable(d, 3, error, v), 0);
  EXPECT_EQ(v.Num, 3);
  // One evaluation finds the result type, which is Integer before anything is read; the second is
  // the read in mode 3.
  EXPECT_EQ(calls, 2);
}

// The same name is added over and over on purpose: AddSingle does not look for duplicates, so
// checking with IsDeclared is up to the caller.
TEST_F(StoreTest, VariableCapacityEndsInErrorAtTheLimit) {
  store.Reset();
  for (int i = 1; i <= kVlnMaxVariables; ++i) ASSERT_EQ(store.AddSingle("v", false, ValueType::Integer), i);
  // A full store answers -53 for single variables and arrays alike, and the refused calls leave
  // the highest slot where it was.
  EXPECT_EQ(store.AddSingle("v", false, ValueType::Integer), -53);
  EXPECT_EQ(store.AddArray("w", false, VlnMakeDimensionBlock(ValueType::Integer, {1}), ValueType::Integer), -53);
  EXPECT_EQ(store.HighestSlot(), kVlnMaxVariables);
  // A freed slot is found again.
  store.FreeVariable(100);
  EXPECT_EQ(store.AddSingle("v", false, ValueType::Integer), 100);
}

// The limits are reported in two ways: AddGlobal returns the negative code itself, while AddUnit
// and AddProcedure return 0 and put 99 into error.
TEST_F(StoreTest, GlobalModuleAndProcedureCapacities) {
  for (int i = 1; i <= kVlnMaxGlobals; ++i) {
    ASSERT_EQ(store.AddGlobal(new TVlnSingleVariable("g", ValueType::Integer, 0)), i);
  }
  EXPECT_EQ(store.AddGlobal(new TVlnSingleVariable("g", ValueType::Integer, 0)), -53);
  int error = 0;
  for (int i = 1; i <= kVlnMaxUnits; ++i) ASSERT_EQ(store.AddUnit("m" + std::to_string(i) + ".mod", "", error, 0, "", ""), i);
  EXPECT_EQ(store.AddUnit("x.mod", "", error, 0, "", ""), 0);
  EXPECT_EQ(error, 99);
  EXPECT_EQ(store.UnitCount(), kVlnMaxUnits);
  // The names must differ here, because a second procedure of the same name in one module is
  // refused with error 71 before the limit is reached.
  for (int i = 1; i <= kVlnMaxProcedures; ++i) ASSERT_EQ(store.AddProcedure("p" + std::to_string(i), error), i);
  EXPECT_EQ(store.AddProcedure("q", error), 0);
  EXPECT_EQ(error, 99);
}

// Two modules declare the same names. The test follows which one a plain name, a name qualified by
// its module and a check for duplicates each find.
TEST_F(StoreTest, ModulesScopesAndHiding) {
  store.Reset();
  int error = 0;
  const int lib = store.AddUnit("Lib.mod", "/src/Lib.mod", error, 0, "", "");
  const int main = store.AddUnit("Main.mod", "/src/Main.mod", error, 0, "", "");
  EXPECT_EQ(store.FindUnit("lib"), lib);  // ".mod" added, case ignored
  EXPECT_EQ(store.FindUnit("LIB.MOD"), lib);
  store.BeginUnit(lib);
  EXPECT_EQ(store.CurrentUnit(), lib);
  const int libX = store.AddSingle("x", false, ValueType::Integer);
  const int libOnly = store.AddSingle("y", false, ValueType::Integer);
  const int libProc = store.AddProcedure("Run", error);
  store.EndUnit({}, {}, {});
  EXPECT_EQ(store.UnitRecord(lib)->state, kVlnUnitCompiled);
  store.BeginUnit(main);
  store.UseUnit(lib);
  // The used module stands before the current one in the scope, yet a plain name finds the current
  // module's variable first, although libX has the lower handle.
  EXPECT_EQ(store.Scope(), (std::vector<int16_t>{static_cast<int16_t>(lib), static_cast<int16_t>(main)}));
  const int mainX = store.AddSingle("x", false, ValueType::Integer);
  EXPECT_EQ(store.FindVariable("x"), mainX);  // the current module hides the used one
  EXPECT_EQ(store.FindVariable("Lib.x"), libX);
  EXPECT_EQ(store.FindVariable("Main.x"), mainX);
  EXPECT_EQ(store.FindVariable("Nowhere.x"), 0);
  EXPECT_EQ(store.FindVariable("y"), libOnly);
  EXPECT_TRUE(store.IsDeclared(0, "x"));
  EXPECT_FALSE(store.IsDeclared(0, "y"));  // only the current module counts
  EXPECT_EQ(store.FindProcedure("Run"), libProc);
  EXPECT_EQ(store.FindProcedure("Lib.Run"), libProc);
  // A qualified name is looked up in the named module alone; Main uses Lib, but Main.Run does not
  // fall back on Lib.Run.
  EXPECT_EQ(store.FindProcedure("Main.Run"), 0);
  EXPECT_GT(store.AddProcedure("Run", error), 0);  // another module's name may be reused
  EXPECT_EQ(store.AddProcedure("Run", error), 0);
  EXPECT_EQ(error, 71);
  // The module is matched by its bare file name: folder and extension are dropped and case is
  // ignored, so /other/lib.prg means Lib.mod. The procedure name ignores case here as well, unlike
  // variable names.
  EXPECT_EQ(store.FindProcedureInModule("/other/lib.prg", "run"), libProc);
  store.EndUnit({}, {}, {});
  // Whatever BeginUnit leaves on the session's stack must be gone after the matching EndUnit, or a
  // later restore would find a foreign block on top.
  EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(StoreTest, ParameterSignature) {
  int error = 0;
  const int p = store.AddProcedure("P", error);
  TVlnTableSet none;
  TVlnDimensionBlock block = VlnMakeDimensionBlock(ValueType::Integer, {4});
  store.AddLocalDef(p, "a", {}, none, 1, kVlnKindSingle, ValueType::Integer);
  store.AddLocalDef(p, "b", {}, none, 0, kVlnKindSingle, ValueType::Float);
  store.AddLocalDef(p, "c", {}, none, 0, kVlnKindSingle, ValueType::String);
  store.AddLocalDef(p, "d", block, none, 1, kVlnKindArray, ValueType::Integer);
  // If this repeated name were taken, a would turn from Integer to Float or appear twice, and the
  // signature below would change.
  store.AddLocalDef(p, "a", {}, none, 0, kVlnKindSingle, ValueType::Float);  // exists: nothing
  // ParameterCount says how many of the Locals are parameters. It must not exceed their number:
  // LoadProcedures refuses such a record.
  store.Procedure(p)->ParameterCount = 4;
  EXPECT_EQ(store.ParameterSignature(p), "iRResultA");
  // With a procedure's number IsDeclared searches that procedure's definitions; with 0, as in the
  // test above, it searches the current module.
  EXPECT_TRUE(store.IsDeclared(p, "c"));
  EXPECT_FALSE(store.IsDeclared(p, "C"));
}

// A procedure call as the solver runs it; returns the frame's first value.
struct Call {
  TVlnVariables& s;
  // The caller's module, ceiling and frame base, kept here so that nested calls unwind in the
  // right order.
  int oldCeiling = 0, oldBase = 0, oldModule = 0;
  // A reference, not a copy: recursive calls share one list of definitions, whose handles grow and
  // shrink with the depth. The list must outlive the Call.
  TVlnLocalVarDefs& defs;
  // The order counts. The caller's module is read before BeginCall names the callee's, and the
  // parameters are declared before EnterFrame makes them addressable from 0x8001 on.
  Call(TVlnVariables& store, TVlnLocalVarDefs& d, int module) : s(store), defs(d) {
    oldModule = s.CurrentUnit();
    oldCeiling = s.BeginCall(module);
    EXPECT_EQ(s.DeclareParameters(defs, true), 0);
    oldBase = s.EnterFrame();
  }
  // Leaving the scope ends the call, even when a check returns early. The frame goes first, then
  // the handles that the definitions recorded for it.
  ~Call() {
    s.RestoreFrame(oldModule, oldCeiling, oldBase);
    s.ReleaseParamHandles(defs);
  }
};

// Handles with bit 0x8000 count from the frame base. The caller fills slots 1 to 3, so at depth 1
// the base is 3 and 0x8001 means slot 4; deeper calls give the same handle a higher slot.
TEST_F(StoreTest, FrameRelativeHandlesAndRecursion) {
  store.Reset();
  store.AddScopeUnit(0);
  const int outer = store.AddSingle("n", false, ValueType::Integer);
  store.AddSingle("hole", false, ValueType::Integer);
  store.AddSingle("z", false, ValueType::Integer);
  store.FreeVariable(2);  // a hole in the caller's variables
  TVlnLocalVarDefs defs(2);
  defs[0].name = "n";
  defs[0].type = ValueType::Integer;
  defs[1].name = "local";
  defs[1].type = ValueType::Integer;
  std::function<void(int)> recurse = [&](int depth) {
    Call call(store, defs, 0);
    EXPECT_EQ(store.FindVariable("n"), 0x8001);  // the first definition
    EXPECT_EQ(store.ResolveHandle(0x8001), store.FrameBase() + 1);
    EXPECT_EQ(store.AssignVariable(0x8001, Int(depth)), 0);
    // Each open call has added one handle to the shared definition, so the list is as long as the
    // recursion is deep.
    EXPECT_EQ(defs[0].handles.size(), static_cast<size_t>(depth));
    if (depth < 5) recurse(depth + 1);
    EXPECT_EQ(IntOf(0x8001), depth);  // each call keeps its own value
  };
  // The value -1 is no depth used below, so a callee that wrote to the caller's n by mistake would
  // be noticed at the end.
  store.AssignVariable(outer, Int(-1));
  recurse(1);
  EXPECT_EQ(store.HighestSlot(), 3);
  EXPECT_EQ(store.VariableAt(2), nullptr);  // no callee ever landed in the hole
  EXPECT_EQ(IntOf(outer), -1);
  EXPECT_TRUE(defs[0].handles.empty());
}

// Slots of the program end at 8192 and session variables begin right behind. With the base at
// 8000, handle 0x8000 + 200 would add up to 8200, the handle of session variable 8, so the
// resolution has to stop at the limit.
TEST_F(StoreTest, FrameRelativeHandlesStayInsideTheProgramSlots) {
  store.CreatePredefined();
  EXPECT_EQ(store.ResolveHandle(0x8001), 0);  // no frame
  store.Reset();
  for (int i = 1; i <= 8000; ++i) store.AddSingle("v", false, ValueType::Integer);
  store.BeginCall(0);
  store.EnterFrame();
  EXPECT_EQ(store.ResolveHandle(0x8000 | 192), 8192);
  EXPECT_EQ(store.ResolveHandle(0x8000 | 193), 0);
  EXPECT_EQ(store.Variable(0x8000 | 200), nullptr);  // not session variable 8
  EXPECT_FALSE(store.IsValidHandle(0x8000 | 200));
  EXPECT_EQ(store.AssignVariable(0x8000 | 200, Int(1)), -56);
}

// Assign on a variable with the reference flag binds it to the argument instead of copying, so the
// 55 written through the parameter is still there after the frame is gone.
TEST_F(StoreTest, ByReferenceParameterSharesTheArgument) {
  store.Reset();
  const int arg = store.AddSingle("arg", false, ValueType::Integer);
  TVlnLocalVarDefs defs(1);
  defs[0].name = "p";
  defs[0].type = ValueType::Integer;
  defs[0].flags = kVlnVarReference;
  {
    Call call(store, defs, 0);
    // The binding goes through the variable itself, because AssignVariable takes a value and would
    // have no argument to bind to.
    store.Variable(0x8001)->Assign(*store.Variable(arg));
    store.AssignVariable(0x8001, Int(55));
  }
  EXPECT_EQ(IntOf(arg), 55);
}

// While a procedure is compiled its locals are real variables in a temporary frame. LocalizeHandle
// turns the slot into a handle relative to the frame and adds kind and dimensions to the
// procedure's Locals, from which later calls can make the variable again.
TEST_F(StoreTest, LocalizeHandleRecordsTheDefinition) {
  store.Reset();
  int error = 0;
  const int p = store.AddProcedure("P", error);
  store.BeginCall(0);
  store.SaveFrameBase();
  const int h = store.AddArray("arr", false, VlnMakeDimensionBlock(ValueType::Float, {2}), ValueType::Float);
  EXPECT_EQ(store.LocalizeHandle(p, "arr", h), 0x8001);
  ASSERT_EQ(store.Procedure(p)->Locals.size(), 1u);
  EXPECT_EQ(store.Procedure(p)->Locals[0].kind, kVlnKindArray);
  EXPECT_EQ(store.Procedure(p)->Locals[0].dimensions.bounds[0], 2);
  // Leaving the frame frees the compiled local; just its definition remains in the procedure.
  store.SetFrame();
  EXPECT_EQ(store.HighestSlot(), 0);
}

// Bounds are the highest index, not a count: {2, 3} gives 3 * 4 = 12 elements of 8 bytes, 96 bytes
// in all.
TEST_F(StoreTest, ArrayElementsAndBounds) {
  const int h = store.AddArray("a", false, VlnMakeDimensionBlock(ValueType::Integer, {2, 3}), ValueType::Integer);
  EXPECT_EQ(store.ArrayElementCount(h), 12);
  EXPECT_EQ(store.ArrayByteSize(h), 96);
  EXPECT_EQ(store.ArrayDimensions(h), 2);
  // Dimensions are numbered from 1, and a number past the tenth yields 0 instead of an error.
  EXPECT_EQ(store.ArrayBound(h, 2), 3);
  EXPECT_EQ(store.ArrayBound(h, 11), 0);
  EXPECT_EQ(store.ArraySetElement(h, {1, 2}, Real(2.6)), 0);
  // The last index runs fastest: {1, 2} is 1 * 4 + 2 = 6, so the value starts at byte 48. It was
  // rounded from 2.6 to 3.
  EXPECT_EQ(ThvMemory::ReadInt64(store.ArrayData(h), 6 * 8), 3);  // position 6
  EXPECT_EQ(store.ArraySetElement(h, {1, 2}, Str(u"x")), -44);
  // An index above its bound, a negative index and a missing index all give -81.
  EXPECT_EQ(store.ArraySetElement(h, {3, 0}, Int(1)), -81);
  EXPECT_EQ(store.ArraySetElement(h, {0, -1}, Int(1)), -81);
  EXPECT_EQ(store.ArraySetElement(h, {0}, Int(1)), -81);
  TVlnVariant v;
  EXPECT_EQ(store.ArrayGetElement(h, {1, 2}, v), 0);
  EXPECT_EQ(v.Num, 3);
  EXPECT_EQ(store.ArrayFindInteger(h, 3), 6);
  EXPECT_EQ(store.ArrayFindInteger(h, 4), -1);
  std::vector<uint8_t> raw(200, 0xAA);
  // 100 bytes do not fit into 96 and are refused with -4; a shorter write, even one that ends
  // inside an element, is accepted.
  EXPECT_EQ(store.ArrayWriteRaw(h, raw.data(), 100), -4);
  EXPECT_EQ(store.ArrayWriteRaw(h, raw.data(), 10), 0);
  EXPECT_EQ(store.ArrayClear(h), 0);
  EXPECT_EQ(store.ArrayFindInteger(h, 0), 0);
}

// Bits are packed: bound 19 means 20 bits, which need 3 bytes. A nonzero number such as 5 sets the
// bit, and ArrayToMarks lists the positions of the set bits.
TEST_F(StoreTest, BitArray) {
  const int h = store.AddArray("b", false, VlnMakeDimensionBlock(kVlnTypeBit, {19}), kVlnTypeBit);
  EXPECT_EQ(store.ArrayByteSize(h), 3);
  EXPECT_EQ(store.ArraySetElement(h, {3}, Int(5)), 0);
  EXPECT_EQ(store.ArraySetElement(h, {19}, Int(1)), 0);
  EXPECT_EQ(store.ArraySetElement(h, {20}, Int(1)), -81);
  TVlnBookmarkList marks;
  EXPECT_EQ(store.ArrayToMarks(h, marks), 0);
  ASSERT_EQ(marks.Count(), 2);
  EXPECT_EQ(marks.GetItem(0), 3);
  EXPECT_EQ(marks.GetItem(1), 19);
}

// The array starts with one element and is resized to the number of marks, which land in list
// order: 12 is the third mark and sits at position 2.
TEST_F(StoreTest, MarksIntoAnArrayGrowIt) {
  const int h = store.AddArray("m", false, VlnMakeDimensionBlock(ValueType::Integer, {0}), ValueType::Integer);
  TVlnBookmarkList marks;
  marks.Add(7);
  marks.Add(9);
  marks.Add(12);
  EXPECT_EQ(store.ArrayFromMarks(h, marks), 0);
  EXPECT_EQ(store.ArrayElementCount(h), 3);
  EXPECT_EQ(store.ArrayFindInteger(h, 12), 2);
}

TEST_F(StoreTest, StringArrayReDimSortAndFind) {
  const int h = store.AddArray("s", false, VlnMakeDimensionBlock(ValueType::String, {9}), ValueType::String);
  for (int i = 0; i <= 9; ++i) store.ArraySetElement(h, {i}, Str(std::u16string(1, u'a' + i)));
  std::array<int32_t, kVlnMaxDimensions> bounds{};
  bounds[0] = 4;
  // Shrinking from ten elements to five keeps the contents of those that remain, so index 4 still
  // holds e and index 5 is out of range.
  EXPECT_EQ(store.ArrayReDim(h, bounds), 0);
  EXPECT_EQ(store.ArrayElementCount(h), 5);
  TVlnVariant v;
  EXPECT_EQ(store.ArrayGetElement(h, {4}, v), 0);
  EXPECT_EQ(v.Str, u"e");
  EXPECT_EQ(store.ArrayGetElement(h, {5}, v), -81);
  // b, empty, A sorts to empty, A, b.
  store.ArraySetElement(h, {0}, Str(u"b"));
  store.ArraySetElement(h, {1}, Str(u""));
  store.ArraySetElement(h, {2}, Str(u"A"));
  // The last argument is the highest position to sort, not a count: 2 covers the three elements at
  // positions 0 to 2.
  EXPECT_EQ(store.ArraySort(true, h, 2), 0);
  for (auto [i, expected] : {std::pair{0, u""}, {1, u"A"}, {2, u"b"}}) {
    store.ArrayGetElement(h, {i}, v);
    EXPECT_EQ(v.Str, expected);
  }
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(store.ArrayFindString(u"A", h), 1);
  EXPECT_TRUE(store.ArrayStrings(h).empty());  // stops at the empty first element
  const int ints = store.AddArray("i", false, VlnMakeDimensionBlock(ValueType::Integer, {1}), ValueType::Integer);
  // Sorting an integer array this way gives a positive 44, but with nothing to sort, shown by -1,
  // the call succeeds whatever the element type.
  EXPECT_EQ(store.ArraySort(true, ints, 1), 44);
  EXPECT_EQ(store.ArraySort(true, ints, -1), 0);
  // Long texts are cut to 255 characters.
  store.ArraySetElement(h, {3}, Str(std::u16string(300, u'x')));
  store.ArrayGetElement(h, {3}, v);
  EXPECT_EQ(v.Str.size(), 255u);
}

TEST_F(StoreTest, ArrayByReferenceSharesTheElements) {
  const int a = store.AddArray("a", false, VlnMakeDimensionBlock(ValueType::Float, {3}), ValueType::Float);
  // Declared by reference with a single element; Assign replaces that with the elements of a,
  // which is why index 2 is valid in b afterwards.
  const int b = store.AddArray("b", true, VlnMakeDimensionBlock(ValueType::Float, {0}), ValueType::Float);
  store.Variable(b)->Assign(*store.Variable(a));
  store.ArraySetElement(b, {2}, Real(1.5));
  EXPECT_EQ(store.ArrayFindReal(a, 1.5), 2);
  store.FreeVariable(a);  // the binding keeps the elements alive
  EXPECT_EQ(store.ArrayFindReal(b, 1.5), 2);
}

// What every handle resolves to, with the generation it was seen in: a
// binding kept for a generation must resolve as the store does.
struct Resolution {
  uint64_t generation = 0;
  // These pointers are compared and must not be followed: the variables behind older snapshots may
  // have been freed by a later step.
  std::vector<const TVlnVariable*> variables;
};

// Samples the three kinds of handle: plain slots, handles relative to the frame, and session
// variables. The ranges run past what the test creates, so handles that resolve to nothing are
// compared too.
Resolution Resolve(const TVlnVariables& store) {
  Resolution r{store.Generation(), {}};
  for (int handle = 0; handle <= 12; ++handle) r.variables.push_back(store.ValidVariable(handle));
  for (int n = 0; n <= 4; ++n) r.variables.push_back(store.ValidVariable(0x8000 | n));
  for (int n = 1; n <= 4; ++n) r.variables.push_back(store.ValidVariable(TVlnVariables::GlobalHandle(n)));
  return r;
}

TEST_F(StoreTest, TheGenerationMovesWithEveryChangeOfWhatAHandleResolvesTo) {
  store.Reset();
  store.AddScopeUnit(0);
  TVlnLocalVarDefs defs(2);
  defs[0].name = "n";
  defs[0].type = ValueType::Integer;
  defs[1].name = "t";
  defs[1].type = ValueType::String;
  // The call is entered in one step and left in the next, so it lives outside both.
  std::unique_ptr<Call> call;
  ThvMemoryStream saved;
  // The steps depend on their order, each starting from the state the last one left: slot 2 is
  // freed, then filled again, then replaced, and what is put aside is brought back later.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"variable made", [&] { store.AddSingle("a", false, ValueType::Integer); }},
      {"second variable", [&] { store.AddSingle("b", false, ValueType::String); }},
      {"variable freed", [&] { store.FreeVariable(2); }},
      {"hole filled", [&] { store.AddSingle("c", false, ValueType::Float); }},
      {"variable replaced", [&] { store.ReplaceVariable(new TVlnSingleVariable("c", ValueType::String, 0), 2); }},
      {"session variable", [&] { store.AddGlobal(new TVlnSingleVariable("g", ValueType::Integer, 0)); }},
      {"frame entered", [&] { call = std::make_unique<Call>(store, defs, 0); }},
      {"frame left", [&] { call.reset(); }},
      {"locals put aside", [&] { store.SaveLocals(); }},
      {"other locals", [&] { store.AddSingle("x", false, ValueType::Integer); }},
      {"locals back", [&] { store.RestoreLocals(); }},
      {"program put aside", [&] { store.SaveProgramState(); }},
      {"variable of the nested program", [&] { store.AddSingle("y", false, ValueType::Integer); }},
      {"program back", [&] { store.RestoreProgramState(); }},
      // A procedure's frame while it is compiled.
      {"compiled procedure's frame", [&] {
         store.BeginCall(0);
         store.SaveFrameBase();
       }},
      {"its local", [&] { store.AddSingle("l", false, ValueType::Integer); }},
      {"its frame left", [&] { store.SetFrame(); }},
      {"variables saved", [&] { ASSERT_EQ(store.SaveVariables(saved), 0); }},
      {"released above no frame", [&] { store.ReleaseAbove(); }},
      {"variables loaded", [&] { saved.SetPosition(0); ASSERT_EQ(store.LoadVariables(saved), 0); }},
      {"session variables cleared", [&] { store.ClearGlobals(); }},
      {"reset", [&] { store.Reset(); }},
  };
  std::vector<Resolution> seen{Resolve(store)};
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    const uint64_t before = store.Generation();
    step();
    // Saving the variables changes nothing a handle resolves to.
    if (std::string(name) != "variables saved") {
      EXPECT_NE(store.Generation(), before);
    }
    seen.push_back(Resolve(store));
  }
  // Compares all pairs of snapshots, not just neighbours, so a generation that came back later
  // with other variables would be caught. Equal generations do occur, around the step that saves
  // the variables.
  for (const Resolution& a : seen)
    for (const Resolution& b : seen)
      if (a.generation == b.generation) {
        EXPECT_EQ(a.variables, b.variables);
      }
  // Another store never has a generation of this one.
  TVlnStack otherStack;
  TVlnSorter otherSorter(&otherStack);
  TVlnVariables other(&otherStack, &otherSorter);
  other.AddSingle("a", false, ValueType::Integer);
  // Generations differ between stores as well, so a binding that remembers the number alone cannot
  // be mistaken for one of another store.
  for (const Resolution& r : seen) EXPECT_NE(other.Generation(), r.generation);
}

// Puts a whole program aside, runs another in the same store and brings the first back. All parts
// push onto one stack, so they are restored in the reverse of the order in which they were saved.
TEST_F(StoreTest, NestedProgramStateOnTheSessionStack) {
  store.Reset();
  int error = 0;
  store.AddUnit("Outer.mod", "", error, 0, "", "");
  store.BeginUnit(1);
  const int x = store.AddSingle("x", false, ValueType::Integer);
  store.AssignVariable(x, Int(11));
  store.AddProcedure("OuterProc", error);
  store.EndUnit({}, {}, {});
  const auto scope = store.Scope();
  store.PushScope();
  store.SaveProgramState();
  store.SaveLocals();
  EXPECT_EQ(store.HighestSlot(), 0);
  EXPECT_EQ(store.ProcedureCount(), 0);
  EXPECT_EQ(store.UnitCount(), 0);
  // The nested program fills the store from slot 1.
  store.AddUnit("Inner.mod", "", error, 0, "", "");
  EXPECT_EQ(store.AddSingle("inner", false, ValueType::String), 1);
  store.AddProcedure("InnerProc", error);
  store.RestoreLocals();
  store.RestoreProgramState();
  store.PopScope();
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(store.Scope(), scope);
  // The variable is back in its old slot, so the handle taken before the nested program still
  // works.
  EXPECT_EQ(IntOf(x), 11);
  EXPECT_EQ(store.ProcedureName(1), "OuterProc");
  EXPECT_EQ(store.ProcedureCount(), 1);
  EXPECT_EQ(store.FindUnit("outer"), 1);
  EXPECT_EQ(store.FindUnit("inner"), 0);
}

// The foreign block has the size of a token, so it passes the size check and is refused by its
// value.
TEST_F(StoreTest, RestoreOfAForeignBlockIsRefused) {
  store.SaveProcsAndUnits();
  uint32_t other = 12345;
  stack.Push(&other, sizeof other);
  EXPECT_THROW(store.RestoreProcsAndUnits(), EhvPreconditionFailed);
  // The failed restore put the foreign word back on the stack. It has to be dropped before the
  // real token is on top again and the second restore can succeed.
  stack.Drop();
  store.RestoreProcsAndUnits();
}

// A store with every kind of content.
void Fill(TVlnVariables& s) {
  // Reset makes the slot numbers predictable: the constants take 1 to 5, plain 6, gone 7, arr 8,
  // the statistic function 9 and def 10. The round trip test relies on them.
  s.Reset();
  int error = 0;
  s.AddUnit("Main.mod", "/p/Main.mod", error, kVlnUnitClassModule, "C", "T");
  s.BeginUnit(1);
  TVlnTableSet set;
  VlnSetInclude(set, 5);
  // The five constants cover Integer, Real, String, Date and DateTime, each saved in its own form.
  s.AddConstant("i", Int(-5));
  s.AddConstant("r", Real(0.1));
  s.AddConstant("t", Str(u"Grüße"));
  TVlnVariant date;
  VlnVarSetDate(date, 730000);
  s.AddConstant("d", date);
  TVlnVariant stamp;
  VlnVarSetTimeStamp(stamp, TVlnTimeStamp{123456, 789});
  s.AddConstant("ts", stamp);
  s.AddSingle("plain", false, ValueType::String);
  s.AddSingle("gone", false, ValueType::String);
  s.AddArray("arr", false, VlnMakeDimensionBlock(ValueType::Float, {2, 4}), ValueType::Float);
  s.AddStatisticFunction(std::string("\xE3\x0A\x00\x01", 4), ValueType::Float, set);
  const int def = s.AddDefVariable("def", set);
  s.SetDefinition(def, std::string("\xC8\x05(\xCF\x21)"));
  // Leaves a hole in the middle, so that saving has to write an empty slot and loading has to skip
  // it.
  s.FreeVariable(7);
  const int p = s.AddProcedure("Proc", error);
  s.AddLocalDef(p, "a", VlnMakeDimensionBlock(ValueType::Integer, {3}), set, 1, kVlnKindArray, ValueType::Integer);
  s.AddLocalDef(p, "b", {}, set, 0, kVlnKindSingle, ValueType::String);
  s.Procedure(p)->ParameterCount = 1;
  s.Procedure(p)->CodePosition = 4711;
  s.Procedure(p)->ResultType = ValueType::Integer;
  TVlnReportBlock report{};
  report[0] = 1;
  // The last byte of the 48-byte block is set, as are the last entry of the section table and the
  // last byte of the print settings below; a block cut short would lose them.
  report[47] = 2;
  TVlnSectionTable sections{};
  sections[8] = 99;
  TVlnPrintSettingsBlock print{};
  print[539] = 7;
  s.EndUnit(report, sections, print);
}

// The sections carry no marks of their own, so they are read in the order they were written.
// Saving the copy again and comparing bytes covers the fields that are not checked one by one.
TEST_F(StoreTest, ProgramSectionsRoundTripByteForByte) {
  Fill(store);
  ThvMemoryStream first;
  ASSERT_EQ(store.SaveUnits(first), 0);
  ASSERT_EQ(store.SaveVariables(first), 0);
  ASSERT_EQ(store.SaveProcedures(first), 0);
  TVlnStack otherStack;
  TVlnSorter otherSorter(&otherStack);
  TVlnVariables copy(&otherStack, &otherSorter);
  first.SetPosition(0);
  ASSERT_EQ(copy.LoadUnits(first), 0);
  ASSERT_EQ(copy.LoadVariables(first), 0);
  ASSERT_EQ(copy.LoadProcedures(first), 0);
  // The three loads together must consume the stream exactly; a reader that took too little or too
  // much would shift whatever follows.
  EXPECT_EQ(first.GetPosition(), first.GetSize());
  ThvMemoryStream second;
  copy.SaveUnits(second);
  copy.SaveVariables(second);
  copy.SaveProcedures(second);
  EXPECT_EQ(Bytes(first), Bytes(second));
  EXPECT_EQ(copy.VariableAt(7), nullptr);  // the hole keeps later handles
  EXPECT_EQ(copy.VariableAt(8)->Name(), "arr");
  EXPECT_EQ(copy.UnitRecord(1)->state, kVlnUnitCompiled);
  // The cast holds because slot 9 is the statistic function; without the saved hole it would have
  // moved to slot 8.
  EXPECT_TRUE(static_cast<TVlnStatisticFunction*>(copy.VariableAt(9))->Active);
}

// Pins the file format itself, which a round trip cannot do, since a change made to both saving
// and loading would go unnoticed there.
TEST_F(StoreTest, VariableSectionLayout) {
  store.Reset();
  // Eight different bytes, so the expected 8 down to 1 proves that the lowest byte comes first.
  store.AddConstant("k", Int(0x0102030405060708));
  ThvMemoryStream s;
  store.SaveVariables(s);
  const std::vector<uint8_t> expected = {1, 0,                 // count
                                         1, 0,                 // kind: single
                                         16,                   // flags: constant
                                         1, 0, 0, 0, 'k',      // name
                                         1, 0,                 // type
                                         0,                    // module
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // table set
                                         8, 7, 6, 5, 4, 3, 2, 1};                         // value
  EXPECT_EQ(Bytes(s), expected);
}

TEST_F(StoreTest, DamagedSectionsGiveReadError) {
  Fill(store);
  ThvMemoryStream good;
  store.SaveVariables(good);
  const std::vector<uint8_t> bytes = Bytes(good);
  // Every truncation and a flipped byte at every position: error 2 or a
  // clean load, never a crash.
  for (size_t n = 0; n < bytes.size(); ++n) {
    ThvMemoryStream cut;
    cut.WriteBuffer(bytes.data(), static_cast<int32_t>(n));
    cut.SetPosition(0);
    // The store can be reused after each failure, because LoadVariables frees what an earlier
    // attempt left before it reads.
    EXPECT_EQ(store.LoadVariables(cut), 2) << n;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<uint8_t> damaged = bytes;
    // Inverts all eight bits of one byte. Inside a value or a table set that may still give a
    // valid section, so 0 is accepted below as well as 2.
    damaged[i] ^= 0xFF;
    ThvMemoryStream s;
    s.WriteBuffer(damaged.data(), static_cast<int32_t>(damaged.size()));
    s.SetPosition(0);
    const int status = store.LoadVariables(s);
    EXPECT_TRUE(status == 0 || status == 2) << i;
  }
  // Counts above the capacities.
  ThvMemoryStream tooMany;
  hvWriteU16(tooMany, kVlnMaxVariables + 1);
  tooMany.SetPosition(0);
  EXPECT_EQ(store.LoadVariables(tooMany), 2);
  ThvMemoryStream tooManyProcedures;
  hvWriteU16(tooManyProcedures, kVlnMaxProcedures + 1);
  tooManyProcedures.SetPosition(0);
  EXPECT_EQ(store.LoadProcedures(tooManyProcedures), 2);
  ThvMemoryStream tooManyUnits;
  hvWriteU16(tooManyUnits, kVlnMaxUnits + 1);
  tooManyUnits.SetPosition(0);
  EXPECT_EQ(store.LoadUnits(tooManyUnits), 2);
  // Fill had added a module. It is gone although the load was refused, since LoadUnits clears the
  // old modules before it reads the count.
  EXPECT_EQ(store.UnitCount(), 0);
}

// The factory that makes the store is shared by the whole process, so the test controls when it is
// registered and when it is taken away.
TEST(StoreRegistration, ServicesGetTheLanguageStore) {
  VlnRegisterVariablesStore();
  TVlnServices services(1);
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services);
  EXPECT_EQ(store.Stack(), services.Stack());
  // Without a solver the definitions read as nothing.
  store.CreatePredefined();
  int error = 0;
  TVlnVariant v;
  // 8194 is 8192 + 2, the session variable heute, which is backed by a definition. With no
  // evaluation hook set the read still returns 0.
  EXPECT_EQ(store.ReadVariable(8194, 3, error, v), 0);
  // With the factory removed, services made from here on have no way to get a store, and asking
  // for one is a failed precondition.
  VlnSetVariablesFactory(nullptr);
  TVlnServices plain(2);
  EXPECT_THROW(VlnVariablesOf(plain), EhvPreconditionFailed);
  // Registers the factory again, since other tests in the same process may run after this one and
  // need it.
  VlnRegisterVariablesStore();
}

}  // namespace
