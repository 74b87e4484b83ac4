// The bracket around a walk that writes many rows of one table under its
// write lock (an SQL UPDATE or DELETE, a cursor's bulk update).
#pragma once

class TVlnLocalSession;
class TVlnRelation;
class TVlnTable;

// While it stands, the record locks of rows no other session claimed at its
// start stay out of the lock file, and the database is looked at for
// integrity rules once instead of for every row.  Take it after the table's
// write lock and end it before the lock goes; without the write lock the
// record locks are the lock file's as always.
class TVlnRowWriteScope {
 public:
  TVlnRowWriteScope(TVlnLocalSession* session, TVlnRelation* relation);
  ~TVlnRowWriteScope();
  TVlnRowWriteScope(const TVlnRowWriteScope&) = delete;
  TVlnRowWriteScope& operator=(const TVlnRowWriteScope&) = delete;

 private:
  TVlnLocalSession* session_;
  TVlnTable* table_;
};
