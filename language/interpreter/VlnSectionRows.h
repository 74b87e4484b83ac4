// The rows a record section walks when it reads more than one table: the
// tables joined along the link model's parent links.  The query plan that
// builds them lives in the SQL layer above the language, which installs a
// factory at start-up (VlnStartSql); without one such sections are refused.
//
// Invariant: a row source positions the accessors of the database context it
// was opened on and nothing else; destroying it leaves them where the last
// row put them.
#pragma once

#include <functional>
#include <memory>

#include "engine/session/VlnTableSet.h"

class TVlnDbContext;

class TVlnSectionRows {
 public:
  virtual ~TVlnSectionRows() = default;
  // Prepares the walk over the tables and those they reach through the link
  // model's parent links; 0 or an engine error number.
  virtual int Open(TVlnDbContext& context, const TVlnTableSet& tables) = 0;
  // Positions the context's accessors on the next row; false at the end.
  virtual bool Next() = 0;
};

using TVlnSectionRowsFactory = std::function<std::unique_ptr<TVlnSectionRows>()>;

void VlnSetSectionRowsFactory(TVlnSectionRowsFactory factory);
// A new row source; nullptr when no factory is installed.
std::unique_ptr<TVlnSectionRows> VlnMakeSectionRows();
