/*
 * Feeds hand-built byte strings to a template line and checks the printing calls that come out,
 * the status and position, and where the pen ends up. The path runs from the byte builders through
 * the interpreter, which asks a stub language for values, records and page breaks, into recording
 * print hooks that append to one shared log. Tests compare that log, or a written file, with
 * literal expectations. The hooks are process-wide, so the fixture saves and restores them, and a
 * page must be opened with Start before a line prints anything. The last tests replay a fuzz
 * corpus and seeded mutations of it through a separate harness.
 */
#include "language/print/VlnTemplateLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"
#include <fstream>
#include <sstream>

#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/TempDir.h"
#include "language/print/VlnPrintHooks.h"
#include "language/print/testsupport/TemplateLineFuzzing.h"

namespace {

// Recording hooks: every character is 30 x 50; the sheet holds 20 of them
// across and 6 lines down.
std::vector<std::string> gLog;

// A negative n means the text runs to its terminating zero. The element at index n is read before
// it is compared with n, so a counted text must be readable one unit past its end.
int32_t Length(const uint16_t* text, int32_t n) {
  int32_t len = 0;
  while (text[len] && (n < 0 || len < n)) ++len;
  return len;
}
void Extent(const uint16_t* text, int32_t n, int32_t* w, int32_t* h) {
  *w = 30 * Length(text, n);
  *h = 50;
}
void Sheet(int32_t* w, int32_t* l) { *w = 600, *l = 300; }
void Out(int32_t x, int32_t y, const uint16_t* text) {
  std::u16string s(text, text + Length(text, -1));
  // Empty texts leave no entry, so transcripts show only lines with characters on them; blanks do
  // count and are logged.
  if (s.empty()) return;
  gLog.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + hvWideToUtf8(s));
}
// The picture bytes go into the log as characters, which is why the tests use readable bodies such
// as "BMblob" in place of real image data.
void Image(const void* data, int32_t size, int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h) {
  gLog.push_back("image " + std::string(static_cast<const char*>(data), static_cast<size_t>(size)) + " kind " +
                 std::to_string(kind) + " at " + std::to_string(x) + "," + std::to_string(y) + " " +
                 std::to_string(w) + "x" + std::to_string(h));
}
void BoldHook(int32_t on) { gLog.push_back("bold " + std::to_string(on)); }
void MoveHook(int32_t x, int32_t y) { gLog.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
void LineHook(int32_t x, int32_t y) { gLog.push_back("line " + std::to_string(x) + "," + std::to_string(y)); }

// Byte strings in the tests' own small expression code (the language's
// real code is the compiler's business): "A" n text is a text, 202 i is the
// i-th value of the test, a number operand is one signed byte.
std::string Lit(const std::string& text) { return "A" + std::string(1, static_cast<char>(text.size())) + text; }
std::string Val(int i) { return std::string(1, static_cast<char>(202)) + static_cast<char>(i); }
// The cast to a signed byte limits operands to -128..127. Num(-1) becomes the byte 0xff, and the
// stub's ReadNumber turns it back into -1.
std::string Num(int n) { return std::string(1, static_cast<char>(static_cast<int8_t>(n))); }
// Format letter and the four numbers as given (absent: -1).
std::string Suffix(char format, int m, int n = -1, int o = -1, int p = -1) {
  // A suffix is always five bytes: Suffix(':', 5) is the colon, 5 and three times 0xff. Absent
  // numbers are written as -1 because the operands have fixed places.
  return std::string(1, format) + Num(m) + Num(n) + Num(o) + Num(p);
}
// Four bytes: code 185, a zero, the column and a zero. The stub looks only at the low byte of the
// reference, so columns must stay below 256.
std::string Field(int column) { return std::string(1, static_cast<char>(185)) + '\0' + static_cast<char>(column) + '\0'; }

// Replaces the language with tables the test fills in. It knows just enough of the code format to
// move pos correctly, because the interpreter continues reading wherever Evaluate, ReadNumber or
// ReadLinkField leave it.
class TStubLanguage : public TVlnTemplateLanguage {
 public:
  std::vector<TVlnTemplateValue> Values;
  // Rows of the detail loop: column -> value; the current row's columns
  // answer ReadField first.
  std::vector<std::map<int, TVlnTemplateValue>> Rows;
  std::map<int, TVlnTemplateValue> Current;
  std::map<std::u16string, std::string> Files;
  // Runs after "pagebreak" is logged; the fixture uses it to move the output to the top line, as a
  // real page change would.
  std::function<void()> OnPageBreak;
  int Walked = 0;

  // The caller must pass a pos inside the bytes, since the code byte is read before the size is
  // checked. A code without a following byte gives status 9 and leaves pos where it was.
  int16_t Evaluate(std::string_view bytes, size_t& pos, bool execute, TVlnTemplateValue& value) override {
    const uint8_t code = static_cast<uint8_t>(bytes[pos]);
    if (pos + 1 >= bytes.size()) return 9;
    const size_t n = static_cast<uint8_t>(bytes[pos + 1]);
    if (!execute) ++Walked;
    if (code == 'A') {
      // The announced length is clamped to the end of the bytes. "A", 5, "ab" therefore yields
      // "ab" with pos at the end, so mangled input cannot push pos beyond the string.
      const size_t end = std::min(bytes.size(), pos + 2 + n);
      value.Text = hvAnsiToWide(bytes.substr(pos + 2, end - pos - 2));
      pos = end;
      return 0;
    }
    if (code == 201 && bytes[pos + 1] == '"') {  // a picture file name
      // The length byte follows the quote, one place later than in a plain text; a missing one
      // counts as 0 and gives an empty name.
      const size_t len = pos + 2 < bytes.size() ? static_cast<uint8_t>(bytes[pos + 2]) : 0;
      const size_t end = std::min(bytes.size(), pos + 3 + len);
      value.Text = hvAnsiToWide(bytes.substr(pos + 3, end - pos - 3));
      value.PictureFile = true;
      pos = end;
      return 0;
    }
    // Remaining codes, such as 202 and 216, are two bytes long, and n has already been taken from
    // the second.
    pos += 2;
    // An index past the end of Values leaves the value as the caller passed it and still returns
    // 0.
    if (n < Values.size()) value = Values[n];
    // Code 216 carries its number in the byte itself, so "\xd8\x01" is the integer 1. This comes
    // after the lookup so that an entry in Values cannot override type and number.
    if (code == 216) value.Type = TVlnTemplateValue::kInteger, value.Number = static_cast<double>(n);
    return 0;
  }
  int16_t ReadNumber(std::string_view bytes, size_t& pos, int32_t& number) override {
    if (pos >= bytes.size()) return 9;
    number = static_cast<int8_t>(bytes[pos++]);
    return 0;
  }
  int16_t ReadField(uint8_t, uint16_t reference, TVlnTemplateValue& value) override {
    const int column = reference & 0xff;
    if (auto it = Current.find(column); it != Current.end()) {
      value = it->second;
      return 0;
    }
    return kVlnTemplateBadColumn;
  }
  // The path byte picks the outcome: 0 finds no record (41), 1 is invalid (58), and other values
  // give "linked". pos moves behind the byte even when a status is returned.
  int16_t ReadLinkField(std::string_view bytes, size_t& pos, TVlnTemplateValue& value) override {
    if (pos >= bytes.size()) return kVlnTemplateBadColumn;
    const uint8_t path = static_cast<uint8_t>(bytes[pos++]);
    if (path == 0) return kVlnTemplateNoRecord;
    if (path == 1) return kVlnTemplateBadColumn;
    value.Text = u"linked";
    return 0;
  }
  bool ReadPictureFile(const std::u16string& name, std::string& bytes) override {
    auto it = Files.find(name);
    if (it == Files.end()) return false;
    bytes = it->second;
    return true;
  }
  void PageBreak() override {
    gLog.push_back("pagebreak");
    if (OnPageBreak) OnPageBreak();
  }
  int16_t ForEachDetailRecord(const std::array<uint8_t, 32>& tables, std::u16string_view,
                              const std::function<void()>& row) override {
    // A first table byte of 0xff plays the lock failure: no row is called and the result is
    // negative. DetailLoops expects it to come out of the line as the positive status 26.
    if (tables[0] == 0xff) return -26;
    // Rows replace the current record while the loop runs. Restoring it afterwards keeps the last
    // row's columns from answering fields read behind the loop.
    const auto saved = Current;
    for (const auto& r : Rows) {
      Current = r;
      row();
    }
    Current = saved;
    return 0;
  }
};

TVlnTemplateValue Text(const std::u16string& t) {
  TVlnTemplateValue v;
  v.Text = t;
  return v;
}
TVlnTemplateValue Float(double x, int decimals = -1) {
  TVlnTemplateValue v;
  v.Type = TVlnTemplateValue::kFloat;
  v.Number = x;
  v.Decimals = decimals;
  return v;
}

// Gives each test its own output, stub and template line, wired to the recording hooks. Members
// initialise in declaration order, so fonts and language stand before the objects that hold
// references to them.
class TemplateLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VlnPrintHooks();
    // Starting from an empty set keeps hooks installed elsewhere from being called; a test that
    // needs another one, such as SetFont, adds it itself.
    VlnPrintHooks() = TVlnPrintHookSet{};
    VlnPrintHooks().TextExtent = Extent;
    VlnPrintHooks().SheetSize = Sheet;
    VlnPrintHooks().TextOut = Out;
    VlnPrintHooks().DrawImage = Image;
    VlnPrintHooks().Bold = BoldHook;
    VlnPrintHooks().MoveTo = MoveHook;
    VlnPrintHooks().LineTo = LineHook;
    gLog.clear();
    language.OnPageBreak = [this] {
      out.GotoLine(0);
      gLog.push_back("newpage");
    };
  }
  void TearDown() override { VlnPrintHooks() = saved_; }

  void Start(int mode = 0, const std::string& file = {}) {
    ASSERT_EQ(out.OpenOutput(mode, file), 0);
    out.EnterOutput();
    out.ReadSheetSize();
    out.SetupPage(0);
    out.GotoLine(0);
    out.SetPageOpen(true);
    // Clearing last drops whatever the set-up logged, so transcripts begin with the template
    // line's own calls.
    gLog.clear();
  }

  TVlnFontTable fonts;
  TVlnPrintText out{fonts};
  TStubLanguage language;
  TVlnTemplateLine line{out, language};
  TVlnPrintHookSet saved_;
};

using Log = std::vector<std::string>;

// Start is deliberately not called here, so the line meets an output without a page.
TEST_F(TemplateLineTest, BeforeThePageIsSetUpNothingHappens) {
  EXPECT_EQ(line.PrintTemplateLine(Lit("abc") + "/"), 0);
  EXPECT_TRUE(gLog.empty());
}

// Coordinates follow from the 30 x 50 cell. "ab" is 60 wide and a field of width 5 is 150, so
// right alignment starts at 150 - 60 = 90 and centring at 90 / 2 = 45. A width of -2 reaches to
// the right margin, giving 600 - 60 = 540. Numbers under ':' align right: "2,500" in width 8
// starts at 240 - 150 = 90.
TEST_F(TemplateLineTest, GoldenTranscripts) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::vector<TVlnTemplateValue> Values;
    Log Expected;
    int32_t Y;
  } cases[] = {
      {"only a slash prints an empty line", "/", {}, {}, 50},
      {"text stays pending until the end", Lit("ab") + "+" + Lit("cd"), {}, {"text 0,0 abcd"}, 0},
      {"without plus the pending text is flushed first", Lit("ab") + Lit("cd"), {}, {"text 0,0 ab", "text 60,0 cd"}, 0},
      {"comma joins with a comma", Lit("ab") + "," + Lit("cd"), {}, {"text 0,0 ab, cd"}, 0},
      {"a slash between items", Lit("ab") + "/" + Lit("cd"), {}, {"text 0,0 ab", "text 0,50 cd"}, 50},
      {"a backslash on a blank line defers its break", "\\" + Lit("ab"), {}, {"text 0,0 ab"}, 50},
      {"134 breaks only a line that is not blank", std::string(1, '\x86') + Lit("ab") + "\x86", {}, {"text 0,0 ab"}, 50},
      {"a closing parenthesis and E are skipped", ")E?" + Lit("x"), {}, {"text 0,0 x"}, 0},
      {"left-aligned in a width", Lit("ab") + Suffix(':', 5) + "+" + Lit("c"), {}, {"text 0,0 ab", "text 150,0 c"}, 0},
      {"right-aligned", Lit("ab") + Suffix('Z', 5) + Lit("c"), {}, {"text 90,0 ab", "text 150,0 c"}, 0},
      {"centred", Lit("ab") + Suffix('X', 5) + Lit("c"), {}, {"text 45,0 ab", "text 150,0 c"}, 0},
      {"cut to the width", Lit("abcdef") + Suffix(':', 3) + Lit("x"), {}, {"text 0,0 abc", "text 90,0 x"}, 0},
      {"dots fill a right-aligned field in front", Lit("ab") + Suffix('Z', 5) + ".", {}, {"text 0,0 ...ab"}, 0},
      {"dots fill a centred field on both sides", Lit("ab") + Suffix('X', 5) + ".", {}, {"text 0,0 ..ab."}, 0},
      {"width to the right margin", Lit("ab") + Suffix('Z', -2), {}, {"text 540,0 ab"}, 0},
      {"float with column decimals and F", Val(0) + "F", {Float(1234.5, 2)}, {"text 0,0 1.234,50"}, 0},
      {"float with column decimals", Val(0), {Float(1234.5, 2)}, {"text 0,0 1234,50"}, 0},
      {"float with N decimals right-aligned", Val(0) + Suffix(':', 8, 3), {Float(2.5)}, {"text 90,0 2,500"}, 0},
      {"long text wraps at the margin", Lit("aaaa bbbb cccc dddd eeee"), {}, {"text 0,0 aaaa bbbb cccc dddd", "text 0,50 eeee"}, 50},
      {"a word moves whole to the next line", Lit("0123456789012345") + "+" + Lit(" xxxxxxxxxx"), {}, {"text 0,0 0123456789012345", "text 0,50 xxxxxxxxxx"}, 50},
      {"N = 1 prints one line and drops the rest", Lit("aa bb cc") + Suffix(':', 2, 1), {}, {"text 0,0 aa"}, 0},
      {"N = 0 prints all lines", Lit("aa bb cc") + Suffix(':', 2, 0), {}, {"text 0,0 aa", "text 0,50 bb", "text 0,100 cc"}, 100},
      {"continuation lines start at O", Lit("aa bb") + Suffix(':', 2, 0, 3), {}, {"text 0,0 aa", "text 90,50 bb"}, 50},
      {"P returns to the starting line", Lit("aa bb") + Suffix(':', 2, 0, -1, 0) + "+" + Lit("z"), {}, {"text 0,0 aa", "text 0,50 bb", "text 60,0 z"}, 50},
      {"an empty-value code gives an empty value", Lit("x") + "\xa4" + Suffix(':', 2) + Lit("y"), {}, {"text 0,0 x", "text 90,0 y"}, 0},
      {"L steps by DX from the margin", std::string("L") + Lit("x"), {}, {"text 30,0 x"}, 0},
      {"a link field", "\xfe\x05", {}, {"text 0,0 linked"}, 0},
      {"memo box wraps inside its width", Val(0) + Suffix(':', 5), {[] { TVlnTemplateValue v = Text(u"one two three"); v.Type = TVlnTemplateValue::kMemo; return v; }()}, {"text 0,0 one", "text 0,50 two", "text 0,100 three"}, 100},
      {"memo box stops after N lines", Val(0) + Suffix(':', 5, 2), {[] { TVlnTemplateValue v = Text(u"one two three"); v.Type = TVlnTemplateValue::kMemo; return v; }()}, {"text 0,0 one", "text 0,50 two"}, 50},
      {"memo lines break at CR LF", Val(0) + Suffix(':', 9), {[] { TVlnTemplateValue v = Text(u"a\r\nb\nc"); v.Type = TVlnTemplateValue::kMemo; return v; }()}, {"text 0,0 a", "text 0,50 b", "text 0,100 c"}, 100},
  };
  // One template line serves all cases while the output is reopened for each. State it keeps
  // between calls, such as overflow slots, would carry over, so a case must not leave a rest
  // behind.
  for (const TCase& c : cases) {
    out.SetDX(2);
    Start();
    language.Values = c.Values;
    EXPECT_EQ(line.PrintTemplateLine(c.Bytes), 0) << c.Name;
    EXPECT_EQ(gLog, c.Expected) << c.Name;
    EXPECT_EQ(out.Y(), c.Y) << c.Name;
    out.LeaveOutput();
    out.CloseOutput();
  }
}

TEST_F(TemplateLineTest, RepeatSuppressionPrintsBlanksTheSecondTime) {
  Start();
  const std::string bytes = Lit("same") + "!";
  ASSERT_EQ(line.PrintTemplateLine(bytes + "/"), 0);
  ASSERT_EQ(line.PrintTemplateLine(bytes), 0);
  // The second line shows four blanks at y = 50, as many as "same" has characters, so the
  // suppressed value keeps its place in the line.
  EXPECT_EQ(gLog, (Log{"text 0,0 same", "text 0,50     "}));
}

// Positions are 1-based and name the start of the item that failed, not the byte where reading
// stopped. Lit("a") takes three bytes, so the item behind it is at 4, and a lone link item reports
// 1 although its path byte was read too. Strings holding a zero byte need the explicit length, or
// they would end at it.
TEST_F(TemplateLineTest, StatusesStopTheLineWithTheirPosition) {
  struct TCase {
    std::string Bytes;
    int16_t Status;
    size_t Position;
  } cases[] = {
      {Lit("a") + "\xcd", 9, 4},        // 205 is no code
      {Lit("a") + "\xfc", 9, 4},
      {std::string("\xfe\x00", 2), 41, 1},              // the link path finds no record
      {Lit("a") + "\xfe\x01", 58, 4},   // an invalid path
      {Field(7), 58, 1},                // no such column
      {std::string("\xb9\x00", 2), 58, 1},              // a field cut short
  };
  for (const TCase& c : cases) {
    Start();
    EXPECT_EQ(line.PrintTemplateLine(c.Bytes), c.Status);
    EXPECT_EQ(line.StatusPosition(), c.Position);
    out.LeaveOutput();
    out.CloseOutput();
  }
}

TEST_F(TemplateLineTest, AFullPageCarriesTheRestToTheRepeatedLine) {
  Start();
  out.GotoLine(4);  // two lines left of six
  const std::string bytes = Lit("left") + Suffix(':', 5) + Lit("aa bb cc dd ee ff gg hh") + Suffix(':', 2, 0, -1, 0);
  ASSERT_EQ(line.PrintTemplateLine(bytes), 0);
  EXPECT_TRUE(line.HasOverflowText());
  ASSERT_EQ(line.PrintTemplateLine(bytes), 0);  // the language repeats it on the next page
  // The repeats start at the top of a page. The loop ends only because every repeat prints more of
  // the rest and finally empties the slot.
  out.GotoLine(0);
  while (line.HasOverflowText()) ASSERT_EQ(line.PrintTemplateLine(bytes), 0);
  Log expected{"text 0,200 left", "text 150,200 aa"};
  // The rest goes on at the same item; the other item prints empty.
  EXPECT_EQ(std::vector<std::string>(gLog.begin(), gLog.begin() + 2), expected);
  std::string all;
  // Cutting behind the last blank takes the printed word, which works because no piece here
  // contains a blank itself.
  for (const std::string& s : gLog)
    if (s.rfind("text", 0) == 0) all += s.substr(s.rfind(' ') + 1) + " ";
  EXPECT_EQ(all, "left aa bb cc dd ee ff gg hh ");
  // "left" must appear once: an item without a rest stays empty while another item's rest is being
  // printed.
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "text 0,200 left"), 1);
}

TEST_F(TemplateLineTest, AValueWithoutASlotPrintsOnAcrossPages) {
  Start();
  out.GotoLine(4);
  std::string bytes;
  // Twenty empty-value items use up the overflow slots, so the text behind them is the 21st item
  // and has none. It must print through to "dd" in one call and leave no overflow text.
  for (int i = 0; i < 20; ++i) bytes += "\xa4";
  bytes += Lit("aa bb cc dd") + Suffix(':', 2, 0, -1, 0);
  ASSERT_EQ(line.PrintTemplateLine(bytes), 0);
  EXPECT_FALSE(line.HasOverflowText());
  std::string all;
  // The search starts at 5 to skip the blank behind "text", so it finds the one behind the
  // coordinates and keeps blanks inside the piece.
  for (const std::string& s : gLog)
    if (s.rfind("text", 0) == 0) all += s.substr(s.find(' ', 5) + 1) + "|";
  EXPECT_EQ(all, "aa|bb|cc|dd|");
}

TEST_F(TemplateLineTest, OverflowSlotsKeepALongRestWhole) {
  Start();
  out.GotoLine(4);
  // 300 letters, a blank and 300 letters at 19 per line need far more than the two lines left on
  // the page, so a long rest goes into the slot.
  language.Values = {Text(std::u16string(300, u'a') + u" " + std::u16string(300, u'b'))};
  ASSERT_EQ(line.PrintTemplateLine(Val(0) + Suffix(':', 19, 0, -1, 0)), 0);
  ASSERT_TRUE(line.HasOverflowText());
  // Pushing must leave an empty set of slots, as a nested print would need, and popping must bring
  // the saved rest back unchanged.
  line.PushOverflowSlots();
  EXPECT_FALSE(line.HasOverflowText());
  line.PopOverflowSlots();
  ASSERT_TRUE(line.HasOverflowText());
  out.GotoLine(0);
  size_t printed = 0;
  while (line.HasOverflowText()) {
    ASSERT_EQ(line.PrintTemplateLine(Val(0) + Suffix(':', 19, 0, -1, 0)), 0);
    out.GotoLine(0);
  }
  for (const std::string& s : gLog)
    if (s.rfind("text", 0) == 0) printed += s.size() - s.find(' ', 5) - 1;
  EXPECT_EQ(printed, 600u);  // the whole rest arrives, not 255 characters of it
  line.ClearOverflowSlots();
  EXPECT_FALSE(line.HasOverflowText());
}

// In loops, the separator at the head of the sub-line decides whether records share a line or get
// their own. "K: " is three characters wide, so the records start at x = 90, and lines begun by a
// slash line up there too.
TEST_F(TemplateLineTest, DetailLoops) {
  language.Rows = {{{1, Text(u"Mai")}}, {{1, Text(u"Abt")}}, {{1, Text(u"Zoe")}}};
  const std::string tables(32, '\x01');
  auto loop = [&](const std::string& sub, const std::string& after = {}) {
    // A loop item is the code 0xda, 32 table bytes, a length byte and the sub-line; options such
    // as G follow behind it. The length byte limits the sub-line to 255 bytes.
    return std::string(1, '\xda') + tables + static_cast<char>(sub.size()) + sub + after;
  };
  struct TCase {
    const char* Name;
    std::string Bytes;
    Log Expected;
  } cases[] = {
      {"comma joins the records on one line", Lit("K: ") + "+" + loop("," + Field(1)), {"text 0,0 K: ", "text 90,0 Mai, Abt, Zoe"}},
      {"slash puts each record on its line", Lit("K: ") + "+" + loop("/" + Field(1)), {"text 0,0 K: ", "text 90,0 Mai", "text 90,50 Abt", "text 90,100 Zoe"}},
      {"G sorts the records", loop("/" + Field(1), "G" + Num(1)), {"text 0,0 Abt", "text 0,50 Mai", "text 0,100 Zoe"}},
      {"G sorts the joined records", loop("," + Field(1), "G" + Num(1)), {"text 0,0 Abt, Mai, Zoe"}},
      {"a record's status is discarded", loop("/" + Field(1) + "\xcd"), {"text 0,0 Mai", "text 0,50 Abt", "text 0,100 Zoe"}},
  };
  for (const TCase& c : cases) {
    Start();
    EXPECT_EQ(line.PrintTemplateLine(c.Bytes), 0) << c.Name;
    EXPECT_EQ(gLog, c.Expected) << c.Name;
    out.LeaveOutput();
    out.CloseOutput();
  }
  // Tables filled with 0xff make the stub refuse the loop.
  Start();
  EXPECT_EQ(line.PrintTemplateLine(std::string(1, '\xda') + std::string(32, '\xff') + '\x01' + "/"), 26);
  // Records that reach the end of the page go on on the next, below the
  // detail header printed again.
  Start();
  out.GotoLine(4);
  // Mai and Abt take y = 200 and 250. Zoe would need y = 300, the end of the sheet, so the page
  // breaks first; the repeated header fills the first line and Zoe follows at y = 50.
  ASSERT_EQ(line.PrintTemplateLine(Lit("K: ") + "+" + loop("/" + Field(1))), 0);
  EXPECT_EQ(gLog, (Log{"text 0,200 K: ", "text 90,200 Mai", "text 90,250 Abt", "pagebreak", "newpage", "text 0,0 K: ",
                       "text 90,50 Zoe"}));
  // A record's discarded status does not lend its position to the line's.
  Start();
  EXPECT_EQ(line.PrintTemplateLine(loop("/" + Field(1) + "\xcd") + Lit("ab") + "\xfc"), 9);
  EXPECT_EQ(line.StatusPosition(), 40u + 4u + 1u);  // loop, "ab", then the bad byte
}

// Width times 30 and lines times 50 give the image size: 4 by 2 is 120x100, and without a line
// count the height equals the width, 120x120. A picture that cannot be loaded still moves the pen
// down by its height, so the layout below does not depend on the file. Without a width nothing is
// drawn or reserved.
TEST_F(TemplateLineTest, Pictures) {
  language.Files[u"logo.bmp"] = "BMfile";
  language.Files[u"/data/linked.pcx"] = "PCXbytes";
  auto blob = [](int code, const std::string& body) {
    TVlnTemplateValue v;
    v.Type = TVlnTemplateValue::kBlob;
    // The picture code is the low byte of the first word. For code 5 the body is two more bytes
    // and then a file name, hence the explicit lengths 18 and 16 that keep the zeros.
    v.Bytes = std::string(1, static_cast<char>(code)) + '\0' + body;
    return v;
  };
  auto file = [](const std::string& name) {
    return std::string("\xc9\x22") + static_cast<char>(name.size()) + name;
  };
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::vector<TVlnTemplateValue> Values;
    Log Expected;
    int32_t X, Y;
  } cases[] = {
      {"a BMP blob", Val(0) + Suffix(':', 4, 2), {blob(2, "BMblob")}, {"image BMblob kind 1 at 0,0 120x100"}, 0, 100},
      {"a linked picture file", Val(0) + Suffix(':', 4, -1, 1), {blob(5, std::string("\0\0/data/linked.pcx", 18))}, {"image PCXbytes kind 3 at 0,0 120x120"}, 120, 50},
      {"a missing linked file draws nothing", Val(0) + Suffix(':', 4), {blob(5, std::string("\0\0/data/gone.pcx", 16))}, {}, 0, 120},
      {"an empty blob draws nothing", Val(0) + Suffix(':', 4), {blob(2, "")}, {}, 0, 120},
      {"a picture file", file("logo.bmp") + Suffix(':', 2), {}, {"image BMfile kind 0 at 0,0 60x60"}, 0, 60},
      {"a missing picture file", file("none.bmp") + Suffix(':', 2), {}, {}, 0, 60},
      {"no width, no picture", file("logo.bmp"), {}, {}, 0, 0},
  };
  for (const TCase& c : cases) {
    Start();
    language.Values = c.Values;
    EXPECT_EQ(line.PrintTemplateLine(c.Bytes), 0) << c.Name;
    EXPECT_EQ(gLog, c.Expected) << c.Name;
    EXPECT_EQ(out.X(), c.X) << c.Name;
    EXPECT_EQ(out.Y(), c.Y) << c.Name;
    out.LeaveOutput();
    out.CloseOutput();
  }
}

// Binary mode keeps CR LF as written on every platform. A file that cannot be opened reads as an
// empty string, which then fails the comparison.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// In files, alignment is made of fill characters instead of coordinates: "12,50" in width 10 gets
// five blanks in front. The odd fill of a centred field goes behind the text, ".ab..", whereas the
// printer transcript above has "..ab.". In HTML the width counts characters before escaping, so
// "a<" in width 4 gets two fills although "&lt;" is longer.
TEST_F(TemplateLineTest, AlignedFieldsInFiles) {
  struct TCase {
    const char* Name;
    int Mode;
    std::string Bytes;
    std::vector<TVlnTemplateValue> Values;
    std::string Body;
  } cases[] = {
      {"a right-aligned number is padded in front", 0, Val(0) + Suffix(':', 10, 2), {Float(12.5)}, "     12,50\r\n"},
      {"a longer one is cut to the width", 0, Val(0) + Suffix(':', 10, 2), {Float(123456789012.5)}, "1234567890\r\n"},
      {"left-aligned text is padded behind with the fill", 0, Lit("ab") + Suffix(':', 5) + "_" + "+" + Lit("|"), {}, "ab___|\r\n"},
      {"centred text alternates", 0, Lit("ab") + Suffix('X', 5) + "." + "+" + Lit("|"), {}, ".ab..|\r\n"},
      {"suppressed fill pads with blanks", 0, Lit("ab") + Suffix('Y', 4) + ".!" + "+" + Lit("|"), {}, "ab  |\r\n"},
      {"HTML right-aligned", kVlnPrintModeHtml, Lit("a<") + Suffix('Z', 4), {}, "&nbsp &nbsp a&lt;<br>\r\n"},
      {"HTML left-aligned", kVlnPrintModeHtml, Lit("ab") + Suffix('Y', 3), {}, "ab &nbsp <br>\r\n"},
  };
  for (const TCase& c : cases) {
    TempDir dir;
    const auto file = dir.Path() / "job.txt";
    Start(c.Mode, file.string());
    language.Values = c.Values;
    EXPECT_EQ(line.PrintTemplateLine(c.Bytes + "/"), 0) << c.Name;
    // The output is left and closed before the file is read, so buffered text and the closing HTML
    // are written by then.
    out.LeaveOutput();
    out.CloseOutput();
    std::string body = ReadFile(file);
    if (c.Mode == kVlnPrintModeHtml) {
      // 8 is the length of "<body>" plus CR LF; only what stands between the body tags is
      // compared.
      const size_t start = body.find("<body>\r\n") + 8;
      body = body.substr(start, body.find("</body>") - start);
    }
    EXPECT_EQ(body, c.Body) << c.Name;
  }
}

// Y shows the breaks that print no text. A field of 3 lines filling one has two left over: at the
// end of the line they move the pen from 0 to 100. Before a backslash they wait, so "b" prints
// right below at y = 50 and the pen ends at 50 + 100 = 150.
TEST_F(TemplateLineTest, ConditionsFontsRulesAndDeferredBreaks) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    Log Expected;
    int32_t Y;
  } cases[] = {
      {"a loop value of 0 drops the pending text", Lit("gone") + "\x87" + std::string("\xd8\x00", 2) + Lit("x"), {"text 0,0 x"}, 0},
      {"a loop value above 0 keeps it", Lit("kept") + "\x87" + std::string("\xd8\x01", 2), {"text 0,0 kept"}, 0},
      {"without a loop a blank pending text is dropped", Lit("  ") + "\x87" + Lit("x"), {"text 0,0 x"}, 0},
      {"a font switch goes into the pending text", "H\x06Normal" + std::string("+") + Lit("x"), {"font Arial 12", "text 0,0 x"}, 0},
      {"128 does not break the first line of a run", Lit("a") + "\x80" + Lit("b"), {"text 0,0 a", "text 30,0 b"}, 0},
      {"a short multi-line field defers its lines before a backslash", Lit("aa") + Suffix(':', 2, 3) + "\\" + "+" + Lit("b"), {"text 0,0 aa", "text 0,50 b"}, 150},
      {"otherwise it prints them empty", Lit("aa") + Suffix(':', 2, 3), {"text 0,0 aa"}, 100},
      {"a rule of n - 1 cells, scaled once", "I" + Num(3) + Lit("x"), {"move 15,12", "line 60,12", "text 0,25 x"}, 25},
  };
  fonts.DefineFont(u"Normal=Arial,12");
  VlnPrintHooks().SetFont = [](const char* name, int32_t size, int32_t, int32_t, int32_t) {
    gLog.push_back("font " + std::string(name) + " " + std::to_string(size));
  };
  for (const TCase& c : cases) {
    Start();
    // Code 128 depends on whether a line was already printed in this run, and the line object is
    // shared, so the run starts anew for each case.
    line.StartRun();
    EXPECT_EQ(line.PrintTemplateLine(c.Bytes), 0) << c.Name;
    EXPECT_EQ(gLog, c.Expected) << c.Name;
    EXPECT_EQ(out.Y(), c.Y) << c.Name;
    out.LeaveOutput();
    out.CloseOutput();
  }
  // After the first line of a run, 128 breaks a line whose pending text is
  // not blank; that text goes on on the new line.
  Start();
  line.StartRun();
  ASSERT_EQ(line.PrintTemplateLine(Lit("a")), 0);
  ASSERT_EQ(line.PrintTemplateLine(Lit("b") + "\x80" + Lit("c")), 0);
  EXPECT_EQ(gLog, (Log{"text 0,0 a", "text 0,50 b", "text 30,50 c"}));
}

TEST_F(TemplateLineTest, TheCallersPendingTextAndMarginSurvive) {
  Start();
  out.SetLeftMarginUnits(60);
  // O = 5 makes the wrapped second line start at another column than the margin, so the call has
  // to move the margin while it prints; afterwards it must read 60 again.
  ASSERT_EQ(line.PrintTemplateLine(Lit("aa bb") + Suffix(':', 2, 0, 5)), 0);
  EXPECT_EQ(out.LeftMargin(), 60);
}

// The fuzz target's corpus, replayed in every build.
TEST(TemplateLineFuzzTest, TheCorpusStaysInsideAndEnds) {
  int seeds = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_template_line")) {
    std::string bytes(entry.bytes.begin(), entry.bytes.end());
    EXPECT_TRUE(template_line_fuzzing::PrintsCleanly(bytes)) << entry.name;
    ++seeds;
  }
  // Without this check a missing or empty corpus would pass with nothing tested.
  EXPECT_GT(seeds, 0);
}

// Mutations of the corpus: bytes flipped, inserted and cut, with a fixed
// seed; VLN_TEMPLATE_FUZZ_ROUNDS sets how many.
TEST(TemplateLineFuzzTest, MutatedBytesStayInsideAndEnd) {
  const char* env = std::getenv("VLN_TEMPLATE_FUZZ_ROUNDS");
  // A value that is not a number makes atoi return 0, and then no round runs.
  const int rounds = env ? std::atoi(env) : 300;
  std::vector<std::string> seeds;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_template_line")) seeds.push_back(entry.Text());
  // Must come before the rounds, since the seed is picked modulo the number of seeds.
  ASSERT_FALSE(seeds.empty());
  // The standard fixes the sequence of mt19937, so the same seed, corpus and round count give the
  // same mutations on any platform.
  std::mt19937 random(82);
  for (int round = 0; round < rounds; ++round) {
    std::string bytes = seeds[random() % seeds.size()];
    for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
      // Earlier edits may have emptied the string; position 0 is then still valid for the
      // insertion, while the other two edits are skipped.
      const size_t at = bytes.empty() ? 0 : random() % bytes.size();
      switch (random() % 3) {
        case 0: if (!bytes.empty()) bytes[at] = static_cast<char>(random()); break;
        case 1: bytes.insert(at, 1, static_cast<char>(random())); break;
        default: if (!bytes.empty()) bytes.erase(at, 1 + random() % 3); break;
      }
    }
    // The bytes are mostly unprintable, so a failure reports them in hex together with the round,
    // enough to rebuild the input.
    std::string hex;
    for (unsigned char c : bytes) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    ASSERT_TRUE(template_line_fuzzing::PrintsCleanly(bytes)) << round << " " << hex;
  }
}

}  // namespace
