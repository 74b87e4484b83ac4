// What the cursor needs of the SQL engine, which lies above this layer: an
// SQL search condition turned into a condition of the language (the SQL
// filter), and the rows of a query execution plan over a detail table and
// its ancestors in the link tree (the master/detail link).  The SQL engine
// installs its implementation at start-up (VlnStartSql) by an explicit call;
// without one the cursor refuses SQL filters and links to a master with -19.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TVlnAccessor;
class TVlnDbContext;
class TVlnLocalSession;

class IVlnCursorSqlServices {
 public:
  virtual ~IVlnCursorSqlServices() = default;
  // The language text of the SQL search condition for the context's table,
  // with case-insensitive (ignoreCase) and partial comparison when asked.
  // 0, or minus the error number, recorded in the session's services.
  virtual int16_t ConditionToNative(TVlnDbContext& context, const std::u16string& text, bool ignoreCase,
                                    bool partial, std::u16string& native) = 0;
  // Runs a plan over the detail slot and its ancestors in the session's link
  // tree (the master slot among them), with the master's node fixed to
  // masterRecord and its accessor placed as master is, and appends each
  // row's record number of the detail table in row order.  tableCount: the
  // tables the plan joins.  0, or minus the error number (recorded).
  virtual int16_t CollectDetailRecords(TVlnLocalSession& session, int detailSlot, int masterSlot,
                                       TVlnAccessor& master, int32_t masterRecord, std::vector<int32_t>& records,
                                       int& tableCount) = 0;
};

// nullptr removes the services.
void VlnSetCursorSqlServices(IVlnCursorSqlServices* services);
IVlnCursorSqlServices* VlnCursorSqlServices();
