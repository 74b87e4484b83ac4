// Blob values of the engine data set: the stream's read, write and seek as
// a table of cases, embedded and linked blobs, the linked-file names as
// every reader resolves them, a wide memo with an odd byte count, the
// cache given up on refill, and damaged values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "components/dataset/VlnBlobStream.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/relations/testsupport/LinkedFileCases.h"

namespace {

class BlobsTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    std::vector<uint8_t> columns =
        ColumnRecords({{"Name", 1, 20}, {"Id", 9, 1}, {"Notiz", 7}, {"Breit", 19}, {"Bild", 11}});
    for (int i = 2; i < 5; ++i) columns[static_cast<size_t>(i) * kVlnColumnRecordSize + 43] = 0x20;
    const std::vector<uint8_t> header = HeaderRecord("Bilder");
    ASSERT_EQ(VlnCreateTable(Session(), header.data(), nullptr, 5, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(Session());
    data = DataSet("Bilder");
    data->Open();
    data->Append();
    data->FieldByName("Name")->SetAsString("Eins");
    data->Post();
  }
  void TearDown() override {
    data.reset();
    EngineDataSetTest::TearDown();
  }
  std::unique_ptr<ThvStream> Stream(const char* field, TBlobStreamMode mode) {
    return std::unique_ptr<ThvStream>(data->CreateBlobStream(*data->FieldByName(field), mode));
  }
  std::string ReadAll(const char* field) {
    auto stream = Stream(field, bmRead);
    std::string text(static_cast<size_t>(stream->GetSize()), '\0');
    stream->Seek(0, TSeekOrigin::soBeginning);
    EXPECT_EQ(stream->Read(text.data(), static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
    return text;
  }
  // The value of the column of the record as the engine keeps it.
  std::string EngineValue(int column, int32_t record, int16_t* code = nullptr) {
    const int32_t raw = RawCursor("Bilder");
    EXPECT_EQ(VlnGoToRecord(raw, record), record);
    int16_t header = 0;
    const int32_t size = VlnOpenBlob(raw, column, -1, &header);
    std::string value(static_cast<size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
      EXPECT_EQ(VlnReadBlobData(raw, reinterpret_cast<uint8_t*>(value.data()), size), size);
    }
    if (code != nullptr) *code = header;
    VlnCloseCursor(raw);
    return value;
  }

  std::unique_ptr<TTableDataSet> data;
};

TEST_F(BlobsTest, StreamReadWriteAndSeekAsATable) {
  const std::string hundred = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
  }();
  struct Step {
    char op;  // w write, s seek from beginning, c seek from current, e seek from end, r read
    int64_t n;
    std::string text;
    int64_t answer;  // Write/Read count or Seek position
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"write 3 bytes at 10 of 100", {{'w', 0, hundred, 100}, {'s', 10, "", 10}, {'w', 0, "xyz", 3}},
       hundred.substr(0, 10) + "xyz"},
      {"seek from the end and append", {{'w', 0, "abc", 3}, {'e', 0, "", 3}, {'w', 0, "de", 2}}, "abcde"},
      {"seek back from the current position", {{'w', 0, "abcdef", 6}, {'c', -2, "", 4}, {'w', 0, "XY", 2}}, "abcdXY"},
      {"read past the end gives what is there", {{'w', 0, "abc", 3}, {'s', 1, "", 1}, {'r', 10, "bc", 2}}, "abc"},
      {"read at the end gives nothing", {{'w', 0, "abc", 3}, {'r', 4, "", 0}}, "abc"},
      {"an empty write stream empties the value", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data->Edit();
    {
      auto stream = Stream("Notiz", bmWrite);
      for (const Step& step : c.steps) {
        switch (step.op) {
          case 'w':
            EXPECT_EQ(stream->Write(step.text.data(), static_cast<int32_t>(step.text.size())), step.answer);
            break;
          case 's':
            EXPECT_EQ(stream->Seek(step.n, TSeekOrigin::soBeginning), step.answer);
            break;
          case 'c':
            EXPECT_EQ(stream->Seek(step.n, TSeekOrigin::soCurrent), step.answer);
            break;
          case 'e':
            EXPECT_EQ(stream->Seek(step.n, TSeekOrigin::soEnd), step.answer);
            break;
          case 'r': {
            std::string got(static_cast<size_t>(step.n), '\0');
            EXPECT_EQ(stream->Read(got.data(), static_cast<int32_t>(step.n)), step.answer);
            got.resize(static_cast<size_t>(std::max<int64_t>(step.answer, 0)));
            EXPECT_EQ(got, step.text);
            break;
          }
        }
      }
      EXPECT_EQ(stream->GetSize(), static_cast<int64_t>(c.value.size()));
    }
    EXPECT_TRUE(data->Modified());
    data->Post();
    EXPECT_EQ(EngineValue(3, 1), c.value);
    EXPECT_EQ(ReadAll("Notiz"), c.value);
  }
}

TEST_F(BlobsTest, EmbeddedBlobsAndWideMemos) {
  data->Edit();
  {
    auto stream = Stream("Bild", bmWrite);
    EXPECT_EQ(stream->Write("GIF89a", 6), 6);
  }
  {
    auto stream = Stream("Breit", bmWrite);
    const char16_t text[] = u"\u00c4rger";
    EXPECT_EQ(stream->Write(text, 10), 10);
  }
  data->Post();
  int16_t code = -1;
  EXPECT_EQ(EngineValue(5, 1, &code), "GIF89a");
  EXPECT_EQ(code, 0) << "a new stream's header word";
  EXPECT_EQ(ReadAll("Bild"), "GIF89a");
  EXPECT_EQ(data->FieldByName("Breit")->AsString(), "\u00c4rger");
  EXPECT_EQ(data->FieldByName("Notiz")->IsNull(), true);
  // A content code and the embedded flag set before the first write go
  // into the header word.
  data->Edit();
  {
    auto stream = Stream("Bild", bmWrite);
    auto* blob = dynamic_cast<TVlnBlobStream*>(stream.get());
    ASSERT_NE(blob, nullptr);
    blob->ContentCode = 6;
    blob->Embedded = 1;
    EXPECT_EQ(stream->Write("JPEG", 4), 4);
  }
  data->Post();
  EXPECT_EQ(EngineValue(5, 1, &code), "JPEG");
  EXPECT_EQ(code, 12);
  // A wide memo of an odd byte count is refused at post.
  data->Edit();
  {
    auto stream = Stream("Breit", bmWrite);
    EXPECT_EQ(stream->Write("abcde", 5), 5);
  }
  EXPECT_EQ(MessageOf([&] { data->Post(); }), "Wide memo \"Breit\" is invalid, must have even number of bytes.");
  data->Cancel();
  EXPECT_EQ(data->FieldByName("Breit")->AsString(), "\u00c4rger");
  // A write stream outside editing or on a read-only field is refused and
  // the cached value stays.
  EXPECT_EQ(MessageOf([&] { Stream("Bild", bmWrite); }), "Dataset not in edit or insert mode");
  data->Edit();
  data->FieldByName("Bild")->ReadOnly = true;
  EXPECT_EQ(MessageOf([&] { Stream("Bild", bmWrite); }), "Feld 'Bild' kann nicht geändert werden");
  EXPECT_EQ(ReadAll("Bild"), "JPEG");
  data->Cancel();
}

TEST_F(BlobsTest, TheCacheIsGivenUpWhenTheBufferIsRefilled) {
  data->Edit();
  data->FieldByName("Notiz")->SetAsString("alt");
  data->Post();
  EXPECT_EQ(ReadAll("Notiz"), "alt");
  const int32_t raw = RawCursor("Bilder");
  ASSERT_EQ(VlnGoToRecord(raw, 1), 1);
  ASSERT_EQ(VlnEditRecord(raw), 0);
  ASSERT_EQ(VlnWriteBlob(raw, 3, reinterpret_cast<const uint8_t*>("neu"), 3), 0);
  ASSERT_EQ(VlnPostEdit(raw), 0);
  VlnCloseCursor(raw);
  EXPECT_EQ(ReadAll("Notiz"), "alt") << "cached while the buffer holds the record";
  data->Refresh();
  EXPECT_EQ(ReadAll("Notiz"), "neu");
  // Cancelling drops a changed value.
  data->Edit();
  data->FieldByName("Notiz")->SetAsString("verworfen");
  data->Cancel();
  EXPECT_EQ(ReadAll("Notiz"), "neu");
}

TEST_F(BlobsTest, LinkedFilesAreReadAsEveryReaderResolvesThem) {
  const std::string folder = DatabasePath(0);
  const std::vector<LinkedFileCase> cases = MakeLinkedFileCases(folder);
  TField& bild = *data->FieldByName("Bild");
  for (const LinkedFileCase& c : cases) {
    SCOPED_TRACE(c.stored);
    // The value is written as a stored name past the data set.
    std::vector<uint8_t> value(6 + c.stored.size());
    ThvMemory::WriteWord(value.data(), 0, 1);
    ThvMemory::WriteWord(value.data(), 2, static_cast<uint16_t>(c.stored.size()));
    std::copy(c.stored.begin(), c.stored.end(), value.begin() + 4);
    value.resize(4 + c.stored.size());
    const int32_t raw = RawCursor("Bilder");
    ASSERT_EQ(VlnGoToRecord(raw, 1), 1);
    ASSERT_EQ(VlnEditRecord(raw), 0);
    ASSERT_EQ(VlnWriteBlob(raw, 5, value.data(), static_cast<int32_t>(value.size())), 0);
    ASSERT_EQ(VlnPostEdit(raw), 0);
    VlnCloseCursor(raw);
    data->Refresh();
    EXPECT_EQ(ReadAll("Bild"), c.content);
    EXPECT_EQ(data->LastLinkedFileReason(), c.reason);
    EXPECT_EQ(data->GetLinkedBlobFileName(bild), c.reason == lfrFollowed ? c.stored : std::string());
    // Linking a name the resolver would not follow is refused; an absolute
    // one inside the folder is linked by its relative name.
    data->Edit();
    if (c.reason == lfrAbsolute) {
      data->LinkBlobFile(bild, c.stored);
      data->Post();
      EXPECT_EQ(data->GetLinkedBlobFileName(bild), "plain.bin");
    } else if (c.reason == lfrFollowed) {
      data->LinkBlobFile(bild, c.stored);
      data->Post();
      EXPECT_EQ(ReadAll("Bild"), c.content);
    } else {
      EXPECT_NE(MessageOf([&] { data->LinkBlobFile(bild, c.stored); }).find("kann nicht verknüpft werden"),
                std::string::npos);
      data->Cancel();
    }
  }
  // An absolute name inside the folder is kept relative to it.
  data->Edit();
  data->LinkBlobFile(bild, std::filesystem::canonical(folder + "/sub/inner.bin").string());
  data->Post();
  EXPECT_EQ(data->GetLinkedBlobFileName(bild), "sub/inner.bin");
  EXPECT_EQ(ReadAll("Bild"), "inner");
  EXPECT_EQ(dynamic_cast<TVlnBlobStream*>(Stream("Bild", bmRead).get())->Embedded, 0);
  // The file deleted: the value reads empty and names no file.
  std::filesystem::remove(folder + "/sub/inner.bin");
  data->Refresh();
  EXPECT_EQ(ReadAll("Bild"), "");
  EXPECT_EQ(data->GetLinkedBlobFileName(bild), "");
  EXPECT_EQ(data->LastLinkedFileReason(), lfrMissing);
  data->Edit();
  EXPECT_EQ(MessageOf([&] { data->LinkBlobFile(bild, ""); }), "Blob file name to link must not be empty");
  data->Cancel();
  RemoveLinkedFileOutside(folder);
}

// A linked value whose name length runs past the value raises with the
// blob text and reads nothing outside the value.
TEST_F(BlobsTest, ALinkedHeaderWhoseNameRunsPastTheValueRaises) {
  std::vector<uint8_t> value = {1, 0, 200, 0, 'a', 'b'};
  const int32_t raw = RawCursor("Bilder");
  ASSERT_EQ(VlnGoToRecord(raw, 1), 1);
  ASSERT_EQ(VlnEditRecord(raw), 0);
  ASSERT_EQ(VlnWriteBlob(raw, 5, value.data(), static_cast<int32_t>(value.size())), 0);
  ASSERT_EQ(VlnPostEdit(raw), 0);
  VlnCloseCursor(raw);
  data->Refresh();
  const std::string message = MessageOf([&] { ReadAll("Bild"); });
  EXPECT_EQ(message.rfind("Auslesen eines Blobs: ", 0), 0u) << message;
}

// A memo chain whose link leads past the file raises with the memo text;
// the file is not written.
TEST_F(BlobsTest, ABrokenMemoChainRaises) {
  data->Edit();
  data->FieldByName("Notiz")->SetAsString(std::string(600, 'x'));
  data->Post();
  data->Close();
  database->CloseIdleTables();
  const std::string file = DatabasePath(0) + "/Bilder.mmo";
  std::string bytes = ReadTestFile(file);
  ASSERT_GE(bytes.size(), 256u * 4);
  // The first data block's link names a block far past the file.
  bytes[256] = 0x0F;
  bytes[257] = 0x27;
  bytes[258] = 0;
  bytes[259] = 0;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  data->Open();
  const std::string message = MessageOf([&] { data->FieldByName("Notiz")->AsString(); });
  EXPECT_EQ(message.rfind("Auslesen eines Memos: ", 0), 0u) << message;
  EXPECT_EQ(data->FieldByName("Name")->AsString(), "Eins") << "the record itself reads";
  data->Close();
  database->CloseIdleTables();
  EXPECT_EQ(ReadTestFile(file), bytes) << "nothing written after the damage was found";
}

}  // namespace
