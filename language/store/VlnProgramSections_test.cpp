// Program sections written by hand from their documented layout
// (testdata/make_program_sections.py) read back and write out byte for byte,
// and the fuzz corpus of the sections replays cleanly.
#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/VlnSort.h"
#include "foundation/VlnStack.h"
#include "foundation/hvMemoryStream.h"
#include "language/external/VlnExternalCalls.h"
#include "language/store/VlnVariables.h"

namespace {

namespace fs = std::filesystem;


// Loads program sections into a fresh store and external call table, saves them again and compares
// the bytes. Units, variables, procedures and external calls share one stream, each section
// starting where the one before it stopped, so Load and Save must keep the same order. Each load
// gets its own Sections object, so nothing carries over between inputs. The documented layout must
// come back exactly, corpus inputs must be stable from the first save on, and damaged input must
// end in a known status.
struct Sections {
  TVlnStack stack;
  TVlnSorter sorter{&stack};
  VlnVariables::TVlnVariables store{&stack, &sorter};
  VlnExternalCalls::TExternalCalls calls;

  // 0 when every section reads.
  int Load(const std::vector<uint8_t>& bytes) {
    ThvMemoryStream s;
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end, so reading needs the rewind.
    s.SetPosition(0);
    int status = store.LoadUnits(s);
    if (status == 0) status = store.LoadVariables(s);
    if (status == 0) status = store.LoadProcedures(s);
    if (status == 0) status = calls.LoadFromStream(s);
    // Bytes left over after the last section count as a failure, with -1 to tell it from the
    // loaders' own statuses.
    if (status == 0 && s.GetPosition() != s.GetSize()) status = -1;
    return status;
  }
  std::vector<uint8_t> Save() {
    ThvMemoryStream s;
    EXPECT_EQ(store.SaveUnits(s), 0);
    EXPECT_EQ(store.SaveVariables(s), 0);
    EXPECT_EQ(store.SaveProcedures(s), 0);
    EXPECT_EQ(calls.SaveToStream(s), 0);
    // The bytes are copied out because the stream and its memory end with this function.
    return {s.Memory(), s.Memory() + s.GetSize()};
  }
};

TEST(ProgramSections, DocumentedLayoutReadsAndWritesBackByteForByte) {
  const std::vector<uint8_t> bytes = ReadFuzzInput("fuzz_program_sections", "documented_layout");
  ASSERT_FALSE(bytes.empty());
  Sections s;
  ASSERT_EQ(s.Load(bytes), 0);
  EXPECT_EQ(s.Save(), bytes);
  // What the hand-written bytes say.
  const TVlnEasyUnit* unit = s.store.UnitRecord(1);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->name, "Main.mod");
  EXPECT_EQ(unit->kind, kVlnUnitClassModule);
  EXPECT_EQ(unit->state, kVlnUnitCompiled);
  EXPECT_EQ(unit->sectionTable[8], 8);
  ASSERT_EQ(unit->declarations.size(), 1u);
  EXPECT_EQ(s.store.HighestSlot(), 4);
  // Slot 2 is empty although the highest slot is 4: gaps survive loading, and later variables keep
  // their numbers.
  EXPECT_EQ(s.store.VariableAt(2), nullptr);
  s.store.AddScopeUnit(1);
  const int k = s.store.FindVariable("k");
  EXPECT_EQ(k, 1);
  EXPECT_TRUE(s.store.IsConstant(k));
  int error = 0;
  TVlnVariant v;
  EXPECT_EQ(s.store.ReadVariable(k, 1, error, v), 0);
  EXPECT_EQ(v.Num, -42);
  EXPECT_EQ(s.store.ArrayElementCount(3), 6);
  // Bounds are inclusive and start at 0, so a bound of 2 spans three elements; the six elements
  // above are therefore 2 * 3.
  EXPECT_EQ(s.store.ArrayBound(3, 2), 2);
  EXPECT_EQ(s.store.ParameterSignature(1), "iA");
  EXPECT_EQ(s.store.Procedure(1)->CodePosition, 4096);
  int number = 0;
  TExternalDeclaration attributes;
  ASSERT_TRUE(s.calls.FindFunction("shout", number, attributes));
  EXPECT_EQ(number, 2);
  EXPECT_EQ(attributes.Signature[1].ReferenceKind, 1);
  EXPECT_EQ(s.calls.Function(2)->NativeTypes[1], tntLPStr);
  EXPECT_EQ(s.calls.Function(2)->LibraryIndex, -1);
}

TEST(ProgramSections, CorpusReplaysWithoutFaults) {
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_program_sections")) {
    const std::vector<uint8_t>& bytes = entry.bytes;
    Sections s;
    // An input that does not load is skipped; the round trip is asked only of accepted ones.
    if (s.Load(bytes) != 0) continue;
    const std::vector<uint8_t> first = s.Save();
    Sections again;
    ASSERT_EQ(again.Load(first), 0) << entry.name;
    // Two saves are compared, not a save with the input, so an input that is accepted but written
    // differently still passes if its saved form is stable.
    EXPECT_EQ(again.Save(), first) << entry.name;
  }
}

TEST(ProgramSections, EveryDamagedByteReadsOrFailsCleanly) {
  const std::vector<uint8_t> bytes = ReadFuzzInput("fuzz_program_sections", "documented_layout");
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The masks flip the lowest bit, the highest bit and all bits: 0x04 becomes 0x05, 0x84 and
    // 0xFB.
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> damaged = bytes;
      damaged[i] ^= flip;
      Sections s;
      const int status = s.Load(damaged);
      // Any other status fails, and so does an exception that escapes Load.
      EXPECT_TRUE(status == 0 || status == 2 || status == -1) << i;
    }
  }
}

}  // namespace
