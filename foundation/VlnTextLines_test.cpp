/*
 * Tests line lists by comparing them with plain vectors of text and line-end code. Lists come from
 * the splitter, a temporary file or the text buffer, or are built by hand where a test needs
 * particular line ends. A ListHolder frees them when its scope ends. The tests that use the text
 * buffer share a fixture that clears it, because its contents outlive a single test.
 */
#include "foundation/VlnTextLines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "foundation/VlnRamText.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// The line end is an int here so that it prints as a number; a uint8_t would be written as a
// character.
struct Line {
  std::string text;
  int lineEnd;
  bool operator==(const Line& o) const { return text == o.text && lineEnd == o.lineEnd; }
};

// Lets GoogleTest show the differing lines as text when a comparison of vectors fails.
std::ostream& operator<<(std::ostream& os, const Line& l) { return os << "{\"" << l.text << "\", " << l.lineEnd << "}"; }

std::vector<Line> Lines(PTextLine list) {
  std::vector<Line> out;
  for (PTextLine l = list; l; l = l->next) out.push_back({l->text, l->lineEnd});
  return out;
}

// Owns a list for the length of a test.
struct ListHolder {
  PTextLine list = nullptr;
  // Also correct after a test has freed the list itself, because VlnFreeLineList clears the
  // pointer and does nothing for an empty list.
  ~ListHolder() { VlnFreeLineList(list); }
};

// Builds a chain with freely chosen line ends, including ones the splitter would not give, such as
// a soft end after a short line. The caller owns the result.
PTextLine MakeList(const std::vector<Line>& lines) {
  PTextLine head = nullptr, tail = nullptr;
  for (const Line& l : lines) {
    auto* line = new TTextLine{l.text, nullptr, static_cast<uint8_t>(l.lineEnd)};
    (tail ? tail->next : head) = line;
    tail = line;
  }
  return head;
}

// Binary mode keeps CR and LF as given; text mode would change them on Windows. An existing file
// is replaced, so one path can serve several cases.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(VlnTextLines, SplitAndJoin) {
  // 255 + 1 + 44 characters: the blank comes right after a full line, so splitting turns it into a
  // soft end and joining writes it back.
  std::string blank300 = std::string(255, 'a') + " " + std::string(44, 'b');
  struct Case {
    std::string text;
    std::vector<Line> lines;
    std::string joined;
  } cases[] = {
      {std::string(600, 'x'),
       {{std::string(255, 'x'), 2}, {std::string(255, 'x'), 2}, {std::string(90, 'x'), 2}},
       std::string(600, 'x')},
      {blank300, {{std::string(255, 'a'), 1}, {std::string(44, 'b'), 2}}, blank300},
      {"a\rb\nc\r\n", {{"a", 0}, {"b", 0}, {"c", 0}}, "a\r\nb\r\nc\r\n"},
      {"a\n\rb", {{"a", 0}, {"", 0}, {"b", 2}}, "a\r\n\r\nb"},  // LF CR: two breaks
      {"", {}, ""},
      {"\r\n", {{"", 0}}, "\r\n"},
      {"one", {{"one", 2}}, "one"},
      // a full line followed by a break ends hard
      {std::string(255, 'y') + "\r\nz", {{std::string(255, 'y'), 0}, {"z", 2}}, std::string(255, 'y') + "\r\nz"},
      // a blank that does not follow a full line stays in the text
      {"a b", {{"a b", 2}}, "a b"},
  };
  for (const Case& c : cases) {
    ListHolder h;
    h.list = VlnTextToLineList(c.text);
    EXPECT_EQ(Lines(h.list), c.lines) << c.text.substr(0, 20);
    EXPECT_EQ(VlnLineListToStr(h.list), c.joined);
    // The measured length must match the joined text, line ends included.
    EXPECT_EQ(VlnLineListTextLength(h.list), static_cast<int32_t>(c.joined.size()));
    EXPECT_EQ(VlnLineListCount(h.list), static_cast<int32_t>(c.lines.size()));
  }
}

TEST(VlnTextLines, JoinWithALimit) {
  ListHolder h;
  // Joined, this is 3 + 2 + 2 + 1 + 1 = 9 characters, so the limits below run from nothing to more
  // than enough.
  h.list = MakeList({{"abc", 0}, {"de", 1}, {"f", 2}});
  EXPECT_EQ(VlnLineListToStr(h.list), "abc\r\nde f");
  struct Case {
    int n;
    const char* expected;
  } cases[] = {{0, ""},       {2, "ab"},         {3, "abc"},         {4, "abc"},  // CR LF needs two
               {5, "abc\r\n"}, {6, "abc\r\nd"}, {7, "abc\r\nde"},  {8, "abc\r\nde "},
               {9, "abc\r\nde f"}, {50, "abc\r\nde f"}};
  for (const Case& c : cases) {
    char buf[64];
    std::fill(buf, buf + 64, '#');
    int32_t n = VlnLineListJoin(h.list, buf, c.n);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.expected) << c.n;
    // The character behind the copied ones must still be the filler, which shows that no
    // terminator is written.
    EXPECT_EQ(buf[n], '#');
  }
}

TEST(VlnTextLines, ItemsAndFree) {
  ListHolder h;
  h.list = VlnTextToLineList("one\r\ntwo\r\nthree");
  EXPECT_EQ(VlnLineListItem(h.list, 1), "one");
  EXPECT_EQ(VlnLineListItem(h.list, 3), "three");
  EXPECT_EQ(VlnLineListItem(h.list, 0), "");
  EXPECT_EQ(VlnLineListItem(h.list, 4), "");
  EXPECT_EQ(VlnLineListItem(nullptr, 1), "");
  VlnFreeLineList(h.list);
  EXPECT_EQ(h.list, nullptr);
  // A second call on the cleared pointer must do nothing.
  VlnFreeLineList(h.list);
}

TEST(VlnTextLines, ReadTextFileLines) {
  TempDir dir;
  // Width 10 wraps at the blanks at index 9 and 19, which are dropped, and "eeee" ends with the
  // file. A line break at the end of the file adds no empty line. In "abcd" with width 4 the CR is
  // seen before any wrapping, so that line ends hard and not with 2.
  struct Case {
    std::string contents;
    int width;
    std::vector<Line> lines;
  } cases[] = {
      {"aaaa bbbb cccc dddd eeee", 10, {{"aaaa bbbb", 1}, {"cccc dddd", 1}, {"eeee", 0}}},
      {"aaaa bbbb cccc dddd eeee\r\n", 10, {{"aaaa bbbb", 1}, {"cccc dddd", 1}, {"eeee", 0}}},
      {"line1\r\nline2\nstill2\r\n", 255, {{"line1", 0}, {"line2\nstill2", 0}}},  // a lone LF stays
      {"a\rb", 255, {{"a", 0}, {"b", 0}}},
      {"abcdefghij", 4, {{"abcd", 2}, {"efgh", 2}, {"ij", 0}}},  // cut without losing a character
      {"abcd\r\nx", 4, {{"abcd", 0}, {"x", 0}}},
      {"\r\n\r\n", 80, {{"", 0}, {"", 0}}},
      {"", 80, {}},
  };
  std::string path = dir.File("lines.txt");
  for (const Case& c : cases) {
    WriteFile(path, c.contents);
    ListHolder h;
    EXPECT_EQ(VlnReadTextFileLines(path, h.list, 0, c.width), 0);
    EXPECT_EQ(Lines(h.list), c.lines) << c.contents;
  }

  ListHolder missing;
  EXPECT_EQ(VlnReadTextFileLines(dir.File("missing"), missing.list, 0, 80), 37);
  EXPECT_EQ(missing.list, nullptr);
  // One byte more than a RAM file holds is refused as a whole, not read in part.
  WriteFile(path, std::string(kRamFileCapacity + 1, 'x'));
  EXPECT_EQ(VlnReadTextFileLines(path, missing.list, 0, 80), 37);
  EXPECT_EQ(missing.list, nullptr);
}

TEST(VlnTextLines, RamReadLineOnTheRamFile) {
  TempDir dir;
  std::string path = dir.File("r.txt");
  WriteFile(path, " abc");
  TRamFile f;
  VlnRamLoadFile(f, path);
  std::string line;
  // With width 1 the blank is the wrap point and is dropped, leaving an empty line and position 1.
  // The next call finds no blank in "ab" and cuts there, and "c" then ends with the file.
  EXPECT_EQ(VlnRamReadLine(f, line, 1), 1);  // a blank as the only character: empty line
  EXPECT_EQ(line, "");
  EXPECT_EQ(VlnRamReadLine(f, line, 2), 2);
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(VlnRamReadLine(f, line, 2), 0);
  EXPECT_EQ(line, "c");
  EXPECT_TRUE(VlnRamEof(f));
  VlnRamClose(f, false);
}

class VlnTextLinesRamText : public ::testing::Test {
 protected:
  // Cleared before and after each test, so that neither text nor status left in the buffer reaches
  // another one.
  void SetUp() override { VlnRamTextClear(); }
  void TearDown() override { VlnRamTextClear(); }
};

TEST_F(VlnTextLinesRamText, ReadingTheBufferByName) {
  // Covers the four ways a line ends here: CR LF and a lone CR are hard, a lone LF is soft, and
  // character 26 ends the text, so what follows it is ignored.
  VlnRamTextWrite(u"ab\r\ncd\nef\r\u00DF\x1A" u"ignored");
  ListHolder h;
  EXPECT_EQ(VlnReadTextFileLines("ramtext", h.list, 0, 80), 0);
  EXPECT_EQ(Lines(h.list), (std::vector<Line>{{"ab", 0}, {"cd", 1}, {"ef", 0}, {"\xDF", 2}}));
}

TEST_F(VlnTextLinesRamText, RamTextToLineList) {
  // The text with a zero in it needs its length given, or the string would already end at "x". 300
  // characters split into 255 and 45, while 255 followed by CR LF remain one hard-ended line.
  struct Case {
    std::u16string text;
    std::vector<Line> lines;
  } cases[] = {
      {u"ab\r\n", {{"ab", 0}}},
      {u"ab\r\n\r\n", {{"ab", 0}, {"", 0}}},
      {u"a\nb", {{"a", 1}, {"b", 2}}},
      {std::u16string(u"x\0y", 3), {{"x", 2}}},
      {std::u16string(300, u'q'), {{std::string(255, 'q'), 2}, {std::string(45, 'q'), 2}}},
      {std::u16string(255, u'q') + u"\r\n", {{std::string(255, 'q'), 0}}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    // Writing adds to what the buffer holds, so the previous case has to be cleared away first.
    VlnRamTextClear();
    VlnRamTextWrite(c.text);
    ListHolder h;
    EXPECT_EQ(VlnRamTextToLineList(h.list, 0), 0);
    EXPECT_EQ(Lines(h.list), c.lines);
  }
}

TEST_F(VlnTextLinesRamText, LineListToRamText) {
  ListHolder h;
  // Trailing blanks are dropped before the hard end alone. "cd " keeps its blank and gets another
  // for the soft end, which gives the two blanks before "ef", and "ef " keeps its own.
  h.list = MakeList({{"ab  ", 0}, {"cd ", 1}, {"ef ", 2}, {"\xE4", 0}});
  EXPECT_EQ(VlnLineListToRamText(h.list), 0);
  const TRamText& t = VlnRamText();
  // Compared only up to usedLength, which marks how much of the buffer's text counts.
  EXPECT_EQ(t.text.substr(0, static_cast<size_t>(t.usedLength)), u"ab\r\ncd  ef \u00E4\r\n");
  EXPECT_EQ(t.state, 2);
}

TEST_F(VlnTextLinesRamText, WriteTextFile) {
  TempDir dir;
  std::string path = dir.File("w.txt");
  EXPECT_EQ(VlnWriteTextFile(path, "a\r\nb\xE4"), 0);
  // The bytes reach the file unchanged, including the one above 127.
  EXPECT_EQ(ReadFile(path), "a\r\nb\xE4");
  // The code for a missing directory comes from errno, so the test asks only for a result other
  // than 0.
  EXPECT_NE(VlnWriteTextFile(dir.File("no/dir/w.txt"), "x"), 0);

  // By this name the text is split into lines and written to the buffer; "b" has no line break, so
  // none is added behind it.
  EXPECT_EQ(VlnWriteTextFile("RamText", "a\r\nb"), 0);
  const TRamText& t = VlnRamText();
  EXPECT_EQ(t.text.substr(0, static_cast<size_t>(t.usedLength)), u"a\r\nb");
  EXPECT_EQ(t.state, 2);
}

}  // namespace
