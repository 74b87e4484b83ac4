// A table data file wired to a session's services the way the engine table
// wires it: its errors become the session's last error, and the session log
// that records them never shows the table password.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFile1.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvMemoryFileSystem.h"
#include "foundation/VlnErrors.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// The returned file's error callback holds services by reference, so the services must outlive the
// file. The storage gets the session number and the file system's address in the same step.
std::unique_ptr<TVlnDataFile1> DataFileFor(TVlnPageManager& pm, ThvFileSystem& fs, TVlnServices& services,
                                           const std::string& name) {
  auto storage = std::make_unique<TVlnClientStorage>(pm, services.SessionNumber(), &fs);
  storage->SetName(name);
  return std::make_unique<TVlnDataFile1>(
      std::move(storage), [&services](int n, const std::string& argument) { services.SetError(n, argument); });
}

TEST(ServicesDataFile, ErrorsBecomeTheSessionsLastErrorWithoutThePassword) {
  TempDir dir;
  TVlnPageManager pm;
  ThvMemoryFileSystem fs;
  TVlnServices services(1);
  services.SetTempDirectory(dir.Path().string() + "/");
  // Level 4 is the highest the services keep, so the search at the end covers the most detailed
  // log.
  ASSERT_EQ(services.SetLogLevel(4), 0);

  auto f = DataFileFor(pm, fs, services, "kunden.dat");
  f->SetLevel(4);
  f->SetEncryptionMethod(temBlowfish);
  f->SetPassword(u"Streng;Geheim");
  ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0, 10), 0);
  // The name alone makes the duplicate: the differing second argument doesn't help. The refused
  // call returns the same negated number that the callback leaves in the session.
  EXPECT_EQ(f->AddField("Name", 2, u"", u"", 0, 0), -vleDuplicateIdentifier);
  EXPECT_EQ(services.ErrorNumber(), -vleDuplicateIdentifier);
  EXPECT_EQ(services.ErrorArgument(), u"Name");
  ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
  std::vector<uint8_t> record(f->RecordLength(), 0);
  EXPECT_EQ(f->ReadRecord(100000, record.data()), -vleReadError);  // past the file
  EXPECT_EQ(services.ErrorNumber(), -vleReadError);
  EXPECT_EQ(services.ErrorArgument(), u"kunden.dat");
  f->CloseFile();

  auto other = DataFileFor(pm, fs, services, "kunden.dat");
  // The second file object has no fields yet, and the missing definition is reported before the
  // existing file of that name. With one field added, the same call gets as far as the name clash.
  EXPECT_EQ(other->CreateFile(nullptr, nullptr), -vleNoDefinition);
  ASSERT_EQ(other->AddField("Name", 1, u"", u"", 0, 10), 0);
  EXPECT_EQ(other->CreateFile(nullptr, nullptr), -vleTableFileExists);
  EXPECT_EQ(services.GetErrorText(), VlnErrorText(vleTableFileExists, "kunden.dat"));

  // Level 0 closes the log, so the file is complete before it is read.
  services.SetLogLevel(0);
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) log += ReadTestFile(entry.path().string());
  // Shows that the log was really written and read; the two searches below would also succeed on
  // an empty text. They look for each half of the password separately, so a part of it would show
  // too.
  EXPECT_NE(log.find("kunden.dat"), std::string::npos);
  EXPECT_EQ(log.find("Streng"), std::string::npos);
  EXPECT_EQ(log.find("Geheim"), std::string::npos);
  fs.DeleteFile("kunden.dat");
}

}  // namespace
