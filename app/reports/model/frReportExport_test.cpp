// Text and HTML files of a prepared report, read back by Python's codecs
// and its HTML parser.
#include "app/reports/model/frReportExport.h"

#include <gtest/gtest.h>

#include "engine/relations/testsupport/PythonOracle.h"
#include "foundation/testsupport/TempDir.h"

namespace {

PreparedObject Memo(int32_t left, int32_t top, std::vector<std::string> lines) {
  PreparedObject o;
  o.Left = left;
  o.Top = top;
  o.Lines = std::move(lines);
  o.LineHeight = 10;
  return o;
}

// Two pages: on the first, two memos side by side (given right one first),
// a memo of three lines of which the middle one is empty, and an empty memo.
PreparedReport Sample(const std::string& special) {
  PreparedReport r;
  PreparedPage first;
  first.Objects.push_back(Memo(100, 0, {"K\xf6ln & <Bonn>"}));
  first.Objects.push_back(Memo(20, 0, {"Ort:"}));
  first.Objects.push_back(Memo(20, 20, {"Zeile \"1\"", "", "Zeile 'drei'"}));
  first.Objects.push_back(Memo(20, 80, {}));
  PreparedPage second;
  second.Objects.push_back(Memo(0, 0, {special}));
  second.Objects.push_back(Memo(50, 0, {"Ende"}));
  r.Pages = {first, second};
  return r;
}

// What Python makes of the file: its output as UTF-8.
std::string Python(const std::string& python, const std::string& script, const std::string& bytes) {
  TempDir dir;
  const std::string file = dir.File("export.bin");
  WriteTestFile(file, bytes);
  std::string out;
  RunPythonScript(python, dir.File("read.py"), script, {file}, out);
  return out;
}

const char* const kDecode =
    "import sys\n"
    "data = open(sys.argv[2], 'rb').read().decode(sys.argv[1])\n"
    "sys.stdout.buffer.write(data.encode('utf-8'))\n";

TEST(ReportExport, RowsByTopJoinedLeftToRightWithoutEmptyLines) {
  const auto rows = PreparedReportRows(Sample("x"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Ort: K\xf6ln & <Bonn>", "Zeile \"1\"", "Zeile 'drei'"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"x Ende"}));
}

// A rich text's lines stand at the tops its layout gave them, not at line
// heights of their own: they join the memo lines they stand level with.
TEST(ReportExport, RichTextLinesStandWhereTheirLayoutPutThem) {
  PreparedObject rich = Memo(0, 100, {"Gro\xdf", "", "klein"});
  rich.LineHeight = 0;
  rich.LineTops = {0, 12, 30};
  rich.RichText = "{\\rtf1 ...}";
  PreparedReport r;
  r.Pages.push_back(PreparedPage{});
  r.Pages[0].Objects = {rich, Memo(200, 130, {"daneben"}), Memo(200, 110, {"dazwischen"})};
  EXPECT_EQ(ExportReportText(r, false), "Gro\xdf\r\ndazwischen\r\nklein daneben\r\n");
}

TEST(ReportExport, WindowsTextIsWindows1252AndDosTextCodePage850) {
  SKIP_WITHOUT_PYTHON(python, "codecs");
  const std::string windowsSpecial = "\x80uro \x91quote\x92 Stra\xdf" "e";
  const std::string cp1252 = ExportReportText(Sample(windowsSpecial), false);
  auto decoded = [&](const char* codec, const std::string& bytes) {
    return Python(python, std::string("import sys\nsys.argv.insert(1, '") + codec + "')\n" + kDecode, bytes);
  };
  EXPECT_EQ(decoded("cp1252", cp1252),
            "Ort: K\xc3\xb6ln & <Bonn>\r\nZeile \"1\"\r\nZeile 'drei'\r\n"
            "\xe2\x82\xacuro \xe2\x80\x98quote\xe2\x80\x99 Stra\xc3\x9f" "e Ende\r\n");
  const std::string dosSpecial = "\xe4\xf6\xfc\xdf \xc4\xd6\xdc \xe9\xe8 \xb0 \xa7";
  EXPECT_EQ(decoded("cp850", ExportReportText(Sample(dosSpecial), true)),
            "Ort: K\xc3\xb6ln & <Bonn>\r\nZeile \"1\"\r\nZeile 'drei'\r\n"
            "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f \xc3\x84\xc3\x96\xc3\x9c \xc3\xa9\xc3\xa8 \xc2\xb0 \xc2\xa7 Ende\r\n");
}

TEST(ReportExport, HtmlIsUtf8AndEscaped) {
  SKIP_WITHOUT_PYTHON(python, "html.parser");
  const char* const kParse =
      "import sys, html.parser\n"
      "class P(html.parser.HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(convert_charrefs=True)\n"
      "        self.out = []\n"
      "        self.inp = False\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag == 'div': self.out.append('--' + dict(attrs).get('class', ''))\n"
      "        if tag == 'p': self.inp = True; self.out.append('')\n"
      "    def handle_endtag(self, tag):\n"
      "        if tag == 'p': self.inp = False\n"
      "    def handle_data(self, data):\n"
      "        if self.inp: self.out[-1] += data\n"
      "p = P()\n"
      "p.feed(open(sys.argv[1], 'rb').read().decode('utf-8'))\n"
      "sys.stdout.buffer.write('\\n'.join(p.out).encode('utf-8'))\n";
  const std::string html = ExportReportHtml(Sample("\x80 <b>fett</b> & \"so\""));
  EXPECT_EQ(Python(python, kParse, html),
            "--page\nOrt: K\xc3\xb6ln & <Bonn>\nZeile \"1\"\nZeile 'drei'\n"
            "--page\n\xe2\x82\xac <b>fett</b> & \"so\" Ende");
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

}  // namespace
