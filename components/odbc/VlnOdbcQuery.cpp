// The ODBC connection and query data set; see VlnOdbcQuery.h.
#include "components/odbc/VlnOdbcQuery.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

// Runs a query over ODBC, copies its whole result into memory and offers it as a read-only data
// set that moves both ways. Execute fills columns_, values_ and rows_ through Read inside a
// ReadOnlyRun; after that, navigation and field reads use only this copy, not the driver. A record
// buffer therefore holds just a row number and a flag: GetRecord puts position_ into it, and
// GetFieldData uses that number to find the value in values_. The connection must be open before
// the query is, since Execute borrows its handle.
struct TVlnOdbcQuery::Buffer {
  int32_t row = -1;
  TBookmarkFlag flag = bfEOF;
};

namespace {

// The driver's diagnostics of a failed call, one record a line.
std::string Diagnostics(SQLSMALLINT kind, SQLHANDLE handle) {
  std::string text;
  // ODBC numbers diagnostic records from 1. Reading stops at the first number without a record,
  // and after eight at the latest, so the message stays of readable length.
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLCHAR state[6] = {0};
    SQLCHAR message[1024] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRec(kind, handle, record, state, &native, message, sizeof message, &length);
    if (!SQL_SUCCEEDED(r)) break;
    if (!text.empty()) text += "\n";
    text += std::string(reinterpret_cast<const char*>(state)) + ": " + reinterpret_cast<const char*>(message);
  }
  return text;
}

// The kind must fit the handle, and the handle must still be alive: the driver's records are read
// here, before the exception unwinds and frees a statement. With a null handle or no records, the
// message is the given text alone.
[[noreturn]] void Failed(const std::string& what, SQLSMALLINT kind, SQLHANDLE handle) {
  const std::string why = handle != SQL_NULL_HANDLE ? Diagnostics(kind, handle) : std::string();
  DatabaseError(why.empty() ? what : what + "\n" + why);
}

// ODBC lengths are 16-bit; anything longer cannot be passed.
SQLSMALLINT Length16(const std::string& text, const char* what) {
  // 32767 is the largest value a signed 16-bit length holds; 32768 would turn into -32768 in the
  // cast below.
  if (text.size() > 32767) DatabaseError(std::string(what) + " ist zu lang");
  return static_cast<SQLSMALLINT>(text.size());
}

// The type chosen here decides how Read parses a column's text. Types not listed, dates for
// instance, stay text.
TFieldType FieldTypeOf(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIT:
      return ftInteger;
    case SQL_BIGINT:
      return ftLargeint;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return ftFloat;
    default:
      return ftString;
  }
}

// The row number goes in lowest byte first, whatever the machine's byte order: row 258 gives the
// bytes 2, 1, 0, 0. RowOf reads the same order back.
TBookmark BookmarkOf(int32_t row) {
  TBookmark bookmark(4);
  for (int i = 0; i < 4; ++i) bookmark[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(row) >> (8 * i));
  return bookmark;
}

// The reverse of BookmarkOf. A bookmark of another size, an empty one included, gives -1, which
// the range checks of the callers turn down as no row.
int32_t RowOf(const TBookmark& bookmark) {
  if (bookmark.size() != 4) return -1;
  uint32_t row = 0;
  for (int i = 0; i < 4; ++i) row |= static_cast<uint32_t>(bookmark[static_cast<size_t>(i)]) << (8 * i);
  return static_cast<int32_t>(row);
}

// A statement handle freed on every way out.
struct Statement {
  // Null until the allocation succeeds, so a failed SQLAllocHandle leaves the destructor nothing
  // to free.
  SQLHSTMT handle = SQL_NULL_HSTMT;
  ~Statement() {
    if (handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, handle);
  }
};

// The source statement runs in a transaction of its own that is always
// rolled back, on a connection asked to be read-only: a statement that
// gives rows and also writes ("DELETE ... RETURNING") leaves the source as
// it was.  A driver without transactions keeps committing each statement
// (it cannot be helped there); the read-only request is only a hint to
// the driver and may be refused.
class ReadOnlyRun {
 public:
  explicit ReadOnlyRun(SQLHDBC dbc) : dbc_(dbc) {
    // The mode is changed only if it could be read and is not read-only already. Thus restoreMode_
    // is set only when this object made the change, and a connection that was read-only before
    // stays so.
    SQLUINTEGER mode = SQL_MODE_READ_WRITE;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, &mode, 0, nullptr)) && mode != SQL_MODE_READ_ONLY &&
        SQL_SUCCEEDED(
            SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0)))
      restoreMode_ = true;
    // If the driver refuses manual commit, manual_ stays false, and both End and the destructor
    // leave out the rollback.
    manual_ =
        SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
  }
  // A copy would roll back and restore the same connection a second time.
  ReadOnlyRun(const ReadOnlyRun&) = delete;
  ReadOnlyRun& operator=(const ReadOnlyRun&) = delete;
  // The statement's handle must be freed before: a driver may refuse to
  // roll back under an open cursor.
  void End() {
    if (manual_) {
      // Cleared first: if Failed throws below, the destructor still runs and must not roll back
      // again.
      manual_ = false;
      const bool undone = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK));
      // The order matters: turning autocommit on commits a transaction still open, so the rollback
      // has to come before. It is turned on even after a failed rollback, so that the connection
      // does not stay in manual commit.
      SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
      if (!undone) Failed("Die Abfrage kann nicht zurückgesetzt werden", SQL_HANDLE_DBC, dbc_);
    }
    RestoreMode();
  }
  // Does the work when an exception leaves Execute before End was reached. Results are ignored
  // here, because a destructor that throws during unwinding ends the program. After a complete End
  // both flags are false and nothing is left to do.
  ~ReadOnlyRun() {
    if (manual_) {
      SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
      SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }
    RestoreMode();
  }

 private:
  void RestoreMode() {
    if (restoreMode_)
      SQLSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_WRITE), 0);
    // Makes a second call harmless, as End and the destructor both come here.
    restoreMode_ = false;
  }

  // Borrowed from the connection, which frees it.
  SQLHDBC dbc_;
  bool manual_ = false;
  bool restoreMode_ = false;
};

// The text of a column in the current row, read in pieces; false for NULL.
bool ReadText(SQLHSTMT statement, SQLUSMALLINT column, std::string& text) {
  text.clear();
  char piece[4096];
  for (;;) {
    SQLLEN indicator = 0;
    // Repeated calls for the same column deliver the next part of its value, so the loop needs no
    // offset of its own.
    const SQLRETURN r = SQLGetData(statement, column, SQL_C_CHAR, piece, sizeof piece, &indicator);
    // Nothing is left after the earlier pieces; the text is complete.
    if (r == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(r)) Failed("Der Wert einer Spalte kann nicht gelesen werden", SQL_HANDLE_STMT, statement);
    // NULL is told apart from an empty text here: an empty text has the indicator 0, appends
    // nothing and returns true.
    if (indicator == SQL_NULL_DATA) return false;
    // Each piece ends in a NUL the driver adds.
    const size_t room = sizeof piece - 1;
    // The indicator counts what was left before this call, not what fitted. For a text of 5000
    // bytes the first call reports 5000 and 4095 are taken; the second reports 905 and takes them
    // all. SQL_NO_TOTAL means the driver does not know the rest, and the piece counts as full.
    const size_t got = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room
                           ? room
                           : static_cast<size_t>(indicator);
    text.append(piece, got);
    // Plain success means the rest fitted; a cut piece comes back as SQL_SUCCESS_WITH_INFO and the
    // loop goes on.
    if (r == SQL_SUCCESS) return true;
  }
}

}  // namespace

// ---- connection ---------------------------------------------------------------

TVlnOdbcConnection::TVlnOdbcConnection() = default;

TVlnOdbcConnection::~TVlnOdbcConnection() { Close(); }

// Each handle is stored in its member as soon as it exists, so that after a failure further down
// the next Close, Open or the destructor frees it. A failed Open leaves connected_ false.
void TVlnOdbcConnection::Open(const std::string& source, const std::string& user, const std::string& password) {
  Close();
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    DatabaseError("Die ODBC-Umgebung kann nicht angelegt werden");
  env_ = env;
  // The version must be declared before a connection handle can be allocated from the environment.
  if (!SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
    Failed("Die ODBC-Umgebung kann nicht angelegt werden", SQL_HANDLE_ENV, env);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
    Failed("Die ODBC-Verbindung kann nicht angelegt werden", SQL_HANDLE_ENV, env);
  dbc_ = dbc;
  // SQLConnect takes pointers to non-const characters, hence the copies. The lengths are passed
  // along, so no terminating NUL is relied on.
  std::string s = source, u = user, p = password;
  const SQLRETURN r =
      SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(s.data()), Length16(s, "Der Name der Datenquelle"),
                 reinterpret_cast<SQLCHAR*>(u.data()), Length16(u, "Der Benutzername"),
                 reinterpret_cast<SQLCHAR*>(p.data()), Length16(p, "Das Passwort"));
  // The driver's texts name the source, never the password.
  if (!SQL_SUCCEEDED(r)) Failed("Keine Verbindung zur ODBC-Datenquelle \"" + source + "\"", SQL_HANDLE_DBC, dbc);
  // Set only after success, since Close calls SQLDisconnect on the strength of it.
  connected_ = true;
}

// Uses an environment of its own, freed by the guard on every way out, so the list can be had
// without an open connection.
std::vector<TVlnOdbcDataSource> TVlnOdbcConnection::DataSources() {
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    DatabaseError("Die ODBC-Umgebung kann nicht angelegt werden");
  struct Env {
    SQLHENV handle;
    ~Env() { SQLFreeHandle(SQL_HANDLE_ENV, handle); }
  } guard{env};
  if (!SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
    Failed("Die ODBC-Umgebung kann nicht angelegt werden", SQL_HANDLE_ENV, env);
  std::vector<TVlnOdbcDataSource> sources;
  // The first call starts the driver manager's list from the top, the later ones continue it;
  // SQL_NO_DATA ends it.
  for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
    SQLCHAR name[256] = {0};
    SQLCHAR description[1024] = {0};
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    const SQLRETURN r = SQLDataSources(env, direction, name, sizeof name, &nameLength, description, sizeof description,
                                       &descriptionLength);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) Failed("Die ODBC-Datenquellen können nicht gelesen werden", SQL_HANDLE_ENV, env);
    sources.push_back({reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(description)});
  }
  return sources;
}

namespace {

// The catalog statement's rows, the given columns of each as text (a NULL
// as empty).
std::vector<std::vector<std::string>> CatalogRows(SQLHSTMT statement, std::initializer_list<SQLUSMALLINT> columns) {
  std::vector<std::vector<std::string>> rows;
  std::string value;
  for (;;) {
    const SQLRETURN r = SQLFetch(statement);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) Failed("Der Katalog der Datenquelle kann nicht gelesen werden", SQL_HANDLE_STMT, statement);
    std::vector<std::string> row;
    // Callers give the columns in rising order, because many drivers let SQLGetData read a row
    // only from left to right.
    for (SQLUSMALLINT column : columns) {
      if (!ReadText(statement, column, value)) value.clear();
      row.push_back(value);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<std::string> TVlnOdbcConnection::Tables(bool systemTables) {
  if (!connected_) DatabaseError("Keine Verbindung zur ODBC-Datenquelle");
  Statement statement;
  const auto dbc = static_cast<SQLHDBC>(dbc_);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement.handle)))
    Failed("Die Tabellen der Datenquelle können nicht gelesen werden", SQL_HANDLE_DBC, dbc);
  // The pattern "%" matches tables of every name. It and the type list are local strings because
  // the call wants non-const pointers.
  std::string pattern = "%";
  std::string types = systemTables ? "TABLE,VIEW,SYSTEM TABLE" : "TABLE,VIEW";
  if (!SQL_SUCCEEDED(SQLTables(statement.handle, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(pattern.data()),
                               SQL_NTS, reinterpret_cast<SQLCHAR*>(types.data()), SQL_NTS)))
    Failed("Die Tabellen der Datenquelle können nicht gelesen werden", SQL_HANDLE_STMT, statement.handle);
  std::vector<std::string> tables;
  // Column 3 of the SQLTables result is the table's name; rows without one are left out.
  for (auto& row : CatalogRows(statement.handle, {3}))
    if (!row[0].empty()) tables.push_back(std::move(row[0]));
  return tables;
}

std::vector<std::string> TVlnOdbcConnection::Columns(const std::string& table) {
  if (!connected_) DatabaseError("Keine Verbindung zur ODBC-Datenquelle");
  Statement statement;
  const auto dbc = static_cast<SQLHDBC>(dbc_);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement.handle)))
    Failed("Die Spalten der Tabelle können nicht gelesen werden", SQL_HANDLE_DBC, dbc);
  std::string name = table;
  // The name is a search pattern to the driver ("_" and "%" match any
  // character): other tables' rows are left out below.
  if (!SQL_SUCCEEDED(SQLColumns(statement.handle, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()),
                                Length16(name, "Der Name der Tabelle"), nullptr, 0)))
    Failed("Die Spalten der Tabelle können nicht gelesen werden", SQL_HANDLE_STMT, statement.handle);
  std::vector<std::string> columns;
  // Column 3 is the table's name and column 4 the column's. The comparison is exact, case
  // included: asked for "a_b", the driver may also report "axb", whose rows are dropped here.
  for (auto& row : CatalogRows(statement.handle, {3, 4}))
    if (row[0] == table) columns.push_back(std::move(row[1]));
  return columns;
}

// ODBC wants this order: disconnect, free the connection, then the environment it came from. Since
// the members are reset on the way, Close may be called repeatedly and on a connection that was
// only partly opened.
void TVlnOdbcConnection::Close() {
  if (connected_) SQLDisconnect(static_cast<SQLHDBC>(dbc_));
  connected_ = false;
  if (dbc_ != nullptr) SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
  dbc_ = nullptr;
  if (env_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
  env_ = nullptr;
}

// ---- query --------------------------------------------------------------------

TVlnOdbcQuery::TVlnOdbcQuery(TComponent* owner) : TDataSet(owner) {}

TVlnOdbcQuery::~TVlnOdbcQuery() {
  BeginDestroy();
  // Closed here because a virtual call from the base's destructor would no longer reach this
  // class's InternalClose.
  if (Active()) Close();
}

// The rows in memory belong to the old text, so an open query is closed first. It is not opened
// again; the caller does that.
void TVlnOdbcQuery::SetSQL(const std::string& sql) {
  if (Active()) Close();
  sql_ = sql;
}

void TVlnOdbcQuery::Execute() {
  if (connection_ == nullptr || !connection_->Connected()) DatabaseError("Keine Verbindung zur ODBC-Datenquelle");
  columns_.clear();
  values_.clear();
  rows_ = 0;
  const auto dbc = static_cast<SQLHDBC>(connection_->Handle());
  ReadOnlyRun readOnly(dbc);
  // A method of its own so that its statement handle is freed on return, before End rolls back.
  Read(dbc);
  readOnly.End();
}

void TVlnOdbcQuery::Read(void* connection) {
  const auto dbc = static_cast<SQLHDBC>(connection);
  Statement statement;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement.handle)))
    Failed("Die Abfrage kann nicht angelegt werden", SQL_HANDLE_DBC, dbc);
  std::string text = sql_;
  if (text.size() > static_cast<size_t>(INT32_MAX)) DatabaseError("Die Abfrage ist zu lang");
  // The statement is only prepared until it is known to give rows: a
  // DELETE or UPDATE typed as the source must change nothing there.
  if (!SQL_SUCCEEDED(
          SQLPrepare(statement.handle, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()))))
    Failed("Die Abfrage kann nicht ausgeführt werden", SQL_HANDLE_STMT, statement.handle);
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(statement.handle, &count)))
    Failed("Die Abfrage liefert keine Spalten", SQL_HANDLE_STMT, statement.handle);
  // A statement without result columns, such as a plain UPDATE, ends here while it is still only
  // prepared.
  if (count <= 0) DatabaseError("Die Abfrage liefert keine Datensätze");
  const SQLRETURN run = SQLExecute(statement.handle);
  // ODBC 3 reports SQL_NO_DATA for a searched update or delete that touched no row; that does not
  // count as a failure.
  if (!SQL_SUCCEEDED(run) && run != SQL_NO_DATA)
    Failed("Die Abfrage kann nicht ausgeführt werden", SQL_HANDLE_STMT, statement.handle);
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(statement.handle, c, name, sizeof name, &nameLength, &type, &size, &digits,
                                      &nullable)))
      Failed("Die Spalten der Abfrage können nicht gelesen werden", SQL_HANDLE_STMT, statement.handle);
    const TFieldType fieldType = FieldTypeOf(type);
    // Only text columns carry a width, held between 1 and 8192: a driver reporting 0 gives 1, one
    // reporting 100000 gives 8192.
    const int32_t width = fieldType == ftString ? static_cast<int32_t>(std::clamp<SQLULEN>(size, 1, 8192)) : 0;
    // Added one by one, as UniqueName compares with the columns already there: two columns "nr"
    // become "nr" and "nr_1".
    columns_.push_back({UniqueName(reinterpret_cast<const char*>(name)), fieldType, width});
  }
  std::string value;
  for (;;) {
    const SQLRETURN r = SQLFetch(statement.handle);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) Failed("Ein Datensatz der Abfrage kann nicht gelesen werden", SQL_HANDLE_STMT, statement.handle);
    // Each row must add exactly one value per column, NULLs included, since GetFieldData works out
    // a value's place from the row and column numbers.
    for (size_t c = 0; c < columns_.size(); ++c) {
      TVlnVariant v;
      const bool has = ReadText(statement.handle, static_cast<SQLUSMALLINT>(c + 1), value);
      if (!has) {
        VlnVarSetNull(v);
      } else if (columns_[c].type == ftInteger || columns_[c].type == ftLargeint) {
        // All values arrive as text and are parsed by the column's type: "-7" becomes the integer
        // -7.
        VlnVarSetInt64(v, false, std::strtoll(value.c_str(), nullptr, 10));
      } else if (columns_[c].type == ftFloat) {
        VlnVarSetFloat(v, false, ValueType::Float, std::strtod(value.c_str(), nullptr));
      } else {
        // The driver's bytes are taken as UTF-8.
        VlnVarSetString(v, hvUtf8ToWide(value), false);
      }
      values_.push_back(std::move(v));
    }
    // Counted only once all of the row's values are stored.
    ++rows_;
  }
}

// Fields are found by name: a name the result repeats ("nr" of two joined
// tables) is told apart by "_" and a number, else both fields would read
// the first column.
std::string TVlnOdbcQuery::UniqueName(const std::string& name) const {
  std::string unique = name;
  for (int n = 1;; ++n) {
    const bool taken = std::any_of(columns_.begin(), columns_.end(),
                                   [&](const Column& column) { return VlnCompareShortStr(column.name, unique) == 0; });
    if (!taken) return unique;
    // The number is always put after the original name, so a third "nr" is tried as "nr_1" and
    // then "nr_2", not "nr_1_1". The loop ends because only finitely many names are taken.
    unique = name + "_" + std::to_string(n);
  }
}

// The base sees only an opaque pointer. Since a Buffer lies behind it, it has to be released
// through FreeRecordBuffer, which casts it back before deleting.
TRecordBuffer TVlnOdbcQuery::AllocRecordBuffer() { return reinterpret_cast<TRecordBuffer>(new Buffer); }

void TVlnOdbcQuery::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete reinterpret_cast<Buffer*>(buffer);
  buffer = nullptr;
}

TBookmark TVlnOdbcQuery::GetBookmarkData(TRecordBuffer buffer) { return BookmarkOf(Of(buffer).row); }
void TVlnOdbcQuery::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
  // An empty bookmark leaves the buffer's row as it is; one of a wrong size sets it to -1, no row.
  if (!bookmark.empty()) Of(buffer).row = RowOf(bookmark);
}
TBookmarkFlag TVlnOdbcQuery::GetBookmarkFlag(TRecordBuffer buffer) { return Of(buffer).flag; }
void TVlnOdbcQuery::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { Of(buffer).flag = flag; }
int32_t TVlnOdbcQuery::GetRecordSize() { return static_cast<int32_t>(sizeof(Buffer)); }

// position_ runs from -1 (before the first row) to rows_ (after the last), so stepping back from
// either end lands on a real row. With five rows, gmNext at row 4 moves to 5 and returns grEOF,
// and gmPrior from there gives row 4 again. The buffer is written only when a row was found.
TGetResult TVlnOdbcQuery::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  switch (mode) {
    case gmCurrent:
      if (position_ < 0) return grBOF;
      if (position_ >= rows_) return grEOF;
      break;
    case gmNext:
      // Holds for an empty result too: with rows_ 0 and position_ -1 the comparison is -1 >= -1,
      // and the end is reported at once.
      if (position_ >= rows_ - 1) {
        position_ = rows_;
        return grEOF;
      }
      ++position_;
      break;
    case gmPrior:
      if (position_ <= 0) {
        position_ = -1;
        return grBOF;
      }
      --position_;
      break;
  }
  Of(buffer).row = position_;
  Of(buffer).flag = bfCurrent;
  return grOK;
}

// The query runs first because the field definitions are made from columns_, which only Execute
// fills; fields are created from the definitions and then bound. open_ is set last, so an
// exception on the way does not leave it newly set.
void TVlnOdbcQuery::InternalOpen() {
  Execute();
  InitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // The four bytes that BookmarkOf writes and RowOf demands.
  SetBookmarkSize(4);
  position_ = -1;
  open_ = true;
}

void TVlnOdbcQuery::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (const Column& column : columns_) FieldDefs().Add(column.name, column.type, column.size);
}

// The fields are unbound before they are destroyed. The values go, while columns_ stays until the
// next Execute clears it.
void TVlnOdbcQuery::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  values_.clear();
  rows_ = 0;
  open_ = false;
}

// Stands before the first row, not on it, so that the next gmNext delivers row 0; InternalLast
// does the same at the other end for gmPrior.
void TVlnOdbcQuery::InternalFirst() { position_ = -1; }
void TVlnOdbcQuery::InternalLast() { position_ = rows_; }

void TVlnOdbcQuery::InternalSetToRecord(TRecordBuffer buffer) {
  // A buffer without a valid row, such as a freshly initialised one with -1, leaves the position
  // alone, whereas InternalGotoBookmark raises an error.
  if (Of(buffer).row >= 0 && Of(buffer).row < rows_) position_ = Of(buffer).row;
}

void TVlnOdbcQuery::InternalGotoBookmark(const TBookmark& bookmark) {
  const int32_t row = RowOf(bookmark);
  if (row < 0 || row >= rows_) DatabaseError("Datensatz nicht gefunden");
  position_ = row;
}

void TVlnOdbcQuery::InternalInitRecord(TRecordBuffer buffer) { Of(buffer).row = -1; }

// Read-only: the base refuses changes before they get here (GetCanModify).
void TVlnOdbcQuery::InternalAddRecord(TRecordBuffer, bool) { DatabaseError("Die Datenmenge ist schreibgeschützt"); }
void TVlnOdbcQuery::InternalDelete() { DatabaseError("Die Datenmenge ist schreibgeschützt"); }
void TVlnOdbcQuery::InternalPost() { DatabaseError("Die Datenmenge ist schreibgeschützt"); }
void TVlnOdbcQuery::SetFieldData(TField&, const TVlnVariant&) { DatabaseError("Die Datenmenge ist schreibgeschützt"); }

// False means there is no value to show: no active buffer, a row or column out of range, or a
// NULL.
bool TVlnOdbcQuery::GetFieldData(TField& field, TVlnVariant& value) {
  TRecordBuffer buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) return false;
  const int32_t row = Of(buffer).row;
  // Field numbers count from 1, so a field numbered 0 gives -1 and is turned down below.
  const int column = field.FieldNo() - 1;
  if (row < 0 || row >= rows_ || column < 0 || static_cast<size_t>(column) >= columns_.size()) return false;
  // Values lie row after row: with three columns, row 2 and column 1 are found at 2 * 3 + 1 = 7.
  value = values_[static_cast<size_t>(row) * columns_.size() + static_cast<size_t>(column)];
  return !VlnVarIsNull(value) && !VlnVarIsEmpty(value);
}

int32_t TVlnOdbcQuery::GetRecordCount() {
  CheckActive();
  // Exact from the start, because opening has read every row.
  return rows_;
}

int32_t TVlnOdbcQuery::GetRecNo() {
  CheckActive();
  TRecordBuffer buffer = GetActiveRecordBuffer();
  // Record numbers count from 1 for the user, rows from 0 inside; -1 means no current record.
  return buffer == nullptr || Of(buffer).row < 0 ? -1 : Of(buffer).row + 1;
}

bool TVlnOdbcQuery::BookmarkValid(const TBookmark& bookmark) {
  const int32_t row = RowOf(bookmark);
  // Closing sets rows_ to 0, so no bookmark is valid on a closed query.
  return row >= 0 && row < rows_;
}

int32_t TVlnOdbcQuery::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks have no row to compare and are left to the base; others are ordered by their
  // row in the result.
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  const int32_t x = RowOf(a), y = RowOf(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
