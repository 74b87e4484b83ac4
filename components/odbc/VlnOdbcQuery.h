// A connection to an ODBC data source (unixODBC's driver manager) and a
// read-only data set over the result of a query on it.
//
// The connection is made with SQLConnect: the data source's name, the user
// and the password go to the driver manager as separate arguments, so no
// text of theirs can change the connection's other settings, and no login
// dialog is ever shown.  Failures raise EDatabaseError with the driver's
// diagnostics; the password is never part of a message.
//
// The catalog: the data sources the driver manager knows (SQLDataSources)
// and, on a connection, the tables (SQLTables) and a table's columns
// (SQLColumns), all as the driver names them (UTF-8).
//
// The query's rows are read when the data set opens and kept (the data set
// is a transfer's source, read once from first to last); its fields follow
// the result's columns in order, a name the result repeats made unique
// with "_" and a number: integer columns as integers, exact and
// approximate numbers as floats, everything else as text (UTF-8 from the
// driver).  A NULL stays NULL.  A statement that gives no result (DELETE,
// UPDATE, DROP ...) is refused before it runs on the source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/base/DataSet.h"

struct TVlnOdbcDataSource {
  std::string name;
  std::string description;  // what the driver manager tells: the driver
};

class TVlnOdbcConnection {
 public:
  // The user's and the system's data sources, in the driver manager's
  // order.
  static std::vector<TVlnOdbcDataSource> DataSources();

  TVlnOdbcConnection();
  ~TVlnOdbcConnection();
  TVlnOdbcConnection(const TVlnOdbcConnection&) = delete;
  TVlnOdbcConnection& operator=(const TVlnOdbcConnection&) = delete;

  // Closes an open connection first.
  void Open(const std::string& source, const std::string& user, const std::string& password);
  void Close();
  bool Connected() const { return connected_; }
  // The driver manager's connection handle (SQLHDBC) while connected.
  void* Handle() const { return dbc_; }
  // Tables and views; system tables too when asked.
  std::vector<std::string> Tables(bool systemTables);
  // The columns of the table of exactly that name, in their order.
  std::vector<std::string> Columns(const std::string& table);

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
  bool connected_ = false;
};

class TVlnOdbcQuery : public TDataSet {
 public:
  explicit TVlnOdbcQuery(TComponent* owner = nullptr);
  ~TVlnOdbcQuery() override;

  void SetConnection(TVlnOdbcConnection* connection) { connection_ = connection; }
  // The statement text (UTF-8); closes the data set.
  void SetSQL(const std::string& sql);
  const std::string& SQL() const { return sql_; }

  bool GetFieldData(TField& field, TVlnVariant& value) override;
  int32_t GetRecordCount() override;
  int32_t GetRecNo() override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TBookmark GetBookmarkData(TRecordBuffer buffer) override;
  void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  int32_t GetRecordSize() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalClose() override;
  void InternalDelete() override;
  void InternalFirst() override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalInitFieldDefs() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalLast() override;
  void InternalOpen() override;
  void InternalPost() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  bool IsCursorOpen() override { return open_; }
  bool GetCanModify() override { return false; }
  void SetFieldData(TField& field, const TVlnVariant& value) override;

 private:
  struct Column {
    std::string name;
    TFieldType type;
    int32_t size;
  };
  struct Buffer;
  static Buffer& Of(TRecordBuffer buffer) { return *reinterpret_cast<Buffer*>(buffer); }
  // Runs the statement and reads its columns and rows, changing nothing in
  // the source.
  void Execute();
  // The statement's run on the connection's handle (an SQLHDBC).
  void Read(void* connection);
  std::string UniqueName(const std::string& name) const;

  TVlnOdbcConnection* connection_ = nullptr;
  std::string sql_;
  std::vector<Column> columns_;
  std::vector<TVlnVariant> values_;  // row after row
  int32_t rows_ = 0;
  // -1 before the first row, rows_ after the last.
  int32_t position_ = -1;
  bool open_ = false;
};
