// External calls against a real shared library built with the tests.
#include "language/external/VlnExternalCalls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/session/VlnServices.h"
#include "foundation/VlnStack.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/testsupport/TempDir.h"
#include "language/external/testsupport/TestExternalFolder.h"

namespace {

using VlnExternalCalls::TExternalCalls;

// Checks TExternalCalls by running functions of a native library through it and reading what comes
// back. A Frame holds the argument entries, Declare registers a signature and answers its number,
// and Call hands the frame to that number; results and by-reference values are then read from the
// same frame. The entry types steer the conversions, so a test that expects a result sets the
// result entry's type before Call. Later tests use the table itself: binding, library lookup,
// streaming, and saving it around another program.
constexpr const char* kLibrary = "VlnTestExt.dll";

// An argument frame: result, object, then the arguments.
struct Frame {
  TUserStackBuilder builder;
  Frame() {
    // Entry 0 becomes the result and entry 1 the object; both must be pushed before the first
    // argument, or Arg and the call would read the wrong entries.
    builder.NewFrame();
    builder.PushEmpty();
    builder.PushEmpty();
  }
  TUserStackEntry& Result() { return *builder.Entry(0); }
  // Arguments count from 1, so Arg(1) is entry 2; Arg(0) would be the object slot.
  TUserStackEntry& Arg(int i) { return *builder.Entry(i + 1); }
  Frame& Int(int64_t n, bool ref = false) {
    EXPECT_EQ(ref ? builder.PushInt64Ref(1, n) : builder.PushInt64(n), 0);
    // Returning the frame lets pushes be chained; they must stand in the order of the declared
    // parameters.
    return *this;
  }
  Frame& Real(double d, bool ref = false) {
    EXPECT_EQ(ref ? builder.PushDoubleRef(1, d) : builder.PushDouble(d), 0);
    return *this;
  }
  Frame& Text(const std::u16string& s, bool ref = false) {
    EXPECT_EQ(ref ? builder.PushTextRef(1, s) : builder.PushText(s), 0);
    return *this;
  }
  Frame& Ints(const std::vector<int64_t>& elements) {
    // Arrays go in by reference here even when the function is declared without a reference, as
    // SumI8Array is.
    EXPECT_EQ(builder.PushInt64ArrayRef(1, elements.data(), static_cast<int32_t>(elements.size())), 0);
    return *this;
  }
  Frame& Reals(const std::vector<double>& elements) {
    EXPECT_EQ(builder.PushDoubleArrayRef(1, elements.data(), static_cast<int32_t>(elements.size())), 0);
    return *this;
  }
  template <typename T>
  T Element(int arg, int i) {
    T v;
    // The offset is in bytes and i counts from 0, while arg counts from 1. Copying avoids any
    // assumption about how the element bytes are aligned.
    std::memcpy(&v, Arg(arg).Array + i * sizeof(T), sizeof(T));
    return v;
  }
  std::u16string TextOf(int arg) { return std::u16string(Arg(arg).Text); }
};

class ExternalCallsTest : public ::testing::Test {
 protected:
  // Without a base directory the library is not found by its plain name, so each test needs this
  // before its first call.
  void SetUp() override { calls.SetBaseDirectory(TestExternalFolder()); }

  // Declares name(parameters) -> result with natives; by-reference
  // parameters where ref says so.
  int Declare(const std::string& name, std::vector<TVlnNativeType> natives, std::vector<bool> ref = {},
              const std::string& library = kLibrary) {
    TExternalDeclaration d;
    d.Name = name;
    d.Signature.resize(natives.size());
    // natives[0] is the result and ref starts at the first parameter, hence the shift by one: with
    // ref {true}, i = 1 reads ref[0]. A parameter beyond the end of ref is by value.
    for (size_t i = 1; i < natives.size(); ++i) d.Signature[i].ReferenceKind = i - 1 < ref.size() && ref[i - 1];
    // All parameters are required. natives must hold at least the result type: {tntI4} gives 0
    // parameters, an empty list would wrap below zero.
    d.RequiredCount = static_cast<int32_t>(natives.size() - 1);
    // 1 means the name was new. A name already in the table answers 0, so this helper serves only
    // first declarations.
    EXPECT_EQ(calls.DeclareFunction(library, d, static_cast<int>(natives.size() - 1), natives), 1) << name;
    int number = 0;
    TExternalDeclaration found;
    // The number comes from a lookup by name, which also proves the declaration can be found
    // again.
    EXPECT_TRUE(calls.FindFunction(name, number, found));
    return number;
  }
  int Call(int number, Frame& f) { return calls.CallFunction(number, f.builder.Entry(0), f.builder.Count()); }

  // Each test gets a new fixture object and so an empty table; the literal function numbers used
  // below rely on that.
  TExternalCalls calls;
};

struct IntegerCase {
  const char* add;
  const char* inc;
  TVlnNativeType type;
  // incremented is sum + 1 in the native type, not a + 1: the by-reference half starts from the
  // sum of the by-value half.
  int64_t a, b, sum, incremented;
};

TEST_F(ExternalCallsTest, EveryIntegerTypeByValueAndByReference) {
  // Most sums sit on the edge of their type, so a wrong width or sign shows. 100 + 27 = 127 fits
  // int8_t and one more wraps to -128, which must come back sign-extended; 4294967295 must come
  // back positive, not as -1, and one more gives 0.
  const IntegerCase cases[] = {
      {"AddI1", "IncI1", tntI1, 100, 27, 127, -128},
      {"AddI2", "IncI2", tntI2, -30000, -2768, -32768, -32767},
      {"AddI4", "IncI4", tntI4, 2147483640, 7, 2147483647, -2147483648LL},
      {"AddI8", "IncI8", tntI8, 0x100000000LL, 0x7FFFFFFFLL, 0x17FFFFFFFLL, 0x180000000LL},  // all 64 bits
      {"AddU1", "IncU1", tntU1, 200, 55, 255, 0},
      {"AddU2", "IncU2", tntU2, 65000, 535, 65535, 0},
      {"AddU4", "IncU4", tntU4, 4000000000LL, 294967295LL, 4294967295LL, 0},
      {"AddU8", "IncU8", tntU8, 1LL << 62, 5, (1LL << 62) + 5, (1LL << 62) + 6},
  };
  for (const IntegerCase& c : cases) {
    const int add = Declare(c.add, {c.type, c.type, c.type});
    Frame f;
    // The native result is converted to the type this entry already has.
    f.Result().Type = kUserStackInt64;
    f.Int(c.a).Int(c.b);
    ASSERT_EQ(Call(add, f), 0) << c.add;
    EXPECT_EQ(f.Result().Integer, c.sum) << c.add;
    const int inc = Declare(c.inc, {tntNone, c.type}, {true});
    Frame g;
    g.Int(c.sum, true);
    ASSERT_EQ(Call(inc, g), 0) << c.inc;
    // The function returns nothing; the new value can only arrive by being written back into the
    // argument entry.
    EXPECT_EQ(g.Arg(1).Integer, c.incremented) << c.inc;
  }
}

TEST_F(ExternalCallsTest, FloatsAndMixedWidths) {
  const int r4 = Declare("AddR4", {tntR4, tntR4, tntR4});
  Frame f;
  f.Result().Type = kUserStackFloat;
  f.Real(1.5).Real(2.25);
  ASSERT_EQ(Call(r4, f), 0);
  // 1.5, 2.25 and 3.75 are exact in a float, so plain equality holds. 0.1 below is not exact,
  // hence the tolerant comparison there.
  EXPECT_EQ(f.Result().Float, 3.75);
  const int r8 = Declare("IncR8", {tntNone, tntR8}, {true});
  Frame g;
  g.Real(0.1, true);
  ASSERT_EQ(Call(r8, g), 0);
  EXPECT_DOUBLE_EQ(g.Arg(1).Float, 1.1);
  const int r4ref = Declare("IncR4", {tntNone, tntR4}, {true});
  Frame h;
  h.Real(2.5, true);
  ASSERT_EQ(Call(r4ref, h), 0);
  EXPECT_EQ(h.Arg(1).Float, 3.5);
  const int mix = Declare("Mix", {tntR8, tntI1, tntI8, tntR4, tntU2, tntR8});
  Frame m;
  m.Result().Type = kUserStackFloat;
  // -3 needs sign extension, 65535 must not turn into -1, and 1 << 40 needs more than 32 bits.
  // Every partial sum is exact in a double, so the total can be compared exactly.
  m.Int(-3).Int(1LL << 40).Real(0.5).Int(65535).Real(0.25);
  ASSERT_EQ(Call(mix, m), 0);
  EXPECT_EQ(m.Result().Float, -3.0 + 1099511627776.0 + 0.5 + 65535 + 0.25);
  // An integer result slot takes a real result truncated; a text slot keeps
  // its value.
  Frame n;
  n.Result().Type = kUserStackInt64;
  n.Real(1.5).Real(2.0);
  ASSERT_EQ(Call(r4, n), 0);
  // 1.5 + 2.0 is 3.5; rounding would give 4.
  EXPECT_EQ(n.Result().Integer, 3);
}

TEST_F(ExternalCallsTest, TextsWrittenBackThroughTheBuffer) {
  const int length = Declare("LengthA", {tntI4, tntLPStr});
  Frame f;
  f.Result().Type = kUserStackInt64;
  // In UTF-8 this text takes 7 bytes, so a wrong conversion would show in the length.
  f.Text(u"Grüße");
  ASSERT_EQ(Call(length, f), 0);
  EXPECT_EQ(f.Result().Integer, 5);  // one byte per character in the 8-bit code page
  const int shout = Declare("ShoutA", {tntNone, tntLPStr}, {true});
  Frame g;
  g.Text(u"abc äx", true);
  ASSERT_EQ(Call(shout, g), 0);
  // The text grows from 6 to 7 characters, so the write-back has to go by the new terminator and
  // not by the old length. The function changes only a to z, so ä stays.
  EXPECT_EQ(g.TextOf(1), u"ABC äX!");
  // An empty text, even one whose own buffer holds only the terminator,
  // still gets a writable 256-byte buffer, and what was written comes back.
  const int fill = Declare("FillA", {tntNone, tntLPStr});
  Frame h;
  // The parameter is declared by value, yet the text is expected to change: the buffer is copied
  // back for it too.
  h.Text(u"");
  ASSERT_EQ(Call(fill, h), 0);
  EXPECT_EQ(h.TextOf(1), std::u16string(255, u'x'));
  const int wide = Declare("ShoutW", {tntNone, tntLPWStr}, {true});
  Frame w;
  w.Text(u"wide €", true);
  ASSERT_EQ(Call(wide, w), 0);
  EXPECT_EQ(w.TextOf(1), u"WIDE €");
  const int wideLength = Declare("LengthW", {tntI4, tntLPWStr});
  Frame l;
  l.Result().Type = kUserStackInt32;
  // Three code units, but 6 bytes in UTF-16 and 9 in UTF-8; only a count of units gives 3.
  l.Text(u"€€€");
  ASSERT_EQ(Call(wideLength, l), 0);
  EXPECT_EQ(l.Result().Integer, 3);
}

TEST_F(ExternalCallsTest, ArraysWithTheirCount) {
  const int sumI = Declare("SumI8Array", {tntI8, tntI8});
  Frame f;
  f.Result().Type = kUserStackInt64;
  // The third element pushes the sum past 32 bits, so a narrowed element or result would fail.
  f.Ints({1, 2, 1LL << 40});
  ASSERT_EQ(Call(sumI, f), 0);
  EXPECT_EQ(f.Result().Integer, 3 + (1LL << 40));
  const int sumR = Declare("SumR8Array", {tntR8, tntR8});
  Frame g;
  g.Result().Type = kUserStackFloat;
  g.Reals({0.5, 0.25});
  ASSERT_EQ(Call(sumR, g), 0);
  EXPECT_EQ(g.Result().Float, 0.75);
  const int doubleI = Declare("DoubleI8Array", {tntNone, tntI8}, {true});
  Frame h;
  // Declared by reference, the function receives the address of the pointer to the elements, where
  // SumI8Array receives the pointer itself.
  h.Ints({3, -4});
  ASSERT_EQ(Call(doubleI, h), 0);
  // Checks the second element, -4 doubled, to show that the count reached the function and not
  // just the first element.
  EXPECT_EQ(h.Element<int64_t>(1, 1), -8);
  const int doubleR = Declare("DoubleR8Array", {tntNone, tntR8}, {true});
  Frame k;
  k.Reals({1.5});
  ASSERT_EQ(Call(doubleR, k), 0);
  EXPECT_EQ(k.Element<double>(1, 0), 3.0);
}

TEST_F(ExternalCallsTest, MissingEntryPointStopsTheBindingThere) {
  const int before = Declare("AddI4", {tntI4, tntI4, tntI4});
  const int missing = Declare("NoSuchFunction", {tntI4});
  const int after = Declare("AddI8", {tntI8, tntI8, tntI8});
  // Repeated because the first round leaves the table partly bound; later calls must answer the
  // same from that state.
  for (int round = 0; round < 3; ++round) {
    Frame f;
    f.Result().Type = kUserStackInt64;
    f.Int(2).Int(3);
    EXPECT_EQ(Call(before, f), 0);
    EXPECT_EQ(f.Result().Integer, 5);
    Frame g;
    EXPECT_EQ(Call(missing, g), -2);
    Frame h;
    h.Result().Type = kUserStackInt64;
    h.Int(2).Int(3);
    // AddI8 exists in the library, but it was declared after the missing function, so it stays
    // unbound and is refused as well.
    EXPECT_EQ(Call(after, h), -2);
    // Still 0 and not 5: the function did not run.
    EXPECT_EQ(h.Result().Integer, 0);
  }
  EXPECT_EQ(calls.BindFunctions(0), 0);
}

TEST_F(ExternalCallsTest, DeclaringTwiceKeepsTheFirst) {
  Declare("AddI4", {tntI4, tntI4, tntI4});
  TExternalDeclaration d;
  // Differs from the first name only in case, which counts as the same name.
  d.Name = "addi4";
  d.Signature.resize(1);
  EXPECT_EQ(calls.DeclareFunction("other.dll", d, 0, {tntNone}), 0);
  EXPECT_EQ(calls.FunctionCount(), 1);
  // The refused declaration must not leave "other.dll" behind in the library list.
  EXPECT_EQ(calls.List().Libraries.size(), 1u);
}

TEST_F(ExternalCallsTest, LibraryNames) {
  // Without the base directory the name is not found in the current folder
  // (checked while no test holds the library loaded: the dynamic linker
  // would answer with a loaded library of that name).
  {
    // The current folder belongs to the whole process, so it is put back below. The check in
    // between is an EXPECT, which lets the test go on to the restore when it fails.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(TestExternalFolder());
    TExternalCalls other;
    EXPECT_EQ(other.LoadDll(kLibrary), nullptr);
    std::filesystem::current_path(previous);
    // The system's search finds system libraries by their plain name.
    void* system = other.LoadDll("ffi.dll");
    ASSERT_NE(system, nullptr);
    // The lack of AddI4 tells the system's library from the test library; the next block uses the
    // same function to prove the opposite.
    EXPECT_EQ(hvGetProcAddress(system, "AddI4"), nullptr);
  }
  {
    // The database folder comes before the system's search: a library there
    // under a system library's name wins.
    TempDir folder;
    std::filesystem::copy_file(std::string(TestExternalFolder()) + "libVlnTestExt.so", folder.File("libffi.so"));
    TExternalCalls other;
    other.SetBaseDirectory(folder.Path().string());
    void* local = other.LoadDll("ffi.dll");
    ASSERT_NE(local, nullptr);
    EXPECT_NE(hvGetProcAddress(local, "AddI4"), nullptr);
  }
  // Found in the base directory; the plain and the Windows name alike.
  EXPECT_NE(calls.LoadDll("VlnTestExt"), nullptr);
  EXPECT_NE(calls.LoadDll(kLibrary), nullptr);
  // Two, although both names lead to the same file: loaded libraries are counted by the name asked
  // for.
  EXPECT_EQ(calls.LoadedCount(), 2u);
  // A relative name with path parts, a drive name and an unknown name.
  EXPECT_EQ(calls.LoadDll("testexternal/VlnTestExt.dll"), nullptr);
  EXPECT_EQ(calls.LoadDll("C:\\lib\\VlnTestExt.dll"), nullptr);
  EXPECT_EQ(calls.LoadDll("NoSuchLibrary.dll"), nullptr);
  // An absolute path.
  EXPECT_NE(calls.LoadDll(std::string(TestExternalFolder()) + "VlnTestExt.dll"), nullptr);
  calls.UnloadAll();
  EXPECT_EQ(calls.LoadedCount(), 0u);
}

TEST_F(ExternalCallsTest, TableStreamRoundTrip) {
  Declare("AddI4", {tntI4, tntI4, tntI4});
  Declare("ShoutA", {tntNone, tntLPStr}, {true});
  Declare("Other", {tntR8}, {}, "second.dll");
  TExternalDeclaration local;
  local.Name = "NoLibrary";
  local.Signature.resize(1);
  // Becomes number 4, after AddI4, ShoutA and Other.
  calls.DeclareFunction("", local, 0, {tntNone});
  Frame f;
  f.Result().Type = kUserStackInt64;
  f.Int(1).Int(1);
  ASSERT_EQ(Call(1, f), 0);  // bound: the handle is not written
  ThvMemoryStream first;
  ASSERT_EQ(calls.SaveToStream(first), 0);
  TExternalCalls copy;
  // Saving leaves the position at the end, so the stream is rewound before it is read.
  first.SetPosition(0);
  ASSERT_EQ(copy.LoadFromStream(first), 0);
  ThvMemoryStream second;
  copy.SaveToStream(second);
  // Must stop the test on a difference, or the comparison below could read past the shorter
  // stream.
  ASSERT_EQ(first.GetSize(), second.GetSize());
  EXPECT_EQ(std::memcmp(first.Memory(), second.Memory(), static_cast<size_t>(first.GetSize())), 0);
  EXPECT_EQ(copy.Function(4)->LibraryIndex, -1);
  EXPECT_EQ(copy.Function(1)->EntryPoint, nullptr);
  // The documented layout, checked at its start: two names in collation order.
  const uint8_t* b = first.Memory();
  EXPECT_EQ(b[0], 4);                          // name count
  EXPECT_EQ(b[4], 5);                          // "AddI4"
  // The name starts at byte 6, after a 4-byte count and a 2-byte length; its five characters end
  // at 10, so the number follows at 11.
  EXPECT_EQ(std::memcmp(b + 6, "AddI4", 5), 0);
  EXPECT_EQ(b[11], 1);                         // function number
  // Every truncation of the stream is refused and leaves an empty table.
  for (int64_t n = 0; n < first.GetSize(); ++n) {
    ThvMemoryStream cut;
    cut.WriteBuffer(first.Memory(), static_cast<int32_t>(n));
    cut.SetPosition(0);
    // copy still holds the four loaded functions at n = 0, so the first round also shows that a
    // failed load drops the earlier contents.
    EXPECT_EQ(copy.LoadFromStream(cut), 2) << n;
    EXPECT_EQ(copy.FunctionCount(), 0);
  }
}

TEST_F(ExternalCallsTest, UnbindAndRebindAroundANestedProgram) {
  const int add = Declare("AddI4", {tntI4, tntI4, tntI4});
  Frame f;
  f.Result().Type = kUserStackInt64;
  f.Int(20).Int(22);
  ASSERT_EQ(Call(add, f), 0);
  EXPECT_EQ(calls.LoadedCount(), 1u);
  TVlnStack stack;
  calls.SaveState(stack);
  // The nested program declares its own table.
  calls.Clear();
  EXPECT_EQ(calls.FunctionCount(), 0);
  Declare("AddI8", {tntI8, tntI8, tntI8});
  Frame g;
  g.Result().Type = kUserStackInt64;
  g.Int(1).Int(2);
  // Number 1 is now AddI8, since numbering starts again after Clear.
  ASSERT_EQ(Call(1, g), 0);
  EXPECT_EQ(g.Result().Integer, 3);
  ASSERT_EQ(calls.RestoreState(stack), 0);
  // Drops the libraries and entry points but keeps the declarations, which is why the number in
  // add can be called again below.
  calls.UnloadAll();
  // RestoreState has to take off everything SaveState put on the stack.
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(calls.LoadedCount(), 0u);
  EXPECT_EQ(calls.Function(add)->EntryPoint, nullptr);
  Frame h;
  h.Result().Type = kUserStackInt64;
  h.Int(40).Int(2);
  ASSERT_EQ(Call(add, h), 0);  // bound again
  EXPECT_EQ(h.Result().Integer, 42);
}

TEST(ExternalCallsRegistration, ServicesGetTheLanguageTable) {
  VlnRegisterExternalCalls();
  TVlnServices services(1);
  services.ExternalCalls()->SetBaseDirectory("/db");
  // Set through the services and read through VlnExternalCallsOf, so both must reach the same
  // table; the closing slash is added on the way.
  EXPECT_EQ(VlnExternalCallsOf(services).BaseDirectory(), "/db/");
}

}  // namespace
