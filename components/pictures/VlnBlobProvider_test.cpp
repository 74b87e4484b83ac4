// The blob picture provider without a user interface: the format rules as
// cases on the first four bytes, both placeholder texts, content kept byte
// for byte and written back on post, linked against embedded files, and PCX
// content through the PCX picture class.  Graphics come from a recording
// factory.
#include "components/pictures/VlnBlobProvider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "components/base/DataSource.h"
#include "components/pictures/PCXBitmap.h"
#include "components/testsupport/MemoryDataSet.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

using Bytes = std::string;

// Reads from the current position, not from the start, so a caller that has just written must
// rewind first. Reading also moves the stream to its end.
Bytes ReadAll(ThvStream& stream) {
  Bytes bytes(static_cast<size_t>(stream.GetSize() - stream.GetPosition()), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// Replaces whatever the stream held and rewinds, so the next reader starts at the first byte.
// Empty content leaves a stream of size 0.
void Fill(ThvMemoryStream& stream, const Bytes& bytes) {
  stream.SetSize(0);
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
}

// A graphic that keeps what it loaded and the class that made it.
class FakeGraphic : public TVlnGraphic {
 public:
  explicit FakeGraphic(std::string kind) : kind(std::move(kind)) {}
  void LoadFromStream(ThvStream& stream) override { bytes = ReadAll(stream); }
  void SaveToStream(ThvStream& stream) override {
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  bool Empty() const override { return bytes.empty(); }
  // TVlnPicture::SetGraphic stores a clone, so the tests look at a copy of the graphic that was
  // loaded. Both kind and bytes must therefore survive copying.
  std::unique_ptr<TVlnGraphic> Clone() const override { return std::make_unique<FakeGraphic>(*this); }
  std::string kind;
  Bytes bytes;
};

class FakeClass : public TVlnGraphicClass {
 public:
  // The counter belongs to the factory and is held by reference, so a class must not outlive the
  // factory that made it.
  FakeClass(std::string kind, int& created) : kind_(std::move(kind)), created_(created) {}
  std::unique_ptr<TVlnGraphic> Create() const override {
    // Counts only graphics made through a class. Clones and placeholders are built directly and
    // leave the counter alone.
    ++created_;
    return std::make_unique<FakeGraphic>(kind_);
  }

 private:
  std::string kind_;
  int& created_;
};

class FakeFactory : public TVlnGraphicFactory {
 public:
  // PCX gets the real class, so its conversion runs in these tests; every other name gets a fake,
  // made on first request. The map never moves its elements, so a returned pointer stays valid
  // while further classes are added.
  const TVlnGraphicClass* ClassByName(const std::string& name) override {
    if (name == kGraphicPcx) return &VlnPcxGraphicClass();
    auto found = classes.find(name);
    if (found == classes.end()) found = classes.emplace(name, FakeClass(name, created)).first;
    return &found->second;
  }
  std::unique_ptr<TVlnGraphic> CreatePlaceholder(const std::string& text) override {
    auto graphic = std::make_unique<FakeGraphic>("placeholder");
    // The text takes the place of picture bytes, which lets a test compare the exact wording of a
    // placeholder.
    graphic->bytes = text;
    return graphic;
  }
  std::map<std::string, FakeClass> classes;
  int created = 0;
};

// A blob write stream that stores into the data set's blob when freed and
// records the content code it was given.
class BlobWriter : public ThvMemoryStream, public IVlnContentCodedStream {
 public:
  BlobWriter(Bytes& target, std::vector<int>& codes) : target_(target), codes_(codes) {}
  // Writing leaves the position at the end, so without the rewind ReadAll would return nothing.
  // The blob changes only here, which means a writer that is never deleted stores nothing, and the
  // target must outlive the stream.
  ~BlobWriter() override {
    SetPosition(0);
    target_ = ReadAll(*this);
  }
  // Appends two numbers per call to one flat list: a single embedded wave gives {3, 1}, and a
  // second write would make it four entries long.
  void SetContentCode(uint8_t code, uint8_t embedded) override {
    codes_.push_back(code);
    codes_.push_back(embedded);
  }

 private:
  Bytes& target_;
  std::vector<int>& codes_;
};

// One record whose blob field "Bild" lives beside it.
class BlobDataSet : public TMemoryDataSet {
 public:
  BlobDataSet() : TMemoryDataSet({{"Nr", ftInteger}, {"Bild", ftBlob}}) { AddRow({TVlnVariant()}); }
  // Closes while this class's members and overrides still exist; in the base destructor a virtual
  // call would no longer reach CreateBlobStream here.
  ~BlobDataSet() override {
    BeginDestroy();
    Close();
  }
  // The caller owns the returned stream. Any mode other than bmWrite gets a filled copy, so
  // changes made to that copy do not reach the blob.
  ThvStream* CreateBlobStream(TField&, TBlobStreamMode mode) override {
    if (mode == bmWrite) return new BlobWriter(blob, codes);
    auto* stream = new ThvMemoryStream;
    Fill(*stream, blob);
    return stream;
  }
  Bytes blob;
  std::vector<int> codes;
};

// An engine-like data set that links blobs to files.
class LinkingDataSet : public BlobDataSet, public IVlnLinkedBlobs {
 public:
  std::string GetLinkedBlobFileName(TField&) override { return linked; }
  void LinkBlobFile(TField&, const std::string& fileName) override { linked = fileName; }
  std::string DatabaseFolder() override { return folder; }
  std::string linked;
  std::string folder;
};

class BlobProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnSetGraphicFactory(&factory);
    VlnRegisterStartupImageFormats();
    // The second registration is deliberate: the expectations must hold unchanged when the formats
    // are registered twice.
    VlnRegisterStartupImageFormats();
  }
  // The registration is global and not owned, so it must be withdrawn before the fixture's factory
  // is destroyed, or the next user would follow a dangling pointer.
  void TearDown() override { VlnSetGraphicFactory(nullptr); }
  // Gives nullptr both for an empty picture and for a graphic of another class, such as the real
  // TPCXBitmap.
  FakeGraphic* Shown() { return dynamic_cast<FakeGraphic*>(picture.Graphic()); }

  FakeFactory factory;
  TVlnPicture picture;
};

// The lengths are given because the zero bytes would end a plain literal early; the result has 16
// + 5 = 21 bytes. The size field claims 36 bytes after offset 8, so VlnReadWave would refuse this
// content, yet the format rules recognise it by "RIFF" alone.
const Bytes kWave = Bytes("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + Bytes("\x00\x01\xFF\x1A\x00", 5);

TEST_F(BlobProviderTest, TheRulesDecideByTheFirstFourBytes) {
  struct Case {
    Bytes content;
    int code;
    const char* extension;
    const char* description;
    const char* shown;  // the graphic class, or the placeholder text
  };
  // The near misses mark the limits of the rules: "BMzz" passes on two bytes, "GIF7" fails on the
  // fourth, "RIFX" on the last letter, and "MBxx" shows that byte order counts.
  const std::vector<Case> cases = {
      {Bytes("BM\x00\x00rest", 8), 1, "bmp", "Windows Bitmap", "TBitmap"},
      {"BMzz", 1, "bmp", "Windows Bitmap", "TBitmap"},
      {"\xD7\xCD\xC6\x9A....", 4, "wmf", "Windows Meta File", "TMetafile"},
      {kWave, 3, "wav", "Windows Wave", "[Windows Wave kann nicht dargestellt werden]"},
      {"GIF89a", 5, "gif", "Compuserve ", "TGIFImage"},
      {"\xFF\xD8\xFF\xE0", 6, "jpg", "JPEG", "TJPEGImage"},
      {Bytes("\xFF\xD8\x00\x00", 4), 6, "jpg", "JPEG", "TJPEGImage"},
      {"\x0A\x05\x01\x08xx", 2, "pcx", "PCX", "TPCXBitmap"},
      {"RIFX", 0, "", "", "[Unbekanntes Bildformat]"},
      {"GIF7", 0, "", "", "[Unbekanntes Bildformat]"},
      {"MBxx", 0, "", "", "[Unbekanntes Bildformat]"},
  };
  // One provider serves all cases in turn, so anything left from the previous content shows up,
  // for instance the raw wave when the GIF that follows expects RawData to be nullptr.
  TVlnBlobProvider provider;
  provider.SetPicture(&picture);
  for (const Case& c : cases) {
    ThvMemoryStream stream;
    Fill(stream, c.content);
    // The PCX class converts: its failure on this content is not this
    // test's concern.
    try {
      provider.DetectFormat(stream);
    } catch (const EStreamError&) {
    }
    EXPECT_EQ(provider.FormatCode(), c.code) << c.shown;
    EXPECT_EQ(provider.Extension(), c.extension) << c.shown;
    EXPECT_EQ(provider.Description(), c.description) << c.shown;
    // The PCX row has no complete header, and a PCX graphic is no FakeGraphic, so Shown() could
    // not be checked. Code, extension and description are still compared.
    if (c.code == 2) continue;
    EXPECT_EQ(provider.GetSize(), static_cast<int64_t>(c.content.size())) << c.shown;
    ASSERT_NE(Shown(), nullptr) << c.shown;
    // Both placeholder texts begin with a bracket and no graphic class name does, so the first
    // character tells the two kinds of expectation apart.
    if (c.shown[0] == '[') {
      EXPECT_EQ(Shown()->kind, "placeholder");
      EXPECT_EQ(Shown()->bytes, c.shown);
      // Content that is not shown is kept whole.
      ASSERT_NE(provider.Content(), nullptr);
      EXPECT_EQ(Bytes(reinterpret_cast<const char*>(provider.RawData()->Memory()), c.content.size()), c.content);
    } else {
      EXPECT_EQ(Shown()->kind, c.shown);
      EXPECT_EQ(Shown()->bytes, c.content);
      EXPECT_EQ(provider.RawData(), nullptr);
    }
  }
}

TEST_F(BlobProviderTest, ShortContentLeavesTheProviderEmpty) {
  TVlnBlobProvider provider;
  provider.SetPicture(&picture);
  ThvMemoryStream stream;
  // Three bytes are one short of what the rules look at, so even the leading "BM" must not count
  // as a bitmap.
  Fill(stream, "BMx");
  provider.DetectFormat(stream);
  EXPECT_EQ(provider.GetSize(), 0);
  EXPECT_EQ(provider.FormatCode(), 0);
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(provider.RawData(), nullptr);
}

TEST_F(BlobProviderTest, WithoutAPictureBitmapsAreKeptRaw) {
  TVlnBlobProvider provider;
  ThvMemoryStream stream;
  Fill(stream, "BM123456");
  provider.DetectFormat(stream);
  // A factory is registered here, so the zero shows that no graphic is even tried when there is no
  // picture to show it.
  EXPECT_EQ(factory.created, 0);
  EXPECT_EQ(provider.FormatCode(), 1);
  EXPECT_EQ(provider.GetSize(), 8);
  ASSERT_NE(provider.RawData(), nullptr);
  EXPECT_EQ(provider.RawData()->GetSize(), 8);
}

TEST_F(BlobProviderTest, WaveContentIsWrittenBackByteForByte) {
  BlobDataSet data;
  data.blob = kWave;
  data.Open();
  TDataSource source;
  source.SetDataSet(&data);
  TVlnBlobProvider provider;
  provider.SetPicture(&picture);
  provider.SetDataSource(&source);
  provider.SetFieldName("Bild");
  EXPECT_EQ(provider.FormatCode(), 3);
  EXPECT_TRUE(provider.IsEmbedded());
  // Posting an edit writes the content back unchanged, with its code.
  data.Edit();
  // Nothing has altered the content, so the link is marked by hand to make Post write it. The blob
  // is cleared next, so a match afterwards can only come from that write.
  provider.DataLink().Modified = true;
  data.blob.clear();
  data.Post();
  EXPECT_EQ(data.blob, kWave);
  EXPECT_EQ(data.codes, (std::vector<int>{3, 1}));
  // A wave loaded from a stream the same way.
  ThvMemoryStream stream;
  const Bytes other = kWave + "more";
  Fill(stream, other);
  provider.LoadFromStream(stream);
  // The earlier Post ended the edit, so this state shows that LoadFromStream itself put the data
  // set back into editing.
  EXPECT_EQ(data.State(), dsEdit);
  data.Post();
  EXPECT_EQ(data.blob, other);
  EXPECT_EQ(provider.GetSize(), static_cast<int64_t>(other.size()));
}

TEST_F(BlobProviderTest, FilesInTheDatabaseTreeAreLinkedOthersEmbedded) {
  TempDir database, elsewhere;
  // Both files have the same name, which leaves the folder as the only thing that can decide
  // between linking and embedding.
  const std::string inside = database.File("bild.bmp"), outside = elsewhere.File("bild.bmp");
  std::ofstream(inside, std::ios::binary) << "BM-inside";
  std::ofstream(outside, std::ios::binary) << "BM-outside";
  LinkingDataSet data;
  data.folder = database.File("");
  data.Open();
  TDataSource source;
  source.SetDataSet(&data);
  TVlnBlobProvider provider;
  provider.SetDataSource(&source);
  provider.SetFieldName("Bild");

  provider.LoadFromFile(inside);
  EXPECT_FALSE(provider.IsEmbedded());
  EXPECT_EQ(provider.LinkFile(), inside);
  data.Post();
  EXPECT_EQ(data.linked, inside);
  EXPECT_TRUE(data.blob.empty());

  // Emptied so that the check after the next Post shows that an embedded file leaves no link
  // behind.
  data.linked.clear();
  provider.LoadFromFile(outside);
  EXPECT_TRUE(provider.IsEmbedded());
  data.Post();
  EXPECT_TRUE(data.linked.empty());
  EXPECT_EQ(data.blob, "BM-outside");
  // Two posts but only one pair: the linked file wrote no content code, and the embedded bitmap
  // gave code 1 with the embedded mark 1.
  EXPECT_EQ(data.codes, (std::vector<int>{1, 1}));

  // A data set that cannot link refuses a linked blob.
  BlobDataSet plain;
  plain.Open();
  TDataSource plainSource;
  plainSource.SetDataSet(&plain);
  TVlnBlobProvider second;
  second.SetDataSource(&plainSource);
  second.SetFieldName("Bild");
  // Loading succeeds even though this data set cannot link; the refusal comes only with Post.
  second.LoadFromFile(inside);
  try {
    plain.Post();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Cannot link blobs to non-VorlaneDB tables");
  }
  // Drops the refused edit before the data set's destructor closes it.
  plain.Cancel();
}

TEST_F(BlobProviderTest, PcxContentReachesTheBitmapAsABmpFile) {
  // A 256-colour picture of 2 x 1 pixels.
  Bytes pcx(128, '\0');
  pcx[0] = 10;
  pcx[3] = 8;
  // The right edge is inclusive: 1 - 0 + 1 = 2 pixels across, while the bottom edge left at 0
  // gives one row. Offset 66 holds the two bytes per row.
  pcx[8] = 1;
  pcx[65] = 1;
  pcx[66] = 2;
  // Values below 0xC0 are not run lengths in PCX and stand for themselves, so these two bytes are
  // the whole row. The byte 0x0C then announces the palette of 256 x 3 = 768 bytes.
  pcx += "\x01\x02";
  pcx += '\x0C';
  pcx += Bytes(768, '\x07');
  TVlnBlobProvider provider;
  provider.SetPicture(&picture);
  ThvMemoryStream stream;
  Fill(stream, pcx);
  provider.DetectFormat(stream);
  EXPECT_EQ(provider.FormatCode(), 2);
  auto* shown = dynamic_cast<TPCXBitmap*>(picture.Graphic());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->Is256Colours());
  auto* bitmap = dynamic_cast<FakeGraphic*>(shown->Bitmap());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->kind, "TBitmap");
  // File header 14, info header 40, palette 256 x 4 = 1024 and one row of two pixels padded to 4
  // bytes: 1082 in all. The pixels therefore start at 14 + 40 + 1024 = 1078.
  ASSERT_EQ(bitmap->bytes.size(), 14u + 40 + 1024 + 4);
  EXPECT_EQ(bitmap->bytes.substr(0, 2), "BM");
  EXPECT_EQ(bitmap->bytes.substr(1078), Bytes("\x01\x02\x00\x00", 4));
}

// A picture loaded into the field goes back as it came: a PCX picture is
// shown through its converted bitmap but stored as PCX, a bitmap as its own
// bytes, not as what the graphic would write.
TEST_F(BlobProviderTest, ShownPicturesAreStoredAsTheyCame) {
  Bytes pcx(128, '\0');
  pcx[0] = 10;
  pcx[3] = 8;
  pcx[8] = 1;
  pcx[65] = 1;
  pcx[66] = 2;
  pcx += "\x01\x02";
  pcx += '\x0C';
  pcx += Bytes(768, '\x07');
  const Bytes bitmap = Bytes("BM\x06\x00\x00\x00pixel", 11);
  for (const Bytes& content : {pcx, bitmap}) {
    // Data set, source and provider are declared in this order so that they are destroyed in
    // reverse, the provider first. The fixture's picture stays for both contents.
    BlobDataSet data;
    data.Open();
    TDataSource source;
    source.SetDataSet(&data);
    TVlnBlobProvider provider;
    provider.SetPicture(&picture);
    provider.SetDataSource(&source);
    provider.SetFieldName("Bild");
    ThvMemoryStream stream;
    Fill(stream, content);
    provider.LoadFromStream(stream);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(provider.RawData(), nullptr);
    ASSERT_NE(provider.Content(), nullptr);
    EXPECT_EQ(provider.Content()->GetSize(), static_cast<int64_t>(content.size()));
    // What the shown graphic would write differs from the content.
    if (auto* fake = dynamic_cast<FakeGraphic*>(picture.Graphic())) fake->bytes = "changed";
    // Writes the field without posting, so the blob can be checked while the edit is still open
    // and is then cancelled.
    provider.DataLink().UpdateRecord();
    EXPECT_EQ(data.blob, content);
    data.Cancel();
  }
}

}  // namespace
