// The engine table's integrity check: real tables written through the
// table's own record operations, closed, damaged at documented offsets of
// their memo, blob, index and data files, opened again and checked into a
// "CheckResults" table whose rows are compared with the expected findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/TempDir.h"

namespace {

enum Column : int { cId = 1, cName, cNotes, cPicture, cWide };

struct Finding {
  std::string object;
  int objectType;
  int severity;
  std::string description;
  auto operator<=>(const Finding&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Finding& f) {
  return out << "{" << f.objectType << " " << f.object << " " << f.severity << " \"" << f.description << "\"}";
}

Finding MemoFinding(int severity, const std::string& text) { return {"Memo", kVlnCheckObjectFile, severity, text}; }
Finding BlobFinding(int severity, const std::string& text) { return {"Blob", kVlnCheckObjectFile, severity, text}; }
Finding IndexFinding(int severity, const std::string& text, const std::string& index = "ByName") {
  return {index, kVlnCheckObjectIndex, severity, text};
}

// A whole file as bytes, changed in place.
class FileBytes {
 public:
  explicit FileBytes(std::string path) : path_(std::move(path)), bytes_(ReadTestFile(path_)) {}
  ~FileBytes() { WriteTestFile(path_, bytes_); }
  int32_t Int(size_t at) const { return ThvMemory::ReadInteger(reinterpret_cast<const uint8_t*>(bytes_.data()), at); }
  void SetInt(size_t at, int32_t value) {
    ASSERT_LE(at + 4, bytes_.size());
    ThvMemory::WriteInteger(reinterpret_cast<uint8_t*>(bytes_.data()), at, value);
  }
  uint16_t Word(size_t at) const { return ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(bytes_.data()), at); }
  void SetWord(size_t at, uint16_t value) {
    ThvMemory::WriteWord(reinterpret_cast<uint8_t*>(bytes_.data()), at, value);
  }
  std::string& Bytes() { return bytes_; }

 private:
  std::string path_;
  std::string bytes_;
};

// Memo and blob files: block n at n * block size; header 0 free-list head,
// 4 block count, 8 block size; a data block's link at 0, its payload from 4
// (a blob's first block: length at 4, data from 8).
class BlockFile : public FileBytes {
 public:
  BlockFile(const std::string& path, int32_t blockSize) : FileBytes(path), size_(blockSize) {}
  size_t At(int32_t block) const { return static_cast<size_t>(block) * static_cast<size_t>(size_); }
  int32_t Link(int32_t block) const { return Int(At(block)); }
  void SetLink(int32_t block, int32_t link) { SetInt(At(block), link); }
  // A memo block without its text's end: the text would go on in the link.
  void FillPayload(int32_t block) {
    std::fill(Bytes().begin() + static_cast<std::ptrdiff_t>(At(block) + 4),
              Bytes().begin() + static_cast<std::ptrdiff_t>(At(block + 1)), 'x');
  }
  // The blocks of a chain that ends with the link -1.
  std::vector<int32_t> Chain(int32_t first) const {
    std::vector<int32_t> blocks{first};
    while (Link(blocks.back()) != -1 && blocks.size() < 100) blocks.push_back(Link(blocks.back()));
    return blocks;
  }

 private:
  int32_t size_;
};

// Public: the damage of a case reaches it through a reference.
class TableIntegrity : public ::testing::Test {
 public:
  void SetUp() override { Build(); }

  // A new database with the results table and the table to check.
  void Build() {
    t.reset();
    checkResults.reset();
    owned = std::make_unique<TableTestDatabase>();
    TableTestDatabase& db = *owned;
    TestTableSpec results;
    results.columns = {{"TableName", kTypeString, 40},
                       {"ObjectType", kTypeLongInt},
                       {"ObjectName", kTypeString, 60},
                       {"Severity", kTypeLongInt},
                       {"Description", kTypeString, 200}};
    checkResults = db.CreateAndOpen("CheckResults", results);
    ASSERT_TRUE(checkResults);

    TestTableSpec spec;
    spec.columns = {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}, {"Notiz", kTypeMemo},
                    {"Bild", kTypeBlob},      {"Breit", kTypeWideMemo}};
    spec.keys = {{"", "Id", true}};
    spec.indexes = {{"ByName", u"Name"}};
    t = db.CreateAndOpen("Kunden", spec);
    ASSERT_TRUE(t);
    // Memos of one, three and one blocks; blobs of two, none and one; a
    // wide memo in the blob file too.
    Append("Anna", "eins", std::string(5000, 'a'), u"breit");
    Append("Bert", std::string(600, 'm'), "", u"");
    Append("Carl", "drei", "klein", u"");
    Append("Dora", "", "", u"");
    Append("Emil", "", "", u"");
    Append("Fritz", "", "", u"");
  }

  void Append(const std::string& name, const std::string& notes, const std::string& picture,
              const std::u16string& wide) {
    std::vector<uint8_t> record(static_cast<size_t>(t->GetRecordSize()), 0);
    ASSERT_EQ(t->InitRecord(record.data()), 0);
    t->PutStringOf(record.data(), cName, name, false);
    TVlnBlobDataList pending;
    if (!notes.empty()) pending.push_back({cNotes, notes, {}});
    if (!picture.empty()) pending.push_back({cPicture, picture, {}});
    if (!wide.empty()) pending.push_back({cWide, {}, wide});
    ASSERT_GT(t->AppendRecord(record.data(), &pending), 0);
  }

  int32_t Reference(int32_t n, int column) {
    std::vector<uint8_t> record(static_cast<size_t>(t->GetRecordSize()), 0);
    EXPECT_EQ(t->ReadRecord(n, record.data()), 0);
    int32_t reference = 0;
    t->GetBlockRef(record.data(), column, reference);
    return reference;
  }

  // Frees record n's memo by replacing it with an empty one.
  void ClearNotes(int32_t n) {
    std::vector<uint8_t> old(static_cast<size_t>(t->GetRecordSize()), 0);
    ASSERT_EQ(t->ReadRecord(n, old.data()), 0);
    std::vector<uint8_t> changed = old;
    TVlnBlobDataList pending{{cNotes, "", {}}};
    ASSERT_EQ(t->ModifyRecord(changed.data(), old.data(), &pending, n), 0);
  }

  // Closes the table, lets damage change its files, opens it again.
  void Damage(const std::function<void()>& change) {
    ASSERT_EQ(t->Flush(), 0);
    t->CloseAndRelease();
    t.reset();
    change();
    t = owned->OpenTable("Kunden");
    ASSERT_TRUE(t);
  }

  std::string Path(const std::string& suffix) { return owned->Directory() + "Kunden" + suffix; }
  BlockFile Memo() { return BlockFile(Path(".mmo"), 256); }
  BlockFile Blob() {
    FileBytes header(Path(".blb"));
    const int32_t size = header.Int(8);
    return BlockFile(Path(".blb"), size == 0 ? 4096 : size);
  }

  std::vector<Finding> Check(int16_t expectedStatus = 0) {
    const int32_t before = checkResults->GetRecordCount();
    EXPECT_EQ(t->CheckIntegrity(checkResults.get()), expectedStatus);
    std::vector<Finding> findings;
    std::vector<uint8_t> record(static_cast<size_t>(checkResults->GetRecordSize()), 0);
    for (int32_t n = before + 1; n <= checkResults->GetRecordCount(); ++n) {
      EXPECT_EQ(checkResults->ReadRecord(n, record.data()), 0);
      std::string text[5];
      for (int c = 1; c <= 5; ++c) checkResults->GetFieldAsString(record.data(), c, text[c - 1]);
      EXPECT_EQ(text[0], "Kunden");
      findings.push_back({text[2], std::stoi(text[1]), std::stoi(text[3]), text[4]});
    }
    std::sort(findings.begin(), findings.end());
    return findings;
  }

  static std::vector<Finding> Sorted(std::vector<Finding> findings) {
    std::sort(findings.begin(), findings.end());
    return findings;
  }

  std::unique_ptr<TableTestDatabase> owned;
  std::unique_ptr<TVlnTable> checkResults;
  std::unique_ptr<TVlnTable> t;
};

// --- healthy tables ------------------------------------------------------------------------

TEST_F(TableIntegrity, AHealthyTableReportsNothing) {
  EXPECT_EQ(Check(), std::vector<Finding>{});
  // Also after replaced, freed and reused chains and renumbered records.
  ClearNotes(2);
  std::vector<uint8_t> record(static_cast<size_t>(t->GetRecordSize()), 0);
  ASSERT_EQ(t->ReadRecord(1, record.data()), 0);
  ASSERT_EQ(t->DeleteRecord(record.data(), 1), 0);
  Append("Gerd", std::string(300, 'g'), std::string(9000, 'b'), u"neu");
  // A blob whose length needs a second block only because the first block
  // also holds the length.
  const int32_t blockSize = t->BlobFile()->BlockSize();
  Append("Hans", "", std::string(static_cast<size_t>(blockSize - 6), 'h'), u"");
  EXPECT_EQ(Check(), std::vector<Finding>{});
  Damage([] {});
  EXPECT_EQ(Check(), std::vector<Finding>{});
}

TEST(TableIntegritySingleFile, AHealthyTableInASingleFileDatabaseReportsNothing) {
  auto db = TableTestDatabase::SingleFile();
  TestTableSpec results;
  results.columns = {{"TableName", kTypeString, 40}, {"ObjectType", kTypeLongInt}, {"ObjectName", kTypeString, 60},
                     {"Severity", kTypeLongInt},     {"Description", kTypeString, 200}};
  auto checkResults = db->CreateAndOpen("CheckResults", results);
  TestTableSpec spec;
  spec.columns = {{"Name", kTypeString, 20}, {"Notiz", kTypeMemo}};
  spec.indexes = {{"ByName", u"Name"}};
  auto t = db->CreateAndOpen("Kunden", spec);
  ASSERT_TRUE(t && checkResults);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(AppendNamed(*t, "N" + std::to_string(i), std::string(i * 20, 'z')), i + 1);
  EXPECT_EQ(t->CheckIntegrity(checkResults.get()), 0);
  EXPECT_EQ(checkResults->GetRecordCount(), 0);
}

// --- memo and blob files ----------------------------------------------------------------

TEST_F(TableIntegrity, DamagedChainsAreReportedWithTheirRecordAndColumn) {
  struct Case {
    const char* name;
    std::function<void(TableIntegrity&)> damage;
    std::vector<Finding> expected;
  };
  const std::vector<Case> cases = {
      {"a chain whose link leads outside the file",
       [](TableIntegrity& f) {
         const int32_t first = f.Reference(2, cNotes);
         f.Damage([&] { f.Memo().SetLink(first, 4000); });
       },
       {MemoFinding(2, "Record 2, field Notiz - Invalid block in chain.")}},
      {"a memo chain running in a circle",
       [](TableIntegrity& f) {
         const int32_t first = f.Reference(2, cNotes);
         f.Damage([&] {
           BlockFile memo = f.Memo();
           const int32_t last = memo.Chain(first).back();
           memo.FillPayload(last);
           memo.SetLink(last, first);
         });
       },
       {MemoFinding(2, "Record 2, field Notiz - Invalid block in chain.")}},
      {"a blob chain running in a circle with a length that never ends",
       [](TableIntegrity& f) {
         const int32_t first = f.Reference(1, cPicture);
         f.Damage([&] {
           BlockFile blob = f.Blob();
           blob.SetInt(blob.At(first) + 4, 0x7FFFFFF0);
           blob.SetLink(blob.Chain(first).back(), first);
         });
       },
       {BlobFinding(2, "Record 1, field Bild - Invalid block in chain.")}},
      {"a block used by two records",
       [](TableIntegrity& f) {
         const int32_t one = f.Reference(1, cNotes), three = f.Reference(3, cNotes);
         f.Damage([&] {
           BlockFile memo = f.Memo();
           memo.FillPayload(one);
           memo.SetLink(one, three);
         });
       },
       {MemoFinding(2, "Record 3, field Notiz - Block is used twice.")}},
      {"a chain running into the free list",
       [](TableIntegrity& f) {
         const int32_t one = f.Reference(1, cNotes), three = f.Reference(3, cNotes);
         f.ClearNotes(3);
         f.Damage([&] {
           BlockFile memo = f.Memo();
           memo.FillPayload(one);
           memo.SetLink(one, three);
         });
       },
       {MemoFinding(2, "Record 1, field Notiz - Chain contains unused block.")}},
      {"a block lost from the free list",
       [](TableIntegrity& f) {
         f.ClearNotes(3);
         f.Damage([&] {
           BlockFile memo = f.Memo();
           memo.SetInt(0, memo.Int(4) + 1);  // the free list now empty
         });
       },
       {MemoFinding(1, "Unused block not in freelist")}},
      {"a free list running in a circle",
       [](TableIntegrity& f) {
         f.ClearNotes(2);
         f.Damage([&] {
           BlockFile memo = f.Memo();
           const int32_t head = memo.Int(0);
           memo.SetLink(memo.Link(head), head);
         });
       },
       // The circle leaves the third freed block out of the list.
       {MemoFinding(1, "Freelist contains cycles"), MemoFinding(1, "Unused block not in freelist")}},
      {"a header counting more blocks than the file holds",
       [](TableIntegrity& f) {
         f.Damage([&] {
           BlockFile memo = f.Memo();
           const int32_t count = memo.Int(4);
           // Far past the end of the file, whatever its pages round it to.
           memo.SetInt(4, count + 5000);
           memo.SetInt(0, count + 5001);
         });
       },
       // Opening the memo file already marks it damaged.
       {MemoFinding(2, "Storage file is corrupt")}},
      {"a wide memo sharing the blob file",
       [](TableIntegrity& f) {
         const int32_t picture = f.Reference(1, cPicture), wide = f.Reference(1, cWide);
         f.Damage([&] {
           BlockFile blob = f.Blob();
           blob.SetLink(blob.Chain(picture).front(), wide);
         });
       },
       {BlobFinding(2, "Record 1, field Breit - Block is used twice.")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    c.damage(*this);
    EXPECT_EQ(Check(), Sorted(c.expected));
  }
}

TEST_F(TableIntegrity, AReferenceOutsideTheFileEndsOnlyThatFilesCheck) {
  // Record 2's memo reference in the data file: record n at header size +
  // (n - 1) * record length, the field at its column offset.
  const uint64_t header = t->DataFile()->HeaderSize();
  const size_t at = static_cast<size_t>(header) + static_cast<size_t>(t->DataFile()->RecordLength()) +
                    static_cast<size_t>(t->ColumnOffset(cNotes));
  const int32_t picture = Reference(1, cPicture), wide = Reference(1, cWide);
  Damage([&] {
    {
      FileBytes data(Path(".dat"));
      data.SetInt(at, 999);
    }
    {
      BlockFile blob = Blob();
      blob.SetLink(blob.Chain(picture).front(), wide);
    }
    FileBytes index(Path("!ByName.ind"));
    index.SetInt(0, 0);
  });
  ASSERT_EQ(Reference(2, cNotes), 999);
  // Record 3's shared-nothing memo would be checked after record 2: the memo
  // check ends with its one finding, the blob and index checks still run.
  EXPECT_EQ(Check(), Sorted({MemoFinding(2, "Record 2, field Notiz - Points to non-existing block."),
                             BlobFinding(2, "Record 1, field Breit - Block is used twice."),
                             IndexFinding(1, "Index cannot be found")}));
}

TEST_F(TableIntegrity, AFileMarkedDamagedIsReportedAsCorrupt) {
  const int32_t first = Reference(2, cNotes);
  Damage([&] { Memo().SetLink(first, 4000); });
  std::string text;
  EXPECT_LT(t->ReadMemoText(cNotes, first, -1, false, text), 0);
  ASSERT_TRUE(t->MemoFile()->Damaged());
  EXPECT_EQ(Check(), std::vector<Finding>{MemoFinding(2, "Storage file is corrupt")});
}

TEST_F(TableIntegrity, WithoutAResultRelationTheCheckWalksAndWritesNothing) {
  const int32_t first = Reference(2, cNotes);
  Damage([&] {
    Memo().SetLink(first, first);
    FileBytes index(Path("!ByName.ind"));
    index.SetInt(0, 0);
  });
  EXPECT_EQ(t->CheckIntegrity(nullptr), 0);
  EXPECT_EQ(checkResults->GetRecordCount(), 0);
}

// --- indexes -----------------------------------------------------------------------------

// Index file (levels 4 and 5): header 0 magic, 6 node size (u32), 10 key
// length (u16), 14 height; node page p at p * node size: 0 leftmost child,
// 4 entry count (u16), 6 entries of (u32 child, key); the key is the record
// number (4 bytes), then the parts.  Six keys fit into the root, page 1.
class IndexFile : public FileBytes {
 public:
  using FileBytes::FileBytes;
  size_t Root() const { return static_cast<size_t>(Int(6)); }
  uint16_t Count() const { return Word(Root() + 4); }
  size_t EntrySize() const { return static_cast<size_t>(Word(10)) + 4; }
  size_t Entry(int i) const { return Root() + 6 + static_cast<size_t>(i) * EntrySize(); }
  size_t KeyData(int i) const { return Entry(i) + 8; }
};

TEST_F(TableIntegrity, DamagedIndexesAreReportedByName) {
  struct Case {
    const char* name;
    std::function<void(IndexFile&)> damage;
    std::vector<Finding> expected;
  };
  const std::vector<Case> cases = {
      {"an index missing an entry", [](IndexFile& f) { f.SetWord(f.Root() + 4, static_cast<uint16_t>(f.Count() - 1)); },
       {IndexFinding(2, "Index has wrong number of items"),
        IndexFinding(1, "Index does not include all table records")}},
      {"an index with an extra entry",
       [](IndexFile& f) {
         const int n = f.Count();
         f.Bytes().replace(f.Entry(n), f.EntrySize(), f.Bytes().substr(f.Entry(n - 1), f.EntrySize()));
         f.SetWord(f.Root() + 4, static_cast<uint16_t>(n + 1));
       },
       // The tree's own check stops the step at the equal key.
       {IndexFinding(2, "Index has wrong number of items"), IndexFinding(2, "Index has unordered sequence"),
        IndexFinding(2, "Index ist corrupt")}},
      {"an index with a wrong key in the middle",
       [](IndexFile& f) {
         // The third key ("Carl") now holds "Aaron": smaller than its
         // predecessor, which the tree finds while stepping.
         f.Bytes().replace(f.KeyData(2), 6, std::string("\x05" "Aaron", 6));
       },
       {IndexFinding(2, "Index has unordered sequence"), IndexFinding(2, "Index ist corrupt")}},
      {"an index holding one key twice in place of another",
       [](IndexFile& f) {
         // "Emil" becomes a second "Bert": the step after "Dora" finds the
         // node out of order.
         f.Bytes().replace(f.Entry(4), f.EntrySize(), f.Bytes().substr(f.Entry(1), f.EntrySize()));
       },
       {IndexFinding(2, "Index has unordered sequence"), IndexFinding(2, "Index ist corrupt")}},
      {"an index with a damaged header", [](IndexFile& f) { f.SetInt(0, 0x12345678); },
       {IndexFinding(1, "Index cannot be found")}},
      {"an index whose node count is beyond any node", [](IndexFile& f) { f.SetWord(f.Root() + 4, 60000); },
       {IndexFinding(2, "Index ist corrupt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    Damage([&] {
      IndexFile index(Path("!ByName.ind"));
      ASSERT_EQ(index.Int(0), 0x00E537AF);
      ASSERT_EQ(index.Count(), 6);
      c.damage(index);
    });
    EXPECT_EQ(Check(), Sorted(c.expected));
  }
}

TEST_F(TableIntegrity, AnIndexFileDeletedBehindTheTablesBackCannotBeFound) {
  Damage([&] { std::filesystem::remove(Path("!ByName.ind")); });
  EXPECT_EQ(Check(), std::vector<Finding>{IndexFinding(1, "Index cannot be found")});
  // The check rebuilt nothing.
  EXPECT_FALSE(std::filesystem::exists(Path("!ByName.ind")));
}

}  // namespace
