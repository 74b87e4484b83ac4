/*
 * Prints one line of a byte-coded template: it walks the codes, asks language_ for the values and
 * sends text, breaks and pictures to out_. Text gathers in pending_ until Flush wraps and prints
 * it or Aligned sets it into a fixed width, so a suffix or a joined item can still change it. Text
 * that finds no room on a page waits in an overflow slot; while HasOverflowText holds, the same
 * bytes must be printed again, and that pass prints the rests in place of fresh values. DetailLoop
 * re-enters PrintTemplateLine for each record, so the state of a line is saved and restored around
 * every call.
 */
#include "language/print/VlnTemplateLine.h"

#include <algorithm>
#include <cmath>

#include "foundation/VlnCollation.h"
#include "foundation/VlnNumberText.h"
#include "foundation/hvCodePage.h"
#include "language/print/VlnPrintHooks.h"

namespace {

// "(" too: the compiler keeps a "$(...)" item in its parentheses, which the
// solver reads as one operand.
bool IsExpressionCode(uint8_t b) {
  if (b == '(' || b == 'A' || b == 181 || b == 206 || b == 207 || b == 227 || b == 251 || b == 255) return true;
  return (b >= 200 && b <= 204) || (b >= 209 && b <= 211) || (b >= 213 && b <= 217) || (b >= 219 && b <= 223) ||
         (b >= 231 && b <= 235);
}

}  // namespace

bool VlnIsTemplateExpression(uint8_t code) { return IsExpressionCode(code); }

namespace {

// These codes yield an empty text, yet they still pass through ValueItem and so use up an overflow
// slot number like any other value.
bool IsEmptyValueCode(uint8_t b) { return b == 164 || (b >= 178 && b <= 180) || b == 212; }

size_t CountPrintable(std::u16string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char16_t c) { return c > 31; }));
}

// Drops codes below 21, so that control codes in pending text add no width when Measure uses the
// result.
std::u16string Printable(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c >= 21) out += c;
  return out;
}

// Decimals are clamped to 0..11. A field keeps its count in four bits, so a stored 15 comes out as
// 11.
std::u16string NumberText(double x, int decimals, bool thousands) {
  decimals = std::clamp(decimals, 0, 11);
  return hvAnsiToWide(VlnFormatFloat(0, decimals, thousands ? '.' : 0, x, ' ', ','));
}

}  // namespace

int32_t TVlnTemplateLine::Measure(std::u16string_view text) const { return out_.TextWidth(Printable(text)); }

bool TVlnTemplateLine::PendingBlank() const {
  return std::all_of(pending_.begin(), pending_.end(), [](char16_t c) { return c <= 32; });
}

// X is 0 while nothing has started the line, and the left margin must then be taken off as well.
// With a page of 1000, a right margin of 50 and a left one of 100, X 0 leaves 850 and X 300 leaves
// 650.
int32_t TVlnTemplateLine::WidthToMargin() const {
  int32_t w = out_.PageWidth() - out_.RightMargin() - out_.X();
  if (out_.X() == 0) w -= out_.LeftMargin();
  return w;
}

bool TVlnTemplateLine::HasOverflowText() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const TSlot& s) { return s.Used; });
}

void TVlnTemplateLine::ClearOverflowSlots() { slots_ = {}; }

// LineBreak sets the slots aside around a page break. A template line printed during the break
// would otherwise take itself for a continuation and use up the rests of the interrupted line.
void TVlnTemplateLine::PushOverflowSlots() {
  pushedSlots_.push_back(slots_);
  slots_ = {};
}

void TVlnTemplateLine::PopOverflowSlots() {
  if (pushedSlots_.empty()) return;
  slots_ = pushedSlots_.back();
  pushedSlots_.pop_back();
}

// Sets up the first line of a run: code 128 makes no break while firstLine_ is set, and the first
// '!' has no earlier line to match.
void TVlnTemplateLine::StartRun() {
  firstLine_ = true;
  lastLine_.clear();
}

// Returns 0 or the status that stopped the line; GridStep, rules and text all go out as the codes
// are met. With collect set, the finished text is appended to collected_ and left unprinted, which
// DetailLoop uses to sort or join rows.
int16_t TVlnTemplateLine::PrintTemplateLine(std::string_view bytes, bool collect) {
  if (!out_.IsSetUp()) return 0;
  if (!out_.CheckPageSize()) return out_.Status();
  if (out_.Status() != 0) return out_.Status();

  // From here to the restores at the end, the caller's line state lives in locals, because a
  // detail loop calls this method in the middle of its own line. lastLine_ and the slots are left
  // out on purpose of the scheme: they have to carry over from one line to the next.
  const std::u16string callerPending = std::move(pending_);
  const bool callerBlank = lineBlank_, callerCollect = collect_, callerContinuation = continuation_;
  const int callerDeferred = deferred_, callerItems = items_;
  const int32_t callerLowest = lowestY_, callerLineLeft = lineLeftMargin_;
  const int16_t callerStatus = status_;
  const size_t callerStatusPosition = statusPosition_;

  lineLeftMargin_ = out_.LeftMargin();
  pending_.clear();
  lineBlank_ = true;
  deferred_ = 0;
  lowestY_ = 0;
  items_ = 0;
  status_ = 0;
  statusPosition_ = 0;
  collect_ = collect;
  continuation_ = HasOverflowText();

  Interpret(bytes);

  if (collect_) {
    collected_.push_back(pending_);
    pending_.clear();
  } else {
    Flush();
    // Items with a P number put the cursor back to their top, so the line ends below the deepest
    // of them and the next line can't print over it.
    if (lowestY_ > out_.Y()) out_.SetY(lowestY_);
    // Breaks held back by '\\' are made only now, when all items of the line are out. They count
    // as mid-line, so each may turn the page.
    for (; deferred_ > 0 && status_ == 0; --deferred_) {
      LineBreak(true);
      out_.SetX(0);
    }
  }
  firstLine_ = false;

  const int16_t status = status_;
  const size_t position = statusPosition_;
  out_.SetLeftMarginUnits(lineLeftMargin_);
  pending_ = callerPending;
  lineBlank_ = callerBlank, collect_ = callerCollect, continuation_ = callerContinuation;
  deferred_ = callerDeferred, items_ = callerItems, lowestY_ = callerLowest, lineLeftMargin_ = callerLineLeft;
  status_ = callerStatus;
  statusPosition_ = callerStatusPosition;
  // Kept after the caller's state is back, so the position can still be read. It counts from 1; 0
  // means that the line had no error.
  reportedPosition_ = status != 0 ? position : 0;
  return status;
}

void TVlnTemplateLine::Interpret(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size() && status_ == 0) {
    const uint8_t b = static_cast<uint8_t>(bytes[pos]);
    const size_t at = pos;
    switch (b) {
      case '!':
        // A text equal to the last one becomes blanks of the same count: after "Smith", a second
        // "Smith" prints as five spaces, while "Jones" is printed and becomes the text to compare
        // with.
        if (pending_ == lastLine_) {
          lastLineEmptyBang_ = lastLine_.empty();
          pending_ = std::u16string(CountPrintable(pending_), u' ');
        } else {
          lastLineEmptyBang_ = false;
          lastLine_ = pending_;
        }
        ++pos;
        break;
      case '/':
        Flush();
        ++pos;
        // LineBreak is told whether codes follow. A break at the very end of the template may
        // leave the page change undone, one in the middle may not.
        LineBreak(pos < bytes.size());
        break;
      case '\\':
        Flush();
        ++pos;
        // On a line that is still blank the break is put off to the end of the template, so later
        // items can still print on this line.
        if (!lineBlank_) LineBreak(pos < bytes.size());
        else ++deferred_;
        break;
      case 134:
        Flush();
        ++pos;
        // Like '\\', but on a blank line the break is dropped instead of put off.
        if (!lineBlank_) LineBreak(pos < bytes.size());
        break;
      case 128:
        ++pos;
        if (!lineBlank_ && !firstLine_ && !lastLineEmptyBang_) LineBreak(pos < bytes.size());
        break;
      case 135:
        ++pos;
        // With an expression behind it, this code drops the pending text when the result is the
        // number 0; other results and types leave it alone. Without one it drops pending text that
        // is blank.
        if (pos < bytes.size() && static_cast<uint8_t>(bytes[pos]) == 216) {
          TVlnTemplateValue value;
          status_ = language_->Evaluate(bytes, pos, !continuation_, value);
          const bool isNumber = value.Type == TVlnTemplateValue::kFloat || value.Type == TVlnTemplateValue::kInteger;
          if (status_ == 0 && isNumber && value.Number == 0) pending_.clear();
        } else if (PendingBlank()) {
          pending_.clear();
        }
        break;
      default:
        Item(bytes, pos);
        break;
    }
    // Only the first failing code sets the position, and at + 1 keeps 0 free for "none".
    if (status_ != 0 && statusPosition_ == 0) statusPosition_ = at + 1;
    if (pos <= at && status_ == 0) status_ = kVlnTemplateBadCode;  // never stands still
  }
}

void TVlnTemplateLine::Item(std::string_view bytes, size_t& pos) {
  bool append = false;
  uint8_t b = static_cast<uint8_t>(bytes[pos]);
  // A leading '+' or ',' joins the item to the pending text, so both are wrapped or aligned as
  // one. With "Smith" pending, ',' and a value "John" give "Smith, John".
  if (b == '+' || b == ',') {
    append = true;
    ++pos;
    if (b == ',') pending_ += u", ";
    if (pos >= bytes.size()) return;
    b = static_cast<uint8_t>(bytes[pos]);
  }
  // Earlier text must go out before a new item, or the new item's suffix would align both
  // together. A font switch is itself pending text, so 'H' doesn't flush.
  if (!append && !collect_ && (b != 'H' && b != ')')) Flush();
  switch (b) {
    case ')':
      ++pos;
      return;
    case 'E':
      pos = std::min(bytes.size(), pos + 2);
      return;
    case 'H': {
      if (pos + 1 >= bytes.size()) {
        status_ = kVlnTemplateBadCode;
        return;
      }
      const size_t n = static_cast<uint8_t>(bytes[pos + 1]);
      const size_t end = std::min(bytes.size(), pos + 2 + n);
      const std::u16string name = hvAnsiToWide(bytes.substr(pos + 2, end - pos - 2));
      // The layout is switch, length, name. Flush knows a lone font switch by this length, so the
      // two must change together.
      pending_ += kVlnPrintFontSwitch;
      pending_ += static_cast<char16_t>(name.size());
      pending_ += name;
      pos = end;
      return;
    }
    case 'I': {
      ++pos;
      int32_t n = 0;
      status_ = language_->ReadNumber(bytes, pos, n);
      // Scaled once, by the rule itself.
      if (status_ == 0) out_.HorizontalLine(n - 1);
      return;
    }
    case 'J':
      ++pos;
      out_.GridStep();
      return;
    case 'K':
      ++pos;
      out_.EndVerticalLines();
      return;
    case 'L':
      ++pos;
      // X 0 stands for an unstarted line; the step has to count from the left margin, not from the
      // page edge.
      if (out_.X() == 0) out_.SetX(out_.LeftMargin());
      out_.SetX(out_.X() + out_.DX());
      return;
    case 185: {
      if (pos + 4 > bytes.size()) {
        status_ = kVlnTemplateBadColumn;
        pos = bytes.size();
        return;
      }
      const uint8_t kind = static_cast<uint8_t>(bytes[pos + 1]);
      // The reference is stored low byte first: bytes 5 and 1 give 261.
      const uint16_t ref = static_cast<uint16_t>(static_cast<uint8_t>(bytes[pos + 2]) |
                                                 (static_cast<uint8_t>(bytes[pos + 3]) << 8));
      pos += 4;
      TVlnTemplateValue value;
      // A continuation doesn't read the field again, since ValueItem replaces the value with the
      // saved rest or with nothing.
      if (!continuation_) status_ = language_->ReadField(kind, ref, value);
      if (status_ == 0) ValueItem(bytes, pos, value, true);
      return;
    }
    case 218:
      DetailLoop(bytes, pos);
      return;
    case 254: {
      ++pos;
      TVlnTemplateValue value;
      status_ = language_->ReadLinkField(bytes, pos, value);
      if (status_ == 0) ValueItem(bytes, pos, value, true);
      return;
    }
    default:
      break;
  }
  if (IsEmptyValueCode(b)) {
    ++pos;
    TVlnTemplateValue value;  // an empty text, never the previous value
    ValueItem(bytes, pos, value, false);
    return;
  }
  if (IsExpressionCode(b)) {
    TVlnTemplateValue value;
    status_ = language_->Evaluate(bytes, pos, !continuation_, value);
    if (status_ == 0) ValueItem(bytes, pos, value, false);
    return;
  }
  status_ = kVlnTemplateBadCode;
}

void TVlnTemplateLine::ValueItem(std::string_view bytes, size_t& pos, TVlnTemplateValue& value, bool isField) {
  // Values are numbered in template order, which ties a rest to its item: the same bytes give the
  // same numbers on every pass. Anything that skips ValueItem for a value on one pass only would
  // hand rests to the wrong items.
  const int slot = items_++;
  if (continuation_) {
    value = TVlnTemplateValue{};
    if (slot < kVlnOverflowSlots && slots_[static_cast<size_t>(slot)].Used) {
      TSlot& s = slots_[static_cast<size_t>(slot)];
      if (isField) {
        out_.SetStyles(s.Styles);
        if (!s.Font.empty()) out_.SelectFont(s.Font, true);
      }
      // The slot is emptied before the text is printed. If the rest is too long again, MultiLine
      // fills the same slot anew, and otherwise the line comes to an end.
      value.Text = std::move(s.Rest);
      s = TSlot{};
    }
  }
  // The suffix is read on a continuation too, even for an empty value, because pos has to move
  // past it.
  const TSuffix suffix = ReadSuffix(bytes, pos);
  if (status_ != 0) return;
  ApplyValue(bytes, pos, value, suffix);
}

// Reads a format character with its four numbers and an optional fill, then 'F', then '!'. All but
// 'F' need the format character, and a negative number means that it wasn't given.
TVlnTemplateLine::TSuffix TVlnTemplateLine::ReadSuffix(std::string_view bytes, size_t& pos) {
  TSuffix s;
  if (pos + 1 < bytes.size()) {
    const char c = bytes[pos];
    if (c == ':' || c == 'X' || c == 'Y' || c == 'Z') {
      s.Format = static_cast<char16_t>(c);
      ++pos;
      for (int32_t* n : {&s.M, &s.N, &s.O, &s.P}) {
        if (pos >= bytes.size()) {
          status_ = kVlnTemplateBadCode;
          return s;
        }
        status_ = language_->ReadNumber(bytes, pos, *n);
        if (status_ != 0) return s;
      }
      if (pos < bytes.size() && (bytes[pos] == '.' || bytes[pos] == '_')) s.Fill = static_cast<char16_t>(bytes[pos++]);
    }
  }
  if (pos < bytes.size() && bytes[pos] == 'F') {
    s.Thousands = true;
    ++pos;
  }
  // Without a format the '!' is left in place, and Interpret then applies it to the whole pending
  // text.
  if (s.Format != 0 && pos < bytes.size() && bytes[pos] == '!') {
    s.Suppress = true;
    ++pos;
  }
  return s;
}

void TVlnTemplateLine::ApplyValue(std::string_view bytes, size_t pos, TVlnTemplateValue& value,
                                  const TSuffix& raw) {
  TSuffix suffix = raw;
  // Only M is scaled here, as N serves as a count of decimals or lines. M of -2 asks for the room
  // up to the right margin; other negative values stay and mean no width.
  if (suffix.M >= 0) suffix.M = out_.ScaleX(suffix.M);
  else if (suffix.M == -2) suffix.M = WidthToMargin();
  const int slot = items_ - 1;

  if (value.Type == TVlnTemplateValue::kBlob || value.PictureFile) {
    Picture(value, raw);
    return;
  }
  if (value.Type == TVlnTemplateValue::kMemo) {
    if (continuation_ && value.Text.empty()) return;
    MemoBox(value.Text, suffix.M, suffix.N, suffix.O > 0 ? out_.ScaleX(suffix.O) : -1);
    return;
  }
  if (value.Type == TVlnTemplateValue::kFloat || value.Type == TVlnTemplateValue::kInteger) {
    if (!continuation_) {
      int decimals;
      // The field's own decimals win unless both a width and N are given. A field with 2 decimals
      // prints 0 of them with M 80 and N 0, but 2 when N is negative.
      if (value.Decimals >= 0) decimals = suffix.M < 0 || raw.N < 0 ? (value.Decimals & 15) : raw.N;
      else decimals = raw.N >= 0 ? raw.N : 0;
      if (value.Type == TVlnTemplateValue::kInteger && value.Decimals < 0 && raw.N < 0) decimals = 0;
      value.Text = NumberText(value.Number, decimals, suffix.Thousands);
    }
    pending_ += value.Text;
    if (!value.Text.empty()) lineBlank_ = false;
    // With ':' numbers go to the right (2), while text further down goes to the left (1). X
    // centres (3), Y goes left and Z right for both.
    if (suffix.Format == u':') Aligned(suffix.M, suffix.Fill, 2, suffix.Suppress);
    else if (suffix.Format != 0) Aligned(suffix.M, suffix.Fill, suffix.Format == u'X' ? 3 : suffix.Format == u'Y' ? 1 : 2, suffix.Suppress);
    return;
  }
  // Text.
  if (suffix.Suppress) {
    // The comparison takes in the text already pending, so a repeated value is dropped only if
    // what stands before it is the same too.
    if (pending_ + value.Text == lastLine_) value.Text.clear();
    else lastLine_ = pending_ + value.Text;
  }
  pending_ += value.Text;
  if (!value.Text.empty() && !PendingBlank()) lineBlank_ = false;
  if (suffix.Format == 0) return;
  if (suffix.Format == u':') {
    const int32_t startY = out_.Y();
    // MultiLine prints all but the last piece and leaves that one in pending_, for Flush or
    // Aligned below.
    if (raw.N >= 0) MultiLine(bytes, pos, suffix, slot);
    if (suffix.M < 0) Flush();
    else Aligned(suffix.M, suffix.Fill, 1, suffix.Suppress);
    // With P given, the cursor goes back to the item's first line so that the next item can stand
    // beside it; lowestY_ remembers how far down this one reached.
    if (raw.P >= 0) {
      lowestY_ = std::max(lowestY_, out_.Y());
      out_.SetY(startY);
    }
    return;
  }
  Aligned(suffix.M, suffix.Fill, suffix.Format == u'X' ? 3 : suffix.Format == u'Y' ? 1 : 2, suffix.Suppress);
}

void TVlnTemplateLine::Flush() {
  // While collecting, the text stays in pending_ until PrintTemplateLine stores it.
  if (collect_) return;
  if (pending_.empty()) return;
  std::u16string text = std::move(pending_);
  pending_.clear();
  // A lone style or font switch goes straight to the output, since it is no text to wrap and must
  // not cause a line break.
  const bool style = text.size() == 1 && (text[0] == kVlnPrintBoldOn || text[0] == kVlnPrintBoldOff ||
                                         text[0] == kVlnPrintItalicOn || text[0] == kVlnPrintItalicOff);
  const bool font = text.size() >= 2 && text[0] == kVlnPrintFontSwitch && text.size() == 2u + text[1];
  if (style || font) {
    out_.PrintText(text);
    out_.CheckPageSize();
    return;
  }
  while (!text.empty() && status_ == 0) {
    int32_t width = out_.PageWidth() - out_.RightMargin() - out_.X();
    if (out_.X() == 0) width -= out_.LeftMargin();
    std::u16string first, rest;
    // If the line already holds something, a word that doesn't fit may move down whole. Wrap
    // reports that with an empty first part and a rest equal to the text.
    Wrap(text, width, out_.X() > out_.LeftMargin(), first, rest);
    out_.PrintText(first);
    if (rest.empty() || rest == text) {
      if (rest == text && !rest.empty()) {
        // The whole text moved to the next line.
        LineBreak(true);
        out_.SetX(out_.LeftMargin());
        text = std::move(rest);
        // On the fresh line moveWord is false, so Wrap has to cut the word; otherwise the loop
        // could move it down for ever.
        Wrap(text, width, false, first, rest);
        out_.PrintText(first);
        if (rest.empty()) break;
      } else {
        break;
      }
    }
    LineBreak(true);
    out_.SetX(out_.LeftMargin());
    text = std::move(rest);
  }
}

// Splits text into what fits in width and the rest. It tries a line end in the text first, then
// the last blank, then moving the whole text down, then the last hyphen, and at last a cut inside
// the word.
void TVlnTemplateLine::Wrap(std::u16string_view text, int32_t width, bool moveWord, std::u16string& first,
                            std::u16string& rest) const {
  const bool hasBreak = text.find_first_of(u"\r\n") != std::u16string_view::npos;
  if (!hasBreak && Measure(text) <= width) {
    first = std::u16string(text);
    rest.clear();
    return;
  }
  size_t i = 0;
  std::u16string part;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      first = std::u16string(text.substr(0, i + 1));
      size_t next = i + 1;
      if (c == u'\r' && next < text.size() && text[next] == u'\n') ++next;
      rest = std::u16string(text.substr(next));
      return;
    }
    part += c;
    // Stops with i at the first character that no longer fits. Control codes below 21 add no width
    // and need no measuring.
    if (c >= 21 && Measure(part) > width) break;
  }
  if (i >= text.size()) {
    first = std::u16string(text);
    rest.clear();
    return;
  }
  // The blank at the break is dropped. If ten characters of "one two three" fit, the last blank
  // before them is at 7, giving "one two" and "three".
  const size_t blank = text.substr(0, i).find_last_of(u' ');
  if (blank != std::u16string_view::npos && blank > 0) {
    first = std::u16string(text.substr(0, blank));
    rest = std::u16string(text.substr(blank + 1));
    return;
  }
  if (moveWord) {
    first.clear();
    rest = std::u16string(text);
    return;
  }
  const size_t hyphen = text.substr(0, i).find_last_of(u'-');
  // The hyphen stays on the upper line. At least one character is taken even if none fits, so
  // callers always get on.
  size_t cut = hyphen != std::u16string_view::npos ? hyphen + 1 : std::max<size_t>(i, 1);
  first = std::u16string(text.substr(0, cut));
  rest = std::u16string(text.substr(cut));
}

// midLine says that more of the line follows. A page break is made here only then, or for rows of
// a detail loop that has a header.
void TVlnTemplateLine::LineBreak(bool midLine) {
  if (collect_) return;
  const bool pageFull = out_.IsPageFull(1);
  if (!midLine && pageFull && !detailHeader_.empty() && !inDetail_) return;
  out_.NewLine();
  lineBlank_ = true;
  if (!(midLine || (inDetail_ && !detailHeader_.empty())) || !out_.IsPageFull(1)) return;
  const int32_t left = out_.LeftMargin();
  out_.SetLeftMarginUnits(lineLeftMargin_);
  // The page break may print through this object, so slots, margin and continuation flag are put
  // in order first, and slots and margin are brought back after it.
  PushOverflowSlots();
  continuation_ = false;
  language_->PageBreak();
  PopOverflowSlots();
  out_.SetX(0);
  // A depth measured on the old page would push the cursor down on the new one.
  lowestY_ = 0;
  // Once a row has been printed, the text that stood before the loop is repeated on the new page,
  // at the margin of the line that holds the loop.
  if (!detailHeader_.empty() && detailPrinted_) {
    const std::u16string header = detailHeader_;
    const int32_t margin = out_.LeftMargin();
    out_.SetLeftMarginUnits(detailIndent_);
    out_.StartLine();
    out_.PrintText(header);
    out_.NewLine();
    out_.SetLeftMarginUnits(margin);
  }
  out_.SetLeftMarginUnits(left);
}

void TVlnTemplateLine::Aligned(int32_t width, char16_t fill, int alignment, bool suppressed) {
  if (collect_) return;
  std::u16string text = std::move(pending_);
  pending_.clear();
  if (out_.HasFile() && out_.Mode() == kVlnPrintModeHtml) {
    const int32_t cell = std::max(out_.CellWidth(), 1);
    // Padding is counted in character cells: width 100 with cells of 10 and 4 characters gives 6
    // blanks, centred as 3 and 3. A longer text gives a negative n and is neither padded nor cut.
    int64_t n = width / cell - static_cast<int64_t>(CountPrintable(text));
    std::string front, behind;
    for (int64_t i = 0; i < n; ++i) {
      const bool toFront = alignment == 2 || (alignment == 3 && i < n / 2);
      (toFront ? front : behind) += toFront ? "&nbsp " : " &nbsp";
    }
    if (!behind.empty()) behind += " ";
    out_.StartLine();
    out_.WriteRaw(front);
    out_.PrintText(text);
    out_.WriteRaw(behind);
    return;
  }
  if (out_.HasFile()) {
    const int32_t cell = std::max(out_.CellWidth(), 1);
    const size_t n = width > 0 ? static_cast<size_t>(width / cell) : 0;
    std::u16string visible = Printable(text);
    if (visible.size() > n) visible.resize(n);
    const char16_t pad = suppressed ? u' ' : fill;
    // Centring adds fill by turns, behind first: "abcd" in 7 cells with '.' becomes ".abcd..".
    bool behind = alignment != 2;
    while (visible.size() < n) {
      if (behind) visible += pad;
      else visible.insert(visible.begin(), pad);
      if (alignment == 3) behind = !behind;
    }
    out_.PrintText(visible);
    return;
  }
  if (width <= 0) return;
  if ((fill == u'.' || fill == u'_') && !suppressed) {
    // The limit of 4096 ends the filling even if the fill character has no width in the current
    // font.
    const size_t before = text.size();
    while (Measure(text) < width && text.size() < before + 4096) text += fill;
    while (text.size() > 1 && Measure(text) > width) text.pop_back();
    const size_t added = text.size() > before ? text.size() - before : 0;
    std::u16string core = text.substr(0, text.size() - added);
    const std::u16string fills(added, fill);
    // Fill moves in front for right alignment; for centring the front gets the larger half, so 5
    // dots split into 3 and 2.
    if (alignment == 2) text = fills + core;
    else if (alignment == 3) text = std::u16string(added - added / 2, fill) + core + std::u16string(added / 2, fill);
  }
  while (text.size() > 1 && Measure(text) > width) text.pop_back();
  if (Measure(text) > width) text.clear();
  out_.StartLine();
  const int32_t start = out_.X();
  const int32_t y = out_.Y();
  // With start 100, width 80 and a text of 30, right alignment begins at 150 and centring at 125.
  if (alignment == 2) out_.SetX(start + width - Measure(text));
  else if (alignment == 3) out_.SetX(start + (width - Measure(text)) / 2);
  pending_ = text;
  Flush();
  // The next item starts at the right edge of this one, however short the text was. If Flush had
  // to break the line, the edge is counted from the left margin.
  out_.SetX(out_.Y() == y ? start + width : out_.LeftMargin() + width);
}

// Wraps pending_ into a column of at most N lines, where N 0 sets no limit. The left margin is
// moved to the item's start, or to O, so that lower lines stand under it; it is put back at the
// end.
void TVlnTemplateLine::MultiLine(std::string_view bytes, size_t pos, const TSuffix& suffix, int slot) {
  const int32_t savedLeft = out_.LeftMargin();
  out_.StartLine();
  const int32_t itemX = out_.X();
  const int32_t width = suffix.M >= 0 ? suffix.M : out_.PageWidth() - out_.RightMargin() - out_.X();
  int32_t lines = suffix.N;
  std::u16string first, rest;
  Wrap(pending_, width, false, first, rest);
  while (!rest.empty() && rest.front() == u' ') rest.erase(rest.begin());
  while (!rest.empty() && status_ == 0) {
    if (lines == 1) {
      rest.clear();  // at most N lines: the rest is dropped
      break;
    }
    // Past the last slot nothing can carry a rest: it prints on across the
    // pages.
    if (suffix.P < 0 || !out_.IsPageFull(2) || slot < 0 || slot >= kVlnOverflowSlots) {
      pending_ = first;
      Flush();
      out_.SetLeftMarginUnits(suffix.O > 0 ? out_.ScaleX(suffix.O) : itemX);
      LineBreak(true);
      out_.PrintText(u"");
      if (lines > 0) --lines;
      std::u16string text = std::move(rest);
      Wrap(text, width, false, first, rest);
      while (!rest.empty() && rest.front() == u' ') rest.erase(rest.begin());
    } else {
      // P was given and the page is nearly full: the rest waits with its font and styles for the
      // next pass over the same template.
      TSlot& s = slots_[static_cast<size_t>(slot)];
      s.Used = true;
      s.Styles = out_.SuspendStyles();
      s.Font = out_.CurrentFont();
      s.Rest = std::move(rest);
      rest.clear();
      break;
    }
  }
  pending_ = first;
  // A text shorter than N lines still takes up N. With N 4 and two lines of text, lines is 3 here
  // and two breaks follow, put off to the end of the template if '\\' comes next.
  if (lines > 1) {
    if (pos < bytes.size() && bytes[pos] == '\\') {
      deferred_ += lines - 1;
    } else {
      Flush();
      for (int32_t i = 1; i < lines && status_ == 0; ++i) {
        LineBreak(true);
        out_.PrintText(u"");
      }
    }
  }
  out_.SetLeftMarginUnits(savedLeft);
}

void TVlnTemplateLine::MemoBox(const std::u16string& text, int32_t width, int32_t lines, int32_t indent) {
  if (collect_) return;
  Flush();
  const int32_t savedLeft = out_.LeftMargin();
  out_.StartLine();
  const int32_t startX = out_.X();
  out_.SetLeftMarginUnits(startX);
  // The limit is a right edge: the start plus the width, or the margin.
  const int32_t limit = width > 0 ? startX + width : out_.PageWidth() - out_.RightMargin();
  int printed = 0;
  // Returns false once the box has its lines or an error came up, which ends both loops below.
  // Lines of 0 or less set no limit.
  auto newLine = [&]() {
    ++printed;
    if (lines > 0 && printed >= lines) return false;
    LineBreak(true);
    out_.SetLeftMarginUnits(indent > 0 ? indent : startX);
    out_.SetX(out_.LeftMargin());
    return status_ == 0;
  };
  std::u16string_view rest = text;
  bool open = true;
  while (open && status_ == 0) {
    size_t end = rest.find_first_of(u"\r\n");
    std::u16string_view run = rest.substr(0, end);
    while (open && !run.empty()) {
      const int32_t room = limit - out_.X();
      size_t take = run.size();
      if (Measure(run) > room) {
        take = 0;
        for (size_t i = 1; i <= run.size(); ++i) {
          if (Measure(run.substr(0, i)) > room) break;
          take = i;
        }
        // Goes back from the longest run that fits to a place after a hyphen or before a blank. If
        // there is none, the word is cut where the room ends.
        size_t breakAt = take;
        while (breakAt > 0 && !(run[breakAt - 1] == u'-' ||
                                (breakAt < run.size() && (run[breakAt] == u' ' || run[breakAt] == u'\t') &&
                                 run[breakAt - 1] != u' ')))
          --breakAt;
        if (breakAt > 0) take = breakAt;
        // At the left margin one character is forced out, or a box too narrow for it would never
        // end. Further right, taking nothing is fine, as the next line has more room.
        if (take == 0 && out_.X() <= out_.LeftMargin()) take = 1;
      }
      out_.PrintText(run.substr(0, take));
      run.remove_prefix(take);
      while (!run.empty() && (run.front() == u' ' || run.front() == u'\t')) run.remove_prefix(1);
      if (!run.empty()) open = newLine();
    }
    if (end == std::u16string_view::npos) break;
    size_t next = end + 1;
    // A CR and LF pair is one line end, in either order; two equal characters are two and leave an
    // empty line.
    if (next < rest.size() && rest[end] != rest[next] && (rest[next] == u'\r' || rest[next] == u'\n')) ++next;
    rest.remove_prefix(next);
    if (open) open = newLine();
  }
  out_.SetLeftMarginUnits(savedLeft);
}

void TVlnTemplateLine::Picture(const TVlnTemplateValue& value, const TSuffix& raw) {
  // The first pass has already drawn the picture, so a continuation skips it.
  if (continuation_ || raw.M < 0) return;
  const int32_t width = out_.ScaleX(raw.M);
  if (width <= 0) return;
  if (out_.X() == 0) out_.SetX(out_.LeftMargin());
  const int32_t height = raw.N > 0 ? out_.ScaleY(raw.N) : width;
  if (!out_.HasFile()) {
    std::string bytes;
    int32_t kind = 0;
    bool draw = false;
    if (value.PictureFile) {
      draw = language_->ReadPictureFile(value.Text, bytes);
    } else if (value.Bytes.size() >= 2) {
      // The first two bytes form a code, low byte first. Odd codes name a picture file from byte 4
      // on, even ones carry the picture from byte 2 on: 3 and 4 both give kind 2, once from a file
      // and once from the value.
      const int code = static_cast<uint8_t>(value.Bytes[0]) | (static_cast<uint8_t>(value.Bytes[1]) << 8);
      kind = (code + 1) / 2;
      if (code % 2 == 1) {
        const std::u16string name = value.Bytes.size() > 4 ? hvAnsiToWide(value.Bytes.substr(4)) : std::u16string();
        draw = !name.empty() && language_->ReadPictureFile(name, bytes);
      } else {
        bytes = value.Bytes.substr(2);
        draw = !bytes.empty();
      }
    }
    if (draw && !bytes.empty() && VlnPrintHooks().DrawImage)
      VlnPrintHooks().DrawImage(bytes.data(), static_cast<int32_t>(bytes.size()), kind, out_.X() + out_.ColumnOffset(),
                                out_.Y(), width, height);
  }
  // Without O the cursor goes below the picture; with it, to the right of the picture and down by
  // O. This happens for file output too, where nothing is drawn.
  if (raw.O < 0) {
    out_.SetY(out_.Y() + height);
  } else {
    out_.SetX(out_.X() + width);
    out_.SetY(out_.Y() + out_.ScaleY(raw.O));
  }
}

void TVlnTemplateLine::DetailLoop(std::string_view bytes, size_t& pos) {
  ++pos;
  // Needs 32 table bytes and the length of the row template; that length is cut to the bytes there
  // are.
  if (pos + 33 > bytes.size()) {
    status_ = kVlnTemplateBadCode;
    pos = bytes.size();
    return;
  }
  std::array<uint8_t, 32> tables{};
  for (size_t i = 0; i < 32; ++i) tables[i] = static_cast<uint8_t>(bytes[pos + i]);
  pos += 32;
  const size_t n = static_cast<uint8_t>(bytes[pos++]);
  const size_t end = std::min(bytes.size(), pos + n);
  std::string_view sub = bytes.substr(pos, end - pos);
  pos = end;
  bool sorted = false;
  if (pos < bytes.size() && bytes[pos] == 'G') {
    ++pos;
    int32_t key = 0;
    status_ = language_->ReadNumber(bytes, pos, key);
    if (status_ != 0) return;
    sorted = true;
  }
  std::u16string selection;
  // A leading 216 expression is the selection: its length is at byte 33 and its text starts at 34.
  // It is taken off so that the rows don't print it.
  if (!sub.empty() && static_cast<uint8_t>(sub[0]) == 216 && sub.size() >= 34) {
    const size_t len = static_cast<uint8_t>(sub[33]);
    const size_t stop = std::min(sub.size(), 34 + len);
    selection = hvAnsiToWide(sub.substr(34, stop - 34));
    sub.remove_prefix(stop);
  }
  bool perLine = false, joined = false;
  if (!sub.empty() && sub[0] == '/') perLine = true, sub.remove_prefix(1);
  else if (!sub.empty() && sub[0] == ',') joined = true, sub.remove_prefix(1);

  // 1. The header, margin and last line go aside.
  const std::u16string savedHeader = detailHeader_;
  // From here on the method must run to its end, since the restores there undo these changes; the
  // early returns all come before.
  const int32_t savedIndent = detailIndent_;
  const int32_t savedLeft = out_.LeftMargin();
  const std::u16string savedLast = lastLine_;
  const bool savedInDetail = inDetail_, savedPrinted = detailPrinted_;
  std::vector<std::u16string> savedCollected = std::move(collected_);
  collected_.clear();
  // Text before the loop serves as the header that LineBreak repeats. It is appended, so an inner
  // loop repeats the outer header as well.
  detailHeader_ += pending_;
  detailIndent_ = lineLeftMargin_;
  if (!collect_) {
    Flush();
    out_.StartLine();
    // Lines of the rows start where the loop began, not at the left margin.
    out_.SetLeftMarginUnits(out_.X());
  }
  const bool collecting = sorted || joined || collect_;
  bool firstRow = true;
  const int16_t loop = language_->ForEachDetailRecord(tables, selection, [&]() {
    inDetail_ = true;
    // The break goes between rows, never before the first. Collected rows get theirs when they are
    // printed below.
    if (perLine && !firstRow && !collecting) LineBreak(true);
    firstRow = false;
    PrintTemplateLine(sub, collecting);  // a record's status is discarded
    detailPrinted_ = true;
  });
  // A negative result carries an error: -5 becomes status 5.
  if (loop < 0) status_ = static_cast<int16_t>(-loop);
  inDetail_ = savedInDetail;
  detailPrinted_ = savedPrinted;
  lastLine_ = savedLast;

  std::vector<std::u16string> lines = std::move(collected_);
  collected_ = std::move(savedCollected);
  if (collecting && status_ == 0) {
    if (sorted)
      std::stable_sort(lines.begin(), lines.end(),
                       [](const std::u16string& a, const std::u16string& b) { return VlnCompareWStr(a, b) < 0; });
    // If the line around the loop is itself being collected, the rows go back into its pending
    // text as one piece and nothing is printed.
    if (collect_) {
      std::u16string all;
      for (size_t i = 0; i < lines.size(); ++i) all += (i > 0 && joined ? u", " : u"") + lines[i];
      pending_ += all;
    } else {
      for (size_t i = 0; i < lines.size() && status_ == 0; ++i) {
        pending_ += lines[i];
        if (joined && i + 1 < lines.size()) pending_ += u", ";
        if (!joined) {
          Flush();
          if (i + 1 < lines.size() && perLine) LineBreak(true);
        }
      }
      if (!pending_.empty() && !PendingBlank()) lineBlank_ = false;
      Flush();
    }
  }
  out_.SetLeftMarginUnits(savedLeft);
  detailHeader_ = savedHeader;
  detailIndent_ = savedIndent;
}
