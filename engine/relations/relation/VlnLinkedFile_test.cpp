// The linked-file resolver over the table of stored names every reader
// shares.
#include "engine/relations/relation/VlnLinkedFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/relations/testsupport/LinkedFileCases.h"
#include "foundation/testsupport/TempDir.h"

namespace {

TEST(LinkedFileResolver, OnlyRegularFilesInsideTheFolderAreFollowed) {
  TempDir temp;
  const std::string folder = temp.File("db");
  std::filesystem::create_directories(folder);
  for (const LinkedFileCase& c : MakeLinkedFileCases(folder)) {
    SCOPED_TRACE(c.stored);
    // Three stale bytes go in, so the content check below also shows that the reader empties the
    // caller's buffer.
    std::vector<uint8_t> content{1, 2, 3};
    TVlnLinkedFile result;
    EXPECT_EQ(VlnReadLinkedFile(folder, c.stored, content, result), c.reason == lfrFollowed);
    EXPECT_EQ(result.Reason, c.reason) << VlnLinkedFileReasonText(result.Reason);
    EXPECT_EQ(std::string(content.begin(), content.end()), c.content);
    // Resolving alone must give the same reason as reading. A file that exists but fails to open
    // would break this, as the resolver does not open it.
    EXPECT_EQ(VlnResolveLinkedFile(folder, c.stored).Reason, c.reason);
    if (c.reason == lfrFollowed) {
      // Path comes from realpath, so the prefix is the canonical folder; rfind at position 0 tests
      // for a leading match.
      EXPECT_EQ(result.Path.rfind(std::filesystem::canonical(folder).string() + "/", 0), 0u);
    }
  }
  TVlnLinkedFile empty;
  std::vector<uint8_t> content;
  // An empty name returns before the folder is looked at.
  EXPECT_FALSE(VlnReadLinkedFile(folder, "", content, empty));
  EXPECT_EQ(empty.Reason, lfrEmptyName);
  // The folder given relative works as well as an absolute one.
  EXPECT_EQ(VlnResolveLinkedFile(folder + "/sub/..", "plain.bin").Reason, lfrFollowed);
  RemoveLinkedFileOutside(folder);
}

}  // namespace
