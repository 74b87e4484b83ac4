// A native engine table of a local session as an external table
// (TExtVlnTable): the import source or export target of the same loops
// that serve the file formats.  Writing mode creates the table from column
// descriptions first; both modes open it in the session and work through
// the session's accessor of its slot, so rows pass the table's own checks.
//
// Invariants: the accessor is the session's (not owned) and valid while
// the slot is open; Close flushes a written table, closes the slot when
// Open opened it (a table the session had open stays open) and forgets the
// column descriptions.
#pragma once

#include <cstdint>
#include <string>

#include "engine/relations/external/VlnExtTable.h"
#include "engine/relations/relation/VlnColumns.h"

class TVlnAccessor;
class TVlnLocalSession;
class TVlnRelation;

class TExtVlnTable : public TExternalTable {
 public:
  explicit TExtVlnTable(uint16_t sessionNumber) : sessionNumber_(sessionNumber) {}
  ~TExtVlnTable() override;

  std::u16string Password;
  int16_t Level = 5;

  void SetFileName(const std::string& name) override;
  // One column of the table to create (writing mode), before Open.
  void AddColumnSpec(const TVlnFieldSpec& column) { columns_.push_back(column); }

  int ColumnCount() override;
  std::string ColumnName(int i) override;
  int ColumnType(int i) override;
  int ColumnSize(int i) override;
  int64_t Size() override;
  int64_t Position() override;
  std::u16string GetValue(int i) override;
  void SetValue(int i, const std::u16string& text) override;
  void Open() override;
  void Close() override;
  int First() override;
  int Next() override;
  void Append() override;
  void Post() override;
  void FinishImport() override;
  bool Eof() override;
  void AddColumn(const std::string&, int, int) override {}

  uint16_t Slot() const { return slot_; }

 private:
  TVlnLocalSession* Session() const;
  TVlnRelation* Relation() const;

  uint16_t sessionNumber_;
  uint16_t slot_ = 0;
  bool openedHere_ = false;
  TVlnAccessor* accessor_ = nullptr;
  TVlnFieldSpecList columns_;
};
