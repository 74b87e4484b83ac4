// The dBase file as an external table (TDBaseTable): rows are the records
// of the .dbf in file order, deleted ones included; values pass through
// the field routines of VlnDBase.h.
#include "engine/relations/external/VlnExtTable.h"
#include "foundation/hvCodePage.h"

// Presents one dBase file as rows and columns, with records counted from 1 and column indexes from
// 0, hence the i + 1 in calls on the file. Open fills file_; First and Next go through Read, which
// loads the one record that GetValue then takes its text from. Writing goes Append, SetValue for
// the columns, then Post. The cursor is record_, and eof_ follows the last read.
void TDBaseTable::SetFileName(const std::string& name) {
  FileName = WithDefaultExtension(name, ".dbf");
}

void TDBaseTable::CopyStructure(TVlnRelation& relation, int n) {
  const int16_t s = VlnDBaseCopyStructure(file_, relation, n);
  if (s != 0) Raise(Format("Cannot copy structure to dBase table %s.", FileName), static_cast<int16_t>(-s));
}

void TDBaseTable::Open() {
  file_.Oem = CharSet == 1;
  if (WritingMode) {
    const int16_t s = VlnDBaseCreateFile(fs_, FileName, file_);
    if (s != 0) Raise(Format("Cannot create dBase file \"%s\".", FileName), static_cast<int16_t>(-s));
  } else {
    const int16_t s = VlnDBaseOpen(fs_, FileName, file_);
    if (s != 0) Raise(Format("Cannot open dBase file \"%s\".", FileName), static_cast<int16_t>(-s));
  }
  // Record 0 lies before the first one, so Next straight after Open reads record 1.
  record_ = 0;
  eof_ = !WritingMode && file_.RecordCount() == 0;
}

void TDBaseTable::Close() {
  // Closing the memo file writes its header block with the next free block number once more.
  if (WritingMode && file_.Stream) {
    VlnDBaseCloseMemoFile(file_);
    VlnDBaseCloseWrite(file_);
  }
  VlnDBaseClose(file_);
}

int TDBaseTable::Read(int32_t k) {
  // The cursor moves even when the read fails, and any non-zero status sets eof_.
  record_ = k;
  eof_ = false;
  const int16_t s = VlnDBaseReadRecord(file_, k);
  if (s != 0) eof_ = true;
  return s;
}

int TDBaseTable::First() { return Read(1); }
int TDBaseTable::Next() { return Read(record_ + 1); }

std::string TDBaseTable::ColumnName(int i) { return VlnDBaseFieldName(file_, i + 1); }

int TDBaseTable::ColumnType(int) { Raise("Abstract error", 0); }
int TDBaseTable::ColumnSize(int) { Raise("Abstract error", 0); }

int64_t TDBaseTable::Size() { return file_.Stream ? file_.Stream->Size() : 0; }

std::u16string TDBaseTable::GetValue(int i) {
  std::string text = VlnDBaseFieldText(file_, i + 1);
  // Memo text is converted by the memo reader already.
  const TDBaseField* field = file_.Field(i + 1);
  if (CharSet == 1 && field && field->Type() != 'M') VlnOemToAnsiStr(text);
  return hvAnsiToWide(text);
}

void TDBaseTable::SetValue(int i, const std::u16string& text) {
  std::string ansi = hvWideToAnsi(text);
  const TDBaseField* field = file_.Field(i + 1);
  // Memo text stays ANSI here because VlnDBaseWriteMemo converts it when file_.Oem is set; a
  // second conversion would garble umlauts.
  if (CharSet == 1 && field && field->Type() != 'M') VlnAnsiToOemStr(ansi);
  const int16_t s = VlnDBaseSetField(file_, i + 1, ansi);
  if (s < 0) Raise("Error while setting dBase field value.", static_cast<int16_t>(-s));
}

void TDBaseTable::Append() { VlnDBaseMarkNotDeleted(file_); }

void TDBaseTable::Post() {
  const int16_t s = VlnDBaseWriteRecord(file_, -1);
  if (s < 0) Raise("Error while appending to dBase file.", static_cast<int16_t>(-s));
}
