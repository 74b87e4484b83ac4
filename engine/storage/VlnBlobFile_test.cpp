#include "engine/storage/VlnBlobFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/VlnEncryption.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/testsupport/FileSystemUnderTest.h"
#include "engine/storage/testsupport/BlockFileFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvMemory.h"

namespace {

std::string Le32(int32_t v) {
  std::string s(4, '\0');
  ThvMemory::WriteInteger(reinterpret_cast<uint8_t*>(s.data()), 0, v);
  return s;
}

int32_t Int(const std::string& bytes, size_t at) {
  return ThvMemory::ReadInteger(reinterpret_cast<const uint8_t*>(bytes.data()), at);
}

// A block file written by hand: the header and blocks of block size bytes,
// each a link and a payload (padded with zeros).
struct Image {
  int32_t blockSize;
  std::string bytes;

  Image(int32_t size, int32_t head, int32_t count, int32_t storedSize)
      : blockSize(size), bytes(Le32(head) + Le32(count) + Le32(storedSize)) {
    bytes.resize(static_cast<size_t>(size), '\0');
  }
  Image& Block(int32_t link, const std::string& payload) {
    std::string b = Le32(link) + payload;
    b.resize(static_cast<size_t>(blockSize), '\0');
    bytes += b;
    return *this;
  }
};

// Every test runs over the operating system's files and over a compound
// file's inner files; files are named bare (the scratch directory or the
// compound file's root) and their bytes read and written past the code
// under test.
class BlockFileTest : public ::testing::TestWithParam<TestFileSystemKind>, public FileSystemUnderTest {
 protected:
  BlockFileTest() : FileSystemUnderTest(GetParam()) {}

  std::unique_ptr<TVlnClientStorage> Storage(const std::string& name, TVlnPageManager& manager) {
    auto s = std::make_unique<TVlnClientStorage>(manager, 1, &fs);
    s->SetName(name);
    return s;
  }
  std::unique_ptr<TVlnMemoFile> Memo(const std::string& name = "t.mmo", TVlnPageManager* manager = nullptr) {
    return std::make_unique<TVlnMemoFile>(Storage(name, manager ? *manager : pm));
  }
  std::unique_ptr<TVlnBlobFile> Blob(const std::string& name = "t.blb") {
    return std::make_unique<TVlnBlobFile>(Storage(name, pm));
  }
  std::unique_ptr<TVlnMemoFile> NewMemo() {
    auto m = Memo();
    EXPECT_EQ(m->CreateFile(), 0);
    EXPECT_EQ(m->Open(false, false), 0);
    return m;
  }
  std::unique_ptr<TVlnBlobFile> NewBlob(int32_t blockSize) {
    auto b = Blob();
    b->SetBlockSize(blockSize);
    EXPECT_EQ(b->CreateFile(), 0);
    EXPECT_EQ(b->Open(false, false), 0);
    return b;
  }
  std::string Bytes(const std::string& name) {
    const std::vector<uint8_t> bytes = ReadWholeFile(File(name));
    return std::string(bytes.begin(), bytes.end());
  }
  void SetBytes(const std::string& name, const std::string& bytes) {
    WriteWholeFile(File(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  // Block n of a file as stored.
  std::string StoredBlock(const std::string& name, int32_t n, int32_t size) {
    return Bytes(name).substr(static_cast<size_t>(n) * size, static_cast<size_t>(size));
  }
  // The chain from a first block, following the stored links.
  std::vector<int32_t> Chain(const std::string& name, int32_t first, int32_t size) {
    std::string b = Bytes(name);
    std::vector<int32_t> chain;
    for (int32_t n = first; n > 0 && chain.size() < 100; n = Int(b, static_cast<size_t>(n) * size)) chain.push_back(n);
    return chain;
  }

  ThvFileSystem& fs = Base();
  TVlnPageManager pm;
};

INSTANTIATE_TEST_SUITE_P(FileSystems, BlockFileTest, AllTestFileSystems(),
                         [](const auto& info) { return TestFileSystemName(info.param); });

// --- memo files ---------------------------------------------------------------------

TEST_P(BlockFileTest, MemoTextIsStoredByteForByte) {
  auto m = NewMemo();
  m->Flush();
  EXPECT_EQ(HexOfBytes(Bytes("t.mmo").substr(0, 12)), "01 00 00 00 00 00 00 00 00 01 00 00");
  // A lone LF, CR LF, a lone CR and two LFs all end up as single 13s.
  const int32_t first = m->WriteText(0, "Hello\r\nWorld\nx\ry\n\nz");
  ASSERT_EQ(first, 1);
  m->Flush();
  EXPECT_EQ(HexOfBytes(Bytes("t.mmo").substr(0, 12)), "02 00 00 00 01 00 00 00 00 01 00 00");
  EXPECT_EQ(HexOfBytes(StoredBlock("t.mmo", 1, 256).substr(0, 23)),
            HexOfBytes(BytesFromHex("ff ff ff ff") + "Hello\rWorld\rx\ry\r\rz" + std::string(1, '\0')));
  EXPECT_EQ(StoredBlock("t.mmo", 1, 256).substr(23), std::string(233, '\0'));

  std::string text;
  ASSERT_EQ(m->ReadText(first, text, false, -1), 0);
  EXPECT_EQ(text, "Hello\r\nWorld\r\nx\r\ny\r\n\r\nz");
  ASSERT_EQ(m->Read(first, text), 0);
  EXPECT_EQ(text, "Hello\r\nWorld\r\nx\r\ny\r\n\r\nz");
  ASSERT_EQ(m->ReadText(first, text, true, -1), 0);
  EXPECT_EQ(text, "Hello World x y  z");
  EXPECT_EQ(m->MemoTextLength(first), 23);
  EXPECT_EQ(m->MemoTextLength(0), 0);
  EXPECT_EQ(m->ReadText(0, text, false, -1), 0);
  EXPECT_EQ(text, "");
}

TEST_P(BlockFileTest, MemoTextsAroundWholePayloads) {
  struct Case {
    size_t length;
    std::vector<int32_t> chain;
  };
  // A text of exactly k * 252 characters ends with a block holding only
  // the terminator.
  const Case cases[] = {{251, {1}}, {252, {1, 2}}, {253, {1, 2}}, {504, {1, 2, 3}}, {505, {1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    auto m = NewMemo();
    std::string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
    ASSERT_EQ(m->WriteText(0, text), 1);
    m->Flush();
    EXPECT_EQ(Chain("t.mmo", 1, 256), c.chain);
    EXPECT_EQ(m->BlockCount(), static_cast<int32_t>(c.chain.size()));
    std::string last = StoredBlock("t.mmo", c.chain.back(), 256);
    EXPECT_EQ(last[4 + c.length % 252], '\0');
    if (c.length % 252 == 0) {
      EXPECT_EQ(Int(last, 0), -1);
    }
    std::string back;
    ASSERT_EQ(m->ReadText(1, back, false, -1), 0);
    EXPECT_EQ(back, text);
    EXPECT_EQ(m->MemoTextLength(1), static_cast<int32_t>(c.length));
    // A limit inside a later block stops the text there.
    const size_t limit = c.length > 3 ? c.length - 3 : 0;
    ASSERT_EQ(m->ReadText(1, back, false, static_cast<int32_t>(limit)), 0);
    EXPECT_EQ(back, text.substr(0, limit));
  }
}

TEST_P(BlockFileTest, MemoTextEndsAtItsFirstTerminatorAndAtTheLimit) {
  auto m = NewMemo();
  int32_t zero = m->WriteText(0, std::string("ab\0cd", 5));
  int32_t eof = m->WriteText(0, "ab\x1a" "cd");
  std::string text;
  ASSERT_EQ(m->ReadText(zero, text, false, -1), 0);
  EXPECT_EQ(text, "ab");
  ASSERT_EQ(m->ReadText(eof, text, false, -1), 0);
  EXPECT_EQ(text, "ab");

  int32_t lines = m->WriteText(0, "abcd\r\nef");
  struct Case {
    int32_t maximum;
    const char* expected;
  };
  // A line end that would cross the limit is left out whole.
  for (const Case& c : {Case{0, ""}, Case{4, "abcd"}, Case{5, "abcd"}, Case{6, "abcd\r\n"}, Case{7, "abcd\r\ne"},
                        Case{50, "abcd\r\nef"}}) {
    ASSERT_EQ(m->ReadText(lines, text, false, c.maximum), 0);
    EXPECT_EQ(text, c.expected) << c.maximum;
  }
  ASSERT_EQ(m->ReadText(lines, text, true, 5), 0);
  EXPECT_EQ(text, "abcd ");
}

// What a memo's stored bytes read as, byte by byte: the text ends at the
// first 0 or 26, a 13 reads as a line end, a lone 10 as a blank.
std::string MemoTextOfPayloads(const std::vector<std::string>& payloads) {
  std::string text;
  for (const std::string& payload : payloads) {
    for (const char c : payload) {
      const auto b = static_cast<uint8_t>(c);
      if (b == 0 || b == 26) return text;
      text += b == 13 ? std::string("\r\n") : b == 10 ? std::string(" ") : std::string(1, c);
    }
  }
  return text;
}

TEST_P(BlockFileTest, MemoTextFindsEverySpecialByteWhereverItLies) {
  // Each special byte, and bytes beside them that are kept (below 27 too,
  // or with the high bit set), at every place in an eight-byte word and
  // across a block's end; a second line end a word later.
  const std::string kinds = std::string("\0\n\r\x1a\t\x01\x19\x1b\x9a\xff", 10);
  for (const char kind : kinds) {
    for (size_t at : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 243, 244, 247, 248, 250, 251}) {
      SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<uint8_t>(kind)) << " at " << at);
      std::string first(252, 'a');
      for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>('a' + i % 26);
      first[at] = kind;
      if (at + 9 < first.size()) first[at + 9] = '\r';
      const std::string second = std::string("\t\xe4z\r") + "end";
      SetBytes("c.mmo", Image(256, 3, 2, 256).Block(2, first).Block(-1, second).bytes);
      auto m = Memo("c.mmo");
      ASSERT_EQ(m->Open(false, false), 0);
      std::string text;
      ASSERT_EQ(m->ReadText(1, text, false, -1), 0);
      EXPECT_EQ(text, MemoTextOfPayloads({first, second}));
    }
  }
}

TEST_P(BlockFileTest, OldTablesKeepMemosInTheOemCodePage) {
  auto m = NewMemo();
  m->SetTableLevel(1);
  int32_t first = m->WriteText(0, "\xe4\xdf\r\n");  // "äß" in the ANSI code page
  m->Flush();
  EXPECT_EQ(HexOfBytes(StoredBlock("t.mmo", first, 256).substr(4, 4)), "84 e1 0d 00");
  std::string text;
  ASSERT_EQ(m->ReadText(first, text, false, -1), 0);
  EXPECT_EQ(text, "\xe4\xdf\r\n");
  m->SetTableLevel(2);
  ASSERT_EQ(m->ReadText(first, text, false, -1), 0);
  EXPECT_EQ(text, "\x84\xe1\r\n");
}

TEST_P(BlockFileTest, RewritingWritesTheNewChainFirstAndFreedBlocksAreReusedLastFreedFirst) {
  auto m = NewMemo();
  const std::string twoBlocks(300, 'a');
  int32_t a = m->WriteText(0, twoBlocks);  // 1, 2
  int32_t b = m->WriteText(0, "b");        // 3
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, 3);
  // The new text goes into a new block; only then the old chain is freed.
  int32_t c = m->WriteText(a, "c");
  EXPECT_EQ(c, 4);
  EXPECT_EQ(m->FreeListHead(), 1);
  m->Flush();
  EXPECT_EQ(Chain("t.mmo", 1, 256), (std::vector<int32_t>{1, 2, 5}));  // the free list: 1, 2, end
  std::string text;
  ASSERT_EQ(m->ReadText(c, text, false, -1), 0);
  EXPECT_EQ(text, "c");

  // The next write takes the freed blocks, then grows the file.
  int32_t d = m->WriteText(0, std::string(600, 'd'));
  EXPECT_EQ(d, 1);
  m->Flush();
  EXPECT_EQ(Chain("t.mmo", d, 256), (std::vector<int32_t>{1, 2, 5}));
  EXPECT_EQ(m->BlockCount(), 5);
  EXPECT_EQ(m->FreeListHead(), 6);

  // Chains freed one after the other are taken back newest first.
  ASSERT_EQ(m->FreeChain(b), 0);
  ASSERT_EQ(m->FreeChain(c), 0);
  EXPECT_EQ(m->WriteText(0, "e"), c);
  EXPECT_EQ(m->WriteText(0, "f"), b);
  EXPECT_EQ(m->WriteText(0, "g"), 6);
  // An empty text stores nothing and frees the old chain.
  EXPECT_EQ(m->WriteText(d, ""), 0);
  EXPECT_EQ(m->FreeListHead(), d);
}

TEST_P(BlockFileTest, EmptyFileLeavesNoDataBlocks) {
  auto m = NewMemo();
  m->WriteText(0, std::string(1000, 'x'));
  ASSERT_EQ(m->EmptyFile(), 0);
  EXPECT_EQ(m->BlockCount(), 0);
  EXPECT_EQ(m->FreeListHead(), 1);
  EXPECT_EQ(m->WriteText(0, "y"), 1);
  m->Flush();
  EXPECT_EQ(HexOfBytes(Bytes("t.mmo").substr(0, 12)), "02 00 00 00 01 00 00 00 00 01 00 00");
  EXPECT_EQ(m->FileSize(), 8192);  // one tile of the page cache
}

TEST_P(BlockFileTest, AnAbandonedFreeListHandsOutNoBlockAgainAndKeepsEveryChain) {
  auto m = NewMemo();
  const int32_t kept = m->WriteText(0, std::string(300, 'k'));  // 1, 2
  const int32_t freed = m->WriteText(0, "f");                    // 3
  ASSERT_EQ(m->FreeChain(freed), 0);
  ASSERT_EQ(m->FreeListHead(), freed);
  ASSERT_EQ(m->AbandonFreeList(), 0);
  EXPECT_EQ(m->FreeListHead(), 4);
  EXPECT_EQ(m->BlockCount(), 3);
  // The freed block stays unused; new chains grow the file.
  EXPECT_EQ(m->WriteText(0, "n"), 4);
  m->Flush();
  EXPECT_EQ(HexOfBytes(Bytes("t.mmo").substr(0, 8)), "05 00 00 00 04 00 00 00");
  std::string text;
  ASSERT_EQ(m->ReadText(kept, text, false, -1), 0);
  EXPECT_EQ(text, std::string(300, 'k'));
}

TEST_P(BlockFileTest, ChainCheckTellsCirclesFromSharedBlocks) {
  struct Case {
    const char* name;
    Image image;
    int16_t verdict;
  };
  const std::string full(252, 'x');
  const Case cases[] = {
      {"healthy", Image(256, 3, 4, 256).Block(2, full).Block(-1, "end").Block(4, "").Block(5, ""), 0},
      {"chain in a circle", Image(256, 4, 3, 256).Block(2, full).Block(1, full).Block(-1, "x"), 1},
      {"free list in a circle", Image(256, 2, 3, 256).Block(-1, "x").Block(3, "").Block(2, ""), 1},
      {"two chains share a block", Image(256, 4, 3, 256).Block(3, full).Block(3, full).Block(-1, "x"), 2},
      {"chain runs into the free list", Image(256, 2, 2, 256).Block(2, full).Block(3, ""), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBytes("c.mmo", c.image.bytes);
    auto m = Memo("c.mmo");
    ASSERT_EQ(m->Open(false, false), 0);
    EXPECT_EQ(m->CheckChains(), c.verdict);
  }
}

TEST_P(BlockFileTest, ReadAllLinksReportsAFileShorterThanItsHeader) {
  SetBytes("s.mmo", Image(256, 1, 3, 256).Block(2, std::string(252, 'x')).Block(-1, "y").bytes);
  auto m = Memo("s.mmo");
  ASSERT_EQ(m->Open(false, false), 0);
  std::vector<TVlnBlockLinkEntry> entries;
  int32_t head = 0;
  // The page cache reads the file in whole tiles: blocks past its end read as
  // zeros, so the header's three blocks are all there to look at.
  ASSERT_GE(m->ReadAllLinks(entries, head), 0);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(head, 1);
  EXPECT_EQ(entries[1].link, 2);
  EXPECT_FALSE(entries[1].terminator);
  EXPECT_EQ(entries[1].dataLength, -1);
  EXPECT_EQ(entries[2].link, -1);
  EXPECT_TRUE(entries[2].terminator);

  SetBytes("big.mmo", Image(256, 1, 40, 256).bytes);
  auto b = Memo("big.mmo");
  ASSERT_EQ(b->Open(false, false), 0);
  EXPECT_EQ(b->ReadAllLinks(entries, head), 1);  // 31 blocks in the file's one tile, 40 in the header
  EXPECT_EQ(entries.size(), 32u);
}

// --- damaged memo files -------------------------------------------------------------

TEST_P(BlockFileTest, DamagedMemoChainsAreFoundAndNothingIsWrittenAfter) {
  struct Case {
    const char* name;
    Image image;
    int16_t readStatus;
  };
  const std::string full(252, 'x');
  const Case cases[] = {
      {"link beyond the block count", Image(256, 3, 2, 256).Block(7, full).Block(-1, "y"), -112},
      {"link to the header", Image(256, 3, 2, 256).Block(0, full).Block(-1, "y"), -112},
      {"last block without a terminator", Image(256, 3, 2, 256).Block(2, full).Block(-1, full), -112},
      {"chain in a circle", Image(256, 3, 2, 256).Block(2, full).Block(1, full), -112},
      // The walk is bounded by the blocks the file holds, not by the header.
      {"circle under a huge block count", Image(256, 3, 0x32000000, 256).Block(2, full).Block(1, full), -112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBytes("d.mmo", c.image.bytes);
    auto m = Memo("d.mmo");
    ASSERT_EQ(m->Open(false, false), 0);
    EXPECT_FALSE(m->Damaged());
    std::string text = "left";
    EXPECT_EQ(m->ReadText(1, text, false, -1), c.readStatus);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(m->Damaged());
    EXPECT_EQ(m->WriteText(0, "new"), -113);
    EXPECT_EQ(m->FreeChain(2), -113);
    m->Flush();
    m.reset();
    EXPECT_EQ(Bytes("d.mmo").substr(0, c.image.bytes.size()), c.image.bytes);
  }
}

TEST_P(BlockFileTest, ABrokenOldChainStopsARewriteBeforeAnythingIsWritten) {
  const std::string full(252, 'x');
  Image image = Image(256, 3, 2, 256).Block(9, full).Block(-1, "y");
  SetBytes("r.mmo", image.bytes);
  auto m = Memo("r.mmo");
  ASSERT_EQ(m->Open(false, false), 0);
  EXPECT_EQ(m->WriteText(1, "replacement"), -112);
  EXPECT_EQ(m->BlockCount(), 2);
  EXPECT_EQ(m->MemoTextLength(1), -112);
  m->Flush();
  EXPECT_EQ(Bytes("r.mmo").substr(0, image.bytes.size()), image.bytes);
  // A reference outside the file is refused without calling the file damaged.
  auto n = Memo("n.mmo");
  ASSERT_EQ(n->CreateFile(), 0);
  ASSERT_EQ(n->Open(false, false), 0);
  std::string text;
  EXPECT_EQ(n->ReadText(5, text, false, -1), -112);
  EXPECT_FALSE(n->Damaged());
}

TEST_P(BlockFileTest, ADamagedFreeListIsNotFollowed) {
  struct Case {
    const char* name;
    Image image;
  };
  const Case cases[] = {
      {"negative link", Image(256, 1, 2, 256).Block(-5, "").Block(-1, "y")},
      {"link beyond the end marker", Image(256, 1, 2, 256).Block(9, "").Block(-1, "y")},
      {"link to itself", Image(256, 1, 2, 256).Block(1, "").Block(-1, "y")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBytes("f.mmo", c.image.bytes);
    auto m = Memo("f.mmo");
    ASSERT_EQ(m->Open(false, false), 0);
    EXPECT_EQ(m->WriteText(0, std::string(300, 'n')), -113);
    EXPECT_TRUE(m->Damaged());
    EXPECT_EQ(m->FreeListHead(), 1);
    EXPECT_EQ(m->BlockCount(), 2);
    m->Flush();
    m.reset();
    EXPECT_EQ(Bytes("f.mmo").substr(0, c.image.bytes.size()), c.image.bytes);
  }
}

TEST_P(BlockFileTest, AFreeListInACircleNeverHandsOutABlockTwiceToOneChain) {
  // Blocks 1 and 2 free, each linking to the other.
  Image image = Image(256, 1, 2, 256).Block(2, "").Block(1, "");
  SetBytes("c.mmo", image.bytes);
  auto m = Memo("c.mmo");
  ASSERT_EQ(m->Open(false, false), 0);
  EXPECT_EQ(m->WriteText(0, std::string(600, 'n')), -113);  // would need a third block
  EXPECT_TRUE(m->Damaged());
  EXPECT_EQ(m->FreeListHead(), 1);
  m->Flush();
  // The free blocks were written over, but the list is as it was.
  std::string b = Bytes("c.mmo");
  EXPECT_EQ(b.substr(0, 12), image.bytes.substr(0, 12));
  EXPECT_EQ(Int(b, 256), 2);
  EXPECT_EQ(Int(b, 512), 1);
}

TEST_P(BlockFileTest, HeadersThatCannotBeTrueMarkTheFileDamaged) {
  struct Case {
    const char* name;
    std::string bytes;
    bool damaged;
  };
  const Case cases[] = {
      {"sound", Image(256, 2, 1, 256).Block(-1, "x").bytes, false},
      {"free-list head beyond the file", Image(256, 99, 1, 256).Block(-1, "x").bytes, true},
      {"free-list head 0", Image(256, 0, 1, 256).Block(-1, "x").bytes, true},
      {"negative block count", Image(256, 1, -1, 256).bytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBytes("h.mmo", c.bytes);
    auto m = Memo("h.mmo");
    ASSERT_EQ(m->Open(false, false), 0);
    EXPECT_EQ(m->Damaged(), c.damaged);
    if (c.damaged) {
      EXPECT_EQ(m->WriteText(0, "x"), -113);
    }
  }
  // An empty file has no header at all.
  SetBytes("e.mmo", "");
  EXPECT_EQ(Memo("e.mmo")->Open(false, false), -2);
  EXPECT_EQ(Memo("missing.mmo")->Open(false, false), -2);
}

// A crash between a header's write and the write of the blocks it counts
// leaves a header naming blocks past the file's end: damaged while it is
// read so, sound once the file holds them, and mended by abandoning the free
// list, which cuts the count back to the blocks the file holds.
TEST_P(BlockFileTest, AHeaderWrittenBeforeItsBlocksIsJudgedAtEachReadAndMendable) {
  const std::string torn = Image(256, 99, 98, 256).Block(-1, "x").bytes;
  Image whole(256, 99, 98, 256);
  whole.Block(-1, "x");
  for (int n = 2; n <= 98; ++n) whole.Block(-1, "y");

  SetBytes("h.mmo", torn);
  auto m = Memo("h.mmo");
  ASSERT_EQ(m->Open(false, false), 0);
  ASSERT_TRUE(m->Damaged());
  SetBytes("h.mmo", whole.bytes);
  m->Refresh();
  EXPECT_FALSE(m->Damaged()) << "the file holds the blocks now";
  SetBytes("h.mmo", torn);
  m->DiscardChanges();
  ASSERT_TRUE(m->Damaged());
  EXPECT_EQ(m->WriteText(0, "n"), -113);

  ASSERT_EQ(m->AbandonFreeList(), 0);
  EXPECT_FALSE(m->Damaged());
  const int32_t held = m->BlockCount();
  EXPECT_LT(held, 98);
  EXPECT_EQ(static_cast<int64_t>(held + 1) * 256, m->FileSize());
  EXPECT_EQ(m->FreeListHead(), held + 1);
  EXPECT_EQ(m->WriteText(0, "n"), held + 1);
  m->Flush();
  EXPECT_EQ(Int(Bytes("h.mmo"), 4), held + 1);
  std::string text;
  ASSERT_EQ(m->ReadText(1, text, false, -1), 0);
  EXPECT_EQ(text, "x");
  m->Refresh();
  EXPECT_FALSE(m->Damaged());
}

// --- encryption ---------------------------------------------------------------------

TEST_P(BlockFileTest, EncryptedBlocksWholeTheHeaderInClear) {
  auto cipher = VlnCreateEncryption(temBlowfish, u"secret");
  ASSERT_TRUE(cipher);
  auto m = Memo();
  m->SetEncryption(cipher.get());
  ASSERT_EQ(m->CreateFile(), 0);
  ASSERT_EQ(m->Open(false, false), 0);
  const std::string text = std::string(260, 'q') + "\r\nend";
  int32_t first = m->WriteText(0, text);
  ASSERT_EQ(first, 1);
  m->Flush();
  EXPECT_EQ(HexOfBytes(Bytes("t.mmo").substr(0, 12)), "03 00 00 00 02 00 00 00 00 01 00 00");
  // The link is encrypted with the block: decrypting the stored block gives
  // the plain layout.
  std::string stored = StoredBlock("t.mmo", 1, 256);
  EXPECT_EQ(stored.find(std::string(20, 'q')), std::string::npos);
  cipher->Decrypt(reinterpret_cast<uint8_t*>(stored.data()), 256);
  EXPECT_EQ(Int(stored, 0), 2);
  EXPECT_EQ(stored.substr(4), std::string(252, 'q'));
  std::string back;
  ASSERT_EQ(m->ReadText(first, back, false, -1), 0);
  EXPECT_EQ(back, text);

  // WriteBlock hands the caller's buffer back in clear.
  std::vector<uint8_t> buffer(256, 0x41);
  ASSERT_EQ(m->WriteBlock(2, buffer.data()), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(256, 0x41));
}

TEST_P(BlockFileTest, AnEncryptionThatRefusesTheBlockWritesNothing) {
  // The scrambler carries at most 65535 bytes: a 65536-byte block is refused
  // whole and must neither reach the file nor come back changed.
  TVlnFastEncryption scrambler(0x1234);
  auto b = NewBlob(65536);
  b->SetEncryption(&scrambler);
  std::vector<uint8_t> buffer(65536, 7);
  EXPECT_EQ(b->WriteBlock(1, buffer.data()), -3);
  EXPECT_EQ(buffer, std::vector<uint8_t>(65536, 7));
  EXPECT_EQ(b->Write(0, "data"), -3);
  EXPECT_EQ(b->BlockCount(), 0);
}

TEST_P(BlockFileTest, EncryptedAndClearBlobsReadBack) {
  auto cipher = VlnCreateEncryption(temRijndael, u"pw");
  for (TVlnEncryption* e : {static_cast<TVlnEncryption*>(nullptr), cipher.get()}) {
    SCOPED_TRACE(e ? "encrypted" : "clear");
    auto b = Blob();
    b->SetEncryption(e);
    b->SetBlockSize(512);
    ASSERT_EQ(b->CreateFile(), 0);
    ASSERT_EQ(b->Open(false, false), 0);
    std::string data;
    for (int i = 0; i < 3000; ++i) data += static_cast<char>(i * 7);
    int32_t first = b->Write(0, data);
    ASSERT_EQ(first, 1);
    std::string back;
    ASSERT_EQ(b->Read(first, back), 0);
    EXPECT_EQ(back, data);
    b->Flush();
    b.reset();
    auto again = Blob();
    again->SetEncryption(e);
    ASSERT_EQ(again->Open(false, false), 0);
    ASSERT_EQ(again->ReadData(first, back), 0);
    EXPECT_EQ(back, data);
  }
}

// --- blob files ---------------------------------------------------------------------

TEST_P(BlockFileTest, BlobDataIsStoredByteForByte) {
  auto b = NewBlob(512);
  b->Flush();
  EXPECT_EQ(HexOfBytes(Bytes("t.blb").substr(0, 12)), "01 00 00 00 00 00 00 00 00 02 00 00");
  // Block size - 7 bytes: a full first block and one byte in the second.
  std::string data(505, 'd');
  data[0] = 'G';
  data[1] = 'I';
  data[504] = 'z';
  int32_t first = b->Write(0, data);
  ASSERT_EQ(first, 1);
  b->Flush();
  EXPECT_EQ(HexOfBytes(Bytes("t.blb").substr(0, 12)), "03 00 00 00 02 00 00 00 00 02 00 00");
  std::string one = StoredBlock("t.blb", 1, 512), two = StoredBlock("t.blb", 2, 512);
  EXPECT_EQ(HexOfBytes(one.substr(0, 10)), "02 00 00 00 f9 01 00 00 47 49");
  EXPECT_EQ(one.substr(8), data.substr(0, 504));
  EXPECT_EQ(HexOfBytes(two.substr(0, 6)), "ff ff ff ff 7a 00");
  EXPECT_EQ(b->DataSize(first), 505);
  EXPECT_EQ(b->FormatTag(first), 0x4947);
  std::string back;
  ASSERT_EQ(b->ReadData(first, back), 0);
  EXPECT_EQ(back, data);

  std::vector<TVlnBlockLinkEntry> entries;
  int32_t head = 0;
  ASSERT_EQ(b->ReadAllLinks(entries, head), 0);
  EXPECT_EQ(entries[1].dataLength, 505);
  EXPECT_EQ(entries[1].link, 2);
  EXPECT_EQ(b->CheckChains(), 0);
}

TEST_P(BlockFileTest, BlobChainLengthsAndReuse) {
  auto b = NewBlob(512);
  struct Case {
    int32_t length;
    int64_t blocks;
  };
  for (const Case& c : {Case{1, 1}, Case{504, 1}, Case{505, 2}, Case{1012, 2}, Case{1013, 3}}) {
    EXPECT_EQ(b->BlocksFor(c.length), c.blocks) << c.length;
  }
  EXPECT_EQ(b->Write(0, ""), 0);  // nothing stored
  EXPECT_EQ(b->BlockCount(), 0);
  EXPECT_EQ(b->DataSize(0), 0);
  EXPECT_EQ(b->FormatTag(0), 0);
  int32_t a = b->Write(0, std::string(1013, 'a'));  // 1, 2, 3
  int32_t one = b->Write(0, "x");                   // 4
  EXPECT_EQ(b->FormatTag(one), 0);                  // shorter than a tag
  int32_t c = b->Write(a, std::string(600, 'c'));   // 5, 6; then 1-3 freed
  EXPECT_EQ(c, 5);
  EXPECT_EQ(b->FreeListHead(), a);
  int32_t d = b->Write(0, std::string(1013, 'd'));
  EXPECT_EQ(d, 1);
  b->Flush();
  EXPECT_EQ(Chain("t.blb", d, 512), (std::vector<int32_t>{1, 2, 3}));
  std::string back;
  ASSERT_EQ(b->ReadData(c, back), 0);
  EXPECT_EQ(back, std::string(600, 'c'));
  // Freeing with an empty value.
  EXPECT_EQ(b->Write(c, ""), 0);
  EXPECT_EQ(b->FreeListHead(), c);
}

TEST_P(BlockFileTest, AStoredBlockSizeOfZeroMeans4096) {
  Image image(4096, 2, 1, 0);
  image.Block(-1, Le32(3) + "abc");
  SetBytes("z.blb", image.bytes);
  auto b = Blob("z.blb");
  ASSERT_EQ(b->Open(false, false), 0);
  EXPECT_EQ(b->BlockSize(), 4096);
  EXPECT_FALSE(b->Damaged());
  std::string back;
  ASSERT_EQ(b->ReadData(1, back), 0);
  EXPECT_EQ(back, "abc");
}

TEST_P(BlockFileTest, DamagedBlobsGiveErrorsWithoutHugeAllocations) {
  struct Case {
    const char* name;
    Image image;
    int16_t status;
  };
  const Case cases[] = {
      {"negative length", Image(512, 2, 1, 512).Block(-1, Le32(-1)), -113},
      {"length beyond the file", Image(512, 2, 1, 512).Block(-1, Le32(0x7FFFFFFF)), -113},
      {"link beyond the block count", Image(512, 3, 2, 512).Block(9, Le32(600)).Block(-1, ""), -112},
      {"link to the header", Image(512, 3, 2, 512).Block(0, Le32(600)).Block(-1, ""), -112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBytes("d.blb", c.image.bytes);
    auto b = Blob("d.blb");
    ASSERT_EQ(b->Open(false, false), 0);
    std::string back = "left";
    EXPECT_EQ(b->ReadData(1, back), c.status);
    EXPECT_EQ(back, "");
    EXPECT_TRUE(b->Damaged());
    EXPECT_EQ(b->Write(0, "new"), -113);
    EXPECT_EQ(b->FreeChain(1), -113);
    b->Flush();
    b.reset();
    EXPECT_EQ(Bytes("d.blb").substr(0, c.image.bytes.size()), c.image.bytes);
  }
  // Block sizes the engine never makes.
  for (int32_t size : {-512, 8, 131072}) {
    SCOPED_TRACE(size);
    Image image(512, 1, 0, size);
    SetBytes("s.blb", image.bytes);
    auto b = Blob("s.blb");
    ASSERT_EQ(b->Open(false, false), 0);
    EXPECT_TRUE(b->Damaged());
    EXPECT_EQ(b->Write(0, "x"), -113);
  }
  // A size that the page cache cannot page at all.
  SetBytes("o.blb", Image(1000, 1, 0, 1000).bytes);
  EXPECT_EQ(Blob("o.blb")->Open(false, false), -2);
}

TEST_P(BlockFileTest, RefreshReadsTheHeaderAnotherProcessWrote) {
  auto m = NewMemo();
  EXPECT_EQ(m->WriteText(0, "mine"), 1);
  m->Flush();
  // Another process has its own page cache.
  TVlnPageManager other;
  {
    auto theirs = Memo("t.mmo", &other);
    ASSERT_EQ(theirs->Open(false, false), 0);
    EXPECT_EQ(theirs->WriteText(0, "theirs"), 2);
    theirs->Flush();
  }
  EXPECT_EQ(m->BlockCount(), 1);
  m->Refresh();
  EXPECT_EQ(m->BlockCount(), 2);
  std::string text;
  ASSERT_EQ(m->ReadText(2, text, false, -1), 0);
  EXPECT_EQ(text, "theirs");
  // Unwritten changes can be dropped.
  EXPECT_EQ(m->WriteText(0, "dropped"), 3);
  m->DiscardChanges();
  EXPECT_EQ(m->BlockCount(), 2);
  EXPECT_EQ(m->WriteText(0, "kept"), 3);
}

// The fuzz target's corpus, replayed in every build: damaged memo and blob
// files are read, checked and written to, and a write that reports success
// reads back.
TEST(BlockFileFuzzCorpus, EveryInputIsReadAndWrittenCleanly) {
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_blockfile")) {
    ++files;
    EXPECT_TRUE(blockfile_fuzz::RunOne(entry.bytes.data(), entry.bytes.size())) << entry.name;
  }
  EXPECT_GE(files, 6);
}

}  // namespace
