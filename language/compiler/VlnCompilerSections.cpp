// Report sections, the report's data part, subreports and the record loop
// that a plain job reading a table gets.
//
// A section record is written when its section opens, with the fields known
// then, and written again in place when the section closes (same length:
// the condition never changes), so its end position, table sets, primary
// table and sort key always describe code that exists.  At most 11
// subreports are open at once; a sort key must fit the record's 50-byte
// descriptor area (10 parts); both are refused with error 60.
#include "engine/session/VlnCoder.h"
#include "foundation/hvCodePage.h"
#include "language/compiler/VlnCompiler.h"

// Ends the code of the part before, notes where the new section starts and, for the data section,
// opens its record. Open blocks, open subreports and an unfinished procedure are refused first, so
// a section never begins inside one of them.
int TVlnCompiler::CompileSection(int section, const std::string& argument, int32_t column) {
  if (moduleMode_ || continuation_) return Fail(86, u"", column);
  if (!blocks_.empty()) return Fail(97, BlockName(blocks_.back().Token), column);
  if (!subreports_.empty()) return Fail(92, u"", column);
  if (currentProcedure_ != 0) return Fail(102, u"", column);
  // Once a report section is open, sections can only move forward; repeating one or going back
  // gives error 86.
  if (section <= section_ && section_ >= kVlnSectionPrologue) return Fail(86, u"", column);
  // Taken before the end opcode is written, so the data part's end position is that of the opcode
  // itself.
  const int32_t end = code_.Position();
  if (const int status = Emit(code_.EmitOpcode(sopEnd), column); status != 0) return status;
  if (section_ == kVlnSectionData && dataPartOpen_) {
    if (const int status = CompleteDataPart(end); status != 0) return status;
  }
  section_ = section;
  // The count starts again so that the first subreport of the new section can become a main one.
  subreportsInPart_ = 0;
  sections_[static_cast<size_t>(section)] = code_.Position();
  if (section == kVlnSectionData) {
    dataPart_.Record.Main = true;
    dataPart_.Record.Dynamic = true;
    dataPart_.Record.Selection = true;
    dataPart_.Record.Condition.clear();
    // The record lies behind its one-byte opcode; WriteSectionRecord patches from this position.
    dataPart_.RecordPosition = code_.Position() + 1;
    dataPart_.SourceLine = lineNumber_;
    if (const int status = Emit(code_.EmitSection(dataPart_.Record, dataPart_.EndField), column); status != 0)
      return status;
    dataPartOpen_ = true;
  }
  if (section == kVlnSectionGroupHeader && !argument.empty()) {
    TVlnTableSet tables{};
    int error = 0;
    const int handle = coder_.DeclareVariable(coder_.CurrentTable, u"G_Neu=" + hvAnsiToWide(argument), tables, error);
    // Error 53 stands in when the declaration gives no handle but no error number either.
    if (handle == 0 || error != 0) return Fail(error != 0 ? error : 53, coder_.ErrorText, column);
    UseTables(tables);
    groupVariable_ = handle;
    // The print output gets the same handle, so it refers to the same group variable as the
    // compiler.
    printOut_.GroupVariable = handle;
  }
  return 0;
}

// Used for the data part and for the loop around a plain job; subreports choose their table by a
// different rule in CloseSubreport. The result is 0 when there is no current table and the set is
// empty.
int TVlnCompiler::PrimaryTable(const TVlnTableSet& tables) const {
  // The compile context's current table; without one, the first table the
  // part reads, so that a record loop always has a table to step through.
  if (coder_.CurrentTable > 0) return coder_.CurrentTable;
  for (int slot = 1; slot <= 254; ++slot)
    if (VlnSetContains(tables, slot)) return slot;
  return 0;
}

// The record is changed only after all checks have passed, so a refused key leaves it unsorted. A
// key that is too large gives error 60; other faults, a missing table among them, give 98.
int TVlnCompiler::SortKey(const std::string& key, int slot, TVlnSectionRecord& record, int32_t column) {
  if (slot <= 0) return Fail(98, key, column);
  TVlnKeyDescriptor descriptor{};
  const int status = coder_.IndexKeyDescriptorChecked(hvAnsiToWide(key), slot, descriptor);
  if (status == -60) return Fail(60, key, column);
  if (status != 0) return Fail(98, key, column);
  int entries = 0;
  int32_t length = 4;  // the record number behind the fields
  // An entry whose column and length are both 0 ends the list. Two fields of 20 and 8 bytes give 2
  // entries and a length of 4 + 20 + 8 = 32.
  while (entries < TVlnKeyDescriptor::kEntries && (descriptor.Column(entries) != 0 || descriptor.Length(entries) != 0)) {
    length += descriptor.Length(entries);
    ++entries;
  }
  if (entries > kVlnShortKeyDescriptorEntries || length > 0xFFFF) return Fail(60, key, column);
  // Copies just the part of the descriptor that the record has room for; the check on the number
  // of entries ensures that no used entry is cut off.
  std::copy_n(descriptor.Data(), kVlnSortKeyDescriptorSize, record.SortKeyDescriptor.begin());
  record.SortKeyLength = static_cast<uint16_t>(length);
  record.Sorted = true;
  return 0;
}

// Builds the record again in a scratch buffer and lays it over the one already in the code. The
// first byte is dropped because it is the opcode and RecordPosition points behind it. The
// condition must be unchanged since the section opened, or the new bytes would not cover the old
// ones exactly.
int TVlnCompiler::WriteSectionRecord(const TVlnOpenSection& section) {
  TVlnStatementCode record;
  int32_t endField = 0;
  if (const int status = record.EmitSection(section.Record, endField); status != 0) return Emit(status, 1);
  code_.PatchBytes(section.RecordPosition, record.Code().substr(1));
  return 0;
}

int TVlnCompiler::CompleteDataPart(int32_t endPosition) {
  // Cleared first, so a sort key that fails does not leave the part open to be completed a second
  // time.
  dataPartOpen_ = false;
  TVlnSectionRecord& record = dataPart_.Record;
  record.EndPosition = endPosition;
  // Must be set before the sort key is compiled, as SortKey looks up its fields in this table.
  record.PrimarySlot = static_cast<uint16_t>(PrimaryTable(record.Tables));
  if (!pendingSortKey_.empty()) {
    if (const int status = SortKey(pendingSortKey_, record.PrimarySlot, record, 1); status != 0) return status;
  }
  return WriteSectionRecord(dataPart_);
}

int TVlnCompiler::OpenSubreport(const std::string& argument, bool dynamic, int32_t column) {
  if (!moduleMode_ && section_ < kVlnSectionPrologue) return Fail(86, u"", column);
  if (subreports_.size() >= static_cast<size_t>(kVlnMaxOpenSubreports)) return Fail(60, u"", column);
  TVlnOpenSection open;
  // The counter is the left operand and so goes up for every subreport that gets this far,
  // whatever the section. Only the first since the section began can be a main one, and only in a
  // module, the prologue or the epilogue.
  open.Record.Main = subreportsInPart_++ == 0 &&
                     (moduleMode_ || section_ == kVlnSectionPrologue || section_ == kVlnSectionEpilogue);
  if (dynamic) {
    open.Record.Dynamic = true;
    // A dynamic condition is stored as its source text; otherwise the expression is compiled here
    // and its code stored, together with the tables it reads.
    open.Record.Condition = argument;
  } else if (!argument.empty()) {
    TVlnCode code;
    if (const int status = CompileExpression(argument, column, code, &open.Record.ConditionTables); status != 0)
      return status;
    if (const int status = CheckCode(code, column); status != 0) return status;
    open.Record.Condition = code;
  }
  if (open.Record.Condition.size() > 255) return Fail(60, u"", column);
  open.RecordPosition = code_.Position() + 1;
  open.SourceLine = lineNumber_;
  if (const int status = Emit(code_.EmitSection(open.Record, open.EndField), column); status != 0) return status;
  // Pushed only after the record has been written, so a refused subreport leaves nothing for
  // endsub to close.
  subreports_.push_back(std::move(open));
  return 0;
}

int TVlnCompiler::CloseSubreport(const std::string& key, int32_t column) {
  if (subreports_.empty()) return Fail(82, u"endsub", column);
  if (const int status = Emit(code_.EmitOpcode(sopEnd), column); status != 0) return status;
  TVlnOpenSection open = std::move(subreports_.back());
  // Taken off the stack before the sort key is checked, so the subreport counts as closed even if
  // its key is refused.
  subreports_.pop_back();
  TVlnSectionRecord& record = open.Record;
  // Here the end position lies behind the end opcode, which has just been written.
  record.EndPosition = code_.Position();
  // Tables read only by the condition count as well when the primary table is chosen below.
  VlnSetUnion(record.Tables, record.ConditionTables);
  int primary = 0;
  int count = 0;
  for (int slot = 1; slot <= 254; ++slot) {
    if (VlnSetContains(record.Tables, slot)) {
      primary = slot;
      ++count;
    }
  }
  if (count == 0) primary = coder_.CurrentTable > 0 ? coder_.CurrentTable : 0;
  // One table becomes the primary table, none falls back to the current table, and several give 0.
  // With tables 3 and 7 the primary is 0, so a sort key on such a subreport ends in error 98.
  if (count > 1) primary = 0;
  record.PrimarySlot = static_cast<uint16_t>(primary);
  if (!key.empty()) {
    if (const int status = SortKey(key, primary, record, column); status != 0) return status;
  }
  return WriteSectionRecord(open);
}

// A job that opened a section itself is left alone. Otherwise the code from start on becomes the
// prologue when no table is used, or the body of a record loop when one is.
int TVlnCompiler::WrapPlainJob(int32_t start, int32_t finalEnd) {
  if (section_ != kVlnSectionNone) return 0;
  sections_[kVlnSectionMain] = 0;
  if (VlnSetIsEmpty(programTables_)) {
    sections_[kVlnSectionPrologue] = start;
    return 0;
  }
  TVlnSectionRecord record;
  record.Main = true;
  record.Dynamic = true;
  record.Selection = true;
  record.Tables = programTables_;
  record.PrimarySlot = static_cast<uint16_t>(PrimaryTable(programTables_));
  // The opcode and the record are inserted in front of the code, which moves finalEnd back by 1
  // plus the record's size. The condition is empty, so that is the fixed size alone: a finalEnd of
  // 40 becomes 41 + kVlnSectionRecordFixedSize.
  record.EndPosition = finalEnd + 1 + kVlnSectionRecordFixedSize;
  TVlnStatementCode section;
  int32_t endField = 0;
  if (const int status = section.EmitSection(record, endField); status != 0) return Emit(status, 1);
  // Done last, since the record had to be complete with its shifted end position before it could
  // go in; the data section then starts at the inserted opcode.
  if (const int status = code_.InsertBytes(start, section.Code()); status != 0) return Emit(status, 1);
  sections_[kVlnSectionData] = start;
  return 0;
}
