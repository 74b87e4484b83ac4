// The frame's table component of one project table: what opening a project
// needs of a table (open with a password, rights and the exclusive flag;
// close) and what the object model reaches through it.
//
// TQelFlatTableComponent stands in until the data-set table component
// exists: it opens the table in the project database's session through the
// engine interface and keeps one cursor on it.  Only the frame's
// CreateTableComponent makes components, so replacing the stand-in is a
// change there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/model/QelHostFrame.h"
#include "language/scripting/VlnEasyScripting.h"

class TVlnDatabase;

class TQelTableComponent : public TQelOpenTable {
 public:
  // The table's full file name, as the project stores it.
  std::string FileName;
  // The component's name ("Table_" and the project table's name).
  std::string Name;

  // Opens the table: 0, kVlnStatusWrongPassword when the password does not
  // fit, another negative status otherwise (LastError tells why).  The
  // password text is "password;key" or empty.
  virtual int32_t Open(const std::string& password, uint8_t rights, bool exclusive) = 0;
  virtual void Close() = 0;
  std::string LastError;
};

class TQelFlatTableComponent : public TQelTableComponent, private TVlnScriptingTable {
 public:
  explicit TQelFlatTableComponent(TVlnDatabase& database) : database_(database) {}
  ~TQelFlatTableComponent() override;

  int32_t Open(const std::string& password, uint8_t rights, bool exclusive) override;
  void Close() override;

  bool Active() const override { return cursor_ > 0; }
  std::vector<std::string> IndexNames() const override { return {}; }
  TVlnScriptingTable* ScriptingTable() override { return Active() ? this : nullptr; }
  int32_t RecordCount() const;

 private:
  int16_t CursorHandle() const override { return static_cast<int16_t>(cursor_); }
  int32_t CurrentRecordNo() const override { return -1; }
  bool Editing() const override { return false; }
  const uint8_t* ActiveBuffer() const override { return nullptr; }
  int32_t RecordSize() const override { return 0; }

  TVlnDatabase& database_;
  int32_t relation_ = 0;
  int32_t cursor_ = 0;
};
