// Test helpers for the table data file: a file system under test (the
// operating system's files of a scratch directory, or a compound file's
// inner files) wrapped to count and fail calls, a page manager of the
// test's own, and data files on both that record every error they report.
// Files are named bare ("t.dat"): in the scratch directory, or at the
// compound file's root.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/VlnDataFile1.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/testsupport/FileSystemUnderTest.h"
#include "engine/storage/testsupport/StorageTestSupport.h"
#include "foundation/testsupport/TempDir.h"

class DataFileEnv : public FileSystemUnderTest {
 public:
  explicit DataFileEnv(TestFileSystemKind kind);

  // A data file named name on the counting file system; its errors land in
  // errors.
  std::unique_ptr<TVlnDataFile1> Make(const std::string& name);
  // The bytes of a file, read and written past the code under test.
  std::vector<uint8_t> Bytes(const std::string& name) { return ReadWholeFile(File(name)); }
  void SetBytes(const std::string& name, const std::vector<uint8_t>& bytes) { WriteWholeFile(File(name), bytes); }

  CountingFileSystem fs{Base()};
  TVlnPageManager pm;
  std::vector<std::pair<int, std::string>> errors;
};

// The columns most tests use, added to a data file of the level set before.
// Types that the level lacks are left out.  Returns the AddField results
// summed (0 when every column was accepted).
int AddSampleColumns(TVlnDataFile1& f);

// A record of the sample columns: the name, the amount, the record id.
std::vector<uint8_t> SampleRecord(TVlnDataFile1& f, const std::string& name, int16_t amount, int32_t id);
std::string NameOf(TVlnDataFile1& f, const std::vector<uint8_t>& record);
int16_t AmountOf(TVlnDataFile1& f, const std::vector<uint8_t>& record);
