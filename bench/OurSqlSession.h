// A session of our engine for the benchmarks against SQLite: the language
// and SQL started as a program starts them, a directory database, tables
// of 64-bit integer columns and records appended through an accessor.
#pragma once

#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnSession.h"
#include "engine/sql/VlnSql.h"
#include "foundation/VlnVariant.h"
#include "language/VlnLanguage.h"

class OurSqlSession {
 public:
  explicit OurSqlSession(const std::string& folder) {
    VlnStartLanguage();
    VlnStartSql();
    VlnCreateSessionList();
    VlnCreateRelationList();
    session_ = new TVlnLocalSession;
    number_ = VlnSessionList()->Add(session_);
    session_->Start(static_cast<uint16_t>(number_));
    session_->SetDatabasePath(folder);
    session_->OpenDatabase();
  }
  ~OurSqlSession() {
    VlnSessionList()->Remove(number_);
    VlnFreeSessionList();
    VlnFreeRelationList();
    VlnEndSql();
    VlnEndLanguage();
  }
  OurSqlSession(const OurSqlSession&) = delete;
  OurSqlSession& operator=(const OurSqlSession&) = delete;

  // The slot of the new table, opened.
  int MakeTable(const std::string& name, const std::vector<std::string>& columns) {
    TVlnTable table(session_->Services());
    table.FilePath = session_->TablePath(name);
    table.SetFileLevel(5);
    for (const std::string& c : columns) table.DataFile()->AddField(c, kTypeLongInt, u"", u"", 0, 0);
    table.CreateFiles(nullptr, nullptr);
    return session_->OpenTable(name, u"", 15, false, 0, false, false);
  }
  void Append(int slot, const std::vector<long long>& values) {
    TVlnAccessor& a = *session_->GetAccessor(slot);
    a.Append();
    for (size_t i = 0; i < values.size(); ++i) {
      TVlnVariant v;
      VlnVarSetInt64(v, false, values[i]);
      a.SetFieldValue(static_cast<int>(i) + 1, v);
    }
    a.Post();
  }

  TVlnLocalSession* session_;
  int number_;
};
