/*
 * Checks loading and saving against stored fixtures of versions 18, 19 and 20 and against damaged
 * copies of them. A LoadedFixture puts the bytes into a fresh temporary folder and loads from
 * there, so expected paths are built on that folder. Saving is compared byte for byte where the
 * fixture is already version 20, and by loading again where the version changes. The damage tests
 * at the end hand cut or altered bytes to LoadFromBytes and accept only the refusal messages, so a
 * bare stream error fails them.
 */
#include "app/shell/model/QelProjectFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "app/shell/model/QelFileBytes.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"

namespace {

std::string Fixture(const std::string& name) {
  return ReadTestFile((SourceRoot() / "app/shell/model/testdata" / name).string());
}

// The fixture copied into a fresh folder and loaded from there, as the
// frame opens a project.
struct LoadedFixture {
  explicit LoadedFixture(const std::string& name) : bytes(Fixture(name)) {
    folder = dir.Path().string() + "/";
    WriteTestFile(dir.File("Projekt.vln"), bytes);
    // FileName comes first: LoadFromFile opens it, and relative paths are resolved against its
    // folder.
    project.FileName = dir.File("Projekt.vln");
    project.LoadFromFile();
  }
  TempDir dir;
  std::string folder;
  std::string bytes;
  TQelProject project;
};

// The cast to a reference throws std::bad_cast for another element type, so a wrong type fails the
// test instead of yielding a null pointer.
TQelProjectForm& FormAt(TQelProjectFamily& f, int i) { return dynamic_cast<TQelProjectForm&>(f.GetElement(i)); }

TEST(ProjectFile, Version20ReadsEveryField) {
  // An empty fixture would otherwise make the LoadedFixture constructor throw the not-a-project
  // message, hiding the cause.
  ASSERT_FALSE(Fixture("project_v20.vln").empty());
  LoadedFixture l("project_v20.vln");
  TQelProject& p = l.project;
  EXPECT_EQ(p.FormatVersion, 20);
  // Texts stay single bytes as in the file: 0xE4 is ä in Latin-1, with no conversion to UTF-8.
  EXPECT_EQ(p.Name, "Auftr\xE4ge");
  EXPECT_EQ(p.GetMasterPassword(), "Geheim");
  EXPECT_EQ(p.GetAdminPassword(), "Chef");
  EXPECT_EQ(p.Copyright, "(c) Muster GmbH");
  EXPECT_EQ(p.Edition, "Profi");
  EXPECT_EQ(p.Authors, "Anna M\xFCller, Jens Kr\xE4mer");
  EXPECT_EQ(p.Version, 3);
  EXPECT_EQ(p.Revision, 7);
  EXPECT_EQ(p.Description, "Adressen und Auftr\xE4ge");
  EXPECT_EQ(p.Reserved, "reserviert");
  EXPECT_EQ(p.GetApplicationType(), atSDI);
  EXPECT_TRUE(p.GetIncludePassword());
  EXPECT_EQ(p.IconFile, l.folder + "Bilder/Auftrag.ico");
  EXPECT_EQ(p.GetHelpLevel(), hlContext);
  EXPECT_EQ(p.LinkConditions, "Kunden.Nr=Auftrag.KdNr");
  EXPECT_EQ(p.Database.Name, "ProjectDb");
  EXPECT_EQ(p.Database.Location, l.folder + "Daten/");
  EXPECT_EQ(p.GetDatabaseLocation(), l.folder + "Daten/");

  ASSERT_EQ(p.GetFamilyCount(), 2);
  TQelProjectFamily& kunden = p.GetFamily(0);
  EXPECT_EQ(kunden.Name, "Kunden");
  EXPECT_EQ(kunden.FileName, l.folder + "Daten/Kunden.dat");
  EXPECT_EQ(kunden.GetRights(), 0x000F);
  EXPECT_EQ(kunden.GetPosition(), tpProject);
  EXPECT_EQ(kunden.GetPassword(), "Kunde1");
  EXPECT_EQ(kunden.UnwrapKey(0x0BADF00D), 0x12345678u);
  ASSERT_EQ(kunden.GetElementCount(), 5);
  TQelProjectForm& eingabe = FormAt(kunden, 0);
  EXPECT_EQ(eingabe.Name, "Eingabe");
  EXPECT_EQ(eingabe.FileName, l.folder + "Formulare/Eingabe.frm");
  EXPECT_EQ(eingabe.Flags, 0xFEFF);
  EXPECT_EQ(eingabe.GetModule().Name, "Eingabe");
  EXPECT_EQ(eingabe.GetModule().FileName, l.folder + "Formulare/Eingabe.mod");
  EXPECT_EQ(eingabe.GetModule().Form, &eingabe);
  EXPECT_EQ(eingabe.GetModule().GetCompleteName(), "Kunden.Eingabe.Eingabe");
  EXPECT_TRUE(eingabe.HasModule());
  EXPECT_NE(dynamic_cast<TQelProjectReport*>(&kunden.GetElement(1)), nullptr);
  EXPECT_EQ(kunden.GetElement(1).FileName, l.folder + "Berichte/Liste.ber");
  EXPECT_NE(dynamic_cast<TQelProjectJob*>(&kunden.GetElement(2)), nullptr);
  EXPECT_NE(dynamic_cast<TQelProjectModule*>(&kunden.GetElement(3)), nullptr);
  // The pointer must name the family the project now owns, though the element was made while that
  // family was still being read.
  EXPECT_EQ(kunden.GetElement(3).Family, &kunden);
  TQelProjectForm& suche = FormAt(kunden, 4);
  EXPECT_EQ(suche.GetRights(), frAppend);
  EXPECT_EQ(suche.GetUsage(), fuFormContext);
  EXPECT_FALSE(suche.HasModule());

  TQelProjectFamily& artikel = p.GetFamily(1);
  // This table lies beside Daten/, not inside it, so its stored path has to climb one level first.
  EXPECT_EQ(artikel.FileName, l.folder + "Lager/Artikel.dat");
  EXPECT_TRUE(artikel.GetExclusive());
  EXPECT_EQ(artikel.GetRights(), trAppend | trEdit | trIndex);
  EXPECT_EQ(artikel.PositionWord, 0x0102);
  EXPECT_EQ(artikel.GetPosition(), tpInstall);  // the high byte travels unchanged
  EXPECT_EQ(artikel.GetPassword(), "");
  EXPECT_EQ(artikel.UnwrapKey(0x0BADF00D), 0xFFFFFFFFu);
  // The literal is split because a hex escape takes every hex digit that follows, and the e would
  // be read as part of the number.
  EXPECT_EQ(FormAt(artikel, 0).Name, "Gr\xF6\xDF" "e");
  EXPECT_EQ(FormAt(artikel, 0).FileName, l.dir.Path().parent_path().string() + "/Gemeinsam/Gr\xF6\xDF" "e.frm");
  EXPECT_EQ(FormAt(artikel, 0).Flags, 0);  // a 0 stays 0 in version 20
}

// Byte equality shows that nothing is lost between reading and writing, including the turn from
// relative to absolute paths and back. Only version 20 fixtures qualify, since older ones are
// saved in the newer layout.
TEST(ProjectFile, OurWriterGivesTheFixturesBytes) {
  for (const char* name : {"project_v20.vln", "project_v20_single.vln"}) {
    LoadedFixture l(name);
    std::vector<std::string> unsaved;
    EXPECT_EQ(HexOfBytes(l.project.SaveToBytes(&unsaved)), HexOfBytes(l.bytes)) << name;
    EXPECT_TRUE(unsaved.empty());
    // Through the file, and loaded again, the same bytes.
    l.project.SaveToFile();
    EXPECT_EQ(ReadTestFile(l.dir.File("Projekt.vln")), l.bytes) << name;
  }
}

TEST(ProjectFile, OlderVersionsReadAndWrittenAs20) {
  {
    LoadedFixture l("project_v19.vln");
    TQelProject& p = l.project;
    EXPECT_EQ(p.FormatVersion, 19);
    EXPECT_EQ(p.GetMasterPassword(), "");
    EXPECT_EQ(p.GetAdminPassword(), "Chef");
    TQelProjectFamily& kunden = p.GetFamily(0);
    EXPECT_EQ(FormAt(kunden, 0).Flags, 0xFFFF);  // 0 means every flag in version 19
    EXPECT_EQ(FormAt(kunden, 0).GetUsage() & fuFormContext, fuFormContext);
    EXPECT_EQ(FormAt(kunden, 1).Flags, 0x1001);
    EXPECT_EQ(FormAt(kunden, 0).GetModule().FileName, l.folder + "Eingabe.mod");
    // This project keeps its database one level above its own folder, and the table path follows
    // the database.
    const std::string parent = std::filesystem::path(l.dir.Path()).parent_path().string() + "/";
    EXPECT_EQ(p.Database.Location, parent + "Daten/");
    EXPECT_EQ(kunden.FileName, parent + "Daten/Kunden.dat");
    // There is no master password, so the file holds neither table password nor key and both keep
    // their initial values.
    EXPECT_EQ(kunden.GetPassword(), "");
    EXPECT_EQ(kunden.StoredKey, 0u);

    TQelProject again;
    // Same folder, other name: the relative paths must resolve to the same places as in p.
    again.FileName = l.dir.File("Zwei.vln");
    again.LoadFromBytes(p.SaveToBytes());
    EXPECT_EQ(again.FormatVersion, 20);
    // The 0 was widened to 0xFFFF on reading and is saved that way. Written as 0 it would stay 0
    // under version 20 and lose its meaning.
    EXPECT_EQ(FormAt(again.GetFamily(0), 0).Flags, 0xFFFF);
    EXPECT_EQ(again.GetFamily(0).FileName, kunden.FileName);
    EXPECT_EQ(again.Database.Location, p.Database.Location);
  }
  {
    LoadedFixture l("project_v18.vln");
    TQelProject& p = l.project;
    EXPECT_EQ(p.FormatVersion, 18);
    EXPECT_EQ(p.IconFile, l.folder + "app.ico");  // leftovers after the zero ignored
    EXPECT_EQ(p.Database.Location, l.folder);
    EXPECT_EQ(p.Database.Name, "");
    TQelProjectFamily& kunden = p.GetFamily(0);
    EXPECT_EQ(kunden.FileName, l.folder + "Kunden.dat");
    EXPECT_EQ(FormAt(kunden, 0).Flags, 0);  // the 0 rule is version 19's
    EXPECT_FALSE(FormAt(kunden, 0).HasModule());
    EXPECT_EQ(FormAt(kunden, 0).GetModule().FileName, l.folder);  // the empty path made absolute
    EXPECT_EQ(kunden.GetElement(1).FileName, l.folder + "Module/Kunden.mod");
    EXPECT_EQ(kunden.GetPassword(), "alt");
    EXPECT_EQ(kunden.StoredKey, 77u);
  }
  {
    LoadedFixture l("project_v18_no_tables.vln");
    EXPECT_EQ(l.project.GetFamilyCount(), 0);  // a count of -1
  }
}

TEST(ProjectFile, SingleFileDatabaseAndOtherDrive) {
  LoadedFixture l("project_v20_single.vln");
  TQelProject& p = l.project;
  EXPECT_EQ(p.Database.Location, l.folder + "Einzeldatei.vlnd");
  EXPECT_EQ(p.Database.GetDatabaseType(), dtSingleFile);
  // A leading backslash or a drive letter marks a path that is not joined to the database folder.
  EXPECT_EQ(p.GetFamily(0).FileName, "\\Kunden.dat");
  EXPECT_EQ(p.GetFamily(1).FileName, "C:\\Andere\\ADRESSEN.DAT");
  EXPECT_EQ(p.FindFamilyByName("adressen.dat"), &p.GetFamily(1));
  EXPECT_EQ(p.IconFile, "");
}

TEST(ProjectFile, WithoutMasterPasswordTablePasswordsAreNotStoredAndReported) {
  LoadedFixture l("project_v20.vln");
  TQelProject& p = l.project;
  // Both directions only ask whether the scrambled text is empty, so clearing it is enough to drop
  // the master password.
  p.ScrambledMasterPassword.clear();
  std::vector<std::string> unsaved;
  const std::string bytes = p.SaveToBytes(&unsaved);
  EXPECT_EQ(unsaved, std::vector<std::string>{"Kunden"});  // Artikel's password is empty
  TQelProject again;
  again.FileName = p.FileName;
  again.LoadFromBytes(bytes);
  for (int i = 0; i < again.GetFamilyCount(); ++i) {
    EXPECT_EQ(again.GetFamily(i).GetPassword(), "");
    EXPECT_EQ(again.GetFamily(i).StoredKey, 0u);
  }
  // Shows that the stream stayed in step. Had the reader expected a password behind the first
  // table, the second would start at the wrong byte.
  EXPECT_EQ(again.GetFamily(1).FileName, p.GetFamily(1).FileName);
  EXPECT_EQ(p.SaveToFile(), std::vector<std::string>{"Kunden"});
}

TEST(ProjectFile, NewProjectRoundTripKeepsAbsolutePaths) {
  TempDir dir;
  TQelProject p;
  p.FileName = dir.File("Neu.vln");
  // The relative path has 104 characters, 100 plus .ico, against the 80 the fixed field holds. The
  // cut applies to the stored path, so the folder does not count.
  p.IconFile = dir.File(std::string(100, 'i') + ".ico");
  auto f = std::make_unique<TQelProjectFamily>();
  f->Name = "Kunden";
  f->FileName = dir.File("Kunden.dat");
  auto form = std::make_unique<TQelProjectForm>();
  form->Name = "E";
  form->FileName = dir.File("sub/E.frm");
  f->AddElement(std::move(form));
  p.AddFamily(std::move(f));
  p.SaveToFile();

  TQelProject back;
  back.FileName = dir.File("NEU.VLN");  // found whatever its case
  back.LoadFromFile();
  EXPECT_EQ(back.GetFamily(0).FileName, dir.File("Kunden.dat"));
  EXPECT_EQ(back.GetFamily(0).GetElement(0).FileName, dir.File("sub/E.frm"));
  EXPECT_EQ(back.Database.Location, dir.Path().string() + "/");
  // The icon path is cut to 80 characters.
  EXPECT_EQ(back.IconFile, dir.Path().string() + "/" + std::string(80, 'i'));
  // Neither number is set above, so 1 is what a new project starts with.
  EXPECT_EQ(back.Version, 1);
  EXPECT_EQ(back.Revision, 1);
}

TEST(ProjectFile, RefusedFiles) {
  const std::string good = Fixture("project_v20.vln");
  // Overwrites in place without changing the length, so offsets found in the good file hold in the
  // copy.
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // Offsets into the v20 fixture: the first table's element count sits
  // after its name, file name, flag word and position word.
  const size_t firstTable = good.find(std::string("\x06\x00Kunden\x0a\x00Kunden.dat", 20));
  ASSERT_NE(firstTable, std::string::npos);
  // The two texts take 2 + 6 and 2 + 10 bytes, 20 in all, and the two words another 4.
  const size_t elementCount = firstTable + 20 + 4;
  const size_t firstCode = elementCount + 2;
  // Offset 6 is the version word behind the magic: 0x11 is 17, 0xFFFF is -1. A count of 0x7FFF
  // asks for 32767 elements of at least 6 bytes, 196602 in all, more than the bytes left. The last
  // case drops the final byte of the database location.
  const Case cases[] = {
      {"magic", patched(0, "WVLNPX"), kQelNotAProjectFile},
      {"empty", "", kQelNotAProjectFile},
      {"version 17", patched(6, std::string("\x11\x00", 2)), kQelOldProjectFile},
      {"version -1", patched(6, std::string("\xff\xff", 2)), kQelOldProjectFile},
      {"list element", patched(firstCode, std::string("\x04\x00", 2)), kQelProjectHoldsList},
      {"unknown element 0", patched(firstCode, std::string("\x00\x00", 2)), kQelProjectHoldsUnknownElement},
      {"unknown element 6", patched(firstCode, std::string("\x06\x00", 2)), kQelProjectHoldsUnknownElement},
      {"element count too big", patched(elementCount, std::string("\xff\x7f", 2)), kQelNotAProjectFile},
      {"cut", good.substr(0, good.size() - 1), kQelNotAProjectFile},
  };
  for (const Case& c : cases) {
    TQelProject p;
    p.FileName = "/tmp/x/P.vln";
    try {
      p.LoadFromBytes(c.bytes);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
  // File system errors keep their own type and are not turned into a format message.
  TQelProject p;
  p.FileName = "/nonexistent-folder/P.vln";
  EXPECT_THROW(p.LoadFromFile(), EInOutError);
  EXPECT_THROW(p.SaveToFile(), EInOutError);
}

TEST(ProjectFile, VersionAbove20ReadsLike20) {
  std::string bytes = Fixture("project_v20.vln");
  // Low byte of the little-endian version, so 20 becomes 21.
  bytes[6] = 21;
  TQelProject p;
  p.FileName = "/tmp/x/P.vln";
  p.LoadFromBytes(bytes);
  EXPECT_EQ(p.FormatVersion, 21);
  EXPECT_EQ(p.GetFamilyCount(), 2);
}

TEST(ProjectFile, TextsTooLongForTheFileAreRefusedOnSaving) {
  TQelProject p;
  p.FileName = "/tmp/x/P.vln";
  // A text's length is stored in two bytes, at most 65535, so 70000 characters cannot be written.
  p.Description = std::string(70000, 'd');
  EXPECT_THROW(p.SaveToBytes(), EStreamError);
}

}  // namespace

namespace {

const char* const kProjectFixtures[] = {"project_v18.vln", "project_v18_no_tables.vln", "project_v19.vln",
                                        "project_v20.vln", "project_v20_single.vln"};

TEST(ProjectFileDamage, EveryCutGivesTheProjectFileMessage) {
  for (const char* name : kProjectFixtures) {
    const std::string bytes = Fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    // Stops one short of the full size, since the whole file must load. The format has no optional
    // tail within a version, so no cut may pass as a shorter file.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      TQelProject p;
      p.FileName = "/tmp/x/P.vln";
      try {
        p.LoadFromBytes(bytes.substr(0, cut));
        ADD_FAILURE() << name << " cut at " << cut << ": loaded";
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), kQelNotAProjectFile) << name << " cut at " << cut;
      }
    }
  }
}

TEST(ProjectFileDamage, RandomByteChangesLoadOrGiveAProjectMessage) {
  const int rounds = EnvironmentCount("VLN_DAMAGE_ROUNDS", 300);
  // The fixed seed repeats the same damage in each run. The generator runs on from fixture to
  // fixture, so a round reported for a later fixture recurs only with the same number of rounds.
  std::mt19937 random(67);
  for (const char* name : kProjectFixtures) {
    const std::string good = Fixture(name);
    for (int round = 0; round < rounds; ++round) {
      std::string bytes = good;
      const int changes = 1 + static_cast<int>(random() % 4);
      // A change can hit the same place twice or write the value already there, and some changes
      // only alter a text, so a round that still loads is accepted.
      for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
      TQelProject p;
      p.FileName = "/tmp/x/P.vln";
      try {
        p.LoadFromBytes(bytes);
      } catch (const Exception& e) {
        const std::string m = e.what();
        EXPECT_TRUE(m == kQelNotAProjectFile || m == kQelOldProjectFile || m == kQelProjectHoldsList ||
                    m == kQelProjectHoldsUnknownElement)
            << name << " round " << round << ": " << m;
      }
    }
  }
}

}  // namespace
