/*
 * Tests the RTF reader and writer with literal strings, two fixture files, round trips, the
 * external unrtf program and a replayed fuzz corpus. Documents are compared in flattened form:
 * LooksOf gives runs of equal formatting with a marker after each paragraph, and BulletsOf gives
 * one flag per paragraph. BuildFormattedDocument feeds both the round trip and the unrtf test, so
 * a change to its text, colours or paragraph order has to be matched in the expectations of both.
 */
#include "app/forms/richtext/RtfReader.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/forms/richtext/RtfWriter.h"
#include "app/forms/richtext/testsupport/RtfReaderFuzzing.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/SourceTree.h"

namespace {

// Opens in binary mode so that the reader gets the file's bytes and line ends unchanged. A missing
// file records a failure but does not stop the test: the caller goes on with an empty string, and
// its comparisons fail too.
std::string ReadFixture(const std::string& name) {
  std::ifstream in(SourceRoot() / "app/forms/richtext/testdata" / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Drops ReadRtf's result, so a test that uses this checks the text but not whether the groups
// balanced.
QString PlainTextOf(std::string_view rtf) {
  QTextDocument document;
  ReadRtf(rtf, document);
  return document.toPlainText();
}

// The effective look of one character, what a reader of the document sees.
struct Look {
  QString text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  QString family;
  double points = 0;
  // An invalid colour stands for "none set", which compares unequal to an explicit black.
  QColor color;
  bool operator==(const Look&) const = default;
};

// GoogleTest uses this to print looks that differ. It has to stay in the namespace of Look to be
// found. An unset colour prints as #000000, just like black, so two looks may print alike and
// still be unequal.
std::ostream& operator<<(std::ostream& out, const Look& look) {
  return out << '"' << look.text.toStdString() << "\" b" << look.bold << " i" << look.italic << " u"
             << look.underline << ' ' << look.family.toStdString() << ' ' << look.points << "pt "
             << look.color.name().toStdString();
}

// A paragraph's end in a list of looks.
Look Break() {
  // Ends every paragraph, the last one included, so a document of five paragraphs yields five of
  // these.
  Look look;
  look.text = QStringLiteral("\n");
  return look;
}

// Runs of equal look, merged over fragment boundaries, per paragraph.
std::vector<Look> LooksOf(const QTextDocument& document) {
  // Qt may split text of one look into several fragments, and two equal documents may be split
  // differently. Merging neighbours removes that difference: "Hal" and "lo" with the same format
  // become one run "Hallo".
  std::vector<Look> looks;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      Look look;
      look.text = it.fragment().text();
      look.bold = format.fontWeight() >= QFont::DemiBold;
      look.italic = format.fontItalic();
      look.underline = format.fontUnderline();
      const QStringList families = format.fontFamilies().toStringList();
      // Unset family and size are filled in from the document's default font, so a document that
      // states its defaults outright compares equal to one that leaves them out.
      look.family = families.isEmpty() ? document.defaultFont().family() : families.first();
      look.points = format.fontPointSize() > 0 ? format.fontPointSize() : document.defaultFont().pointSizeF();
      look.color = format.foreground().style() == Qt::NoBrush ? QColor() : format.foreground().color();
      // A paragraph marker is never extended, which keeps runs of different paragraphs apart even
      // when their format is the same.
      if (!looks.empty() && looks.back().text != QStringLiteral("\n")) {
        // The comparison covers the text as well, so the copy takes over the new text and only the
        // formatting decides.
        Look last = looks.back();
        last.text = look.text;
        if (last == look) {
          looks.back().text += look.text;
          continue;
        }
      }
      looks.push_back(look);
    }
    looks.push_back(Break());
  }
  return looks;
}

std::vector<bool> BulletsOf(const QTextDocument& document) {
  // A paragraph in a list of another style, such as a numbered one, counts as false, just like one
  // in no list.
  std::vector<bool> bullets;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    bullets.push_back(block.textList() != nullptr &&
                      block.textList()->format().style() == QTextListFormat::ListDisc);
  return bullets;
}

TEST(RtfReader, TextOfDocuments) {
  struct Case {
    const char* name;
    std::string rtf;
    QString text;
    // The expected result of ReadRtf: false in the rows whose input stops while a group is still
    // open. A stray closing brace or input without any group still counts as balanced.
    bool balanced;
  };
  const Case cases[] = {
      {"plain words", "{\\rtf1 Hallo Welt}", u"Hallo Welt"_qs, true},
      {"paragraphs, the last \\par ends the text", "{\\rtf1 a\\par b\\par}", u"a\nb"_qs, true},
      {"an empty last paragraph of its own", "{\\rtf1 a\\par\\par}", u"a\n"_qs, true},
      {"line break and tab", "{\\rtf1 a\\line b\\tab c}", u"a\nb\tc"_qs, true},
      {"line ends in the source are not text", "{\\rtf1 a\r\nb\nc}", u"abc"_qs, true},
      {"umlauts as hex bytes", "{\\rtf1 Gr\\'fc\\'DFe \\'c4\\'d6\\'dc}", u"Grüße ÄÖÜ"_qs, true},
      {"euro as 1252 byte", "{\\rtf1 \\'80}", u"€"_qs, true},
      {"unicode with its stand-in skipped", "{\\rtf1 \\u937?x}", u"Ωx"_qs, true},
      {"negative unicode", "{\\rtf1 \\u-3913?}", QString(QChar(0xF0B7)), true},
      {"\\uc2 skips two stand-ins, hex bytes counting one", "{\\rtf1\\uc2 \\u8730\\'3f\\'3fy}", u"√y"_qs, true},
      {"\\uc0 skips none", "{\\rtf1\\uc0 \\u8730 y}", u"√y"_qs, true},
      {"\\uc belongs to its group", "{\\rtf1 {\\uc0 \\u65 }\\u66 ?}", u"AB"_qs, true},
      {"escaped specials", "{\\rtf1 \\{a\\}\\\\}", u"{a}\\"_qs, true},
      {"font and colour tables are not text", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1;}x}", u"x"_qs, true},
      {"starred unknown groups are passed over", "{\\rtf1 a{\\*\\unknownthing b{c}}d}", u"ad"_qs, true},
      {"unstarred unknown groups are read", "{\\rtf1 a{\\unknownthing b}d}", u"abd"_qs, true},
      {"document information is passed over", "{\\rtf1{\\info{\\title T}}x}", u"x"_qs, true},
      {"field result shows, instruction does not", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt Link}}}",
       u"Link"_qs, true},
      {"a cut document shows its text so far", "{\\rtf1 Anfang\\par Mitte{\\b fett", u"Anfang\nMittefett"_qs, false},
      {"cut inside a hex byte", "{\\rtf1 ab\\'f", u"ab"_qs, false},
      {"cut inside a control word", "{\\rtf1 ab\\pa", u"ab"_qs, false},
      {"cut after a backslash", "{\\rtf1 ab\\", u"ab"_qs, false},
      {"text after the document is not read", "{\\rtf1 a}b", u"a"_qs, true},
      {"a stray closing brace inside", "{\\rtf1 a}}", u"a"_qs, true},
      {"not rtf at all", "just text", u"just text"_qs, true},
      {"empty", "", QString(), true},
      {"controls and block characters are dropped", "{\\rtf1 a\\u8233?\\u1?b\\u-560?}", u"ab"_qs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTextDocument document;
    EXPECT_EQ(ReadRtf(c.rtf, document), c.balanced);
    EXPECT_EQ(document.toPlainText(), c.text);
  }
}

// 200000 open groups would overflow the call stack of a reader that recursed per group. The "y"
// after them shows that the closing braces were counted exactly: with one level too many closed,
// it would fall behind the document's end and be lost.
TEST(RtfReader, DeepNestingEnds) {
  std::string rtf = "{\\rtf1 ";
  rtf += std::string(200000, '{');
  rtf += "x";
  rtf += std::string(200000, '}');
  rtf += "y}";
  EXPECT_EQ(PlainTextOf(rtf), u"xy"_qs);
}

TEST(RtfReader, RecognisesDocuments) {
  EXPECT_TRUE(LooksLikeRtf(std::string_view("{\\rtf1\\ansi x}")));
  EXPECT_TRUE(LooksLikeRtf(u"{\\rtf"_qs));
  // The signature must stand at the very first character; even one leading space makes the text
  // plain.
  EXPECT_FALSE(LooksLikeRtf(std::string_view(" {\\rtf1")));
  EXPECT_FALSE(LooksLikeRtf(u"{\\rt"_qs));
  EXPECT_FALSE(LooksLikeRtf(std::string_view("")));
}

TEST(RtfReader, PlatformFixtureOfTheEditControl) {
  QTextDocument document;
  EXPECT_TRUE(ReadRtf(ReadFixture("platform-wordpad.rtf"), document));
  EXPECT_EQ(document.toPlainText(),
            u"Grüße aus Köln fett kursiv unterstrichen\nrot blau Times 14\nErster Punkt\nZweiter Punkt\nEnde"_qs);
  // The texts between two markers add up to one line of the plain text above. A space belongs to
  // the run whose format it carries, so " blau" is blue with its space, while the space after it
  // is a run of its own.
  const std::vector<Look> expected = {
      {u"Grüße aus Köln "_qs, false, false, false, u"Arial"_qs, 10, QColor()},
      {u"fett"_qs, true, false, false, u"Arial"_qs, 10, QColor()},
      {u" "_qs, false, false, false, u"Arial"_qs, 10, QColor()},
      {u"kursiv"_qs, false, true, false, u"Arial"_qs, 10, QColor()},
      {u" "_qs, false, false, false, u"Arial"_qs, 10, QColor()},
      {u"unterstrichen"_qs, false, false, true, u"Arial"_qs, 10, QColor()},
      Break(),
      {u"rot"_qs, false, false, false, u"Arial"_qs, 10, QColor(255, 0, 0)},
      {u" blau"_qs, false, false, false, u"Arial"_qs, 10, QColor(0, 0, 255)},
      {u" "_qs, false, false, false, u"Arial"_qs, 10, QColor()},
      {u"Times 14"_qs, false, false, false, u"Times New Roman"_qs, 14, QColor()},
      Break(),
      {u"Erster Punkt"_qs, false, false, false, u"Arial"_qs, 10, QColor()},
      Break(),
      {u"Zweiter Punkt"_qs, false, false, false, u"Arial"_qs, 10, QColor()},
      Break(),
      {u"Ende"_qs, false, false, false, u"Arial"_qs, 10, QColor()},
      Break(),
  };
  EXPECT_EQ(LooksOf(document), expected);
  EXPECT_EQ(BulletsOf(document), (std::vector<bool>{false, false, true, true, false}));
  // The two bullet paragraphs are one list.
  EXPECT_EQ(document.findBlockByNumber(2).textList(), document.findBlockByNumber(3).textList());
}

TEST(RtfReader, PlatformFixtureOfAWordProcessor) {
  QTextDocument document;
  EXPECT_TRUE(ReadRtf(ReadFixture("platform-word.rtf"), document));
  EXPECT_EQ(document.toPlainText(),
            u"Fett und kursiv, dunkelrot, € und Ω und √.\nPunkt eins\nPunkt zwei\nVerweis"_qs);
  const std::vector<Look> looks = LooksOf(document);
  // Index 4 is read below, so a shorter list has to stop the test here. Entries 1 and 3 are the
  // plain text between the formatted words.
  ASSERT_GE(looks.size(), 5u);
  EXPECT_EQ(looks[0], (Look{u"Fett"_qs, true, false, false, u"Calibri"_qs, 11, QColor()}));
  EXPECT_EQ(looks[2], (Look{u"kursiv"_qs, false, true, false, u"Calibri"_qs, 11, QColor()}));
  EXPECT_EQ(looks[4], (Look{u"dunkelrot"_qs, false, false, false, u"Calibri"_qs, 11, QColor(192, 0, 0)}));
  EXPECT_EQ(BulletsOf(document), (std::vector<bool>{false, true, true, false}));
  // The mask drops the vertical bits, so only the horizontal alignment is compared.
  EXPECT_EQ(document.findBlockByNumber(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// A document with everything the memo's commands can set.
void BuildFormattedDocument(QTextDocument& document) {
  QTextCursor cursor(&document);
  // An empty format passed explicitly keeps the text from inheriting the look of the run before
  // it.
  QTextCharFormat plain;
  cursor.insertText(u"Grüße, "_qs, plain);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText(u"fett"_qs, bold);
  QTextCharFormat italic;
  italic.setFontItalic(true);
  cursor.insertText(u" kursiv"_qs, italic);
  QTextCharFormat underline;
  underline.setFontUnderline(true);
  cursor.insertText(u" unter"_qs, underline);
  QTextCharFormat all = bold;
  all.setFontItalic(true);
  all.setFontUnderline(true);
  all.setForeground(QColor(0, 128, 0));
  all.setFontFamilies({u"Liberation Serif"_qs});
  all.setFontPointSize(16);
  cursor.insertText(u" alles"_qs, all);
  cursor.insertBlock();
  QTextCharFormat red;
  red.setForeground(QColor(200, 10, 20));
  cursor.insertText(u"Ω {x} \\ €\tTab"_qs, red);
  // U+2028 breaks the line without starting a new paragraph; the writer turns it into "\line".
  cursor.insertText(QString(QChar(0x2028)) + u"neue Zeile"_qs, plain);
  cursor.insertBlock();
  cursor.createList(QTextListFormat::ListDisc);
  cursor.insertText(u"Punkt eins"_qs, plain);
  cursor.insertBlock();
  cursor.insertText(u"Punkt zwei"_qs, plain);
  cursor.insertBlock();
  // A new block inherits list membership, so without this "Mitte" would become a third bullet.
  cursor.currentList()->remove(cursor.block());
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.setBlockFormat(centred);
  cursor.insertText(u"Mitte"_qs, plain);
  cursor.insertBlock();
  // Undoes the inherited centring and leaves an empty sixth paragraph, which is the last flag in
  // the bullet expectations.
  cursor.setBlockFormat(QTextBlockFormat());
}

TEST(RtfWriter, FormattingRoundTrips) {
  QTextDocument original;
  BuildFormattedDocument(original);
  const std::string rtf = WriteRtf(original);
  QTextDocument back;
  EXPECT_TRUE(ReadRtf(rtf, back)) << rtf;
  EXPECT_EQ(back.toPlainText(), original.toPlainText());
  EXPECT_EQ(LooksOf(back), LooksOf(original)) << rtf;
  EXPECT_EQ(BulletsOf(back), BulletsOf(original)) << rtf;
  // Comparing with the original alone would also pass if neither document had bullets; the literal
  // list rules that out.
  EXPECT_EQ(BulletsOf(back), (std::vector<bool>{false, false, true, true, false, false}));
  EXPECT_EQ(back.findBlockByNumber(4).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(RtfWriter, WritesSevenBitText) {
  QTextDocument document;
  QTextCursor(&document).insertText(u"ü€Ω{\\}"_qs);
  const std::string rtf = WriteRtf(document);
  // Where char is signed, a byte such as 0xFC is negative and would pass the comparison without
  // the cast.
  for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
  EXPECT_NE(rtf.find("\\'fc\\'80\\u937?\\{\\\\\\}\\par"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
}

// The writer emits one "\par" for the single empty block. It must close that paragraph on reading
// and not leave a second one behind.
TEST(RtfWriter, EmptyDocumentReadsBackEmpty) {
  QTextDocument empty;
  QTextDocument back;
  EXPECT_TRUE(ReadRtf(WriteRtf(empty), back));
  EXPECT_TRUE(back.toPlainText().isEmpty());
  EXPECT_EQ(back.blockCount(), 1);
}

TEST(RtfWriter, AnIndependentReaderReadsOurs) {
  const QString unrtf = QStandardPaths::findExecutable(u"unrtf"_qs);
  ASSERT_FALSE(unrtf.isEmpty()) << "unrtf is missing (scripts/setup installs it)";
  QTextDocument document;
  BuildFormattedDocument(document);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath(u"memo.rtf"_qs);
  {
    // The inner scope closes the stream, so the whole file is on disk before unrtf opens it.
    std::ofstream out(file.toStdString(), std::ios::binary);
    out << WriteRtf(document);
  }
  QProcess process;
  process.start(unrtf, {u"--html"_qs, file});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString html = QString::fromUtf8(process.readAllStandardOutput());
  // Each piece is searched for on its own, so the rest of unrtf's markup does not matter. The
  // colours are those of the built document in hex: 0, 128, 0 gives #008000 and 200, 10, 20 gives
  // #c80a14.
  for (const char* expected : {"Gr&uuml;&szlig;e", "<b>fett</b>", "<i> kursiv</i>", "<u> unter",
                               "color=\"#008000\"", "face=\"Liberation Serif\"", "alles", "color=\"#c80a14\"",
                               "&euro;", "&bull;", "Punkt eins", "Punkt zwei", "Mitte", "neue Zeile"})
    EXPECT_TRUE(html.contains(QString::fromUtf8(expected))) << expected << "\n" << html.toStdString();
}

TEST(RtfReaderFuzz, CorpusReplays) {
  const std::vector<FuzzInput> inputs = ReadFuzzCorpus("fuzz_rtf_reader");
  // With no inputs the loop below would pass without checking anything.
  EXPECT_FALSE(inputs.empty());
  for (const FuzzInput& input : inputs) {
    SCOPED_TRACE(input.name);
    // The corpus bytes themselves may be unbalanced; only what the writer makes of them has to
    // read back balanced, with the same text and paragraph count.
    EXPECT_TRUE(rtf_reader_fuzzing::RoundTripsCleanly(input.Text()));
  }
}

}  // namespace
