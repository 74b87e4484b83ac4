/*
 * Checks the path conversions in both directions, a round trip through them, the cutting of paths
 * into parts and the case folding of Windows-1252 text. The conversions and the folding run a
 * table of cases through one loop, which prints the input of a failing case; the parts are checked
 * one by one.
 */
#include "app/shell/model/QelProjectPaths.h"

#include <gtest/gtest.h>

#include "app/shell/model/QelTextFolding.h"

namespace {

TEST(ProjectPaths, StoredPathsMadeAbsolute) {
  struct Case {
    const char* base;
    const char* stored;
    const char* memory;
  };
  // Two "..\" take off Projekt and anna, so "..\..\x.dat" ends at /home/x.dat.
  const Case cases[] = {
      {"/home/anna/Projekt/", "Kunden.frm", "/home/anna/Projekt/Kunden.frm"},
      {"/home/anna/Projekt/", ".\\Kunden.frm", "/home/anna/Projekt/Kunden.frm"},
      {"/home/anna/Projekt/", "Formulare\\Kunden.frm", "/home/anna/Projekt/Formulare/Kunden.frm"},
      {"/home/anna/Projekt/", "..\\Daten\\Kunden.dat", "/home/anna/Daten/Kunden.dat"},
      {"/home/anna/Projekt/", "..\\..\\x.dat", "/home/x.dat"},
      {"/home/anna/Projekt/", "", "/home/anna/Projekt/"},
      {"/home/anna/Projekt/", "Daten\\", "/home/anna/Projekt/Daten/"},
      // Kept as they stand: a drive names nothing here, "\" leads into a
      // single-file database; a native absolute path needs nothing.
      {"/home/anna/Projekt/", "C:\\Daten\\Kunden.dat", "C:\\Daten\\Kunden.dat"},
      {"/home/anna/Projekt/", "d:Kunden.dat", "d:Kunden.dat"},
      {"/home/anna/Projekt/", "\\Kunden.dat", "\\Kunden.dat"},
      {"/home/anna/Projekt/", "/srv/Kunden.dat", "/srv/Kunden.dat"},
  };
  for (const Case& c : cases) EXPECT_EQ(QelMakeAbsolutePath(c.base, c.stored), c.memory) << c.stored;
}

TEST(ProjectPaths, PathsInMemoryMadeRelative) {
  struct Case {
    const char* base;
    const char* memory;
    const char* stored;
  };
  // /srv/x.dat shares no folder with the base, so all 3 base folders are climbed. The base folder
  // itself gives an empty text, which QelMakeAbsolutePath turns back into the base.
  const Case cases[] = {
      {"/home/anna/Projekt/", "/home/anna/Projekt/Kunden.frm", "Kunden.frm"},
      {"/home/anna/Projekt/", "/home/anna/Projekt/Formulare/Kunden.frm", "Formulare\\Kunden.frm"},
      {"/home/anna/Projekt/", "/home/anna/Daten/Kunden.dat", "..\\Daten\\Kunden.dat"},
      {"/home/anna/Projekt/", "/srv/x.dat", "..\\..\\..\\srv\\x.dat"},
      {"/home/anna/Projekt/", "/home/anna/Projekt/", ""},
      {"/home/anna/Projekt/", "/home/anna/Projekt/Daten/", "Daten\\"},
      // Folder names compare without regard to case, as names are found.
      {"/home/anna/PROJEKT/", "/home/Anna/projekt/Kunden.frm", "Kunden.frm"},
      {"/home/anna/Projekt/", "C:\\Daten\\Kunden.dat", "C:\\Daten\\Kunden.dat"},
      {"/home/anna/Projekt/", "\\Kunden.dat", "\\Kunden.dat"},
      {"/home/anna/Projekt/", "", ""},
      {"/home/anna/Projekt/", "schon\\relativ.frm", "schon\\relativ.frm"},
  };
  for (const Case& c : cases) EXPECT_EQ(QelMakeRelativePath(c.base, c.memory), c.stored) << c.memory;
}

TEST(ProjectPaths, RelativeAndBackGivesTheSamePath) {
  const char* base = "/a/b/c/";
  // /a/x.y becomes "..\..\x.y" and must come back the same. Shared folders are spelled here as in
  // the base, because the way back takes their spelling from the base and not from the path.
  for (const char* path : {"/a/b/c/d.x", "/a/x.y", "/a/b/c/d/e/f.g", "/z/y.x", "/a/b/c/"})
    EXPECT_EQ(QelMakeAbsolutePath(base, QelMakeRelativePath(base, path)), path) << path;
}

TEST(ProjectPaths, Parts) {
  EXPECT_EQ(QelExtractFileName("C:\\Andere\\KUNDEN.DAT"), "KUNDEN.DAT");
  EXPECT_EQ(QelExtractFileName("/p/Kunden.dat"), "Kunden.dat");
  EXPECT_EQ(QelExtractFilePath("/p/Kunden.dat"), "/p/");
  EXPECT_EQ(QelExtractFilePath("Kunden.dat"), "");
  // The dot belongs to the folder p.d, so the file has no extension.
  EXPECT_EQ(QelExtractFileExt("/p.d/Kunden"), "");
  EXPECT_EQ(QelExtractFileExt("/p/Kunden.vlnd"), ".vlnd");
  EXPECT_EQ(QelChangeFileExt("/p.d/Projekt.vln", ".vlnd"), "/p.d/Projekt.vlnd");
  // With no extension to replace, the new one is appended.
  EXPECT_EQ(QelChangeFileExt("/p.d/Projekt", ".vlnd"), "/p.d/Projekt.vlnd");
}

TEST(TextFolding, Windows1252CaseFolding) {
  struct Case {
    std::string a, b;
    bool same;
  };
  // The letters are raw Windows-1252 bytes. 0xD7 and 0xF7 lie 0x20 apart just like 0xC4 and 0xE4,
  // so folding by distance alone would join × and ÷; 0x8A to 0x9A (0x10) and 0x9F to 0xFF (0x60)
  // need distances of their own.
  const Case cases[] = {
      {"Kunden", "kUNDEN", true},
      {"\xC4rger", "\xE4RGER", true},     // Ärger
      {"\xD6\xDC", "\xF6\xFC", true},     // ÖÜ / öü
      {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", true},  // Š Œ Ž Ÿ
      {"\xC0\xDE", "\xE0\xFE", true},     // À Þ
      {"\xD7", "\xF7", false},            // × and ÷ are no letters
      {"\xDF", "SS", false},              // ß stays itself
      {"Kunden", "Kunden ", false},
      {"", "", true},
      {"a", "b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(QelSameText(c.a, c.b), c.same) << c.a << " / " << c.b;
  // By raw bytes "abc" would come after "ABD", as a is 0x61 and A is 0x41; folded, c against d
  // decides.
  EXPECT_LT(QelCompareText("abc", "ABD"), 0);
  // After an equal start the longer text is the greater one.
  EXPECT_GT(QelCompareText("abcd", "ABC"), 0);
  EXPECT_EQ(QelCompareText("\xC4", "\xE4"), 0);
}

}  // namespace
