// The blob picture provider over the table component: the content code
// reaches the engine blob's header word, content is kept byte for byte
// through the engine, and files inside the database's folder are linked
// (the engine stores the link) while others are embedded.
#include "components/pictures/VlnBlobProvider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "components/base/DataSource.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/testsupport/TempDir.h"

namespace {

using Bytes = std::string;
using VlnDataSet::TVlnTable;

// Reads from the current position to the end, so a caller wanting the whole stream must pass it
// rewound.
Bytes ReadAll(ThvStream& stream) {
  Bytes bytes(static_cast<size_t>(stream.GetSize() - stream.GetPosition()), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// Graphics that keep the bytes they loaded.
class KeptGraphic : public TVlnGraphic {
 public:
  void LoadFromStream(ThvStream& stream) override { bytes = ReadAll(stream); }
  void SaveToStream(ThvStream& stream) override {
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  bool Empty() const override { return bytes.empty(); }
  std::unique_ptr<TVlnGraphic> Clone() const override { return std::make_unique<KeptGraphic>(*this); }
  Bytes bytes;
};

// Stands in for every real graphic class, so the tests need no image decoder and content need not
// be a valid picture.
class KeptClass : public TVlnGraphicClass {
 public:
  std::unique_ptr<TVlnGraphic> Create() const override { return std::make_unique<KeptGraphic>(); }
};

class KeptFactory : public TVlnGraphicFactory {
 public:
  // Any name gets the same class, which the factory owns. The wave rule does not come this far,
  // since DetectFormat checks for its empty class name first.
  const TVlnGraphicClass* ClassByName(const std::string&) override { return &kept; }
  std::unique_ptr<TVlnGraphic> CreatePlaceholder(const std::string& text) override {
    auto graphic = std::make_unique<KeptGraphic>();
    // The text becomes the graphic's bytes, so a placeholder written to the field by mistake would
    // show up in the comparison with the stored bytes.
    graphic->bytes = text;
    return graphic;
  }
  KeptClass kept;
};

// The explicit length keeps the zero bytes: 2 + 4 + 5 = 11. Without it the string would end after
// three bytes.
const Bytes kBitmap = Bytes("BM\x06\x00\x00\x00pixel", 11);
const Bytes kWave = Bytes("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + Bytes("\x00\x01\xFF\x1A\x00", 5);

class BlobProviderTableTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    VlnSetGraphicFactory(&factory);
    // The rule list is shared by the whole process, so rules registered by an earlier test are
    // still there.
    VlnRegisterStartupImageFormats();
    table = std::make_unique<TVlnTable>();
    table->SetName("Bilder");
    table->SetDatabaseName("Db");
    table->SetTableName("Bilder");
    table->SetTableLevel(5);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Bild", dtBlob, false, 0);
    table->CreateTable();
    table->Open();
    table->Append();
    table->FieldByName("Nr")->SetAsString("1");
    table->Post();
    // The record is posted before the provider is attached, so it starts with no picture content.
    // Each provider setter below may read the field.
    source.SetDataSet(table.get());
    provider.SetDataSource(&source);
    provider.SetFieldName("Bild");
    provider.SetPicture(&picture);
  }
  void TearDown() override {
    // The provider lets go of the source before the table is destroyed, and the factory is
    // withdrawn while it still exists.
    provider.SetDataSource(nullptr);
    table.reset();
    VlnSetGraphicFactory(nullptr);
    EngineDataSetTest::TearDown();
  }

  // The blob's header word as the engine stores it, and its bytes after it.
  int16_t StoredHeader(Bytes* bytes = nullptr) {
    // A cursor of its own reads what the engine has stored, not what the table component holds, so
    // changes must be posted first.
    const int32_t cursor = RawCursor("Bilder");
    EXPECT_EQ(VlnGoToRecord(cursor, 1), 1);
    int16_t header = -1;
    // Field 2 is Bild, the second field defined in SetUp. A negative size means failure, and max
    // below keeps it from becoming a huge length.
    const int32_t size = VlnOpenBlob(cursor, 2, -1, &header);
    EXPECT_GE(size, 0) << LastError(Session());
    if (bytes != nullptr) {
      bytes->assign(static_cast<size_t>(std::max(size, 0)), '\0');
      if (size > 0) {
        EXPECT_EQ(VlnReadBlobData(cursor, reinterpret_cast<uint8_t*>(bytes->data()), size), size);
      }
    }
    VlnCloseCursor(cursor);
    return header;
  }

  uint8_t CodeOf(const Bytes& content) {
    TImageFormatRule rule;
    uint32_t first = 0;
    // Goes from the fourth byte down to the first, giving the little-endian value DetectFormat
    // uses: 42 4D 06 00 becomes 0x00064D42, which the bitmap rule matches with code 1. The content
    // needs at least four bytes.
    for (int i = 3; i >= 0; --i) first = first << 8 | static_cast<uint8_t>(content[static_cast<size_t>(i)]);
    EXPECT_TRUE(VlnFindImageFormat(first, rule));
    return rule.code;
  }

  KeptFactory factory;
  std::unique_ptr<TVlnTable> table;
  TDataSource source;
  TVlnPicture picture;
  // Declared last and so destroyed first, while the picture and source it points to still exist.
  TVlnBlobProvider provider;
};

TEST_F(BlobProviderTableTest, TheContentCodeReachesTheEngineAndTheBytesStay) {
  // The two contents take different paths: the bitmap is loaded as a graphic, the wave is held raw
  // behind a placeholder. Expected header words are 2 for code 1 and 6 for code 3.
  for (const Bytes& content : {kBitmap, kWave}) {
    SCOPED_TRACE(content.substr(0, 4));
    ThvMemoryStream stream;
    stream.WriteBuffer(content.data(), static_cast<int32_t>(content.size()));
    stream.SetPosition(0);
    provider.LoadFromStream(stream);
    // Posting makes the field link call SaveToField, which writes the content loaded above.
    table->Post();
    Bytes stored;
    // Embedded: twice the content code.
    EXPECT_EQ(StoredHeader(&stored), 2 * CodeOf(content));
    EXPECT_EQ(stored, content);

    // Read again from the engine: the same format and bytes.
    table->Refresh();
    provider.ReadField();
    EXPECT_EQ(provider.FormatCode(), CodeOf(content));
    EXPECT_TRUE(provider.IsEmbedded());
    EXPECT_EQ(provider.GetSize(), static_cast<int64_t>(content.size()));
  }
}

TEST_F(BlobProviderTableTest, FilesInTheDatabaseFolderAreLinkedOthersEmbedded) {
  TempDir elsewhere;
  const std::string inside = DatabasePath(0) + "/bild.bmp", outside = elsewhere.File("bild.bmp");
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is loaded.
  std::ofstream(inside, std::ios::binary) << kBitmap;
  std::ofstream(outside, std::ios::binary) << kBitmap;
  TField& field = *table->FieldByName("Bild");

  provider.LoadFromFile(inside);
  EXPECT_FALSE(provider.IsEmbedded());
  table->Post();
  // The engine keeps the link, relative to the database's folder.
  EXPECT_EQ(table->GetLinkedBlobFileName(field), "bild.bmp");
  Bytes stored;
  // The lowest bit marks a link; an embedded blob's header, twice its code, is even.
  EXPECT_EQ(StoredHeader(&stored) & 1, 1);
  // Two bytes precede the file name in the stored link.
  EXPECT_EQ(stored.substr(2), "bild.bmp");
  table->Refresh();
  provider.ReadField();
  EXPECT_FALSE(provider.IsEmbedded());
  EXPECT_EQ(provider.LinkFile(), "bild.bmp");
  // The code comes from the linked file's first bytes, so reading the field delivers the file's
  // content and not the link text.
  EXPECT_EQ(provider.FormatCode(), CodeOf(kBitmap));

  // The same record held a link until now; loading clears the remembered name, so the post
  // replaces the link with the bytes.
  provider.LoadFromFile(outside);
  EXPECT_TRUE(provider.IsEmbedded());
  table->Post();
  EXPECT_EQ(table->GetLinkedBlobFileName(field), "");
  EXPECT_EQ(StoredHeader(&stored), 2 * CodeOf(kBitmap));
  EXPECT_EQ(stored, kBitmap);
}

}  // namespace
