// The language's store of variables and procedures of one session.  The
// session's services object creates it over the session's value stack and
// sorter and frees it; the language fills in the store itself.
#pragma once

#include "foundation/hvObject.h"

class TVlnStack;
class TVlnSorter;

class TVlnVariables : public TObject {
 public:
  TVlnVariables(TVlnStack* stack, TVlnSorter* sorter) : stack_(stack), sorter_(sorter) {}

  TVlnStack* Stack() const { return stack_; }
  TVlnSorter* Sorter() const { return sorter_; }

 private:
  TVlnStack* stack_;    // not owned
  TVlnSorter* sorter_;  // not owned
};
