#include "app/designers/model/editor/QelSourceFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/hvCodePage.h"

namespace {

namespace fs = std::filesystem;

class QelSourceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qel_source_file_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

// Every byte value but the two line-end bytes, sixteen to a line, then CR LF
// itself, and a file that ends in a line end.
std::string AllBytes() {
  std::string bytes;
  int inLine = 0;
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    bytes.push_back(static_cast<char>(b));
    if (++inLine == 16) {
      bytes += "\r\n";
      inLine = 0;
    }
  }
  return bytes + "\r\n";
}

TEST_F(QelSourceFileTest, EveryByteValueSurvivesLoadAndSave) {
  std::string bytes = AllBytes();
  std::string path = Write("all.mod", bytes);
  std::vector<std::u16string> lines = QelLoadSourceFile(path);
  ASSERT_EQ(lines.size(), 17u);  // 254 bytes in 16 lines, then the empty one after the last CR LF
  EXPECT_EQ(lines.back(), u"");
  // The text is Unicode: € is 0x80, the undefined 0x81 travels as U+0081.
  EXPECT_NE(lines[7].find(u'\u20AC'), std::u16string::npos);
  EXPECT_NE(lines[7].find(u'\u0081'), std::u16string::npos);
  EXPECT_NE(lines[15].find(u'ÿ'), std::u16string::npos);
  QelSaveSourceFile(path, lines);
  EXPECT_EQ(Read(path), bytes);
}

TEST_F(QelSourceFileTest, LineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> lines;
    std::string saved;
  } cases[] = {
      {"crlf", "a\r\nb", {u"a", u"b"}, "a\r\nb"},
      {"lf only", "a\nb\n", {u"a", u"b", u""}, "a\r\nb\r\n"},
      {"lone cr", "a\rb", {u"a", u"b"}, "a\r\nb"},
      {"lf cr is two ends", "a\n\rb", {u"a", u"", u"b"}, "a\r\n\r\nb"},
      {"empty", "", {u""}, ""},
      {"only crlf", "\r\n", {u"", u""}, "\r\n"},
      {"blank lines", "\r\n\r\n", {u"", u"", u""}, "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QelDecodeSource(c.bytes), c.lines) << c.name;
    std::string path = Write("le.mod", c.bytes);
    QelSaveSourceFile(path, QelLoadSourceFile(path));
    EXPECT_EQ(Read(path), c.saved) << c.name;
  }
}

TEST_F(QelSourceFileTest, CharacterWithoutCodeRefusesTheSaveAndKeepsTheFile) {
  std::string path = Write("keep.mod", "alt\r\n");
  std::vector<std::u16string> lines = {u"x = 1", u"y = \"a\u0101\"", u"z"};
  try {
    QelSaveSourceFile(path, lines);
    FAIL() << "saved";
  } catch (const EQelSourceCharacter& e) {
    EXPECT_EQ(e.Line(), 2);
    EXPECT_EQ(e.Column(), 7);
    EXPECT_EQ(e.ErrorNumber(), 45);
    std::string message = hvWideToUtf8(e.Description());
    EXPECT_NE(message.find("ist hier nicht erlaubt"), std::string::npos) << message;
    EXPECT_NE(message.find("Zeile 2, Spalte 7"), std::string::npos) << message;
  }
  EXPECT_EQ(Read(path), "alt\r\n");
  // A character outside the basic plane is two units; the first is refused.
  EXPECT_THROW(QelEncodeSource({u"\U0001F600"}), EQelSourceCharacter);
  // "?" itself is fine.
  EXPECT_EQ(QelEncodeSource({u"?"}), "?");
  // U+0080 is no Windows-1252 character (0x80 is the euro sign).
  EXPECT_THROW(QelEncodeSource({u"\u0080"}), EQelSourceCharacter);
}

TEST_F(QelSourceFileTest, MissingFileRaises) {
  EXPECT_ANY_THROW(QelLoadSourceFile((dir_ / "none.mod").string()));
}

}  // namespace
