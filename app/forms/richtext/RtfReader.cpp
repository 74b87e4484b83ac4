/*
 * Turns RTF bytes into the text, character formats, alignment and bullets of a QTextDocument in a
 * single pass. Run tells braces, controls and plain bytes apart; controls change the state on top
 * of a stack that has one entry per group, and text is routed by that state's destination. Body
 * text collects in a pending run of one format, which Flush inserts, and EndParagraph then formats
 * the finished block. Whatever changes the format or ends a paragraph must therefore flush first.
 * Bullet and alignment belong to the reader and not to a group, so a closing brace leaves them as
 * they are.
 */
#include "app/forms/richtext/RtfReader.h"

#include <QColor>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/hvCodePage.h"

namespace {

// Where the text of a group goes.
enum class Destination {
  Body,       // the document
  FontTable,  // font names, each ended by ';'
  ColorTable, // colour entries, each ended by ';'
  Bullet,     // the older paragraph numbering ("\pn"): its words count, its text not
  Skip,       // passed over with everything inside
};

struct CharState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int font = -1;       // index into the font table, -1 for the default
  int color = 0;       // index into the colour table, 0 for the default
  int halfPoints = 0;  // 0 for the default size
};

// The part of the state that a group inherits when it opens and gives back when it closes. A \b
// inside braces thus ends with them.
struct GroupState {
  CharState chars;
  Destination destination = Destination::Body;
  int unicodeSkip = 1;  // characters after "\uN" that stand in for it
};

// A group deeper than this cannot come from a real document; deeper groups
// are read as if they were at this depth.
constexpr std::size_t kMaxDepth = 4096;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters that a QTextDocument gives a meaning of its own (block and
// frame boundaries, embedded objects) and C0 controls never come from text.
bool IsKeptCharacter(char16_t c) {
  // Of the control characters only the tab passes. U+2028 is missing from the list below on
  // purpose, because \line sends it through here.
  if (c < 0x20) return c == u'\t';
  return c != 0x2029 && c != 0xFDD0 && c != 0xFDD1 && c != 0xFFFC && c != 0xFFFE && c != 0xFFFF;
}

class Reader {
 public:
  Reader(std::string_view bytes, QTextDocument& document) : bytes_(bytes), document_(document), cursor_(&document) {}

  // True when no group is left open at the end, which also holds for input without any group. On
  // false the document still keeps what was read.
  bool Run() {
    document_.clear();
    cursor_ = QTextCursor(&document_);
    // Kept for EndParagraph, which starts each new block from this format so that alignment and
    // list membership do not carry over.
    firstBlockFormat_ = cursor_.blockFormat();
    // The base entry is never popped, so State() is valid even for text outside every group.
    stack_.push_back(GroupState{});
    bool balanced = true;
    while (pos_ < bytes_.size()) {
      const char c = bytes_[pos_];
      if (c == '{') {
        ++pos_;
        OpenGroup();
      } else if (c == '}') {
        ++pos_;
        if (!CloseGroup()) break;  // the outermost group closed: the document ends
      } else if (c == '\\') {
        ++pos_;
        ReadControl();
      } else {
        ++pos_;
        if (c == '\r' || c == '\n') continue;
        TakeByte(static_cast<unsigned char>(c));
      }
    }
    balanced = depth_ == 0;
    Flush();
    // "A\par B\par" gives two paragraphs and "A\par\par" gives A and one empty one. Text after the
    // last \par takes the other branch, which still has to apply its alignment and bullet.
    if (!paragraphHasContent_ && paragraphs_ > 0) {
      // Every paragraph ends with "\par", the last one too: the empty
      // paragraph after it is not part of the text.
      cursor_.deletePreviousChar();
    } else {
      EndParagraph(false);
    }
    return balanced;
  }

 private:
  GroupState& State() { return stack_.back(); }

  // depth_ counts every group, even those that get no stack entry, so the balance check in Run
  // stays exact at any depth.
  void OpenGroup() {
    ++depth_;
    if (stack_.size() < kMaxDepth) stack_.push_back(stack_.back());
    else ++overflow_;
    groupStart_ = true;
  }

  // False when the outermost group closed.
  bool CloseGroup() {
    if (depth_ == 0) return true;  // a stray '}' outside every group
    // Must come before the pop: text after the brace would otherwise join the pending run and take
    // on the inner group's format.
    Flush();
    --depth_;
    // Groups without an entry of their own are the innermost ones, so they close first and the
    // stack is popped only when none of them is left.
    if (overflow_ > 0) --overflow_;
    else if (stack_.size() > 1) stack_.pop_back();
    if (State().destination == Destination::FontTable) fontName_.clear();
    groupStart_ = false;
    return depth_ > 0;
  }

  // Reads a control after its backslash: a word of up to 32 letters, an optional signed number and
  // one optional space. Anything but a letter is a one-character symbol. A backslash at the very
  // end of the input is dropped.
  void ReadControl() {
    if (pos_ >= bytes_.size()) return;
    const char c = bytes_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      ReadSymbol(c);
      return;
    }
    const std::size_t start = pos_;
    while (pos_ < bytes_.size() && IsLetter(bytes_[pos_]) && pos_ - start < 32) ++pos_;
    const std::string_view word = bytes_.substr(start, pos_ - start);
    bool hasParam = false;
    bool negative = false;
    int64_t param = 0;
    // The minus counts only with a digit behind it; otherwise it stays in the input and becomes
    // text.
    if (pos_ < bytes_.size() && bytes_[pos_] == '-' && pos_ + 1 < bytes_.size() && IsDigit(bytes_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    std::size_t digits = 0;
    while (pos_ < bytes_.size() && IsDigit(bytes_[pos_])) {
      // Ten digits cannot overflow 64 bits, and further ones are consumed but ignored.
      // "99999999999" gives 9999999999, which is then cut to 2147483647, so the negation and the
      // cast to int are in range too.
      if (digits < 10) param = param * 10 + (bytes_[pos_] - '0');
      ++digits;
      ++pos_;
      hasParam = true;
    }
    if (param > INT32_MAX) param = INT32_MAX;
    if (negative) param = -param;
    // Only one space is taken: "\b  x" still yields a space before the x.
    if (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    const bool atGroupStart = groupStart_;
    groupStart_ = false;
    Word(word, hasParam, static_cast<int>(param), atGroupStart);
  }

  void ReadSymbol(char c) {
    const bool atGroupStart = groupStart_;
    groupStart_ = false;
    switch (c) {
      case '\'': {
        int value = 0;
        int n = 0;
        while (n < 2 && pos_ < bytes_.size()) {
          const char h = bytes_[pos_];
          int digit;
          if (IsDigit(h)) digit = h - '0';
          else if (h >= 'a' && h <= 'f') digit = h - 'a' + 10;
          else if (h >= 'A' && h <= 'F') digit = h - 'A' + 10;
          else break;
          value = value * 16 + digit;
          ++pos_;
          ++n;
        }
        if (n > 0) TakeByte(static_cast<unsigned char>(value));
        return;
      }
      case '*':
        // "{\*\word": a group that a reader not knowing the word passes over.
        if (atGroupStart) starredGroup_ = true;
        return;
      case '\r':
      case '\n':
        // A backslash before a line break means the same as \par.
        Word("par", false, 0, false);
        return;
      case '~': TakeText(0x00A0); return;
      case '_': TakeText(0x2011); return;
      case '-': return;  // an optional hyphen shows only at a line end
      default: TakeText(static_cast<unsigned char>(c)); return;  // '\\', '{', '}' and the rest stand for themselves
    }
  }

  // Applies a control word according to where the group's content goes. Destination words are
  // tried first, then the tables and the old numbering take the few words they need, and only body
  // groups reach the formatting words. Unknown words have no effect.
  void Word(std::string_view word, bool hasParam, int param, bool atGroupStart) {
    const bool starred = starredGroup_;
    starredGroup_ = false;
    GroupState& state = State();
    if (atGroupStart || starred) {
      // Checked before StartsDestination, so that a font or colour table nested in a skipped group
      // cannot bring that group back to life.
      if (state.destination == Destination::Skip) return;
      if (StartsDestination(word, starred)) return;
    }
    if (state.destination == Destination::Skip) return;
    if (state.destination == Destination::FontTable) {
      if (word == "f") fontNumber_ = param;
      return;
    }
    if (state.destination == Destination::ColorTable) {
      const int v = std::clamp(param, 0, 255);
      if (word == "red") color_.setRed(v), colorSet_ = true;
      else if (word == "green") color_.setGreen(v), colorSet_ = true;
      else if (word == "blue") color_.setBlue(v), colorSet_ = true;
      return;
    }
    if (state.destination == Destination::Bullet) {
      if (word == "pnlvlblt") bullet_ = true;
      return;
    }
    CharState& chars = state.chars;
    // A bare switch or a nonzero number turns it on: \b and \b1 set bold, \b0 clears it.
    const bool on = !hasParam || param != 0;
    if (word == "par") {
      Flush();
      EndParagraph(true);
    } else if (word == "line") {
      TakeText(0x2028);
    } else if (word == "tab") {
      TakeText(u'\t');
    } else if (word == "b") {
      SetChar(chars.bold, on);
    } else if (word == "i") {
      SetChar(chars.italic, on);
    } else if (word == "ul") {
      SetChar(chars.underline, on);
    } else if (word == "ulnone") {
      SetChar(chars.underline, false);
    } else if (word == "plain") {
      Flush();
      chars = CharState{};
    } else if (word == "f") {
      Flush();
      chars.font = param;
    } else if (word == "fs") {
      Flush();
      // Half points: \fs23 is 11.5 points. The upper bound amounts to 1638 points.
      chars.halfPoints = std::clamp(param, 0, 3276);
    } else if (word == "cf") {
      Flush();
      chars.color = std::max(param, 0);
    } else if (word == "u") {
      // The number may be written as a signed 16-bit value: -10179 becomes 65536 - 10179 = 55357,
      // or 0xD83D, the first half of a surrogate pair.
      TakeText(static_cast<char16_t>(static_cast<uint16_t>(param)));
      skip_ = state.unicodeSkip;
    } else if (word == "uc") {
      state.unicodeSkip = std::clamp(param, 0, 16);
    } else if (word == "pard") {
      bullet_ = false;
      alignment_ = Qt::AlignLeft;
    } else if (word == "ls" || word == "ilvl") {
      // \ls1 turns the bullet on and \ls0 off, while \ilvl0, the top level of a list, leaves it as
      // \ls set it.
      if (hasParam && param > 0) bullet_ = true;
      else if (word == "ls") bullet_ = false;
    } else if (word == "ql") {
      alignment_ = Qt::AlignLeft;
    } else if (word == "qr") {
      alignment_ = Qt::AlignRight;
    } else if (word == "qc") {
      alignment_ = Qt::AlignHCenter;
    } else if (word == "qj") {
      alignment_ = Qt::AlignJustify;
    } else if (word == "emdash") {
      TakeText(0x2014);
    } else if (word == "endash") {
      TakeText(0x2013);
    } else if (word == "bullet") {
      TakeText(0x2022);
    } else if (word == "lquote") {
      TakeText(0x2018);
    } else if (word == "rquote") {
      TakeText(0x2019);
    } else if (word == "ldblquote") {
      TakeText(0x201C);
    } else if (word == "rdblquote") {
      TakeText(0x201D);
    }
  }

  // Words that open a group of their own kind.  True when the word was one.
  bool StartsDestination(std::string_view word, bool starred) {
    GroupState& state = State();
    if (word == "fonttbl") {
      state.destination = Destination::FontTable;
      fontNumber_ = -1;
      fontName_.clear();
      return true;
    }
    if (word == "colortbl") {
      state.destination = Destination::ColorTable;
      colors_.clear();
      color_ = QColor(0, 0, 0);
      colorSet_ = false;
      return true;
    }
    if (word == "pn") {
      state.destination = Destination::Bullet;
      return true;
    }
    static constexpr std::string_view kSkipped[] = {
        "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "footnote", "listtable", "listoverridetable", "pntext", "pntxtb", "pntxta", "fldinst",
        "filetbl", "revtbl", "rsidtbl", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore",
        "generator", "mmathPr", "listtext", "bkmkstart", "bkmkend", "nonshppict", "shp"};
    // The starred test comes after the known words, so "{\*\pn" is still read as numbering while
    // other starred groups are skipped. The flush keeps text before the group apart from what
    // follows it.
    if (std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped) || starred) {
      Flush();
      state.destination = Destination::Skip;
      return true;
    }
    return false;
  }

  void SetChar(bool& flag, bool on) {
    // Without a change the run goes on, so repeated switches do not split the text into pieces.
    if (flag == on) return;
    Flush();
    flag = on;
  }

  void TakeByte(unsigned char byte) {
    GroupState& state = State();
    if (state.destination == Destination::FontTable) {
      if (byte == ';') {
        // The number came from the \f before the name: "{\f0 Arial;}" stores Arial under 0. A name
        // with no number, or a negative one, is dropped.
        if (fontNumber_ >= 0) fonts_[fontNumber_] = QString::fromStdU16String(hvAnsiToWide(fontName_)).trimmed();
        fontName_.clear();
      } else if (fontName_.size() < 256) {
        fontName_ += static_cast<char>(byte);
      }
      return;
    }
    if (state.destination == Destination::ColorTable) {
      if (byte == ';') {
        // An entry without components still takes a place, as an invalid colour, so that the
        // indices of \cf match. In ";\red255\green0\blue0;" entry 0 is invalid and entry 1 is red.
        if (colors_.size() < 65536) colors_.push_back(colorSet_ ? color_ : QColor());
        color_ = QColor(0, 0, 0);
        colorSet_ = false;
      }
      return;
    }
    TakeText(hvAnsiCharToWide(byte));
  }

  void TakeText(char16_t c) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (State().destination != Destination::Body) return;
    if (!IsKeptCharacter(c)) return;
    // The run takes the format in force at its first character; Flush uses this copy, whatever the
    // state has become by then.
    if (pending_.isEmpty()) pendingChars_ = State().chars;
    pending_.append(QChar(c));
  }

  // Sets only what differs from the default, leaving the rest to the document. An unknown font
  // number, an index past the colour table or an invalid colour counts as the default.
  QTextCharFormat FormatOf(const CharState& chars) const {
    QTextCharFormat format;
    if (chars.bold) format.setFontWeight(QFont::Bold);
    if (chars.italic) format.setFontItalic(true);
    if (chars.underline) format.setFontUnderline(true);
    const auto font = fonts_.find(chars.font);
    if (font != fonts_.end() && !font->second.isEmpty()) format.setFontFamilies(QStringList{font->second});
    if (chars.halfPoints > 0) format.setFontPointSize(chars.halfPoints / 2.0);
    if (chars.color > 0 && static_cast<std::size_t>(chars.color) < colors_.size() && colors_[chars.color].isValid())
      format.setForeground(colors_[chars.color]);
    return format;
  }

  void Flush() {
    if (pending_.isEmpty()) return;
    cursor_.insertText(pending_, FormatOf(pendingChars_));
    pending_.clear();
    paragraphHasContent_ = true;
  }

  // Gives the paragraph just read its alignment and bullet; `another` opens
  // the next one.
  void EndParagraph(bool another) {
    // Works on the block the cursor stands in, so the paragraph's text must have been flushed by
    // now.
    QTextBlockFormat format = cursor_.blockFormat();
    format.setAlignment(alignment_);
    cursor_.setBlockFormat(format);
    if (bullet_) {
      // Neighbouring bullet paragraphs share one list; a plain paragraph between them makes the
      // next bullet start a new one.
      if (list_ != nullptr && previousWasBullet_) {
        list_->add(cursor_.block());
      } else {
        list_ = cursor_.createList(QTextListFormat::ListDisc);
      }
    }
    previousWasBullet_ = bullet_;
    if (another) {
      QTextBlockFormat next = firstBlockFormat_;
      cursor_.insertBlock(next, cursor_.charFormat());
      paragraphHasContent_ = false;
      ++paragraphs_;
    }
  }

  std::string_view bytes_;
  QTextDocument& document_;
  QTextCursor cursor_;
  QTextBlockFormat firstBlockFormat_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  std::size_t depth_ = 0;     // groups open
  std::size_t overflow_ = 0;  // of them, those beyond kMaxDepth
  bool groupStart_ = false;
  bool starredGroup_ = false;
  int skip_ = 0;

  std::map<int, QString> fonts_;
  int fontNumber_ = -1;
  std::string fontName_;
  std::vector<QColor> colors_;
  QColor color_;
  bool colorSet_ = false;

  QString pending_;
  CharState pendingChars_;
  bool paragraphHasContent_ = false;
  std::size_t paragraphs_ = 0;  // paragraphs ended by "\par"
  bool bullet_ = false;
  bool previousWasBullet_ = false;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  // Owned by the document, not by the reader.
  QTextList* list_ = nullptr;
};

}  // namespace

// Replaces whatever the document held. The bytes are only viewed, so they must stay alive until
// the call returns.
bool ReadRtf(std::string_view bytes, QTextDocument& document) {
  Reader reader(bytes, document);
  return reader.Run();
}

// The match is exact, so leading blanks or capitals fail it. Text shorter than five characters
// simply compares unequal.
bool LooksLikeRtf(std::string_view text) { return text.substr(0, 5) == "{\\rtf"; }

bool LooksLikeRtf(const QString& text) { return text.startsWith(QLatin1String("{\\rtf")); }
