// External tables: row-at-a-time tables of other formats with named
// columns whose values are exchanged as wide text, seen by import and
// export loops through one abstract class (TExternalTable).  Implemented
// here: delimited text (TPlainTextTable), XML data packets (TXmlTable,
// writing only) and dBase files (TDBaseTable); the native engine table is
// TExtVlnTable (VlnExtVln.h).
//
// Owner's order: create, set the options and WritingMode, SetFileName, add
// columns (writing), Open, then First/GetValue/Next until Eof (reading) or
// Append/SetValue/Post per row (writing), FinishImport after an import into
// the table, Close.  Column indexes are 0-based.
//
// Failures raise ETable (format level, with a code), ETextFileParser or
// EVlnEngine (files).  XML names and values are always escaped, so that no
// value can end an attribute or add markup.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/external/VlnDBase.h"
#include "engine/relations/external/VlnExtFile.h"
#include "engine/relations/external/VlnTextFileParser.h"
#include "foundation/hvObject.h"

class ThvFileSystem;
class TVlnRelation;

class ETable : public Exception {
 public:
  ETable(const std::string& message, int16_t code) : Exception(message), Code(code) {}
  int16_t Code;
};

class TExternalTable : public TObject {
 public:
  virtual void SetFileName(const std::string& name) { FileName = name; }  // 0
  virtual int ColumnCount() = 0;                                          // 1
  virtual std::string ColumnName(int i) = 0;                              // 2
  virtual int ColumnType(int i) = 0;                                      // 3
  virtual int ColumnSize(int i) = 0;                                      // 4
  virtual int64_t Size() = 0;                                             // 5
  virtual int64_t Position() = 0;                                         // 6
  virtual std::u16string GetValue(int i) = 0;                             // 7
  virtual void SetValue(int i, const std::u16string& text) = 0;           // 8
  virtual void Open() = 0;                                                // 9
  virtual void Close() = 0;                                               // 10
  virtual int First() = 0;                                                // 11
  virtual int Next() = 0;                                                 // 12
  virtual void Append() = 0;                                              // 13
  virtual void Post() = 0;                                                // 14
  virtual void FinishImport() = 0;                                        // 15
  virtual bool Eof() = 0;                                                 // 16
  virtual void AddColumn(const std::string& name, int type, int size) = 0;  // 17

  std::string FileName;
  bool WritingMode = false;

 protected:
  [[noreturn]] static void Raise(const std::string& message, int16_t code) { throw ETable(message, code); }
  // The name, with the extension appended when it has none.
  static std::string WithDefaultExtension(const std::string& name, const char* extension);
  // "Cannot open dBase file \"%s\"." with the name in place of %s.
  static std::string Format(const char* pattern, const std::string& argument);
};

// Delimited text and XML share in-memory column and row lists.
class TFileTable : public TExternalTable {
 public:
  explicit TFileTable(ThvFileSystem* fs) : fs_(fs) {}

  int ColumnCount() override { return static_cast<int>(names_.size()); }
  std::string ColumnName(int i) override;
  int ColumnType(int i) override;
  int ColumnSize(int i) override;
  std::u16string GetValue(int i) override;
  void SetValue(int i, const std::u16string& text) override;
  void Append() override;
  void AddColumn(const std::string& name, int type, int size) override;

 protected:
  bool InRange(int i) const { return i >= 0 && static_cast<size_t>(i) < names_.size(); }
  void PadRow();

  ThvFileSystem* fs_;
  std::vector<std::string> names_;
  std::vector<int> types_;
  std::vector<int> sizes_;
  std::vector<std::string> row_;  // 8-bit text
};

class TPlainTextTable : public TFileTable {
 public:
  explicit TPlainTextTable(ThvFileSystem* fs) : TFileTable(fs) {}

  // Set before Open.
  uint8_t CharSet = 0;  // 1: OEM
  uint8_t FirstLineNames = 1;
  char Quote = '"';
  char Separator = ';';

  int64_t Size() override;
  int64_t Position() override;
  void SetValue(int i, const std::u16string& text) override;
  void Open() override;
  void Close() override;
  int First() override;
  int Next() override;
  void Post() override;
  void FinishImport() override {}
  bool Eof() override;
  uint8_t ParserState() const { return parser_ ? parser_->State() : uint8_t{kParseEnd}; }

 private:
  int ReadRow();

  std::unique_ptr<TTextFileParser> parser_;
};

class TXmlTable : public TFileTable {
 public:
  explicit TXmlTable(ThvFileSystem* fs) : TFileTable(fs) {}

  std::string Comment;  // 8-bit; written in a comment line when set

  int64_t Size() override;
  int64_t Position() override;
  void Open() override;
  void Close() override;
  int First() override { return 0; }
  int Next() override { return 0; }
  void Post() override;
  void FinishImport() override {}
  bool Eof() override;

 private:
  void Line(const std::string& text);

  std::unique_ptr<TExtFileWriter> writer_;
  std::vector<std::string> xmlNames_;  // UTF-8, one per column
  int64_t readSize_ = 0;
};

class TDBaseTable : public TExternalTable {
 public:
  explicit TDBaseTable(ThvFileSystem* fs) : fs_(fs) {}
  ~TDBaseTable() override { VlnDBaseClose(file_); }

  uint8_t CharSet = 0;  // 1: OEM

  void SetFileName(const std::string& name) override;
  // The structure of the first n columns of a relation, before Open in
  // writing mode.
  void CopyStructure(TVlnRelation& relation, int n);

  int ColumnCount() override { return file_.FieldCount(); }
  std::string ColumnName(int i) override;
  int ColumnType(int i) override;
  int ColumnSize(int i) override;
  int64_t Size() override;
  int64_t Position() override { return Size(); }
  std::u16string GetValue(int i) override;
  void SetValue(int i, const std::u16string& text) override;
  void Open() override;
  void Close() override;
  int First() override;
  int Next() override;
  void Append() override;
  void Post() override;
  void FinishImport() override {}
  bool Eof() override { return eof_; }
  void AddColumn(const std::string&, int, int) override {}

  TVlnDBaseFile& File() { return file_; }

 private:
  int Read(int32_t k);

  ThvFileSystem* fs_;
  TVlnDBaseFile file_;
  int32_t record_ = 0;
  bool eof_ = true;
};

// Escapes a UTF-8 text for an XML attribute value: the five markup
// characters as entities, tab, LF and CR as character references, the other
// characters below a blank left out.
std::string VlnXmlEscape(const std::string& utf8);
