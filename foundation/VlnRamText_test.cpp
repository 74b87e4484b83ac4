/*
 * Exercises one text buffer shared by the whole process: free functions write to it, rewind it,
 * read it back, replace in it, and move it to and from files and the clipboard. A typical path is
 * write, rewind, then read by line or by count, with a status value reporting reads past the end.
 * Since the buffer outlives each test, the fixture empties it on both sides of a test. The checks
 * also pin the state number: 1 after a clear or load, 0 after a rewind or save, 2 once marked
 * filled or pasted.
 */
#include "foundation/VlnRamText.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/hvCodePage.h"
#include "foundation/testsupport/FakeClipboard.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// The stored string is longer than its content because writing leaves spare room behind it, so
// only the first usedLength units may be compared.
std::u16string Used() {
  const TRamText& t = VlnRamText();
  return t.text.substr(0, static_cast<size_t>(t.usedLength));
}

class VlnRamTextTest : public ::testing::Test {
 protected:
  void SetUp() override { VlnRamTextClear(); }
  void TearDown() override {
    // A test's fake clipboard is a local of the test body and is already destroyed here, so the
    // registered pointer must not survive into the next test.
    SetRamTextClipboard(nullptr);
    VlnRamTextClear();
  }
};

TEST_F(VlnRamTextTest, ClearRewindAndMark) {
  VlnRamTextWrite(u"x");
  // The status is returned by reference, so the test can plant a value and see the clear reset it.
  VlnRamTextStatus() = 2;
  VlnRamTextClear();
  EXPECT_EQ(VlnRamText().state, 1);
  EXPECT_EQ(VlnRamTextLength(), 0);
  EXPECT_EQ(VlnRamText().readPosition, 1);
  EXPECT_EQ(VlnRamTextStatus(), 0);
  VlnRamTextWrite(u"abc");
  VlnRamTextRewind();
  EXPECT_EQ(VlnRamText().state, 0);
  EXPECT_EQ(VlnRamTextLength(), 3);
  VlnRamTextMarkFilled();
  EXPECT_EQ(VlnRamText().state, 2);
}

TEST_F(VlnRamTextTest, WriteReservesRoom) {
  VlnRamTextWrite(u"ab");
  EXPECT_EQ(VlnRamText().text.size(), 2u + 255u);
  VlnRamTextWrite(u"");
  VlnRamTextWriteLn(u"cd");
  EXPECT_EQ(VlnRamText().text.size(), 2u + 255u);  // fitted into the room
  EXPECT_EQ(Used(), u"abcd\r\n");
  VlnRamTextWrite(std::u16string(300, u'x'));
  // 4 units, 2 for the line end and 300 more make 306; outgrowing the room reserves 255 units
  // afresh behind them.
  EXPECT_EQ(VlnRamTextLength(), 306);
  EXPECT_EQ(VlnRamText().text.size(), 306u + 255u);
}

TEST_F(VlnRamTextTest, ReadLineByLine) {
  VlnRamTextWrite(u"ab\r\nc");
  VlnRamTextRewind();
  std::u16string line;
  // 0 means a CR LF ended the line and was consumed; 2 means the read stopped at the limit or at
  // the end of the text.
  EXPECT_EQ(VlnRamTextReadLn(line, 255), 0);
  EXPECT_EQ(line, u"ab");
  EXPECT_FALSE(VlnRamTextEof());
  EXPECT_EQ(VlnRamTextReadLn(line, 255), 2);
  EXPECT_EQ(line, u"c");
  EXPECT_TRUE(VlnRamTextEof());
  // Reaching the end is not yet an error: the status turns to 2 only when a read starts there.
  EXPECT_EQ(VlnRamTextStatus(), 0);
  EXPECT_EQ(VlnRamTextReadLn(line, 255), 2);
  EXPECT_EQ(line, u"");
  EXPECT_EQ(VlnRamTextStatus(), 2);
}

TEST_F(VlnRamTextTest, ReadLnKeepsALoneCrAndStopsAtN) {
  VlnRamTextWrite(u"a\rb\r\nabcdef\r\nx\r");
  VlnRamTextRewind();
  std::u16string line;
  EXPECT_EQ(VlnRamTextReadLn(line, 255), 0);
  EXPECT_EQ(line, u"a\rb");
  // With a limit of 3 the line abcdef comes in two pieces, and its CR LF is still unread after the
  // second, which yields one more, empty line.
  EXPECT_EQ(VlnRamTextReadLn(line, 3), 2);
  EXPECT_EQ(line, u"abc");
  EXPECT_EQ(VlnRamTextReadLn(line, 3), 2);
  EXPECT_EQ(line, u"def");
  EXPECT_EQ(VlnRamTextReadLn(line, 3), 0);  // the CR LF right after
  EXPECT_EQ(line, u"");
  EXPECT_EQ(VlnRamTextReadLn(line, 255), 2);
  EXPECT_EQ(line, u"x\r");
}

TEST_F(VlnRamTextTest, ReadCharacters) {
  VlnRamTextWrite(u"abcde");
  VlnRamTextRewind();
  std::u16string s;
  VlnRamTextRead(s, 3);
  EXPECT_EQ(s, u"abc");
  // Asking for 10 units with 2 left returns those 2 and leaves the status at 0.
  VlnRamTextRead(s, 10);
  EXPECT_EQ(s, u"de");
  EXPECT_EQ(VlnRamTextStatus(), 0);
  VlnRamTextRead(s, 1);
  EXPECT_EQ(s, u"");
  EXPECT_EQ(VlnRamTextStatus(), 2);
  EXPECT_TRUE(VlnRamTextEof());
}

TEST_F(VlnRamTextTest, ReplaceAndSave) {
  TempDir dir;
  VlnRamTextWrite(u"the cat sat");
  EXPECT_EQ(VlnRamTextReplace(u"cat", u"horse", 0), 0);
  // 11 units, less 3 for cat, plus 5 for horse.
  EXPECT_EQ(VlnRamTextLength(), 13);
  EXPECT_EQ(Used(), u"the horse sat");
  EXPECT_EQ(VlnRamTextReplace(u"dog", u"x", 0), 1);
  // An empty search text counts as not found, with the same result 1 as a missing word.
  EXPECT_EQ(VlnRamTextReplace(u"", u"x", 0), 1);
  // A last argument of 1 HTML-encodes the replacement before it goes in; the unit written next is
  // not encoded and reaches the file as the single byte DF.
  EXPECT_EQ(VlnRamTextReplace(u"sat", u"<b>\u00E4", 1), 0);
  EXPECT_EQ(Used(), u"the horse &lt;b&gt;&auml;");
  VlnRamTextWrite(u" \u00DF");

  std::string path = dir.File("saved.txt");
  EXPECT_EQ(VlnRamTextSave(path), 0);
  EXPECT_EQ(ReadTestFile(path), "the horse &lt;b&gt;&auml; \xDF");
  EXPECT_EQ(VlnRamText().state, 0);  // rewound for reading
  EXPECT_NE(VlnRamTextSave(dir.File("no/such/dir.txt")), 0);
}

TEST_F(VlnRamTextTest, SaveToConWritesStandardOutput) {
  VlnRamTextWrite(u"Gr\u00FC\u00DFe\r\n");
  ::testing::internal::CaptureStdout();
  // The name con selects standard output, where the text arrives as UTF-8 and not in the one-byte
  // encoding used for files.
  int result = VlnRamTextSave("con");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "Grüße\r\n");
}

TEST_F(VlnRamTextTest, Load) {
  TempDir dir;
  std::string path = dir.File("in.txt");
  // The literal is split before the e because a hex escape would otherwise take it as a further
  // digit.
  std::ofstream(path, std::ios::binary) << "Gr\xF6\xDF" "e\r\n\x80";
  VlnRamTextWrite(u"old");
  VlnRamTextRewind();
  EXPECT_EQ(VlnRamTextLoad(path), 0);
  EXPECT_EQ(Used(), u"Gr\u00F6\u00DFe\r\n\u20AC");
  EXPECT_EQ(VlnRamText().state, 1);
  EXPECT_EQ(VlnRamText().readPosition, 1);

  EXPECT_EQ(VlnRamTextLoad(dir.File("missing")), 2);
  EXPECT_EQ(Used(), u"Gr\u00F6\u00DFe\r\n\u20AC");  // untouched
}

TEST_F(VlnRamTextTest, Clipboard) {
  VlnRamTextWrite(u"copy me");
  VlnRamTextToClipboard();  // none registered: nothing happens
  FakeClipboard clipboard;
  SetRamTextClipboard(&clipboard);
  VlnRamTextToClipboard();
  EXPECT_EQ(clipboard.text, u"copy me");  // the used text, not the reserved room

  VlnRamTextFromClipboard();
  clipboard.has = false;
  clipboard.text = u"ignored";
  VlnRamTextFromClipboard();
  EXPECT_EQ(Used(), u"copy me");

  clipboard.has = true;
  clipboard.text = u"pasted \u20AC";
  VlnRamTextRewind();
  std::u16string s;
  // Moves the read position off 1, so the check below proves that pasting resets it.
  VlnRamTextRead(s, 2);
  VlnRamTextFromClipboard();
  EXPECT_EQ(Used(), u"pasted \u20AC");
  EXPECT_EQ(VlnRamTextLength(), 8);
  EXPECT_EQ(VlnRamText().readPosition, 1);
  EXPECT_EQ(VlnRamText().state, 2);
}

TEST_F(VlnRamTextTest, TextEntriesAndName) {
  VlnTextEntries().push_back({u"a", 1, 2});
  VlnTextEntries().push_back({u"b", 3, 4});
  VlnClearTextEntries();
  EXPECT_TRUE(VlnTextEntries().empty());
  EXPECT_TRUE(IsRamTextName("RAMTEXT"));
  EXPECT_TRUE(IsRamTextName("ramText"));
  EXPECT_FALSE(IsRamTextName("RAMTEXT.txt"));
  EXPECT_FALSE(IsRamTextName(""));
}

}  // namespace
