// The ":System" library as the solver reaches it: the class registered at the
// language's start, its members found by English and German name through the
// coder, and each member called by its library function id through a
// solver's object table with argument frames built as the solver builds them.
#include "language/library/VlnSystemObject.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "foundation/VlnDate.h"
#include "foundation/VlnDateText.h"
#include "foundation/VlnRamText.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/VlnLanguage.h"
#include "language/coder/testsupport/CodeBytes.h"
#include "language/coder/testsupport/CoderTestSession.h"
#include "language/library/VlnSystemText.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/objects/VlnLibraryFunctionId.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/testsupport/LibraryFrame.h"

namespace {

using Frame = LibraryFrame;

// Starts the language anew for each test and calls the members through an object table, so the
// class lookup and the function ids are tested along with the members.
class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ends whatever an earlier test left registered, so that the start below registers the classes
    // afresh.
    VlnEndLanguageObjects();
    VlnStartLanguage();
    classId = VlnEasyClasses().FindByName(":System");
    // Ids of registered classes start at 1000, so a smaller number means the library was not
    // found.
    ASSERT_GE(classId, 1000);
    objects = std::make_unique<TEasyObjectTable>(1);
  }
  void TearDown() override {
    // The table goes first, while the classes its objects were made from are still registered.
    objects.reset();
    VlnEndLanguage();
  }

  // Calls a member the way a compiled program does, by library function id. The return value is
  // the status; the member's answer is in slot 0 of the frame.
  int16_t Call(int32_t member, Frame& frame, bool execute = true) {
    const auto id = VlnLibraryFunctionId(classId, member);
    EXPECT_TRUE(id.has_value());
    return objects->CallLibraryFunction(*id, frame.f, execute);
  }
  TSystemEasyObject& Object() {
    // The same object that Call reaches, so a test can look at its search depth and error text
    // after a call.
    return *dynamic_cast<TSystemEasyObject*>(objects->LibraryObjectOfClass(classId));
  }

  int classId = 0;
  std::unique_ptr<TEasyObjectTable> objects;
};

// Checks a selection of the records after conversion: one with umlauts, some without a German
// name, one with an optional parameter, and several result types.
TEST_F(SystemTest, RegisteredAtStartWithEveryMemberUnderBothNames) {
  TEasyObjectClass* cls = VlnEasyClasses().GetClass(classId);
  ASSERT_NE(cls, nullptr);
  EXPECT_TRUE(cls->IsLibrary());
  EXPECT_EQ(cls->AncestorName(), "");
  ASSERT_EQ(cls->MemberCount(), 38);
  EXPECT_GE(VlnEasyClasses().FindByName(":Comm"), 1000) << "both libraries start with the language";
  struct Names {
    int32_t number;
    const char* english;
    const char* german;
    size_t parameters;
    int32_t required;
    uint16_t result;
  };
  // The last column is the type code of the result: 0 none, 1 Integer, 2 Real, 3 string, 5 Date, 6
  // DateTime. StrAdd and CopyFile have an empty German name in their records and so show the
  // English one twice.
  const Names cases[] = {
      {1, "CloseFindFile", "FindenBeenden", 0, 0, 0},
      {2, "FindFirstFile", "ErsteDateiFinden", 8, 8, 1},
      {3, "FindNextFile", "N\xe4" "chsteDateiFinden", 6, 6, 1},
      {9, "OpenDB", "\xd6" "ffneDB", 4, 3, 1},
      {10, "CloseDB", "Schlie\xdf" "eDB", 1, 1, 1},
      {11, "StrAdd", "StrAdd", 2, 2, 3},
      {12, "StrComp", "StrComp", 2, 2, 2},
      {24, "UtcToLocal", "UtcInLokal", 1, 1, 6},
      {27, "Sleep", "Pause", 1, 1, 0},
      {29, "XXXMakeDate", "XXXMachDatum", 3, 1, 5},
      {32, "ExecSQL", "SQLAusf\xfchren", 1, 1, 1},
      {38, "CopyFile", "CopyFile", 2, 2, 1},
  };
  for (const Names& c : cases) {
    SCOPED_TRACE(c.english);
    TMemberAttributes m;
    ASSERT_TRUE(cls->GetMember(c.number, m));
    EXPECT_EQ(m.Name, c.english);
    EXPECT_EQ(m.SecondName, c.german);
    // Signature[0] describes the result, so the list is one longer than the parameters.
    ASSERT_EQ(m.Signature.size(), c.parameters + 1);
    EXPECT_EQ(m.RequiredCount, c.required);
    EXPECT_EQ(m.Signature[0].TypeCode, c.result);
  }
  TMemberAttributes find;
  ASSERT_TRUE(cls->GetMember(kVlnSystemFindFirstFile, find));
  // Parameters count from 1 here: 1 is Mask, passed by value, 3 is FileName and 5 is FileDate.
  EXPECT_EQ(find.Signature[1].ReferenceKind, 0);
  EXPECT_NE(find.Signature[3].ReferenceKind, 0) << "FileName is a var parameter";
  EXPECT_EQ(find.Signature[5].TypeCode, 5) << "FileDate is a Date";
}

TEST(SystemCoderTest, MembersCompileFromEnglishAndGermanText) {
  CoderTestSession db;
  const int classId = VlnEasyClasses().FindByName(":System");
  ASSERT_GE(classId, 1000);
  // The source texts are UTF-8, so the capital O umlaut takes two bytes here but one in the
  // Windows-1252 records.
  const struct {
    const char* text;
    int32_t member;
  } cases[] = {
      {"StrAdd('1', '2')", kVlnSystemStrAdd},
      {"UtcInLokal(1.5)", kVlnSystemUtcToLocal},
      {"LocalToUtc(1.5)", kVlnSystemLocalToUtc},
      {"\xc3\x96" "ffneDB('a', '', 0)", kVlnSystemOpenDB},
      {"FindenBeenden", kVlnSystemCloseFindFile},
      {"CopyFile('a', 'b')", kVlnSystemCopyFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TVlnCode code;
    ASSERT_EQ(db.Compile(hvUtf8ToWide(c.text), 0, code), 0) << hvWideToUtf8(db.coder->ErrorText);
    // Each class has a block of 110 ids and members count from 1. For class 1000, StrAdd (11)
    // gives 10; for class 1001 it would give 120.
    const int id = (classId - 1000) * 110 + c.member - 1;
    ASSERT_GE(code.size(), 3u);
    // A library call compiles to the code 232 followed by the function id in two bytes, low byte
    // first.
    EXPECT_EQ(static_cast<uint8_t>(code[0]), 232);
    EXPECT_EQ(static_cast<uint8_t>(code[1]) | static_cast<uint8_t>(code[2]) << 8, id);
  }
}

TEST_F(SystemTest, TextMembers) {
  // The last pair exceeds 64 bits, so the sum has to be made on the text itself. An empty text
  // counts as 0.
  const struct {
    const char16_t* a;
    const char16_t* b;
    const char16_t* sum;
  } adds[] = {
      {u"999", u"1", u"1000"}, {u"0", u"0", u"0"},         {u"12.50", u"0.75", u"13.25"},
      {u"", u"", u"0"},        {u"7", u"", u"7"},          {u"99999999999999999999", u"1", u"100000000000000000000"},
  };
  for (const auto& c : adds) {
    Frame f;
    f.Text(c.a).Text(c.b);
    // Called as a check on purpose: the sum must come out all the same.
    EXPECT_EQ(Call(kVlnSystemStrAdd, f, false), 0);
    EXPECT_EQ(f.String(), c.sum) << hvWideToUtf8(c.a) << " + " << hvWideToUtf8(c.b);
  }
  // "Haus" and "Maus" share three of four letters, which gives 0.75, "Meier" and "Meyer" four of
  // five, which gives 0.8. An empty text on either side counts as fully similar.
  const struct {
    const char16_t* a;
    const char16_t* b;
    double similarity;
  } comps[] = {
      {u"Haus", u"Haus", 1.0}, {u"Haus", u"", 1.0}, {u"", u"x", 1.0},
      {u"abc", u"xyz", 0.0},   {u"Haus", u"Maus", 0.75}, {u"Meier", u"Meyer", 0.8},
  };
  for (const auto& c : comps) {
    Frame f;
    f.Text(c.a).Text(c.b);
    EXPECT_EQ(Call(kVlnSystemStrComp, f), 0);
    EXPECT_DOUBLE_EQ(f.Float(), c.similarity) << hvWideToUtf8(c.a) << " ~ " << hvWideToUtf8(c.b);
  }
}

TEST_F(SystemTest, NeutralMembersAndTheOnesNotImplemented) {
  // These numbers are in the member list but have no case in Invoke.
  for (int32_t member : {22, 23, 28, 29, 30, 34}) {
    Frame f;
    // The members are refused before any argument is read, so one frame shape does for them all.
    f.Int(1).Int(2).Int(3);
    EXPECT_EQ(Call(member, f), kVlnStatusNotImplemented) << member;
    EXPECT_FALSE(f.HasValue()) << "the result stays unchanged";
  }
  Frame flush;
  EXPECT_EQ(Call(kVlnSystemFlush, flush, false), 0);
  EXPECT_EQ(flush.Integer(), 1);
  // 26 is the first drive number refused, 0 the first accepted. The check answers 1 without asking
  // the file system.
  Frame drive26, drive0, checkOnly;
  drive26.Int(26);
  drive0.Int(0);
  checkOnly.Int(0);
  Call(kVlnSystemGetDrive, drive26);
  Call(kVlnSystemGetDrive, drive0);
  Call(kVlnSystemGetDrive, checkOnly, false);
  EXPECT_EQ(drive26.Integer(), 0);
  EXPECT_GE(drive0.Integer(), 2) << "the current directory's file system";
  EXPECT_EQ(checkOnly.Integer(), 1);
  Frame free0, free99;
  free0.Int(0);
  free99.Int(99);
  Call(kVlnSystemDiskFree, free0);
  Call(kVlnSystemDiskFree, free99);
  EXPECT_GT(free0.Integer(), 0);
  EXPECT_EQ(free99.Integer(), -1);
  // The three var parameters fill slots 3 to 5, after ErrorClass in slot 2, so the message is read
  // from slot 5.
  Frame odbc;
  odbc.Int(0).IntVar().IntVar().TextVar();
  EXPECT_EQ(Call(kVlnSystemGetOdbcError, odbc), 0);
  EXPECT_EQ(odbc.String(5), u"");
  // Any handle but 0 counts as assigned; a check gives the real answer here.
  Frame assigned, unassigned;
  assigned.Int(3);
  unassigned.Int(0);
  Call(kVlnSystemAssigned, assigned, false);
  Call(kVlnSystemAssigned, unassigned, false);
  EXPECT_EQ(assigned.Integer(), 1);
  EXPECT_EQ(unassigned.Integer(), 0);
}

TEST_F(SystemTest, SetNumberFormatsTreatsCodesOutOfRangeAsZero) {
  // The formats outlive the test's objects, so they are saved here and put back at the end.
  const int16_t date = VlnDateFormatSetting(), time = VlnTimeFormatSetting();
  Frame f;
  // Numerical 7 and time 9 lie outside -1 to 3 and become 0; date 2 is kept.
  f.Int(7).Int(2).Int(9);
  EXPECT_EQ(Call(kVlnSystemSetNumberFormats, f, false), 0) << "acts even when only checked";
  EXPECT_EQ(VlnDateFormatSetting(), 2);
  EXPECT_EQ(VlnTimeFormatSetting(), 0);
  VlnSetDateTimeFormats(date, time);
}

// Adds a folder in which two files match "*.txt" in different case, one file does not, and a
// subfolder matches by name but needs the attribute letter D.
class SystemFilesTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    WriteTestFile(dir.File("a.txt"), "alpha");
    WriteTestFile(dir.File("B.TXT"), "bravo!");
    WriteTestFile(dir.File("c.dat"), "");
    std::filesystem::create_directory(dir.Path() / "sub.txt");
  }
  std::u16string Mask(const std::string& m) { return hvAnsiToWide(dir.File(m)); }
  // FindFirstFile with its six var outputs.
  Frame& First(Frame& f, const std::string& mask, const std::u16string& attributes) {
    // Mask and attributes take slots 2 and 3, the outputs slots 4 to 9: name, size, date, time,
    // attributes, folder.
    f.Text(Mask(mask)).Text(attributes).TextVar().IntVar().IntVar().IntVar().TextVar().TextVar();
    return f;
  }
  TempDir dir;
};

// Walks the folder twice, first without attribute letters and then with D, so the subfolder
// appears in the second walk alone.
TEST_F(SystemFilesTest, FindFirstAndNextWalkAFolderWithWildcards) {
  Frame f;
  First(f, "*.txt", u"");
  EXPECT_EQ(Call(kVlnSystemFindFirstFile, f), 0);
  EXPECT_EQ(f.Integer(), 0);
  // The capital B (0x42) sorts before the small a (0x61), so B.TXT comes first.
  EXPECT_EQ(f.String(4), u"B.TXT") << "byte order, any case matches";
  EXPECT_EQ(f.Integer(5), 6);
  EXPECT_EQ(f.Integer(6), VlnDateToDays(VlnToday())) << "written today";
  // The time is in ticks since midnight, so it must stay below one day.
  EXPECT_GE(f.Integer(7), 0);
  EXPECT_LT(f.Integer(7), VlnTicksPerDay);
  EXPECT_EQ(f.String(8), u"A");
  EXPECT_EQ(f.String(9), hvAnsiToWide(dir.Path().string() + "/"));
  Frame next;
  // FindNextFile has no mask arguments, so the same six outputs start at slot 2.
  next.TextVar().IntVar().IntVar().IntVar().TextVar().TextVar();
  EXPECT_EQ(Call(kVlnSystemFindNextFile, next), 0);
  EXPECT_EQ(next.Integer(), 0);
  EXPECT_EQ(next.String(2), u"a.txt");
  EXPECT_EQ(next.Integer(3), 5);
  EXPECT_EQ(next.String(7), hvAnsiToWide(dir.Path().string() + "/"));
  Frame end;
  end.TextVar().IntVar().IntVar().IntVar().TextVar().TextVar();
  Call(kVlnSystemFindNextFile, end);
  // The end of the walk is a negative result, while the status stays 0.
  EXPECT_EQ(end.Integer(), -2) << "the folder is left out without D";
  Frame close;
  Call(kVlnSystemCloseFindFile, close);
  EXPECT_EQ(Object().FindDepth(), 0);

  Frame folders;
  First(folders, "*.txt", u"D");
  Call(kVlnSystemFindFirstFile, folders);
  // The first name comes from FindFirstFile itself; the loop adds the others until a result other
  // than 0.
  std::vector<std::u16string> names{folders.String(4)};
  for (;;) {
    Frame n;
    n.TextVar().IntVar().IntVar().IntVar().TextVar().TextVar();
    Call(kVlnSystemFindNextFile, n);
    if (n.Integer() != 0) break;
    names.push_back(n.String(2));
    if (n.String(2) == u"sub.txt") {
      EXPECT_EQ(n.String(6), u"D");
    }
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"B.TXT", u"a.txt", u"sub.txt"}));
}

TEST_F(SystemFilesTest, SearchFailuresAndTheDepthLimit) {
  Frame none;
  First(none, "*.xyz", u"");
  Call(kVlnSystemFindFirstFile, none);
  // The folder is there but nothing matches, which gives -2; the missing folder below gives -3.
  EXPECT_EQ(none.Integer(), -2);
  Frame missing;
  missing.Text(hvAnsiToWide(dir.File("nowhere/*.*"))).Text(u"").TextVar().IntVar().IntVar().IntVar().TextVar().TextVar();
  Call(kVlnSystemFindFirstFile, missing);
  EXPECT_EQ(missing.Integer(), -3);
  EXPECT_EQ(Object().FindDepth(), 2) << "a failed search keeps its level";
  // Both failed searches still hold a level, so two calls are needed before none is open.
  for (int i = 0; i < 2; ++i) {
    Frame close;
    Call(kVlnSystemCloseFindFile, close);
  }
  Frame next;
  next.TextVar().IntVar().IntVar().IntVar().TextVar().TextVar();
  // With no search open the error is the status of the call, not a result in slot 0.
  EXPECT_EQ(Call(kVlnSystemFindNextFile, next), -82);

  // All 101 searches stay open at once; the call after them must be refused, in the status as well
  // as in the result.
  for (int call = 1; call <= 101; ++call) {
    Frame f;
    First(f, "*.txt", u"");
    ASSERT_EQ(Call(kVlnSystemFindFirstFile, f), 0) << call;
  }
  Frame over;
  First(over, "*.txt", u"");
  EXPECT_EQ(Call(kVlnSystemFindFirstFile, over), -99);
  EXPECT_EQ(over.Integer(), -99);

  Frame checkOnly;
  First(checkOnly, "*.txt", u"");
  // A check passes even at full depth, as it answers before the limit is tested.
  EXPECT_EQ(Call(kVlnSystemFindFirstFile, checkOnly, false), 0);
  EXPECT_EQ(Object().FindDepth(), 101) << "a check opens no level";
}

TEST_F(SystemFilesTest, FirstDirLinesHaveTheirColumns) {
  Frame full;
  // With X the pattern comes back as a full path with "x/.." resolved, and no folder is read.
  full.Text(u"x/../*.txt").Text(u"X");
  Call(kVlnSystemFirstDir, full);
  EXPECT_EQ(full.String(), hvAnsiToWide(std::filesystem::current_path().string() + "/*.txt"));
  Frame first;
  first.Text(Mask("*.txt")).Text(u"A");
  Call(kVlnSystemFirstDir, first);
  const std::u16string line = first.String();
  const std::u16string folder = hvAnsiToWide(dir.Path().string() + "/");
  // 53 characters of fixed columns, then the folder with its trailing delimiter.
  ASSERT_EQ(line.size(), 53 + folder.size());
  // Offsets here count from 0 and the columns from 1: the name has columns 1 to 13 and a blank,
  // the size 15 to 24, the date starts at 27.
  EXPECT_EQ(line.substr(0, 14), u"B.TXT         ");
  EXPECT_EQ(line.substr(14, 10), u"         6");
  EXPECT_EQ(line.substr(26, 10), hvAnsiToWide(VlnDateToStr(VlnToday())));
  // The six places stand for R, H, S, V, D and A, so a plain archive file shows its A in the last
  // one, at column 51.
  EXPECT_EQ(line.substr(45, 6), u"     A");
  EXPECT_EQ(line.substr(53), folder);
  Frame second, third;
  Call(kVlnSystemNextDir, second);
  // The subfolder is left out because the mask "A" does not ask for folders, so the third line is
  // already the empty end.
  Call(kVlnSystemNextDir, third);
  EXPECT_EQ(second.String().substr(0, 5), u"a.txt");
  EXPECT_EQ(third.String(), u"");
}

TEST_F(SystemFilesTest, GetIdentReadsSectionsAndKeysOnce) {
  // Mixes both kinds of line end, a key before the first section, blanks around key and value, a
  // line without "=" and a value that contains one.
  WriteTestFile(dir.File("app.ini"), "top = 1\r\n[Pfade]\r\n  Daten =  /srv/daten \r\n\r\nohne Gleich\n[Leer]\nx=a=b\nDaten=zwei\n");
  const struct {
    const char16_t* key;
    const char16_t* value;
  } cases[] = {{u"top", u"1"}, {u"pfade.daten", u"/srv/daten"}, {u"Leer.x", u"a=b"}, {u"Leer.Daten", u"zwei"},
               {u"Daten", u""}, {u"ohne Gleich", u""}};
  for (const auto& c : cases) {
    Frame f;
    f.Text(hvAnsiToWide(dir.File("app.ini"))).Text(c.key);
    Call(kVlnSystemGetIdent, f);
    EXPECT_EQ(f.String(), c.value) << hvWideToUtf8(c.key);
  }
  // The cache holds until another file is named.
  WriteTestFile(dir.File("app.ini"), "top=2\n");
  Frame cached;
  // Written in capitals, the name still counts as the cached file, so the old value 1 comes back
  // although the file now says 2.
  cached.Text(hvAnsiToWide(dir.File("APP.INI"))).Text(u"top");
  Call(kVlnSystemGetIdent, cached);
  EXPECT_EQ(cached.String(), u"1");
  VlnRamTextClear();
  VlnRamTextWriteLn(u"[R]");
  VlnRamTextWriteLn(u"k=v");
  Frame ram;
  // This name stands for the text in memory. Asking for it also replaces the cached keys of the
  // file.
  ram.Text(u"ramtext").Text(u"R.k");
  Call(kVlnSystemGetIdent, ram);
  EXPECT_EQ(ram.String(), u"v");
  Frame missing;
  missing.Text(hvAnsiToWide(dir.File("none.ini"))).Text(u"top");
  // A file that cannot be opened must not leave the keys of the file before it in the cache.
  Call(kVlnSystemGetIdent, missing);
  EXPECT_EQ(missing.String(), u"");
  VlnRamTextClear();
}

// Rename answers 1 for success and refuses an existing target; CopyFile answers 0 for success and
// overwrites one.
TEST_F(SystemFilesTest, RenameAndCopyFile) {
  Frame rename;
  rename.Text(Mask("a.txt")).Text(Mask("d.txt"));
  Call(kVlnSystemRename, rename);
  EXPECT_EQ(rename.Integer(), 1);
  EXPECT_EQ(ReadTestFile(dir.File("d.txt")), "alpha");
  Frame onto;
  onto.Text(Mask("d.txt")).Text(Mask("B.TXT"));
  Call(kVlnSystemRename, onto);
  EXPECT_EQ(onto.Integer(), 0) << "an existing target is never replaced by a rename";
  EXPECT_EQ(ReadTestFile(dir.File("B.TXT")), "bravo!");

  Frame copy;
  copy.Text(Mask("B.TXT")).Text(Mask("d.txt"));
  Call(kVlnSystemCopyFile, copy);
  EXPECT_EQ(copy.Integer(), 0);
  EXPECT_EQ(ReadTestFile(dir.File("d.txt")), "bravo!") << "a copy overwrites";
  Frame missing;
  missing.Text(Mask("none")).Text(Mask("e.txt"));
  Call(kVlnSystemCopyFile, missing);
  // A missing source is reported as 101, and the target must not have been created.
  EXPECT_EQ(missing.Integer(), 101);
  EXPECT_FALSE(std::filesystem::exists(dir.File("e.txt")));
  Frame self;
  self.Text(Mask("d.txt")).Text(Mask("d.txt"));
  Call(kVlnSystemCopyFile, self);
  EXPECT_NE(self.Integer(), 0);
  EXPECT_EQ(ReadTestFile(dir.File("d.txt")), "bravo!") << "copying a file onto itself keeps it";

  Frame load;
  // The RAM text is recognised in any case. As target it takes in the file, as source, below, it
  // is written to one.
  load.Text(Mask("B.TXT")).Text(u"RAMTEXT");
  Call(kVlnSystemCopyFile, load);
  EXPECT_EQ(load.Integer(), 0);
  // Only the start is compared, as the text may hold more than the file's characters.
  EXPECT_EQ(VlnRamText().text.substr(0, 6), u"bravo!");
  Frame save;
  save.Text(u"RamText").Text(Mask("r.txt"));
  Call(kVlnSystemCopyFile, save);
  EXPECT_EQ(save.Integer(), 0);
  EXPECT_EQ(ReadTestFile(dir.File("r.txt")), "bravo!");

  Frame checkOnly;
  checkOnly.Text(Mask("B.TXT")).Text(Mask("f.txt"));
  // A check must leave the disk alone, so no target file may appear.
  Call(kVlnSystemCopyFile, checkOnly, false);
  EXPECT_FALSE(std::filesystem::exists(dir.File("f.txt")));
  VlnRamTextClear();
}

// Local time in Berlin: on 29 March 2026 the clocks go from 02:00 to 03:00
// (01:00 UTC), on 25 October 2026 from 03:00 back to 02:00 (01:00 UTC).
class SystemTimeZoneTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    // The zone setting belongs to the whole process, so the value found is kept for TearDown,
    // along with whether there was one at all.
    const char* tz = std::getenv("TZ");
    hadTz = tz != nullptr;
    if (tz) savedTz = tz;
    setenv("TZ", "Europe/Berlin", 1);
    // The C library takes over a changed TZ only when told to, here and after it is restored.
    tzset();
  }
  void TearDown() override {
    // A variable that was not set before is removed again; an empty value would not be the same.
    if (hadTz) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    SystemTest::TearDown();
  }
  // A moment as days with the time as a fraction, the form DateTime arguments have: 12:00 is 720
  // of 1440 minutes and adds 0.5.
  static double At(int y, int mo, int d, int h, int mi) {
    return VlnDateToDays(VlnPackDate(y, mo, d)) + (h * 60 + mi) / 1440.0;
  }
  double Convert(int32_t member, double days) {
    Frame f;
    f.Real(days);
    EXPECT_EQ(Call(member, f), 0);
    return f.Float();
  }
  bool hadTz = false;
  std::string savedTz;
};

TEST_F(SystemTimeZoneTest, LocalTimeAndUtcAcrossDaylightSavingChanges) {
  // Around the change in March the offset goes from one hour to two, so 00:30 UTC is 01:30 and
  // 01:30 UTC is 03:30. In October 00:30 and 01:30 UTC both give 02:30 local time.
  const struct {
    double utc;
    double local;
  } cases[] = {
      {At(2026, 1, 15, 12, 0), At(2026, 1, 15, 13, 0)},
      {At(2026, 3, 29, 0, 30), At(2026, 3, 29, 1, 30)},
      {At(2026, 3, 29, 1, 30), At(2026, 3, 29, 3, 30)},
      {At(2026, 7, 1, 22, 15), At(2026, 7, 2, 0, 15)},
      {At(2026, 10, 25, 0, 30), At(2026, 10, 25, 2, 30)},
      {At(2026, 10, 25, 1, 30), At(2026, 10, 25, 2, 30)},
      {At(2026, 10, 25, 2, 30), At(2026, 10, 25, 3, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utc);
    // A ten-millionth of a day is about 9 ms, which allows for rounding in the day fraction but
    // not for a wrong offset.
    EXPECT_NEAR(Convert(kVlnSystemUtcToLocal, c.utc), c.local, 1e-7);
  }
  // The way back is tried at times that occur once; 02:30 on 25 October stands for two moments and
  // is left out.
  EXPECT_NEAR(Convert(kVlnSystemLocalToUtc, At(2026, 3, 29, 3, 30)), At(2026, 3, 29, 1, 30), 1e-7);
  EXPECT_NEAR(Convert(kVlnSystemLocalToUtc, At(2026, 7, 2, 0, 15)), At(2026, 7, 1, 22, 15), 1e-7);
  EXPECT_NEAR(Convert(kVlnSystemLocalToUtc, At(2026, 12, 31, 23, 59)), At(2026, 12, 31, 22, 59), 1e-7);
}

TEST_F(SystemTimeZoneTest, TimesBefore1602FailOnlyWhenExecuting) {
  Frame early;
  // Noon on the last day before the range that ConvertTime accepts.
  early.Real(At(1601, 12, 31, 12, 0));
  EXPECT_EQ(Call(kVlnSystemUtcToLocal, early), -49);
  EXPECT_EQ(Object().ErrorText(), u"TimeStamp");
  Frame text;
  // An empty result slot is given a buffer that fits the text, so slot 0 is marked empty before
  // member 0 is called.
  text.f.Entry(0)->Type = kUserStackEmpty;
  Call(0, text);
  EXPECT_EQ(text.String(), u"TimeStamp") << "member 0 answers the error text";
  Frame checked;
  checked.Real(At(1601, 12, 31, 12, 0));
  // The same value passes as a check, since arguments need not have their real values then.
  EXPECT_EQ(Call(kVlnSystemLocalToUtc, checked, false), 0);
  Frame huge;
  // Far beyond any calendar day; it has to be refused before it is turned into a day number.
  huge.Real(1e300);
  EXPECT_EQ(Call(kVlnSystemLocalToUtc, huge), -49);
}

TEST(SystemTextTest, KeyLinesWithoutAFinalLineEnd) {
  // A carriage return alone ends a line too, and the last line needs no end at all.
  TVlnKeyValues keys;
  VlnParseKeyLines("a=1\r[s]\rb = 2", keys);
  // Counted before the lookups below, because looking up a missing key with [] would add it.
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys["A"], "1");
  EXPECT_EQ(keys["S.B"], "2");
}

}  // namespace
