// The ODBC import: appends the rows of a query on an ODBC data source to a
// table of the application, through a batch move whose source is the
// query and whose engine data set is the target (append mode, auto-number
// columns keep the values delivered).  The host library's "ImportODBC"
// makes one per call.  Failures of the connection, the query and the
// transfer reach the caller as exceptions.
#pragma once

#include <string>

#include "components/base/Component.h"

class TDataSet;
class TVlnBatchMove;
class TVlnOdbcConnection;
class TVlnOdbcQuery;

class TQelODBCImport : public TComponent {
 public:
  explicit TQelODBCImport(TComponent* owner = nullptr);
  ~TQelODBCImport() override;

  // The table the rows go to (the batch move's engine data set).
  void SetTarget(TDataSet* target);
  // Closes the connection, then connects to the data source with the user
  // and password as SQLConnect takes them (no login dialog).
  void Connect(const std::string& source, const std::string& user, const std::string& password);
  // Closes the query, sets its text and opens it.
  void SetSQL(const std::string& statement);
  // Appends every row of the query to the target.
  void Execute();

  TVlnOdbcQuery& Query() { return *query_; }
  TVlnBatchMove& BatchMove() { return *batchMove_; }

 private:
  // Owned as components of this one.
  TVlnOdbcConnection* connection_;
  TVlnOdbcQuery* query_;
  TVlnBatchMove* batchMove_;
};
