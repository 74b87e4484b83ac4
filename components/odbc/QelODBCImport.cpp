// The ODBC import; see QelODBCImport.h.
#include "components/odbc/QelODBCImport.h"

#include "components/batchmove/VlnBatchMove.h"
#include "components/odbc/VlnOdbcQuery.h"

TQelODBCImport::TQelODBCImport(TComponent* owner)
    : TComponent(owner),
      connection_(new TVlnOdbcConnection),
      query_(new TVlnOdbcQuery(this)),
      batchMove_(new TVlnBatchMove(this)) {
  query_->SetConnection(connection_);
  batchMove_->Direction = bmdImport;
  batchMove_->Mode = tbmAppend;
  batchMove_->SetDataSet(query_);
  batchMove_->RecalcAutoInc = false;
}

TQelODBCImport::~TQelODBCImport() {
  // The batch move and the query leave this owner as they go; the
  // connection goes after the query that uses it.
  delete batchMove_;
  delete query_;
  delete connection_;
}

void TQelODBCImport::SetTarget(TDataSet* target) { batchMove_->SetVlnDataSet(target); }

void TQelODBCImport::Connect(const std::string& source, const std::string& user, const std::string& password) {
  query_->Close();
  connection_->Close();
  connection_->Open(source, user, password);
}

void TQelODBCImport::SetSQL(const std::string& statement) {
  query_->Close();
  query_->SetSQL(statement);
  query_->Open();
}

void TQelODBCImport::Execute() { batchMove_->Execute(); }
