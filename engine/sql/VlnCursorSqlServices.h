// The SQL engine's side of the cursor: SQL filters turned into conditions of
// the language, and master/detail selections walked through query execution
// plans.  VlnStartSql installs it into the relation layer; VlnEndSql removes
// it.
#pragma once

#include "engine/relations/cursor/VlnCursorSqlServices.h"

class TVlnCursorSqlServices : public IVlnCursorSqlServices {
 public:
  int16_t ConditionToNative(TVlnDbContext& context, const std::u16string& text, bool ignoreCase, bool partial,
                            std::u16string& native) override;
  int16_t CollectDetailRecords(TVlnLocalSession& session, int detailSlot, int masterSlot, TVlnAccessor& master,
                               int32_t masterRecord, std::vector<int32_t>& records, int& tableCount) override;
};

void VlnInstallCursorSqlServices();
void VlnRemoveCursorSqlServices();
