// The highlighter in a text document: the formats of each span, and the
// incremental highlighting after edits equal to highlighting the final
// text afresh.
#include "app/designers/editor/QelSourceHighlighter.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdlib>
#include <random>

namespace {

// A block's formats as text: "start+length:colour[i]" in order.
std::string Formats(const QTextBlock& block) {
  std::string out = std::to_string(block.userState()) + "|";
  QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  for (const QTextLayout::FormatRange& r : ranges) {
    out += std::to_string(r.start) + "+" + std::to_string(r.length) + ":" +
           r.format.foreground().color().name().toStdString() + (r.format.fontItalic() ? "i" : "") + " ";
  }
  return out;
}

// A document tells its changes only once it has a layout, as every
// editor's document has.
void GiveLayout(QTextDocument& document) { document.documentLayout(); }

std::vector<std::string> AllFormats(const QTextDocument& document) {
  std::vector<std::string> out;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) out.push_back(Formats(b));
  return out;
}

TEST(QelSourceHighlighterTest, SpansGetTheirFormats) {
  QTextDocument document;
  GiveLayout(document);
  TQelSourceHighlighter highlighter(TQelSourceStyler::Module, &document);
  document.setPlainText(QStringLiteral("IF x { a\nb } s := \"t\" .. c\nPA"));
  EXPECT_EQ(AllFormats(document), (std::vector<std::string>{"1|0+2:#0000ff 5+3:#000080i ",
                                                            "0|0+3:#000080i 9+3:#008000 13+4:#000080i ", "0|"}));
  QTextDocument jobDocument;
  GiveLayout(jobDocument);
  TQelSourceHighlighter job(TQelSourceStyler::Job, &jobDocument);
  jobDocument.setPlainText(QStringLiteral("PA 3"));
  EXPECT_EQ(AllFormats(jobDocument), (std::vector<std::string>{"0|0+2:#0000ff "}));
}

// Random edits of a module, with the characters that open and close
// comments and strings often; after each edit the document's formats equal
// those of a fresh document holding the same text.
TEST(QelSourceHighlighterTest, IncrementalEqualsFresh) {
  const char* env = std::getenv("VLN_HIGHLIGHT_EDITS");
  const int edits = env != nullptr ? std::atoi(env) : 300;
  const QStringList pieces = {QStringLiteral("{"),       QStringLiteral("}"),   QStringLiteral(".."),
                              QStringLiteral("'"),       QStringLiteral("\""),  QStringLiteral("\n"),
                              QStringLiteral("if "),     QStringLiteral("ende"), QStringLiteral("x := 1"),
                              QStringLiteral("{ a\nb }"), QStringLiteral("."),   QStringLiteral(" ")};
  std::mt19937 random(89);
  QTextDocument document;
  GiveLayout(document);
  TQelSourceHighlighter highlighter(TQelSourceStyler::Module, &document);
  document.setPlainText(QStringLiteral("procedure P\n  x := 'a'\nendproc\n"));
  for (int n = 0; n < edits; ++n) {
    QTextCursor cursor(&document);
    const int size = document.characterCount() - 1;
    cursor.setPosition(static_cast<int>(random() % static_cast<unsigned>(size + 1)));
    if (random() % 3 == 0 && size > 0) {
      const int length = static_cast<int>(random() % 6) + 1;
      cursor.setPosition(std::min(cursor.position() + length, size), QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    } else {
      cursor.insertText(pieces[static_cast<int>(random() % static_cast<unsigned>(pieces.size()))]);
    }
    QTextDocument fresh;
    GiveLayout(fresh);
    TQelSourceHighlighter freshHighlighter(TQelSourceStyler::Module, &fresh);
    fresh.setPlainText(document.toPlainText());
    ASSERT_EQ(AllFormats(document), AllFormats(fresh)) << "after edit " << n << ": "
                                                       << document.toPlainText().toStdString();
  }
}

}  // namespace
