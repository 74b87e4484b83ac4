/*
 * Checks what the print output sends to its three targets: the hooks, a plain text file and an
 * HTML file. The hooks write each call into a shared log, so a test prints something and compares
 * the log or the finished file with the exact result expected. Character sizes are shared too and
 * change when a font is set, as a real device would do it, so they must be reset between cases.
 * The fixture installs the hooks and opens and closes an output in the order a job needs.
 */
#include "language/print/VlnPrintText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "foundation/testsupport/TempDir.h"
#include "language/print/VlnPrintHooks.h"

namespace {

// Recording hooks: every character is 30 x 50 until a font changes it to
// twice its size wide and four times high.
std::vector<std::string> gLog;
// Written by FontHook and read by Extent, so a font switch changes the widths measured from then
// on.
int32_t gCharWidth = 30, gCharHeight = 50;

// A negative n means the text runs to its terminating zero; otherwise n is an upper limit.
int32_t Length(const uint16_t* text, int32_t n) {
  int32_t len = 0;
  while (text[len] && (n < 0 || len < n)) ++len;
  return len;
}
void Extent(const uint16_t* text, int32_t n, int32_t* w, int32_t* h) {
  *w = gCharWidth * Length(text, n);
  *h = gCharHeight;
}
void Sheet(int32_t* w, int32_t* l) { *w = 2480, *l = 3508; }
void Out(int32_t x, int32_t y, const uint16_t* text) {
  std::u16string s(text, text + Length(text, -1));
  gLog.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + hvWideToUtf8(s));
}
void BoldHook(int32_t on) { gLog.push_back("bold " + std::to_string(on)); }
void ItalicHook(int32_t on) { gLog.push_back("italic " + std::to_string(on)); }
void FontHook(const char* name, int32_t size, int32_t italic, int32_t bold, int32_t underline) {
  // The last three digits are italic, bold and underline in that order: "15 110" is size 15,
  // italic and bold, not underlined.
  gLog.push_back("font " + std::string(name) + " " + std::to_string(size) + " " + std::to_string(italic) +
                 std::to_string(bold) + std::to_string(underline));
  // Size 15 makes a character 30 wide and 60 high: the width is that of the start, the height is
  // not.
  gCharWidth = size * 2;
  gCharHeight = size * 4;
}
int16_t BeginDoc() {
  gLog.push_back("begindoc");
  return 0;
}
int16_t EndDoc() {
  gLog.push_back("enddoc");
  return 0;
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps "\r\n" as two bytes, so line ends are compared exactly on each platform.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Spelled out here instead of taken from the code under test, so a change to the head shows up as
// a failure.
const std::string kHead =
    "<html>\r\n<head>\r\n  <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n"
    "</head>\r\n<body>\r\n";
const std::string kEnd = "</body>\r\n</html>\r\n";

class PrintTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VlnPrintHooks();
    // Starts from an empty set so that no hook installed elsewhere takes part.
    VlnPrintHooks() = TVlnPrintHookSet{};
    VlnPrintHooks().TextExtent = Extent;
    VlnPrintHooks().SheetSize = Sheet;
    VlnPrintHooks().TextOut = Out;
    VlnPrintHooks().Bold = BoldHook;
    VlnPrintHooks().Italic = ItalicHook;
    VlnPrintHooks().SetFont = FontHook;
    VlnPrintHooks().BeginDocument = BeginDoc;
    VlnPrintHooks().EndDocument = EndDoc;
    gLog.clear();
    gCharWidth = 30, gCharHeight = 50;
    fonts.DefineFont(u"Normal=Arial,12");
    // The blanks around the face are deliberate: the hook and the HTML tag must receive the bare
    // name.
    fonts.DefineFont(u"Gross= Times New Roman ,15,BI");
    fonts.DefineFont(u"Klein=Courier,9");
  }
  void TearDown() override { VlnPrintHooks() = saved_; }

  // Opens the output and a set-up page, as a job run starts.
  void Start(int mode = 0, const std::string& file = {}) {
    ASSERT_EQ(out.OpenOutput(mode, file), 0);
    // Without this the nesting count is 0 and PrintText returns at once.
    out.EnterOutput();
    out.ReadSheetSize();
    out.SetupPage(0);
    out.GotoLine(0);
    // SelectFont applies a font only on an open page; with a closed one it would just note the
    // name.
    out.SetPageOpen(true);
  }
  // Closing writes the HTML end and releases the file, so call this before reading the file back.
  void Finish() {
    out.LeaveOutput();
    out.CloseOutput();
  }

  // Declared before out, which keeps a reference to the table and has to be destroyed first.
  TVlnFontTable fonts;
  TVlnPrintText out{fonts};
  TempDir dir;
  TVlnPrintHookSet saved_;
};

TEST_F(PrintTextTest, TextThroughTheHooks) {
  struct TCase {
    // Some literals are split, as in "a\x06" u"b", because a hex escape swallows the hex digits
    // after it: "\x06b" would be one character.
    std::u16string Text;
    std::vector<std::string> Log;
    int32_t X;
  } cases[] = {
      {u"AB", {"text 0,0 AB"}, 60},
      {u"a^b", {"text 0,0 a b"}, 90},
      {u"\x06\x0b", {"bold 1", "italic 1"}, 0},
      {u"a\x06" u"b\x07" u"c", {"text 0,0 a", "bold 1", "text 30,0 b", "bold 0", "text 60,0 c"}, 90},
      {u"x\ty\rz\n", {"text 0,0 x", "text 30,0 y", "text 60,0 z"}, 90},
      {u"\x0b" u"k\x0c", {"italic 1", "text 0,0 k", "italic 0"}, 30},
      // A font switch is not printed; the line height follows the font.
      {u"a\x1a\x05GROSSb", {"text 0,0 a", "font Times New Roman 15 110", "text 30,0 b"}, 60},
      {u"a\x1a\x04Nonex", {"text 0,0 a", "text 30,0 x"}, 60},  // unknown: ignored
      {u"a\x1a\x09Gross", {"text 0,0 a", "font Times New Roman 15 110"}, 30},  // cut short
      {u"a\x1a", {"text 0,0 a"}, 30},
  };
  for (const TCase& c : cases) {
    gLog.clear();
    // An earlier case with a font switch has changed the sizes; without the reset the x values of
    // the next case could be wrong.
    gCharWidth = 30, gCharHeight = 50;
    Start();
    // Drops the "begindoc" of Start, so that the log holds the printing alone.
    gLog.clear();
    out.PrintText(c.Text);
    EXPECT_EQ(gLog, c.Log) << hvWideToUtf8(c.Text);
    EXPECT_EQ(out.X(), c.X) << hvWideToUtf8(c.Text);
    // The output is shared by the cases, and one of them leaves bold and italic on.
    out.SuspendStyles();
    Finish();
  }
}

TEST_F(PrintTextTest, FontSwitchRemeasuresTheLine) {
  Start();
  out.PrintText(u"\x1a\x05Gross");
  EXPECT_EQ(out.LineHeight(), 60);
  EXPECT_EQ(out.CharWidth(), 30);
  EXPECT_EQ(out.CurrentFont(), u"Gross");
  EXPECT_EQ(out.FontHeightEstimate(), 86);  // 15 x 5.7
  out.NewLine();
  // The line advances by the new height of 60, not by the 50 valid at the start of the line.
  EXPECT_EQ(out.Y(), 60);
  // A new set-up forgets the font.
  out.SetupPage(0);
  EXPECT_EQ(out.CurrentFont(), u"");
  EXPECT_EQ(out.FontHeightEstimate(), 100);
}

TEST_F(PrintTextTest, NothingWithoutAnOpenOutput) {
  ASSERT_EQ(out.OpenOutput(0, {}), 0);
  out.ReadSheetSize();
  out.SetupPage(0);
  // EnterOutput was not called. The text is refused before the line is even started, so x stays 0
  // as well.
  out.PrintText(u"lost");
  EXPECT_EQ(gLog, std::vector<std::string>{"begindoc"});
  EXPECT_EQ(out.X(), 0);
}

TEST_F(PrintTextTest, ACutAtTheRightMargin) {
  Start();
  out.SetRightMargin(2, true);  // 60: 80 left from 2340, two characters
  out.SetX(2340);
  gLog.clear();
  out.PrintText(u"abcdef");
  EXPECT_EQ(gLog, std::vector<std::string>{"text 2340,0 ab"});
  // x advances by the cut text, two characters of 30. That leaves room for 20, less than one
  // character, for the next call.
  EXPECT_EQ(out.X(), 2400);
  // A single character always prints.
  gLog.clear();
  out.PrintText(u"xyz");
  EXPECT_EQ(gLog, std::vector<std::string>{"text 2400,0 x"});
}

TEST_F(PrintTextTest, ColumnOffsetShiftsText) {
  Start();
  out.SetLeftMargin(2, true);  // 60
  out.NextColumn(2);
  gLog.clear();
  out.PrintText(u"c");
  // The left margin is part of x, the rest comes from the column offset.
  EXPECT_EQ(gLog, std::vector<std::string>{"text 1270,0 c"});  // 60 + 2420 / 2
}

TEST_F(PrintTextTest, SuspendAndSetStyles) {
  Start();
  out.PrintText(u"\x06\x0b");
  // Underline sets a flag and calls no hook, so it is missing from the logs below.
  out.UnderlineOn();
  gLog.clear();
  TVlnPrintStyles was = out.SuspendStyles();
  EXPECT_TRUE(was.Bold && was.Italic && was.Underline);
  EXPECT_EQ(gLog, (std::vector<std::string>{"italic 0", "bold 0"}));
  EXPECT_FALSE(out.Styles().Bold || out.Styles().Italic || out.Styles().Underline);
  gLog.clear();
  out.SetStyles(was);
  EXPECT_EQ(gLog, (std::vector<std::string>{"italic 1", "bold 1"}));
  EXPECT_TRUE(out.Styles().Bold && out.Styles().Italic);
  EXPECT_FALSE(out.Styles().Underline);
  gLog.clear();
  out.SuspendStyles();
  out.SuspendStyles();  // nothing on: nothing switched
  EXPECT_EQ(gLog, (std::vector<std::string>{"italic 0", "bold 0"}));
}

TEST_F(PrintTextTest, EmptyHtmlRunIsHeadAndEnd) {
  const auto file = dir.Path() / "leer.htm";
  Start(kVlnPrintModeHtml, file.string());
  Finish();
  EXPECT_EQ(ReadFile(file), kHead + kEnd);
  EXPECT_EQ(out.FileError(), 0);
  // File output bypasses the hooks entirely, including those that begin and end a document.
  EXPECT_TRUE(gLog.empty());
}

TEST_F(PrintTextTest, HtmlTextStylesAndFonts) {
  const auto file = dir.Path() / "job.htm";
  Start(kVlnPrintModeHtml, file.string());
  out.PrintText(u"a<b & \"c\" 'd' \x20ac \x3a9^x");
  out.NewLine();
  out.PrintText(u"\x06" u"fett\x07 \x0bkursiv\x0c");
  out.NewLine();
  out.SelectFont(u"Normal", true);
  out.SelectFont(u"normal", true);  // the current font: no tag
  out.SelectFont(u"Gross", true);
  out.SelectFont(u"Klein", true);
  out.SelectFont(u"Fehlt", true);
  // Klein is already the current font, so the embedded switch writes no tag and just the "."
  // follows.
  out.PrintText(u"\x1a\x05Klein.");
  Finish();
  EXPECT_EQ(ReadFile(file),
            kHead +
                "a&lt;b &amp; &quot;c&quot; &#39;d&#39; \xe2\x82\xac \xce\xa9 x<br>\r\n"
                "<b>fett</b> <i>kursiv</i><br>\r\n"
                "<font face=\"Arial\" size=\"+0\">"
                "<font face=\"Times New Roman\" size=\"+1\"><i><b>"
                "<font face=\"Courier\" size=\"-1\">." +
                kEnd);
}

// An independent reader: Python's html.parser gives back the printed values
// (data and entity references resolved) one line per "<br>".
TEST_F(PrintTextTest, HtmlReadsBackWithPython) {
  SKIP_WITHOUT_PYTHON(python, "html.parser");
  const auto file = dir.Path() / "werte.htm";
  const auto script = dir.Path() / "read.py";
  const auto result = dir.Path() / "werte.txt";
  // Turns each br into "|" and drops data made up of blanks and line ends, so the line breaks of
  // the head and between the tags do not disturb the comparison.
  const char* const reader =
      "import sys\n"
      "from html.parser import HTMLParser\n"
      "class P(HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(convert_charrefs=True)\n"
      "        self.out = ''\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag == 'br': self.out += '|'\n"
      "    def handle_data(self, data):\n"
      "        if data.strip(' \\r\\n'): self.out += data.replace('\\n', '')\n"
      "p = P()\n"
      "p.feed(open(sys.argv[1], encoding='utf-8', newline='').read().replace('\\r', ''))\n"
      "open(sys.argv[2], 'w', encoding='utf-8').write(p.out)\n";
  Start(kVlnPrintModeHtml, file.string());
  // The last value looks like the output's own end tag; it comes back as text only if it was
  // escaped.
  const std::u16string values[] = {u"a<b", u"x&y", u"\"zitiert\" 'einfach'", u"\x20ac 5", u"\x3a9hm", u"</body>"};
  std::string expected;
  for (const std::u16string& v : values) {
    // The bold switches put tags around each value, and the reader must not return them as data.
    out.PrintText(u"\x06" + v + u"\x07");
    out.NewLine();
    expected += hvWideToUtf8(v) + "|";
  }
  Finish();
  std::string output;
  ASSERT_EQ(RunPythonScript(python, script.string(), reader, {file.string(), result.string()}, output), 0) << output;
  EXPECT_EQ(ReadFile(result), expected);
}

TEST_F(PrintTextTest, PlainTextFile) {
  const auto file = dir.Path() / "job.txt";
  Start(0, file.string());
  out.SetLeftMargin(3, true);  // three cells: three blanks
  // Plain text has no bold mark, so the switch leaves no trace. The euro sign is byte 0x80 in
  // Windows-1252, while the omega has no place there and becomes "?".
  out.PrintText(u"\x06" u"Gr\xfc\xdf" u"e \x20ac\x3a9");
  out.NewLine();
  out.PrintText(u"<&>");
  // The form feed does not end the line, so the line end of NewLine follows it in the file.
  out.FormFeed();
  out.NewLine();
  Finish();
  EXPECT_EQ(ReadFile(file), "   Gr\xfc\xdf" "e \x80?\r\n   <&>\f\r\n");
  EXPECT_TRUE(gLog.empty());  // no hooks for a file
}

TEST_F(PrintTextTest, AFileThatCannotBeCreated) {
  // The directory "fehlt" does not exist, so the file cannot be created.
  EXPECT_EQ(out.OpenOutput(kVlnPrintModeHtml, (dir.Path() / "fehlt" / "x.htm").string()), -3);
  EXPECT_EQ(out.FileError(), kVlnPrintFileError);
  out.EnterOutput();
  out.PrintText(u"x");
  out.CloseOutput();
  // The failed output still counts as a file, so neither the text nor the closing falls back to
  // the hooks.
  EXPECT_TRUE(gLog.empty());
}

}  // namespace
