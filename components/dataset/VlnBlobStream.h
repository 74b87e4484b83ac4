// TVlnBlobStream: a stream over the cached memo, wide-memo or blob value of
// one field in the record buffer that was active when it was made.  A
// blob's cached value starts with its header word (2 x content code - 1 +
// embedded); a linked one then holds the length-prefixed file name and,
// as read, the file's content.  The stream's positions count from the
// first data byte; the first write of a write stream stores the header
// word that ContentCode and Embedded give.
#pragma once

#include <cstdint>
#include <string>

#include "components/base/DataSet.h"
#include "components/dataset/VlnBlobInterfaces.h"
#include "foundation/hvStream.h"

class TVlnDataSet;

class TVlnBlobStream : public ThvStream, public IVlnContentCodedStream {
 public:
  // "Feld '%s' kann nicht geändert werden" for a write stream on a
  // read-only field; "Dataset not in edit or insert mode" outside editing.
  TVlnBlobStream(TField& field, TBlobStreamMode mode);
  ~TVlnBlobStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  // Does nothing: a value is cut by writing.
  void SetSize(int64_t) override {}

  // The length of the cached value (header included); 0 when not opened.
  int64_t GetBlobLength();
  // The first n bytes of the value as UTF-16 text; the character count.
  int32_t ReadWide(std::u16string& text, int32_t n);

  uint8_t ContentCode = 0;
  uint8_t Embedded = 1;
  // Before the first write only: the header word is written with it.
  void SetContentCode(uint8_t code, uint8_t embedded) override {
    ContentCode = code;
    Embedded = embedded;
  }

 private:
  const std::vector<uint8_t>& Value();

  TVlnDataSet* dataSet_;
  TField& field_;
  TRecordBuffer buffer_ = nullptr;
  bool readMode_ = true;
  bool opened_ = false;
  int64_t dataStart_ = 0;
  int64_t position_ = 0;
  bool written_ = false;
};
