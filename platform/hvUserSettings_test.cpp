/*
 * Checks the per-user settings store: where its folder lies, and how ThvRegistry keeps typed
 * values under backslash-separated keys in a text file. The tests pin the exact file text as well
 * as the read results, so a change to the format shows up even if writing and reading still agree.
 * Each test that needs a file works in its own TempDir.
 */
#include "platform/hvUserSettings.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "foundation/testsupport/ScopedEnv.h"
#include "foundation/testsupport/TempDir.h"

namespace {

const char kKey[] = "Software\\Halvane\\VorlaneDB Studio 4\\History";

}  // namespace

TEST(UserSettings, ConfigFolderFromTheEnvironment) {
  struct Case {
    std::optional<std::string> xdg, home;
    const char* expected;
  };
  // Trailing slashes collapse to one, and an empty or relative XDG_CONFIG_HOME counts as unset, so
  // HOME plus "/.config/" is used. Without an absolute HOME the result is empty.
  const Case cases[] = {
      {"/home/anna/.cfg", "/home/anna", "/home/anna/.cfg/"},
      {"/home/anna/.cfg//", "/home/anna", "/home/anna/.cfg/"},
      {std::nullopt, "/home/anna", "/home/anna/.config/"},
      {"", "/home/anna/", "/home/anna/.config/"},
      {"relative/cfg", "/home/anna", "/home/anna/.config/"},  // only absolute paths count
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "relative", ""},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(hvUserConfigFolder(), c.expected) << c.xdg.value_or("<unset>") << " " << c.home.value_or("<unset>");
  }
}

TEST(UserSettings, ValuesKeepTheirTypesInTheFile) {
  TempDir dir;
  const std::string name = dir.File("registry.ini");
  {
    ThvRegistry reg(name);
    EXPECT_FALSE(reg.KeyExists(kKey));
    reg.WriteInteger(kKey, "MaxHistory", 10);
    reg.WriteString(kKey, "LpApp1", "/home/anna/Einkauf.vln");
    // The outer backslashes are not part of the key: it is saved as [Software\Halvane\Other] and
    // found again below without them.
    reg.WriteString("\\Software\\Halvane\\Other\\", "Leer", "");
    ASSERT_TRUE(reg.Save());
  }
  EXPECT_EQ(ReadTestFile(name),
            "[Software\\Halvane\\VorlaneDB Studio 4\\History]\n"
            "MaxHistory=dword:10\n"
            "LpApp1=sz:/home/anna/Einkauf.vln\n"
            "\n"
            "[Software\\Halvane\\Other]\n"
            "Leer=sz:\n");
  // A second object on the same file, so the values below come from what Save wrote.
  ThvRegistry reg(name);
  EXPECT_TRUE(reg.KeyExists("software\\halvane\\vorlanedb studio 4\\history"));
  int32_t n = 0;
  std::string s;
  EXPECT_EQ(reg.ReadInteger(kKey, "maxhistory", n), ThvRegistryRead::Ok);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(reg.ReadString(kKey, "LpApp1", s), ThvRegistryRead::Ok);
  EXPECT_EQ(s, "/home/anna/Einkauf.vln");
  EXPECT_EQ(reg.ReadString(kKey, "MaxHistory", s), ThvRegistryRead::WrongType);
  EXPECT_EQ(reg.ReadInteger(kKey, "LpApp1", n), ThvRegistryRead::WrongType);
  // An absent value and an absent key both give Missing, distinct from a value of the other type.
  EXPECT_EQ(reg.ReadInteger(kKey, "LpApp2", n), ThvRegistryRead::Missing);
  EXPECT_EQ(reg.ReadString("Software\\Nowhere", "LpApp1", s), ThvRegistryRead::Missing);
  EXPECT_EQ(reg.ReadString("Software\\Halvane\\Other", "Leer", s), ThvRegistryRead::Ok);
  EXPECT_EQ(s, "");
  EXPECT_EQ(reg.ValueNames(kKey), (std::vector<std::string>{"MaxHistory", "LpApp1"}));
}

TEST(UserSettings, DamagedValuesReadAsTheWrongType) {
  TempDir dir;
  const std::string name = dir.File("registry.ini");
  WriteTestFile(name,
                "[Software\\Halvane\\VorlaneDB Studio 4\\History]\n"
                "MaxHistory=10\n"
                "A=dword:ten\n"
                "B=dword:99999999999\n"
                "C=text\n");
  ThvRegistry reg(name);
  // Starts at 5 to show that a failed read leaves the caller's variable alone.
  int32_t n = 5;
  std::string s;
  // In turn: no type prefix, no number after the prefix, and a number beyond 32 bits.
  for (const char* value : {"MaxHistory", "A", "B"}) EXPECT_EQ(reg.ReadInteger(kKey, value, n), ThvRegistryRead::WrongType);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(reg.ReadString(kKey, "C", s), ThvRegistryRead::WrongType);
}

TEST(UserSettings, DeleteKeyTakesTheKeysBelowButNotItsNeighbours) {
  TempDir dir;
  ThvRegistry reg(dir.File("registry.ini"));
  reg.WriteInteger("Software\\A", "x", 1);
  reg.WriteInteger("Software\\A\\History", "x", 2);
  // Shares the text "Software\A" but is not below it, so a bare prefix comparison would delete it
  // too.
  reg.WriteInteger("Software\\AB", "x", 3);
  reg.WriteInteger("software\\a\\history\\deeper", "x", 4);
  reg.DeleteKey("SOFTWARE\\A");
  EXPECT_FALSE(reg.KeyExists("Software\\A"));
  EXPECT_FALSE(reg.KeyExists("Software\\A\\History"));
  EXPECT_FALSE(reg.KeyExists("Software\\A\\History\\Deeper"));
  EXPECT_TRUE(reg.KeyExists("Software\\AB"));
  // The key created anew must be empty: the x=2 written before the deletion may not reappear.
  reg.CreateKey("Software\\A\\History");
  EXPECT_TRUE(reg.KeyExists("Software\\A\\History"));
  EXPECT_TRUE(reg.ValueNames("Software\\A\\History").empty());
}
