// The shared column and row lists of file tables and the delimited-text
// table (see VlnExtTable.h).
#include "engine/relations/external/VlnExtTable.h"

#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"

std::string TExternalTable::Format(const char* pattern, const std::string& argument) {
  // Only the first %s is replaced and the result is not searched again, so a file name that itself
  // contains %s stays intact.
  std::string text = pattern;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

std::string TExternalTable::WithDefaultExtension(const std::string& name, const char* extension) {
  return VlnSplitFileName(name).extension.empty() ? name + extension : name;
}

// --- TFileTable ----------------------------------------------------------------------------

std::string TFileTable::ColumnName(int i) { return InRange(i) ? names_[static_cast<size_t>(i)] : std::string(); }
int TFileTable::ColumnType(int i) { return InRange(i) ? types_[static_cast<size_t>(i)] : 0; }
int TFileTable::ColumnSize(int i) { return InRange(i) ? sizes_[static_cast<size_t>(i)] : 0; }

std::u16string TFileTable::GetValue(int i) {
  // The check is against the row, not the column list, so a missing value reads as empty text.
  return i >= 0 && static_cast<size_t>(i) < row_.size() ? hvAnsiToWide(row_[static_cast<size_t>(i)]) : std::u16string();
}

void TFileTable::SetValue(int i, const std::u16string& text) {
  if (i < 0) return;
  // Grows the row up to the index, leaving skipped cells empty; the column count sets no limit
  // here.
  if (row_.size() <= static_cast<size_t>(i)) row_.resize(static_cast<size_t>(i) + 1);
  row_[static_cast<size_t>(i)] = hvWideToAnsi(text);
}

void TFileTable::Append() {
  if (!WritingMode) Raise("Must be in writing mode to append", 0);
  // Gives every column an empty cell, so that values of the previous row do not carry over into
  // columns left unset.
  for (size_t i = 0; i < static_cast<size_t>(ColumnCount()); ++i) {
    if (i < row_.size()) row_[i].clear();
    else row_.emplace_back();
  }
}

void TFileTable::AddColumn(const std::string& name, int type, int size) {
  names_.push_back(name);
  types_.push_back(type);
  sizes_.push_back(size);
}

void TFileTable::PadRow() {
  // Records with too few fields are filled with empty values; longer ones keep their extra cells.
  if (row_.size() < static_cast<size_t>(ColumnCount())) row_.resize(static_cast<size_t>(ColumnCount()));
}

// --- TPlainTextTable -----------------------------------------------------------------------

void TPlainTextTable::Open() {
  parser_ = std::make_unique<TTextFileParser>(fs_, WritingMode);
  parser_->Open(WithDefaultExtension(FileName, ".txt"), Quote, Separator, CharSet == 1);
  if (WritingMode) {
    if (FirstLineNames) {
      row_ = names_;
      // The names go into the row directly and not through SetValue, so their OEM conversion has
      // to happen here before Post.
      if (CharSet == 1)
        for (std::string& n : row_) VlnAnsiToOemStr(n);
      Post();
    }
    return;
  }
  // The first record fixes the number of columns even when it holds data. In that case a line of
  // two values gives Column1 and Column2, and First rewinds so the line is read again as a row.
  parser_->ReadRecord(row_);
  names_.clear();
  types_.clear();
  sizes_.clear();
  for (size_t i = 0; i < row_.size(); ++i)
    AddColumn(FirstLineNames ? row_[i] : "Column" + std::to_string(i + 1), kTypeString, 0);
}

void TPlainTextTable::Close() {
  if (parser_) parser_->Close();
  parser_.reset();
}

int TPlainTextTable::ReadRow() {
  parser_->ReadRecord(row_);
  PadRow();
  // Reaching the end also returns 0, so callers must ask Eof before using the row.
  return parser_->State() == kParseFailed ? -1 : 0;
}

int TPlainTextTable::First() {
  if (!parser_) return -1;
  parser_->Rewind();
  // Skips the line of names, which would otherwise come back as the first row.
  if (FirstLineNames) parser_->ReadRecord(row_);
  return ReadRow();
}

int TPlainTextTable::Next() { return parser_ ? ReadRow() : -1; }

// A failed parse does not count as the end, so a loop has to check the result of First and Next as
// well.
bool TPlainTextTable::Eof() { return !parser_ || parser_->State() == kParseEnd; }
int64_t TPlainTextTable::Size() { return parser_ ? parser_->Size() : 0; }
int64_t TPlainTextTable::Position() { return parser_ ? parser_->Position() : 0; }

void TPlainTextTable::SetValue(int i, const std::u16string& text) {
  TFileTable::SetValue(i, text);
  // The base class has stored ANSI text and made the row long enough, so it can be converted in
  // place. It ignores negative indexes, hence the check here.
  if (CharSet == 1 && i >= 0) VlnAnsiToOemStr(row_[static_cast<size_t>(i)]);
}

void TPlainTextTable::Post() {
  // Raise throws, so the parser is not touched before Open or in reading mode. The row stays
  // filled after writing, and Append clears it for the next one.
  if (!parser_ || !WritingMode) Raise("Cannot post in non-writing mode", 0);
  parser_->WriteRecord(row_);
}
