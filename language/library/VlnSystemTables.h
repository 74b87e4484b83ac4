// The members of ":System" that work on the session's tables by number: the
// tables open in the solver's database context, their marks (the accessor's
// bookmark list), access flags and current records, and opening and closing
// tables for programs, deleting tables and checking them.  The table number
// is the table's slot.
//
// Each takes the session's services (nullptr when the library object has no
// local session: every table then counts as not open) and answers through
// the frame's result slot; the status is 0 or a negative engine error number
// with its argument left in errorText.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TUserStackBuilder;
class TVlnAccessor;
class TVlnServices;

// The results of OpenSQL that the library object keeps open, one accessor
// each: a result outlives its statement only while an accessor besides the
// session's own holds it, and a solver that reads through the session's own
// context has no accessor of its own there.  CloseDB lets a result go.
class TVlnSqlResults {
 public:
  TVlnSqlResults();
  ~TVlnSqlResults();
  TVlnSqlResults(const TVlnSqlResults&) = delete;
  TVlnSqlResults& operator=(const TVlnSqlResults&) = delete;

  void Hold(std::unique_ptr<TVlnAccessor> accessor);
  bool Holds(int slot) const;
  void Release(int slot);

 private:
  std::vector<std::unique_ptr<TVlnAccessor>> held_;
};

int16_t VlnSystemFirstMark(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemNextMark(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemFileMode(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemTestField(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemIncField(TVlnServices* services, TUserStackBuilder& frame);
int16_t VlnSystemOpenDB(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
int16_t VlnSystemCloseDB(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText,
                         TVlnSqlResults& results);
// The memo file of the session's table with that relation handle: 2 when
// the check found nothing, 1 when it did.
int16_t VlnSystemCheckMemos(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
int16_t VlnSystemDelTable(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
// The check of every open table into a new "CheckResults" table, opened in
// the solver's context.
int16_t VlnSystemCheckDatabase(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
// An SQL text run through the SQL engine's statement runner.  OpenSQL: the
// slot of the query's result, opened in the solver's context, or 0; ExecSQL:
// the rows the text changed, or -1.  A text that does not parse, prepare or
// run answers the session's error number, its argument left in errorText.
// -128 without an SQL engine.
int16_t VlnSystemOpenSQL(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText,
                         TVlnSqlResults& results);
int16_t VlnSystemExecSQL(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText);
