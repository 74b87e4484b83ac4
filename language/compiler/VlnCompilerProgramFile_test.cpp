// Program files: a file written by hand from the documented layout
// (testdata/make_program_file.py) loads and writes back byte for byte;
// compiled programs round-trip; loads nest and unload back to the program
// below; and every truncation and every damaged field is refused with the
// engine's error while the program loaded before stays usable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <functional>
#include <sstream>

#include "foundation/hvMemoryStream.h"
#include "language/compiler/testsupport/CompilerCorpus.h"
#include "language/compiler/testsupport/CompilerTestSession.h"
#include "language/compiler/testsupport/ProgramFileFuzzing.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnNativeClasses.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The directory holds the hand-written documented_layout fixture and also receives the .prg files
// that the corpus test writes on request.
fs::path FuzzCorpus() { return SourcePath("fuzz/corpus/fuzz_program_file"); }

// A file that cannot be opened gives an empty vector rather than an error, so callers that need
// the bytes have to check for that, as SetUp does.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads "name offset" pairs separated by white space and stops at the first pair that does not
// parse. A missing file gives an empty map. The entry "size" is not a field: it holds the length
// of the whole fixture.
std::map<std::string, size_t> Offsets() {
  std::map<std::string, size_t> offsets;
  std::ifstream in(SourcePath("language/compiler/testdata/program_file.offsets"));
  std::string name;
  size_t offset = 0;
  while (in >> name >> offset) offsets[name] = offset;
  return offsets;
}

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value; an
// empty image is reported and the caller goes on with it.
std::vector<uint8_t> Written(const TVlnCompiler& compiler) {
  std::vector<uint8_t> bytes = WrittenProgram(compiler);
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

// Loads from memory under the fixed name "test.prg", which the compiler then reports as its
// program file name. The result is 0 or the negated error number.
int Load(TVlnCompiler& compiler, const std::vector<uint8_t>& bytes) {
  return compiler.LoadProgramImage(bytes.data(), bytes.size(), "test.prg");
}

// Stores the low byte first, so 4097 (0x1001) becomes 01 10 00 00. The cast to unsigned makes the
// shift well defined for negative values: -1 becomes FF FF FF FF. The four bytes from `at` on must
// already exist, as nothing is appended.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}
// Same byte order as PutI32 in two bytes: 501 (0x01F5) becomes F5 01.
void PutI16(std::vector<uint8_t>& bytes, size_t at, int16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

// The framework builds a new object for each test, so every test starts with its own session and
// its own copy of the fixture and may patch or load freely.
class ProgramFileTest : public ::testing::Test {
 protected:
  // The hand-written fixture and its field offsets; without them every test
  // here stops at once rather than patching bytes that are not there.
  void SetUp() override {
    fixture = ReadBytes(FuzzCorpus() / "documented_layout");
    offsets = Offsets();
    ASSERT_FALSE(fixture.empty());
    // Looking up a field with at() in an empty map would throw, so a missing offsets file is
    // caught here by its "size" entry.
    ASSERT_EQ(offsets.count("size"), 1u);
  }
  VlnVariables::TVlnVariables& Store() { return session.db.Store(); }
  TVlnCompiler& Compiler() { return *session.compiler; }

  CompilerTestSession session;
  std::vector<uint8_t> fixture;
  std::map<std::string, size_t> offsets;
};

TEST_F(ProgramFileTest, DocumentedLayoutLoadsAndWritesBackByteForByte) {
  const std::vector<uint8_t>& bytes = fixture;
  // Compared first because the offsets are only meaningful for the fixture they were made for;
  // with a different length the patches of the other tests could hit the wrong bytes.
  ASSERT_EQ(bytes.size(), offsets.at("size"));
  ASSERT_EQ(Load(Compiler(), bytes), 0);
  // The comparison covers the whole image, so a field that the loader dropped or the writer
  // changed shows up even if no check below names it.
  EXPECT_EQ(Written(Compiler()), bytes);
  // What the hand-written bytes say.
  EXPECT_TRUE(Compiler().LineMarkers);
  EXPECT_EQ(Compiler().NestingDepth(), 1);
  EXPECT_EQ(Compiler().ProgramFileName(), "test.prg");
  ASSERT_EQ(Store().UnitCount(), 1);
  EXPECT_EQ(Store().UnitRecord(1)->name, "Kreis.mod");
  // Section 0 of the unit starts at code position 1, where the check further down finds sopReturn;
  // the procedure follows at position 2.
  EXPECT_EQ(Store().UnitRecord(1)->sectionTable[0], 1);
  ASSERT_EQ(Store().ProcedureCount(), 1);
  EXPECT_EQ(Store().Procedure(1)->Name, "Flaeche");
  EXPECT_EQ(Store().Procedure(1)->CodePosition, 2);
  EXPECT_EQ(Store().Procedure(1)->ResultType, ValueType::Float);
  EXPECT_EQ(Store().HighestSlot(), 1);
  // The fixture carries a single page of 4096 code bytes. The damage test relies on this: there
  // 4097 is a position past the code and 8192 a length past the file.
  EXPECT_EQ(Compiler().Code().Capacity(), 4096);
  EXPECT_EQ(Compiler().Code().Code()[1], sopReturn);
  // The class module became a class: one data member, then its procedure.
  const int id = VlnEasyClasses().FindByName("Kreis");
  ASSERT_NE(id, 0);
  const TEasyObjectClass* cls = VlnEasyClasses().GetClass(id);
  // Members are numbered from 1, so GetMember(2) reads the last of the two.
  ASSERT_EQ(cls->MemberCount(), 2);
  TMemberAttributes member;
  ASSERT_TRUE(cls->GetMember(2, member));
  EXPECT_EQ(member.Name, "Flaeche");
  EXPECT_EQ(member.PropertyFlag, 0);
  // Unloading removes it with the program.
  Compiler().UnloadProgram();
  EXPECT_EQ(VlnEasyClasses().FindByName("Kreis"), 0);
}

// The result is compared with the untouched fixture and not with the patched bytes: if the loader
// took the handle over, writing would give the patched value back and the test would fail.
TEST_F(ProgramFileTest, LibraryHandleInTheFileIsIgnored) {
  std::vector<uint8_t> bytes = fixture;
  ASSERT_EQ(offsets.count("dll_handle"), 1u);
  PutI32(bytes, offsets.at("dll_handle"), 0x12345678);
  ASSERT_EQ(Load(Compiler(), bytes), 0);
  // Written back as the compiler writes it: no handle.
  EXPECT_EQ(Written(Compiler()), fixture);
}

// Each source is compiled in one session and loaded in another, so the loaded program can only
// consist of what the image carries. The flag beside a source is passed to Compile as its module
// argument.
TEST_F(ProgramFileTest, CompiledProgramWritesLoadsAndWritesIdentically) {
  const std::vector<std::pair<std::string, bool>> sources = {
      {"procedure Twice(a: Integer; var b: Real): Integer\n  b := a * 2\n  return a + 1;\nendproc\nx := Twice(2, 3)\n",
       true},
      {"dim t: String[3]\nconst K = 5;\nx := K\nif x > 1\n  s := 'big'\nend\n", true},
      {"x := 1\ntry\n  x := 1 / 0\nexcept\n  x := 2\nend\nText $x\n", false},
  };
  for (const auto& [text, module] : sources) {
    SCOPED_TRACE(text);
    CompilerTestSession compiled;
    compiled.compiler->LineMarkers = true;
    ASSERT_EQ(compiled.Compile(text, module), 0) << hvWideToAnsi(compiled.db.services->GetErrorTextW());
    const std::vector<uint8_t> first = Written(*compiled.compiler);
    EXPECT_EQ(first[0], kVlnProgramFormat);
    // The second byte is expected to be 1 because LineMarkers was switched on before compiling.
    EXPECT_EQ(first[1], 1);
    CompilerTestSession loaded;
    ASSERT_EQ(Load(*loaded.compiler, first), 0);
    EXPECT_EQ(Written(*loaded.compiler), first);
    // Only the compiled length is compared, because an image stores its code in whole pages and
    // the loaded code can therefore be longer than the code that was compiled.
    EXPECT_EQ(loaded.compiler->Code().Code().substr(0, compiled.compiler->Code().Code().size()),
              compiled.compiler->Code().Code());
  }
}

// The compiled program is at depth 0 and each load adds one: the fixture is at depth 1 and the
// second program at 2. The unloads then step back through 1 to 0, and a further one must stay
// there.
TEST_F(ProgramFileTest, NestedLoadsUnloadBackToTheProgramBelow) {
  ASSERT_EQ(session.Compile("x := 41\n", true), 0);
  const TVlnCode outerCode = Compiler().Code().Code();
  const int outerProcedures = Store().ProcedureCount();
  const int outerVariable = Store().FindVariable("x");
  // FindVariable gives 0 for an unknown name. Without this check a variable that was never
  // declared would compare 0 with 0 at the end and pass.
  ASSERT_GT(outerVariable, 0);
  ASSERT_EQ(Load(Compiler(), fixture), 0);
  EXPECT_EQ(Store().FindVariable("x"), 0);  // the outer program's variables are put aside
  // A second program on top of the first.
  CompilerTestSession other;
  // Q is declared by this program alone, so finding it or not tells whether the top program is the
  // active one.
  ASSERT_EQ(other.Compile("procedure P\nendproc\nprocedure Q\nendproc\n", true), 0);
  ASSERT_EQ(Load(Compiler(), Written(*other.compiler)), 0);
  EXPECT_EQ(Compiler().NestingDepth(), 2);
  EXPECT_GT(Store().FindProcedure("Q"), 0);
  Compiler().UnloadProgram();
  EXPECT_EQ(Compiler().NestingDepth(), 1);
  EXPECT_EQ(Store().FindProcedure("Q"), 0);
  // Index 1 is valid in the upper program too, so the name shows that the procedure table of the
  // program below is back and was not merely shortened.
  EXPECT_EQ(Store().Procedure(1)->Name, "Flaeche");
  EXPECT_EQ(Written(Compiler()), fixture);
  Compiler().UnloadProgram();
  EXPECT_EQ(Compiler().NestingDepth(), 0);
  EXPECT_EQ(Compiler().Code().Code(), outerCode);
  EXPECT_EQ(Store().ProcedureCount(), outerProcedures);
  EXPECT_EQ(Store().FindVariable("x"), outerVariable);
  // An unload with nothing loaded changes nothing.
  Compiler().UnloadProgram();
  EXPECT_EQ(Compiler().Code().Code(), outerCode);
}

// The state a refused load must leave as it found it.
struct ProgramState {
  TVlnCode code;
  int procedures = 0;
  int units = 0;
  int highest = 0;
  int depth = 0;
  // The defaulted comparison takes in every member, so a field added to the struct is compared
  // without further work.
  bool operator==(const ProgramState&) const = default;
};

// The values are matched to the members by position. Four of them are plain integers, so swapping
// two here or in the struct would compile without complaint.
ProgramState StateOf(TVlnCompiler& compiler, VlnVariables::TVlnVariables& store) {
  return {compiler.Code().Code(), store.ProcedureCount(), store.UnitCount(), store.HighestSlot(),
          compiler.NestingDepth()};
}

TEST_F(ProgramFileTest, EveryTruncationIsRefusedAndTheLoadedProgramStays) {
  ASSERT_EQ(Load(Compiler(), fixture), 0);
  const ProgramState before = StateOf(Compiler(), Store());
  // Runs from the empty file up to one byte short of the fixture; the full length is left out
  // because it loads.
  for (size_t size = 0; size < fixture.size(); ++size) {
    SCOPED_TRACE(size);
    // The bytes are copied instead of passing a shorter length for the full fixture, so a read
    // past the cut leaves the vector and does not quietly find the original data.
    const std::vector<uint8_t> cut(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(size));
    ASSERT_EQ(Load(Compiler(), cut), -2);
    // An ASSERT inside the loop stops at the first size that fails, which SCOPED_TRACE names,
    // instead of repeating the failure for every later size.
    ASSERT_EQ(StateOf(Compiler(), Store()), before);
  }
  EXPECT_EQ(session.db.services->ErrorNumber(), -2);
  EXPECT_EQ(Written(Compiler()), fixture);
  // The truncated images come from the same program and can name the same class, so a refused load
  // must not take away the class of the loaded one.
  EXPECT_NE(VlnEasyClasses().FindByName("Kreis"), 0);
}

// One row of the damage table. A null field means the change needs no offset, and apply then gets
// 0. The function may also change the length, as the row that appends a byte does. The error is
// kept positive and negated for comparison.
struct Damage {
  const char* name;
  const char* field;
  std::function<void(std::vector<uint8_t>&, size_t)> apply;
  int error;
};

TEST_F(ProgramFileTest, DamagedFieldsAreRefusedWithTheirErrors) {
  // Each row breaks one thing, and only the format byte has an error of its own, 29. The code
  // length rows use the page size: 4095 is not a whole page, and 8192 is two pages where the file
  // has one. The row "declaration kind 5" writes 4 + 6 + 2 = 12 bytes behind the start of the
  // declarations, whose first four bytes are the name length that the next row damages.
  const std::vector<Damage> damages = {
      {"format byte 0x20", nullptr, [](auto& b, size_t) { b[0] = 0x20; }, 29},
      {"debug byte 2", "debug", [](auto& b, size_t at) { b[at] = 2; }, 2},
      {"501 modules", "module_count", [](auto& b, size_t at) { PutI16(b, at, 501); }, 2},
      {"negative module count", "module_count", [](auto& b, size_t at) { PutI16(b, at, -1); }, 2},
      {"module kind 3", "module_kind", [](auto& b, size_t at) { b[at] = 3; }, 2},
      {"section past the code", "section_table", [](auto& b, size_t at) { PutI32(b, at, 4097); }, 2},
      {"negative section", "section_table", [](auto& b, size_t at) { PutI32(b, at, -5); }, 2},
      {"declaration kind 5", "module_declarations",
       [](auto& b, size_t at) { PutI16(b, at + 4 + 6 + 2, 5); }, 2},
      {"huge declaration name", "module_declarations", [](auto& b, size_t at) { PutI32(b, at, 0x7FFFFFFF); }, 2},
      {"8193 variables", "variable_count", [](auto& b, size_t at) { PutI16(b, at, 8193); }, 2},
      {"variable kind 9", "variable_kind", [](auto& b, size_t at) { PutI16(b, at, 9); }, 2},
      {"variable of module 2", "variable_module", [](auto& b, size_t at) { b[at] = 2; }, 2},
      {"5001 procedures", "procedure_count", [](auto& b, size_t at) { PutI16(b, at, 5001); }, 2},
      {"procedure of module 2", "procedure_module", [](auto& b, size_t at) { b[at] = 2; }, 2},
      {"negative procedure entry", "procedure_entry", [](auto& b, size_t at) { PutI32(b, at, -1); }, 2},
      {"procedure entry past the code", "procedure_entry", [](auto& b, size_t at) { PutI32(b, at, 4097); }, 2},
      {"more parameters than declarations", "procedure_parameters", [](auto& b, size_t at) { PutI16(b, at, 1); }, 2},
      {"negative external count", "external_names", [](auto& b, size_t at) { PutI32(b, at, -1); }, 2},
      {"code length not in pages", "code_length", [](auto& b, size_t at) { PutI32(b, at, 4095); }, 2},
      {"code length past the file", "code_length", [](auto& b, size_t at) { PutI32(b, at, 8192); }, 2},
      {"negative code length", "code_length", [](auto& b, size_t at) { PutI32(b, at, -4096); }, 2},
      {"bytes after the code", nullptr, [](auto& b, size_t) { b.push_back(0); }, 2},
  };
  // A program loaded before must survive every refusal.
  CompilerTestSession other;
  // A program other than the fixture is loaded below, so finding P afterwards proves that the old
  // program is still there and not a half-loaded fixture.
  ASSERT_EQ(other.Compile("procedure P\nendproc\n", true), 0);
  ASSERT_EQ(Load(Compiler(), Written(*other.compiler)), 0);
  const ProgramState before = StateOf(Compiler(), Store());
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // A fresh copy for each row keeps the damages from adding up.
    std::vector<uint8_t> bytes = fixture;
    size_t at = 0;
    if (damage.field) {
      ASSERT_EQ(offsets.count(damage.field), 1u);
      at = offsets.at(damage.field);
    }
    damage.apply(bytes, at);
    EXPECT_EQ(Load(Compiler(), bytes), -damage.error);
    EXPECT_EQ(session.db.services->ErrorNumber(), -damage.error);
    // These are EXPECTs, so one row that fails does not keep the remaining rows from running.
    EXPECT_EQ(StateOf(Compiler(), Store()), before);
    EXPECT_GT(Store().FindProcedure("P"), 0);
  }
  // The undamaged fixture still loads on top.
  EXPECT_EQ(Load(Compiler(), fixture), 0);
}

TEST_F(ProgramFileTest, FilesAreSavedAndLoadedByName) {
  TempDir dir;
  const std::string name = (dir.Path() / "prog.prg").string();
  ASSERT_EQ(session.Compile("x := 3\n", true), 0);
  ASSERT_EQ(Compiler().SaveProgram(name), 0);
  // The file on disk is the same image that the writer gives in memory, with nothing added around
  // it.
  EXPECT_EQ(ReadBytes(name), Written(Compiler()));
  CompilerTestSession loaded;
  EXPECT_EQ(loaded.compiler->LoadProgram(name), 0);
  EXPECT_EQ(loaded.compiler->ProgramFileName(), name);
  EXPECT_EQ(loaded.compiler->LoadProgram(""), -2);
  EXPECT_EQ(loaded.compiler->LoadProgram((dir.Path() / "missing.prg").string()), -2);
  // The one successful load counts; neither refused name may add a level or remove the loaded
  // program.
  EXPECT_EQ(loaded.compiler->NestingDepth(), 1);
}

// Every program of the compiler's corpus writes, loads into another session
// and writes again to the same bytes.  VLN_UPDATE_PROGRAM_CORPUS=1 puts them
// into the fuzz corpus of the loader.
TEST(ProgramFileCorpusTest, CompilerCorpusProgramsRoundTripByteForByte) {
  const auto sources = CompilerCorpus();
  // A corpus that was not found would make the loop below pass without testing anything.
  ASSERT_GE(sources.size(), 15u);
  for (const CorpusSource& source : sources) {
    SCOPED_TRACE(source.name);
    CompilerTestSession compiled;
    // The hook knows one class, "test", and answers 0 for other names. The session that loads the
    // image gets no hook, so loading has to work without it.
    compiled.compiler->ClassHook = [](const std::string& name) { return name == "test" ? 1000 : 0; };
    compiled.compiler->LineMarkers = true;
    ASSERT_EQ(compiled.Compile(source.text, source.module), 0);
    const std::vector<uint8_t> first = Written(*compiled.compiler);
    // Being set is enough: any value, even 0, turns the writing on.
    if (std::getenv("VLN_UPDATE_PROGRAM_CORPUS")) {
      // The stream is a temporary and closes at the end of the statement, so the file is complete
      // before the program is loaded again.
      std::ofstream(FuzzCorpus() / (source.name + ".prg"), std::ios::binary)
          .write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));
    }
    CompilerTestSession loaded;
    ASSERT_EQ(Load(*loaded.compiler, first), 0);
    EXPECT_EQ(Written(*loaded.compiler), first);
    // Runs in the session that already holds the program, so the input is tried on top of a loaded
    // program and not only in an empty session.
    EXPECT_TRUE(RunProgramFileInput(loaded, first.data(), first.size()));
  }
}

TEST(ProgramFileCorpusTest, FuzzCorpusReplays) {
  // All inputs share this session, so whatever one input leaves behind is met by the next.
  CompilerTestSession session;
  const std::vector<FuzzInput> inputs = ReadFuzzCorpus("fuzz_program_file");
  // Guards against a corpus directory that was not found, which would replay nothing and pass.
  EXPECT_GE(inputs.size(), 1u);
  for (const FuzzInput& input : inputs) {
    SCOPED_TRACE(input.name);
    EXPECT_TRUE(RunProgramFileInput(session, input.bytes.data(), input.bytes.size()));
  }
}

}  // namespace
