/*
 * Runs the history against real files in a temporary directory and compares its entries, the exact
 * text it writes and the menu items it makes. A history loads in its constructor, so a test that
 * needs certain settings writes them before constructing one. What was saved is checked either as
 * file text or by constructing a second history on the same settings file. Project files are
 * created on disk first, because loading and adding both pass over paths without a file.
 */
#include "app/shell/QelHistory.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

#include "foundation/testsupport/TempDir.h"

namespace {

// The history appends "\History" to this key, which gives the section below.
const char kProductKey[] = "Software\\Halvane\\VorlaneDB Studio 4";
// The expected file texts start with this header, so it must stay in step with kProductKey.
const char kSection[] = "[Software\\Halvane\\VorlaneDB Studio 4\\History]\n";

class QelHistoryTest : public ::testing::Test {
 protected:
  // The file does not exist until a test writes it or a history saves.
  std::string Settings() const { return dir.File("registry.ini"); }
  // A project file that exists.
  std::string Project(const std::string& name) {
    const std::string path = dir.File(name);
    // The content does not matter: the history only asks whether a regular file is there.
    WriteTestFile(path, "vln");
    return path;
  }
  // Loads afresh from disk, so the result is what the next start would see, not what a history
  // under test holds in memory.
  std::vector<std::string> Entries() {
    TQelHistory history(nullptr, Settings(), kProductKey);
    return history.Entries();
  }
  TempDir dir;
};

}  // namespace

// Without a settings file MaxHistory cannot be read, so the default of 10 applies and is then
// written out by the first save.
TEST_F(QelHistoryTest, FirstAddCreatesTheKeyWithTheDefaultMaximum) {
  TQelHistory history(nullptr, Settings(), kProductKey);
  EXPECT_TRUE(history.Entries().empty());
  EXPECT_EQ(history.Maximum(), 10);
  EXPECT_FALSE(std::filesystem::exists(Settings())) << "loading writes nothing";
  const std::string a = Project("Einkauf.vln");
  history.Add(a);
  EXPECT_EQ(ReadTestFile(Settings()), std::string(kSection) + "MaxHistory=dword:10\nLpApp1=sz:" + a + "\n");
}

TEST_F(QelHistoryTest, AddMovesAListedPathToTheTopAndTakesTheNewSpelling) {
  const std::string a = Project("A.vln"), b = Project("B.vln"), c = Project("Einkauf.vln");
  TQelHistory history(nullptr, Settings(), kProductKey);
  history.Add(c);
  history.Add(b);
  history.Add(a);
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{a, b, c}));
  history.Add(c);  // third moves to the top, no duplicate
  // From a, b, c the entry c is erased at index 2 and inserted at the front, which leaves a and b
  // in their order.
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{c, a, b}));
  // The same file in other letters replaces the entry with the new spelling.
  const std::string lower = dir.File("einkauf.vln");
  // Gives b, c, a, so that the respelled path is then found in the middle of the list and not
  // already on top.
  history.Add(b);
  history.Add(lower);
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{lower, b, a}));
  // The new spelling must have reached the settings file too.
  EXPECT_EQ(Entries(), (std::vector<std::string>{lower, b, a}));
}

TEST_F(QelHistoryTest, AFullListDropsTheOldest) {
  // A maximum without any LpApp value gives an empty list that still keeps the limit of 3.
  WriteTestFile(Settings(), std::string(kSection) + "MaxHistory=dword:3\n");
  const std::string p1 = Project("1.vln"), p2 = Project("2.vln"), p3 = Project("3.vln"), p4 = Project("4.vln");
  TQelHistory history(nullptr, Settings(), kProductKey);
  EXPECT_EQ(history.Maximum(), 3);
  for (const std::string& p : {p1, p2, p3, p4}) history.Add(p);
  // The fourth path makes four entries for a moment; the last one, p1, is then dropped.
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{p4, p3, p2}));
  EXPECT_EQ(ReadTestFile(Settings()), std::string(kSection) + "MaxHistory=dword:3\nLpApp1=sz:" + p4 +
                                          "\nLpApp2=sz:" + p3 + "\nLpApp3=sz:" + p2 + "\n");
}

TEST_F(QelHistoryTest, AddingAMissingFileChangesNothing) {
  const std::string a = Project("A.vln");
  TQelHistory history(nullptr, Settings(), kProductKey);
  history.Add(a);
  const std::string before = ReadTestFile(Settings());
  // Add returns before it touches the list or saves, so both must be as they were.
  history.Add(dir.File("Fehlt.vln"));
  EXPECT_EQ(history.Entries(), std::vector<std::string>{a});
  EXPECT_EQ(ReadTestFile(Settings()), before);
}

TEST_F(QelHistoryTest, ADeletedProjectIsGoneAfterTheNextStart) {
  const std::string a = Project("A.vln"), b = Project("B.vln");
  {
    TQelHistory history(nullptr, Settings(), kProductKey);
    history.Add(b);
    history.Add(a);
  }
  // Removed after the save: the settings still name a as LpApp1, and only the loading leaves it
  // out.
  std::filesystem::remove(a);
  TQelHistory history(nullptr, Settings(), kProductKey);
  QMenu menu;
  // An empty handler is allowed, as it is tested before each call.
  history.FillMenu(&menu, nullptr);
  ASSERT_EQ(menu.actions().size(), 1);
  // Captions number the loaded entries, not the stored values: b was LpApp2 and is now item 1.
  EXPECT_EQ(menu.actions()[0]->text().toStdString(), "&1: " + b);
  // Loading does not rewrite the settings, so the stale path stays in the file until a save such
  // as this one, which also renumbers b to LpApp1.
  history.Add(b);
  EXPECT_EQ(ReadTestFile(Settings()), std::string(kSection) + "MaxHistory=dword:10\nLpApp1=sz:" + b + "\n");
}

TEST_F(QelHistoryTest, DamagedSettingsGiveTheDefaultMaximum) {
  const std::string a = Project("A.vln"), b = Project("B.vln");
  struct Case {
    std::string values;
    std::vector<std::string> entries;
    int32_t maximum;
  };
  // A maximum that is missing, of the wrong type or out of range ends the loading before any path
  // is read, hence the empty lists. A path value of the wrong type ends it later: a is kept, b
  // behind it is not reached, and the maximum falls back from 5 to 10. A missing number is merely
  // skipped.
  const Case cases[] = {
      {"MaxHistory=dword:2\nLpApp1=sz:" + a + "\nLpApp2=sz:" + b + "\n", {a, b}, 2},
      {"LpApp1=sz:" + a + "\n", {}, 10},                                  // no maximum
      {"MaxHistory=sz:5\nLpApp1=sz:" + a + "\n", {}, 10},                 // wrong type
      {"MaxHistory=dword:0\nLpApp1=sz:" + a + "\n", {}, 10},              // outside 1 to 100
      {"MaxHistory=dword:101\nLpApp1=sz:" + a + "\n", {}, 10},
      {"MaxHistory=dword:2147483647\nLpApp1=sz:" + a + "\n", {}, 10},     // never read without end
      {"MaxHistory=dword:100\nLpApp1=sz:" + a + "\n", {a}, 100},
      {"MaxHistory=dword:5\nLpApp1=sz:" + a + "\nLpApp2=dword:1\nLpApp3=sz:" + b + "\n", {a}, 10},
      {"MaxHistory=dword:5\nLpApp2=sz:" + b + "\nLpApp4=sz:" + a + "\n", {b, a}, 5},  // gaps read as empty
      {"MaxHistory=dword:1\nLpApp1=sz:" + a + "\nLpApp2=sz:" + b + "\n", {a}, 1},
  };
  for (const Case& c : cases) {
    // Must come before the history is constructed, and replaces the settings of the case before.
    WriteTestFile(Settings(), kSection + c.values);
    TQelHistory history(nullptr, Settings(), kProductKey);
    EXPECT_EQ(history.Entries(), c.entries) << c.values;
    EXPECT_EQ(history.Maximum(), c.maximum) << c.values;
  }
}

TEST_F(QelHistoryTest, FillMenuReplacesTheItemsAndNamesTheChosenEntry) {
  const std::string a = Project("A&B.vln"), b = Project("B.vln");
  TQelHistory history(nullptr, Settings(), kProductKey);
  history.Add(a);
  history.Add(b);
  QMenu menu;
  // Stands for an item left from an earlier filling; it must be gone from the menu at once, even
  // though its deletion is deferred.
  menu.addAction("alt");
  std::vector<int> chosen;
  history.FillMenu(&menu, [&](int index) { chosen.push_back(index); });
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->text().toStdString(), "&1: " + b);
  // The ampersand is doubled so that the menu shows it instead of underlining the B.
  EXPECT_EQ(menu.actions()[1]->text().toStdString(), "&2: " + dir.File("A&&B.vln"));
  menu.actions()[1]->trigger();
  menu.actions()[0]->trigger();
  // The handler gets indexes from 0 while captions count from 1, so "&2" reports 1.
  EXPECT_EQ(chosen, (std::vector<int>{1, 0}));
}

TEST_F(QelHistoryTest, OtherKeysOfTheSettingsFileStay) {
  // LpApp9 lies within the maximum and is read, but names no existing file. Saving deletes the
  // whole History key first, which is why it vanishes while the other section stays.
  WriteTestFile(Settings(), "[Software\\Halvane\\Kasse]\nX=dword:1\n\n" + std::string(kSection) +
                                "MaxHistory=dword:10\nLpApp9=sz:alt\n");
  const std::string a = Project("A.vln");
  TQelHistory history(nullptr, Settings(), kProductKey);
  history.Add(a);
  EXPECT_EQ(ReadTestFile(Settings()), "[Software\\Halvane\\Kasse]\nX=dword:1\n\n" + std::string(kSection) +
                                          "MaxHistory=dword:10\nLpApp1=sz:" + a + "\n");
}
