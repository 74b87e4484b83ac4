/*
 * Tests the configuration file against stored fixtures of versions 14 to 20, and the entry list by
 * itself. The fixture tests check the loaded fields and then write the configuration again,
 * comparing bytes so that a field lost in either direction shows up. The damage tests shorten the
 * readable fixtures or alter their bytes and look at the resulting message. MessageOf turns the
 * outcome of a load into text for them.
 */
#include "app/forms/model/QelUIConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "foundation/hvObject.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Fixtures are read from the source tree, so the tests need it at run time.
std::string Fixture(const std::string& name) {
  return ReadTestFile((SourceRoot() / "app/forms/model/testdata" / name).string());
}

// Gives the text of a raised Exception, or a fixed text when f returns normally; the random damage
// test compares with that fixed text. Other exception types pass through and fail the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST(ConfigurationFile, Version19ReadAndWrittenByteForByte) {
  const std::string bytes = Fixture("config_v19.cfg");
  ASSERT_FALSE(bytes.empty());
  TQelUIConfiguration c;
  EXPECT_EQ(TQelConfigurationFile::FromBytes(bytes, c), TQelConfigurationLoad::Loaded);
  EXPECT_EQ(c.WindowState, 2);
  ASSERT_EQ(c.Entries.size(), 4u);

  auto* table = dynamic_cast<TQelTableWindowConfiguration*>(c.Entries[0].get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Name, "Kunden");
  EXPECT_EQ(table->Kind, 3);
  EXPECT_EQ(table->OpenFlag, 1);
  EXPECT_EQ(table->Width, 640);
  EXPECT_EQ(table->PageIndex, -1);
  ASSERT_EQ(table->GridMask->GetPageCount(), 1);
  EXPECT_EQ(table->GridMask->GetPage(0).GetElement(0).Name, "Spalte_Name");
  ASSERT_EQ(table->GridFormats.Formats.size(), 1u);
  EXPECT_EQ(table->GridFormats.FormName, "Kunden");

  auto* data = dynamic_cast<TQelDataWindowConfiguration*>(c.Entries[1].get());
  ASSERT_NE(data, nullptr);
  // The table class is the more derived one, so a data window entry must not cast to it.
  EXPECT_EQ(dynamic_cast<TQelTableWindowConfiguration*>(data), nullptr);
  EXPECT_EQ(data->SortOrder, "NachName");
  EXPECT_EQ(data->PageIndex, 2);
  TQelGridFormat* grid = data->GridFormats.FindFormat("GRID1");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->IndexOfColumn("ORT"), 1);
  EXPECT_EQ(grid->IndexOfColumn("Plz"), -1);
  EXPECT_EQ(grid->GetColumnWidth(0), 120);
  EXPECT_EQ(grid->GetColumnWidth(2), 0);
  EXPECT_EQ(grid->GetColumnWidth(-1), 0);
  EXPECT_EQ(grid->Columns[1].Caption, "Ort");

  // The form editor and the module have the base record only.
  EXPECT_EQ(dynamic_cast<TQelDataWindowConfiguration*>(c.Entries[2].get()), nullptr);
  EXPECT_EQ(c.Entries[2]->EditorFlag, 1);
  EXPECT_EQ(dynamic_cast<TQelDataWindowConfiguration*>(c.Entries[3].get()), nullptr);
  EXPECT_FALSE(c.Entries[3]->HasPlacement());

  // Comparing as hex keeps a failure readable, since the file holds binary numbers.
  EXPECT_EQ(HexOfBytes(TQelConfigurationFile::ToBytes(c)), HexOfBytes(bytes));
  TempDir dir;
  TQelConfigurationFile::Save(dir.File("Projekt.cfg"), c);
  EXPECT_EQ(ReadTestFile(dir.File("Projekt.cfg")), bytes);
}

TEST(ConfigurationFile, Versions15To18ReadInTheirOldLayoutAndWrittenAs19) {
  for (int v = 15; v <= 18; ++v) {
    SCOPED_TRACE("version " + std::to_string(v));
    TQelUIConfiguration c;
    ASSERT_EQ(TQelConfigurationFile::FromBytes(Fixture("config_v" + std::to_string(v) + ".cfg"), c),
              TQelConfigurationLoad::Loaded);
    ASSERT_EQ(c.Entries.size(), 4u);
    auto* table = dynamic_cast<TQelTableWindowConfiguration*>(c.Entries[0].get());
    ASSERT_NE(table, nullptr);
    // The grid mask came with version 17, so tables from versions 15 and 16 have no pages.
    EXPECT_EQ(table->GridMask->GetPageCount(), v >= 17 ? 1 : 0);
    EXPECT_EQ(table->GridFormats.Formats.size(), 1u);
    // Only version 18 keeps the sort order; the other old versions have a text at that place which
    // is dropped.
    EXPECT_EQ(table->SortOrder, v == 18 ? "NachOrt" : "");
    EXPECT_EQ(table->PageIndex, 0);  // older files: the first page
    auto* data = dynamic_cast<TQelDataWindowConfiguration*>(c.Entries[1].get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Name, "Kunden.Eingabe");
    EXPECT_EQ(data->Left, 30);
    EXPECT_EQ(data->SortOrder, v == 18 ? "NachOrt" : "");
    EXPECT_EQ(data->GridFormats.Formats[0]->Columns.size(), 2u);
    EXPECT_EQ(c.Entries[2]->Name, "Kunden.Eingabe");
    EXPECT_EQ(c.Entries[2]->EditorFlag, 1);
    EXPECT_EQ(c.Entries[3]->Kind, 5);

    // The next save writes version 19, which reads back the same.
    const std::string written = TQelConfigurationFile::ToBytes(c);
    // Offset 6 is the low byte of the version, right after the six magic bytes.
    EXPECT_EQ(written[6], 19);
    TQelUIConfiguration again;
    ASSERT_EQ(TQelConfigurationFile::FromBytes(written, again), TQelConfigurationLoad::Loaded);
    // Entries have no comparison of their own here, so a second write stands in for comparing the
    // two configurations.
    EXPECT_EQ(TQelConfigurationFile::ToBytes(again), written);
  }
}

TEST(ConfigurationFile, OldNewMissingAndForeignFiles) {
  TempDir dir;
  TQelUIConfiguration c;
  EXPECT_EQ(TQelConfigurationFile::Load(dir.File("Fehlt.cfg"), c), TQelConfigurationLoad::Missing);

  WriteTestFile(dir.File("Alt.cfg"), Fixture("config_v14.cfg"));
  // The name is given in another case on purpose: the file must still be found, and the renamed
  // one must keep the spelling on disk.
  EXPECT_EQ(TQelConfigurationFile::Load(dir.File("alt.CFG"), c), TQelConfigurationLoad::Renamed);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Alt.cfg")));
  EXPECT_EQ(ReadTestFile(dir.File("Alt.cf3")), Fixture("config_v14.cfg"));

  // The entry is added so that the empty list below proves that loading a too new file clears it.
  c.Entries.push_back(TQelUIConfiguration::CreateEntry(4, 0));
  WriteTestFile(dir.File("Neu.cfg"), Fixture("config_v20.cfg"));
  EXPECT_EQ(TQelConfigurationFile::Load(dir.File("Neu.cfg"), c), TQelConfigurationLoad::TooNew);
  EXPECT_TRUE(c.Entries.empty());
  EXPECT_TRUE(std::filesystem::exists(dir.File("Neu.cfg")));

  // An entry whose record names another kind than the entry's head would be
  // written back as a file that cannot be read.
  std::string mismatch = Fixture("config_v19.cfg");
  // The name starts at 20: magic 6, version 2, window state 1, count 4, kind 4, editor flag 1 and
  // the name's length 2. Its six letters put the record's own kind at 26.
  ASSERT_EQ(mismatch.substr(20, 6), "Kunden");
  ASSERT_EQ(mismatch[26], 3);
  // The entry's head still says 3, a table window, while the record now says 4, a data window.
  mismatch[26] = 4;
  EXPECT_EQ(MessageOf([&] { TQelConfigurationFile::FromBytes(mismatch, c); }),
            std::string(kQelCfgNotLoaded) + "Stream read error");

  std::string foreign = Fixture("config_v19.cfg");
  foreign[0] = 'X';
  EXPECT_EQ(MessageOf([&] { TQelConfigurationFile::FromBytes(foreign, c); }), kQelWrongCfgFile);
  // Three bytes are too few for the magic, which is reported like a foreign file.
  EXPECT_EQ(MessageOf([&] { TQelConfigurationFile::FromBytes("WVL", c); }), kQelWrongCfgFile);
}

TEST(ConfigurationList, EntriesByIdentity) {
  TQelUIConfiguration c;
  // The two bools tell which casts must succeed. Kind 3 without the flag passes both; with the
  // flag set, kinds 3 and 4 pass neither.
  const struct {
    int32_t kind;
    uint8_t editor;
    bool table, data;
  } classes[] = {{3, 0, true, true}, {4, 0, false, true}, {3, 1, false, false}, {4, 1, false, false},
                 {5, 0, false, false}, {7, 0, false, false}};
  for (const auto& k : classes) {
    auto e = TQelUIConfiguration::CreateEntry(k.kind, k.editor);
    EXPECT_EQ(dynamic_cast<TQelTableWindowConfiguration*>(e.get()) != nullptr, k.table) << k.kind;
    EXPECT_EQ(dynamic_cast<TQelDataWindowConfiguration*>(e.get()) != nullptr, k.data) << k.kind;
    EXPECT_EQ(e->Kind, k.kind);
    EXPECT_EQ(e->EditorFlag, k.editor);
  }
  for (const char* name : {"A", "B", "C"}) {
    auto e = TQelUIConfiguration::CreateEntry(4, 0);
    e->Name = name;
    // Each entry goes to the front, so the list ends up as C, B, A.
    c.MoveToFront(std::move(e));
  }
  EXPECT_EQ(c.Entries[0]->Name, "C");
  // The lower-case name must find "A"; the next two lookups differ only in editor flag or kind and
  // must fail.
  TQelFormConfiguration* a = c.Find("a", 4, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(c.Find("a", 4, 1), nullptr);
  EXPECT_EQ(c.Find("a", 3, 0), nullptr);
  // The order changes from C, B, A to A, C, B: the others keep their order among themselves.
  c.MoveToFront(a);
  EXPECT_EQ(c.Entries[0]->Name, "A");
  EXPECT_EQ(c.Entries[1]->Name, "C");
  c.Remove("c", 4, 0);
  ASSERT_EQ(c.Entries.size(), 2u);
  EXPECT_EQ(c.Entries[1]->Name, "B");
  c.SetWindowState(1);
  EXPECT_EQ(c.WindowState, 0);
  c.SetWindowState(2);
  EXPECT_EQ(c.WindowState, 2);
}

// Versions 14 and 20 are left out because they return before a body is read and so cannot give the
// configuration message.
const char* const kConfigFixtures[] = {"config_v15.cfg", "config_v16.cfg", "config_v17.cfg", "config_v18.cfg",
                                       "config_v19.cfg"};

TEST(ConfigurationFileDamage, EveryCutGivesTheConfigurationMessage) {
  for (const char* name : kConfigFixtures) {
    const std::string bytes = Fixture(name);
    // The full length is excluded, since it loads. Each shorter one must fail, so a fixture may
    // not carry spare bytes at its end.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      TQelUIConfiguration c;
      const std::string message = MessageOf([&] { TQelConfigurationFile::FromBytes(bytes.substr(0, cut), c); });
      // Cuts of 0 to 5 bytes break the magic, 6 and 7 lack a whole version, and from 8 on the body
      // is short. rfind with position 0 tests for a prefix, as the reason that follows varies.
      if (cut < 6)
        ASSERT_EQ(message, kQelWrongCfgFile) << name << " cut at " << cut;
      else
        ASSERT_EQ(message.rfind(kQelCfgNotLoaded, 0), 0u) << name << " cut at " << cut << ": " << message;
    }
  }
}

TEST(ConfigurationFileDamage, RandomByteChangesLoadOrGiveTheConfigurationMessage) {
  // With the default of 200 rounds the five fixtures give 1000 damaged files; the environment
  // variable allows longer runs.
  const int rounds = EnvironmentCount("VLN_DAMAGE_ROUNDS", 200);
  // The fixed seed repeats the same changes on each run, so a reported round can be reproduced.
  std::mt19937 random(67);
  for (const char* name : kConfigFixtures) {
    const std::string good = Fixture(name);
    for (int round = 0; round < rounds; ++round) {
      std::string bytes = good;
      const int changes = 1 + static_cast<int>(random() % 4);
      // Changes start at offset 8, leaving magic and version intact, so a failure has to come from
      // the body. The same byte may be hit twice.
      for (int i = 0; i < changes; ++i) bytes[8 + random() % (bytes.size() - 8)] = static_cast<char>(random());
      TQelUIConfiguration c;
      const std::string message = MessageOf([&] { TQelConfigurationFile::FromBytes(bytes, c); });
      // A load without an exception is accepted, because a changed byte may simply be another
      // valid value, such as a different width.
      if (message != "(no exception)") {
        EXPECT_EQ(message.rfind(kQelCfgNotLoaded, 0), 0u) << name << " round " << round << ": " << message;
      }
    }
  }
}

}  // namespace
