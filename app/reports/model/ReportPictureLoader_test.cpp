// Pictures of blob columns by their content: bitmaps, JPEG and GIF pictures
// print, a null blob prints nothing, everything else the placeholder.
#include "app/reports/model/ReportPictureLoader.h"

#include <gtest/gtest.h>

#include "components/testsupport/MemoryDataSet.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"

namespace {

// Records whose blob "Bild" holds the bytes of its row; the field's own
// value only says whether it is null.
class PictureDataSet : public TMemoryDataSet {
 public:
  // Builds one record per blob: "Nr" holds the index into blobs_, and "Bild" is a marker that
  // stays null for an empty blob.
  explicit PictureDataSet(std::vector<std::string> blobs)
      : TMemoryDataSet({{"Nr", ftInteger}, {"Bild", ftBlob}}), blobs_(std::move(blobs)) {
    for (size_t i = 0; i < blobs_.size(); ++i) {
      TVlnVariant nr, marker;
      nr.VType = ValueType::Integer;
      nr.Num = static_cast<int64_t>(i);
      if (!blobs_[i].empty()) VlnVarSetString(marker, u"x", false);
      AddRow({nr, marker});
    }
  }
  // Closes the data set while blobs_ and the CreateBlobStream override still exist; once this
  // destructor has finished, the base class can reach neither.
  ~PictureDataSet() override {
    BeginDestroy();
    Close();
  }
  ThvStream* CreateBlobStream(TField&, TBlobStreamMode) override {
    auto* stream = new ThvMemoryStream;
    // The current record's "Nr" picks the blob, so the stream follows the cursor.
    const std::string& bytes = blobs_[static_cast<size_t>(FieldByName("Nr")->AsInteger())];
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end, where a reader would find nothing.
    stream->SetPosition(0);
    return stream;
  }

 private:
  std::vector<std::string> blobs_;
};

TEST(ReportPictureLoader, TheContentDecidesHowAPicturePrints) {
  VlnRegisterStartupImageFormats();
  // The lengths are given explicitly because the literals contain zero bytes, at which a plain C
  // string would stop.
  const std::string bmp = std::string("BM\x3a\x00\x00\x00", 6) + std::string(52, '\0');
  const std::string jpeg = std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
  const std::string gif = "GIF89a\x01\x00\x01\x00";
  const std::string pcx = std::string("\x0a\x05\x01\x08", 4) + std::string(124, '\0');
  const std::string wmf = std::string("\xd7\xcd\xc6\x9a", 4) + std::string(18, '\0');
  const std::string wave = std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
  const std::string unknown = "Hallo Welt";
  const struct {
    const char* what;
    std::string blob;
    bool printed;
    uint8_t blobType;
    bool unprintable;
  } cases[] = {
      {"bitmap", bmp, true, 0, false},       {"JPEG", jpeg, true, 1, false},
      {"GIF", gif, true, 0, false},          {"null", "", false, 0, false},
      {"PCX", pcx, false, 0, true},          {"metafile", wmf, false, 0, true},
      {"wave sound", wave, false, 0, true},  {"unknown", unknown, false, 0, true},
      {"too short", "BM", false, 0, true},
  };
  // The blobs are added in the order of the cases, so record and case advance together in the loop
  // below.
  std::vector<std::string> blobs;
  for (const auto& c : cases) blobs.push_back(c.blob);
  PictureDataSet data(blobs);
  data.Open();
  // One loader serves all records, which shows that the binding made at the first call still reads
  // each new record and that no result carries over from the one before.
  ReportPictureLoader loader;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(data.Eof());
    const ReportPicture picture = loader.Load(*data.FieldByName("Bild"));
    EXPECT_EQ(picture.Bytes, c.printed ? c.blob : std::string());
    EXPECT_EQ(picture.BlobType, c.blobType);
    EXPECT_EQ(picture.Unprintable, c.unprintable);
    data.Next();
  }
  EXPECT_STREQ(kReportPictureNotPrintable, "Bildformat nicht druckbar");
}

}  // namespace
