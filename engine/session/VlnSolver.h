// The engine's view of the expression solver: the abstract interface through
// which relations, tables, accessors and cursors evaluate expression byte
// code (calculated columns, check rules, filters, index expressions,
// assignment lists).  The language implements it (one solver per session,
// created when the session opens its database and kept in the session's
// services object); this layer only declares it.
//
// The base carries what every solver shares: the error text, the session
// number and the option flags.  Statuses of the operations are 16-bit: 0
// success, a positive engine error number, or, where an operation says so,
// the negated number.  Evaluation modes: 0 analysis and check, 1 and 2
// evaluation without side effects, 3 execution.
#pragma once

#include <cstdint>
#include <string>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/hvObject.h"

struct TVlnVariant;
class TVlnAccessor;
class TVlnDbContext;

// One step of a link path: a table slot and a link column of that table.
struct TVlnLinkPathEntry {
  int16_t slot = 0;
  int16_t column = 0;
};

class TVlnSolver : public TObject {
 public:
  explicit TVlnSolver(uint16_t sessionNumber) : sessionNumber_(sessionNumber) {}

  uint16_t SessionNumber() const { return sessionNumber_; }

  // The argument of the last error.
  std::u16string ErrorText;

  // The option flag (strict value rules); the previous value.
  uint8_t ExchangeOption(uint8_t value) {
    uint8_t previous = strict_;
    strict_ = value;
    return previous;
  }
  uint8_t Strict() const { return strict_; }
  // While on, testing a condition sets the index range bounds of the current
  // table's accessor.
  void SetIndexAnalysis(bool on) { indexRange_ = on ? 1 : 0; }
  bool IndexAnalysis() const { return indexRange_ != 0; }

  // When set, an error met in an assignment is reported at once and cleared.
  uint8_t ErrorReporting = 0;
  // When set, assignments do nothing.
  uint8_t SuppressAssignment = 0;
  // Side effects happen only when this is set and the mode is 3.
  uint8_t ExecutionEnabled = 0;
  uint8_t SingleOperand = 0;

  virtual uint8_t GetRangeScore() = 0;                                                        // 0
  virtual int TableSlot(int slot) = 0;                                                        // 1
  // The language's error state; 9999 takes the session's last engine error.
  virtual void SetError(int number, const std::u16string& argument) = 0;                      // 2
  virtual void SetErrorText(int number, const std::u16string& text) = 0;                      // 3
  virtual int CompareVariants(const TVlnVariant& a, const TVlnVariant& b, int flags) = 0;     // 4
  virtual bool CanConvert(int targetType, int sourceType, bool strict) = 0;                   // 5
  virtual bool AreCompatible(int typeA, int typeB) = 0;                                       // 6
  virtual int UpdateStatistics(const TVlnTableSet& tables) = 0;                               // 7
  virtual void ResetStatistics(int group, const TVlnTableSet& tables, bool totals) = 0;       // 8
  virtual int Execute(int32_t selfHandle, const TVlnCode& code, TVlnVariant& value) = 0;      // 9
  // Execute with a copy of the record buffer in place of the slot's current
  // record, which is put back afterwards.
  virtual int ExecuteOnRecord(int slot, const uint8_t* record, TVlnVariant& value, const TVlnCode& code,
                              int32_t selfHandle) = 0;                                        // 10
  virtual int Evaluate(int32_t selfHandle, const TVlnCode& code, int& highestTable, TVlnVariant& value,
                       uint8_t mode, int32_t& position) = 0;                                  // 11
  virtual int Check(int32_t selfHandle, const TVlnCode& code) = 0;                            // 12
  virtual int EvaluateTop(const TVlnCode& code, uint8_t mode, int& highestTable, TVlnVariant& value) = 0;  // 13
  virtual void AssignValue(int variable, const TVlnVariant& value, int& error) = 0;           // 14
  virtual int CopyVariable(int targetVariable, int sourceVariable) = 0;                       // 15
  virtual int32_t ReadIntOperand(const TVlnCode& code, int32_t& position, int& error) = 0;    // 16
  virtual void ResetRangeScore() = 0;                                                         // 17
  // The condition code is extended in place on its first evaluation; the
  // caller keeps the extended code.  An empty code holds.
  virtual bool EvaluateCondition(int32_t selfHandle, TVlnCode& code, uint16_t& tablePositions, int& error,
                                 uint8_t mode) = 0;                                           // 18
  virtual int TestCondition(int32_t selfHandle, TVlnCode& code, uint8_t mode) = 0;            // 19
  virtual int TestConditionOnRecord(int slot, const uint8_t* record, uint8_t mode, TVlnCode& code,
                                    int32_t selfHandle) = 0;                                  // 20
  virtual int ReadFormatSuffix(int32_t& position, const TVlnCode& code) = 0;                  // 21
  // Follows link columns from the current record; the out slot stays 0 when
  // no record is reached.
  virtual int ResolveLinkPath(const TVlnLinkPathEntry* path, int linkCount, std::string& recordIdBuffer,
                              int& slot, int& column) = 0;                                    // 22
  virtual void ExecuteAssignmentList(const TVlnCode& code, bool keyChangeAllowed, int& error,
                                     bool checkOnly) = 0;                                     // 23

  // Beyond the slots, what relations, accessors and cursors reach through the
  // interface.
  // The accessor of the slot in the solver's database context, else the
  // session's.
  virtual TVlnAccessor* GetAccessor(int slot) = 0;
  // The solver's current database context, or the session's own.
  virtual TVlnDbContext* GetDbContext() = 0;
  // Makes the context current; the previous one.
  virtual TVlnDbContext* SwapDbContext(TVlnDbContext* context) = 0;
  virtual int EvaluateIn(int32_t selfHandle, const TVlnCode& code, int& highestTable, TVlnVariant& value,
                         TVlnDbContext* context, uint8_t mode, int32_t& position) = 0;
  virtual bool EvaluateConditionIn(int32_t selfHandle, TVlnCode& code, uint16_t& tablePositions, int& error,
                                   TVlnDbContext* context, uint8_t mode) = 0;
  // Edits the addressed record, runs the list once and posts; with the trial
  // flag it only checks that the list can run.
  virtual void ExecuteAssignments(const TVlnCode& code, bool trial, int& error, int cursorHandle,
                                  TVlnDbContext* context) = 0;
  // Negative on failure.
  virtual int ConvertValue(TVlnVariant& result, const TVlnVariant& value, int targetType, bool nullAllowed) = 0;
  virtual int32_t NewObject(int classId) = 0;

 private:
  uint16_t sessionNumber_;
  uint8_t strict_ = 0;
  uint8_t indexRange_ = 0;
};

// Creates the solver of a services object when its session opens a database.
// The language registers it at start-up (an explicit call, never a static
// constructor); without one a session has no solver.
class TVlnServices;
using TVlnSolverFactory = TVlnSolver* (*)(TVlnServices& services);
// nullptr unregisters.
void VlnSetSolverFactory(TVlnSolverFactory factory);
TVlnSolverFactory VlnSolverFactory();
