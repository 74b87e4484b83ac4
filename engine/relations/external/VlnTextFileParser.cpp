// Delimited-text reading and writing (see VlnTextFileParser.h).
#include "engine/relations/external/VlnTextFileParser.h"

#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
// The cast matters where char is signed: 0xE4 would be negative there, compare below the blank and
// be trimmed off as a control character.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

void TTextFileParser::Open(const std::string& name, char quote, char separator, bool oem) {
  if (separator == '\0') throw ETextFileParser(std::string("Null-character is not allowed as a separator"));
  fileName_ = name;
  quote_ = quote;
  separator_ = separator;
  oem_ = oem;
  if (write_) {
    writer_ = std::make_unique<TExtFileWriter>(fs_, name);
    // There is no reader in writing mode, and a ReadRecord call would report the end as well.
    state_ = kParseEnd;
    return;
  }
  reader_ = std::make_unique<TExtFileReader>(fs_, name);
  // Loads the first byte, because ReadRecord and ReadValue expect the look-ahead to be filled
  // already.
  Advance();
}

void TTextFileParser::Close() {
  if (writer_) writer_->Close();
  writer_.reset();
  reader_.reset();
  atEnd_ = true;
  lookAhead_ = 0;
}

void TTextFileParser::Rewind() {
  if (!reader_) return;
  reader_->Rewind();
  // The look-ahead still holds a byte from the old position and must be fetched again, or it would
  // become the start of the first record.
  Advance();
}

int64_t TTextFileParser::Position() const {
  if (writer_) return writer_->Position();
  return reader_ ? reader_->Position() : 0;
}

int64_t TTextFileParser::Size() const {
  if (writer_) return writer_->Position();
  return reader_ ? reader_->Size() : 0;
}

void TTextFileParser::Advance() {
  const int c = reader_ ? reader_->Get() : -1;
  atEnd_ = c < 0;
  // A NUL byte of the file turns into a blank, so NUL here stands only for the end.
  lookAhead_ = atEnd_ ? '\0' : c == 0 ? ' ' : static_cast<char>(c);
}

void TTextFileParser::SkipLineEnds() {
  while (!atEnd_ && IsLineEnd(lookAhead_)) Advance();
}

std::string TTextFileParser::ReadValue() {
  std::string value;
  // A quote counts only as the very first byte of a value; after a leading blank the value is read
  // as plain and keeps its quotes.
  if (quote_ != '\0' && !atEnd_ && lookAhead_ == quote_) {
    Advance();
    while (!atEnd_) {
      if (lookAhead_ == quote_) {
        Advance();
        // The byte after a quote decides. For "x""y" the second quote of the pair is still in the
        // look-ahead and is added once, giving x"y; after the last quote something else follows
        // and the value ends.
        if (atEnd_ || lookAhead_ != quote_) break;
      }
      value += lookAhead_;
      Advance();
    }
  } else {
    while (!atEnd_ && lookAhead_ != separator_ && !IsLineEnd(lookAhead_)) {
      value += lookAhead_;
      Advance();
    }
    // Only plain values are trimmed; blanks inside quotes are data and stay.
    size_t a = 0;
    size_t b = value.size();
    while (a < b && IsBlankOrControl(value[a])) ++a;
    while (b > a && IsBlankOrControl(value[b - 1])) --b;
    value = value.substr(a, b - a);
  }
  while (!atEnd_ && lookAhead_ != separator_ && !IsLineEnd(lookAhead_)) Advance();
  // Converted after splitting, so quote and separator are compared with the file's raw bytes.
  // WriteRecord does no such conversion and writes the bytes it is given.
  if (oem_) VlnOemToAnsiStr(value);
  return value;
}

void TTextFileParser::ReadRecord(std::vector<std::string>& values) {
  values.clear();
  if (!reader_ || atEnd_) {
    state_ = kParseEnd;
    return;
  }
  try {
    // A record has one value more than it has separators: ",," gives three empty values, and "a;"
    // at the end of the file gives "a" and an empty one.
    values.push_back(ReadValue());
    while (!atEnd_ && lookAhead_ == separator_) {
      Advance();
      values.push_back(ReadValue());
    }
    SkipLineEnds();
    state_ = kParseRecord;
  } catch (const Exception&) {
    state_ = kParseFailed;
  }
}

void TTextFileParser::WriteRecord(const std::vector<std::string>& values) {
  if (!writer_) VlnRaiseEngineError(3, fileName_);
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += separator_;
    // The separator is already written at this point, so an empty value still keeps its place: a,
    // empty, b becomes "a",,"b".
    if (values[i].empty()) continue;
    if (quote_ == '\0') {
      line += values[i];
      continue;
    }
    line += quote_;
    for (char c : values[i]) {
      line += c;
      if (c == quote_) line += c;
    }
    line += quote_;
  }
  line += "\r\n";
  writer_->Write(line);
}
