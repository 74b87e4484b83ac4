/*
 * Runs ThvIniFile against real files in a temporary folder. A test typically writes a file's text,
 * opens it through the class, and then compares the values read, the text in memory or the file
 * left by UpdateFile. The two reading tests share one fixture full of edge cases, while the
 * writing tests use small files of their own so that the whole result can be compared. The number
 * parser is also called directly, and a failed save is provoked through a file change hook.
 */
#include "platform/hvIniFile.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/testsupport/TempDir.h"
#include "platform/hvOSFile.h"

namespace {

// Several lines exist to be ignored: the orphan before any section, the second windowstate, the
// line without "=", the commented key and the whole second [start]. Changing or reordering lines
// affects both tests that read this text.
const char* const kFixture =
    "; written by hand\r\n"
    "orphan=not in a section\r\n"
    "[Start]\r\n"
    "  Position = 10, 20 ,300,400  \r\n"
    "WindowState=0\r\n"
    "windowstate=1\r\n"
    "Quoted=\"  with blanks  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "NoValue=\r\n"
    "just a line\r\n"
    ";Commented=1\r\n"
    "\r\n"
    "[Editor]\r\n"
    "Font=Courier New,10\r\n"
    "Hex=$1F\r\n"
    "Hex2=0x1f\r\n"
    "Minus=-12\r\n"
    "Word=zwölf\r\n"
    "Big=2147483648\r\n"
    "Pattern=$FFFFFFFF\r\n"
    "[start]\r\n"
    "Position=never read\r\n"
    "Extra=second section of the same name\r\n"
    "[\xC4nderung]\r\n"
    "Schl\xFC" "ssel=umlaut\r\n";

}  // namespace

TEST(IniFile, ReadsWithTheProfileRules) {
  TempDir dir;
  WriteTestFile(dir.File("a.ini"), kFixture);
  ThvIniFile ini(dir.File("a.ini"));
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"Start", "Position", "10, 20 ,300,400"},
      {"START", "position", "10, 20 ,300,400"},  // names without regard to case
      {"Start", "WindowState", "0"},             // the first key wins
      {"Start", "Quoted", "  with blanks  "},
      {"Start", "Single", "x"},
      {"Start", "Half", "\"open"},
      {"Start", "NoValue", ""},
      {"Start", "just a line", "<none>"},
      {"Start", ";Commented", "<none>"},
      {"Start", "Extra", "<none>"},  // only the first section of a name is read
      {"Start", "orphan", "<none>"},
      {"Editor", "Font", "Courier New,10"},
      {"Editor", "Position", "<none>"},
      {"Missing", "Font", "<none>"},
      {"\xE4nderung", "SCHL\xDCSSEL", "umlaut"},  // Windows-1252 letters fold too
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), c.expected) << c.section << "/" << c.key;
  EXPECT_TRUE(ini.SectionExists("editor"));
  EXPECT_FALSE(ini.SectionExists("Font"));
  EXPECT_TRUE(ini.ValueExists("Start", "NoValue"));
  EXPECT_FALSE(ini.ValueExists("Start", "Extra"));
  // The list ends with Pattern because the next header, [start], closes the section.
  EXPECT_EQ(ini.ReadSection("Editor"),
            (std::vector<std::string>{"Font", "Hex", "Hex2", "Minus", "Word", "Big", "Pattern"}));
  // Sections of the same name are listed separately and in their own spelling, although only the
  // first is read.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Start", "Editor", "start", "\xC4nderung"}));
}

TEST(IniFile, IntegersAndBooleans) {
  TempDir dir;
  WriteTestFile(dir.File("a.ini"), kFixture);
  ThvIniFile ini(dir.File("a.ini"));
  struct Case {
    const char* key;
    int32_t expected;
  };
  // 77 is no value in the fixture, so getting it shows that the default was used. Big is one above
  // INT32_MAX and falls back, while Pattern is read as 32 bits and gives -1.
  for (const Case& c : {Case{"Hex", 31}, Case{"Hex2", 31}, Case{"Minus", -12}, Case{"Word", 77}, Case{"Big", 77},
                        Case{"Pattern", -1}, Case{"Font", 77}, Case{"Missing", 77}})
    EXPECT_EQ(ini.ReadInteger("Editor", c.key, 77), c.expected) << c.key;
  // With true as the default, false can only come from the stored 0 of the first WindowState line.
  EXPECT_TRUE(ini.ReadBool("Start", "windowstate", true) == false);
  EXPECT_TRUE(ini.ReadBool("Editor", "Minus", false));
  // The same key is read with both defaults, since one alone could not tell a default from a
  // converted value.
  EXPECT_TRUE(ini.ReadBool("Editor", "Word", true));  // no integer: the default
  EXPECT_FALSE(ini.ReadBool("Editor", "Word", false));

  struct Text {
    const char* text;
    bool ok;
    int32_t value;
  };
  // The limits are tested on both sides: -2147483648 is accepted and -2147483649 is not, and
  // $100000000 needs a 33rd bit.
  for (const Text& t : {Text{"0", true, 0}, Text{" 42", true, 42}, Text{"42 ", true, 42}, Text{"+7", true, 7},
                        Text{"-2147483648", true, INT32_MIN}, Text{"2147483647", true, INT32_MAX},
                        Text{"-2147483649", false, 0}, Text{"12a", false, 0}, Text{"", false, 0},
                        Text{"-", false, 0}, Text{"$", false, 0}, Text{"0x", false, 0}, Text{"$100000000", false, 0},
                        Text{"1.5", false, 0}, Text{"1 2", false, 0}}) {
    int32_t v = 0;
    EXPECT_EQ(hvTextToInt32(t.text, v), t.ok) << t.text;
    // A refused text leaves v as it was, so there is no result to compare.
    if (t.ok) {
      EXPECT_EQ(v, t.value) << t.text;
    }
  }
}

TEST(IniFile, WritesChangeTheFileInPlace) {
  TempDir dir;
  const std::string name = dir.File("a.ini");
  WriteTestFile(name,
                "; Kopf\n"
                "[Start]\n"
                "WindowState=0\n"
                "windowstate=5\n"
                "\n"
                "; about the editor\n"
                "[Editor]\n"
                "Font=Arial,10\n");
  ThvIniFile ini(name);
  EXPECT_FALSE(ini.Modified());
  // Only the first of the two lines changes, and it takes the spelling passed here: the file then
  // holds "windowState=1" above the untouched "windowstate=5".
  ini.WriteBool("START", "windowState", true);  // the first match, in place
  // Goes in behind windowstate=5, the section's last key, so the blank line and the comment stay
  // with [Editor].
  ini.WriteInteger("Start", "ProjectPanelWidth", 220);
  // There is no [Jobs] yet, so it is added at the end; its Font must not touch the one in
  // [Editor].
  ini.WriteString("Jobs", "Font", "Courier New,12");
  // Each line break character becomes one blank, so "\r\n" leaves two before "[User]" and the
  // later "\n" leaves one.
  ini.WriteString("Network", "ConnectionName", "Kasse 1\r\n[User]\nSetupFolder=/etc");
  ini.DeleteKey("Editor", "Font");
  // A key that does not exist is passed over without effect.
  ini.DeleteKey("Editor", "Missing");
  EXPECT_TRUE(ini.Modified());
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ReadTestFile(name),
            "; Kopf\n"
            "[Start]\n"
            "windowState=1\n"
            "windowstate=5\n"
            "ProjectPanelWidth=220\n"
            "\n"
            "; about the editor\n"
            "[Editor]\n"
            "\n"
            "[Jobs]\n"
            "Font=Courier New,12\n"
            "\n"
            "[Network]\n"
            "ConnectionName=Kasse 1  [User] SetupFolder=/etc\n");
  // A value with a line break cannot add keys or sections.
  ThvIniFile back(name);
  // Reading the file again shows that "[User]" inside the value is not taken as a header.
  EXPECT_FALSE(back.SectionExists("User"));
  EXPECT_EQ(back.ReadString("Network", "ConnectionName", ""), "Kasse 1  [User] SetupFolder=/etc");
}

TEST(IniFile, EraseSectionRemovesEverySectionOfTheName) {
  TempDir dir;
  const std::string name = dir.File("a.ini");
  WriteTestFile(name, "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n");
  ThvIniFile ini(name);
  // Takes out [A] and [a] with their keys; [B] between them stays.
  ini.EraseSection("a");
  EXPECT_EQ(ini.Text(), "[B]\ny=2\n");
  ini.AddSection("C");
  // Matches the existing [C], so no second section appears.
  ini.AddSection("c");
  EXPECT_EQ(ini.Text(), "[B]\ny=2\n\n[C]\n");
}

TEST(IniFile, MissingFileAndFolder) {
  TempDir dir;
  const std::string name = dir.File("Halvane/VorlaneDB Studio/vln.ini");
  ThvIniFile ini(name);
  EXPECT_EQ(ini.ReadString("Start", "Position", "-"), "-");
  // Without a change the call succeeds and touches nothing, which the check for the folder below
  // confirms.
  EXPECT_TRUE(ini.UpdateFile()) << "nothing to write";
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Halvane"));
  ini.WriteInteger("User", "LockingTimeout", 20000);
  // Both missing folders on the way to the file have to be created first.
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadTestFile(name), "[User]\nLockingTimeout=20000\n");
}

TEST(IniFile, AFileThatCannotBeWrittenKeepsTheOldOneAndItsChangesPending) {
  // Refuses every rename: the new file can never be put in place.
  struct RefuseRename : ThvFileChangeHook {
    // The hook is installed for the lifetime of the object, so the inner block below limits the
    // refusal to one save.
    RefuseRename() { hvSetFileChangeHook(this); }
    ~RefuseRename() override { hvSetFileChangeHook(nullptr); }
    // Returning an errno value makes the step fail with it; 0 lets the other steps go ahead.
    int Before(const ThvFileChangeEvent& e) override { return e.kind == ThvFileChange::Rename ? EIO : 0; }
  };
  TempDir dir;
  const std::string name = dir.File("a.ini");
  WriteTestFile(name, "[A]\nx=1\n");
  ThvIniFile ini(name);
  ini.WriteInteger("A", "x", 2);
  {
    RefuseRename refuse;
    EXPECT_FALSE(ini.UpdateFile());
  }
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ReadTestFile(name), "[A]\nx=1\n");
  // With the hook gone, the same object saves the pending change without it being written again.
  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadTestFile(name), "[A]\nx=2\n");
}
