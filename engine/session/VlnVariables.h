// The session's view of the language's store of variables and procedures.
//
// The services object creates one store per session over the session's value
// stack and sorter and frees it.  The store itself is the language's: the
// language registers a factory at start-up (VlnSetVariablesFactory, an
// explicit call, never a static constructor) and every services object
// created afterwards gets the language's store.  Without a factory the
// services object gets this plain base, which holds nothing, so the engine
// layers run without the language.
//
// The engine calls the store only through the virtual operations below: the
// local session creates the predefined session variables when it opens its
// database and resets the store when it closes it.
#pragma once

#include "foundation/hvObject.h"

class TVlnStack;
class TVlnSorter;
class TVlnServices;

class TVlnVariables : public TObject {
 public:
  TVlnVariables(TVlnStack* stack, TVlnSorter* sorter) : stack_(stack), sorter_(sorter) {}

  TVlnStack* Stack() const { return stack_; }
  TVlnSorter* Sorter() const { return sorter_; }

  // Replaces the session variables by the predefined ones.
  virtual void CreatePredefined() {}
  // Frees the program's variables and procedures; modules and session
  // variables stay.
  virtual void Reset() {}

 private:
  TVlnStack* stack_;    // not owned
  TVlnSorter* sorter_;  // not owned
};

// Creates the store of a services object (whose stack and sorter exist).
using TVlnVariablesFactory = TVlnVariables* (*)(TVlnServices& services);
// nullptr goes back to the plain base.
void VlnSetVariablesFactory(TVlnVariablesFactory factory);
TVlnVariablesFactory VlnVariablesFactory();
