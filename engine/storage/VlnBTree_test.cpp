#include "engine/storage/VlnBTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "engine/storage/hvMemoryFileSystem.h"
#include "engine/storage/hvOSFileSystem.h"
#include "engine/storage/testsupport/FileSystemUnderTest.h"
#include "engine/storage/testsupport/StorageTestSupport.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// Keys are compared byte by byte over the length handed in as context.
bool MemLess(void*, const uint8_t* a, const uint8_t* b, void* context, uint8_t&) {
  return std::memcmp(a, b, reinterpret_cast<size_t>(context)) < 0;
}

void* LengthContext(size_t n) { return reinterpret_cast<void*>(n); }

// A key of `len` bytes whose byte order is the numeric order of v.
std::vector<uint8_t> K(uint64_t v, size_t len = 8) {
  std::vector<uint8_t> k(len, 0);
  for (size_t i = 0; i < len && i < 8; ++i) k[len - 1 - i] = static_cast<uint8_t>(v >> (8 * i));
  return k;
}

uint64_t V(const uint8_t* k, size_t len = 8) {
  uint64_t v = 0;
  for (size_t i = len >= 8 ? len - 8 : 0; i < len; ++i) v = (v << 8) | k[i];
  return v;
}

// A forked child's own tree on the parent's file: file system, page manager
// and tree object of its own.
struct ChildTree {
  ChildTree(const std::string& path, int level) : tree(std::make_unique<TVlnClientStorage>(pm, 2, &fs)) {
    tree.SetLevel(static_cast<int16_t>(level));
    tree.SetCompare(LengthContext(8), MemLess, nullptr);
    opened = tree.OpenFile(path, false, false) == 0;
  }
  ThvOSFileSystem fs;
  TVlnPageManager pm;
  TVlnBTree tree;
  bool opened = false;
};

// The changes one process makes around key `at`, drawn from `r`: to `keys`
// alone (tree null) or to the tree as well; false when the tree failed.
using TreeChanges = std::function<bool(std::mt19937_64& r, uint64_t at, std::set<uint64_t>& keys, TVlnBTree* tree)>;

// One key added or deleted: in `keys` alone when there is no tree, else in
// the tree; false when the tree failed.
bool ChangeKey(std::set<uint64_t>& keys, TVlnBTree* tree, uint64_t v, bool add) {
  if (tree) return (add ? tree->Insert(K(v).data()) : tree->Delete(K(v).data())) != 2;
  if (add) {
    keys.insert(v);
  } else {
    keys.erase(v);
  }
  return true;
}

// Up to 60 keys added or deleted within 80 of `at` (with `bursts`, one time
// in four a run of 30 keys below it), and half the time `at` itself added:
// the changes the insert-beside tests make in the other process.
bool ChangesAround(std::mt19937_64& r, uint64_t at, std::set<uint64_t>& keys, TVlnBTree* tree, bool bursts) {
  const int n = static_cast<int>(r() % 60);
  const bool burst = bursts && r() % 4 == 0;
  const bool addAt = r() % 2 == 0;
  for (int i = -1; i < n; ++i) {
    const uint64_t v = i < 0 ? at : burst ? at - 30 + static_cast<uint64_t>(i) : at - 80 + r() % 160;
    if (v >= 6100 || (i < 0 && !addAt)) continue;
    const bool add = v == at || r() % 2 == 0;
    // The child's set misses the parent's inserts: only the parent's set,
    // which follows both, knows which of these change the tree.
    if (!ChangeKey(keys, tree, v, add)) return false;
  }
  return !tree || tree->Commit() == 0;
}

// Another process on the tree file that makes `changes` around every key it
// is sent.  Both sides draw the changes from the same random state (the
// child starts from a copy of this one's), so this side can make the same
// changes to its own set.
class ChangingProcess {
 public:
  ChangingProcess(const std::string& path, int level, uint64_t seed, std::set<uint64_t>& keys, TreeChanges changes)
      : rng_(seed), keys_(keys), changes_(std::move(changes)), child_([this, path, level](ThvChildProcess& self) {
          ChildTree opened(path, level);
          bool ok = opened.opened;
          uint64_t at = 0;
          // 1 once the changes around the key sent are made; ends on UINT64_MAX.
          while (ok && self.ReceiveNumber(at) && at != UINT64_MAX) {
            opened.tree.ReleaseTiles();
            ok = changes_(rng_, at, keys_, &opened.tree);
            self.Send(ok ? 1 : 0);
          }
          return ok ? 0 : 1;
        }) {}

  // The other process changes the tree around `at`, this side's set takes
  // the same changes, and `t` takes the other process's in.
  void ChangeAround(uint64_t at, TVlnBTree& t) {
    child_.SendNumber(at);
    ASSERT_EQ(child_.Receive(), 1) << "the child's changes failed";
    ASSERT_TRUE(changes_(rng_, at, keys_, nullptr));
    t.ReleaseTiles();
  }

  // 0 once the other process ended with all its changes made.
  int Finish() {
    child_.SendNumber(UINT64_MAX);
    return child_.Join();
  }

 private:
  // Set before the child is forked, which starts from them.
  std::mt19937_64 rng_;
  std::set<uint64_t>& keys_;
  TreeChanges changes_;
  ThvChildProcess child_;
};

// What a tree file holds, read straight from its bytes by the documented
// offsets, independent of the tree's own code.
struct FileView {
  int level = 0;
  int32_t nodeSize = 0, keyLength = 0, entrySize = 0, height = 0, pageCount = 0, half = 0, maximum = 0,
          freeHead = 0;
  std::vector<uint8_t> bytes;

  bool Wide() const { return level >= 4; }
  const uint8_t* Page(int32_t n) const { return bytes.data() + static_cast<size_t>(n) * nodeSize; }
  int32_t Count(int32_t page) const { return ThvMemory::ReadWord(Page(page), Wide() ? 4 : 2); }
  int32_t Leftmost(int32_t page) const {
    return Wide() ? ThvMemory::ReadInteger(Page(page), 0) : static_cast<int16_t>(ThvMemory::ReadWord(Page(page), 0));
  }
  int32_t EntryOffset(int32_t i) const { return (Wide() ? 6 : 4) + (i - 1) * entrySize; }
  int32_t ChildOf(int32_t page, int32_t i) const {
    return Wide() ? ThvMemory::ReadInteger(Page(page), static_cast<size_t>(EntryOffset(i)))
                  : ThvMemory::ReadWord(Page(page), static_cast<size_t>(EntryOffset(i)));
  }
  std::vector<uint8_t> KeyOf(int32_t page, int32_t i) const {
    const uint8_t* k = Page(page) + EntryOffset(i) + (Wide() ? 4 : 2);
    return std::vector<uint8_t>(k, k + keyLength);
  }
  uint64_t ValueOf(int32_t page, int32_t i) const { return V(KeyOf(page, i).data(), static_cast<size_t>(keyLength)); }
  // Every node from the root down, children left to right (so the leaves
  // come in key order): whether it is a leaf, and its keys.
  void ForEachNode(const std::function<void(bool leaf, const std::vector<uint64_t>& keys)>& visit) const {
    std::function<void(int32_t, int)> walk = [&](int32_t page, int depth) {
      std::vector<uint64_t> keys;
      for (int32_t i = 1; i <= Count(page); ++i) keys.push_back(ValueOf(page, i));
      const bool leaf = depth == height;
      visit(leaf, keys);
      if (leaf) return;
      walk(Leftmost(page), depth + 1);
      for (int32_t i = 1; i <= Count(page); ++i) walk(ChildOf(page, i), depth + 1);
    };
    if (height > 0) walk(1, 1);
  }
};

FileView ReadView(std::vector<uint8_t> bytes, int level) {
  FileView v;
  v.level = level;
  v.bytes = std::move(bytes);
  const uint8_t* h = v.bytes.data();
  if (v.Wide()) {
    v.nodeSize = ThvMemory::ReadInteger(h, 6);
    v.keyLength = ThvMemory::ReadWord(h, 10);
    v.entrySize = ThvMemory::ReadWord(h, 12);
    v.height = ThvMemory::ReadWord(h, 14);
    v.pageCount = ThvMemory::ReadInteger(h, 16);
    v.half = ThvMemory::ReadWord(h, 20);
    v.maximum = ThvMemory::ReadWord(h, 22);
    v.freeHead = ThvMemory::ReadInteger(h, 24);
  } else {
    v.nodeSize = ThvMemory::ReadWord(h, 0);
    v.keyLength = ThvMemory::ReadWord(h, 2);
    v.entrySize = ThvMemory::ReadWord(h, 4);
    v.height = ThvMemory::ReadWord(h, 6);
    v.pageCount = ThvMemory::ReadWord(h, 8);
    v.half = ThvMemory::ReadWord(h, 10);
    v.maximum = ThvMemory::ReadWord(h, 12);
    v.freeHead = ThvMemory::ReadWord(h, static_cast<size_t>(v.nodeSize - 2));
  }
  return v;
}

// The file ends at the end of the file-system page (8192 bytes) holding the
// tree's last page.
size_t FileBytesFor(int32_t pages, int32_t nodeSize) {
  size_t bytes = static_cast<size_t>(pages) * static_cast<size_t>(nodeSize);
  return (bytes + 8191) / 8192 * 8192;
}

// Checks every structural rule of a committed tree file and returns its keys
// in order; failures are reported through gtest.
std::vector<uint64_t> CheckTreeFile(const FileView& v) {
  std::vector<uint64_t> keys;
  EXPECT_EQ(v.bytes.size(), FileBytesFor(v.pageCount + 1, v.nodeSize));
  if (v.bytes.size() < static_cast<size_t>(v.pageCount + 1) * static_cast<size_t>(v.nodeSize)) return keys;
  std::vector<int> use(static_cast<size_t>(v.pageCount) + 1, 0);
  // Recursive walk; bounds are those of a sound tree.
  std::function<void(int32_t, int, bool, bool, uint64_t, uint64_t)> walk =
      [&](int32_t page, int depth, bool hasLow, bool hasHigh, uint64_t low, uint64_t high) {
        ASSERT_GE(page, 1);
        ASSERT_LE(page, v.pageCount);
        ASSERT_EQ(use[static_cast<size_t>(page)]++, 0) << "page " << page << " linked twice";
        int32_t n = v.Count(page);
        if (depth > 1) {
          EXPECT_GE(n, v.half) << "page " << page;
        }
        EXPECT_LE(n, v.maximum) << "page " << page;
        bool leaf = depth == v.height;
        if (leaf) {
          EXPECT_EQ(v.Leftmost(page), 0);
        }
        for (int32_t i = 0; i <= n; ++i) {
          bool lo = i == 0 ? hasLow : true;
          uint64_t loV = i == 0 ? low : v.ValueOf(page, i);
          bool hi = i == n ? hasHigh : true;
          uint64_t hiV = i == n ? high : v.ValueOf(page, i + 1);
          if (i > 0) {
            uint64_t k = v.ValueOf(page, i);
            if (!keys.empty()) {
              EXPECT_LT(keys.back(), k);
            }
            keys.push_back(k);
            if (leaf) {
              EXPECT_EQ(v.ChildOf(page, i), 0);
            }
          }
          if (!leaf) walk(i == 0 ? v.Leftmost(page) : v.ChildOf(page, i), depth + 1, lo, hi, loV, hiV);
        }
        if (n > 0) {
          if (hasLow) {
            EXPECT_LT(low, v.ValueOf(page, 1));
          }
          if (hasHigh) {
            EXPECT_LT(v.ValueOf(page, n), high);
          }
        }
      };
  if (v.height > 0) walk(1, 1, false, false, 0, 0);
  if (v.level >= 3) {
    int guard = 0;
    for (int32_t f = v.freeHead; f != 0 && guard <= v.pageCount; ++guard) {
      EXPECT_GE(f, 1);
      EXPECT_LE(f, v.pageCount);
      if (f < 1 || f > v.pageCount) break;
      EXPECT_EQ(use[static_cast<size_t>(f)]++, 0) << "free page " << f << " also in use";
      EXPECT_EQ(v.Count(f), 0);
      f = -v.Leftmost(f);
    }
    // Every page is in the tree or in the free list.
    for (int32_t p = 1; p <= v.pageCount; ++p) EXPECT_EQ(use[static_cast<size_t>(p)], 1) << "page " << p;
  }
  return keys;
}

// Every test runs over the operating system's files and over a compound
// file's inner files; the level tests over every level as well.
class BTreeFixture : public ::testing::Test, public FileSystemUnderTest {
 protected:
  explicit BTreeFixture(TestFileSystemKind kind) : FileSystemUnderTest(kind) {}

  std::unique_ptr<TVlnBTree> NewTree(int level, size_t keyLength = 8) {
    auto t = std::make_unique<TVlnBTree>(std::make_unique<TVlnClientStorage>(pm, 1, &fs));
    t->SetLevel(static_cast<int16_t>(level));
    t->SetCompare(LengthContext(keyLength), MemLess, nullptr);
    return t;
  }
  std::unique_ptr<TVlnBTree> Create(int level, int32_t nodeSize = 256, uint16_t keyLength = 8,
                                    const std::string& name = "t.idx") {
    auto t = NewTree(level, keyLength);
    EXPECT_EQ(t->CreateFile(File(name), nodeSize, keyLength), 0);
    return t;
  }
  std::unique_ptr<TVlnBTree> Reopen(int level, size_t keyLength = 8, const std::string& name = "t.idx") {
    auto t = NewTree(level, keyLength);
    EXPECT_EQ(t->OpenFile(File(name), false, false), 0);
    return t;
  }
  FileView View(int level, const std::string& name = "t.idx") { return ReadView(ReadWholeFile(File(name)), level); }
  // 3000 keys 10, 14, 18, ... in a tree of 256-byte nodes: three levels or
  // more, whose gaps take keys inside a leaf.
  void FillSpread(TVlnBTree& t, std::set<uint64_t>& keys) {
    for (uint64_t v = 10; v < 10 + 3000 * 4; v += 4) {
      ASSERT_EQ(t.Insert(K(v).data()), 0);
      keys.insert(v);
    }
    ASSERT_GE(t.Height(), 3);
  }

  // A committed tree of every third key below `below`; `keys` takes them.
  void FillEveryThird(int level, uint64_t below, std::set<uint64_t>& keys) {
    auto t = Create(level);
    for (uint64_t v = 0; v < below; v += 3) {
      ASSERT_EQ(t->Insert(K(v).data()), 0);
      keys.insert(v);
    }
    ASSERT_EQ(t->Commit(), 0);
  }

  // Commits every tree object on the file, then reads the file itself: a
  // sound tree that holds `keys`, in order.
  void CommitAndCompare(int level, std::initializer_list<TVlnBTree*> trees, const std::set<uint64_t>& keys) {
    for (TVlnBTree* t : trees) ASSERT_EQ(t->Commit(), 0);
    EXPECT_EQ(CheckTreeFile(View(level)), std::vector<uint64_t>(keys.begin(), keys.end()));
  }

  ThvFileSystem& fs = Base();
  TVlnPageManager pm;
};

class BTreeTest : public BTreeFixture, public ::testing::WithParamInterface<TestFileSystemKind> {
 protected:
  BTreeTest() : BTreeFixture(GetParam()) {}
};

class BTreeLevelTest : public BTreeFixture,
                       public ::testing::WithParamInterface<std::tuple<TestFileSystemKind, int>> {
 protected:
  BTreeLevelTest() : BTreeFixture(std::get<0>(GetParam())) {}
  static int Level() { return std::get<1>(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(FileSystems, BTreeTest, AllTestFileSystems(),
                         [](const auto& info) { return TestFileSystemName(info.param); });
INSTANTIATE_TEST_SUITE_P(Levels, BTreeLevelTest, ::testing::Combine(AllTestFileSystems(), ::testing::Values(1, 2, 3, 4, 5)),
                         [](const auto& info) {
                           return TestFileSystemName(std::get<0>(info.param)) + "Level" +
                                  std::to_string(std::get<1>(info.param));
                         });

// --- formats -------------------------------------------------------------------

TEST_P(BTreeTest, NewHeaderPagesByteForByte) {
  {
    auto t = Create(5, 4096, 10, "five.idx");
    ASSERT_EQ(t->Commit(), 0);
  }
  std::vector<uint8_t> five = ReadWholeFile(File("five.idx"));
  ASSERT_EQ(five.size(), 8192u);
  // half = ((4096 - 6) div 14) div 2 = 146
  const std::vector<uint8_t> head5 = {0xAF, 0x37, 0xE5, 0x00, 5, 0, 0x00, 0x10, 0, 0, 10, 0, 14, 0, 0, 0,
                                      0,    0,    0,    0,    146, 0, 36, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(five.begin(), five.begin() + 30), head5);

  {
    auto t = Create(3, 4096, 10, "three.idx");
    ASSERT_EQ(t->Commit(), 0);
  }
  std::vector<uint8_t> three = ReadWholeFile(File("three.idx"));
  ASSERT_EQ(three.size(), 8192u);
  // half = ((4096 - 4) div 12) div 2 = 170
  const std::vector<uint8_t> head3 = {0x00, 0x10, 10, 0, 12, 0, 0, 0, 0, 0, 170, 0, 0x54, 1};
  EXPECT_EQ(std::vector<uint8_t>(three.begin(), three.begin() + 14), head3);
  EXPECT_EQ(three[4094], 0);
  EXPECT_EQ(three[4095], 0);
}

TEST_P(BTreeLevelTest, LeafAndUserAreaByteForByte) {
  const int level = Level();
  const bool wide = level >= 4;
  {
    auto t = Create(level, 256, 6);
    t->SetCompare(LengthContext(6), MemLess, nullptr);
    for (uint64_t v : {30, 10, 20}) ASSERT_EQ(t->Insert(K(v, 6).data()), 0);
    const uint8_t user[3] = {'a', 'b', 'c'};
    ASSERT_EQ(t->WriteHeaderBytes(1, user, 3), 0);
    ASSERT_EQ(t->Commit(), 0);
    uint8_t back[3] = {};
    ASSERT_EQ(t->ReadHeaderBytes(1, back, 3), 0);
    EXPECT_EQ(std::memcmp(back, user, 3), 0);
  }
  std::vector<uint8_t> b = ReadWholeFile(File("t.idx"));
  ASSERT_EQ(b.size(), 8192u);
  const size_t user = wide ? 30 : 14;
  EXPECT_EQ(std::string(b.begin() + static_cast<long>(user) + 1, b.begin() + static_cast<long>(user) + 4), "abc");
  // height 1, page count 1
  EXPECT_EQ(ThvMemory::ReadWord(b.data(), wide ? 14 : 6), 1);
  EXPECT_EQ(wide ? ThvMemory::ReadInteger(b.data(), 16) : ThvMemory::ReadWord(b.data(), 8), 1);
  const uint8_t* node = b.data() + 256;
  std::vector<uint8_t> expected;
  if (wide) {
    expected = {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 30};
  } else {
    expected = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 30};
  }
  EXPECT_EQ(std::vector<uint8_t>(node, node + expected.size()), expected);
}

// A two-level tree written by hand: root [40] over leaves [10 20 30] and
// [50 60 70], node size 256, 4-byte keys, plus a free page 4 whose
// successor is nothing.
std::vector<uint8_t> HandMadeTree(int level) {
  const bool wide = level >= 4;
  std::vector<uint8_t> f(256 * 5, 0);
  uint8_t* h = f.data();
  const int entry = wide ? 8 : 6;
  const int half = ((256 - (wide ? 6 : 4)) / entry) / 2;
  if (wide) {
    ThvMemory::WriteCardinal(h, 0, 0x00E537AF);
    ThvMemory::WriteWord(h, 4, static_cast<uint16_t>(level));
    ThvMemory::WriteInteger(h, 6, 256);
    ThvMemory::WriteWord(h, 10, 4);
    ThvMemory::WriteWord(h, 12, 8);
    ThvMemory::WriteWord(h, 14, 2);
    ThvMemory::WriteInteger(h, 16, 4);
    ThvMemory::WriteWord(h, 20, static_cast<uint16_t>(half));
    ThvMemory::WriteWord(h, 22, static_cast<uint16_t>(2 * half));
    ThvMemory::WriteInteger(h, 24, 4);
  } else {
    ThvMemory::WriteWord(h, 0, 256);
    ThvMemory::WriteWord(h, 2, 4);
    ThvMemory::WriteWord(h, 4, 6);
    ThvMemory::WriteWord(h, 6, 2);
    ThvMemory::WriteWord(h, 8, 4);
    ThvMemory::WriteWord(h, 10, static_cast<uint16_t>(half));
    ThvMemory::WriteWord(h, 12, static_cast<uint16_t>(2 * half));
    ThvMemory::WriteWord(h, 254, level == 3 ? 4 : 0);
  }
  auto node = [&](int page, int32_t leftmost, std::vector<std::pair<int32_t, uint32_t>> entries) {
    uint8_t* p = f.data() + page * 256;
    if (wide) {
      ThvMemory::WriteInteger(p, 0, leftmost);
      ThvMemory::WriteWord(p, 4, static_cast<uint16_t>(entries.size()));
    } else {
      ThvMemory::WriteWord(p, 0, static_cast<uint16_t>(leftmost));
      ThvMemory::WriteWord(p, 2, static_cast<uint16_t>(entries.size()));
    }
    size_t off = wide ? 6 : 4;
    for (auto [child, key] : entries) {
      if (wide) {
        ThvMemory::WriteInteger(p, off, child);
      } else {
        ThvMemory::WriteWord(p, off, static_cast<uint16_t>(child));
      }
      off += wide ? 4 : 2;
      for (int i = 0; i < 4; ++i) p[off + static_cast<size_t>(i)] = static_cast<uint8_t>(key >> (24 - 8 * i));
      off += 4;
    }
  };
  node(1, 2, {{3, 40}});
  node(2, 0, {{0, 10}, {0, 20}, {0, 30}});
  node(3, 0, {{0, 50}, {0, 60}, {0, 70}});
  node(4, 0, {});
  return f;
}

TEST_P(BTreeLevelTest, ReadsAHandWrittenTree) {
  const int level = Level();
  WriteWholeFile(File("hand.idx"), HandMadeTree(level));
  auto t = NewTree(level, 4);
  ASSERT_EQ(t->OpenFile(File("hand.idx"), true, false), 0);
  EXPECT_EQ(t->Height(), 2);
  EXPECT_EQ(t->PageCount(), 4);
  std::vector<uint8_t> k(4);
  std::vector<uint64_t> forward, backward;
  ASSERT_EQ(t->FirstKey(k.data()), 0);
  do forward.push_back(V(k.data(), 4));
  while (t->NextKey(k.data()) == 0);
  ASSERT_EQ(t->LastKey(k.data()), 0);
  do backward.push_back(V(k.data(), 4));
  while (t->PriorKey(k.data()) == 0);
  EXPECT_EQ(forward, (std::vector<uint64_t>{10, 20, 30, 40, 50, 60, 70}));
  EXPECT_EQ(backward, (std::vector<uint64_t>{70, 60, 50, 40, 30, 20, 10}));
  struct Seek {
    uint64_t key;
    int result;
    uint64_t found;
  };
  for (Seek s : {Seek{40, 0, 40}, Seek{35, 0, 40}, Seek{31, 0, 40}, Seek{5, 0, 10}, Seek{65, 0, 70},
                 Seek{71, 1, 70}}) {
    k = K(s.key, 4);
    EXPECT_EQ(t->FindKey(k.data()), s.result) << s.key;
    EXPECT_EQ(V(k.data(), 4), s.found) << s.key;
  }
  int64_t total, disorder;
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, 7);
  EXPECT_EQ(disorder, 0);
  for (auto [key, pos] : std::vector<std::pair<uint64_t, int64_t>>{{10, 1}, {40, 4}, {70, 7}, {45, 5}, {99, 8}}) {
    EXPECT_EQ(t->KeyPosition(K(key, 4).data()), pos) << key;
  }

  // Inserting at level 3 and above takes the free page 4 first.
  t.reset();
  t = NewTree(level, 4);
  ASSERT_EQ(t->OpenFile(File("hand.idx"), false, false), 0);
  for (uint64_t v = 71; v < 71 + 2 * static_cast<uint64_t>(t->Half()); ++v) ASSERT_EQ(t->Insert(K(v, 4).data()), 0);
  ASSERT_EQ(t->Commit(), 0);
  EXPECT_EQ(View(level, "hand.idx").pageCount, level >= 3 ? 4 : 5);
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, 7 + 2 * t->Half());
  EXPECT_EQ(disorder, 0);
}

TEST_P(BTreeTest, CountEntriesFindsKeysOutOfOrder) {
  std::vector<uint8_t> f = HandMadeTree(5);
  // Leaf [10 20 30] becomes [10 90 30]: 90 > 30 and 90 > 40 above it.
  f[2 * 256 + 6 + 8 + 4 + 3] = 90;
  WriteWholeFile(File("bad.idx"), f);
  auto t = NewTree(5, 4);
  ASSERT_EQ(t->OpenFile(File("bad.idx"), true, false), 0);
  int64_t total, disorder;
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, 7);
  EXPECT_EQ(disorder, 1);  // 30 after 90
}

// Root [40] over [10 20 45] and [35 60 70]: the keys next to 40 lie on the
// wrong side.  A step that would go back is a damaged node, not a key.
TEST_P(BTreeTest, StepsThatWouldGoBackReportDamage) {
  std::vector<uint8_t> f = HandMadeTree(5);
  f[2 * 256 + 6 + 2 * 8 + 4 + 3] = 45;
  f[3 * 256 + 6 + 4 + 3] = 35;
  WriteWholeFile(File("bad.idx"), f);
  auto t = NewTree(5, 4);
  ASSERT_EQ(t->OpenFile(File("bad.idx"), true, false), 0);
  std::vector<uint8_t> k = K(40, 4);
  EXPECT_EQ(t->NextKey(k.data()), 2);
  EXPECT_EQ(t->Status(), 1);
  EXPECT_EQ(V(k.data(), 4), 40u) << "the key record is left alone";
  EXPECT_EQ(t->PriorKey(k.data()), 2);
  EXPECT_EQ(t->Status(), 1);
  // So a walk over the whole index ends.
  int steps = 0;
  ASSERT_EQ(t->FirstKey(k.data()), 0);
  while (t->NextKey(k.data()) == 0) ASSERT_LT(++steps, 10);
  ASSERT_EQ(t->LastKey(k.data()), 0);
  while (t->PriorKey(k.data()) == 0) ASSERT_LT(++steps, 20);
}


// --- against a reference --------------------------------------------------------

// 100,000 random inserts, deletes, seeks and steps, each compared with
// std::set, with the file committed, checked byte by byte, closed and
// reopened every 10,000 operations.
TEST_P(BTreeLevelTest, MatchesASetOverManyRandomOperations) {
  const int level = Level();
  std::mt19937_64 rng(0x5EED0000u + static_cast<unsigned>(level));
  std::set<uint64_t> ref;
  auto t = Create(level, 256, 8);
  std::vector<uint8_t> k(8);
  const int kOps = 100000;
  int splitsSeen = 0, maxHeight = 0;
  for (int op = 0; op < kOps; ++op) {
    // Three phases: growing, shrinking, mixed.
    int insertShare = op < 40000 ? 60 : op < 70000 ? 20 : 40;
    int deleteShare = op < 40000 ? 15 : op < 70000 ? 55 : 35;
    uint64_t v = rng() % 6000;
    int dice = static_cast<int>(rng() % 100);
    k = K(v);
    if (dice < insertShare) {
      bool fresh = ref.insert(v).second;
      ASSERT_EQ(t->Insert(k.data()), fresh ? 0 : 1) << "op " << op;
    } else if (dice < insertShare + deleteShare) {
      // Mostly keys that are there.
      if (!ref.empty() && rng() % 4 != 0) {
        auto it = ref.lower_bound(v);
        if (it == ref.end()) it = ref.begin();
        v = *it;
        k = K(v);
      }
      bool present = ref.erase(v) > 0;
      ASSERT_EQ(t->Delete(k.data()), present ? 0 : 1) << "op " << op;
    } else if (dice < insertShare + deleteShare + 10) {
      auto it = ref.lower_bound(v);
      int r = t->FindKey(k.data());
      if (it != ref.end()) {
        ASSERT_EQ(r, 0) << "op " << op;
        ASSERT_EQ(V(k.data()), *it) << "op " << op;
      } else {
        ASSERT_EQ(r, 1) << "op " << op;
        if (!ref.empty()) {
          ASSERT_EQ(V(k.data()), *ref.rbegin()) << "op " << op;
        }
      }
    } else if (dice < insertShare + deleteShare + 20) {
      bool forward = dice % 2 == 0;
      bool present = ref.count(v) > 0;
      if (!present && !ref.empty() && rng() % 3 != 0) {
        auto it = ref.lower_bound(v);
        if (it == ref.end()) --it;
        v = *it;
        k = K(v);
        present = true;
      }
      int r = forward ? t->NextKey(k.data()) : t->PriorKey(k.data());
      if (!present) {
        ASSERT_EQ(r, 1) << "op " << op;
        continue;
      }
      auto it = ref.find(v);
      if (forward) {
        ++it;
        if (it == ref.end()) {
          ASSERT_EQ(r, 1) << "op " << op;
        } else {
          ASSERT_EQ(r, 0) << "op " << op;
          ASSERT_EQ(V(k.data()), *it) << "op " << op;
        }
      } else if (it == ref.begin()) {
        ASSERT_EQ(r, 1) << "op " << op;
      } else {
        ASSERT_EQ(r, 0) << "op " << op;
        ASSERT_EQ(V(k.data()), *std::prev(it)) << "op " << op;
      }
    } else {
      bool first = dice % 2 == 0;
      int r = first ? t->FirstKey(k.data()) : t->LastKey(k.data());
      if (ref.empty()) {
        ASSERT_NE(r, 0) << "op " << op;
      } else {
        ASSERT_EQ(r, 0) << "op " << op;
        ASSERT_EQ(V(k.data()), first ? *ref.begin() : *ref.rbegin()) << "op " << op;
      }
    }
    ASSERT_EQ(t->Status(), 0) << "op " << op;
    maxHeight = std::max(maxHeight, t->Height());

    if ((op + 1) % 10000 == 0) {
      ASSERT_EQ(t->Commit(), 0);
      FileView view = View(level);
      std::vector<uint64_t> keys = CheckTreeFile(view);
      ASSERT_EQ(keys, std::vector<uint64_t>(ref.begin(), ref.end())) << "op " << op;
      splitsSeen = std::max(splitsSeen, view.pageCount);
      int64_t total, disorder;
      ASSERT_EQ(t->CountEntries(total, disorder), 0);
      ASSERT_EQ(total, static_cast<int64_t>(ref.size()));
      ASSERT_EQ(disorder, 0);
      t.reset();
      t = Reopen(level);
    }
  }
  EXPECT_GE(maxHeight, 3) << "the test should grow a deep tree";
  EXPECT_GT(splitsSeen, 100);
}

// --- splits, merges, borrowing ---------------------------------------------------

// A full root leaf of 2h keys 10, 20, ...; one more key splits it.  The new
// key's place p decides the median: old key h + 1 when p > h, the new key
// itself when p = h, old key h when p < h.
// Counts the compares a tree makes (bytewise over eight bytes).
bool CountingLess(void* compareData, const uint8_t* a, const uint8_t* b, void*, uint8_t&) {
  ++*static_cast<int64_t*>(compareData);
  return std::memcmp(a, b, 8) < 0;
}

// Steps go on from the leaf the last one ended on: a walk over every key
// costs about one compare per key instead of a search from the root.  A
// second tree object on the same file changes the leaves in between (keys
// inserted just after the current one, the next one deleted): each step
// still answers the tree's next key.
TEST_P(BTreeLevelTest, StepsGoOnFromTheCurrentLeafAndFollowChangesMadeInBetween) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillSpread(*t, ref));
  int64_t compares = 0;
  t->SetCompare(nullptr, CountingLess, &compares);
  std::vector<uint8_t> k(8);
  for (int pass = 0; pass < 2; ++pass) {
    const bool forward = pass == 0;
    compares = 0;
    ASSERT_EQ(forward ? t->FirstKey(k.data()) : t->LastKey(k.data()), 0);
    int64_t steps = 1;
    while ((forward ? t->NextKey(k.data()) : t->PriorKey(k.data())) == 0) ++steps;
    EXPECT_EQ(steps, static_cast<int64_t>(ref.size()));
    EXPECT_EQ(t->Status(), 0);
    // From the root every step would cost a search on each of the levels.
    EXPECT_LT(compares, 4 * steps) << (forward ? "forward" : "backward");
    // Inside a leaf a step compares nothing: the node's check found its
    // keys in order.
    ASSERT_EQ(forward ? t->FirstKey(k.data()) : t->LastKey(k.data()), 0);
    compares = 0;
    ASSERT_EQ(forward ? t->NextKey(k.data()) : t->PriorKey(k.data()), 0);
    EXPECT_EQ(V(k.data()), forward ? *std::next(ref.begin()) : *std::next(ref.rbegin()));
    EXPECT_EQ(compares, 0) << (forward ? "forward" : "backward");
  }

  auto other = Reopen(level, 8);
  ASSERT_EQ(t->FirstKey(k.data()), 0);
  std::vector<uint64_t> seen{V(k.data())};
  std::mt19937 rng(7u + static_cast<unsigned>(level));
  for (;;) {
    const uint64_t at = V(k.data());
    const int dice = static_cast<int>(rng() % 10);
    if (dice == 0 && !ref.count(at + 1)) {
      ASSERT_EQ(other->Insert(K(at + 1).data()), 0);
      ref.insert(at + 1);
    } else if (dice == 1 && ref.upper_bound(at) != ref.end()) {
      const uint64_t next = *ref.upper_bound(at);
      ASSERT_EQ(other->Delete(K(next).data()), 0);
      ref.erase(next);
    }
    if (t->NextKey(k.data()) != 0) break;
    seen.push_back(V(k.data()));
  }
  EXPECT_EQ(t->Status(), 0);
  EXPECT_EQ(seen, std::vector<uint64_t>(ref.begin(), ref.end()));
}

// The neighbour a step must answer: the set's next (or prior) key of a key
// it holds, none at its end.
std::optional<uint64_t> Neighbour(const std::set<uint64_t>& keys, uint64_t at, bool forward) {
  auto it = keys.find(at);
  if (it == keys.end()) return std::nullopt;
  if (forward) {
    ++it;
    return it == keys.end() ? std::nullopt : std::optional<uint64_t>(*it);
  }
  return it == keys.begin() ? std::nullopt : std::optional<uint64_t>(*std::prev(it));
}

// One step of a walk standing on `at` (k its key): it answers the set's
// neighbour, which the walk then stands on, or the end (more false).
void StepLikeTheSet(TVlnBTree& t, const std::set<uint64_t>& keys, bool forward, uint64_t& at, std::vector<uint8_t>& k,
                    bool& more) {
  const std::optional<uint64_t> want = Neighbour(keys, at, forward);
  const int r = forward ? t.NextKey(k.data()) : t.PriorKey(k.data());
  ASSERT_EQ(t.Status(), 0);
  more = want.has_value();
  ASSERT_EQ(r, more ? 0 : 1) << "from " << at;
  if (!more) return;
  ASSERT_EQ(V(k.data()), *want) << "from " << at;
  at = *want;
}

// Walks in both directions while this tree object and a second one on the
// same file (another session of the process) change the tree between the
// steps: keys inserted and deleted around the current key, and bursts that
// split the current leaf, merge it away or move its keys to a sibling.  The
// tree grows to several levels and shrinks back to a single leaf.  Every
// step answers the set's neighbour of the key it starts from.
TEST_P(BTreeLevelTest, StepsMatchASetWhileTheTreeChangesBetweenThem) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  auto other = Reopen(level, 8);
  std::set<uint64_t> ref;
  std::mt19937_64 rng(0x57E90000u + static_cast<unsigned>(level));
  std::vector<uint8_t> k(8);
  std::set<int32_t> heights;
  constexpr uint64_t kRange = 6000;
  auto insert = [&](TVlnBTree& by, uint64_t v) {
    const bool fresh = ref.insert(v).second;
    ASSERT_EQ(by.Insert(K(v).data()), fresh ? 0 : 1) << v;
  };
  auto erase = [&](TVlnBTree& by, uint64_t v) {
    const bool present = ref.erase(v) > 0;
    ASSERT_EQ(by.Delete(K(v).data()), present ? 0 : 1) << v;
  };
  for (int walk = 0; walk < 240; ++walk) {
    // Growing, shrinking to nothing, growing again.
    const int phase = walk / 80;
    const int grow = phase == 1 ? 25 : 75;
    const bool forward = rng() % 2 == 0;
    if (ref.empty()) insert(*t, rng() % kRange);
    uint64_t at = *std::next(ref.begin(), static_cast<std::ptrdiff_t>(rng() % ref.size()));
    k = K(at);
    ASSERT_EQ(t->FindKey(k.data()), 0);
    ASSERT_EQ(V(k.data()), at);
    for (int step = 0; step < 120; ++step) {
      TVlnBTree& by = rng() % 2 == 0 ? *t : *other;
      const int dice = static_cast<int>(rng() % 100);
      if (dice < 30) {
        // Near the current key, never the key itself.
        const uint64_t v = at + 1 + rng() % 30 - (forward ? 0 : 31);
        if (v != at && v < kRange) (rng() % 100 < static_cast<uint64_t>(grow)) ? insert(by, v) : erase(by, v);
      } else if (dice < 34) {
        // A burst on the side the walk goes to: splits or merges the leaf.
        for (int i = 1; i <= 25; ++i) {
          const uint64_t v = forward ? at + static_cast<uint64_t>(i) : at - static_cast<uint64_t>(i);
          if (v >= kRange) break;
          (rng() % 100 < static_cast<uint64_t>(grow)) ? insert(by, v) : erase(by, v);
        }
      } else if (dice < 44) {
        const uint64_t v = rng() % kRange;
        if (v != at) (rng() % 100 < static_cast<uint64_t>(grow)) ? insert(by, v) : erase(by, v);
      }
      if (HasFatalFailure()) return;
      heights.insert(t->Height());
      if (dice >= 44 && dice < 50) {
        // A search a little ahead: mostly inside the current leaf.
        const uint64_t v = at + rng() % 8;
        auto it = ref.lower_bound(v);
        k = K(v);
        const int r = t->FindKey(k.data());
        ASSERT_EQ(t->Status(), 0) << "walk " << walk << " step " << step;
        if (it == ref.end()) {
          ASSERT_EQ(r, 1) << "walk " << walk << " step " << step << " search " << v;
          break;
        }
        ASSERT_EQ(r, 0) << "walk " << walk << " step " << step << " search " << v;
        ASSERT_EQ(V(k.data()), *it) << "walk " << walk << " step " << step << " search " << v;
        at = *it;
        continue;
      }
      bool more = true;
      ASSERT_NO_FATAL_FAILURE(StepLikeTheSet(*t, ref, forward, at, k, more)) << "walk " << walk << " step " << step;
      if (!more) break;
    }
    if (phase == 1 && walk % 4 == 3) {
      // Shrinking hard: most keys go at once.
      for (auto it = ref.begin(); it != ref.end();) {
        const uint64_t v = *it++;
        if (rng() % 3 != 0) erase(*other, v);
      }
    }
  }
  EXPECT_TRUE(heights.count(1) && heights.count(2) && heights.count(3)) << "heights seen: " << heights.size();
  CommitAndCompare(level, {t.get(), other.get()}, ref);
}

// A tree another object clears between two steps has no next key, however
// much of the old leaf is still in the cache; refilled, the step finds the
// new tree's neighbour.
TEST_P(BTreeLevelTest, AStepAfterTheTreeWasClearedSeesTheNewTree) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  for (uint64_t v = 10; v < 10 + 400 * 4; v += 4) ASSERT_EQ(t->Insert(K(v).data()), 0);
  auto other = Reopen(level, 8);
  std::vector<uint8_t> k = K(10);
  ASSERT_EQ(t->FindKey(k.data()), 0);
  other->Clear();
  EXPECT_EQ(t->NextKey(k.data()), 1);
  EXPECT_EQ(t->Height(), 0);

  k = K(10);
  ASSERT_EQ(t->Insert(k.data()), 0);
  ASSERT_EQ(t->FindKey(k.data()), 0);
  // The same root page again, holding other keys.
  ASSERT_EQ(other->Insert(K(12).data()), 0);
  ASSERT_EQ(other->Insert(K(11).data()), 0);
  ASSERT_EQ(t->NextKey(k.data()), 0);
  EXPECT_EQ(V(k.data()), 11u);
  ASSERT_EQ(other->Delete(K(10).data()), 0);
  EXPECT_EQ(t->PriorKey(k.data()), 1);
  EXPECT_EQ(t->Status(), 0);
}

// Another process changes the tree between the steps of this one, as a
// table's writer does between its reader's steps; this one takes the
// changes in by ReleaseTiles, as a table does when it finds another
// process's change.  Both apply the same changes to a set of their own
// (the child's changes around the key the parent stands on, sent to it):
// every step answers the set's neighbour, so no key that is there before
// and after a change is skipped and none comes twice.
TEST_P(BTreeLevelTest, StepsFollowChangesOfAnotherProcessBetweenThem) {
  if (IsCompound()) GTEST_SKIP() << "operating-system files only";  // see ChangesOfAnotherProcessShowAfterReleaseTiles
  const int level = Level();
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillEveryThird(level, 3000, ref));
  // The changes around key `at`; the key itself stays.
  auto changes = [](std::mt19937_64& r, uint64_t at, std::set<uint64_t>& keys, TVlnBTree* tree) {
    const int n = static_cast<int>(r() % 40);
    const bool burst = r() % 5 == 0;
    for (int i = 0; i < n; ++i) {
      const uint64_t v = burst ? at - 20 + static_cast<uint64_t>(i) : at - 60 + r() % 120;
      if (v == at || v >= 3100) continue;
      const bool add = r() % 2 == 0;
      const bool changed = add ? keys.insert(v).second : keys.erase(v) > 0;
      if (tree && (add ? tree->Insert(K(v).data()) : tree->Delete(K(v).data())) != (changed ? 0 : 1)) return false;
    }
    return !tree || tree->Commit() == 0;
  };
  ChangingProcess other(File("t.idx"), level, 0xC41D0000u + static_cast<unsigned>(level), ref, changes);
  auto t = Reopen(level);
  std::vector<uint8_t> k(8);
  for (int pass = 0; pass < 4; ++pass) {
    const bool forward = pass % 2 == 0;
    ASSERT_EQ(forward ? t->FirstKey(k.data()) : t->LastKey(k.data()), 0);
    uint64_t at = V(k.data());
    ASSERT_EQ(at, forward ? *ref.begin() : *ref.rbegin());
    for (int step = 0;; ++step) {
      if (step % 3 == 0) {
        ASSERT_NO_FATAL_FAILURE(other.ChangeAround(at, *t));
      }
      bool more = true;
      ASSERT_NO_FATAL_FAILURE(StepLikeTheSet(*t, ref, forward, at, k, more)) << "pass " << pass << " step " << step;
      if (!more) break;
    }
  }
  ASSERT_EQ(other.Finish(), 0);
  t->ReleaseTiles();
  int64_t total, disorder;
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, static_cast<int64_t>(ref.size()));
  EXPECT_EQ(disorder, 0);
}

// A search whose key falls strictly inside the leaf the last read ended on
// is answered there: about one search of a node instead of one per level.
TEST_P(BTreeLevelTest, ASearchInsideTheCurrentLeafSearchesOnlyThatLeaf) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillSpread(*t, ref));
  int64_t compares = 0;
  t->SetCompare(nullptr, CountingLess, &compares);
  int64_t inLeaf = 0;
  std::vector<uint8_t> k = K(1010);
  ASSERT_EQ(t->FindKey(k.data()), 0);
  for (uint64_t v = 1012; v < 1010 + 200 * 4; v += 2) {
    compares = 0;
    k = K(v);
    ASSERT_EQ(t->FindKey(k.data()), 0);
    // Present or the next key after it.
    EXPECT_EQ(V(k.data()), (v - 10 + 3) / 4 * 4 + 10) << v;
    // Two bounds and a binary search of one node, against a search on
    // each of three or more levels.
    if (compares <= 2 + 5) ++inLeaf;
  }
  EXPECT_GT(inLeaf, 250);
  EXPECT_EQ(t->Status(), 0);
}

// An insert whose key falls inside the leaf the last search ended on is
// placed there without a descent: about one search of a node instead of one
// per level.
TEST_P(BTreeLevelTest, AnInsertInsideTheLastLeafSearchesOnlyThatLeaf) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillSpread(*t, ref));
  int64_t compares = 0;
  t->SetCompare(nullptr, CountingLess, &compares);
  int64_t placed = 0;
  for (uint64_t v = 1010; v < 1010 + 200 * 4; v += 4) {
    std::vector<uint8_t> k = K(v);
    ASSERT_EQ(t->FindKey(k.data()), 0);
    compares = 0;
    ASSERT_EQ(t->Insert(K(v + 1).data()), 0);
    // Two bounds and a binary search of one node, against a search on each
    // of three or more levels.
    if (compares <= 2 + 6) ++placed;
    compares = 0;
    EXPECT_EQ(t->Insert(K(v).data()), 1) << "present: found in the leaf";
    EXPECT_EQ(t->Insert(K(v + 1).data()), 1);
  }
  EXPECT_GT(placed, 100);
  ASSERT_EQ(t->Commit(), 0);
  for (uint64_t v = 1010; v < 1010 + 200 * 4; v += 4) ref.insert(v + 1);
  EXPECT_EQ(CheckTreeFile(View(level)), std::vector<uint64_t>(ref.begin(), ref.end()));
}

// The leaf the last search of one tree object ended on changes under a
// second object on the same file: split, emptied and freed, reused as an
// inner node or as another leaf.  Inserts placed from it still go where a
// descent would put them, and no change is taken for damage.
TEST_P(BTreeLevelTest, InsertsFromTheLastLeafFollowChangesOfAnotherTreeObject) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  auto other = Reopen(level, 8);
  std::set<uint64_t> ref;
  std::mt19937_64 rng(0xB7EE0000u + static_cast<unsigned>(level));
  std::vector<uint8_t> k(8);
  for (int op = 0; op < 60000; ++op) {
    const uint64_t v = rng() % 8000;
    const int dice = static_cast<int>(rng() % 100);
    // Growing, then shrinking hard (leaves freed), then growing again.
    const int phase = op / 20000;
    TVlnBTree& by = dice % 2 == 0 ? *t : *other;
    if (dice < (phase == 1 ? 25 : 70)) {
      const bool fresh = ref.insert(v).second;
      ASSERT_EQ(by.Insert(K(v).data()), fresh ? 0 : 1) << "op " << op;
      // The neighbour just after: mostly inside the leaf just searched.
      const bool freshNext = ref.insert(v + 1).second;
      ASSERT_EQ(by.Insert(K(v + 1).data()), freshNext ? 0 : 1) << "op " << op;
    } else {
      auto it = ref.lower_bound(v);
      if (it == ref.end()) continue;
      k = K(*it);
      ASSERT_EQ(by.Delete(k.data()), 0) << "op " << op;
      ref.erase(it);
    }
    ASSERT_EQ(by.Status(), 0) << "op " << op;
  }
  EXPECT_EQ(t->Status(), 0);
  EXPECT_EQ(other->Status(), 0);
  CommitAndCompare(level, {t.get(), other.get()}, ref);
}

// A key after the tree's last key (an ascending load) goes to the end of
// the last leaf with one compare, when the path of the last descent still
// runs down the last children.  A split keeps the path on the half that
// holds the new key, so the append after it goes straight on too; after a
// split of the root, or once anything else moved the path, a descent finds
// the place again.  Appends mixed with inserts in the middle and deletes,
// by this tree object and by a second one on the same file, split nodes at
// every level and keep the tree sound and equal to a set.
TEST_P(BTreeLevelTest, KeysAfterTheLastGoStraightToTheLastLeaf) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  auto other = Reopen(level, 8);
  int64_t compares = 0;
  t->SetCompare(nullptr, CountingLess, &compares);
  std::set<uint64_t> ref;
  std::mt19937_64 rng(0xA99E0000u + static_cast<unsigned>(level));
  std::vector<uint8_t> k(8);
  uint64_t next = 1000;
  int64_t appends = 0, direct = 0, afterSplit = 0, afterSplitDirect = 0;
  bool split = false, rootSplit = false;
  for (int op = 0; op < 30000; ++op) {
    const int dice = static_cast<int>(rng() % 100);
    // Pure appends first, then mixed with changes anywhere.
    if (op < 3000 || dice < 70) {
      const int32_t pages = t->PageCount(), height = t->Height();
      compares = 0;
      ASSERT_EQ(t->Insert(K(next).data()), 0) << "op " << op;
      ++appends;
      if (compares == 1) ++direct;
      if (split && !rootSplit) {
        ++afterSplit;
        if (compares == 1) ++afterSplitDirect;
      }
      // Pages taken without a new level: a split below the root.
      split = t->PageCount() != pages;
      rootSplit = t->Height() != height;
      ref.insert(next);
      if (dice % 10 == 0) {
        EXPECT_EQ(t->Insert(K(next).data()), 1) << "the last key is there already";
      }
      next += 1 + rng() % 3;
      if (dice % 10 == 0) split = false;
    } else if (dice < 85) {
      split = false;
      const uint64_t v = rng() % next;
      TVlnBTree& by = dice % 2 == 0 ? *t : *other;
      ASSERT_EQ(by.Insert(K(v).data()), ref.insert(v).second ? 0 : 1) << "op " << op;
    } else {
      split = false;
      auto it = ref.lower_bound(rng() % next);
      if (it == ref.end()) continue;
      TVlnBTree& by = dice % 2 == 0 ? *t : *other;
      k = K(*it);
      ASSERT_EQ(by.Delete(k.data()), 0) << "op " << op;
      ref.erase(it);
    }
    ASSERT_EQ(t->Status(), 0) << "op " << op;
    ASSERT_EQ(other->Status(), 0) << "op " << op;
  }
  // Leaves of about 20 keys: one append in ten or so splits; a change
  // elsewhere moves the path for the next append.
  EXPECT_GT(direct, appends / 2);
  EXPECT_GE(t->Height(), 4) << "splits at every level";
  EXPECT_GT(afterSplit, 300);
  EXPECT_EQ(afterSplitDirect, afterSplit) << "every append after a split below the root goes straight on";
  ASSERT_EQ(t->Commit(), 0);
  ASSERT_EQ(other->Commit(), 0);
  EXPECT_EQ(CheckTreeFile(View(level)), std::vector<uint64_t>(ref.begin(), ref.end()));
  int64_t total = 0, disorder = 0;
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, static_cast<int64_t>(ref.size()));
  EXPECT_EQ(disorder, 0);
}

// A lookup after a leaf's last key (an ascending unique check) answers from
// the path of its one descent: the key after it is a key of a node above,
// and nothing is searched twice.  Probes in every gap of a deep tree, at
// leaf edges and inner keys alike, against a set.
TEST_P(BTreeLevelTest, ALookupPastALeafsLastKeyTakesOneDescent) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillSpread(*t, ref));
  ASSERT_EQ(t->Commit(), 0);
  // The keys of inner nodes, from the file: the answers past a leaf's end.
  std::set<uint64_t> inner;
  View(level).ForEachNode([&](bool leaf, const std::vector<uint64_t>& keys) {
    if (!leaf) inner.insert(keys.begin(), keys.end());
  });
  const int32_t height = t->Height();
  int64_t compares = 0;
  t->SetCompare(nullptr, CountingLess, &compares);
  // One descent: a binary search of at most 2h keys in each node; besides
  // it at most two compares in the current leaf and two steps' checks.  Two
  // descents cost well above that.
  const int64_t oneDescent = height * (static_cast<int64_t>(std::ceil(std::log2(t->MaxEntries() + 1))) + 1) + 4;
  // A node read again is checked whole once (its keys compared in turn):
  // a first pass reads every node.
  for (uint64_t probe = 5; probe < *ref.rbegin() + 10; probe += 4) t->FindKey(K(probe).data());
  int pastLeaf = 0;
  for (uint64_t probe = 5; probe < *ref.rbegin() + 10; probe += 4) {
    std::vector<uint8_t> k = K(probe);
    auto it = ref.lower_bound(probe);
    compares = 0;
    const int r = t->FindKey(k.data());
    EXPECT_LE(compares, oneDescent) << probe;
    EXPECT_EQ(t->Status(), 0);
    if (it == ref.end()) {
      ASSERT_EQ(r, 1) << probe;
      EXPECT_EQ(V(k.data()), *ref.rbegin()) << "the greatest key below";
    } else {
      ASSERT_EQ(r, 0) << probe;
      ASSERT_EQ(V(k.data()), *it) << probe;
      if (inner.count(*it)) ++pastLeaf;
    }
  }
  EXPECT_GT(pastLeaf, 100);
}

// The unique check of an ascending append looks up a key after the last
// one: answered from the last leaf with one compare, as the insert after
// it is, where a descent searches every level.  Another tree object
// appending or changing the tree in between moves the answer, never past
// a key it put there; the answers match a set's.
TEST_P(BTreeLevelTest, AnAscendingUniqueCheckAnswersFromTheLastLeaf) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  auto other = Reopen(level, 8);
  std::set<uint64_t> ref;
  for (uint64_t v = 10; v < 10 + 3000 * 4; v += 4) {
    ASSERT_EQ(t->Insert(K(v).data()), 0);
    ref.insert(v);
  }
  ASSERT_GE(t->Height(), 3);
  int64_t compares = 0;
  t->SetCompare(nullptr, CountingLess, &compares);
  std::mt19937_64 rng(0xA5CE0000u + static_cast<unsigned>(level));
  uint64_t next = *ref.rbegin() + 3;
  int checks = 0, direct = 0;
  for (int op = 0; op < 6000; ++op) {
    const int dice = static_cast<int>(rng() % 100);
    if (dice < 10) {
      // Another object appends after the last key, or changes the tree anywhere.
      const uint64_t w = dice < 5 ? next++ : rng() % next;
      ASSERT_EQ(other->Insert(K(w).data()), ref.insert(w).second ? 0 : 1) << "op " << op;
      continue;
    }
    const uint64_t v = next;
    next += 1 + rng() % 3;
    std::vector<uint8_t> k = K(v);
    compares = 0;
    const int looked = t->FindKey(k.data());
    ++checks;
    if (compares == 1) ++direct;
    auto it = ref.lower_bound(v);
    if (it == ref.end()) {
      ASSERT_EQ(looked, 1) << "op " << op;
      ASSERT_EQ(V(k.data()), *ref.rbegin()) << "the greatest key below, op " << op;
    } else {
      ASSERT_EQ(looked, 0) << "op " << op;
      ASSERT_EQ(V(k.data()), *it) << "op " << op;
    }
    ASSERT_EQ(t->Insert(K(v).data()), ref.insert(v).second ? 0 : 1) << "op " << op;
    ASSERT_EQ(t->Status(), 0) << "op " << op;
  }
  // A check after another object's change, or after a split, descends.
  EXPECT_GT(direct, checks / 2);
  t->SetCompare(nullptr, nullptr, nullptr);
  CommitAndCompare(level, {t.get(), other.get()}, ref);
}

// A unique check looks a key up, then the insert takes its place beside
// the key the lookup answered: two compares instead of a search.  Whatever
// another tree object changed in between, the key goes where a descent
// would put it.
TEST_P(BTreeLevelTest, AnInsertAfterALookupGoesBesideTheAnsweredKey) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  for (uint64_t v = 10; v < 10 + 3000 * 4; v += 4) ASSERT_EQ(t->Insert(K(v).data()), 0);
  ASSERT_GE(t->Height(), 3);
  int64_t compares = 0;
  t->SetCompare(nullptr, CountingLess, &compares);
  int placed = 0;
  for (uint64_t v = 1010; v < 1010 + 200 * 4; v += 4) {
    std::vector<uint8_t> k = K(v + 1);
    ASSERT_EQ(t->FindKey(k.data()), 0);
    ASSERT_EQ(V(k.data()), v + 4);
    compares = 0;
    ASSERT_EQ(t->Insert(K(v + 2).data()), 0);
    if (compares <= 2) ++placed;
  }
  // All but those at a leaf's first key.
  EXPECT_GT(placed, 150);
  t->SetCompare(nullptr, nullptr, nullptr);

  auto other = Reopen(level, 8);
  std::set<uint64_t> ref;
  for (uint64_t v = 10; v < 10 + 3000 * 4; v += 4) ref.insert(v);
  for (uint64_t v = 1010; v < 1010 + 200 * 4; v += 4) ref.insert(v + 2);
  std::mt19937_64 rng(0x100C0000u + static_cast<unsigned>(level));
  for (int op = 0; op < 20000; ++op) {
    std::vector<uint8_t> k = K(rng() % 14000);
    const int looked = t->FindKey(k.data());
    ASSERT_NE(looked, 2) << "op " << op;
    const uint64_t answered = V(k.data());
    // Another object changes the tree in between, now and then.
    const int dice = static_cast<int>(rng() % 100);
    const uint64_t w = rng() % 14000;
    if (dice < 20) {
      ASSERT_EQ(other->Insert(K(w).data()), ref.insert(w).second ? 0 : 1) << "op " << op;
    } else if (dice < 40 && ref.count(w)) {
      ASSERT_EQ(other->Delete(K(w).data()), 0) << "op " << op;
      ref.erase(w);
    }
    // Before, on and after the answered key.
    const uint64_t v = answered + static_cast<uint64_t>(rng() % 3) - 1;
    ASSERT_EQ(t->Insert(K(v).data()), ref.insert(v).second ? 0 : 1) << "op " << op;
    ASSERT_EQ(t->Status(), 0) << "op " << op;
  }
  CommitAndCompare(level, {t.get(), other.get()}, ref);
}

// Where the key the lookup answered gives no place (the new key goes before
// a leaf's first key or after its last, or the leaf is full and splits),
// the insert takes the path of the lookup's descent once it checked that
// the path still leads there: two compares a level instead of a search of
// every node.  Probes just before every leaf's first key and just after
// every leaf's last key, then runs of inserts into single leaves until
// they split, each right after its lookup, against a set.
TEST_P(BTreeLevelTest, AnInsertAfterALookupAtALeafsEdgeTakesTheLookupsPath) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillSpread(*t, ref));
  ASSERT_EQ(t->Commit(), 0);
  std::vector<std::pair<uint64_t, uint64_t>> leaves;  // first and last key of each leaf
  View(level).ForEachNode([&](bool leaf, const std::vector<uint64_t>& keys) {
    if (leaf && !keys.empty()) leaves.emplace_back(keys.front(), keys.back());
  });
  ASSERT_GT(leaves.size(), 100u);
  const int64_t height = t->Height();
  int64_t compares = 0;
  t->SetCompare(nullptr, CountingLess, &compares);
  // A first pass reads (and so checks) every node.
  for (uint64_t probe = 5; probe < *ref.rbegin() + 10; probe += 4) t->FindKey(K(probe).data());
  // The bounds tried around the answered key and in the leaf, then two
  // compares a level; a descent's binary searches come on top of that.
  const int64_t onPath = 5 + 2 * height;
  int edges = 0;
  for (const auto& [first, last] : leaves) {
    for (const uint64_t v : {first - 1, last + 1}) {
      if (ref.count(v)) continue;
      std::vector<uint8_t> k = K(v);
      ASSERT_NE(t->FindKey(k.data()), 2);
      compares = 0;
      ASSERT_EQ(t->Insert(K(v).data()), 0) << v;
      ref.insert(v);
      if (compares <= onPath) ++edges;
      // The key is there now: the same lookup and insert find it.
      k = K(v);
      ASSERT_EQ(t->FindKey(k.data()), 0);
      ASSERT_EQ(t->Insert(K(v).data()), 1) << "present: " << v;
    }
  }
  EXPECT_GT(edges, static_cast<int>(leaves.size()));
  // Runs of inserts into one gap each until their leaves split.
  int splits = 0;
  for (size_t i = 0; i < leaves.size(); i += 7) {
    const uint64_t base = leaves[i].first;
    for (uint64_t v = base + 1; v < base + 4 * 12; ++v) {
      std::vector<uint8_t> k = K(v);
      ASSERT_NE(t->FindKey(k.data()), 2);
      const int32_t pagesBefore = t->PageCount();
      ASSERT_EQ(t->Insert(K(v).data()), ref.insert(v).second ? 0 : 1) << v;
      if (t->PageCount() != pagesBefore) ++splits;
      ASSERT_EQ(t->Status(), 0);
    }
  }
  EXPECT_GT(splits, 0);
  t->SetCompare(nullptr, nullptr, nullptr);
  CommitAndCompare(level, {t.get()}, ref);
}

// A unique check in one process, then its insert, with another process
// changing the tree between them (keys added and taken around the looked-up
// key, leaves split, merged and freed): once the tiles it read went stale
// the insert still lands where a descent puts it, and a key the other
// process added in between is refused as present.
TEST_P(BTreeLevelTest, AnInsertAfterALookupFollowsChangesOfAnotherProcessInBetween) {
  if (IsCompound()) GTEST_SKIP() << "operating-system files only";  // see ChangesOfAnotherProcessShowAfterReleaseTiles
  const int level = Level();
  // The keys this process looks up and inserts.
  std::mt19937_64 pick(0x5EED0000u + static_cast<unsigned>(level));
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillEveryThird(level, 6000, ref));
  // The changes around key `at`; half the time they add `at` itself.
  auto changes = [](std::mt19937_64& r, uint64_t at, std::set<uint64_t>& keys, TVlnBTree* tree) {
    return ChangesAround(r, at, keys, tree, true);
  };
  ChangingProcess other(File("t.idx"), level, 0x0C4EC000u + static_cast<unsigned>(level), ref, changes);
  auto t = Reopen(level);
  int refused = 0;
  for (int op = 0; op < 400; ++op) {
    const uint64_t v = 100 + pick() % 5900;
    std::vector<uint8_t> k = K(v);
    const int looked = t->FindKey(k.data());
    ASSERT_NE(looked, 2) << "op " << op;
    const bool present = looked == 0 && V(k.data()) == v;
    ASSERT_EQ(present, ref.count(v) == 1) << "op " << op;
    if (op % 2 == 0) {
      ASSERT_NO_FATAL_FAILURE(other.ChangeAround(v, *t));
    }
    const bool fresh = ref.insert(v).second;
    if (!fresh && !present) ++refused;
    ASSERT_EQ(t->Insert(K(v).data()), fresh ? 0 : 1) << "op " << op;
    ASSERT_EQ(t->Status(), 0) << "op " << op;
    ASSERT_EQ(t->Commit(), 0) << "op " << op;
  }
  ASSERT_EQ(other.Finish(), 0);
  EXPECT_GT(refused, 20) << "keys the other process added after the lookup";
  t.reset();
  EXPECT_EQ(CheckTreeFile(View(level)), std::vector<uint64_t>(ref.begin(), ref.end()));
}

// Descents read the nodes their slots still stand on in place (the root
// and upper nodes, mostly), trusting only a tile that is current and was
// checked.  Here the other process changes the tree between them far from
// the last key too, in runs that split and merge inner nodes and the root,
// and a second tree object of this process changes it as well: every
// lookup, insert and delete answers as a set does, and the file ends a
// sound tree holding exactly the set's keys.
TEST_P(BTreeLevelTest, DescentsReusingTheirPathFollowChangesOfOthersAnywhereInTheTree) {
  if (IsCompound()) GTEST_SKIP() << "operating-system files only";  // see ChangesOfAnotherProcessShowAfterReleaseTiles
  const int level = Level();
  static constexpr uint64_t kKeys = 12000;
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillEveryThird(level, kKeys, ref));
  // A run of keys somewhere in the tree, sent the operation's number: up to
  // 300 added in the first half, up to 1000 deleted in the second, which
  // splits and merges the nodes above many leaves and shrinks the tree.
  auto changes = [](std::mt19937_64& r, uint64_t op, std::set<uint64_t>& keys, TVlnBTree* tree) {
    const bool add = op < 300;
    const uint64_t from = r() % kKeys;
    const uint64_t n = r() % (add ? 300 : 1000);
    for (uint64_t v = from; v < std::min(kKeys, from + n); ++v) {
      if (!ChangeKey(keys, tree, v, add)) return false;
    }
    return !tree || tree->Commit() == 0;
  };
  ChangingProcess other(File("t.idx"), level, 0xDE5C0000u + static_cast<unsigned>(level), ref, changes);
  auto t = Reopen(level);
  auto second = Reopen(level);
  std::mt19937_64 pick(0xD1CE0000u + static_cast<unsigned>(level));
  std::set<int32_t> heights;
  for (int op = 0; op < 600; ++op) {
    const uint64_t v = pick() % kKeys;
    std::vector<uint8_t> k = K(v);
    const int looked = t->FindKey(k.data());
    ASSERT_NE(looked, 2) << "op " << op;
    ASSERT_EQ(looked == 0 && V(k.data()) == v, ref.count(v) == 1) << "op " << op;
    if (op % 3 == 0) {
      ASSERT_NO_FATAL_FAILURE(other.ChangeAround(static_cast<uint64_t>(op), *t));
      second->ReleaseTiles();
    }
    // This object, or the second one, inserts or deletes a key elsewhere.
    const uint64_t w = pick() % kKeys;
    TVlnBTree& by = op % 5 == 0 ? *second : *t;
    if (pick() % 2 == 0) {
      const bool fresh = ref.insert(w).second;
      ASSERT_EQ(by.Insert(K(w).data()), fresh ? 0 : 1) << "op " << op;
    } else {
      const bool present = ref.erase(w) == 1;
      ASSERT_EQ(by.Delete(K(w).data()), present ? 0 : 1) << "op " << op;
    }
    ASSERT_EQ(by.Status(), 0) << "op " << op;
    ASSERT_EQ(by.Commit(), 0) << "op " << op;
    heights.insert(t->Height());
  }
  ASSERT_EQ(other.Finish(), 0);
  EXPECT_GE(heights.size(), 2u) << "the root split or merged on the way";
  t.reset();
  second.reset();
  EXPECT_EQ(CheckTreeFile(View(level)), std::vector<uint64_t>(ref.begin(), ref.end()));
}

// Unique-check style load: every key looked up first, then inserted, in
// random order, the reuse taking most places; the file ends a sound tree
// holding exactly the keys.
TEST_P(BTreeLevelTest, RandomInsertsAfterTheirLookupsKeepTheTreeSound) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  std::set<uint64_t> ref;
  std::mt19937_64 rng(0x10AD0000u + static_cast<unsigned>(level));
  for (int op = 0; op < 30000; ++op) {
    const uint64_t v = rng() % 40000;
    std::vector<uint8_t> k = K(v);
    const int looked = t->FindKey(k.data());
    ASSERT_NE(looked, 2) << "op " << op;
    const bool fresh = ref.insert(v).second;
    ASSERT_EQ(looked == 0 && V(k.data()) == v, !fresh) << "op " << op;
    ASSERT_EQ(t->Insert(K(v).data()), fresh ? 0 : 1) << "op " << op;
    if (op % 5000 == 4999) {
      ASSERT_EQ(t->Commit(), 0);
    }
  }
  ASSERT_GE(t->Height(), 3);
  CommitAndCompare(level, {t.get()}, ref);
}

// Unordered inserts without lookups (a non-unique index's load): the leaf
// of the last insert is looked at first and, when the key lies outside it,
// costs two compares at most before the descent, which then searches each
// level once (an insert that splits searches a parent again).  Deletes in between free and reuse leaves; a second tree
// object on the same file changes them too.  The file ends a sound tree
// holding exactly the keys.
TEST_P(BTreeLevelTest, UnorderedInsertsTryTheLastLeafForTwoComparesAtMost) {
  const int level = Level();
  auto t = Create(level, 256, 8);
  auto other = Reopen(level, 8);
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillSpread(*t, ref));
  int64_t compares = 0;
  t->SetCompare(nullptr, CountingLess, &compares);
  std::mt19937_64 rng(0x0DD50000u + static_cast<unsigned>(level));
  int inserts = 0, withinBound = 0;
  for (int op = 0; op < 20000; ++op) {
    const uint64_t v = rng() % 20000;
    const int dice = static_cast<int>(rng() % 100);
    if (dice < 70) {
      const bool fresh = ref.insert(v).second;
      int32_t searchBound = 0;  // one search of every level
      for (int32_t n = t->MaxEntries() + 1; n > 1; n = (n + 1) / 2) ++searchBound;
      searchBound = t->Height() * (searchBound + 1);
      compares = 0;
      ASSERT_EQ(t->Insert(K(v).data()), fresh ? 0 : 1) << "op " << op;
      // After the last key, then the last leaf's bounds, then the descent.
      ++inserts;
      if (compares <= 1 + 2 + searchBound) ++withinBound;
    } else if (dice < 85) {
      const bool fresh = ref.insert(v).second;
      ASSERT_EQ(other->Insert(K(v).data()), fresh ? 0 : 1) << "op " << op;
    } else {
      auto it = ref.lower_bound(v);
      if (it == ref.end()) continue;
      TVlnBTree& by = dice % 2 == 0 ? *t : *other;
      ASSERT_EQ(by.Delete(K(*it).data()), 0) << "op " << op;
      ref.erase(it);
    }
    ASSERT_EQ(t->Status(), 0) << "op " << op;
    ASSERT_EQ(other->Status(), 0) << "op " << op;
  }
  // Nodes of 20 entries split on about one insert in ten.
  EXPECT_GT(withinBound, inserts * 8 / 10) << "of " << inserts;
  CommitAndCompare(level, {t.get(), other.get()}, ref);
}

// Each insert goes beside the last one while another process changes the
// tree between them (the last insert's leaf split, emptied, freed or taken
// for another node; the next key added there half the time): the insert
// lands where a descent puts it and a key added in between is refused.
TEST_P(BTreeLevelTest, InsertsBesideTheLastFollowChangesOfAnotherProcessInBetween) {
  if (IsCompound()) GTEST_SKIP() << "operating-system files only";  // see ChangesOfAnotherProcessShowAfterReleaseTiles
  const int level = Level();
  std::mt19937_64 pick(0xBE51DE00u + static_cast<unsigned>(level));
  std::set<uint64_t> ref;
  ASSERT_NO_FATAL_FAILURE(FillEveryThird(level, 6000, ref));
  auto changes = [](std::mt19937_64& r, uint64_t at, std::set<uint64_t>& keys, TVlnBTree* tree) {
    return ChangesAround(r, at, keys, tree, false);
  };
  ChangingProcess other(File("t.idx"), level, 0xBE51DE01u + static_cast<unsigned>(level), ref, changes);
  auto t = Reopen(level);
  int refused = 0;
  for (int op = 0; op < 300; ++op) {
    const uint64_t v = 100 + pick() % 5800;
    bool fresh = ref.insert(v).second;
    ASSERT_EQ(t->Insert(K(v).data()), fresh ? 0 : 1) << "op " << op;
    ASSERT_EQ(t->Commit(), 0) << "op " << op;
    if (op % 2 == 0) {
      ASSERT_NO_FATAL_FAILURE(other.ChangeAround(v + 1, *t));
    }
    fresh = ref.insert(v + 1).second;
    if (!fresh && op % 2 == 0) ++refused;
    ASSERT_EQ(t->Insert(K(v + 1).data()), fresh ? 0 : 1) << "op " << op;
    ASSERT_EQ(t->Status(), 0) << "op " << op;
    ASSERT_EQ(t->Commit(), 0) << "op " << op;
  }
  ASSERT_EQ(other.Finish(), 0);
  EXPECT_GT(refused, 20) << "keys the other process added after the insert before";
  t.reset();
  EXPECT_EQ(CheckTreeFile(View(level)), std::vector<uint64_t>(ref.begin(), ref.end()));
}

TEST_P(BTreeLevelTest, SplitPicksTheMedianInAllThreeCases) {
  const int level = Level();
  struct Case {
    const char* name;
    uint64_t (*newKey)(int h);
    uint64_t (*median)(int h);
  };
  const Case cases[] = {
      {"after the middle", [](int h) { return uint64_t(h + 5) * 10 + 5; }, [](int h) { return uint64_t(h + 1) * 10; }},
      {"at the middle", [](int h) { return uint64_t(h) * 10 + 5; }, [](int h) { return uint64_t(h) * 10 + 5; }},
      {"before the middle", [](int) { return uint64_t(25); }, [](int h) { return uint64_t(h) * 10; }},
      {"at the front", [](int) { return uint64_t(5); }, [](int h) { return uint64_t(h) * 10; }},
      {"at the end", [](int h) { return uint64_t(2 * h) * 10 + 5; }, [](int h) { return uint64_t(h + 1) * 10; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = Create(level);
    const int h = t->Half();
    std::set<uint64_t> all;
    for (int i = 1; i <= 2 * h; ++i) {
      ASSERT_EQ(t->Insert(K(uint64_t(i) * 10).data()), 0);
      all.insert(uint64_t(i) * 10);
    }
    ASSERT_EQ(t->Height(), 1);
    ASSERT_EQ(t->Insert(K(c.newKey(h)).data()), 0);
    all.insert(c.newKey(h));
    ASSERT_EQ(t->Commit(), 0);
    FileView v = View(level);
    EXPECT_EQ(v.height, 2);
    EXPECT_EQ(v.pageCount, 3);
    ASSERT_EQ(v.Count(1), 1);
    EXPECT_EQ(v.ValueOf(1, 1), c.median(h));
    // Page 2 took the upper half, page 3 the root's old lower half.
    EXPECT_EQ(v.Leftmost(1), 3);
    EXPECT_EQ(v.ChildOf(1, 1), 2);
    EXPECT_EQ(v.Count(2), h);
    EXPECT_EQ(v.Count(3), h);
    all.erase(c.median(h));
    std::vector<uint64_t> lower(all.begin(), std::next(all.begin(), h));
    std::vector<uint64_t> upper(std::next(all.begin(), h), all.end());
    for (int i = 1; i <= h; ++i) {
      EXPECT_EQ(v.ValueOf(3, i), lower[static_cast<size_t>(i - 1)]);
      EXPECT_EQ(v.ValueOf(2, i), upper[static_cast<size_t>(i - 1)]);
    }
    CheckTreeFile(v);
  }
}

// Root [m] over two leaves of h keys: deleting a leaf key merges the
// leaves, the merged leaf moves into page 1 and both old pages are free.
TEST_P(BTreeLevelTest, MergingTheRootsLastTwoChildrenShrinksTheTree) {
  const int level = Level();
  for (bool fromLeft : {true, false}) {
    SCOPED_TRACE(fromLeft ? "left leaf" : "right leaf");
    auto t = Create(level);
    const int h = t->Half();
    for (int i = 1; i <= 2 * h + 1; ++i) ASSERT_EQ(t->Insert(K(uint64_t(i)).data()), 0);
    ASSERT_EQ(t->Commit(), 0);
    FileView before = View(level);
    ASSERT_EQ(before.height, 2);
    ASSERT_EQ(before.Count(1), 1);
    ASSERT_EQ(before.Count(2), h);
    ASSERT_EQ(before.Count(3), h);
    ASSERT_EQ(t->Delete(K(fromLeft ? 1 : uint64_t(2 * h + 1)).data()), 0);
    ASSERT_EQ(t->Commit(), 0);
    FileView v = View(level);
    EXPECT_EQ(v.height, 1);
    EXPECT_EQ(v.pageCount, 3);
    EXPECT_EQ(v.Count(1), 2 * h);
    EXPECT_EQ(v.Leftmost(1), 0);
    if (level >= 3) {
      // The right leaf went with the merge, the left one with the shrink.
      EXPECT_EQ(v.freeHead, 3);
      EXPECT_EQ(-v.Leftmost(3), 2);
      EXPECT_EQ(v.Leftmost(2), 0);
    } else {
      EXPECT_EQ(v.freeHead, 0);
    }
    std::vector<uint64_t> keys = CheckTreeFile(v);
    EXPECT_EQ(keys.size(), static_cast<size_t>(2 * h));
    // Freed pages come back before the file grows.
    for (int i = 100; i < 100 + h + 1; ++i) ASSERT_EQ(t->Insert(K(uint64_t(i)).data()), 0);
    ASSERT_EQ(t->Commit(), 0);
    EXPECT_EQ(View(level).pageCount, level >= 3 ? 3 : 5);
  }
}

TEST_P(BTreeLevelTest, DeletingBorrowsFromASiblingWithSpareKeys) {
  const int level = Level();
  auto t = Create(level);
  const int h = t->Half();
  // Root [m] over [1..h] and [h+2 .. 2h+1]; three more keys on the right.
  for (int i = 1; i <= 2 * h + 4; ++i) ASSERT_EQ(t->Insert(K(uint64_t(i)).data()), 0);
  ASSERT_EQ(t->Delete(K(1).data()), 0);  // left leaf underflows, borrows from the right
  ASSERT_EQ(t->Commit(), 0);
  FileView v = View(level);
  ASSERT_EQ(v.height, 2);
  EXPECT_EQ(v.Count(1), 1);
  EXPECT_EQ(v.ValueOf(1, 1), uint64_t(h + 2));
  EXPECT_EQ(v.Count(3), h);
  EXPECT_EQ(v.ValueOf(3, h), uint64_t(h + 1));
  CheckTreeFile(v);
  // And from the left: empty the right leaf down to h - 1.
  for (int i = 2 * h + 4; i > h + 2 + h - 2 - 2; --i) ASSERT_EQ(t->Delete(K(uint64_t(i)).data()), 0);
  ASSERT_EQ(t->Commit(), 0);
  std::vector<uint64_t> keys = CheckTreeFile(View(level));
  int64_t total, disorder;
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, static_cast<int64_t>(keys.size()));
}

TEST_P(BTreeLevelTest, DeletingInnerKeysKeepsTheTreeSound) {
  const int level = Level();
  auto t = Create(level);
  std::set<uint64_t> ref;
  for (uint64_t i = 1; i <= 3000; ++i) {
    ASSERT_EQ(t->Insert(K(i * 7 % 3001).data()), 0);
    ref.insert(i * 7 % 3001);
  }
  ASSERT_GE(t->Height(), 3);
  // Repeatedly delete whatever key sits in the root, then in its children.
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(t->Commit(), 0);
    FileView v = View(level);
    int32_t page = 1;
    int depth = 1 + round % std::max(1, v.height - 1);
    for (int d = 1; d < depth && v.Count(page) > 0; ++d) page = v.Leftmost(page) ? v.ChildOf(page, 1) : page;
    if (v.Count(page) == 0) break;
    uint64_t victim = v.ValueOf(page, (v.Count(page) + 1) / 2);
    ASSERT_EQ(t->Delete(K(victim).data()), 0) << victim;
    ref.erase(victim);
  }
  CommitAndCompare(level, {t.get()}, ref);
}

// Keys of a value in their first six bytes and a record number in the last
// two, ordered as their bytes: equal values clear the flag, as an index's
// compare does.
bool ValueThenNumberLess(void*, const uint8_t* a, const uint8_t* b, void*, uint8_t& flag) {
  const int c = std::memcmp(a, b, 6);
  if (c != 0) return c < 0;
  flag = 0;
  return std::memcmp(a + 6, b + 6, 2) < 0;
}

// One tree replaces keys (deleting and inserting where it cannot in place),
// the other deletes and inserts every time: after each step the answers and
// the flag agree, and at the end the files are equal byte for byte.  Most
// steps give a key another number, as a record that moves; some another
// value, some a key that is not there.  Small nodes underflow often.
TEST_P(BTreeLevelTest, ReplacingAKeyLeavesTheTreeAsItsDeleteAndInsertWould) {
  const int level = Level();
  auto replaced = Create(level, 256, 8, "replaced.idx");
  auto plain = Create(level, 256, 8, "plain.idx");
  for (TVlnBTree* t : {replaced.get(), plain.get()}) t->SetCompare(nullptr, ValueThenNumberLess, nullptr);
  std::mt19937_64 r(56);
  const auto anyKey = [&](uint64_t value) { return value << 16 | (1 + r() % 65535); };
  std::set<uint64_t> present;
  while (present.size() < 1500) {
    const uint64_t k = anyKey(r() % 300);
    if (!present.insert(k).second) continue;
    ASSERT_EQ(replaced->Insert(K(k).data()), 0);
    ASSERT_EQ(plain->Insert(K(k).data()), 0);
  }
  int inPlace = 0, deletedAndInserted = 0;
  for (int step = 0; step < 3000; ++step) {
    auto it = present.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(r() % present.size()));
    const uint64_t old = step % 10 == 9 ? anyKey(r() % 300) : *it;
    const uint64_t now = anyKey(step % 7 == 0 ? r() % 300 : old >> 16);
    // The flag as the index hands it in: its status byte.
    const uint8_t flag = static_cast<uint8_t>(step % 2);
    plain->CompareFlag() = flag;
    const int deleted = plain->Delete(K(old).data());
    plain->CompareFlag() = flag;
    const int inserted = plain->Insert(K(now).data());
    replaced->CompareFlag() = flag;
    const int result = replaced->ReplaceKey(K(old).data(), K(now).data());
    ASSERT_NE(result, 2) << step;
    if (result == 0) {
      ++inPlace;
      EXPECT_EQ(deleted, 0) << step;
      EXPECT_EQ(inserted, 0) << step;
    } else {
      ++deletedAndInserted;
      EXPECT_EQ(replaced->CompareFlag(), flag) << "nothing changed, step " << step;
      EXPECT_EQ(replaced->Delete(K(old).data()), deleted) << step;
      replaced->CompareFlag() = flag;
      EXPECT_EQ(replaced->Insert(K(now).data()), inserted) << step;
    }
    EXPECT_EQ(replaced->CompareFlag(), plain->CompareFlag()) << step;
    if (deleted == 0) present.erase(old);
    if (inserted == 0) present.insert(now);
  }
  EXPECT_GT(inPlace, 200);
  EXPECT_GT(deletedAndInserted, 300);
  ASSERT_EQ(replaced->Commit(), 0);
  ASSERT_EQ(plain->Commit(), 0);
  EXPECT_EQ(ReadWholeFile(File("replaced.idx")), ReadWholeFile(File("plain.idx")));
  EXPECT_EQ(CheckTreeFile(View(level, "replaced.idx")), std::vector<uint64_t>(present.begin(), present.end()));
}

// A record's delete and the renumbering of the record that fills its gap
// take turns between two places of the tree, each moving down as the
// deletes of a statement do, with now and then a step anywhere; a second
// tree object on the file adds and removes runs of keys in between, which
// splits and merges the nodes on both paths, frees pages and takes them
// again, and grows the tree by a level and shrinks it.  The tree that reads
// its last two paths in place answers as a set does, and its file ends byte
// for byte as that of a tree which gives up its pages before each step and
// so reads every node afresh.
TEST_P(BTreeLevelTest, DescentsTakingTurnsBetweenTwoPlacesMatchATreeReadAfresh) {
  const int level = Level();
  auto cached = Create(level, 256, 8, "cached.idx");
  auto fresh = Create(level, 256, 8, "fresh.idx");
  auto other = Reopen(level, 8, "cached.idx");
  for (TVlnBTree* t : {cached.get(), fresh.get(), other.get()}) t->SetCompare(nullptr, ValueThenNumberLess, nullptr);
  std::mt19937_64 r(59);
  std::set<uint64_t> present;
  // One change on both files: its answer, which both must give.
  auto change = [&](TVlnBTree& onCached, const std::function<int(TVlnBTree&)>& op, int step) {
    const int before = op(*fresh);
    EXPECT_EQ(fresh->Commit(), 0) << step;
    fresh->ReleaseTiles();
    const int answer = op(onCached);
    EXPECT_EQ(answer, before) << step;
    EXPECT_NE(answer, 2) << step;
    return answer;
  };
  auto insert = [&](TVlnBTree& by, uint64_t k, int step) {
    const bool added = present.insert(k).second;
    EXPECT_EQ(change(by, [&](TVlnBTree& t) { return t.Insert(K(k).data()); }, step), added ? 0 : 1) << step;
  };
  auto remove = [&](TVlnBTree& by, uint64_t k, int step) {
    const bool gone = present.erase(k) == 1;
    EXPECT_EQ(change(by, [&](TVlnBTree& t) { return t.Delete(K(k).data()); }, step), gone ? 0 : 1) << step;
  };
  // The key next below `place`, which takes it; any key when none is.
  auto below = [&](uint64_t& place) {
    auto it = present.lower_bound(place);
    if (it == present.begin()) it = std::next(present.begin(), static_cast<std::ptrdiff_t>(r() % present.size()));
    else --it;
    return place = *it;
  };
  for (uint64_t v = 0; v < 3000; v += 10) insert(*cached, v << 16 | 1, -1);
  uint64_t deletePlace = 1500ull << 16, movePlace = UINT64_MAX;
  std::set<int32_t> heights;
  int inPlace = 0;
  const int kSteps = 1500;
  for (int step = 0; step < kSteps && !HasFailure(); ++step) {
    if (present.size() > 20) {
      remove(*cached, r() % 5 == 0 ? *std::next(present.begin(), static_cast<std::ptrdiff_t>(r() % present.size()))
                                    : below(deletePlace),
             step);
      // The last record takes the gone one's number: the same value, where
      // it stands when it can, else deleted and inserted anew.
      const uint64_t from = below(movePlace);
      const uint64_t to = (from & ~uint64_t{0xFFFF}) | (1 + r() % 65535);
      const int replaced = change(*cached, [&](TVlnBTree& t) { return t.ReplaceKey(K(from).data(), K(to).data()); },
                                  step);
      if (replaced == 0) {
        ++inPlace;
        present.erase(from);
        present.insert(to);
      } else {
        remove(*cached, from, step);
        insert(*cached, to, step);
      }
    }
    // A lookup between them, answered as the set does.
    const uint64_t probe = (r() % 3000) << 16;
    std::vector<uint8_t> k = K(probe);
    const auto next = present.lower_bound(probe);
    ASSERT_EQ(cached->FindKey(k.data()), next == present.end() ? 1 : 0) << step;
    if (next != present.end()) {
      ASSERT_EQ(V(k.data()), *next) << step;
    }
    // Another object adds a run of keys (growing the tree in the first
    // half) or removes one, somewhere between or at the two places.
    if (step % 10 == 9) {
      const bool grow = r() % 100 < (step < kSteps / 2 ? 75 : 25);
      const uint64_t at = r() % 3 == 0 ? deletePlace >> 16 : r() % 3 == 0 ? movePlace >> 16 : r() % 3000;
      for (uint64_t v = at; v < std::min<uint64_t>(3000, at + r() % 150); ++v) {
        if (grow) {
          insert(*other, v << 16 | (1 + r() % 3), step);
        } else if (auto it = present.lower_bound(v << 16); it != present.end() && *it >> 16 == v) {
          remove(*other, *it, step);
        }
      }
      ASSERT_EQ(other->Commit(), 0) << step;
      if (movePlace >> 16 < at) movePlace = UINT64_MAX;
    }
    if (step % 100 == 99) {
      ASSERT_EQ(cached->Commit(), 0) << step;
    }
    heights.insert(cached->Height());
  }
  EXPECT_GE(heights.size(), 2u) << "the tree grew or shrank by a level";
  EXPECT_GT(inPlace, 200);
  ASSERT_EQ(cached->Commit(), 0);
  ASSERT_EQ(other->Commit(), 0);
  ASSERT_EQ(fresh->Commit(), 0);
  EXPECT_EQ(ReadWholeFile(File("cached.idx")), ReadWholeFile(File("fresh.idx")));
  EXPECT_EQ(CheckTreeFile(View(level, "cached.idx")), std::vector<uint64_t>(present.begin(), present.end()));
}

// --- loads in key order ------------------------------------------------------------

// Hands out the keys of `values` one by one, as a build's sorted places do.
class KeySource {
 public:
  explicit KeySource(const std::vector<uint64_t>& values) {
    for (uint64_t v : values) keys_.push_back(K(v));
  }
  std::function<const uint8_t*()> Next() {
    return [this] { return keys_[next_++].data(); };
  }
  size_t Taken() const { return next_; }

 private:
  std::vector<std::vector<uint8_t>> keys_;
  size_t next_ = 0;
};

std::vector<uint64_t> SpreadKeys(size_t n) {
  std::vector<uint64_t> keys;
  for (size_t i = 0; i < n; ++i) keys.push_back(10 + 4 * i);
  return keys;
}

// A load fills a sound tree for every number of keys around the points
// where a level fills up (256-byte nodes hold 2h = 20 entries in the wide
// format, 2h = 24 in the short): the file passes every structural rule, the
// keys read back in order, and the tree then takes inserts and deletes as
// any other (the load leaves nothing a later change trips over).
TEST_P(BTreeLevelTest, ALoadInKeyOrderMakesASoundTreeOfEverySize) {
  const int level = Level();
  auto probe = Create(level, 256, 8, "probe.idx");
  const size_t m = static_cast<size_t>(probe->MaxEntries());
  probe.reset();
  const std::vector<size_t> counts = {
      1,    2,    m, m + 1, 2 * m + 1, 2 * m + 2, (m + 1) * (m + 1) - 1, (m + 1) * (m + 1), (m + 1) * (m + 1) + 1,
      3000, 20000};
  for (size_t n : counts) {
    SCOPED_TRACE("keys " + std::to_string(n));
    const std::string name = "load" + std::to_string(n) + ".idx";
    auto t = Create(level, 256, 8, name);
    const std::vector<uint64_t> keys = SpreadKeys(n);
    KeySource source(keys);
    ASSERT_EQ(t->LoadSorted(static_cast<int64_t>(n), source.Next()), 0);
    EXPECT_EQ(source.Taken(), n);
    ASSERT_EQ(t->Commit(), 0);
    ASSERT_EQ(CheckTreeFile(View(level, name)), keys);
    int64_t total = 0, disorder = 0;
    ASSERT_EQ(t->CountEntries(total, disorder), 0);
    EXPECT_EQ(total, static_cast<int64_t>(n));
    EXPECT_EQ(disorder, 0);

    t.reset();
    t = Reopen(level, 8, name);
    std::set<uint64_t> present(keys.begin(), keys.end());
    std::mt19937_64 r(n);
    for (int step = 0; step < 400; ++step) {
      const uint64_t v = r() % (10 + 4 * n + 40);
      if (r() % 2 == 0) {
        ASSERT_EQ(t->Insert(K(v).data()), present.insert(v).second ? 0 : 1) << step;
      } else {
        ASSERT_EQ(t->Delete(K(v).data()), present.erase(v) > 0 ? 0 : 1) << step;
      }
    }
    ASSERT_EQ(t->Commit(), 0);
    EXPECT_EQ(CheckTreeFile(View(level, name)), std::vector<uint64_t>(present.begin(), present.end()));
  }
}

// The flag comes out as inserts of the same keys leave it: cleared where
// two neighbours have equal values (the compare says so), else untouched.
TEST_P(BTreeLevelTest, ALoadClearsTheFlagExactlyWhereInsertsWould) {
  const int level = Level();
  struct Case {
    const char* what;
    std::vector<uint64_t> keys;  // value << 16 | number
  };
  // Pairs of equal values over several leaves, and over several leaves
  // with distinct values.
  std::vector<uint64_t> pairs, distinct;
  for (uint64_t i = 0; i < 100; ++i) {
    pairs.push_back((i / 2) << 16 | (i + 1));
    distinct.push_back(i << 16 | (i + 1));
  }
  const std::vector<Case> cases = {
      {"distinct values", {1 << 16 | 7, 2 << 16 | 3, 3 << 16 | 1, 9 << 16 | 2}},
      {"two equal values", {1 << 16 | 7, 2 << 16 | 3, 2 << 16 | 4, 9 << 16 | 2}},
      {"distinct values over several leaves", distinct},
      {"equal values over several leaves", pairs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto loaded = Create(level, 256, 8, "loaded.idx");
    auto inserted = Create(level, 256, 8, "inserted.idx");
    for (TVlnBTree* t : {loaded.get(), inserted.get()}) {
      t->SetCompare(nullptr, ValueThenNumberLess, nullptr);
      t->CompareFlag() = 1;
    }
    KeySource source(c.keys);
    ASSERT_EQ(loaded->LoadSorted(static_cast<int64_t>(c.keys.size()), source.Next()), 0);
    for (uint64_t k : c.keys) ASSERT_EQ(inserted->Insert(K(k).data()), 0);
    EXPECT_EQ(loaded->CompareFlag(), inserted->CompareFlag());
  }
}

// A load that cannot be made changes nothing a commit would write: into a
// tree that holds keys (1), of keys that do not ascend (2, and the commit
// refuses until the changes are discarded), or of more pages than the
// format can number (171, before anything changed).
TEST_P(BTreeLevelTest, ALoadThatCannotBeMadeLeavesTheTreeAsItWas) {
  const int level = Level();
  {
    auto t = Create(level);
    ASSERT_EQ(t->Insert(K(5).data()), 0);
    ASSERT_EQ(t->Commit(), 0);
    KeySource source({1, 2, 3});
    EXPECT_EQ(t->LoadSorted(3, source.Next()), 1);
    EXPECT_EQ(source.Taken(), 0u);
    ASSERT_EQ(t->Commit(), 0);
    EXPECT_EQ(CheckTreeFile(View(level)), std::vector<uint64_t>({5}));
  }
  for (const std::vector<uint64_t>& keys : {std::vector<uint64_t>{1, 2, 2, 3}, SpreadKeys(500)}) {
    auto t = Create(level);
    ASSERT_EQ(t->Commit(), 0);
    const std::vector<uint8_t> before = ReadWholeFile(File("t.idx"));
    std::vector<uint64_t> disordered = keys;
    if (disordered.size() > 4) std::swap(disordered[300], disordered[301]);
    KeySource source(disordered);
    EXPECT_EQ(t->LoadSorted(static_cast<int64_t>(disordered.size()), source.Next()), 2);
    EXPECT_EQ(t->Status(), 1);
    EXPECT_EQ(t->Commit(), 1);
    t->DiscardChanges();
    ASSERT_EQ(t->Commit(), 0);
    EXPECT_EQ(ReadWholeFile(File("t.idx")), before);
  }
  if (level < 4) {
    // Two 124-byte keys per node: more keys than 32766 pages can hold.
    auto t = Create(level, 256, 124);
    t->SetCompare(LengthContext(124), MemLess, nullptr);
    ASSERT_EQ(t->Half(), 1);
    std::vector<std::vector<uint8_t>> keys;
    for (uint64_t v = 1; v <= 70000; ++v) keys.push_back(K(v, 124));
    size_t next = 0;
    EXPECT_EQ(t->LoadSorted(static_cast<int64_t>(keys.size()), [&] { return keys[next++].data(); }), 2);
    EXPECT_EQ(t->Status(), 171);
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(t->PageCount(), 0);
    EXPECT_EQ(t->Commit(), 0);
  }
}

// A load of more pages than the cache holds writes them out along the way
// (the cache asks for a spill; its dirty pages could not be dropped), and
// the tree is the same as one loaded with the cache unbounded.
TEST_P(BTreeTest, ALoadLargerThanTheCacheWritesItsPagesAlongTheWay) {
  const std::vector<uint64_t> keys = SpreadKeys(40000);
  auto unbounded = Create(5, 256, 8, "unbounded.idx");
  KeySource all(keys);
  ASSERT_EQ(unbounded->LoadSorted(static_cast<int64_t>(keys.size()), all.Next()), 0);
  ASSERT_EQ(unbounded->Commit(), 0);

  pm.AddCacheLimit(64);
  auto bounded = Create(5, 256, 8, "bounded.idx");
  KeySource again(keys);
  ASSERT_EQ(bounded->LoadSorted(static_cast<int64_t>(keys.size()), again.Next()), 0);
  // 40,000 keys in 256-byte nodes are over 500 kilobytes of pages.
  EXPECT_GT(ReadWholeFile(File("bounded.idx")).size(), size_t{256} << 10);
  ASSERT_EQ(bounded->Commit(), 0);
  EXPECT_EQ(ReadWholeFile(File("bounded.idx")), ReadWholeFile(File("unbounded.idx")));
  EXPECT_EQ(CheckTreeFile(View(5, "bounded.idx")), keys);
}

// --- edge cases ------------------------------------------------------------------

TEST_P(BTreeLevelTest, EmptyTreeAnswers) {
  const int level = Level();
  auto t = Create(level);
  std::vector<uint8_t> k = K(5);
  EXPECT_EQ(t->FindKey(k.data()), 1);
  EXPECT_EQ(t->NextKey(k.data()), 1);
  EXPECT_EQ(t->PriorKey(k.data()), 1);
  EXPECT_EQ(t->FirstKey(k.data()), 2);
  EXPECT_NE(t->LastKey(k.data()), 0);
  EXPECT_EQ(t->Delete(k.data()), 1);
  int64_t total = -1, disorder = -1;
  EXPECT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(disorder, 0);
  EXPECT_EQ(t->KeyPosition(k.data()), 0);

  ASSERT_EQ(t->Insert(k.data()), 0);
  EXPECT_EQ(t->Height(), 1);
  EXPECT_EQ(t->PageCount(), 1);
  ASSERT_EQ(t->Delete(k.data()), 0);
  // The root page stays, empty.
  EXPECT_EQ(t->Height(), 1);
  EXPECT_EQ(t->FindKey(k.data()), 1);
  EXPECT_EQ(t->FirstKey(k.data()), 1);
  EXPECT_EQ(t->LastKey(k.data()), 1);
  EXPECT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(t->Status(), 0);
}

TEST_P(BTreeTest, KeysThatCompareEqualAreOneKey) {
  // Only the first 4 of 8 bytes take part in the order.
  auto t = Create(5);
  t->SetCompare(LengthContext(4), MemLess, nullptr);
  std::vector<uint8_t> a = {0, 0, 0, 1, 9, 9, 9, 9};
  std::vector<uint8_t> b = {0, 0, 0, 1, 0, 0, 0, 0};
  ASSERT_EQ(t->Insert(a.data()), 0);
  EXPECT_EQ(t->Insert(a.data()), 1);
  EXPECT_EQ(t->Insert(b.data()), 1);
  ASSERT_EQ(t->FindKey(b.data()), 0);
  EXPECT_EQ(b, a) << "the stored key comes back";
  int64_t total, disorder;
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, 1);
}

TEST_P(BTreeTest, TheCompareGetsItsDataContextAndTheTreesFlag) {
  struct Seen {
    void* data = nullptr;
    void* context = nullptr;
    int calls = 0;
  } seen;
  auto compare = [](void* data, const uint8_t* a, const uint8_t* b, void* context, uint8_t& flag) {
    auto* s = static_cast<Seen*>(data);
    s->data = data;
    s->context = context;
    ++s->calls;
    int c = std::memcmp(a, b, 8);
    if (c == 0) flag = 0;  // the owner notes that it met equal keys
    return c < 0;
  };
  auto t = Create(5);
  int ctx = 0;
  t->SetCompare(&ctx, compare, &seen);
  t->CompareFlag() = 1;
  ASSERT_EQ(t->Insert(K(1).data()), 0);
  ASSERT_EQ(t->Insert(K(2).data()), 0);
  EXPECT_EQ(seen.data, &seen);
  EXPECT_EQ(seen.context, &ctx);
  EXPECT_EQ(t->CompareFlag(), 1);
  EXPECT_EQ(t->Insert(K(2).data()), 1);
  EXPECT_EQ(t->CompareFlag(), 0);
}

TEST_P(BTreeLevelTest, FindKeyAboveEveryKeyLeavesTheGreatest) {
  auto t = Create(Level());
  for (uint64_t i = 1; i <= 500; ++i) ASSERT_EQ(t->Insert(K(i * 2).data()), 0);
  std::vector<uint8_t> k = K(5000);
  EXPECT_EQ(t->FindKey(k.data()), 1);
  EXPECT_EQ(V(k.data()), 1000u);
  // Between the keys of two leaves: the next one up.
  for (uint64_t probe = 1; probe < 1000; probe += 2) {
    k = K(probe);
    ASSERT_EQ(t->FindKey(k.data()), 0);
    ASSERT_EQ(V(k.data()), probe + 1);
  }
}

TEST_P(BTreeLevelTest, ClearAndCommitLeaveTheHeaderAlone) {
  const int level = Level();
  auto t = Create(level);
  for (uint64_t i = 1; i <= 2000; ++i) ASSERT_EQ(t->Insert(K(i).data()), 0);
  ASSERT_EQ(t->Commit(), 0);
  EXPECT_GT(ReadWholeFile(File("t.idx")).size(), 8192u);
  t->Clear();
  ASSERT_EQ(t->Commit(), 0);
  EXPECT_EQ(ReadWholeFile(File("t.idx")).size(), 8192u);
  EXPECT_EQ(t->Height(), 0);
  EXPECT_EQ(t->PageCount(), 0);
  std::vector<uint8_t> k = K(1);
  EXPECT_EQ(t->FindKey(k.data()), 1);
  ASSERT_EQ(t->Insert(k.data()), 0);
  ASSERT_EQ(t->Commit(), 0);
  EXPECT_EQ(CheckTreeFile(View(level)), std::vector<uint64_t>{1});
}

TEST_P(BTreeTest, KeyPositionCountsSmallTreesAndEstimatesLargeOnes) {
  auto t = Create(5);
  for (uint64_t i = 1; i <= 400; ++i) ASSERT_EQ(t->Insert(K(i * 10).data()), 0);
  ASSERT_LE(t->PageCount(), 1000);
  EXPECT_EQ(t->KeyPosition(K(10).data()), 1);
  EXPECT_EQ(t->KeyPosition(K(2000).data()), 200);
  EXPECT_EQ(t->KeyPosition(K(4000).data()), 400);
  for (uint64_t i = 401; t->PageCount() <= 1000; ++i) ASSERT_EQ(t->Insert(K(i * 10).data()), 0);
  ASSERT_EQ(t->Commit(), 0);
  FileView v = View(5);
  // Round(page count * 1.5 * h * p / root count) + 1, p the root position.
  uint64_t probe = v.ValueOf(1, 2) + 1;
  double estimate = v.pageCount * 1.5 * v.half * 2 / v.Count(1);
  EXPECT_EQ(t->KeyPosition(K(probe).data()), static_cast<int64_t>(std::nearbyint(estimate)) + 1);
}

TEST_P(BTreeTest, NodeSizesAndCapacity) {
  struct Case {
    int level;
    uint16_t keyLength;
    int32_t nodeSize;
  };
  // 4096 while 40 entries fit; doubled while not, within the level's limit.
  for (Case c : {Case{5, 10, 4096}, Case{5, 100, 4096}, Case{5, 200, 8192}, Case{3, 200, 8192},
                 Case{5, 1000, 65536}, Case{3, 1000, 16384}, Case{5, 5000, 262144}, Case{2, 5000, 16384},
                 Case{4, 4090, 8192 * 2 * 2 * 2 * 2 * 2}}) {
    auto t = NewTree(c.level);
    EXPECT_EQ(t->CalcNodeSize(c.keyLength, 1000000), c.nodeSize) << c.level << "/" << c.keyLength;
  }
  auto five = Create(5, 4096, 10, "c5.idx");
  EXPECT_EQ(five->Capacity(), 2147483647);
  auto three = Create(3, 4096, 10, "c3.idx");
  EXPECT_EQ(three->Capacity(), 340 * 65535);
}

TEST_P(BTreeTest, CreateRefusesUnusableNodeSizes) {
  struct Case {
    int level;
    int32_t nodeSize;
    uint16_t keyLength;
    int16_t status;
  };
  for (Case c : {Case{5, 255, 8, 98}, Case{3, 32768, 8, 98}, Case{5, 33554432, 8, 98}, Case{5, 256, 200, 98},
                 Case{3, 256, 250, 98}, Case{6, 4096, 8, 98}, Case{0, 4096, 8, 98}, Case{5, 12288, 8, 98},
                 Case{5, 16777216, 2, 98}, Case{3, 16384, 8, 0}, Case{5, 256, 119, 0}}) {
    auto t = NewTree(c.level);
    EXPECT_EQ(t->CreateFile(File("x.idx"), c.nodeSize, c.keyLength), c.status)
        << c.level << " " << c.nodeSize << " " << c.keyLength;
    EXPECT_EQ(t->IsOpen(), c.status == 0);
  }
  auto t = NewTree(5);
  EXPECT_EQ(t->CreateFile(File("no/such/dir/x.idx"), 4096, 8), 3);
  EXPECT_FALSE(t->IsOpen());
}

TEST_P(BTreeLevelTest, APageLimitEndsInsertsWithStatus171) {
  const int level = Level();
  if (level >= 4) GTEST_SKIP() << "a billion pages";
  // Two 124-byte keys per node: about one page per key.
  auto t = Create(level, 256, 124);
  t->SetCompare(LengthContext(124), MemLess, nullptr);
  ASSERT_EQ(t->Half(), 1);
  // Even keys in ascending order until the first failure; an insert that
  // would need more pages than are left fails before it changes anything.
  int64_t inserted = 0;
  int r = 0;
  uint64_t next = 2;
  for (; (r = t->Insert(K(next, 124).data())) == 0; next += 2) ++inserted;
  EXPECT_EQ(r, 2);
  EXPECT_EQ(t->Status(), 171);
  // Odd keys in between, to use up the last pages one split at a time.
  int failures = 0;
  for (uint64_t odd = 1; odd < next && failures < 50; odd += 2) {
    r = t->Insert(K(odd, 124).data());
    if (r == 0) {
      ++inserted;
    } else {
      ASSERT_EQ(r, 2);
      ASSERT_EQ(t->Status(), 171);
      if (t->PageCount() == 32766) ++failures;
    }
  }
  EXPECT_EQ(t->PageCount(), 32766);
  EXPECT_EQ(failures, 50);
  // Nothing was changed by the failed inserts.
  int64_t total, disorder;
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, inserted);
  EXPECT_EQ(disorder, 0);
  ASSERT_EQ(t->Commit(), 0);

  // Deleting frees pages; only level 3 takes them again.
  for (uint64_t i = 1; i <= 2000; ++i) ASSERT_EQ(t->Delete(K(i * 6, 124).data()), 0);
  int afterDelete = 0;
  for (uint64_t i = 1; i <= 2000; ++i) {
    r = t->Insert(K(i * 6, 124).data());
    if (r != 0) break;
    ++afterDelete;
  }
  if (level == 3) {
    EXPECT_EQ(afterDelete, 2000);
  } else {
    EXPECT_LT(afterDelete, 2000);
    EXPECT_EQ(t->Status(), 171);
  }
  EXPECT_EQ(t->PageCount(), 32766);
}

TEST_P(BTreeLevelTest, OpeningChecksTheHeader) {
  const int level = Level();
  {
    auto t = Create(level);
    for (uint64_t i = 1; i <= 3000; ++i) ASSERT_EQ(t->Insert(K(i).data()), 0);
    ASSERT_EQ(t->WriteHeaderBytes(0, "Nutzer", 6), 0);
    ASSERT_EQ(t->Commit(), 0);
  }
  const std::vector<uint8_t> good = ReadWholeFile(File("t.idx"));
  const bool wide = level >= 4;
  struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    bool narrowToo;  // also detectable without a magic number
    // Only the tree's fields or pages: opened emptied for a rebuild, which
    // keeps the fixed fields and the user area.
    bool treeOnly;
  };
  const Damage damages[] = {
      {"wrong magic", [](auto& b) { b[1] ^= 0xFF; }, false, false},
      {"other level", [](auto& b) { b[4] = b[4] == 4 ? 5 : 4; }, false, false},
      {"truncated", [](auto& b) { b.resize(b.size() - 8192); }, true, true},
      {"empty", [](auto& b) { b.clear(); }, true, false},
      {"node size too small", [&](auto& b) { ThvMemory::WriteWord(b.data(), wide ? 6 : 0, 128); }, true, false},
      {"entry size wrong", [&](auto& b) { ThvMemory::WriteWord(b.data(), wide ? 12 : 4, 99); }, true, false},
      {"maximum not twice the half", [&](auto& b) { ThvMemory::WriteWord(b.data(), wide ? 22 : 12, 3); }, true, false},
      {"half too large", [&](auto& b) {
         ThvMemory::WriteWord(b.data(), wide ? 20 : 10, 200);
         ThvMemory::WriteWord(b.data(), wide ? 22 : 12, 400);
       }, true, false},
      {"height above 30", [&](auto& b) { ThvMemory::WriteWord(b.data(), wide ? 14 : 6, 31); }, true, true},
      {"page count past the file", [&](auto& b) { ThvMemory::WriteWord(b.data(), wide ? 16 : 8, 5000); }, true, true},
      {"nodes past the header page zeroed", [](auto& b) { std::fill(b.begin() + 256, b.end(), 0); }, true, true},
  };
  for (const Damage& d : damages) {
    if (!wide && !d.narrowToo) continue;
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    WriteWholeFile(File("d.idx"), bytes);
    auto t = NewTree(level);
    // Zeroed nodes pass the open and fail the first walk.
    const bool opens = std::string(d.name) == "nodes past the header page zeroed";
    if (opens) {
      ASSERT_EQ(t->OpenFile(File("d.idx"), false, false), 0);
      std::vector<uint8_t> first(8);
      EXPECT_EQ(t->FirstKey(first.data()), 2);
      t->Close();
    } else {
      EXPECT_EQ(t->OpenFile(File("d.idx"), false, false), -2);
      EXPECT_FALSE(t->IsOpen());
      EXPECT_EQ(t->Status(), 2);
    }

    auto e = NewTree(level);
    if (!d.treeOnly) {
      EXPECT_EQ(e->OpenFileEmptied(File("d.idx"), false), -2);
      EXPECT_FALSE(e->IsOpen());
      EXPECT_EQ(ReadWholeFile(File("d.idx")), bytes) << "refused, and nothing written";
      continue;
    }
    ASSERT_EQ(e->OpenFileEmptied(File("d.idx"), false), 0);
    EXPECT_EQ(e->Height(), 0);
    EXPECT_EQ(e->PageCount(), 0);
    char user[6] = {};
    ASSERT_EQ(e->ReadHeaderBytes(0, user, 6), 0);
    EXPECT_EQ(std::string(user, 6), "Nutzer");
    std::set<uint64_t> keys;
    for (uint64_t i = 1; i <= 400; ++i) {
      ASSERT_EQ(e->Insert(K(i * 3).data()), 0);
      keys.insert(i * 3);
    }
    ASSERT_EQ(e->Commit(), 0);
    EXPECT_EQ(CheckTreeFile(View(level, "d.idx")), std::vector<uint64_t>(keys.begin(), keys.end()));
    e->Close();
    auto again = Reopen(level, 8, "d.idx");
    EXPECT_TRUE(again->IsOpen());
  }
  auto t = NewTree(level);
  EXPECT_EQ(t->OpenFile(File("missing.idx"), false, false), -2);
  EXPECT_EQ(t->OpenFile(File("t.idx"), false, false), 0);
}

TEST_P(BTreeLevelTest, DamagedNodesEndOperationsWithAStatus) {
  const int level = Level();
  const bool wide = level >= 4;
  {
    auto t = Create(level);
    for (uint64_t i = 1; i <= 2000; ++i) ASSERT_EQ(t->Insert(K(i).data()), 0);
    ASSERT_EQ(t->Commit(), 0);
  }
  const std::vector<uint8_t> good = ReadWholeFile(File("t.idx"));
  FileView v = View(level);
  ASSERT_GE(v.height, 3);
  const int32_t inner = v.Leftmost(1);  // an inner node below the root
  struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  auto at = [&](int32_t page, size_t off) { return static_cast<size_t>(page) * 256 + off; };
  const size_t countOff = wide ? 4 : 2;
  const Damage damages[] = {
      {"count above the maximum", [&](auto& b) { ThvMemory::WriteWord(b.data(), at(inner, countOff), 0xFFFF); }},
      {"child 0 (the header)", [&](auto& b) { b[at(inner, 0)] = 0, b[at(inner, 1)] = 0; }},
      {"child past the page count", [&](auto& b) { ThvMemory::WriteWord(b.data(), at(inner, 0), 0x7FFF); }},
      {"child back to the root", [&](auto& b) {
         // Every child of an inner node is the root itself: a walk may not
         // go round for ever.
         int32_t n = v.Count(inner);
         for (int32_t i = 0; i <= n; ++i) {
           size_t off = i == 0 ? 0 : static_cast<size_t>(v.EntryOffset(i));
           if (wide) ThvMemory::WriteInteger(b.data(), at(inner, off), 1);
           else ThvMemory::WriteWord(b.data(), at(inner, off), 1);
         }
       }},
      {"all inner children the same page", [&](auto& b) {
         int32_t n = v.Count(1);
         int32_t same = v.Leftmost(1);
         for (int32_t i = 1; i <= n; ++i) {
           if (wide) ThvMemory::WriteInteger(b.data(), at(1, static_cast<size_t>(v.EntryOffset(i))), same);
           else ThvMemory::WriteWord(b.data(), at(1, static_cast<size_t>(v.EntryOffset(i))), static_cast<uint16_t>(same));
         }
       }},
      {"garbage pages", [&](auto& b) {
         std::mt19937 rng(7);
         for (size_t i = 256; i < b.size(); ++i) b[i] = static_cast<uint8_t>(rng());
       }},
  };
  bool anyChangeFailed = false;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    WriteWholeFile(File("d.idx"), bytes);
    auto t = NewTree(level);
    ASSERT_EQ(t->OpenFile(File("d.idx"), false, false), 0);
    int64_t total, disorder;
    int counted = t->CountEntries(total, disorder);
    EXPECT_TRUE(counted == 2 || disorder > 0 || total != 2000) << "damage not noticed";
    if (counted == 2) {
      EXPECT_TRUE(t->Status() == 1 || t->Status() == 2) << t->Status();
    }
    // Every operation returns, whatever it finds.
    bool changeFailed = false;
    std::vector<uint8_t> k(8);
    for (uint64_t probe : {1u, 500u, 1500u, 2000u, 5000u}) {
      k = K(probe);
      int r = t->FindKey(k.data());
      EXPECT_TRUE(r >= 0 && r <= 2);
      k = K(probe);
      t->NextKey(k.data());
      k = K(probe);
      t->PriorKey(k.data());
      if (t->Insert(K(probe * 7 + 3).data()) == 2 && t->Status() != 171) changeFailed = true;
      if (t->Delete(K(probe).data()) == 2) changeFailed = true;
      t->KeyPosition(K(probe).data());
    }
    int steps = 0;
    if (t->FirstKey(k.data()) == 0) {
      while (t->NextKey(k.data()) == 0 && steps < 100000) ++steps;
    }
    EXPECT_LT(steps, 100000);
    anyChangeFailed = anyChangeFailed || changeFailed;
    if (changeFailed) {
      // Nothing reaches the damaged file once a change stopped halfway.
      EXPECT_NE(t->Commit(), 0);
      EXPECT_EQ(ReadWholeFile(File("d.idx")), bytes);
      t->DiscardChanges();
      EXPECT_EQ(ReadWholeFile(File("d.idx")), bytes);
    }
  }
  EXPECT_TRUE(anyChangeFailed);
}

// The fuzz target's corpus, replayed in every build: files of every shape the
// fuzzer found, each opened, walked and changed.
TEST_P(BTreeTest, TheFuzzCorpusOpensOrFailsCleanly) {
  if (IsCompound()) GTEST_SKIP() << "replayed over the in-memory file system";
  const std::string corpus = "fuzz_btree";
  ThvMemoryFileSystem memory;
  int opened = 0, files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    const std::vector<uint8_t>& input = entry.bytes;
    if (input.empty()) continue;
    ++files;
    SCOPED_TRACE(entry.name);
    int32_t h = memory.CreateFile("\\corpus.idx");
    ASSERT_GT(h, 0);
    memory.WriteAt(h, input.data() + 1, 0, static_cast<int32_t>(input.size() - 1));
    memory.CloseFile(h);
    TVlnBTree t(std::make_unique<TVlnClientStorage>(pm, 1, &memory));
    t.SetLevel(static_cast<int16_t>(1 + input[0] % 5));
    t.SetCompare(&t, [](void*, const uint8_t* a, const uint8_t* b, void* tree, uint8_t&) {
      return std::memcmp(a, b, static_cast<TVlnBTree*>(tree)->KeyLength()) < 0;
    }, nullptr);
    int16_t r = t.OpenFile("\\corpus.idx", false, false);
    ASSERT_TRUE(r == 0 || r == -2);
    if (r != 0) continue;
    ++opened;
    std::vector<uint8_t> k(t.KeyLength() + size_t{1});
    int64_t total, disorder;
    int counted = t.CountEntries(total, disorder);
    ASSERT_TRUE(counted == 0 || counted == 2);
    // A damaged tree may stop stepping early, never go on for ever.
    int64_t steps = 0;
    const int64_t bound = (int64_t{t.PageCount()} + 1) * (t.MaxEntries() + 1);
    for (int s = t.FirstKey(k.data()); s == 0 && steps <= bound; s = t.NextKey(k.data())) ++steps;
    EXPECT_LE(steps, bound);
    for (size_t i = 0; i < k.size(); ++i) k[i] = input[(i * 7) % input.size()];
    int changed = t.Insert(k.data());
    ASSERT_TRUE(changed >= 0 && changed <= 2);
    if (changed == 2 && t.Status() != 171) {
      EXPECT_NE(t.Commit(), 0);
    }
  }
  EXPECT_GT(files, 100);
  // Most inputs are refused at open (a header the file is too short for
  // among them); enough are opened to walk and change.
  EXPECT_GT(opened, 4);
}

TEST_P(BTreeTest, DiscardChangesDropsWhatWasNotCommitted) {
  auto t = Create(5);
  for (uint64_t i = 1; i <= 100; ++i) ASSERT_EQ(t->Insert(K(i).data()), 0);
  ASSERT_EQ(t->Commit(), 0);
  for (uint64_t i = 101; i <= 300; ++i) ASSERT_EQ(t->Insert(K(i).data()), 0);
  for (uint64_t i = 1; i <= 50; ++i) ASSERT_EQ(t->Delete(K(i).data()), 0);
  t->DiscardChanges();
  int64_t total, disorder;
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, 100);
  std::vector<uint8_t> k(8);
  ASSERT_EQ(t->FirstKey(k.data()), 0);
  EXPECT_EQ(V(k.data()), 1u);
  ASSERT_EQ(t->LastKey(k.data()), 0);
  EXPECT_EQ(V(k.data()), 100u);
}

TEST_P(BTreeTest, AReadOnlyTreeCommitsNothing) {
  {
    auto t = Create(5);
    ASSERT_EQ(t->Insert(K(1).data()), 0);
    ASSERT_EQ(t->Commit(), 0);
  }
  auto t = NewTree(5);
  ASSERT_EQ(t->OpenFile(File("t.idx"), true, false), 0);
  std::vector<uint8_t> k = K(1);
  EXPECT_EQ(t->FindKey(k.data()), 0);
  const std::vector<uint8_t> before = ReadWholeFile(File("t.idx"));
  EXPECT_EQ(t->Commit(), 0);
  EXPECT_EQ(ReadWholeFile(File("t.idx")), before);
}

// Another process changes the index; after ReleaseTiles this one sees it.
TEST_P(BTreeLevelTest, ChangesOfAnotherProcessShowAfterReleaseTiles) {
  // A child forked while the parent has a compound file open would share the
  // parent's open file; the compound file's own tests fork before opening.
  if (IsCompound()) GTEST_SKIP() << "operating-system files only";
  const int level = Level();
  auto t = Create(level);
  for (uint64_t i = 1; i <= 500; ++i) ASSERT_EQ(t->Insert(K(i * 2).data()), 0);
  ASSERT_EQ(t->Commit(), 0);
  t.reset();  // a created file is held exclusively; opened again it is shared
  t = Reopen(level);
  std::vector<uint8_t> k = K(1);
  ASSERT_EQ(t->FindKey(k.data()), 0);
  ASSERT_EQ(V(k.data()), 2u);

  const std::string path = File("t.idx");
  ASSERT_EQ(hvRunInChild([&] {
              ChildTree opened(path, level);
              TVlnBTree& child = opened.tree;
              bool ok = opened.opened;
              for (uint64_t i = 0; ok && i < 500; ++i) ok = child.Insert(K(i * 2 + 1).data()) == 0;
              for (uint64_t i = 1; ok && i <= 100; ++i) ok = child.Delete(K(i * 2).data()) == 0;
              return ok && child.Commit() == 0 ? 0 : 1;
            }),
            0);

  t->ReleaseTiles();
  k = K(1);
  ASSERT_EQ(t->FindKey(k.data()), 0);
  EXPECT_EQ(V(k.data()), 1u);
  int64_t total, disorder;
  ASSERT_EQ(t->CountEntries(total, disorder), 0);
  EXPECT_EQ(total, 900);
  EXPECT_EQ(disorder, 0);
}

}  // namespace
